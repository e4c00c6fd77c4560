/*
 * Implements a base main window for record-entry managers that work on one engine table. It builds
 * a tool bar of record commands, binds edit controls to table fields, and keeps buttons, controls
 * and table state in step. Creation sets a wait cursor and builds the actions. OpenData (directly
 * or through addToArea) then runs on whichever table setDataSet handed over: it hooks the table's
 * signals and post hooks, opens the table and fills the sort list. Control edits go through
 * writeField, and table changes come back through onStateChanged and onCurrentChanged. Keys are
 * taken through an application-wide event filter, and closing settles a pending edit first.
 */
#include "ui/framework/vfbaseentry2.h"

#include "core/framework/search.h"
#include "core/shell/log.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "engine/table.h"
#include "ui/framework/accesskeys.h"
#include "ui/framework/browseform.h"
#include "ui/framework/datebox.h"
#include "ui/framework/findform.h"
#include "ui/framework/memotext.h"
#include "ui/framework/searchform.h"
#include "ui/framework/vffilterdialog.h"
#include "ui/shell/helpwindow.h"
#include "ui/shell/shellservices.h"
#include "ui/shell/windowplacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

using engine::Table;

namespace {

// Fixed text of one tool bar command: the object name by which the command is found in m_actions
// and in tool bar groups, the button caption, and a hint used as both tool tip and status tip.
struct ItemText
{
    const char *name;
    const char *caption;
    const char *hint;
};

// Tool bar items: names, captions and hints are the same in every manager.
constexpr ItemText kItems[] = {
    { "bbFirst", "First", "Display first record" },
    { "bbPrior", "Prior", "Display previous record" },
    { "bbNext", "Next", "Display next record" },
    { "bbLast", "Last", "Display last record" },
    { "bbInsert", "Insert", "Add a new record" },
    { "bbCopy", "Copy", "Add a new record by starting with a copy of the current record" },
    { "bbChange", "Change", "Change current record" },
    { "bbDelete", "Delete", "Delete current record" },
    { "bbPost", "Post", "Save changes to current record" },
    { "bbCancel", "Cancel", "Cancel changes to current record" },
    { "bbFind", "Find", "Find a record based on current sort order" },
    { "bbSearch", "Search", "Search for record" },
    { "bbFilter", "Filter", "Filter records" },
    { "bbBrowse", "Browse", "Browse all records" },
    { "bbPrint", "Print", "Print" },
    { "bbHelp", "Contents", "Help" },
    { "bbEmail", "E-mail", "E-mail" },
};

// Maps a command name to one of the current style's standard icons; a name with no entry gets a
// null QIcon.
QIcon itemIcon(const QString &name, QStyle *style)
{
    // Built once, on the first call. Filter and Browse start with the same pixmap; UpdateButtons
    // later swaps the Filter icon depending on whether a filter is set.
    static const QHash<QString, QStyle::StandardPixmap> icons = {
        { QStringLiteral("bbFirst"), QStyle::SP_MediaSkipBackward },
        { QStringLiteral("bbPrior"), QStyle::SP_MediaSeekBackward },
        { QStringLiteral("bbNext"), QStyle::SP_MediaSeekForward },
        { QStringLiteral("bbLast"), QStyle::SP_MediaSkipForward },
        { QStringLiteral("bbInsert"), QStyle::SP_FileIcon },
        { QStringLiteral("bbCopy"), QStyle::SP_FileLinkIcon },
        { QStringLiteral("bbChange"), QStyle::SP_FileDialogDetailedView },
        { QStringLiteral("bbDelete"), QStyle::SP_TrashIcon },
        { QStringLiteral("bbPost"), QStyle::SP_DialogApplyButton },
        { QStringLiteral("bbCancel"), QStyle::SP_DialogCancelButton },
        { QStringLiteral("bbFind"), QStyle::SP_FileDialogContentsView },
        { QStringLiteral("bbSearch"), QStyle::SP_FileDialogInfoView },
        { QStringLiteral("bbFilter"), QStyle::SP_FileDialogListView },
        { QStringLiteral("bbBrowse"), QStyle::SP_FileDialogListView },
        { QStringLiteral("bbPrint"), QStyle::SP_DriveFDIcon },
        { QStringLiteral("bbHelp"), QStyle::SP_MessageBoxQuestion },
        { QStringLiteral("bbEmail"), QStyle::SP_DirLinkIcon },
    };
    const auto it = icons.constFind(name);
    return it == icons.constEnd() ? QIcon() : style->standardIcon(*it);
}

} // namespace

// The wait cursor set here is restored exactly once: by OpenData, or by the destructor if OpenData
// never ran, so the override-cursor stack stays balanced.
TVFBaseEntry2::TVFBaseEntry2(QWidget *parent)
    : QMainWindow(parent)
{
    // Closing deletes the window, so the destructor runs on every close, including the one
    // OpenData makes when opening fails.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(520, 350);
    m_deletePrompt = QStringLiteral("Delete this record?");
    // The report title is read from the general settings once, at creation.
    m_reportTitle = settings().general.churchName;
    // The hourglass shows from creation until the open sequence is done.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    createActions();
    m_filterDialog = new TVFFilterDialog(this);
    // The filter sees events for every widget in the application; eventFilter narrows them to the
    // overflow button and this window's own controls.
    qApp->installEventFilter(this);
    // With no table yet, navigation, Insert, Change, Post and Cancel come out disabled, and Copy,
    // Print and E-mail stay off because they are not in the available set.
    UpdateButtons();
}

TVFBaseEntry2::~TVFBaseEntry2()
{
    // Removed first so that no key event is routed into the window while it is torn down.
    qApp->removeEventFilter(this);
    // m_opened is false only when OpenData never ran, so this restore matches the constructor's
    // setOverrideCursor.
    if (!m_opened)
        QGuiApplication::restoreOverrideCursor();
    if (m_browseForm) {
        // The browse form's signals are cut before it is deleted, so none of them reaches this
        // window while it is being destroyed.
        disconnect(m_browseForm, nullptr, this, nullptr);
        delete m_browseForm.data();
    }
    // The search form is a single shared instance; it is deleted only when this window is its
    // owner.
    if (TSearchForm *search = TSearchForm::instance(); search && search->owner() == this)
        delete search;
    if (m_dataSet) {
        // The hooks call back into this window: nothing may run them once
        // the derived part is gone.
        disconnect(m_dataSet.get(), nullptr, this, nullptr);
        // Any pending edit is cancelled explicitly, so the table is dropped with nothing posted.
        m_dataSet->cancel();
        m_dataSet.reset();
    }
}

