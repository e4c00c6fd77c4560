/*
 * Runs the song manager window: a record-entry window on the songs table, with its header and six
 * tabbed pages bound to fields. Beside the binding it keeps three lists: the song's chords from a
 * second table ranged on SongID, every chord, and the song's uses in sets. syncDetails reloads the
 * song's lists when the current SONGID changes; StateChange and DataChange call it. Change notices
 * for chord, set and member tables schedule one deferred, forced reload. Page commands check
 * isLocked and hasRecord, start editing through ensureEditing, write fields, then refresh controls
 * and buttons. The closing free functions hook the window into the main window.
 */
#include "ui/songs/songform.h"

#include "core/chords/chorddiagram.h"
#include "core/exchange/chordfile.h"
#include "core/sets/setitems.h"
#include "core/shell/appglobals.h"
#include "core/shell/inifile.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "core/songs/notation.h"
#include "core/songs/songcommands.h"
#include "core/songs/songqueries.h"
#include "core/songs/transpose.h"
#include "core/storage/databasemodule.h"
#include "core/storage/datasetmodules.h"
#include "engine/table.h"
#include "ui/chords/chordcontrol.h"
#include "ui/framework/autocaps.h"
#include "ui/framework/datebox.h"
#include "ui/framework/historycombo.h"
#include "ui/framework/managerinstall.h"
#include "ui/reports/songprinting.h"
#include "ui/shell/helpwindow.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/shellservices.h"
#include "ui/songs/transposeform.h"
#include "ui/spell/spellcheck.h"
#include "ui/framework/listboxes.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

using engine::Table;

namespace songform_detail {

struct ChordRow
{
    qint64 key = 0; // row identifier of the KLSngCrd row (song grid) or the chord UID
    qint64 chordId = 0; // UID of the KLChords row
    QString name;
    QString fret;
};

// Rows of a chord grid: "Name", "Fret" and "Form" (the diagram, painted by
// the delegate from the window's picture cache).
class ChordGridModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // A reset drops the views' selection and current index, which is why reloadAllChords notes the
    // selected chord before calling this.
    void setRows(QList<ChordRow> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    // Out-of-range rows give nullptr, and every caller checks for it.
    const ChordRow *rowAt(int row) const { return row >= 0 && row < m_rows.size() ? &m_rows[row] : nullptr; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // A flat table: a valid parent has no children.
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // Three columns, though rows carry only name and fret: column 2 has no display data and is
        // drawn by ThumbnailDelegate.
        return parent.isValid() ? 0 : 3;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        const ChordRow *r = rowAt(index.row());
        if (!r)
            return QVariant();
        // Every column answers UserRole with the chord's UID. The delegate reads it for the "Form"
        // cell, and reloadAllChords reads it to keep the selection.
        if (role == Qt::UserRole)
            return r->chordId;
        if (role != Qt::DisplayRole)
            return QVariant();
        switch (index.column()) {
        case 0:
            return r->name;
        case 1:
            return r->fret;
        default:
            return QVariant();
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        static const char *const captions[] = { "Name", "Fret", "Form" };
        // A section outside 0 to 2 gives an empty QVariant.
        return section >= 0 && section < 3 ? QString::fromLatin1(captions[section]) : QVariant();
    }

private:
    QList<ChordRow> m_rows;
};

} // namespace songform_detail

namespace {

using songform_detail::ChordGridModel;
using songform_detail::ChordRow;

// Rows are a fixed 70 pixels high to leave room for the diagram picture; column 2 is the one the
// delegate paints.
constexpr int kChordRowHeight = 70;
constexpr int kFormColumn = 2;
constexpr int kThemeEntries = 30;
constexpr int kTimeSigEntries = 20;

// A function-local static shared by every song window. It is empty by default, so openFileLink
// uses QDesktopServices until setOpenUrlFunction sets it.
TSongForm::OpenUrlFunction &openUrlFunction()
{
    static TSongForm::OpenUrlFunction function;
    return function;
}

// Paints a chord's diagram picture at the top-left corner of its "Form" cell.
class ThumbnailDelegate : public QStyledItemDelegate
{
public:
    ThumbnailDelegate(std::function<QImage(qint64)> picture, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_picture(std::move(picture))
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The base paints background and selection first, so the picture lies on top of them.
        QStyledItemDelegate::paint(painter, option, index);
        if (index.column() != kFormColumn)
            return;
        // The picture comes from the chord UID in UserRole through the window's thumbnail cache; a
        // null image draws nothing.
        const QImage image = m_picture(index.data(Qt::UserRole).toLongLong());
        if (!image.isNull())
            painter->drawImage(option.rect.topLeft(), image);
    }

private:
    std::function<QImage(qint64)> m_picture;
};

QTableView *newGrid(QAbstractItemModel *model, QWidget *parent, const QString &name)
{
    auto *grid = new QTableView(parent);
    grid->setObjectName(name);
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    grid->setWordWrap(false);
    return grid;
}

void setupChordGrid(QTableView *grid, ThumbnailDelegate *delegate)
{
    grid->setItemDelegate(delegate);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(kChordRowHeight);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setColumnWidth(0, 90);
    grid->setColumnWidth(1, 44);
    // The minimum width is 90 + 44 for the first two columns plus 64 and 24 more, 222 pixels in
    // all.
    grid->setMinimumWidth(90 + 44 + 64 + 24);
}

QLabel *fieldLabel(const QString &caption, QWidget *buddy, QWidget *parent)
{
    auto *label = new QLabel(caption, parent);
    label->setBuddy(buddy);
    return label;
}

// A memo for song text in the lyrics font; lines are never wrapped, so
// that chord lines stay above their words.
QPlainTextEdit *newSongTextMemo(const QString &name, QWidget *parent)
{
    auto *memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font = memo->font();
    ApplyFont(settings().lyricsFont, font);
    memo->setFont(font);
    return memo;
}

// A page's column: the memo takes the room; the caller adds what goes below.
QVBoxLayout *newMemoPageLayout(QWidget *page, QPlainTextEdit *memo)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    // Stretch 1 gives the memo all the height the rows below it leave.
    layout->addWidget(memo, 1);
    return layout;
}

// The buttons under a page's memo, from the left.
QHBoxLayout *newButtonRow(std::initializer_list<QWidget *> buttons)
{
    auto *row = new QHBoxLayout;
    for (QWidget *b : buttons)
        row->addWidget(b);
    // The trailing stretch keeps the buttons to the left.
    row->addStretch(1);
    return row;
}

// The link text as something to open: a web or mail address as it stands,
// anything else as a file path.
QUrl linkUrl(const QString &link)
{
    static const QStringList schemes = { QStringLiteral("http"), QStringLiteral("https"),
        QStringLiteral("ftp"), QStringLiteral("mailto"), QStringLiteral("file") };
    // A drive path such as C:\x.pdf is not taken as a scheme "c": either the strict parse fails or
    // "c" is not in the list, and the text becomes a local file.
    const QUrl url(link, QUrl::StrictMode);
    if (url.isValid() && schemes.contains(url.scheme().toLower()))
        return url;
    return QUrl::fromLocalFile(link);
}

} // namespace

// --- Building ------------------------------------------------------------------

