#pragma once

#include "engine/result.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QMdiArea;
class QMdiSubWindow;
class QSpinBox;
class QTableView;
class QToolBar;
class QToolButton;
class QWidgetAction;
class TBrowseForm;
class TDateBox;
class TVFFilterDialog;
class TTableModel;

namespace engine {
class Table;
}

// The base of every manager window: one record of one table object at a
// time in data-bound controls laid out by the derived window, under a tool
// bar of the same commands everywhere (navigation, insert/change/delete/
// post/cancel, sort list, find, search, browse, print, help).
//
// Life: the derived constructor builds its controls, gives the window its
// table object (setDataSet, owned from then on) and sets the configuration
// (default index, report name, help topic, tool bar); the creator then calls
// OpenData() and shows the window when it gives true. The window deletes
// itself when closed. Closing while a record is edited or inserted settles
// the edit first (settleEditForClose); a close the user cancels there keeps
// the window open with the edit.
//
// The keys of the window are seen before its controls get them (Esc, F10,
// Ctrl+letters, Alt+arrows); see keyCommands().
class TVFBaseEntry2 : public QMainWindow
{
    Q_OBJECT

public:
    // Navigation commands, also used by the browse window in "Load All" mode.
    enum class Move { First, Prior, Next, Last };

    explicit TVFBaseEntry2(QWidget *parent = nullptr);
    ~TVFBaseEntry2() override;

    engine::Table *DataSet() const { return m_dataSet.get(); }
    QString DefaultIndex() const { return m_defaultIndex; }
    QString DeletePrompt() const { return m_deletePrompt; }
    QString ReportTitle() const { return m_reportTitle; }
    QString ReportName() const { return m_reportName; }
    int HelpTopic() const { return m_helpTopic; }
    TBrowseForm *BrowseForm() const;
    TVFFilterDialog *FilterDialog() const { return m_filterDialog; }

    // The tool bar items by name ("bbFirst" ... "bbEmail"); nullptr for an
    // unknown name. The sort list is the combo box "bcIndexSelect".
    QAction *action(const QString &name) const { return m_actions.value(name); }
    QComboBox *indexSelect() const { return m_indexSelect; }
    QToolBar *toolBar() const { return m_toolBar; }

    // The overridable operations, in slot order.
    virtual void bbPostClick();
    virtual void bbDeleteClick();
    virtual void StateChange();
    virtual void DataChange();
    // The open sequence; false when the table could not be opened (the
    // error was shown and the window is closing).
    virtual bool OpenData();
    // Changes the window holds beside the record's fields (lists saved with
    // the post): while there are any, an edit is posted even when no field
    // changed.
    virtual bool HasPendingChanges() const { return false; }
    // The question asked before the current record is deleted.
    virtual QString DeleteQuestion() { return m_deletePrompt; }
    virtual void AfterDeleteRecord() { }
    virtual void BeforeDeleteRecord() { }
    // Run for every post of the window's table object; an error from
    // BeforePostRecord stops the post.
    virtual Status AfterPostRecord() { return Status(); }
    virtual Status BeforePostRecord() { return Status(); }
    virtual void SetupBrowseGrid(QTableView *grid) { Q_UNUSED(grid); }
    // The caption the Sort list offers for an index ("" for the primary
    // index); an empty caption leaves the index out.
    virtual QString IndexCaption(const QString &indexName) const { return indexName; }

    // Before the window (or the program) closes: an edit that changed
    // nothing is dropped; one that can be stored is posted and the user is
    // told so (status line and log); one that cannot be stored is asked
    // about: "Save" stores what can be stored (a date box whose text is no
    // date keeps the stored date), "Discard" drops the edit, "Cancel" keeps
    // it and the window. Cancel is offered only when mayRefuse; otherwise the
    // question returns until the edit is stored or discarded. True when no
    // edit is left.
    bool settleEditForClose(bool mayRefuse = true);
    // Whether the record is being edited or inserted.
    bool hasUnsettledEdit() const { return isEditing(); }

    // Commands (the tool bar's and the keys').
    void moveRecord(Move move);
    void insertRecord();
    void changeRecord();
    void cancelRecord();
    void selectIndex(int listRow);
    void findRecord();
    void searchRecord();
    void browseRecords();
    void showHelp();
    void openFilterDialog();
    // Re-runs the tool bar rule (after every command and state change, and
    // whenever the window is enabled again) on every tool-bar command.
    void UpdateButtons();
    // The one rule for a tool-bar command's enabled state: a command that
    // has no action in this window (see setCommandAvailable) stays disabled
    // in every state; First/Prior/Next/Last, Insert, Change, Post and Cancel
    // follow the record; the others are not switched. A manager adds its
    // own conditions by overriding (and asking the base first).
    virtual bool commandEnabled(const QString &name);

    // Find and search requests from the search window: scan for text from
    // the first record, or from the one after the current record. True when
    // a record was found.
    bool searchFirst(const QString &text);
    bool searchNext(const QString &text);

    // Around the Selection Lists editor the main window asks every manager
    // to give its history boxes' entries to the program-wide lists, and to
    // take them from there again afterwards. A window without history boxes
    // keeps the defaults, which do nothing.
    virtual void handBackHistoryLists() { }
    virtual void reloadHistoryLists() { }

