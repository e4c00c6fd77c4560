/*
 * Implements the Selection Lists dialog, which edits the nine history string lists held in
 * appGlobals(). Each entry of lists() gets one radio button that picks its list. showList copies
 * the chosen list into editable rows. writeBack copies the rows back, dropping empty ones, before
 * another list is shown and when the dialog ends, after which done() saves the settings. Each edit
 * button first commits any row editor still open, so that typed text is kept.
 */
#include "ui/shell/selectionlists.h"

#include "core/shell/appglobals.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "ui/shell/helpwindow.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A list whose open row editor can be committed on demand, so that a row
// being typed is not lost when the dialog closes by a shortcut key (which
// leaves the focus, and so the editor, where it was).
class HistoryRows : public QListWidget
{
public:
    using QListWidget::QListWidget;

    // Acts only while an editor is open: the current index's editor is committed into its item and
    // closed with NoHint, so no other row starts editing.
    void commitOpenEditor()
    {
        if (state() != QAbstractItemView::EditingState)
            return;
        if (QWidget *editor = indexWidget(currentIndex())) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
};

// Callers pass only m_rows, which the constructor creates as a HistoryRows, so this downcast
// holds.
HistoryRows *rowsOf(QListWidget *list) { return static_cast<HistoryRows *>(list); }

QListWidgetItem *newRow(const QString &text)
{
    auto *item = new QListWidgetItem(text);
    // Each row gets the editable flag so that the edit triggers set in the constructor can open an
    // editor on it.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    return item;
}

} // namespace

const QList<TSelectListForm::ListEntry> &TSelectListForm::lists()
{
    // Built on the first call. Each entry's index is both its radio button id and the value stored
    // in m_shown, and its member pointer names the AppGlobals list it edits.
    static const QList<ListEntry> entries {
        { u"Song Theme"_s, &AppGlobals::themeHistory },
        { u"Song Time Signature"_s, &AppGlobals::timeHistory },
        { u"Set Description"_s, &AppGlobals::setDescHistory },
        { u"Set Free Text"_s, &AppGlobals::setTextHistory },
        { u"Member City"_s, &AppGlobals::cityHistory },
        { u"Member State/Province"_s, &AppGlobals::stateHistory },
        { u"Member Postal Code"_s, &AppGlobals::zipHistory },
        { u"Member Role"_s, &AppGlobals::roleHistory },
        { u"Member Church"_s, &AppGlobals::churchHistory },
    };
    return entries;
}

TSelectListForm::TSelectListForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"TSelectListForm"_s);
    setWindowTitle(u"Selection Lists"_s);

    auto *group = new QGroupBox(u"Select List"_s, this);
    group->setObjectName(u"selectList"_s);
    auto *groupLayout = new QVBoxLayout(group);
    m_choice = new QButtonGroup(this);
    for (int i = 0; i < lists().size(); ++i) {
        auto *radio = new QRadioButton(lists().at(i).caption, group);
        radio->setObjectName(u"list%1"_s.arg(i));
        m_choice->addButton(radio, i);
        groupLayout->addWidget(radio);
    }
    groupLayout->addStretch();

    m_rows = new HistoryRows(this);
    m_rows->setObjectName(u"rows"_s);
    m_rows->setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed lets typing on a selected row start editing it at once.
    m_rows->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);

    const auto newButton = [this](const QString &caption, const QString &objectName) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(objectName);
        // None of the buttons is auto-default, so none becomes the default button pressed by
        // Enter.
        button->setAutoDefault(false);
        return button;
    };
    auto *add = newButton(u"&Add"_s, u"addButton"_s);
    auto *remove = newButton(u"&Delete"_s, u"deleteButton"_s);
    auto *up = newButton(u"Up"_s, u"upButton"_s);
    auto *down = newButton(u"Down"_s, u"downButton"_s);
    auto *close = newButton(u"&Close"_s, u"closeButton"_s);
    auto *help = newButton(u"&Help"_s, u"helpButton"_s);

    connect(add, &QPushButton::clicked, this, &TSelectListForm::onAdd);
    connect(remove, &QPushButton::clicked, this, &TSelectListForm::onDelete);
    connect(up, &QPushButton::clicked, this, [this] { onMove(-1); });
    connect(down, &QPushButton::clicked, this, [this] { onMove(1); });
    connect(close, &QPushButton::clicked, this, &TSelectListForm::accept);
    connect(help, &QPushButton::clicked, this, [this] { showHelpTopic(HelpTopic::SelectionLists, this); });

    auto *editButtons = new QVBoxLayout;
    editButtons->addWidget(add);
    editButtons->addWidget(remove);
    editButtons->addWidget(up);
    editButtons->addWidget(down);
    editButtons->addStretch();

    auto *top = new QHBoxLayout;
    top->addWidget(group);
    top->addWidget(m_rows, 1);
    top->addLayout(editButtons);

    auto *bottom = new QDialogButtonBox(this);
    bottom->addButton(close, QDialogButtonBox::AcceptRole);
    bottom->addButton(help, QDialogButtonBox::HelpRole);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(bottom);

    // List 0 is shown before idToggled is connected, so this first check does not run through
    // onListChosen and writeBack.
    m_choice->button(0)->setChecked(true);
    showList(0);
    connect(m_choice, &QButtonGroup::idToggled, this, &TSelectListForm::onListChosen);
}