TSongForm::TSongForm(QWidget *parent)
    : TVFBaseEntry2(parent)
{
    setObjectName(QStringLiteral("TSongForm"));
    setWindowTitle(QStringLiteral("Song Manager"));
    setDefaultIndex(QStringLiteral("TITLE"));
    setReportName(QStringLiteral("Song Report"));
    setHelpTopic(HelpTopic::SongManager);

    if (TdmSongs *songs = dmSongs()) {
        setDataSet(songs->NewSongsTable());
        auto chords = songs->NewSongChordsTable();
        if (chords) {
            m_songChords = std::move(*chords);
            songs->AddChordLookups(*m_songChords);
            // The SongID index lets reloadSongChords limit this table to a single song's rows with
            // setRange.
            if (Status s = SetIndexByName(*m_songChords, QStringLiteral("SongID")); !s.ok())
                showError(s.message());
        } else {
            showError(chords.message());
        }
    }

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    m_pages = new QTabWidget(central);
    m_pages->setObjectName(QStringLiteral("pages"));
    m_pages->setTabPosition(QTabWidget::South);
    // Kept for updateMinimumHeight, which measures the third user field on this page.
    m_infoPage = buildInfoPage();
    m_pages->addTab(m_infoPage, QStringLiteral("Info"));
    m_pages->addTab(buildLyricsPage(), QStringLiteral("Lyrics/Chords"));
    m_pages->addTab(buildPresentationPage(), QStringLiteral("Presentation"));
    m_pages->addTab(buildChordsPage(), QStringLiteral("Chords"));
    m_pages->addTab(buildUsagePage(), QStringLiteral("Usage"));
    m_pages->addTab(buildNotesPage(), QStringLiteral("Notes"));
    // The window opens on "Lyrics/Chords", index 1.
    m_pages->setCurrentIndex(1);

    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    layout->addWidget(buildHeader());
    layout->addWidget(m_pages, 1);
    setCentralWidget(central);

    buildToolBar();
    reloadHistoryLists();
    // Controls are bound only when a songs table exists; without the songs module they stay
    // unbound.
    if (DataSet())
        bindControls();

    if (TdmDatabase *db = TdmDatabase::instance(); db && db->connection()) {
        // The receiver is this window, so the connection ends with it.
        connect(db->connection(), &engine::Database::tableChanged, this, [this](const QString &table) {
            if (table.compare(QLatin1String("KLChords"), Qt::CaseInsensitive) == 0) {
                // A chord change makes the all-chords list and the picture cache stale. The other
                // tables affect only the current song's chords and usage.
                m_chordsStale = true;
                scheduleReload();
            } else if (table.compare(QLatin1String("KLSngCrd"), Qt::CaseInsensitive) == 0
                || table.compare(QLatin1String("KLSetSng"), Qt::CaseInsensitive) == 0
                || table.compare(QLatin1String("KLSets"), Qt::CaseInsensitive) == 0
                || table.compare(QLatin1String("KLMember"), Qt::CaseInsensitive) == 0) {
                scheduleReload();
            }
        });
    }
    // All chords are read once here; after that, only a KLChords change reloads them.
    reloadAllChords();
}

TSongForm::~TSongForm()
{
    // closeEvent sets the flag once it has handed the lists back; this covers a window destroyed
    // without an accepted close.
    if (!m_historyHandedBack)
        handBackHistoryLists();
}

QPushButton *TSongForm::addButton(const QString &caption, const QString &name, bool locked, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    if (locked)
        m_lockedButtons.append(b);
    return b;
}

// Looks the button up by object name among all the window's children.
QPushButton *TSongForm::button(const QString &name) const { return findChild<QPushButton *>(name); }

QWidget *TSongForm::buildHeader()
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("header"));
    m_songNr = new QLineEdit(header);
    m_songNr->setObjectName(QStringLiteral("SONGNR"));
    // 0 to 999999 allows six digits, matching setMaxLength(6) in bindControls.
    m_songNr->setValidator(new QIntValidator(0, 999999, m_songNr));
    m_songNr->setMaximumWidth(80);
    m_active = new QCheckBox(QStringLiteral("Active"), header);
    m_active->setObjectName(QStringLiteral("ACTIVE"));
    m_title = new QLineEdit(header);
    m_title->setObjectName(QStringLiteral("TITLE"));
    m_author = new QLineEdit(header);
    m_author->setObjectName(QStringLiteral("AUTHOR"));
    m_key = new QComboBox(header);
    m_key->setObjectName(QStringLiteral("PRIKEY"));
    m_altKey = new QComboBox(header);
    m_altKey->setObjectName(QStringLiteral("ALTKEY"));
    for (QComboBox *box : { m_key, m_altKey }) {
        box->addItems(songKeyList());
        LimitDropDownRows(box, 16);
        installListTyping(box);
        box->setMinimumContentsLength(4);
    }
    m_songbook = new QCheckBox(QStringLiteral("Include in songbook"), header);
    m_songbook->setObjectName(QStringLiteral("SONGBOOK"));
    installAutoCaps(m_title);
    installAutoCaps(m_author);

    auto *numberRow = new QHBoxLayout;
    numberRow->addWidget(m_songNr);
    numberRow->addSpacing(12);
    numberRow->addWidget(m_active);
    numberRow->addStretch(1);

    auto *grid = new QGridLayout(header);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    grid->addWidget(fieldLabel(QStringLiteral("&Number"), m_songNr, header), 0, 0);
    grid->addLayout(numberRow, 0, 1);
    grid->addWidget(fieldLabel(QStringLiteral("Title"), m_title, header), 1, 0);
    grid->addWidget(m_title, 1, 1);
    grid->addWidget(fieldLabel(QStringLiteral("Author"), m_author, header), 2, 0);
    grid->addWidget(m_author, 2, 1);
    grid->addWidget(fieldLabel(QStringLiteral("Key"), m_key, header), 0, 3);
    grid->addWidget(m_key, 0, 4);
    grid->addWidget(fieldLabel(QStringLiteral("Alt Key"), m_altKey, header), 1, 3);
    grid->addWidget(m_altKey, 1, 4);
    // The songbook box spans the label and field columns 3 and 4.
    grid->addWidget(m_songbook, 2, 3, 1, 2);
    grid->setColumnStretch(1, 1);
    // Column 2 stays empty as a 16-pixel gap between the two label and field pairs.
    grid->setColumnMinimumWidth(2, 16);
    return header;
}

