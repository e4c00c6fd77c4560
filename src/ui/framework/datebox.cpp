/*
 * Builds a date box from a line edit, a calendar button and a pop-up calendar window owned by the
 * box. Typed text goes through onTextEdited, which recolours the text with markValidity and emits
 * dateEdited or invalidTextEdited. A calendar pick goes through setDate and then emits dateEdited
 * itself, since setDate emits nothing. The event filter on the line edit selects the whole text
 * when focus arrives from the keyboard. When focus leaves for another control, it rewrites a valid
 * date in the display format or reports text that is not a date. date(), hasValidText() and the
 * filter all read the text through parseDate.
 */
#include "ui/framework/datebox.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

TDateBox::TDateBox(QWidget *parent)
    : QWidget(parent)
{
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("dateText"));
    m_edit->setPlaceholderText(QStringLiteral("yyyy-mm-dd"));
    // Caps typed text at twenty characters; a shown date takes ten, and parseDate trims
    // surrounding blanks.
    m_edit->setMaxLength(20);
    // The box watches its own line edit in eventFilter, to select the text on focus-in and to
    // reformat it on focus-out.
    m_edit->installEventFilter(this);
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("calendarButton"));
    m_button->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    m_button->setToolTip(QStringLiteral("Calendar"));
    // Tab goes from the text to the next control, not to the button.
    m_button->setFocusPolicy(Qt::NoFocus);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    // Focus given to the box lands in the text, and the box copies the text's focus policy so that
    // Tab can reach it.
    setFocusProxy(m_edit);
    setFocusPolicy(m_edit->focusPolicy());
    // Wide enough for the date and a caret, no wider than needed.
    m_edit->setMinimumWidth(m_edit->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 16);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // A Qt::Popup child is a separate window that closes when the user clicks outside it; it stays
    // hidden until showCalendar.
    m_popup = new QWidget(this, Qt::Popup);
    m_popup->setObjectName(QStringLiteral("calendarPopup"));
    m_calendar = new QCalendarWidget(m_popup);
    m_calendar->setObjectName(QStringLiteral("calendar"));
    auto *popupLayout = new QVBoxLayout(m_popup);
    popupLayout->setContentsMargins(0, 0, 0, 0);
    popupLayout->addWidget(m_calendar);

    connect(m_edit, &QLineEdit::textEdited, this, &TDateBox::onTextEdited);
    connect(m_button, &QToolButton::clicked, this, &TDateBox::showCalendar);
    // A pick in a read-only box only closes the pop-up. Otherwise the date is shown and signalled
    // by hand, because setDate is silent. Focus returns with PopupFocusReason, so the focus-in
    // filter does not select the text.
    connect(m_calendar, &QCalendarWidget::clicked, this, [this](QDate picked) {
        m_popup->hide();
        if (isReadOnly())
            return;
        setDate(picked);
        emit dateEdited(picked);
        m_edit->setFocus(Qt::PopupFocusReason);
    });
    // Enter or a double click in the calendar (activated) is forwarded to clicked, so it picks the
    // date the same way.
    connect(m_calendar, &QCalendarWidget::activated, m_calendar, &QCalendarWidget::clicked);
}

