#pragma once

#include "core/exchange/songfileimport.h"
#include "core/exchange/songimport.h"

#include <QDialog>

#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableView;
class QToolButton;
class QTreeWidget;
class ImportTableModel;

// The "Import Songs" wizard: four pages (file, mapping, temporary table,
// import into the songs table) with hidden tabs, moved through with Back
// and Next. It reads KLImport.ini when it opens and writes it when it
// closes. The work is done by SongImport; the wizard keeps the controls.
//
// The first page also chooses the format. Delimited text goes through
// every page; the song file formats take many files and folders on the
// first page, need no mapping (Next and Back pass over it), are read by
// SongFileImport into the same grid, and ask before storing songs that only
// look like songs already there.
class TImportForm : public QDialog
{
    Q_OBJECT

public:
    explicit TImportForm(QWidget *parent = nullptr);
    ~TImportForm() override;

    // 0 to 3.
    int currentPage() const;
    void goNext();
    void goBack();

    SongImport &session() { return m_session; }
    QLineEdit *fileBox() const { return m_fileName; }
    QCheckBox *firstLineBox() const { return m_firstLine; }
    QTreeWidget *sourceList() const { return m_sourceList; }
    QTreeWidget *destinationList() const { return m_destList; }
    QTableView *grid() const { return m_grid; }
    QPushButton *backButton() const { return m_back; }
    QPushButton *nextButton() const { return m_next; }
    QPushButton *cancelButton() const { return m_cancel; }
    QComboBox *formatBox() const { return m_format; }
    QListWidget *fileList() const { return m_files; }
    QListWidget *refusedList() const { return m_refused; }
    QLabel *summaryLabel() const { return m_summary; }
    SongFileImport &fileSession() { return m_fileSession; }

    // The chosen song file format; nullopt for delimited text.
    std::optional<SongFileFormat> songFileFormat() const;
    void setSongFileFormat(std::optional<SongFileFormat> format);
    // Adds files or folders to the list of the song file formats.
    void addFiles(const QStringList &paths);

    // The page buttons, as the user presses them.
    void browseFile();
    void browseSongFiles();
    void browseSongFolder();
    void removeSelectedFiles();
    void mapSelected();
    void mapAll();
    void clearSelected();
    void clearAll();
    void importToTemporary();
    void importToSongs();
    // Removes the grid's selected rows (Ctrl+Del in the grid).
    void deleteSelectedRows();

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildPage(const QString &heading, const QString &instruction, QWidget *body);
    QWidget *buildFilePage();
    QWidget *buildMappingPage();
    QWidget *buildTemporaryPage();
    QWidget *buildImportPage();
    void showPage(int page);
    void enterMapping();
    void fillSourceList();
    void fillDestinationList();
    void formatChanged();
    void loadSongFiles();
    void storeSongFiles();
    // Step 4's button: store runs with the progress bar, its summary or
    // error is shown.
    void runImportStep(const std::function<Result<ImportSummary>(const ImportProgress &)> &store);
    void setProgress(QProgressBar *bar, int percent);

    SongImport m_session;
    SongFileImport m_fileSession;
    bool m_settingsWritten = false;

    QStackedWidget *m_pages = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_help = nullptr;

    QComboBox *m_format = nullptr;
    QLabel *m_instruction = nullptr;
    QStackedWidget *m_sources = nullptr;
    QLineEdit *m_fileName = nullptr;
    QToolButton *m_browse = nullptr;
    QCheckBox *m_firstLine = nullptr;
    QListWidget *m_files = nullptr;

    QTreeWidget *m_sourceList = nullptr;
    QTreeWidget *m_destList = nullptr;

    QPushButton *m_importTemporary = nullptr;
    QProgressBar *m_temporaryProgress = nullptr;
    QTableView *m_grid = nullptr;
    ImportTableModel *m_model = nullptr;
    ImportTableModel *m_fileModel = nullptr;
    QLabel *m_refusedLabel = nullptr;
    QListWidget *m_refused = nullptr;

    QButtonGroup *m_duplicates = nullptr;
    QPushButton *m_importSongs = nullptr;
    QProgressBar *m_songsProgress = nullptr;
    QLabel *m_summary = nullptr;
};