QWidget *TSongForm::buildInfoPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("pageInfo"));
    auto edit = [page](const char *name) {
        auto *e = new QLineEdit(page);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    m_firstLine = edit("FIRSTLINE");
    m_copyright = edit("COPYRIGHT");
    installAutoCaps(m_copyright);
    m_ccli = edit("CCLINR");
    m_ccli->setMaximumWidth(110);
    m_focus = new QComboBox(page);
    m_focus->setObjectName(QStringLiteral("FOCUS"));
    // Focus and tempo accept free text; NoInsert keeps typed text out of the drop-down list.
    m_focus->setEditable(true);
    m_focus->setInsertPolicy(QComboBox::NoInsert);
    m_focus->addItems({ QStringLiteral("To God"), QStringLiteral("About God"), QStringLiteral("From God"),
        QStringLiteral("Only To Others") });
    m_theme = new THistoryCombo(kThemeEntries, page);
    m_theme->setObjectName(QStringLiteral("THEME"));
    m_scripture = edit("SCRIPTURE");
    m_tempo = new QComboBox(page);
    m_tempo->setObjectName(QStringLiteral("TEMPO"));
    m_tempo->setEditable(true);
    m_tempo->setInsertPolicy(QComboBox::NoInsert);
    m_tempo->addItems({ QStringLiteral("Very Fast"), QStringLiteral("Fast"), QStringLiteral("Moderate"),
        QStringLiteral("Slow"), QStringLiteral("Very Slow") });
    m_timeSig = new THistoryCombo(kTimeSigEntries, page);
    m_timeSig->setObjectName(QStringLiteral("TIMESIG"));
    m_timeSig->setMaximumWidth(110);
    for (QComboBox *box : { static_cast<QComboBox *>(m_focus), static_cast<QComboBox *>(m_theme),
             static_cast<QComboBox *>(m_tempo), static_cast<QComboBox *>(m_timeSig) }) {
        // Index -1 leaves the boxes blank until a record's value is shown.
        box->setCurrentIndex(-1);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(8);
    }
    for (int i = 0; i < 5; ++i)
        m_user[i] = edit(QStringLiteral("USER%1").arg(i + 1).toLatin1().constData());

    // Catalogue data in two columns, the linked files, then the user
    // fields, so that the third user field closes the page.
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(8, 8, 8, 4);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    // Puts the label at the given column and the field in the next one, spanning span columns:
    // add(2, 3, ...) places the label in column 3 and the field in column 4.
    auto add = [&](int row, int column, const QString &caption, QWidget *field, int span = 1) {
        grid->addWidget(fieldLabel(caption, field, page), row, column);
        grid->addWidget(field, row, column + 1, 1, span);
    };
    // A span of 4 stretches the field over columns 1 to 4, across both pairs.
    add(0, 0, QStringLiteral("First &Line"), m_firstLine, 4);
    add(1, 0, QStringLiteral("Copyright"), m_copyright, 4);
    add(2, 0, QStringLiteral("CCLI #"), m_ccli);
    add(2, 3, QStringLiteral("Scripture"), m_scripture);
    add(3, 0, QStringLiteral("Focus"), m_focus);
    add(3, 3, QStringLiteral("Tempo"), m_tempo);
    add(4, 0, QStringLiteral("Theme"), m_theme);
    add(4, 3, QStringLiteral("Time Signature"), m_timeSig);

    // Each file link: the box, "..." to choose a file and a button to open it.
    for (int i = 0; i < 2; ++i) {
        m_fileLink[i] = edit(i == 0 ? "FILELINK1" : "FILELINK2");
        // The choose buttons are not locked; chooseFileLink starts editing itself once a file is
        // picked.
        auto *choose
            = addButton(QStringLiteral("..."), QStringLiteral("btnFileLink%1").arg(i + 1), false, page);
        choose->setToolTip(QStringLiteral("Select File Link"));
        choose->setFixedWidth(32);
        auto *open = addButton(QString(), QStringLiteral("btnOpenLink%1").arg(i + 1), false, page);
        open->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
        open->setToolTip(QStringLiteral("Open linked file"));
        open->setFixedWidth(32);
        // i is captured by value, so each pair of buttons acts on its own link.
        connect(choose, &QPushButton::clicked, this, [this, i] { chooseFileLink(i); });
        connect(open, &QPushButton::clicked, this, [this, i] { openFileLink(i); });
        auto *box = new QHBoxLayout;
        box->setSpacing(2);
        box->addWidget(m_fileLink[i], 1);
        box->addWidget(choose);
        box->addWidget(open);
        // The two links take grid rows 5 and 6, under the catalogue rows 0 to 4.
        grid->addWidget(fieldLabel(QStringLiteral("File Link %1").arg(i + 1), m_fileLink[i], page), 5 + i, 0);
        grid->addLayout(box, 5 + i, 1, 1, 4);
    }
    // The captions are the user's text: an ampersand in them is shown, and
    // the access keys are given later with the others'.
    QString labels[5];
    for (int i = 0; i < 5; ++i)
        labels[i] = QString(settings().general.userLabels[i]).replace(QLatin1Char('&'), QStringLiteral("&&"));
    // User fields 1 to 3 fill rows 7 to 9 on the left and 4 and 5 rows 7 and 8 on the right, so
    // field 3 sits lowest.
    add(7, 0, labels[0], m_user[0]);
    add(8, 0, labels[1], m_user[1]);
    add(9, 0, labels[2], m_user[2]);
    add(7, 3, labels[3], m_user[3]);
    add(8, 3, labels[4], m_user[4]);
    // Row 10 takes the spare height, so the fields stay at the top of the page.
    grid->setRowStretch(10, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(4, 1);
    grid->setColumnMinimumWidth(2, 16);
    return page;
}

QWidget *TSongForm::buildLyricsPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("pageLyrics"));
    m_lyrics = newSongTextMemo(QStringLiteral("LYRICS"), page);
    // Both buttons are locked, and so follow updateLocks.
    auto *spell = addButton(QStringLiteral("Spell"), QStringLiteral("btnSpellLyrics"), true, page);
    auto *transpose = addButton(QStringLiteral("Transpose"), QStringLiteral("btnTranspose"), true, page);
    connect(spell, &QPushButton::clicked, this, [this] { spellCheck(m_lyrics); });
    connect(transpose, &QPushButton::clicked, this, &TSongForm::transposeSong);
    newMemoPageLayout(page, m_lyrics)->addLayout(newButtonRow({ spell, transpose }));
    return page;
}

QWidget *TSongForm::buildPresentationPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("pagePresentation"));
    m_lyrics2 = newSongTextMemo(QStringLiteral("LYRICS2"), page);
    m_roadmap = new QLineEdit(page);
    m_roadmap->setObjectName(QStringLiteral("ROADMAP"));
    m_overmap = new QLineEdit(page);
    m_overmap->setObjectName(QStringLiteral("OVERMAP"));
    m_background = new QLineEdit(page);
    m_background->setObjectName(QStringLiteral("Background"));
    // Not locked; chooseBackground starts editing itself once a picture is chosen.
    auto *chooseBackground = addButton(QStringLiteral("..."), QStringLiteral("btnBackground"), false, page);
    chooseBackground->setFixedWidth(32);
    connect(chooseBackground, &QPushButton::clicked, this, &TSongForm::chooseBackground);
    auto *spell = addButton(QStringLiteral("Spell"), QStringLiteral("btnSpellPresentation"), true, page);
    auto *copy = addButton(QStringLiteral("Copy Lyrics"), QStringLiteral("btnCopyLyrics"), true, page);
    copy->setToolTip(QStringLiteral("Copy lyrics from Lyrics/Chords page"));
    connect(spell, &QPushButton::clicked, this, [this] { spellCheck(m_lyrics2); });
    connect(copy, &QPushButton::clicked, this, &TSongForm::copyLyrics);

    auto *backgroundRow = new QHBoxLayout;
    backgroundRow->setSpacing(2);
    backgroundRow->addWidget(m_background, 1);
    backgroundRow->addWidget(chooseBackground);
    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->setVerticalSpacing(4);
    fields->addWidget(fieldLabel(QStringLiteral("Presentation Roadmap"), m_roadmap, page), 0, 0);
    fields->addWidget(m_roadmap, 0, 1);
    fields->addWidget(fieldLabel(QStringLiteral("Overhead Roadmap"), m_overmap, page), 1, 0);
    fields->addWidget(m_overmap, 1, 1);
    fields->addWidget(fieldLabel(QStringLiteral("Background"), m_background, page), 2, 0);
    fields->addLayout(backgroundRow, 2, 1);
    fields->setColumnStretch(1, 1);
    QVBoxLayout *layout = newMemoPageLayout(page, m_lyrics2);
    layout->addLayout(fields);
    layout->addLayout(newButtonRow({ spell, copy }));
    return page;
}

