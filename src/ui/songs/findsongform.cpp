/*
 * Offers a song chosen from a drop-down whose popup is a two-column title and author table, read
 * once from OpenSongsWithPresentationLyrics. The constructor fills a QStandardItemModel from the
 * query in query order and then rewinds the query. accept() turns the combo's row number back into
 * a SONGID by stepping through the same query that many records. It therefore relies on model rows
 * and query records being in the same order. chooseSong builds the form on the stack, runs it and
 * returns the SONGID, or 0.
 */
#include "ui/songs/findsongform.h"

#include "core/shell/messages.h"
#include "core/songs/songqueries.h"
#include "core/storage/databasemodule.h"
#include "ui/shell/shellservices.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Pixel widths of the popup's title and author columns and of the whole popup; 200 + 150 equals
// the 350 of the popup, and the horizontal scroll bar is turned off.
constexpr int kTitleWidth = 200;
constexpr int kAuthorWidth = 150;
constexpr int kDropDownWidth = 350;
} // namespace

TFindSongForm::TFindSongForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TFindSongForm"));
    setWindowTitle(QStringLiteral("Find Song"));

    auto *model = new QStandardItemModel(0, 2, this);
    model->setHorizontalHeaderLabels({ QStringLiteral("Title"), QStringLiteral("Author") });
    // Without a connected database, m_query stays null and the list stays empty. A failure to open
    // the query is shown and also leaves it empty.
    if (TdmDatabase *db = TdmDatabase::instance(); db && db->IsConnected()) {
        if (auto opened = OpenSongsWithPresentationLyrics(*db))
            m_query = std::move(*opened);
        else
            showError(opened.message());
    }
    if (m_query) {
        // Row i of the model comes from the query's i-th record; accept() uses that order to map
        // the chosen row back to a record.
        for (m_query->first(); !m_query->eof(); m_query->next()) {
            auto *title = new QStandardItem(m_query->value(QStringLiteral("Title")).toString());
            title->setData(m_query->value(QStringLiteral("SongID")).toLongLong(), Qt::UserRole);
            model->appendRow(
                { title, new QStandardItem(m_query->value(QStringLiteral("Author")).toString()) });
        }
        // Rewinding leaves the query on the first song, which matches the combo's starting index
        // 0.
        m_query->first();
    }

    m_song = new QComboBox(this);
    m_song->setObjectName(QStringLiteral("cbSong"));
    // The table view replaces the combo's usual list popup so that both columns show, while
    // setModelColumn(0) makes the closed combo show only the title.
    auto *view = new QTableView(m_song);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->setShowGrid(false);
    view->setWordWrap(false);
    m_song->setModel(model);
    m_song->setView(view);
    m_song->setModelColumn(0);
    // Without a stretching last section, the fixed widths 200 and 150 hold.
    view->horizontalHeader()->setStretchLastSection(false);
    view->setColumnWidth(0, kTitleWidth);
    view->setColumnWidth(1, kAuthorWidth);
    // Each popup row is the font's height plus 6 pixels.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->setMinimumWidth(kDropDownWidth);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_song->setMinimumWidth(280);
    // With no rows read, index -1 leaves nothing chosen, so accept() keeps songId at 0.
    m_song->setCurrentIndex(model->rowCount() > 0 ? 0 : -1);

    auto *caption = new QLabel(QStringLiteral("Title of Song"), this);
    caption->setBuddy(m_song);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TFindSongForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->addWidget(caption);
    layout->addWidget(m_song);
    layout->addSpacing(12);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

TFindSongForm::~TFindSongForm() = default;

void TFindSongForm::accept()
{
    // Reset first, so a result from an earlier accept cannot carry over.
    m_songId = 0;
    const int row = m_song->currentIndex();
    if (m_query && row >= 0) {
        m_query->first();
        // Walks forward from the first record once per row: row 2 means first, next, next. If the
        // query runs out first, eof stops the walk and songId stays 0.
        for (int i = 0; i < row && !m_query->eof(); ++i)
            m_query->next();
        if (!m_query->eof())
            m_songId = m_query->value(QStringLiteral("SongID")).toLongLong();
    }
    // The base accept comes last, so the query already stands on the chosen song when exec
    // returns.
    QDialog::accept();
}

qint64 TFindSongForm::chooseSong(QWidget *parent)
{
    TFindSongForm form(parent);
    // The form lives on the stack, so songId is read before it is destroyed.
    return execDialog(&form) == QDialog::Accepted ? form.songId() : 0;
}
