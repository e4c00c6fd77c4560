#pragma once

#include "engine/result.h"

#include <QDialog>

#include <functional>
#include <memory>

class MergeSongFile;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;
class TTableModel;

namespace engine {
class Table;
}

// "Merge Songs": the songs of another dataset's songs table above the songs
// of the open dataset, copying single songs either way. The merge side is a
// plain table on the chosen file (no table rules); the current side is a
// songs table object of the open dataset with all of its rules. The chosen
// path is the setting MergeLocation, read when the window opens and written
// (with the settings file) when it closes.
class TMergeForm : public QDialog
{
    Q_OBJECT

public:
    // Asks for a songs table file, starting at the given path; an empty
    // answer means cancelled.
    using FileChooser = std::function<QString(QWidget *parent, const QString &startPath)>;

    explicit TMergeForm(QWidget *parent = nullptr);
    ~TMergeForm() override;

    // Replaces the "Select Song File" dialog (tests answer instead of the user).
    void setFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }

    // Opens the merge table on filePath with the version check; refusals
    // and errors are shown. False when it stays closed.
    bool openMergeFile(const QString &filePath);

    engine::Table *mergeTable() const;
    engine::Table *currentTable() const { return m_current.get(); }

    QLineEdit *fileEdit() const { return m_fileEdit; }
    QPushButton *browseButton() const { return m_browse; }
    QTableView *mergeGrid() const { return m_mergeGrid; }
    QTableView *currentGrid() const { return m_currentGrid; }
    QPushButton *mergeLyricsButton() const { return m_mergeLyrics; }
    QPushButton *mergeFilterButton() const { return m_mergeFilter; }
    QPushButton *currentLyricsButton() const { return m_currentLyrics; }
    QPushButton *currentFilterButton() const { return m_currentFilter; }
    QComboBox *sortBy() const { return m_sortBy; }
    QPushButton *copyUpButton() const { return m_copyUp; }
    QPushButton *copyDownButton() const { return m_copyDown; }
    QPushButton *closeButton() const { return m_close; }
    QPushButton *helpButton() const { return m_help; }

    void copyUp();
    void copyDown();
    void showMergeLyrics();
    void showCurrentLyrics();
    void filterMerge();
    void filterCurrent();
    void setSortIndex(int choice); // 0 Title, 1 Author
    void EnableButtons();

    void done(int result) override;

private:
    void browse();
    Status tryOpenMergeFile(const QString &filePath);
    void attachGrid(QTableView *grid, TTableModel *model);
    void followTable(QTableView *grid);
    void onGridRowChanged(QTableView *grid);
    void showLyrics(engine::Table *table);
    void runFilter(engine::Table *table, const QString &title, const QString &name);

    FileChooser m_chooser;
    std::unique_ptr<engine::Table> m_current;
    std::unique_ptr<MergeSongFile> m_merge;
    int m_currentMajor = 0;
    int m_currentMinor = 0;
    TTableModel *m_mergeModel = nullptr;
    TTableModel *m_currentModel = nullptr;
    bool m_syncing = false;

    QLineEdit *m_fileEdit = nullptr;
    QPushButton *m_browse = nullptr;
    QTableView *m_mergeGrid = nullptr;
    QTableView *m_currentGrid = nullptr;
    QPushButton *m_mergeLyrics = nullptr;
    QPushButton *m_mergeFilter = nullptr;
    QPushButton *m_currentLyrics = nullptr;
    QPushButton *m_currentFilter = nullptr;
    QComboBox *m_sortBy = nullptr;
    QPushButton *m_copyUp = nullptr;
    QPushButton *m_copyDown = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_help = nullptr;
};