QWidget *TSongForm::buildChordsPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("pageChords"));
    // One delegate serves both grids; it draws pictures through thumbnail(), which caches by chord
    // UID.
    auto *delegate = new ThumbnailDelegate([this](qint64 id) { return thumbnail(id); }, this);
    m_allChords = new ChordGridModel(this);
    m_songChordRows = new ChordGridModel(this);
    m_allChordsGrid = newGrid(m_allChords, page, QStringLiteral("grdAllChords"));
    m_songChordsGrid = newGrid(m_songChordRows, page, QStringLiteral("grdSongChords"));
    setupChordGrid(m_allChordsGrid, delegate);
    setupChordGrid(m_songChordsGrid, delegate);
    // A double click adds the chord it selected, just as "Add Chord" does with the selected row.
    connect(m_allChordsGrid, &QTableView::doubleClicked, this, [this] { addChord(); });

    auto *add = addButton(QStringLiteral("Add Chord"), QStringLiteral("btnAddChord"), true, page);
    auto *remove = addButton(QStringLiteral("Delete Chord"), QStringLiteral("btnDeleteChord"), true, page);
    auto *fill = addButton(QStringLiteral("Fill Chords"), QStringLiteral("btnFillChords"), true, page);
    connect(add, &QPushButton::clicked, this, &TSongForm::addChord);
    connect(remove, &QPushButton::clicked, this, &TSongForm::deleteChord);
    connect(fill, &QPushButton::clicked, this, &TSongForm::fillChords);

    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("All Available Chords"), page));
    left->addWidget(m_allChordsGrid, 1);
    auto *middle = new QVBoxLayout;
    middle->addStretch(1);
    middle->addWidget(add);
    middle->addWidget(remove);
    middle->addSpacing(12);
    middle->addWidget(fill);
    middle->addStretch(1);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Chords In This Song"), page));
    right->addWidget(m_songChordsGrid, 1);
    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(left, 1);
    layout->addLayout(middle);
    layout->addLayout(right, 1);
    return page;
}

QWidget *TSongForm::buildUsagePage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("pageUsage"));
    m_introduced = new TDateBox(page);
    m_introduced->setMinimumWidth(120);
    m_introduced->setObjectName(QStringLiteral("INTRODUCED"));
    m_lastUsed = new TDateBox(page);
    m_lastUsed->setMinimumWidth(120);
    m_lastUsed->setObjectName(QStringLiteral("LASTUSED"));
    m_timesUsed = new QLineEdit(page);
    m_timesUsed->setObjectName(QStringLiteral("TIMESUSED"));
    // The same 0 to 999999 range as the song number.
    m_timesUsed->setValidator(new QIntValidator(0, 999999, m_timesUsed));
    m_timesUsed->setMaximumWidth(80);
    m_usage = new QStandardItemModel(0, 4, this);
    m_usage->setHorizontalHeaderLabels({ QStringLiteral("Date"), QStringLiteral("Set Description"),
        QStringLiteral("Key"), QStringLiteral("Leader ") });
    m_usageGrid = newGrid(m_usage, page, QStringLiteral("grdUsage"));
    // The last column, the leader, takes the spare width.
    m_usageGrid->horizontalHeader()->setStretchLastSection(true);
    m_usageGrid->setColumnWidth(0, 100);
    m_usageGrid->setColumnWidth(1, 220);
    m_usageGrid->setColumnWidth(2, 50);

    auto *fields = new QHBoxLayout;
    fields->addWidget(fieldLabel(QStringLiteral("Introduced"), m_introduced, page));
    fields->addWidget(m_introduced);
    fields->addSpacing(16);
    fields->addWidget(fieldLabel(QStringLiteral("Last Used"), m_lastUsed, page));
    fields->addWidget(m_lastUsed);
    fields->addSpacing(16);
    fields->addWidget(fieldLabel(QStringLiteral("Count"), m_timesUsed, page));
    fields->addWidget(m_timesUsed);
    fields->addStretch(1);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(fields);
    layout->addWidget(m_usageGrid, 1);
    return page;
}

QWidget *TSongForm::buildNotesPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("pageNotes"));
    m_notes = new QPlainTextEdit(page);
    m_notes->setObjectName(QStringLiteral("INFO"));
    QFont font = m_notes->font();
    ApplyFont(settings().notesFont, font);
    m_notes->setFont(font);
    auto *spell = addButton(QStringLiteral("Spell"), QStringLiteral("btnSpellNotes"), true, page);
    connect(spell, &QPushButton::clicked, this, [this] { spellCheck(m_notes); });
    newMemoPageLayout(page, m_notes)->addLayout(newButtonRow({ spell }));
    return page;
}

void TSongForm::bindControls()
{
    // Each control is bound to the field of the same name; "Background" keeps the table's mixed
    // case.
    bindLineEdit(m_songNr, QStringLiteral("SONGNR"));
    m_songNr->setMaxLength(6);
    bindCheckBox(m_active, QStringLiteral("ACTIVE"));
    bindLineEdit(m_title, QStringLiteral("TITLE"));
    bindLineEdit(m_author, QStringLiteral("AUTHOR"));
    bindComboBox(m_key, QStringLiteral("PRIKEY"));
    bindComboBox(m_altKey, QStringLiteral("ALTKEY"));
    bindCheckBox(m_songbook, QStringLiteral("SONGBOOK"));
    bindLineEdit(m_firstLine, QStringLiteral("FIRSTLINE"));
    bindLineEdit(m_copyright, QStringLiteral("COPYRIGHT"));
    bindLineEdit(m_ccli, QStringLiteral("CCLINR"));
    m_ccli->setMaxLength(8);
    bindComboBox(m_focus, QStringLiteral("FOCUS"));
    bindComboBox(m_theme, QStringLiteral("THEME"));
    bindLineEdit(m_scripture, QStringLiteral("SCRIPTURE"));
    bindComboBox(m_tempo, QStringLiteral("TEMPO"));
    bindComboBox(m_timeSig, QStringLiteral("TIMESIG"));
    for (int i = 0; i < 5; ++i)
        bindLineEdit(m_user[i], QStringLiteral("USER%1").arg(i + 1));
    bindLineEdit(m_fileLink[0], QStringLiteral("FILELINK1"));
    bindLineEdit(m_fileLink[1], QStringLiteral("FILELINK2"));
    bindPlainTextEdit(m_lyrics, QStringLiteral("LYRICS"));
    bindPlainTextEdit(m_lyrics2, QStringLiteral("LYRICS2"));
    bindLineEdit(m_roadmap, QStringLiteral("ROADMAP"));
    bindLineEdit(m_overmap, QStringLiteral("OVERMAP"));
    bindLineEdit(m_background, QStringLiteral("Background"));
    bindDateBox(m_introduced, QStringLiteral("INTRODUCED"));
    bindDateBox(m_lastUsed, QStringLiteral("LASTUSED"));
    bindLineEdit(m_timesUsed, QStringLiteral("TIMESUSED"));
    m_timesUsed->setMaxLength(6);
    bindPlainTextEdit(m_notes, QStringLiteral("INFO"));
}