TBrowseForm *TVFBaseEntry2::BrowseForm() const { return m_browseForm; }

// Builds one QAction per kItems entry, keyed by name in m_actions, plus the sort list. It wires
// the triggers, marks the standard commands available and lays out the default bar.
void TVFBaseEntry2::createActions()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("toolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setIconSize(QSize(20, 20));
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    for (const ItemText &item : kItems) {
        const QString name = QString::fromLatin1(item.name);
        // Every action is parented to the window, so clearing the tool bar removes actions from it
        // without deleting them.
        auto *a = new QAction(itemIcon(name, style()), QString::fromLatin1(item.caption), this);
        a->setObjectName(name);
        a->setToolTip(QString::fromLatin1(item.hint));
        a->setStatusTip(QString::fromLatin1(item.hint));
        m_actions.insert(name, a);
    }
    // Print carries a menu, which setToolBarItems turns into a one-press drop-down on its button.
    m_actions[QStringLiteral("bbPrint")]->setMenu(new QMenu(this));
    m_indexSelect = new QComboBox(this);
    m_indexSelect->setObjectName(QStringLiteral("bcIndexSelect"));
    m_indexSelect->setToolTip(QStringLiteral("Sort"));
    // Keeps the sort list about ten characters wide, whatever the captions are.
    m_indexSelect->setMinimumContentsLength(10);
    m_indexSelect->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // One action of our own for the list, so that rebuilding the tool bar
    // never deletes the combo box with a tool bar's widget action.
    m_indexSelectAction = new QWidgetAction(this);
    m_indexSelectAction->setDefaultWidget(m_indexSelect);
    m_indexSelectAction->setObjectName(QStringLiteral("bcIndexSelect"));

    // Connects the named action with the window as context, so each connection ends when the
    // window is destroyed.
    auto on = [this](const char *name, auto handler) {
        connect(m_actions.value(QString::fromLatin1(name)), &QAction::triggered, this, handler);
    };
    on("bbFirst", [this] { moveRecord(Move::First); });
    on("bbPrior", [this] { moveRecord(Move::Prior); });
    on("bbNext", [this] { moveRecord(Move::Next); });
    on("bbLast", [this] { moveRecord(Move::Last); });
    on("bbInsert", [this] { insertRecord(); });
    on("bbChange", [this] { changeRecord(); });
    // bbDeleteClick and bbPostClick are overridable; calling UpdateButtons here keeps the buttons
    // current even when an override does not.
    on("bbDelete", [this] {
        bbDeleteClick();
        UpdateButtons();
    });
    on("bbPost", [this] {
        bbPostClick();
        UpdateButtons();
    });
    on("bbCancel", [this] { cancelRecord(); });
    on("bbFind", [this] { findRecord(); });
    on("bbSearch", [this] { searchRecord(); });
    on("bbFilter", [this] { openFilterDialog(); });
    on("bbBrowse", [this] { browseRecords(); });
    on("bbHelp", [this] { showHelp(); });
    // Copy, Print and E-mail are left out, so commandEnabled keeps them disabled until a manager
    // calls setCommandAvailable for them.
    for (const char *name : { "bbFirst", "bbPrior", "bbNext", "bbLast", "bbInsert", "bbChange", "bbDelete",
             "bbPost", "bbCancel", "bbFind", "bbSearch", "bbFilter", "bbBrowse", "bbHelp" })
        m_availableCommands.insert(QString::fromLatin1(name));
    // activated fires only on a user's choice and not on setCurrentIndex, so refilling the list in
    // fillIndexList never re-sorts the table.
    connect(m_indexSelect, &QComboBox::activated, this, &TVFBaseEntry2::selectIndex);
    // The default bar is the record groups followed by a group holding Print and Help.
    setToolBarItems(
        recordToolBarGroups() << QStringList { QStringLiteral("bbPrint"), QStringLiteral("bbHelp") });

    // The bar's overflow button (">>") would unfold the bar over the window,
    // which a manager inside the MDI area does not show; its presses are
    // taken in eventFilter to list the commands the bar has no room for.
    m_overflowButton = m_toolBar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
}

// Pops the list of cut-off commands just below the overflow button's left edge; nothing is shown
// when every command fits.
void TVFBaseEntry2::showOverflowMenu()
{
    if (!m_overflowButton)
        return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("overflowMenu"));
    fillOverflowMenu(&menu);
    if (!menu.isEmpty())
        menu.exec(m_overflowButton->mapToGlobal(QPoint(0, m_overflowButton->height())));
}

// Lists, in bar order, every visible action whose button is hidden or ends past the room. For
// example, with contents ending at x=500 and the overflow button starting at x=470, room is 469,
// so a button ending at 480 goes into the menu.
void TVFBaseEntry2::fillOverflowMenu(QMenu *menu)
{
    menu->clear();
    // A button cut off at the bar's end (or under the overflow button)
    // counts as having no room.
    int room = m_toolBar->contentsRect().right();
    if (m_overflowButton && m_overflowButton->isVisible())
        room = qMin(room, m_overflowButton->geometry().left() - 1);
    bool pendingSeparator = false;
    for (QAction *a : m_toolBar->actions()) {
        if (a->isSeparator()) {
            // A separator is only remembered once something has been listed, and it is added only
            // before a following action. The menu therefore never starts or ends with a separator,
            // and a run of separators collapses into one.
            pendingSeparator = !menu->isEmpty();
            continue;
        }
        const QWidget *shown = m_toolBar->widgetForAction(a);
        // Qt hides buttons that do not fit, so a hidden button is listed as well as one that
        // reaches past the room.
        if (!a->isVisible() || (shown && shown->isVisible() && shown->geometry().right() <= room))
            continue;
        if (pendingSeparator)
            menu->addSeparator();
        pendingSeparator = false;
        // The sort combo box cannot sit in a menu, so it is replaced by a "Sort" sub-menu with one
        // checkable entry per list row.
        if (a != m_indexSelectAction) {
            menu->addAction(a);
            continue;
        }
        // The sort list as a sub-menu of its entries.
        QMenu *sort = menu->addMenu(QStringLiteral("Sort"));
        // The sub-menu's action takes the combo's object name, so it can be found under the same
        // name as the list.
        sort->menuAction()->setObjectName(m_indexSelectAction->objectName());
        sort->setEnabled(m_indexSelect->isEnabled());
        for (int row = 0; row < m_indexSelect->count(); ++row) {
            QAction *entry = sort->addAction(m_indexSelect->itemText(row));
            entry->setCheckable(true);
            entry->setChecked(row == m_indexSelect->currentIndex());
            // setCurrentIndex does not emit activated, so the entry applies the order itself
            // through selectIndex.
            connect(entry, &QAction::triggered, this, [this, row] {
                m_indexSelect->setCurrentIndex(row);
                selectIndex(row);
            });
        }
    }
}

