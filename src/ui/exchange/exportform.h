#pragma once

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class TFilterEditor;

namespace engine {
class Table;
}

// The "Export Songs" window: the songs of the open dataset that pass the
// condition built in "&Song Filter" (every song when it is empty), written
// as comma-separated text to the chosen file, or as song files of another
// program: one per song into the chosen folder, or for ChordPro all into
// one file.
class TExportForm : public QDialog
{
    Q_OBJECT

public:
    explicit TExportForm(QWidget *parent = nullptr);
    ~TExportForm() override;

    QLineEdit *fileBox() const { return m_fileName; }
    TFilterEditor *filterBuilder() const { return m_builder; }
    QComboBox *formatBox() const { return m_format; }
    QCheckBox *oneFileBox() const { return m_oneFile; }
    engine::Table *songs() const { return m_songs.get(); }

    // "...": the save dialog; the chosen name goes into the file box.
    void browseFile();
    // "E&xport"; true when the file was written.
    bool exportSongs();

private:
    void formatChanged();
    // Whether the target is a folder (one song file per song).
    bool targetIsFolder() const;

    std::unique_ptr<engine::Table> m_songs;
    QComboBox *m_format = nullptr;
    QCheckBox *m_oneFile = nullptr;
    QLabel *m_targetLabel = nullptr;
    QLineEdit *m_fileName = nullptr;
    QToolButton *m_browse = nullptr;
    TFilterEditor *m_builder = nullptr;
};