QDate TDateBox::parseDate(const QString &text)
{
    static const QRegularExpression shown(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    // Eight digits are split four, two and two into year, month and day.
    static const QRegularExpression digits(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    const QString t = text.trimmed();
    QRegularExpressionMatch m = shown.match(t);
    if (!m.hasMatch())
        m = digits.match(t);
    if (!m.hasMatch())
        return QDate();
    // A month or day out of range gives an invalid QDate, so the text counts as not a date.
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

QDate TDateBox::date() const { return parseDate(m_edit->text()); }

void TDateBox::setDate(QDate date)
{
    // A date shown while the text is selected whole (the focus came by Tab
    // or a new record put it here) is selected whole again, so that typing
    // replaces it.
    const bool whole
        = m_edit->hasFocus() && (m_edit->text().isEmpty() || m_edit->selectedText() == m_edit->text());
    // whole is measured before setText replaces the text and drops the selection, and the
    // selection is then restored.
    m_edit->setText(date.isValid() ? date.toString(displayFormat()) : QString());
    if (whole)
        m_edit->selectAll();
    // Text set from code is a valid date or empty, so this clears any red left by the user's text.
    markValidity();
}

QString TDateBox::text() const { return m_edit->text(); }

// Text of only blanks counts as blank, matching the trimming in parseDate.
bool TDateBox::isBlank() const { return m_edit->text().trimmed().isEmpty(); }

bool TDateBox::hasValidText() const { return isBlank() || date().isValid(); }

bool TDateBox::isReadOnly() const { return m_edit->isReadOnly(); }

void TDateBox::setReadOnly(bool readOnly)
{
    m_edit->setReadOnly(readOnly);
    // The button is disabled as well, and showCalendar refuses in read-only mode too.
    m_button->setEnabled(!readOnly);
}

void TDateBox::showCalendar()
{
    if (isReadOnly())
        return;
    const QDate shown = date();
    // An empty box, or one whose text is not a date, opens the calendar on today.
    m_calendar->setSelectedDate(shown.isValid() ? shown : QDate::currentDate());
    m_popup->adjustSize();
    // The pop-up is placed under the box's bottom-left corner, in screen coordinates.
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // If it would run past the bottom of the usable screen area, it is put above the box: its
        // top is the box's top minus the pop-up's height.
        if (at.y() + m_popup->height() > area.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - m_popup->height());
        // Keeps the right edge on screen. With the area from x 0 to 1919, a 300-wide pop-up and
        // the box at x 1800, x becomes 1619. The max handles a pop-up wider than the screen, which
        // then starts at the left edge.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - m_popup->width())));
    }
    m_popup->move(at);
    m_popup->show();
    m_calendar->setFocus(Qt::PopupFocusReason);
}

void TDateBox::onTextEdited(const QString &text)
{
    // Recoloured on every keystroke, so half-typed text stays red until it becomes a date.
    markValidity();
    const QString t = text.trimmed();
    // Emptying the box is a user change to "no date", signalled as an invalid QDate.
    if (t.isEmpty()) {
        emit dateEdited(QDate());
        return;
    }
    const QDate d = parseDate(t);
    if (d.isValid())
        emit dateEdited(d);
    else
        emit invalidTextEdited(text);
}

void TDateBox::markValidity()
{
    const bool valid = hasValidText();
    QPalette p = m_edit->palette();
    // Valid text takes the box's own text colour, so clearing the red needs no saved palette.
    p.setColor(QPalette::Text, valid ? palette().color(QPalette::Text) : QColor(Qt::red));
    m_edit->setPalette(p);
    m_edit->setToolTip(valid ? QString() : QStringLiteral("Not a date: type it as yyyy-mm-dd"));
}

bool TDateBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::FocusIn) {
            // Typing over the shown date replaces it whole, however the
            // focus came (a click places the caret instead).
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            // Tab, Backtab and other reasons select the whole text; mouse and pop-up focus leave
            // the caret where it is.
            if (reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason)
                m_edit->selectAll();
        } else if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            // Not while the calendar or another program takes the focus.
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
                // A valid date typed as eight digits or with one-digit parts is rewritten in the
                // display format; text already shown that way is not set again.
                const QDate d = date();
                if (d.isValid()) {
                    const QString shown = d.toString(displayFormat());
                    if (m_edit->text() != shown)
                        m_edit->setText(shown);
                } else if (!isBlank()) {
                    // The text stays in place, and the owner gets it to decide what to say.
                    emit invalidTextLeft(m_edit->text());
                }
            }
        }
    }
    // The event is never consumed, so the line edit still handles its focus normally.
    return QWidget::eventFilter(watched, event);
}
