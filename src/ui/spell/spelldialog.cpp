/*
 * Runs the modal spelling walk over one memo. findNext re-reads the memo's plain text and splits
 * it into tokens. It skips tokens before m_position, applies recorded "Change All" replacements in
 * place, and stops at the first word the checker rejects. showCurrent then shows that word within
 * its line, with the checker's suggestions, and selects it in the memo. Each button handler moves
 * m_position past the current word (or past the text that replaced it) and calls advance, which
 * accepts the dialog once findNext finds nothing more. Every edit goes through replaceText, which
 * also relabels "Cancel" as "Close" once the memo has changed.
 */
#include "ui/spell/spelldialog.h"

#include "core/shell/messages.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Any of the four characters ends a line for the context shown around the unknown word, so text
// from Windows-style or Unicode line breaks splits the same way.
bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator
        || c == QChar::LineSeparator;
}

} // namespace

TSpellDialog::TSpellDialog(QPlainTextEdit *memo, std::shared_ptr<SpellChecker> checker, QWidget *parent)
    : QDialog(parent)
    , m_memo(memo)
    , m_checker(std::move(checker))
{
    setWindowTitle(tr("Spelling"));
    setModal(true);

    m_context = new QTextEdit(this);
    m_context->setReadOnly(true);
    m_context->setFocusPolicy(Qt::NoFocus);
    // Four text lines plus 8 pixels of margin: enough for the word's line, which wraps, without
    // the context box taking the dialog's space.
    m_context->setFixedHeight(m_context->fontMetrics().lineSpacing() * 4 + 8);
    m_changeTo = new QLineEdit(this);
    m_changeTo->setObjectName(QStringLiteral("changeTo"));
    m_suggestions = new QListWidget(this);
    m_suggestions->setObjectName(QStringLiteral("suggestions"));

    auto *notFound = new QLabel(tr("Not in dictionary:"), this);
    auto *changeLabel = new QLabel(tr("Change to:"), this);
    changeLabel->setBuddy(m_changeTo);
    auto *suggestLabel = new QLabel(tr("Suggestions:"), this);
    suggestLabel->setBuddy(m_suggestions);

    // Buttons are not auto-default, so Enter never presses whichever button last had focus. Enter
    // goes to the single default button set below, or to the "Change to" box's own handler.
    auto button = [this](const QString &text, const char *name) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    m_ignore = button(tr("Ignore"), "ignore");
    m_ignoreAll = button(tr("Ignore All"), "ignoreAll");
    m_add = button(tr("Add"), "add");
    m_change = button(tr("Change"), "change");
    m_changeAllButton = button(tr("Change All"), "changeAll");
    m_cancel = button(tr("Cancel"), "cancel");

    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : { m_ignore, m_ignoreAll, m_add })
        buttons->addWidget(b);
    buttons->addSpacing(8);
    buttons->addWidget(m_change);
    buttons->addWidget(m_changeAllButton);
    buttons->addStretch();
    buttons->addWidget(m_cancel);

    auto *grid = new QGridLayout(this);
    grid->addWidget(notFound, 0, 0);
    grid->addWidget(m_context, 1, 0);
    grid->addWidget(changeLabel, 2, 0);
    grid->addWidget(m_changeTo, 3, 0);
    grid->addWidget(suggestLabel, 4, 0);
    grid->addWidget(m_suggestions, 5, 0);
    grid->addLayout(buttons, 0, 1, 6, 1);
    grid->setColumnStretch(0, 1);

    // A memo that cannot be edited is only read: the changes are offered
    // nowhere rather than written behind its back.
    const bool editable = m_memo && !m_memo->isReadOnly();
    m_change->setEnabled(editable);
    m_changeAllButton->setEnabled(editable);
    (editable ? m_change : m_ignore)->setDefault(true);

    connect(m_ignore, &QPushButton::clicked, this, &TSpellDialog::onIgnore);
    connect(m_ignoreAll, &QPushButton::clicked, this, &TSpellDialog::onIgnoreAll);
    connect(m_add, &QPushButton::clicked, this, &TSpellDialog::onAdd);
    connect(m_change, &QPushButton::clicked, this, &TSpellDialog::onChange);
    connect(m_changeAllButton, &QPushButton::clicked, this, &TSpellDialog::onChangeAll);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_suggestions, &QListWidget::currentTextChanged, this, &TSpellDialog::onSuggestionChosen);
    // A double-click both copies the suggestion into "Change to" and applies it, but only when
    // changes are allowed.
    connect(m_suggestions, &QListWidget::itemDoubleClicked, this, [this] {
        onSuggestionChosen();
        if (m_change->isEnabled())
            onChange();
    });
    connect(m_changeTo, &QLineEdit::returnPressed, this, [this] {
        if (m_change->isEnabled())
            onChange();
    });

    resize(460, 300);
}

TSpellDialog::~TSpellDialog() = default;

bool TSpellDialog::start()
{
    // Resets the walk, so a dialog can be started again from the top of the text.
    m_position = 0;
    m_finished = false;
    return findNext();
}

