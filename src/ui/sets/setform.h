#pragma once

#include "core/sets/setitems.h"
#include "ui/framework/vfbaseentry2.h"

#include <QHash>
#include <QSet>
#include <QList>
#include <QPair>

#include <functional>

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class TDateBox;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSortFilterProxyModel;
class QSplitter;
class QTabWidget;
class QTableView;
class QWidget;
class SetItemsModel;
class SetMembersModel;
class SongPickerModel;
class TMainForm;
class THistoryCombo;
class TPickerGrid;
class TSetGrid;

// The print layouts offered by the Set Manager's "Print" list.
enum class SetPrintKind { SetList, Songsheet, LeadSheets, Overheads };

// Where the Set Manager's "Present" and "Print" commands go. The windows
// that do the work (presentation, set list and song sheet reports) set these
// when they are built; until then both commands stay unavailable. The Set
// Manager has posted the set, checked the command's preconditions and, for
// printing, filled the default e-mail recipients before it calls them.
struct SetManagerHooks
{
    // Brings up the presentation of the set (items in their stored order).
    std::function<void(QWidget *setManager, qint64 setId)> present;
    // Runs the chosen print of the set.
    std::function<void(QWidget *setManager, SetPrintKind kind, qint64 setId)> print;
    // Closes an open presentation (when the Set Manager closes).
    std::function<void()> closePresentation;
};
SetManagerHooks &setManagerHooks();

// The Set Manager: the worship sets (KLSets), one at a time, with the set's
// items and team held in memory (SetItems) and written back after the set
// record posts. Every change to either list first puts the set into edit,
// so that the set is posted (and stamped) with its lists. The lists are
// reloaded whenever another set is shown or an edit is cancelled.
//
// Needs an open dataset (dmSets(), dmSongs(), dmTeam()).
class TSetForm : public TVFBaseEntry2
{
    Q_OBJECT

public:
    enum class PickerFilter { All, Active, Inactive };

    explicit TSetForm(QWidget *parent = nullptr);
    ~TSetForm() override;

    // Controls, for the tests and the later windows.
    TDateBox *dateEdit() const { return m_date; }
    THistoryCombo *descriptionBox() const { return m_descr; }
    QComboBox *leaderBox() const { return m_leader; }
    QCheckBox *countUsageBox() const { return m_cntUsage; }
    QTabWidget *pages() const { return m_pages; }
    TPickerGrid *songPicker() const { return m_picker; }
    SongPickerModel *pickerModel() const { return m_pickerModel; }
    THistoryCombo *freeTextBox() const { return m_freeText; }
    QSplitter *splitter() const { return m_splitter; }
    TSetGrid *itemGrid() const { return m_itemGrid; }
    TSetGrid *memberGrid() const { return m_memberGrid; }
    TSetGrid *usageGrid() const { return m_usageGrid; }
    QPlainTextEdit *notesMemo() const { return m_notes; }
    QMenu *pickerMenu() const { return m_pickerMenu; }
    QMenu *itemMenu() const { return m_itemMenu; }
    QAction *presentAction() const { return m_present; }
    QAction *printAction(SetPrintKind kind) const;
    QAction *pickerFilterAction(PickerFilter filter) const;
    // The list-changing buttons by object name ("btnAddSong", ...).
    QPushButton *button(const QString &name) const;
    QList<QPushButton *> listButtons() const { return m_listButtons; }
    const SetItems &items() const { return m_items; }
    // Whether the grids and list buttons are locked (ShowChangeButton on
    // and the set not being edited).
    bool listsLocked() const;

    // The overridden operations of the manager framework.
    bool OpenData() override;
    void StateChange() override;
    void DataChange() override;
    Status BeforePostRecord() override;
    bool HasPendingChanges() const override;
    Status AfterPostRecord() override;
    QString IndexCaption(const QString &indexName) const override;
    std::unique_ptr<engine::Table> NewReaderTable() override;
    // "Present" and "Print" need their windows (SetManagerHooks); "Copy" a
    // stored set that is not being edited.
    bool commandEnabled(const QString &name) override;

