#pragma once

#include "core/shell/helpers.h"

#include <QDate>
#include <QWidget>

class QCalendarWidget;
class QLineEdit;
class QToolButton;

// A date box: the date as text in the program's date format (yyyy-MM-dd)
// beside a button that opens a calendar. Empty text is "no date". A date is
// typed as it is shown or as its eight digits (19900517); the text is shown
// in the date format again when the focus leaves. Text that is not a date is
// kept as typed and marked, never dropped; its owner decides what to say.
//
// Only the user's changes (typing, deleting, a calendar pick) are signalled;
// setDate() from code is silent.
class TDateBox : public QWidget
{
    Q_OBJECT

public:
    explicit TDateBox(QWidget *parent = nullptr);

    // The date the text holds; invalid when the box is empty or its text is
    // not a date.
    QDate date() const;
    // Shows date (an invalid date empties the box).
    void setDate(QDate date);
    void clear() { setDate(QDate()); }
    QString text() const;
    bool isBlank() const;
    // Empty, or a date.
    bool hasValidText() const;
    bool isReadOnly() const;
    void setReadOnly(bool readOnly);

    QLineEdit *lineEdit() const { return m_edit; }
    QToolButton *calendarButton() const { return m_button; }
    // The calendar of the pop-up (there also while it is closed).
    QCalendarWidget *calendar() const { return m_calendar; }
    void showCalendar();

    static QString displayFormat() { return ProgramDateFormat(); }
    // The date in text typed as shown or as eight digits (surrounding blanks
    // allowed); invalid otherwise.
    static QDate parseDate(const QString &text);

signals:
    // The user left the box empty (an invalid date) or typed or picked a date.
    void dateEdited(QDate date);
    // The user typed text that is not (yet) a date.
    void invalidTextEdited(const QString &text);
    // The focus left the box while its text is not a date.
    void invalidTextLeft(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onTextEdited(const QString &text);
    void markValidity();

    QLineEdit *m_edit = nullptr;
    QToolButton *m_button = nullptr;
    QWidget *m_popup = nullptr;
    QCalendarWidget *m_calendar = nullptr;
};