// The default record groups. Each inner list becomes one group, divided from the next by a
// separator, and "bcIndexSelect" stands for the sort list.
QList<QStringList> TVFBaseEntry2::recordToolBarGroups()
{
    return { { QStringLiteral("bbFirst"), QStringLiteral("bbPrior"), QStringLiteral("bbNext"),
                 QStringLiteral("bbLast") },
        { QStringLiteral("bbInsert"), QStringLiteral("bbChange"), QStringLiteral("bbDelete") },
        { QStringLiteral("bbPost"), QStringLiteral("bbCancel") }, { QStringLiteral("bcIndexSelect") },
        { QStringLiteral("bbFind"), QStringLiteral("bbSearch"), QStringLiteral("bbBrowse") } };
}

// Rebuilds the bar from named groups. A name with no action in m_actions is skipped, though its
// group's separator is still added.
void TVFBaseEntry2::setToolBarItems(const QList<QStringList> &groups)
{
    m_toolBar->clear();
    bool firstGroup = true;
    for (const QStringList &group : groups) {
        if (!firstGroup)
            m_toolBar->addSeparator();
        firstGroup = false;
        for (const QString &name : group) {
            if (name == QLatin1String("bcIndexSelect")) {
                m_toolBar->addAction(m_indexSelectAction);
                continue;
            }
            if (QAction *a = m_actions.value(name)) {
                m_toolBar->addAction(a);
                // An action with a menu (Print) opens the menu on a single press instead of
                // splitting the button into a button and an arrow.
                if (a->menu())
                    if (auto *button = qobject_cast<QToolButton *>(m_toolBar->widgetForAction(a)))
                        button->setPopupMode(QToolButton::InstantPopup);
            }
        }
    }
}

// Updates the set that commandEnabled checks first, then re-evaluates every action at once. Any
// name may be given, including one for an action a manager added to the bar.
void TVFBaseEntry2::setCommandAvailable(const QString &name, bool available)
{
    if (available)
        m_availableCommands.insert(name);
    else
        m_availableCommands.remove(name);
    UpdateButtons();
}

// Takes ownership and replaces any table held before. Signals and post hooks are attached only in
// OpenData, which works on whichever table is held when it runs.
void TVFBaseEntry2::setDataSet(std::unique_ptr<Table> table) { m_dataSet = std::move(table); }

// On failure the error is shown and the held table is left as it was. With none held, OpenData
// later reports that the window has no table and closes it.
void TVFBaseEntry2::setDataSet(Result<std::unique_ptr<Table>> table)
{
    if (table)
        setDataSet(std::move(*table));
    else
        showError(table.message());
}

// Built from the runtime class name, so each derived manager class gets its own key; it is used
// for the window placement and the filter name.
QString TVFBaseEntry2::storageName(const QString &suffix) const
{
    return QString::fromLatin1(metaObject()->className()) + suffix;
}

// Opens a second Table on the same database and table name, with a cursor of its own that does not
// move the window's record. Gives null when there is no table or the open fails; the caller owns
// the result.
std::unique_ptr<Table> TVFBaseEntry2::NewReaderTable()
{
    if (!m_dataSet)
        return nullptr;
    auto t = std::make_unique<Table>(m_dataSet->database(), m_dataSet->tableName());
    if (!t->open().ok())
        return nullptr;
    return t;
}

// --- Open sequence ----------------------------------------------------------

bool TVFBaseEntry2::OpenData()
{
    Table *t = m_dataSet.get();
    // With no table, s starts as an error, so every later step guarded by s.ok() is skipped and
    // the error is shown below.
    Status s = t ? Status() : Status(Error(Error::Code::Engine, QStringLiteral("The window has no table")));
    // The default index is applied before the table is opened, or before it moves to the first
    // record when it is already open.
    if (s.ok() && !m_defaultIndex.isEmpty())
        s = SetIndexByName(*t, m_defaultIndex);
    // A table handed over already open keeps its record; the window starts
    // on the first one in its order.
    if (s.ok() && t && t->isOpen())
        s = t->first();
    if (t) {
        connect(t, &Table::stateChanged, this, &TVFBaseEntry2::onStateChanged);
        connect(t, &Table::currentChanged, this, &TVFBaseEntry2::onCurrentChanged);
        // The window's operations run first for every post through this
        // table object; the module's identifier, stamp and journal rules
        // were attached when the object was made and run as well.
        QPointer<TVFBaseEntry2> self(this);
        // The hooks are kept by the table, so they capture a guarded pointer and do nothing once
        // the window is gone.
        t->addBeforePost([self](Table &) {
            if (!self)
                return Status();
            // A date box holding text that is not a date blocks the post before BeforePostRecord
            // runs.
            if (Status s = self->checkControls(); !s.ok())
                return s;
            return self->BeforePostRecord();
        });
        // AfterPostRecord runs after each successful post through this table object.
        t->addAfterPost([self](Table &) { return self ? self->AfterPostRecord() : Status(); });
    }
    if (s.ok() && t && !t->isOpen())
        s = t->open();
    if (!s.ok())
        showError(s.message());
    // Whether the window carries on depends on the table being open, not on s. A table that opened
    // but whose default index failed still counts as open, once the error has been shown.
    const bool open = t && t->isOpen();
    // A label's access key is drawn as a run of its own, which loses the
    // kerning around it ("Te" in "Team Name"), so the text comes out a
    // little wider than the label was measured and its end is cut off:
    // give it the room.
    for (QLabel *label : findChildren<QLabel *>())
        if (label->buddy() && label->text().contains(QLatin1Char('&')))
            label->setMinimumWidth(label->sizeHint().width() + label->fontMetrics().averageCharWidth());
    if (open) {
        // The controls are all there now (a manager's captions may come
        // from the settings): every label gets a key of its own.
        assignAccessKeys(this);
        fillIndexList();
        // When the settings hide the Change button, typing into a bound control starts the edit;
        // otherwise Change (or Ctrl+Shift+C) must be used first.
        m_typingStartsEdit = !settings().general.showChangeButton;
        // Read-only states are set before the first refreshControls, which fills the controls
        // under m_loading so that nothing is written back.
        setControlsReadOnly();
        refreshControls();
        DataChange();
        UpdateButtons();
    }
    // Set on failure too, so the destructor does not restore the cursor a second time, and
    // eventFilter starts handling keys only after the open sequence.
    m_opened = true;
    QGuiApplication::restoreOverrideCursor();
    if (!open)
        close();
    return open;
}