    // The reader used by browse grids: a second table object on the same
    // table with the module's rules (lookup and calculated fields). The
    // default makes a plain table object on the same table.
    virtual std::unique_ptr<engine::Table> NewReaderTable();

    // Puts the window into a sub-window of area and runs OpenData; nullptr
    // (and the window deleted) when it cannot open. The sub-window keeps its
    // position under the window's class name.
    static QMdiSubWindow *addToArea(TVFBaseEntry2 *form, QMdiArea *area);

    // The registry group of a layout or placement: the class name + suffix.
    QString storageName(const QString &suffix = QString()) const;

signals:
    // The record pointer, the state or the sort order changed.
    void buttonsUpdated();

protected:
    void setDataSet(std::unique_ptr<engine::Table> table);
    // The same from a table object that may have failed to come: the error
    // is shown and the window stays without a table (OpenData then fails).
    void setDataSet(Result<std::unique_ptr<engine::Table>> table);
    void setDefaultIndex(const QString &name) { m_defaultIndex = name; }
    void setReportName(const QString &name) { m_reportName = name; }
    void setHelpTopic(int topic) { m_helpTopic = topic; }
    // The tool bar: groups of item names, separated in the bar. Items not
    // named stay available to code but are not shown. A window starts with
    // recordToolBarGroups() followed by "bbPrint" and "bbHelp".
    void setToolBarItems(const QList<QStringList> &groups);
    // The record groups every manager's bar begins with: navigation,
    // insert/change/delete, post/cancel, the sort list, find/search/browse.
    static QList<QStringList> recordToolBarGroups();
    // Marks a tool-bar command (by object name) as having an action in this
    // window. The framework's own commands have one; "bbCopy", "bbPrint",
    // "bbEmail" and the commands a manager adds have none until the manager
    // says so.
    void setCommandAvailable(const QString &name, bool available = true);
    // Data-bound controls: they show the field of the current record; typing
    // starts an edit (unless ShowChangeButton asks for "Change" first).
    void bindLineEdit(QLineEdit *edit, const QString &fieldName);
    void bindSpinBox(QSpinBox *box, const QString &fieldName);
    void bindCheckBox(QCheckBox *box, const QString &fieldName);
    // A combo box shows and writes the field's text: an editable box any
    // typed text, a list box the chosen entry (an empty entry clears it).
    void bindComboBox(QComboBox *box, const QString &fieldName);
    // A memo shows the stored CR LF lines and writes them back with CR LF.
    void bindPlainTextEdit(QPlainTextEdit *memo, const QString &fieldName);
    // A date box; an empty field shows as an empty box, and emptying it
    // (Delete or Backspace on the selected text) stores empty. Text that is
    // not a date is said so when the focus leaves, and stops the post with
    // the same message until it is corrected.
    void bindDateBox(TDateBox *box, const QString &fieldName);
    // A lookup combo: the entries' item data hold the keys, the field the
    // chosen entry's key (an entry with an invalid key clears the field).
    void bindLookupCombo(QComboBox *box, const QString &fieldName);
    // Writes value into the field on behalf of a control: starts the edit
    // when typing may (see controlsWritable). False when the record stayed
    // as it was (read-only mode, or the edit could not start: shown).
    bool writeField(const QString &fieldName, const QVariant &value);
    // Shows the record's values in the bound controls again.
    void refreshControls();
    bool isLoadingControls() const { return m_loading; }
    // Whether typing may change the record now.
    bool controlsWritable() const;
    bool isEditing() const;

    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TBrowseForm;
    struct Binding
    {
        QPointer<QWidget> control;
        QString field;
    };

    void createActions();
    // The tool bar's commands that have no room in the bar, as a menu under
    // the bar's overflow button.
    void fillOverflowMenu(QMenu *menu);
    void showOverflowMenu();
    bool handleKey(int key, Qt::KeyboardModifiers mods, bool trigger);
    void fillIndexList();
    void setControlsReadOnly();
    void onStateChanged();
    void onCurrentChanged();
    void onBrowseClosed();
    void reportFailure(const Status &s);
    bool postIfEditing();
    // An edit in which no field differs from the record as it was loaded is
    // cancelled, so that nothing (not even the stamp) is written; true then.
    bool cancelIfUnchanged();
    // The controls' own refusal of a post (a date box holding no date).
    Status checkControls() const;
    bool runSearch(const QString &text, bool fromNext);
    bool atStart();
    bool atEnd();

    std::unique_ptr<engine::Table> m_dataSet;
    QString m_defaultIndex;
    QString m_deletePrompt;
    QString m_reportTitle;
    QString m_reportName;
    int m_helpTopic = 0;
    QPointer<TBrowseForm> m_browseForm;
    TVFFilterDialog *m_filterDialog = nullptr;
    QHash<QString, QAction *> m_actions;
    QSet<QString> m_availableCommands;
    QComboBox *m_indexSelect = nullptr;
    QWidgetAction *m_indexSelectAction = nullptr;
    QToolBar *m_toolBar = nullptr;
    QPointer<QToolButton> m_overflowButton;
    QList<Binding> m_bindings;
    // The record's values when the edit began (see cancelIfUnchanged).
    QVariantList m_editStartValues;
    bool m_loading = false;
    bool m_opened = false;
    bool m_typingStartsEdit = true;
};