void TSongForm::buildToolBar()
{
    m_present = new QAction(style()->standardIcon(QStyle::SP_ComputerIcon), QStringLiteral("Present"), this);
    m_present->setObjectName(QStringLiteral("bbPresent"));
    m_present->setToolTip(QStringLiteral("Display presentation of song"));
    m_present->setStatusTip(m_present->toolTip());
    m_present->setShortcut(QKeySequence(Qt::Key_F5));
    // F5 acts only while focus is in this window or its children, so several open windows do not
    // compete for it.
    m_present->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Adding the action to the window makes its shortcut work without the tool bar having focus.
    addAction(m_present);
    connect(m_present, &QAction::triggered, this, &TSongForm::presentSong);
    m_export
        = new QAction(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Export"), this);
    m_export->setObjectName(QStringLiteral("bbExport"));
    m_export->setToolTip(QStringLiteral("Export song to CRD file"));
    m_export->setStatusTip(m_export->toolTip());
    connect(m_export, &QAction::triggered, this, &TSongForm::exportSong);
    // "Present" follows songManagerPresentHook (see commandEnabled).
    setCommandAvailable(QStringLiteral("bbPresent"));
    setCommandAvailable(QStringLiteral("bbExport"));

    // The base window's print action already has a menu, and the two print entries are added to
    // it.
    QAction *print = action(QStringLiteral("bbPrint"));
    using PrintFunction = void (*)(QWidget *, qint64);
    for (const auto &[caption, name, run] :
        { std::tuple { "Overhead", "miOverhead", PrintFunction(PrintOverhead) },
            std::tuple { "Lead Sheet", "miLeadSheet", PrintFunction(PrintLeadSheet) } }) {
        QAction *entry = print->menu()->addAction(QString::fromLatin1(caption));
        entry->setObjectName(QString::fromLatin1(name));
        // A structured binding cannot be captured by a lambda before C++20, so the function
        // pointer is copied into a local first.
        const PrintFunction printSong = run;
        connect(entry, &QAction::triggered, this, [this, printSong] {
            // The print shows the song as stored: a pending edit is posted
            // first (a refused post has been said and prints nothing).
            if (isEditing())
                bbPostClick();
            // The buttons are updated whether the post went through or was refused.
            UpdateButtons();
            const qint64 songId = currentSongId();
            // Still editing means the post was refused; a SONGID of 0 means there is no stored
            // song to print.
            if (!isEditing() && songId != 0)
                printSong(this, songId);
        });
    }
    setCommandAvailable(QStringLiteral("bbPrint"));

    setToolBarItems(recordToolBarGroups());
    QToolBar *bar = toolBar();
    bar->addSeparator();
    bar->addAction(m_present);
    bar->addAction(m_export);
    bar->addSeparator();
    bar->addAction(print);
    // InstantPopup opens the menu on the first click instead of running the action.
    if (auto *b = qobject_cast<QToolButton *>(bar->widgetForAction(print)))
        b->setPopupMode(QToolButton::InstantPopup);
    bar->addAction(action(QStringLiteral("bbHelp")));
}

// --- Framework operations ------------------------------------------------------

QString TSongForm::IndexCaption(const QString &indexName) const
{
    // Captions for the index names offered; any name not listed, and not USER1, gives an empty
    // string.
    static const QHash<QString, QString> captions = {
        { QStringLiteral("SONGNR"), QStringLiteral("Number") },
        { QStringLiteral("TITLE"), QStringLiteral("Title") },
        { QStringLiteral("AUTHOR"), QStringLiteral("Author") },
        { QStringLiteral("FIRSTLINE"), QStringLiteral("First Line") },
        { QStringLiteral("PRIKEY"), QStringLiteral("Primary Key") },
        { QStringLiteral("THEME"), QStringLiteral("Theme") },
        { QStringLiteral("INTRODUCED"), QStringLiteral("Date Introduced") },
        { QStringLiteral("LASTUSED"), QStringLiteral("Date Last Used") },
        { QStringLiteral("TIMESUSED"), QStringLiteral("Usage Count") },
    };
    // Lookup is by upper case: "user1" also gets the first user field's label.
    const QString name = indexName.toUpper();
    if (name == QLatin1String("USER1"))
        return settings().general.userLabels[0];
    return captions.value(name);
}

std::unique_ptr<Table> TSongForm::NewReaderTable()
{
    TdmSongs *songs = dmSongs();
    if (!songs)
        return nullptr;
    auto table = songs->NewSongsTable();
    // Null when there is no songs module or no table could be made.
    return table ? std::move(*table) : nullptr;
}

void TSongForm::StateChange()
{
    // The base handles the state first; then the lock rules and the details follow the new state.
    TVFBaseEntry2::StateChange();
    updateLocks();
    // false reloads the details only when the shown SONGID has changed.
    syncDetails(false);
}

void TSongForm::DataChange() { syncDetails(false); }

// A song must be named before it can be posted; with no dataset there is nothing to check.
Status TSongForm::BeforePostRecord() { return DataSet() ? TdmSongs::CheckSongIsNamed(*DataSet()) : Status(); }

// With the change-button setting off the window is never locked; with it on, it is locked whenever
// not editing.
bool TSongForm::isLocked() const { return settings().general.showChangeButton && !isEditing(); }

bool TSongForm::hasRecord() const
{
    Table *t = DataSet();
    // A row being inserted counts as a record even when the table is empty, as for a first song.
    return t && t->isOpen() && (t->state() == Table::State::Insert || !t->isEmpty());
}

bool TSongForm::ensureEditing()
{
    if (!hasRecord())
        return false;
    if (isEditing())
        return true;
    // A failed edit is shown and the command stops.
    if (Status s = DataSet()->edit(); !s.ok()) {
        showError(s.message());
        return false;
    }
    // The buttons switch to the editing state.
    UpdateButtons();
    return true;
}

bool TSongForm::commandEnabled(const QString &name)
{
    if (!TVFBaseEntry2::commandEnabled(name))
        return false;
    if (name == QLatin1String("bbPrint"))
        return hasRecord();
    // Present needs a record and a hook; the hook is empty until some code sets
    // songManagerPresentHook.
    if (name == QLatin1String("bbPresent"))
        return hasRecord() && bool(songManagerPresentHook());
    return true;
}

std::function<void(QWidget *, qint64)> &songManagerPresentHook()
{
    // One hook shared by every song window; setting it enables "Present" in all of them.
    static std::function<void(QWidget *, qint64)> hook;
    return hook;
}

void TSongForm::presentSong()
{
    // The presentation shows the song as stored: a pending edit is posted
    // first (a refused post has been said and presents nothing).
    if (isEditing())
        bbPostClick();
    UpdateButtons();
    const qint64 songId = currentSongId();
    // The hook is checked again, since commandEnabled may not have run since it changed.
    if (!isEditing() && songId != 0 && songManagerPresentHook())
        songManagerPresentHook()(this, songId);
}

qint64 TSongForm::currentSongId() const
{
    Table *t = DataSet();
    // The same record test as hasRecord. In the Insert state this reads the new row's SONGID,
    // which addChord and fillChords post first in order to obtain.
    if (!t || !t->isOpen() || (t->state() != Table::State::Insert && t->isEmpty()))
        return 0;
    return t->fieldByName(QStringLiteral("SONGID"))->asInteger();
}

void TSongForm::updateLocks()
{
    // With the setting off, every locked button is enabled and the song-chord grid accepts focus;
    // with it on, they are enabled only while editing.
    const bool showChange = settings().general.showChangeButton;
    const bool editing = isEditing();
    for (QPushButton *b : std::as_const(m_lockedButtons))
        b->setEnabled(!showChange || editing);
    const bool chordFocus = !showChange || editing;
    m_songChordsGrid->setFocusPolicy(chordFocus ? Qt::StrongFocus : Qt::NoFocus);
    m_songChordsGrid->setSelectionMode(
        chordFocus ? QAbstractItemView::SingleSelection : QAbstractItemView::NoSelection);
    // Selection is cleared, so no old choice remains while the grid cannot select.
    if (!chordFocus)
        m_songChordsGrid->clearSelection();
    // The link boxes follow the opposite rule: with the setting on, they are enabled only while
    // not editing.
    for (QLineEdit *link : m_fileLink)
        link->setEnabled(!showChange || !editing);
}

void TSongForm::syncDetails(bool force)
{
    const qint64 id = currentSongId();
    // force skips the same-ID check; it is used after chord edits and change notices, when the
    // SONGID stays but its rows differ.
    if (!force && id == m_detailSongId)
        return;
    // With no record the ID is 0: the song-chord range uses -1 and the usage grid is left empty.
    m_detailSongId = id;
    reloadSongChords();
    reloadUsage();
}

void TSongForm::scheduleReload()
{
    // Notices that arrive before the timer fires share one reload.
    if (m_reloadPending)
        return;
    m_reloadPending = true;
    // A zero timer runs once the current events are done; with this window as context, it is
    // dropped if the window goes first.
    QTimer::singleShot(0, this, [this] {
        m_reloadPending = false;
        if (m_chordsStale) {
            m_chordsStale = false;
            // An edited diagram must not keep its old picture.
            m_thumbnails.clear();
            reloadAllChords();
        }
        // Forced, because the current song's chords or usage may have changed while its SONGID
        // stayed the same.
        syncDetails(true);
    });
}

void TSongForm::reloadAllChords()
{
    QList<ChordRow> rows;
    TdmChords *chords = dmChords();
    // Without a chords module an error result is made, so the loop is skipped and the grid is
    // emptied.
    auto table = chords ? chords->NewChordsTable()
                        : Result<std::unique_ptr<Table>>(Error(Error::Code::NotFound, QString()));
    // Rows are ordered by chord name through the CHORD index; if that index cannot be set, the
    // list stays empty.
    if (table && SetIndexByName(**table, QStringLiteral("CHORD")).ok()) {
        Table &t = **table;
        // The walk stops at eof or at the first failed step, keeping the rows read so far.
        for (Status s = t.first(); s.ok() && !t.eof(); s = t.next()) {
            const qint64 id = t.fieldByName(QStringLiteral("UID"))->asInteger();
            // In this grid, key and chordId are both the chord's UID.
            rows.append({ id, id, t.fieldByName(QStringLiteral("CHORD"))->asString(),
                t.fieldByName(QStringLiteral("FRET"))->asString() });
        }
    }
    // setRows resets the model and loses the selection, so the selected chord's UID is noted and
    // its row selected again wherever it now falls.
    const QModelIndex selected = m_allChordsGrid->currentIndex();
    const qint64 selectedId = selected.isValid() ? selected.data(Qt::UserRole).toLongLong() : 0;
    m_allChords->setRows(std::move(rows));
    for (int r = 0; selectedId && r < m_allChords->rowCount(); ++r)
        if (m_allChords->rowAt(r)->chordId == selectedId) {
            m_allChordsGrid->selectRow(r);
            break;
        }
}

void TSongForm::reloadSongChords()
{
    QList<ChordRow> rows;
    if (m_songChords) {
        Table &t = *m_songChords;
        const qint64 id = m_detailSongId > 0 ? m_detailSongId : -1;
        // The table is opened on demand, the first time the details load.
        Status s = t.isOpen() ? Status() : t.open();
        if (s.ok())
            s = t.setRange({ id }, { id });
        // Each row's key is its rowId, which deleteChord uses to return to it. A failure at any
        // step keeps only the rows read before it.
        for (s = s.ok() ? t.first() : s; s.ok() && !t.eof(); s = t.next())
            rows.append({ t.rowId(), t.fieldByName(QStringLiteral("ChordID"))->asInteger(),
                t.fieldByName(QStringLiteral("CHORDNAME"))->asString(),
                t.fieldByName(QStringLiteral("CHORDFRET"))->asString() });
    }
    m_songChordRows->setRows(std::move(rows));
}

void TSongForm::reloadUsage()
{
    // Cleared first, so every early return leaves the grid empty.
    m_usage->removeRows(0, m_usage->rowCount());
    TdmDatabase *db = TdmDatabase::instance();
    if (!db || !db->IsConnected() || m_detailSongId <= 0)
        return;
    auto uses = ReadSongUsage(*db, m_detailSongId);
    // A failed read leaves the grid empty without a message.
    if (!uses)
        return;
    for (const SongUsageRow &use : std::as_const(*uses)) {
        auto *date = new QStandardItem;
        if (use.date.isValid())
            date->setText(use.date.toString(TDateBox::displayFormat()));
        m_usage->appendRow({ date, new QStandardItem(use.description), new QStandardItem(use.key),
            new QStandardItem(use.leader) });
    }
}

QImage TSongForm::thumbnail(qint64 chordId)
{
    // Only pictures actually made are cached; a chord with no diagram is looked up again each time
    // it is painted.
    if (const auto it = m_thumbnails.constFind(chordId); it != m_thumbnails.constEnd())
        return *it;
    TdmDatabase *db = TdmDatabase::instance();
    if (!db || !db->IsConnected() || chordId <= 0)
        return QImage();
    auto diagram = ChordDiagramByUid(*db->connection(), chordId);
    // A failed lookup, or no diagram for the UID, gives a null image, which the delegate does not
    // draw.
    if (!diagram || !*diagram)
        return QImage();
    const QImage picture = TChord::thumbnail(**diagram);
    // The cache lives until a KLChords change clears it in scheduleReload.
    m_thumbnails.insert(chordId, picture);
    return picture;
}

// --- Commands --------------------------------------------------------------------

void TSongForm::spellCheck(QPlainTextEdit *memo)
{
    // Spell checking needs the record in editing, since it changes the memo's text.
    if (isLocked() || !ensureEditing())
        return;
    SpellCheckMemo(memo, this);
    // Focus goes back to the memo after the check.
    memo->setFocus();
}

void TSongForm::transposeSong()
{
    if (isLocked() || !hasRecord())
        return;
    const QString fromKey = m_key->currentText();
    if (fromKey.isEmpty()) {
        showError(QStringLiteral("You must first specify a Key for this song"));
        return;
    }
    QString toKey;
    if (!ShowTransposeDialog(this, fromKey, &toKey))
        return;
    // The stored field's value is transposed, line by line.
    const QString stored = DataSet()->fieldByName(QStringLiteral("LYRICS"))->asString();
    QStringList lines = splitLines(stored);
    // The transposition happens before editing starts, so a cancelled dialog or a failed
    // transposition leaves the record untouched.
    if (Status s = TransposeLines(lines, fromKey, toKey, settings().general.useHChord); !s.ok()) {
        showError(s.message());
        return;
    }
    if (!ensureEditing())
        return;
    QString text = joinLines(lines);
    // A final line break is kept, so only chord lines differ.
    if ((stored.endsWith(QLatin1Char('\n')) || stored.endsWith(QLatin1Char('\r')))
        && !text.endsWith(QLatin1String("\r\n")))
        text += QLatin1String("\r\n");
    // An empty result is stored as null rather than an empty string.
    Status s = DataSet()->setValue(QStringLiteral("LYRICS"), text.isEmpty() ? QVariant() : QVariant(text));
    if (s.ok())
        s = DataSet()->setValue(QStringLiteral("PRIKEY"), toKey);
    if (!s.ok())
        showError(s.message());
    // Controls are reloaded from the fields that were just written.
    refreshControls();
    UpdateButtons();
}

void TSongForm::copyLyrics()
{
    if (isLocked() || !hasRecord())
        return;
    // The question comes before any editing starts.
    if (!ConfirmYesNo(
            QStringLiteral("Are you sure you want to copy the lyrics from the Lyrics/Chords page?")))
        return;
    if (!ensureEditing())
        return;
    if (Status s = TdmSongs::DerivePresentationLyrics(*DataSet()); !s.ok())
        showError(s.message());
    refreshControls();
    UpdateButtons();
}

void TSongForm::addChord()
{
    if (isLocked() || !hasRecord() || !m_songChords)
        return;
    const QModelIndex selected = m_allChordsGrid->currentIndex();
    // The chord to add is the current row of the all-chords grid; with none, nothing happens.
    const ChordRow *chord = selected.isValid() ? m_allChords->rowAt(selected.row()) : nullptr;
    if (!chord)
        return;
    const qint64 chordId = chord->chordId;
    Table *t = DataSet();
    if (t->state() == Table::State::Insert) {
        // The new song needs its identifier before a chord can name it.
        Status s = t->post();
        // Editing starts again after the post, so the window stays in editing as it would without
        // one.
        if (s.ok())
            s = t->edit();
        if (!s.ok()) {
            showError(s.message());
            // The post may have changed the state, so the buttons are updated even on failure.
            UpdateButtons();
            return;
        }
    } else if (!ensureEditing()) {
        return;
    }
    // After a post of a new song, this is the SONGID it was given.
    const qint64 songId = currentSongId();
    Status s = m_songChords->append();
    if (s.ok())
        s = m_songChords->setValue(QStringLiteral("SongID"), songId);
    if (s.ok())
        s = m_songChords->setValue(QStringLiteral("ChordID"), chordId);
    if (s.ok())
        s = m_songChords->post();
    if (!s.ok()) {
        // The half-made song-chord row is cancelled, so no partial row is left.
        m_songChords->cancel();
        showError(s.message());
    }
    // Forced, because the chords changed while the SONGID did not.
    syncDetails(true);
    UpdateButtons();
}

void TSongForm::deleteChord()
{
    if (isLocked() || !hasRecord() || !m_songChords)
        return;
    const QModelIndex selected = m_songChordsGrid->currentIndex();
    const ChordRow *row = selected.isValid() ? m_songChordRows->rowAt(selected.row()) : nullptr;
    if (!row || !ensureEditing())
        return;
    // Goes to the song-chord row through the rowId kept in ChordRow.key.
    Status s = m_songChords->gotoRowId(row->key);
    if (s.ok())
        s = m_songChords->deleteRecord();
    if (!s.ok())
        showError(s.message());
    syncDetails(true);
    UpdateButtons();
}

void TSongForm::fillChords()
{
    if (isLocked() || !hasRecord() || !m_songChords || !dmSongs())
        return;
    if (!ConfirmYesNo(QStringLiteral(
            "This will delete all chords currently assigned to this song.\nDo you want to continue?")))
        return;
    Table *t = DataSet();
    Status s;
    if (t->state() == Table::State::Insert) {
        // Chords of a song not yet stored would name no song at all.
        s = t->post();
        if (s.ok())
            s = t->edit();
    }
    // No return comes between here and the restore below, so the wait cursor is always taken down.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const qint64 songId = currentSongId();
    // s is the post's status, or OK when no post was needed; deleting needs a stored SONGID.
    if (s.ok() && songId > 0)
        s = dmSongs()->DeleteSongChords(songId);
    // The names come from the stored LYRICS field, read with the useHChord setting.
    const QStringList names = FillChordNames(
        splitLines(t->fieldByName(QStringLiteral("LYRICS"))->asString()), settings().general.useHChord);
    if (s.ok() && songId > 0 && !names.isEmpty()) {
        // Editing is started if it is not already on, and only when there are names to attach.
        if (!isEditing())
            s = t->edit();
        if (s.ok())
            s = AttachChordsByName(*TdmDatabase::instance(), *m_songChords, songId, names).status();
    }
    syncDetails(true);
    UpdateButtons();
    QGuiApplication::restoreOverrideCursor();
    // The error is shown after the cursor is restored.
    if (!s.ok())
        showError(s.message());
}

void TSongForm::exportSong()
{
    QFileDialog dialog(this, QStringLiteral("Export CRD File"));
    dialog.setObjectName(QStringLiteral("exportCrd"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("CRD Files (*.crd)"));
    dialog.setDefaultSuffix(QStringLiteral("crd"));
    if (execDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QString path = dialog.selectedFiles().constFirst();
    if (path.isEmpty())
        return;
    // A name without a suffix gets ".crd": "hymn" becomes "hymn.crd", while "hymn.txt" stays as it
    // is.
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1String(".crd");
    // What the window shows, whether or not it is posted.
    ChordFileSong song;
    song.title = m_title->text();
    song.author = m_author->text();
    song.copyright = m_copyright->text();
    // The memo's text as it stands, split into lines.
    song.lines = splitLines(m_lyrics->toPlainText());
    if (Status s = ChordFile::write(path, song); !s.ok())
        showError(s.message());
}

void TSongForm::chooseFileLink(int i)
{
    // Only links 0 and 1 exist, and choosing one needs a record.
    if (i < 0 || i > 1 || !hasRecord())
        return;
    const QString preset = m_fileLink[i]->text();
    QFileDialog dialog(this, QStringLiteral("Select File Link"));
    dialog.setObjectName(QStringLiteral("selectFileLink"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!preset.isEmpty()) {
        // The dialog opens in the present file's folder with that file selected.
        dialog.setDirectory(QFileInfo(preset).absolutePath());
        dialog.selectFile(preset);
    }
    if (execDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Stored with the platform's separators, for example backslashes on Windows.
    const QString path = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
    // Editing starts only after a file was chosen, so cancelling leaves the record alone.
    if (path.isEmpty() || !ensureEditing())
        return;
    if (Status s
        = DataSet()->setValue(i == 0 ? QStringLiteral("FILELINK1") : QStringLiteral("FILELINK2"), path);
        !s.ok())
        showError(s.message());
    refreshControls();
    UpdateButtons();
}

void TSongForm::openFileLink(int i)
{
    if (i < 0 || i > 1)
        return;
    const QString link = m_fileLink[i]->text().trimmed();
    const QUrl url = linkUrl(link);
    bool opened = false;
    // A local path must exist before it is opened; an address with a listed scheme is passed on
    // without a check.
    if (!link.isEmpty() && (!url.isLocalFile() || QFileInfo::exists(url.toLocalFile()))) {
        const TSongForm::OpenUrlFunction &open = openUrlFunction();
        // The opener set through setOpenUrlFunction is used if there is one, otherwise the
        // desktop's handler.
        opened = open ? open(url) : QDesktopServices::openUrl(url);
    }
    // The same message covers an empty link, a missing file and a failed open.
    if (!opened)
        showError(QStringLiteral("Unable to execute file"));
}

void TSongForm::chooseBackground()
{
    if (!hasRecord())
        return;
    const QString preset = m_background->text().trimmed();
    QFileDialog dialog(this, QStringLiteral("Open Picture"));
    dialog.setObjectName(QStringLiteral("selectBackground"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(
        { QStringLiteral("Pictures (*.bmp *.jpg *.jpeg *.png *.gif)"), QStringLiteral("All Files (*)") });
    if (!preset.isEmpty()) {
        dialog.setDirectory(QFileInfo(preset).absolutePath());
        dialog.selectFile(preset);
    }
    if (execDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
    if (path.isEmpty() || !ensureEditing())
        return;
    if (Status s = DataSet()->setValue(QStringLiteral("Background"), path); !s.ok())
        showError(s.message());
    refreshControls();
    UpdateButtons();
}

bool TSongForm::locateSong(qint64 songId)
{
    Table *t = DataSet();
    if (!t || !t->isOpen())
        return false;
    // A pending edit is posted first; if it was refused, editing is still on and the window does
    // not move.
    if (isEditing()) {
        bbPostClick();
        if (isEditing())
            return false;
    }
    // A failed search is shown, while "not found" simply returns false.
    auto found = t->locate({ QStringLiteral("SONGID") }, { songId });
    if (!found) {
        showError(found.message());
        return false;
    }
    refreshControls();
    UpdateButtons();
    // True only when a song with that SONGID was found and made current.
    return *found;
}

// Applies to every song window, since the function lives in a static.
void TSongForm::setOpenUrlFunction(OpenUrlFunction function) { openUrlFunction() = std::move(function); }

// --- History lists and closing ---------------------------------------------------------

void TSongForm::handBackHistoryLists()
{
    // Written back to appGlobals, where reloadHistoryLists reads them for the next window.
    appGlobals().themeHistory = m_theme->history();
    appGlobals().timeHistory = m_timeSig->history();
}

void TSongForm::reloadHistoryLists()
{
    // Signals are blocked while each list is filled, and each combo's previous blocking state is
    // restored afterwards rather than unblocked outright.
    const bool wasBlocked = m_theme->blockSignals(true);
    m_theme->setHistory(appGlobals().themeHistory);
    m_theme->blockSignals(wasBlocked);
    const bool timeBlocked = m_timeSig->blockSignals(true);
    m_timeSig->setHistory(appGlobals().timeHistory);
    m_timeSig->blockSignals(timeBlocked);
}

void TSongForm::closeEvent(QCloseEvent *event)
{
    // The base may refuse the close; then nothing is handed back or saved.
    TVFBaseEntry2::closeEvent(event);
    if (!event->isAccepted())
        return;
    handBackHistoryLists();
    // The flag keeps the destructor from handing the lists back a second time.
    m_historyHandedBack = true;
    // Settings are saved each time a song window closes.
    if (Status s = SaveSettings(); !s.ok())
        showError(s.message());
}

void TSongForm::updateMinimumHeight()
{
    // The third user field on "Info" stays whole, plus a margin, whatever
    // the tool bar's and the header's heights. All pages share the stack's
    // place, so "Info" is laid out there even while another page shows.
    QWidget *current = m_pages->currentWidget();
    if (m_infoPage != current && m_infoPage->layout())
        m_infoPage->layout()->setGeometry(QRect(QPoint(0, 0), current->size()));
    // The page area's top, in the window's coordinates.
    const int pageTop = current->mapTo(this, QPoint(0, 0)).y();
    // The third user field's bottom edge within "Info", shifted by the page's top: a page top of
    // 120 and a field bottom of 300 give 420.
    const int bottom = pageTop + m_user[2]->mapTo(m_infoPage, QPoint(0, m_user[2]->height())).y();
    // The bottom plus a 28-pixel margin, never less than 350: 420 gives 448.
    setMinimumHeight(std::max(350, bottom + 28));
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        frame->setMinimumHeight(frame->height() - height() + minimumHeight());
}

void TSongForm::showEvent(QShowEvent *event)
{
    TVFBaseEntry2::showEvent(event);
    // Locks and minimum height are set on showing, when the page geometry can be measured.
    updateLocks();
    updateMinimumHeight();
}

QString TSongForm::DeleteQuestion()
{
    Table *t = DataSet();
    // A row being inserted, or a table with no database, gets the base question.
    if (!t || t->state() == Table::State::Insert || !t->database())
        return TVFBaseEntry2::DeleteQuestion();
    auto use = SongUseInSets(*t->database(), t->value(QStringLiteral("SONGID")).toLongLong());
    if (!use) {
        showError(use.message());
        return TVFBaseEntry2::DeleteQuestion();
    }
    // A song used in no set gets the base question.
    if (use->sets == 0)
        return TVFBaseEntry2::DeleteQuestion();
    // Three sets with a coming use give "This song is used in 3 sets, the next on" followed by
    // that date; a next use is preferred over the last one.
    const QString sets = use->sets == 1 ? QStringLiteral("1 set") : QStringLiteral("%1 sets").arg(use->sets);
    const QString format = TDateBox::displayFormat();
    QString when;
    if (use->next.isValid())
        when = QStringLiteral(", the next on %1").arg(use->next.toString(format));
    else if (use->last.isValid())
        when = QStringLiteral(", the last on %1").arg(use->last.toString(format));
    return QStringLiteral("This song is used in %1%2. Delete it anyway?").arg(sets, when);
}

// addToArea receives the new window.
QMdiSubWindow *TSongForm::create(QMdiArea *area) { return addToArea(new TSongForm, area); }

// --- Main window ---------------------------------------------------------------------

void installSongManager(TMainForm *mainForm)
{
    // Registers how the song manager is made, with history-list handling for it.
    installManagerWithHistoryLists(mainForm, ManagerKind::Song, &TSongForm::create);
    // QPointer lets the service do nothing once the main window has been destroyed.
    QPointer<TMainForm> main(mainForm);
    shellServices().viewSongInManager = [main](qint64 songId) {
        if (main)
            openSongManagerAt(main, songId);
    };
}

void openSongManagerAt(TMainForm *mainForm, qint64 songId)
{
    // If no song manager has been set up yet, it is installed before being shown.
    if (!mainForm->managerWindow(ManagerKind::Song))
        installSongManager(mainForm);
    QMdiSubWindow *sub = mainForm->showManager(ManagerKind::Song);
    // With no sub-window, or one that does not hold a TSongForm, nothing more happens.
    auto *form = sub ? qobject_cast<TSongForm *>(sub->widget()) : nullptr;
    if (!form)
        return;
    mainForm->mdiArea()->setActiveSubWindow(sub);
    // locateSong shows its own errors; its result is not used here.
    form->locateSong(songId);
}