// Wraps the form in an MDI sub-window and runs its open sequence; on failure it removes the
// sub-window and returns null. On success it restores the saved placement, or sizes the window to
// its hint grown to at least 640x420 and bounded by the area. For example, hint 500x300 in a
// 1000x600 area gives 640x420; in a 600x400 area it gives 600x400.
QMdiSubWindow *TVFBaseEntry2::addToArea(TVFBaseEntry2 *form, QMdiArea *area)
{
    QMdiSubWindow *sub = area->addSubWindow(form);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(form->windowIcon());
    // OpenData closes the form on failure, so the sub-window may already be gone when it returns;
    // the guard keeps it from being deleted twice.
    QPointer<QMdiSubWindow> guard(sub);
    if (!form->OpenData()) {
        if (guard)
            delete sub;
        return nullptr;
    }
    // The placement helper is created with the sub-window and the class's storage key; no pointer
    // to it is kept here.
    auto *placement = new TWindowPlacement(sub, form->storageName());
    if (!placement->restore())
        sub->resize(sub->sizeHint().expandedTo(QSize(640, 420)).boundedTo(area->size()));
    return sub;
}

// Lists the table's orders that have a caption. The primary index, when there is one, is number 0
// and the secondary indexes follow. Each row keeps its index number as item data, so rows and
// numbers can differ: with a primary and two indexes where number 1 has no caption, rows 0 and 1
// hold numbers 0 and 2. The row whose index name matches the table's current one, ignoring case,
// becomes current.
void TVFBaseEntry2::fillIndexList()
{
    m_indexSelect->clear();
    const Table &t = *m_dataSet;
    const int count = (t.definition().hasPrimary ? 1 : 0) + static_cast<int>(t.definition().indexes.size());
    for (int i = 0; i < count; ++i) {
        const QString name = IndexDisplayName(t, i);
        const QString caption = IndexCaption(name);
        if (caption.isEmpty())
            continue;
        m_indexSelect->addItem(caption, i);
        if (name.compare(t.indexName(), Qt::CaseInsensitive) == 0)
            m_indexSelect->setCurrentIndex(m_indexSelect->count() - 1);
    }
    if (m_indexSelect->count() > 0 && m_indexSelect->currentIndex() < 0)
        m_indexSelect->setCurrentIndex(-1);
    // One order only: nothing to choose.
    m_indexSelect->setEnabled(m_indexSelect->count() > 1);
}

// --- Data-bound controls -----------------------------------------------------

bool TVFBaseEntry2::isEditing() const
{
    // Both editing an existing record and inserting a new one count as editing.
    return m_dataSet
        && (m_dataSet->state() == Table::State::Edit || m_dataSet->state() == Table::State::Insert);
}

// Controls accept typing when the table is open and either an edit is already running or typing
// may start one.
bool TVFBaseEntry2::controlsWritable() const
{
    return m_dataSet && m_dataSet->isOpen() && (m_typingStartsEdit || isEditing());
}

// Returns true only when the value reached the field. m_loading is true while refreshControls
// fills the controls, so the change signals that causes never write back. When no edit is running
// and typing may not start one, nothing is written, and any failure is reported and gives false.
bool TVFBaseEntry2::writeField(const QString &fieldName, const QVariant &value)
{
    if (m_loading || !m_dataSet || !m_dataSet->isOpen())
        return false;
    if (!isEditing()) {
        if (!m_typingStartsEdit)
            return false;
        if (Status s = m_dataSet->edit(); !s.ok()) {
            reportFailure(s);
            return false;
        }
    }
    if (Status s = m_dataSet->setValue(fieldName, value); !s.ok()) {
        reportFailure(s);
        return false;
    }
    return true;
}

// textEdited fires only for user typing, not for setText, so filling the control writes nothing.
// Empty text is stored as a null value, and the field's size, when positive, limits the length.
void TVFBaseEntry2::bindLineEdit(QLineEdit *edit, const QString &fieldName)
{
    m_bindings.append({ edit, fieldName });
    if (const engine::Field *f = m_dataSet ? m_dataSet->fieldByName(fieldName) : nullptr; f && f->size() > 0)
        edit->setMaxLength(f->size());
    connect(edit, &QLineEdit::textEdited, this, [this, fieldName](const QString &text) {
        writeField(fieldName, text.isEmpty() ? QVariant() : QVariant(text));
    });
}

void TVFBaseEntry2::bindSpinBox(QSpinBox *box, const QString &fieldName)
{
    m_bindings.append({ box, fieldName });
    // valueChanged also fires for setValue in refreshControls; writeField's m_loading check drops
    // those calls.
    connect(
        box, &QSpinBox::valueChanged, this, [this, fieldName](int value) { writeField(fieldName, value); });
}

void TVFBaseEntry2::bindCheckBox(QCheckBox *box, const QString &fieldName)
{
    m_bindings.append({ box, fieldName });
    // toggled also fires for setChecked in refreshControls; those calls are skipped here through
    // m_loading.
    connect(box, &QCheckBox::toggled, this, [this, fieldName](bool checked) {
        // A check box cannot be read-only: a refused change is undone.
        if (!m_loading && !writeField(fieldName, checked))
            refreshControls();
    });
}

