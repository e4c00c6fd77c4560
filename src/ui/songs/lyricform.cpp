/*
 * Edits or shows one song's lyrics in a resizable dialog. placeButtons places the memo and the two
 * buttons by hand, from the constructor and on every resize, instead of through a layout. Text
 * passes through memoText on the way in and storedMemo on the way out.
 */
#include "ui/songs/lyricform.h"

#include "core/shell/inifile.h"
#include "core/shell/settings.h"
#include "ui/framework/memotext.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>

namespace {
// kMargin surrounds the memo; kButtonRow is the height kept free below it for the buttons.
constexpr int kMargin = 8;
constexpr int kButtonRow = 40;
} // namespace

TLyricForm::TLyricForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TLyricForm"));
    setSizeGripEnabled(true);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("memo"));
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font = m_memo->font();
    ApplyFont(settings().lyricsFont, font);
    m_memo->setFont(font);

    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setObjectName(QStringLiteral("btnSave"));
    m_save->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(m_save, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The starting size is set before the first placement, because placeButtons works from width()
    // and height().
    resize(560, 480);
    placeButtons();
}

void TLyricForm::setLyrics(const QString &text) { m_memo->setPlainText(memoText(text)); }

QString TLyricForm::lyrics() const { return storedMemo(m_memo->toPlainText()); }

void TLyricForm::setReadOnly(bool readOnly)
{
    m_memo->setReadOnly(readOnly);
    m_save->setEnabled(!readOnly);
    // In read-only use, "Save" is also dropped as the default button, not only disabled.
    m_save->setDefault(!readOnly);
}

void TLyricForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeButtons();
}

void TLyricForm::placeButtons()
{
    const int w = width();
    const int h = height();
    // The memo fills the width less two margins and the height less the button row and two
    // margins: at 560 by 480 this gives (8, 8, 544, 424).
    m_memo->setGeometry(kMargin, kMargin, w - 2 * kMargin, h - kButtonRow - 2 * kMargin);
    // Both buttons take the larger of the two size hints, and at least 80 pixels of width, so the
    // pair looks even.
    const QSize size = m_save->sizeHint().expandedTo(m_cancel->sizeHint()).expandedTo(QSize(80, 0));
    m_save->resize(size);
    m_cancel->resize(size);
    // With w at 560 and a button width of 80, middle is 280: "Save" spans 190 to 270 and "Cancel"
    // 290 to 370, which leaves a 20-pixel gap centred on the middle.
    const int middle = w / 2;
    // Centres the buttons vertically in the button row, raised by half a margin: for h 480 and a
    // button height of 30, y is 480 - 40 + 5 - 4 = 441.
    const int y = h - kButtonRow + (kButtonRow - size.height()) / 2 - kMargin / 2;
    // The pair sits centred: "Save" starts 1.125 widths left of the middle,
    // "Cancel" an eighth of its width right of it.
    m_save->move(middle - qRound(1.125 * size.width()), y);
    m_cancel->move(middle + qRound(0.125 * size.width()), y);
}
