#pragma once

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// The "Import CRD File" window: reads a chord file into the Title box and
// the Contents memo (in the program's notation), lets the user check both,
// and adds the result as a new song. It stays open for the next file.
class TImportCRDForm : public QDialog
{
    Q_OBJECT

public:
    explicit TImportCRDForm(QWidget *parent = nullptr);

    QLineEdit *fileBox() const { return m_file; }
    QLineEdit *titleBox() const { return m_title; }
    QPlainTextEdit *contents() const { return m_contents; }
    QString author() const { return m_author; }
    QString copyright() const { return m_copyright; }

    // "...": the open dialog, then readFile with the chosen name.
    void browseFile();
    // Reads the file into the window. The title and the remembered author
    // and copyright are cleared first; a file that cannot be read shows its
    // error and leaves the contents as they were.
    void readFile(const QString &path);
    // "Import": adds the song; true when it was added.
    bool importSong();

private:
    QLineEdit *m_file = nullptr;
    QToolButton *m_browse = nullptr;
    QLineEdit *m_title = nullptr;
    QPlainTextEdit *m_contents = nullptr;
    QString m_author;
    QString m_copyright;
};