// An editable box writes on every typed change and again on a choice from the list; a non-editable
// box writes only on a choice.
void TVFBaseEntry2::bindComboBox(QComboBox *box, const QString &fieldName)
{
    m_bindings.append({ box, fieldName });
    if (box->isEditable()) {
        if (const engine::Field *f = m_dataSet ? m_dataSet->fieldByName(fieldName) : nullptr;
            f && f->size() > 0)
            box->lineEdit()->setMaxLength(f->size());
        connect(box->lineEdit(), &QLineEdit::textEdited, this, [this, fieldName](const QString &text) {
            writeField(fieldName, text.isEmpty() ? QVariant() : QVariant(text));
        });
    }
    connect(box, &QComboBox::activated, this, [this, box, fieldName](int) {
        const QString text = box->currentText();
        // Choosing the value the record already holds changes nothing.
        const engine::Field *f
            = m_dataSet && m_dataSet->isOpen() ? m_dataSet->fieldByName(fieldName) : nullptr;
        // While loading, or when the choice equals the stored text, nothing is written, so no edit
        // is started for it.
        if (m_loading || (f && f->asString() == text))
            return;
        // An editable box that is left holding a listed value in another
        // case puts itself on that entry: no choice of the user's, so the
        // record keeps (and the box shows again) what it holds.
        if (f && box->isEditable() && !box->hasFocus()
            && f->asString().compare(text, Qt::CaseInsensitive) == 0) {
            refreshControls();
            return;
        }
        if (!writeField(fieldName, text.isEmpty() ? QVariant() : QVariant(text)))
            refreshControls();
    });
}

// The klLookup property tells refreshControls to match this box by item data rather than text. A
// choice writes the item's data as the field value, and an item without data writes null.
void TVFBaseEntry2::bindLookupCombo(QComboBox *box, const QString &fieldName)
{
    m_bindings.append({ box, fieldName });
    box->setProperty("klLookup", true);
    connect(box, &QComboBox::activated, this, [this, box, fieldName](int index) {
        const QVariant key = box->itemData(index);
        if (!m_loading && !writeField(fieldName, key.isValid() ? key : QVariant()))
            refreshControls();
    });
}

void TVFBaseEntry2::bindPlainTextEdit(QPlainTextEdit *memo, const QString &fieldName)
{
    m_bindings.append({ memo, fieldName });
    // textChanged also fires for setPlainText, so the m_loading check is what keeps
    // refreshControls from writing. The text passes through storedMemo on the way in, and
    // refreshControls applies memoText on the way back.
    connect(memo, &QPlainTextEdit::textChanged, this, [this, memo, fieldName] {
        if (m_loading)
            return;
        const QString text = memo->toPlainText();
        writeField(fieldName, text.isEmpty() ? QVariant() : QVariant(storedMemo(text)));
    });
}

namespace {
QString notADateMessage(const QString &text)
{
    return QStringLiteral("'%1' is not a valid date").arg(text.trimmed());
}
} // namespace

void TVFBaseEntry2::bindDateBox(TDateBox *box, const QString &fieldName)
{
    m_bindings.append({ box, fieldName });
    // A cleared date arrives as an invalid QDate and is stored as null; a refused write puts the
    // field's value back in the box.
    connect(box, &TDateBox::dateEdited, this, [this, fieldName](QDate date) {
        if (m_loading)
            return;
        if (!writeField(fieldName, date.isValid() ? QVariant(date) : QVariant()))
            refreshControls();
    });
    // Typing that is not a date yet still starts the edit, so that Post and
    // Cancel show that something is pending; the field keeps its value.
    connect(box, &TDateBox::invalidTextEdited, this, [this, fieldName] {
        // Writing the field's own value changes no data but goes through writeField, which starts
        // the edit when that is allowed.
        if (!m_loading && !isEditing() && m_dataSet && m_dataSet->fieldByName(fieldName))
            writeField(fieldName, m_dataSet->fieldByName(fieldName)->value());
    });
    connect(box, &TDateBox::invalidTextLeft, this, [this](const QString &text) {
        // A read-only date box does not complain about text left in it.
        if (!m_loading && controlsWritable())
            showError(notADateMessage(text));
    });
}

// Reports the first bound date box whose text is not a valid date. The before-post hook uses it,
// and cancelIfUnchanged relies on it so that a bad date is never silently dropped.
Status TVFBaseEntry2::checkControls() const
{
    for (const Binding &b : std::as_const(m_bindings)) {
        auto *box = qobject_cast<TDateBox *>(b.control);
        if (box && !box->hasValidText())
            return Status(Error(Error::Code::Invalid, notADateMessage(box->text())));
    }
    return Status();
}

// Applies only to the Edit state, not Insert. It returns true after cancelling an edit in which
// every data field still equals the snapshot taken by onStateChanged, so Post, a move or closing
// on an untouched record writes nothing. An edit with an invalid date box or with changes reported
// by HasPendingChanges is never cancelled here.
bool TVFBaseEntry2::cancelIfUnchanged()
{
    if (!m_dataSet || m_dataSet->state() != Table::State::Edit || !checkControls().ok()
        || HasPendingChanges())
        return false;
    for (int i = 0; i < m_dataSet->fieldCount(); ++i) {
        const engine::Field *f = m_dataSet->field(i);
        if (f->kind() == engine::Field::Kind::Data && f->value() != m_editStartValues.value(i))
            return false;
    }
    m_dataSet->cancel();
    refreshControls();
    UpdateButtons();
    return true;
}

