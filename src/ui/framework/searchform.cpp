/*
 * Keeps a single search dialog for the program in a guarded pointer at namespace scope, along with
 * the last search text. showFor reuses the open dialog when the same owner asks and replaces it
 * when a different owner asks. The buttons pass the text to the owner's searchFirst or searchNext.
 * Every way the dialog ends (done, close, destruction) copies its text into the kept string, which
 * presets the next dialog.
 */
#include "ui/framework/searchform.h"

#include "ui/framework/vfbaseentry2.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The guarded pointer turns null once the dialog is deleted on close, so instance() then returns
// nullptr.
QPointer<TSearchForm> g_search;
QString g_lastText;
} // namespace

TSearchForm *TSearchForm::instance() { return g_search; }

QString TSearchForm::lastSearchText() { return g_lastText; }

TSearchForm *TSearchForm::showFor(TVFBaseEntry2 *owner)
{
    if (g_search && g_search->owner() != owner) {
        // The window belongs to one manager at a time.
        g_search->close();
        // Deleted at once because deletion on close happens later; this empties the pointer now,
        // so a new dialog is created just below.
        delete g_search.data();
    }
    if (!g_search)
        g_search = new TSearchForm(owner);
    g_search->show();
    g_search->raise();
    g_search->activateWindow();
    g_search->m_text->setFocus();
    return g_search;
}

TSearchForm::TSearchForm(TVFBaseEntry2 *owner)
    : QDialog(owner ? owner->window() : nullptr,
        Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_owner(owner)
{
    setWindowTitle(QStringLiteral("Search"));
    setObjectName(QStringLiteral("TSearchForm"));
    // Closing deletes the dialog.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    m_text = new QLineEdit(g_lastText, this);
    m_text->setObjectName(QStringLiteral("searchText"));
    m_text->setMinimumWidth(260);
    auto *label = new QLabel(QStringLiteral("&Search Text"), this);
    label->setBuddy(m_text);
    m_findFirst = new QPushButton(QStringLiteral("Find &First"), this);
    m_findFirst->setObjectName(QStringLiteral("findFirst"));
    // As the default button, Find First is what Enter presses while the text has focus.
    m_findFirst->setDefault(true);
    m_findNext = new QPushButton(QStringLiteral("Find &Next"), this);
    m_findNext->setObjectName(QStringLiteral("findNext"));
    auto *close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("close"));
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(m_findFirst, QDialogButtonBox::ActionRole);
    buttons->addButton(m_findNext, QDialogButtonBox::ActionRole);
    buttons->addButton(close, QDialogButtonBox::RejectRole);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_text);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(m_findFirst, &QPushButton::clicked, this, &TSearchForm::findFirst);
    connect(m_findNext, &QPushButton::clicked, this, &TSearchForm::findNext);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

TSearchForm::~TSearchForm() { g_lastText = m_text->text(); }

void TSearchForm::findFirst()
{
    g_lastText = m_text->text();
    // An empty text or an owner that has been deleted makes the button do nothing.
    if (m_owner && !g_lastText.isEmpty())
        m_owner->searchFirst(g_lastText);
    // Focus moves to Find Next, so further searching from the keyboard continues rather than
    // restarts.
    m_findNext->setFocus();
}

void TSearchForm::findNext()
{
    g_lastText = m_text->text();
    if (m_owner && !g_lastText.isEmpty())
        m_owner->searchNext(g_lastText);
}

void TSearchForm::setKeptOnTop(bool onTop)
{
    // Changing the flag hides a shown window, so this returns early when the flag is already as
    // asked and shows the window again after a change.
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (shown)
        show();
}

void TSearchForm::done(int result)
{
    g_lastText = m_text->text();
    QDialog::done(result);
    // done only hides the dialog; closing it afterwards triggers deletion on close.
    close();
}

void TSearchForm::closeEvent(QCloseEvent *event)
{
    g_lastText = m_text->text();
    QDialog::closeEvent(event);
}
