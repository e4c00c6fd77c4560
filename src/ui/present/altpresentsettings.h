#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QLineEdit;

// The "Experimental Presentation Settings" dialog: the text effect with its
// two depths and the video background.
//
// Filled from settings().presentation when built. accept() ("OK") stores the
// values into the settings; the caller writes the settings file. Any other
// way of closing changes nothing in the settings. Choosing a video file
// outside the dataset's media folder offers to copy it there; that copy is
// made at once and stays even when the dialog is cancelled.
class TAltPresentationSettings : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(TAltPresentationSettings)

public:
    explicit TAltPresentationSettings(QWidget *parent = nullptr);
    ~TAltPresentationSettings() override;

    void accept() override;

    // The dataset's media folder the video chooser starts in; empty when no
    // dataset is open.
    QString mediaFolder() const { return m_mediaFolder; }

private:
    void loadFromSettings();
    void updateDepthBoxes();
    void chooseVideo();

    QButtonGroup *m_fontStyle = nullptr;
    QLineEdit *m_shadowDepth = nullptr;
    QLineEdit *m_outlineDepth = nullptr;
    QCheckBox *m_antiAlias = nullptr;
    QCheckBox *m_useVideo = nullptr;
    QLineEdit *m_videoFile = nullptr;
    QString m_mediaFolder;
};
