#pragma once

#include "core/exchange/songimport.h"

#include <QDialog>

#include <memory>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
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

    // The page buttons, as the user presses them.
    void browseFile();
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

    SongImport m_session;
    bool m_settingsWritten = false;

    QStackedWidget *m_pages = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_help = nullptr;

    QLineEdit *m_fileName = nullptr;
    QToolButton *m_browse = nullptr;
    QCheckBox *m_firstLine = nullptr;

    QTreeWidget *m_sourceList = nullptr;
    QTreeWidget *m_destList = nullptr;

    QPushButton *m_importTemporary = nullptr;
    QProgressBar *m_temporaryProgress = nullptr;
    QTableView *m_grid = nullptr;
    ImportTableModel *m_model = nullptr;

    QButtonGroup *m_duplicates = nullptr;
    QPushButton *m_importSongs = nullptr;
    QProgressBar *m_songsProgress = nullptr;
};
