#pragma once

#include "core/shell/inifile.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QToolButton;
class TMainForm;

// The "Presentation Setup" dialog: background picture and colour, the lyric
// and copyright fonts, alignment, margins and the projection monitor.
//
// The controls are filled from settings().presentation when the dialog is
// built; the font and colour choosers work on private copies. Only accept()
// ("OK") stores the controls into the settings and writes the settings file;
// a failed write is shown and the changed values stay in memory. Any other
// way of closing changes nothing.
class TPresentSetupForm : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(TPresentSetupForm)

public:
    explicit TPresentSetupForm(QWidget *parent = nullptr);
    ~TPresentSetupForm() override;

    void accept() override;

    // The picture chooser's filters, the first being the one it opens with.
    static QStringList bitmapFilters();

private:
    // The width of the monitor the presentation would use with the chosen
    // monitor settings.
    int projectionWidth() const;
    // False, after saying why, when the side margin boxes would leave less
    // than the fixed share of that width for the words.
    bool marginsLeaveRoom();
    void loadFromSettings();
    void storeToSettings();
    void chooseBitmap();
    void chooseBackColor();
    // Opens a font chooser on setup; on OK setup takes the face, size and
    // styles and the button its caption. The colour is chosen separately.
    void chooseFont(TFontSetup &setup, QPushButton *button);
    void chooseFontColor(TFontSetup &setup, QToolButton *swatch);
    void showBackColor();

    QCheckBox *m_useBitmap = nullptr;
    QLineEdit *m_fileName = nullptr;
    QButtonGroup *m_position = nullptr;
    QFrame *m_colorBox = nullptr;
    QPushButton *m_lyricFontButton = nullptr;
    QPushButton *m_copyFontButton = nullptr;
    QToolButton *m_lyricColor = nullptr;
    QToolButton *m_copyColor = nullptr;
    QButtonGroup *m_alignment = nullptr;
    QLineEdit *m_topMargin = nullptr;
    QLineEdit *m_leftMargin = nullptr;
    QLineEdit *m_rightMargin = nullptr;
    QCheckBox *m_centerVertically = nullptr;
    QCheckBox *m_useMultiMon = nullptr;
    QComboBox *m_monitor = nullptr;

    TFontSetup m_lyricFont;
    TFontSetup m_copyFont;
    qint32 m_backColor = 0;
};

// Connects the main window's "Presentation Setup...", "Video Presentation
// Settings..." and "PowerPoint Viewer..." commands to their windows.
void InstallPresentationSetup(TMainForm &mainForm);