TSelectListForm::~TSelectListForm() = default;

void TSelectListForm::done(int result)
{
    // Close, Escape and closing the window all end here, so the rows are written back even on
    // reject, and the settings are saved after that.
    writeBack();
    if (const Status saved = SaveSettings(); !saved.ok())
        showError(saved.message());
    QDialog::done(result);
}

void TSelectListForm::onListChosen(int index, bool checked)
{
    // idToggled fires for the button being unchecked as well as the one being checked; only a
    // newly checked, different list switches the view.
    if (!checked || index == m_shown)
        return;
    // The old list is written back first, while m_shown still names it.
    writeBack();
    showList(index);
}

void TSelectListForm::onAdd()
{
    // A row still being typed is stored before the new row takes the current index.
    rowsOf(m_rows)->commitOpenEditor();
    QListWidgetItem *item = newRow(QString());
    m_rows->addItem(item);
    m_rows->setCurrentItem(item);
    m_rows->setFocus();
    m_rows->editItem(item);
}

void TSelectListForm::onDelete()
{
    rowsOf(m_rows)->commitOpenEditor();
    const int row = m_rows->currentRow();
    // takeItem hands ownership of the item back, so it is deleted here; with no current row
    // nothing happens.
    if (row >= 0)
        delete m_rows->takeItem(row);
}

void TSelectListForm::onMove(int step)
{
    rowsOf(m_rows)->commitOpenEditor();
    const int row = m_rows->currentRow();
    const int other = row + step;
    // Up on row 0 gives other -1, and Down on the last row gives other equal to count; both are
    // ignored.
    if (m_rows->count() < 2 || row < 0 || other < 0 || other >= m_rows->count())
        return;
    QListWidgetItem *from = m_rows->item(row);
    QListWidgetItem *to = m_rows->item(other);
    // Only the texts swap places, and the current row follows the moved text.
    const QString text = from->text();
    from->setText(to->text());
    to->setText(text);
    m_rows->setCurrentRow(other);
}

void TSelectListForm::showList(int index)
{
    m_rows->clear();
    // The member pointer picks the list inside appGlobals(); for index 0 it reads themeHistory.
    for (const QString &text : appGlobals().*(lists().at(index).list))
        m_rows->addItem(newRow(text));
    m_shown = index;
}

void TSelectListForm::writeBack()
{
    // There is nothing to write back before any list has been shown.
    if (m_shown < 0)
        return;
    rowsOf(m_rows)->commitOpenEditor();
    QStringList &list = appGlobals().*(lists().at(m_shown).list);
    list.clear();
    for (int row = 0; row < m_rows->count(); ++row) {
        const QString text = m_rows->item(row)->text();
        // Empty rows, such as one added and left blank, are dropped; duplicate texts are kept.
        if (!text.isEmpty())
            list.append(text);
    }
}

void showSelectionListsDialog(QWidget *parent)
{
    // Runs the dialog modally; the result of exec is ignored because all writing back and saving
    // happen in done.
    TSelectListForm dialog(parent);
    dialog.exec();
}