    // The list commands (buttons, keys, menus). Each does nothing while the
    // lists are locked; each puts the set into edit first.
    void addPickedSong();
    void addFreeText();
    void moveItem(int delta);
    void deleteItem();
    bool dropItem(int from, int to);
    void addMember();
    void deleteMember();
    void moveMember(int delta);
    bool dropMember(int from, int to);
    void addTeam();
    void chooseBackground(int row);
    void clearBackground(int row);
    void pasteBackground(int row);
    void chooseFont(int row);
    void clearFont(int row);
    // The first entry of the item grid's menu for the focused row.
    void editItemText(int row);
    // The presentation lyrics of a song in the lyric editor.
    void editPresentationLyrics(qint64 songId);
    void viewSongInManager(qint64 songId);
    void spellCheckNotes();

    // Copy: a new set with this set's values and lists, stored on post.
    void copySet();
    // Present and Print (see SetManagerHooks): post, check, then call the hook.
    void presentSet();
    void printSet(SetPrintKind kind);

    // The song picker.
    void setPickerFilter(PickerFilter filter);
    PickerFilter pickerFilter() const { return m_filter; }
    void reloadPicker();
    // The picked song's identifier (0 when none).
    qint64 pickedSongId() const;

    // Around the Selection Lists editor: the two history boxes go back to
    // the shared lists, and are reloaded from them afterwards.
    void handBackHistoryLists() override;
    void reloadHistoryLists() override;

    // The factory for the main window's manager registry.
    static QMdiSubWindow *create(QMdiArea *area);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildHeader(QWidget *central);
    QWidget *buildSongPage();
    QWidget *buildTeamPage();
    QWidget *buildUsagePage();
    QWidget *buildNotesPage();
    void buildCommands();
    QPushButton *addListButton(const QString &caption, const QString &name, QWidget *parent);
    void loadMembers();
    void loadLists();
    void resetGrids();
    // Reads the items' songs again: titles, and which are gone.
    void refreshItemSongs();
    bool beginListChange();
    // The row commands both lists share: a row dropped onto another, or the
    // current row deleted; afterwards grid (showing list) stands on column of
    // the row where the change left off.
    template <typename T> bool dropListRow(SetList<T> &list, QTableView *grid, int column, int from, int to);
    template <typename T> void deleteListRow(SetList<T> &list, QTableView *grid, int column);
    void memberChosen(int row);
    void updateCommandStates();
    void restorePickerLayout();
    void savePickerLayout();
    void showPickerMenu(const QPoint &pos);
    void showItemMenu(const QPoint &pos);
    void applyLocks();
    qint64 currentSetId() const;
    bool postPending();

    SetItems m_items;
    TDateBox *m_date = nullptr;
    THistoryCombo *m_descr = nullptr;
    QComboBox *m_leader = nullptr;
    QCheckBox *m_cntUsage = nullptr;
    QTabWidget *m_pages = nullptr;
    QSplitter *m_splitter = nullptr;
    TPickerGrid *m_picker = nullptr;
    SongPickerModel *m_pickerModel = nullptr;
    QSortFilterProxyModel *m_pickerProxy = nullptr;
    THistoryCombo *m_freeText = nullptr;
    TSetGrid *m_itemGrid = nullptr;
    TSetGrid *m_memberGrid = nullptr;
    TSetGrid *m_usageGrid = nullptr;
    SetItemsModel *m_itemModel = nullptr; // shared by the item and usage grids
    SetMembersModel *m_memberModel = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QMenu *m_pickerMenu = nullptr;
    QMenu *m_itemMenu = nullptr;
    QAction *m_itemMenuFirst = nullptr;
    QAction *m_itemMenuView = nullptr;
    QAction *m_pickerLyrics = nullptr;
    QAction *m_pickerView = nullptr;
    QActionGroup *m_filterGroup = nullptr;
    QHash<int, QAction *> m_filterActions;
    QAction *m_present = nullptr;
    QHash<int, QAction *> m_printActions;
    QList<QPushButton *> m_listButtons;
    QList<QPair<qint64, QString>> m_activeMembers;
    QHash<qint64, QString> m_memberNames;
    // Songs of the set's items that no longer exist.
    QSet<qint64> m_missingSongs;
    PickerFilter m_filter = PickerFilter::All;
    bool m_suppressReload = false;
    bool m_posting = false;
    bool m_copying = false;
    bool m_wasInserting = false;
};

// Makes the main window's Set Manager command create this window, and
// connects the window to the Selection Lists editor's hand-back and reload.
void installSetManager(TMainForm *mainForm);