void TVFBaseEntry2::refreshControls()
{
    if (!m_dataSet)
        return;
    // The previous flag is restored rather than cleared, so a call made while something else is
    // already loading leaves that load marked.
    const bool wasLoading = m_loading;
    m_loading = true;
    for (const Binding &b : std::as_const(m_bindings)) {
        if (!b.control)
            continue;
        const engine::Field *f = m_dataSet->isOpen() ? m_dataSet->fieldByName(b.field) : nullptr;
        const QString text = f ? f->asString() : QString();
        if (auto *edit = qobject_cast<QLineEdit *>(b.control)) {
            // Text is set only when it differs, so an unchanged control keeps its cursor position.
            if (edit->text() != text)
                edit->setText(text);
        } else if (auto *box = qobject_cast<QSpinBox *>(b.control)) {
            // A null field shows the spin box's minimum.
            box->setValue(f && !f->isNull() ? f->asInt() : box->minimum());
        } else if (auto *check = qobject_cast<QCheckBox *>(b.control)) {
            check->setChecked(f && !f->isNull() && f->asBoolean());
        } else if (auto *date = qobject_cast<TDateBox *>(b.control)) {
            date->setDate(f && !f->isNull() ? f->asDate() : QDate());
        } else if (auto *combo = qobject_cast<QComboBox *>(b.control)) {
            if (combo->property("klLookup").toBool()) {
                // The row is found by the stored key; a null or unlisted key falls back to the row
                // with no data, or to no row (-1) when there is none.
                const int row = f && !f->isNull() ? combo->findData(f->value()) : -1;
                combo->setCurrentIndex(row >= 0 ? row : combo->findData(QVariant()));
            } else if (combo->isEditable()) {
                if (combo->currentText() != text)
                    combo->setEditText(text);
            } else {
                // MatchFixedString compares without case; text that is not listed gives -1, which
                // clears the selection.
                const int row = combo->findText(text, Qt::MatchFixedString);
                combo->setCurrentIndex(row);
            }
        } else if (auto *memo = qobject_cast<QPlainTextEdit *>(b.control)) {
            const QString shown = memoText(text);
            if (memo->toPlainText() != shown)
                memo->setPlainText(shown);
        }
    }
    m_loading = wasLoading;
}

// Check boxes, lookup boxes and non-editable combo boxes have no read-only state; their handlers
// undo a refused change instead.
void TVFBaseEntry2::setControlsReadOnly()
{
    const bool writable = controlsWritable();
    for (const Binding &b : std::as_const(m_bindings)) {
        if (auto *edit = qobject_cast<QLineEdit *>(b.control))
            edit->setReadOnly(!writable);
        else if (auto *box = qobject_cast<QAbstractSpinBox *>(b.control))
            box->setReadOnly(!writable);
        else if (auto *date = qobject_cast<TDateBox *>(b.control))
            date->setReadOnly(!writable);
        else if (auto *memo = qobject_cast<QPlainTextEdit *>(b.control))
            memo->setReadOnly(!writable);
        else if (auto *combo = qobject_cast<QComboBox *>(b.control); combo && combo->isEditable())
            combo->lineEdit()->setReadOnly(!writable);
    }
}

// The field snapshot is taken once, on entering Edit, and is kept while the state stays Edit. Any
// other state clears it, so the next edit starts with a fresh one. Leaving editing refreshes the
// controls, so after a post or a cancel they show the stored values.
void TVFBaseEntry2::onStateChanged()
{
    if (m_dataSet && m_dataSet->state() == Table::State::Edit) {
        if (m_editStartValues.isEmpty())
            for (int i = 0; i < m_dataSet->fieldCount(); ++i)
                m_editStartValues.append(m_dataSet->field(i)->value());
    } else {
        m_editStartValues.clear();
    }
    setControlsReadOnly();
    if (!isEditing())
        refreshControls();
    StateChange();
}

// The current record changed: the controls show its values before DataChange and the button update
// run.
void TVFBaseEntry2::onCurrentChanged()
{
    refreshControls();
    DataChange();
    UpdateButtons();
}

// --- Overridable operations --------------------------------------------------

void TVFBaseEntry2::bbPostClick()
{
    if (!isEditing() || cancelIfUnchanged())
        return;
    if (Status s = m_dataSet->post(); !s.ok())
        reportFailure(s);
    refreshControls();
}

void TVFBaseEntry2::bbDeleteClick()
{
    if (!m_dataSet || !m_dataSet->isOpen())
        return;
    // An empty table has nothing to delete, except for a new record that is being inserted.
    if (m_dataSet->state() != Table::State::Insert && m_dataSet->isEmpty())
        return;
    if (!ConfirmYesNo(DeleteQuestion()))
        return;
    // AfterDeleteRecord runs only when the delete succeeded, BeforeDeleteRecord before every
    // attempt that was confirmed.
    BeforeDeleteRecord();
    if (Status s = m_dataSet->deleteRecord(); !s.ok()) {
        reportFailure(s);
        return;
    }
    AfterDeleteRecord();
}

void TVFBaseEntry2::StateChange() { UpdateButtons(); }

void TVFBaseEntry2::DataChange() { }

// An ok status shows nothing.
void TVFBaseEntry2::reportFailure(const Status &s)
{
    if (!s.ok())
        showError(s.message());
}

// --- Commands ----------------------------------------------------------------

bool TVFBaseEntry2::atStart()
{
    if (m_browseForm && m_browseForm->loadAllRecords())
        return m_browseForm->gridAtStart();
    return !m_dataSet || m_dataSet->isEmpty() || m_dataSet->recNo() <= 1;
}

bool TVFBaseEntry2::atEnd()
{
    if (m_browseForm && m_browseForm->loadAllRecords())
        return m_browseForm->gridAtEnd();
    // For example, record 5 of 5 counts as the end; so does an empty table.
    return !m_dataSet || m_dataSet->isEmpty() || m_dataSet->recNo() >= m_dataSet->recordCount();
}

// An untouched edit is dropped first; an edit with changes is left as it is for the table's own
// navigation. With the browse grid holding all records the grid moves instead of the table.
void TVFBaseEntry2::moveRecord(Move move)
{
    if (!m_dataSet || !m_dataSet->isOpen())
        return;
    cancelIfUnchanged();
    if (m_browseForm && m_browseForm->loadAllRecords()) {
        m_browseForm->moveGrid(move);
    } else {
        Status s;
        switch (move) {
        case Move::First:
            s = m_dataSet->first();
            break;
        case Move::Prior:
            s = m_dataSet->prior();
            break;
        case Move::Next:
            s = m_dataSet->next();
            break;
        case Move::Last:
            s = m_dataSet->last();
            break;
        }
        reportFailure(s);
    }
    UpdateButtons();
}

// Refused while an edit or insert is running; a failed append is reported.
void TVFBaseEntry2::insertRecord()
{
    if (!m_dataSet || isEditing())
        return;
    reportFailure(m_dataSet->append());
    UpdateButtons();
}

// Refused while editing or on an empty table.
void TVFBaseEntry2::changeRecord()
{
    if (!m_dataSet || isEditing() || m_dataSet->isEmpty())
        return;
    reportFailure(m_dataSet->edit());
    UpdateButtons();
}