bool TSpellDialog::findNext()
{
    // Cleared first, so currentWord() is empty once the walk ends and the button handlers then do
    // nothing.
    m_current = SpellToken();
    if (!m_memo) {
        m_finished = true;
        return false;
    }
    // The text is read again after every replacement, so the positions
    // always belong to the memo as it stands.
    QList<SpellToken> tokens = SpellTokens(m_memo->toPlainText());
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const SpellToken &token = tokens[i];
        if (token.position < m_position)
            continue;
        const auto replacement = m_changeAll.constFind(token.word);
        if (replacement != m_changeAll.constEnd()) {
            // m_position moves past the inserted text, so the replacement itself is never checked
            // or replaced again. Positions after it have shifted, so the tokens are rebuilt and i
            // = -1 restarts the scan. The position test above skips everything already passed.
            // Example: "teh cat teh" with teh→the replaces at 0 (m_position 3), rescans, then
            // replaces at 8.
            m_position = token.position + replaceText(token.position, token.length, *replacement);
            tokens = SpellTokens(m_memo->toPlainText());
            i = -1;
            continue;
        }
        if (!m_checker->isCorrect(token.word)) {
            m_current = token;
            showCurrent();
            return true;
        }
    }
    m_finished = true;
    return false;
}

void TSpellDialog::advance()
{
    // The walk reaching the end of the text is the only way the dialog is accepted.
    if (!findNext())
        done(QDialog::Accepted);
}

void TSpellDialog::showCurrent()
{
    const QString text = m_memo->toPlainText();
    qsizetype begin = m_current.position;
    // Widens to the whole line around the word. For example, in "ab\ncd xq ef" with "xq" at 6,
    // begin backs up to 3 and end runs to 11, giving "cd " + bold "xq" + " ef".
    while (begin > 0 && !isLineBreak(text[begin - 1]))
        --begin;
    qsizetype end = m_current.position + m_current.length;
    while (end < text.size() && !isLineBreak(text[end]))
        ++end;
    const qsizetype wordEnd = m_current.position + m_current.length;
    // Each piece is HTML-escaped, so '<' or '&' in the memo shows literally instead of being read
    // as markup.
    m_context->setHtml(
        QStringLiteral("<p style=\"white-space:pre-wrap\">%1<b><font color=\"#c00000\">%2</font></b>%3</p>")
            .arg(text.mid(begin, m_current.position - begin).toHtmlEscaped(),
                text.mid(m_current.position, m_current.length).toHtmlEscaped(),
                text.mid(wordEnd, end - wordEnd).toHtmlEscaped()));

    const QStringList suggestions = m_checker->suggestions(m_current.word);
    // Signals are blocked while the list is refilled, so clearing and adding items does not fire
    // currentTextChanged and overwrite "Change to" before it is set below.
    m_suggestions->blockSignals(true);
    m_suggestions->clear();
    m_suggestions->addItems(suggestions);
    m_suggestions->blockSignals(false);
    // With no suggestions, "Change to" starts as the word itself, so pressing "Change" unedited
    // leaves the text alone (see onChange).
    m_changeTo->setText(suggestions.isEmpty() ? m_current.word : suggestions.first());
    m_changeTo->selectAll();
    m_changeTo->setFocus();

    // The word is selected in the memo too, so the user sees where it is.
    QTextCursor cursor(m_memo->document());
    cursor.setPosition(m_current.position);
    cursor.setPosition(m_current.position + m_current.length, QTextCursor::KeepAnchor);
    m_memo->setTextCursor(cursor);
    m_memo->ensureCursorVisible();
}

int TSpellDialog::replaceText(int position, int length, const QString &text)
{
    QTextCursor cursor(m_memo->document());
    cursor.setPosition(position);
    cursor.setPosition(position + length, QTextCursor::KeepAnchor);
    // insertText replaces the selected range, so the memo sees one ordinary edit and its
    // textChanged fires.
    cursor.insertText(text);
    m_memo->setTextCursor(cursor);
    markChanged();
    return int(text.size());
}

void TSpellDialog::markChanged() { m_cancel->setText(tr("Close")); }

void TSpellDialog::onIgnore()
{
    // Guard for clicks after the walk has ended, when no word is current.
    if (m_current.word.isEmpty())
        return;
    // Ignore only steps past this occurrence. The next findNext stops at the same word again
    // further on.
    m_position = m_current.position + m_current.length;
    advance();
}

void TSpellDialog::onIgnoreAll()
{
    if (m_current.word.isEmpty())
        return;
    // The checker is told to accept the word from now on, so findNext no longer stops at it; the
    // rest is a plain Ignore.
    m_checker->ignoreAll(m_current.word);
    onIgnore();
}

void TSpellDialog::onAdd()
{
    if (m_current.word.isEmpty())
        return;
    // If the personal dictionary cannot take the word, the error is shown and the walk stays on
    // this word.
    if (Status added = m_checker->addToPersonal(m_current.word); !added) {
        showError(added.message());
        return;
    }
    onIgnore();
}

void TSpellDialog::onChange()
{
    if (m_current.word.isEmpty() || !m_memo || m_memo->isReadOnly())
        return;
    const QString text = m_changeTo->text();
    // Writing the same word again would only mark the record as edited.
    const QString old = m_memo->toPlainText().mid(m_current.position, m_current.length);
    if (text == old)
        m_position = m_current.position + m_current.length;
    else
        m_position = m_current.position + replaceText(m_current.position, m_current.length, text);
    advance();
}

void TSpellDialog::onChangeAll()
{
    if (m_current.word.isEmpty() || !m_memo || m_memo->isReadOnly())
        return;
    // A word is only recorded when it really changes, so m_changeAll never maps a word to itself.
    // onChange then handles this occurrence; later ones are replaced by findNext.
    if (m_changeTo->text() != m_current.word)
        m_changeAll.insert(m_current.word, m_changeTo->text());
    onChange();
}

void TSpellDialog::onSuggestionChosen()
{
    // currentItem is null when the list is empty or nothing is selected; "Change to" is then left
    // as typed.
    if (QListWidgetItem *item = m_suggestions->currentItem())
        m_changeTo->setText(item->text());
}