// The controls are refreshed even without a table, so they never keep typing that was cancelled.
void TVFBaseEntry2::cancelRecord()
{
    if (m_dataSet)
        m_dataSet->cancel();
    refreshControls();
    UpdateButtons();
}

// listRow is a row of the sort list. Its item data gives the index number, which IndexDisplayName
// turns back into the name to set, and the table is refreshed in the new order. Row -1 (no choice)
// is ignored.
void TVFBaseEntry2::selectIndex(int listRow)
{
    if (!m_dataSet || listRow < 0)
        return;
    const int number = m_indexSelect->itemData(listRow).toInt();
    Status s = SetIndexByName(*m_dataSet, IndexDisplayName(*m_dataSet, number));
    if (s.ok())
        s = m_dataSet->refresh();
    reportFailure(s);
    UpdateButtons();
}

// Returns true when nothing is left pending; false means the post failed and the edit is still
// open.
bool TVFBaseEntry2::postIfEditing()
{
    if (!isEditing())
        return true;
    bbPostClick();
    return !isEditing();
}

void TVFBaseEntry2::findRecord()
{
    if (!m_dataSet || !m_dataSet->isOpen())
        return;
    TFindForm::findIn(this, *m_dataSet);
    UpdateButtons();
}

// Shows the shared search form for this window; its searches come back through searchFirst and
// searchNext.
void TVFBaseEntry2::searchRecord()
{
    TSearchForm::showFor(this);
    UpdateButtons();
}

// The browse form is created once and reused. gridOrderChanged updates the buttons because atStart
// and atEnd follow the grid while it holds all records.
void TVFBaseEntry2::browseRecords()
{
    if (!m_dataSet || !m_dataSet->isOpen())
        return;
    if (!m_browseForm) {
        m_browseForm = new TBrowseForm(this);
        connect(m_browseForm, &TBrowseForm::browseClosed, this, &TVFBaseEntry2::onBrowseClosed);
        connect(m_browseForm, &TBrowseForm::gridOrderChanged, this, &TVFBaseEntry2::UpdateButtons);
        SetupBrowseGrid(m_browseForm->grid());
        m_browseForm->show();
    }
    m_browseForm->show();
    m_browseForm->raise();
    m_browseForm->activateWindow();
    UpdateButtons();
}

// The pointer is cleared so the next Browse creates a new form and navigation goes back to the
// table.
void TVFBaseEntry2::onBrowseClosed()
{
    m_browseForm = nullptr;
    UpdateButtons();
}

void TVFBaseEntry2::showHelp() { showHelpTopic(m_helpTopic, this); }

// A pending edit is posted first; if the post fails the dialog does not open. The filter name is
// the class's storage key, so each manager class keeps its own filters.
void TVFBaseEntry2::openFilterDialog()
{
    if (!m_dataSet || !m_dataSet->isOpen() || !postIfEditing())
        return;
    m_filterDialog->setTable(m_dataSet.get());
    m_filterDialog->setFilterName(storageName());
    m_filterDialog->execute();
    UpdateButtons();
}

// Commands outside the available set are always off. Change also needs the showChangeButton
// setting, and any available command without a rule of its own is enabled.
bool TVFBaseEntry2::commandEnabled(const QString &name)
{
    if (!m_availableCommands.contains(name))
        return false;
    const bool open = m_dataSet && m_dataSet->isOpen();
    const bool editing = isEditing();
    if (name == QLatin1String("bbFirst") || name == QLatin1String("bbPrior"))
        return open && !atStart();
    if (name == QLatin1String("bbNext") || name == QLatin1String("bbLast"))
        return open && !atEnd();
    if (name == QLatin1String("bbPost") || name == QLatin1String("bbCancel"))
        return open && editing;
    if (name == QLatin1String("bbInsert"))
        return open && !editing;
    if (name == QLatin1String("bbChange"))
        return open && settings().general.showChangeButton && !editing;
    return true;
}

void TVFBaseEntry2::UpdateButtons()
{
    // Every command the window has, shown in the bar or not (the keys ask
    // "Change" whether it is enabled), and those a manager put in the bar.
    QList<QAction *> commands = m_actions.values();
    for (QAction *a : m_toolBar->actions())
        if (!commands.contains(a) && a != m_indexSelectAction && !a->isSeparator()
            && !a->objectName().isEmpty())
            commands.append(a);
    for (QAction *a : std::as_const(commands))
        a->setEnabled(commandEnabled(a->objectName()));
    // A set filter shows the detailed-view icon, so the button signals that records are hidden.
    if (m_dataSet)
        m_actions[QStringLiteral("bbFilter")]->setIcon(
            style()->standardIcon(m_dataSet->filter().isEmpty() ? QStyle::SP_FileDialogListView
                                                                : QStyle::SP_FileDialogDetailedView));
    emit buttonsUpdated();
}

// --- Search ------------------------------------------------------------------

bool TVFBaseEntry2::runSearch(const QString &text, bool fromNext)
{
    if (!m_dataSet || !m_dataSet->isOpen() || !postIfEditing())
        return false;
    setEnabled(false);
    setUpdatesEnabled(false);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    bool wrapped = false;
    Result<bool> found = SearchRecords(*m_dataSet, text, fromNext, &wrapped);
    QGuiApplication::restoreOverrideCursor();
    setUpdatesEnabled(true);
    setEnabled(true);
    refreshControls();
    UpdateButtons();
    if (!found) {
        reportFailure(found.status());
        return false;
    }
    if (!*found) {
        QApplication::beep();
        TSearchForm *search = TSearchForm::instance();
        // The search form stops staying on top while the error is shown, so the message box is not
        // hidden behind it.
        if (search)
            search->setKeptOnTop(false);
        showError(QStringLiteral("No record found"));
        if (search)
            search->setKeptOnTop(true);
        return false;
    }
    // A repeated search that went round the end of the table and found a record beeps as a hint.
    if (fromNext && wrapped)
        QApplication::beep();
    return true;
}

bool TVFBaseEntry2::searchFirst(const QString &text) { return runSearch(text, false); }

bool TVFBaseEntry2::searchNext(const QString &text) { return runSearch(text, true); }

// --- Keys and closing --------------------------------------------------------

bool TVFBaseEntry2::handleKey(int key, Qt::KeyboardModifiers mods, bool trigger)
{
    mods &= Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    std::function<void()> command;
    if (mods == Qt::NoModifier) {
        if (key == Qt::Key_Escape)
            command = [this] { cancelRecord(); };
        else if (key == Qt::Key_F10)
            command = [this] {
                bbPostClick();
                UpdateButtons();
            };
    } else if (mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        if (key == Qt::Key_C)
            command = [this] {
                // Runs only when Change is enabled, which needs the showChangeButton setting and
                // no running edit.
                if (m_actions[QStringLiteral("bbChange")]->isEnabled())
                    changeRecord();
            };
    } else if (mods == Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_PageUp:
        case Qt::Key_P:
            command = [this] { moveRecord(Move::Prior); };
            break;
        case Qt::Key_PageDown:
        case Qt::Key_N:
            command = [this] { moveRecord(Move::Next); };
            break;
        case Qt::Key_A:
            command = [this] { insertRecord(); };
            break;
        case Qt::Key_B:
            command = [this] { browseRecords(); };
            break;
        case Qt::Key_D:
            command = [this] {
                bbDeleteClick();
                UpdateButtons();
            };
            break;
        case Qt::Key_F:
            command = [this] {
                // Find and Search post a pending edit first and do nothing if that post fails.
                if (postIfEditing())
                    findRecord();
            };
            break;
        case Qt::Key_S:
            command = [this] {
                if (postIfEditing())
                    searchRecord();
            };
            break;
        case Qt::Key_H:
            command = [this] { showHelp(); };
            break;
        default:
            break;
        }
    } else if (mods == Qt::AltModifier) {
        switch (key) {
        case Qt::Key_Home:
            command = [this] { moveRecord(Move::First); };
            break;
        case Qt::Key_End:
            command = [this] { moveRecord(Move::Last); };
            break;
        case Qt::Key_Left:
            command = [this] { moveRecord(Move::Prior); };
            break;
        case Qt::Key_Right:
            command = [this] { moveRecord(Move::Next); };
            break;
        default:
            break;
        }
    }
    if (!command)
        return false;
    if (trigger)
        command();
    return true;
}

void TVFBaseEntry2::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // A command's drop-down menu (Print) is a child of the window and turns
    // its command on whenever the window is enabled again (as after a
    // search): the rule decides once more.
    if (event->type() == QEvent::EnabledChange && isEnabled())
        UpdateButtons();
}

bool TVFBaseEntry2::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Presses on the overflow button are swallowed, so Qt never unfolds the bar.
    if (watched == m_overflowButton
        && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        showOverflowMenu();
        return true;
    }
    if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride) && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        // Only keys aimed at this window or its controls (not at a dialog
        // or the browse window, which are windows of their own).
        if ((w == this || isAncestorOf(w)) && isEnabled() && m_opened) {
            auto *ke = static_cast<QKeyEvent *>(event);
            // Accepting ShortcutOverride keeps application shortcuts from taking the key, so it
            // arrives as a KeyPress and runs there. Returning true then keeps the focused control
            // from also acting on it.
            if (type == QEvent::ShortcutOverride) {
                if (handleKey(ke->key(), ke->modifiers(), false)) {
                    event->accept();
                    return true;
                }
            } else if (handleKey(ke->key(), ke->modifiers(), true)) {
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Settles a running edit before closing and returns false only when the close should stop. It
// first cancels an untouched edit, then posts. If the post fails, the user chooses Save, Discard
// or (when mayRefuse) Cancel. Save refreshes the controls and posts again, and a second failure
// either stops the close or, when the close cannot be refused, discards the changes. Every discard
// and save is logged.
bool TVFBaseEntry2::settleEditForClose(bool mayRefuse)
{
    if (!isEditing() || cancelIfUnchanged())
        return true;
    const auto discard = [this](const QString &why) {
        cancelRecord();
        LogMessage(QStringLiteral("%1: the changes to the current record were discarded as the window "
                                  "closed%2")
                       .arg(windowTitle(), why));
        return true;
    };
    Status posted = m_dataSet->post();
    if (!posted.ok()) {
        QMessageBox question(QMessageBox::Warning, windowTitle(),
            QStringLiteral("The changes to the current record cannot be saved as they stand:\n\n%1")
                .arg(posted.message()),
            QMessageBox::Save | QMessageBox::Discard
                | (mayRefuse ? QMessageBox::Cancel : QMessageBox::NoButton),
            this);
        question.setObjectName(QStringLiteral("unsavedEditQuestion"));
        const QString save = QStringLiteral("Save stores what can be stored (a date box that holds no valid "
                                            "date keeps the last date it held), Discard throws the changes "
                                            "away");
        question.setInformativeText(
            save + (mayRefuse ? QStringLiteral(", Cancel goes back to the record.") : QStringLiteral(".")));
        question.setDefaultButton(QMessageBox::Save);
        // Closing the box another way counts as Cancel when Cancel is offered and as Save when it
        // is not.
        const int answer = execDialog(&question);
        if (answer == QMessageBox::Discard)
            return discard(QStringLiteral("."));
        if (answer != QMessageBox::Save && mayRefuse)
            return false;
        // The fields hold what the controls could store; a control whose
        // text could not be stored shows the field's value again.
        refreshControls();
        posted = m_dataSet->post();
        if (!posted.ok()) {
            if (mayRefuse) {
                reportFailure(posted);
                return false;
            }
            // Nothing can be corrected any more: the closing goes on.
            showError(
                posted.message() + QStringLiteral("\nThe changes to the current record were discarded."));
            return discard(QStringLiteral(": ") + posted.message());
        }
    }
    const QString saved
        = QStringLiteral("%1: the changes to the current record were saved as the window closed.")
              .arg(windowTitle());
    LogMessage(saved);
    // The saved message also goes to the status bar of the enclosing main window, when that is a
    // window other than this manager.
    if (auto *frame = qobject_cast<QMainWindow *>(window()); frame && frame != this)
        frame->statusBar()->showMessage(saved);
    return true;
}

// Closes the browse form and, when this window owns it, the shared search form once the edit is
// settled.
void TVFBaseEntry2::closeEvent(QCloseEvent *event)
{
    // Nothing typed is lost without the user's word.
    if (!settleEditForClose(true)) {
        event->ignore();
        return;
    }
    if (m_browseForm)
        m_browseForm->close();
    if (TSearchForm *search = TSearchForm::instance(); search && search->owner() == this)
        search->close();
    QMainWindow::closeEvent(event);
}
