/*
 * Exercises the report engine from canvas geometry up to exported files: columns, lines left, tab
 * stops, wrapping and chord placement on ReportCanvas; page generation through ReportLayout
 * handlers, including cancelling; the snapshot text format and its parse errors; usage and CCLI
 * queries against a dataset; the CCLI and grid layouts checked against golden snapshots; and every
 * export writer. Each test gets a new DatasetFixture from init, and cleanup drops it, so database
 * tests see only the rows they post through the set and item helpers. Layouts are run by
 * ReportCanvas::generate, which returns pages of DrawOps that the tests inspect by kind, position
 * and text.
 */
#include "core/reports/cclireport.h"
#include "core/reports/chordline.h"
#include "core/reports/gridprint.h"
#include "core/reports/reportcanvas.h"
#include "core/reports/reportwriters.h"

#include "core/shell/settings.h"
#include "core/songs/notation.h"
#include "core/storage/databasemodule.h"
#include "core/storage/datasetmodules.h"
#include "engine/database.h"
#include "engine/table.h"

#include "support/datasetfixture.h"
#include "support/goldens.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using namespace reports;

namespace {

// A layout that prints what a test gives it, a line at a time.
class LinesLayout : public ReportLayout
{
public:
    // Number of body lines print emits, numbered from 1; zero leaves the body empty.
    int lines = 0;
    // Printed as its own line at the top of each page when non-empty; an empty string skips the
    // header line entirely.
    QString headerText;
    void header(ReportCanvas &canvas) override
    {
        if (!headerText.isEmpty()) {
            canvas.print(headerText);
            canvas.newLine();
        }
    }
    void footer(ReportCanvas &canvas) override
    {
        // The page number is read from the canvas when the footer is drawn, so each page's footer
        // names its own page, as the page-count checks expect.
        canvas.printFooter(QStringLiteral("Page %1").arg(canvas.pageNumber()), Justify::Center);
    }
    void print(ReportCanvas &canvas) override
    {
        for (int i = 1; i <= lines; ++i) {
            // The page is broken here, before printing, because newLine in the last column moves
            // below the section rather than to a new page.
            if (canvas.linesLeft() <= 0)
                canvas.newPage();
            canvas.print(QStringLiteral("Line %1").arg(i));
            canvas.newLine();
        }
    }
};

// A canvas on a page with a section exactly `lines` lines of 12-point
// text high (0.2 inch a line).
void setUpSection(ReportCanvas &canvas, int lines)
{
    // Letter paper in inches; every position and width in these tests is in inches.
    canvas.setPaperSize(QSizeF(8.5, 11));
    // With a top of 1 and a bottom margin of 11 - 1 - 5 * 0.2 = 9 for five lines, the section is
    // exactly 1 inch high: five 0.2-inch lines.
    canvas.setMargins(1, 1.5, 1, 11 - 1 - lines * 0.2);
    // The section height equals whole lines only with this font; another size changes every line
    // count the tests expect.
    canvas.setFont(MakeFontSetup(QStringLiteral("Arial"), 12));
}

// Runs an external tool and returns its standard output; on timeout or a nonzero exit it returns a
// marker holding the tool's stderr, so the callers' contains() checks fail and show the error.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // A tool that cannot start or runs past 30 seconds also yields the failure marker.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Fixed print time given to each layout, so the printed time in golden snapshots is the same on
// every run.
const QDateTime kPrinted(QDate(2026, 12, 20), QTime(10, 30, 15));

} // namespace

class TestReports : public QObject
{
    Q_OBJECT

private:
    // Recreated in init for each test; reportFixtureLoads replaces it with the report fixture.
    std::unique_ptr<DatasetFixture> m_fx;

    engine::Database &db() { return *m_fx->db(); }

    // Posts a set with the ISO date and its CNTUSAGE flag and returns the new SETID; an unparsable
    // date gives an invalid QDate.
    qint64 set(const QString &date, bool counted)
    {
        auto t = *dmSets()->NewSetsTable();
        return postRecord(
            *t, { { "SETDATE", QDate::fromString(date, Qt::ISODate) }, { "CNTUSAGE", counted } }, "SETID");
    }
    // Adds one song to a set; counts fill SINGLE, PROJECTION, PRINT, ARRANGE and RECORDING in that
    // order, a shorter list leaves the rest 0 through QList::value, and repeated calls add
    // separate rows.
    void item(qint64 setId, qint64 songId, QList<int> counts = { 0, 0, 0, 0, 0 })
    {
        auto t = *dmSets()->NewSetSongsTable();
        QVERIFY(postRecord(*t,
            { { "SETID", setId }, { "SONGID", songId }, { "SINGLE", counts.value(0) },
                { "PROJECTION", counts.value(1) }, { "PRINT", counts.value(2) },
                { "ARRANGE", counts.value(3) }, { "RECORDING", counts.value(4) } },
            "SETSNGID"));
    }
    // Reads TIMESUSED, INTRODUCED, LASTUSED and UPDATED as indexes 0 to 3; a song with no row
    // gives an empty list, whose values are invalid QVariants.
    QVariantList songRow(qint64 id)
    {
        return m_fx
            ->rows(QStringLiteral("SELECT TIMESUSED, INTRODUCED, LASTUSED, UPDATED FROM KLSongs WHERE "
                                  "SONGID = %1")
                       .arg(id))
            .value(0);
    }

private slots:
    // Runs once, before any test slot and so before any golden comparison.
    void initTestCase() { UseUtcForGoldens(); }
    void init()
    {
        m_fx = std::make_unique<DatasetFixture>();
        // Each test starts from a new dataset, so posts never carry over between tests.
        const Status s = m_fx->openNew();
        QVERIFY2(s.ok(), qPrintable(s.message()));
    }
    void cleanup() { m_fx.reset(); }

    // Lines left in the column and on the page, for a section of 5 lines.
    void linesLeft_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("inColumn");
        QTest::addColumn<int>("onPage");
        QTest::newRow("home") << 1 << 1 << 1 << 5 << 5;
        QTest::newRow("last line") << 1 << 1 << 5 << 1 << 1;
        // gotoLine past the section is allowed and reports 0 left, never a negative count.
        QTest::newRow("below the section") << 1 << 1 << 6 << 0 << 0;
        QTest::newRow("three columns, first") << 3 << 1 << 1 << 5 << 15;
        QTest::newRow("three columns, second, line 4") << 3 << 2 << 4 << 2 << 7;
        QTest::newRow("three columns, last, below") << 3 << 3 << 6 << 0 << 0;
        QTest::newRow("no columns counts as one") << 0 << 1 << 2 << 4 << 4;
    }
    void linesLeft()
    {
        QFETCH(int, columns);
        QFETCH(int, column);
        QFETCH(int, line);
        QFETCH(int, inColumn);
        QFETCH(int, onPage);
        ReportCanvas canvas;
        setUpSection(canvas, 5);
        canvas.setColumns(columns, 0.25);
        // newColumn is called once for each column before the target, starting from column 1.
        for (int c = 1; c < column; ++c)
            canvas.newColumn();
        // Lines are 1-based within the current column.
        canvas.gotoLine(line);
        QCOMPARE(canvas.column(), column);
        QCOMPARE(canvas.linesLeft(), inColumn);
        QCOMPARE(canvas.linesLeftOnPage(), onPage);
    }

    void columnsAndNewLine()
    {
        ReportCanvas canvas;
        setUpSection(canvas, 3);
        // Section 1 .. 7 inch: step (6 + 0.5) / 2 = 3.25, width 2.75.
        canvas.setColumns(2, 0.5);
        QCOMPARE(canvas.columnLeft(1), 1.0);
        // The second column starts one step, 3.25, right of the first at 1.0.
        QCOMPARE(canvas.columnLeft(2), 4.25);
        QCOMPARE(canvas.columnWidth(), 2.75);
        canvas.home();
        const double line1 = canvas.baseline();
        // The first baseline is the top margin plus one line height less the font's descent, so
        // the text sits inside its 0.2-inch line.
        QCOMPARE(line1, 1 + 0.2 - canvas.descent());
        canvas.newLine();
        canvas.newLine();
        QCOMPARE(canvas.lineNumber(), 3);
        // One line left in a column that is not the last: the next column.
        canvas.newLine();
        QCOMPARE(canvas.column(), 2);
        // A new column starts again on the first line's baseline, with x at the column's left
        // edge.
        QCOMPARE(canvas.baseline(), line1);
        QCOMPARE(canvas.x(), 4.25);
        // In the last column a new line goes below the section.
        canvas.gotoLine(3);
        canvas.newLine();
        QCOMPARE(canvas.column(), 2);
        QCOMPARE(canvas.lineNumber(), 4);
        QCOMPARE(canvas.linesLeft(), 0);
    }

    void tabStops()
    {
        ReportCanvas canvas;
        setUpSection(canvas, 5);
        canvas.setTab({ -1, 1.0, Justify::Left, 5, BoxNone, 0 });
        canvas.setTab({ 3.0, 1.5, Justify::Center, 0, BoxAll, 20 });
        canvas.setTab({ -1, 2.0, Justify::Right, 10, BoxNone, 0 });
        // A position of -1 follows on from the previous stop: the first starts at the left margin
        // (1.0), the third at 3.0 + 1.5 = 4.5, since the second field is the stop's width.
        QCOMPARE(canvas.tabPosition(0), 1.0);
        QCOMPARE(canvas.tabPosition(1), 3.0);
        QCOMPARE(canvas.tabPosition(2), 4.5);

        // The tabs are set again inside print because generate runs on the new canvas c2, not on
        // the one set up above.
        struct TabLayout : LinesLayout
        {
            void print(ReportCanvas &c) override
            {
                c.setFont(MakeFontSetup(QStringLiteral("Arial"), 12));
                c.setTab({ -1, 1.0, Justify::Left, 5, BoxNone, 0 });
                c.setTab({ 3.0, 1.5, Justify::Center, 0, BoxAll, 20 });
                c.setTab({ -1, 2.0, Justify::Right, 10, BoxNone, 0 });
                // Text after the leading tab goes into the first stop, so A, B and C each fill one
                // stop.
                c.print(QStringLiteral("\tA\tB\tC"));
                c.newLine();
                // Too wide: the left-justified text is cut, the number not.
                c.print(
                    QStringLiteral("\tThis text is far too long for one inch\t\t1234567890123456789012345"));
            }
        } tabs;
        ReportCanvas c2;
        auto snapshot = c2.generate(tabs, QStringLiteral("Tabs"));
        QVERIFY(snapshot.ok());
        const auto &ops = snapshot->pages.at(0).ops;
        std::vector<const DrawOp *> texts;
        int lines = 0;
        int shades = 0;
        for (const DrawOp &op : ops) {
            // The footer inherited from LinesLayout is skipped, so the tab texts sit at indexes 0
            // to 4.
            if (op.kind == DrawOp::Kind::Text && op.text != QStringLiteral("Page 1"))
                texts.push_back(&op);
            lines += op.kind == DrawOp::Kind::Line;
            shades += op.kind == DrawOp::Kind::Rect && op.shade == 20;
        }
        QCOMPARE(int(texts.size()), 5);
        QVERIFY(QStringLiteral("This text is far too long for one inch").startsWith(texts[3]->text));
        // The cut text has to fit the one-inch stop less its 0.05-inch inner margin.
        QVERIFY(texts[3]->text.size() < 30 && texts[3]->w <= 1.0 - 0.05 + 1e-9);
        QCOMPARE(texts[4]->text, QStringLiteral("1234567890123456789012345"));
        QCOMPARE(texts[0]->x, c2.marginLeft() + 0.05); // left, inner margin
        QVERIFY(qAbs(texts[1]->x + texts[1]->w / 2 - 3.75) < 1e-9); // centred in 3 .. 4.5
        QVERIFY(qAbs(texts[2]->x + texts[2]->w - (6.5 - 0.1)) < 1e-9); // right, inner margin
        // The boxed stop draws four sides on each of the two rows: 8 lines, and one shaded Rect
        // per row.
        QCOMPARE(lines, 8);
        QCOMPARE(shades, 2);
    }

    // A chord stands over the lyric character at its own position, measured
    // in the lyric font; past the lyric's end "C" characters take the width.
    void chordsStandOverTheirCharacters()
    {
        ReportCanvas canvas;
        const TFontSetup lyric = MakeFontSetup(QStringLiteral("Arial"), 12);
        const auto placed
            = PlaceChords(canvas, QStringLiteral("G    D/F#      Em"), QStringLiteral("Grace so"), lyric);
        QCOMPARE(placed.size(), 3);
        QCOMPARE(placed[0].chord, QStringLiteral("G"));
        // Offsets are measured from the lyric's start in the lyric font's widths.
        QCOMPARE(placed[0].offset, 0.0);
        QCOMPARE(placed[1].chord, QStringLiteral("D/F#"));
        QCOMPARE(placed[1].offset, canvas.textWidth(QStringLiteral("Grace")));
        // Em sits at character 15, so the 8-character lyric is extended with seven C's to reach
        // it.
        QCOMPARE(placed[2].offset, canvas.textWidth(QStringLiteral("Grace soCCCCCCC")));

        QString many;
        for (int i = 0; i < 45; ++i)
            many += QStringLiteral("A ");
        // 45 chords are given and the result stops at MaxChordsPerLine; an empty lyric is allowed
        // and places every chord by C widths.
        QCOMPARE(PlaceChords(canvas, many, QString(), lyric).size(), MaxChordsPerLine);
    }

    // The shared dataset of the song reports loads whole, its chord links
    // naming diagrams of the chord table.
    void reportFixtureLoads()
    {
        // The empty dataset from init is dropped before the shared report fixture opens in its
        // place.
        m_fx.reset();
        m_fx = std::make_unique<DatasetFixture>();
        m_fx->openReportFixture(QStringLiteral("fixture"));
        QCOMPARE(m_fx->songCount(), 5);
        // Each chord link must join a row of KLChords; 14 links are expected.
        QCOMPARE(m_fx->count("SELECT COUNT(*) FROM KLSngCrd L JOIN KLChords C ON C.UID = L.ChordID"), 14);
        // Lyrics are stored with CRLF breaks, 21 of them in song 1.
        QCOMPARE(
            m_fx->rows("SELECT LYRICS FROM KLSongs WHERE SONGID = 1")[0][0].toString().count("\r\n"), 21);
    }

    void wrapping()
    {
        ReportCanvas canvas;
        setUpSection(canvas, 10);
        // Exactly two words wide, so the third word must wrap onto a second line.
        const double width = canvas.textWidth(QStringLiteral("aaaa bbbb"));
        QCOMPARE(canvas.wrap(QStringLiteral("aaaa bbbb cccc"), width),
            QStringList({ QStringLiteral("aaaa bbbb"), QStringLiteral("cccc") }));
        // Explicit newlines always break, and the blank line between them stays as an empty entry.
        QCOMPARE(canvas.wrap(QStringLiteral("one\n\ntwo"), 5), QStringList({ "one", "", "two" }));
        // A word wider than the width is broken, never lost.
        const QStringList pieces = canvas.wrap(QStringLiteral("abcdefghijklmnop"), width / 2);
        QVERIFY(pieces.size() > 1);
        // Joining the pieces restores the word, so nothing is dropped or doubled at a break.
        QCOMPARE(pieces.join(QString()), QStringLiteral("abcdefghijklmnop"));
    }

    void pagesFollowTheHandlers()
    {
        ReportCanvas canvas;
        struct Sized : LinesLayout
        {
            // beforePrint sets up the page before anything is drawn, giving a five-line section.
            void beforePrint(ReportCanvas &c) override { setUpSection(c, 5); }
        } sized;
        sized.lines = 12;
        sized.headerText = QStringLiteral("Head");
        auto snapshot = canvas.generate(sized, QStringLiteral("Lines"));
        QVERIFY(snapshot.ok());
        // A header line and four body lines a page: 12 lines on 3 pages.
        QCOMPARE(int(snapshot->pages.size()), 3);
        const auto texts = [&](int page) {
            QStringList t;
            for (const DrawOp &op : snapshot->pages.at(size_t(page)).ops)
                t << op.text;
            return t.join(QLatin1Char('|'));
        };
        QCOMPARE(texts(0), QStringLiteral("Head|Line 1|Line 2|Line 3|Line 4|Page 1"));
        QCOMPARE(texts(2), QStringLiteral("Head|Line 9|Line 10|Line 11|Line 12|Page 3"));
    }

    void cancelStopsWithinAPage()
    {
        LinesLayout layout;
        // Far more lines than fit on a few pages, so only cancelling can end generation quickly.
        layout.lines = 100000;
        ReportCanvas canvas;
        int calls = 0;
        // The callback gets a page number, and returning false cancels; here it allows pages below
        // 2.
        auto snapshot = canvas.generate(layout, QStringLiteral("Long"), [&](int page) {
            ++calls;
            return page < 2;
        });
        QVERIFY(!snapshot.ok());
        QCOMPARE(snapshot.error().code, Error::Code::Cancelled);
        // Generation stops soon after the callback first refuses, long before all 100000 lines are
        // laid out.
        QVERIFY(calls < 10);
    }

    void snapshotFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QByteArray good = "CantoraReportSnapshot 1\ntitle T\nfont 10.00 B 000000 Arial\npage 8.5 11\n";
        QTest::newRow("not a snapshot")
            << QByteArray("PK\x03\x04junk") << "This file is not a Cantora report snapshot.";
        // An empty file gets the same message as any bytes without the snapshot header.
        QTest::newRow("empty") << QByteArray() << "This file is not a Cantora report snapshot.";
        // A higher format number gets its own message naming that number rather than being
        // reported as damage.
        QTest::newRow("later version")
            << QByteArray("CantoraReportSnapshot 7\n")
            << "This report snapshot is in format 7, which this version of Cantora "
               "cannot read.";
        QTest::newRow("unknown line") << good + "Z 1 2\n"
                                      << "The report snapshot is damaged at line 5.";
        // The file defines a single font, so a text op naming another font index is damage.
        QTest::newRow("font index out of range") << good + "T 1 1 1 4 x\n"
                                                 << "The report snapshot is damaged at line 5.";
        // NaN is rejected like any other value that is not a number.
        QTest::newRow("not a number") << good + "L 1 1 nan 2 1\n"
                                      << "The report snapshot is damaged at line 5.";
        QTest::newRow("shade out of range") << good + "R 1 1 1 1 0 400\n"
                                            << "The report snapshot is damaged at line 5.";
        QTest::newRow("op before page") << QByteArray("CantoraReportSnapshot 1\nL 1 1 2 2 1\n")
                                        << "The report snapshot is damaged at line 2.";
        // Only known backslash escapes are accepted in text; an unknown one marks the line as
        // damaged.
        QTest::newRow("bad escape") << good + "T 1 1 1 0 a\\q\n"
                                    << "The report snapshot is damaged at line 5.";
    }
    void snapshotFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        // Parses in memory; each data row must fail with exactly its own message.
        const auto parsed = ParseSnapshot(bytes);
        QVERIFY(!parsed.ok());
        QCOMPARE(parsed.error().message, message);
    }

    void snapshotRoundTrip()
    {
        ReportSnapshot snapshot;
        snapshot.title = QStringLiteral("Round trip");
        // A fractional size, several style flags and a colour, so the round trip checks more than
        // a name and a whole-number size.
        SnapshotFont font { QStringLiteral("Times New Roman"), 11.5, true, true, true, false, 0x336699 };
        // fontIndex registers the font in the snapshot and returns the index that ops refer to.
        const int f = snapshot.fontIndex(font);
        // A landscape size, so any swap of width and height shows up in the text comparison.
        ReportPage page { QSizeF(11, 8.5), {} };
        DrawOp text;
        text.x = 1.25;
        text.y = 2.5;
        text.w = 1;
        text.font = f;
        // Tab, backslash, newline and non-ASCII characters, which a line-based format has to
        // escape or encode.
        text.text = QStringLiteral("Tab\there, \\back\\slash, new\nline, ünïcödé ♪");
        page.ops.push_back(text);
        DrawOp rect;
        rect.kind = DrawOp::Kind::Rect;
        rect.x = 1;
        rect.w = 2;
        rect.h = 0.2;
        rect.shade = 20;
        page.ops.push_back(rect);
        snapshot.pages.push_back(page);

        const QString file = m_fx->home().path() + QStringLiteral("/r.ndr");
        QVERIFY(WriteSnapshotFile(file, snapshot).ok());
        const auto read = ReadSnapshotFile(file);
        QVERIFY2(read.ok(), qPrintable(read.ok() ? QString() : read.error().message));
        // SnapshotText gives the serialized form, so equal text means nothing was lost; the text
        // and font are also compared directly.
        QCOMPARE(SnapshotText(*read), SnapshotText(snapshot));
        QCOMPARE(read->pages.at(0).ops.at(0).text, text.text);
        QCOMPARE(read->fonts.at(0), font);
    }

    void calculateUsage()
    {
        // Journaling is switched on, so the later count proves CalculateUsage adds no journal rows
        // even then.
        settings().mysql.journalChanges = true;
        const qint64 used = postSong({ { "TITLE", "Used" } });
        const qint64 early = postSong({ { "TITLE", "Early" }, { "INTRODUCED", QDate(2020, 1, 5) },
            { "LASTUSED", QDate(2027, 3, 1) }, { "TIMESUSED", 9 } });
        const qint64 idle
            = postSong({ { "TITLE", "Idle" }, { "TIMESUSED", 4 }, { "LASTUSED", QDate(2026, 2, 1) } });
        const qint64 s1 = set(QStringLiteral("2026-03-01"), true);
        const qint64 s2 = set(QStringLiteral("2026-04-01"), true);
        const qint64 s3 = set(QStringLiteral("2026-05-01"), true);
        const qint64 off = set(QStringLiteral("2026-06-01"), false);
        const qint64 outside = set(QStringLiteral("2025-01-01"), true);
        for (const qint64 s : { s1, s2, s3, off, outside })
            item(s, used);
        item(s2, early);
        item(s2, early); // twice in one set counts twice
        // Journal rows made by the posts above are cleared, so the later count sees only what
        // CalculateUsage adds.
        QVERIFY(db().exec(QStringLiteral("DELETE FROM KLJournal")).ok());
        // UPDATED before the run, compared afterwards to show the stamp is left untouched.
        const QVariant stamp = songRow(used).value(3);
        // The spy is attached before the run, so it catches the change notices that CalculateUsage
        // emits.
        QSignalSpy changed(&db(), &engine::Database::tableChanged);

        QList<int> percents;
        // The period holds the four sets dated within it; the set named outside falls before it,
        // and the callback collects progress percentages.
        auto result
            = CalculateUsage(db(), QDate(2026, 1, 1), QDate(2026, 12, 31), [&](int p) { percents << p; });
        QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error().message));
        // Two results, matching the two songs that appear in counted sets within the period.
        QCOMPARE(int(result->size()), 2);
        QCOMPARE(percents.last(), 100);

        // Three counted sets in the period; the uncounted and the earlier
        // one do not count. An empty INTRODUCED takes the first use.
        QCOMPARE(songRow(used).value(0).toInt(), 3);
        // INTRODUCED becomes the date of the earliest counted set in the period, the first set.
        QCOMPARE(songRow(used).value(1).toDate(), QDate(2026, 3, 1));
        // LASTUSED is the latest counted set; the uncounted set dated after it is ignored.
        QCOMPARE(songRow(used).value(2).toDate(), QDate(2026, 5, 1));
        // First use only moves earlier, last use only later.
        QCOMPARE(songRow(early).value(0).toInt(), 2);
        QCOMPARE(songRow(early).value(1).toDate(), QDate(2020, 1, 5));
        QCOMPARE(songRow(early).value(2).toDate(), QDate(2027, 3, 1));
        // Unused in the period: count 0, dates kept.
        QCOMPARE(songRow(idle).value(0).toInt(), 0);
        QCOMPARE(songRow(idle).value(2).toDate(), QDate(2026, 2, 1));
        // No stamps, no journal, and open views hear of the change.
        QCOMPARE(songRow(used).value(3), stamp);
        QCOMPARE(m_fx->count(QStringLiteral("SELECT COUNT(*) FROM KLJournal")), 0);
        QVERIFY(!changed.isEmpty());
        // Switched back off so the setting does not carry into later tests.
        settings().mysql.journalChanges = false;
    }

    void ccliReport()
    {
        const qint64 a
            = postSong({ { "TITLE", "Amazing Grace" }, { "AUTHOR", "John Newton" }, { "CCLINR", "22025" } });
        const qint64 b = postSong({ { "TITLE", "Blessed Be" }, { "CCLINR", "3798438" } });
        const qint64 c = postSong({ { "TITLE", "Counted Nowhere" }, { "CCLINR", "1" } });
        const qint64 s1 = set(QStringLiteral("2026-03-01"), true);
        const qint64 s2 = set(QStringLiteral("2026-04-01"), false); // counts here all the same
        const qint64 before = set(QStringLiteral("2025-12-31"), true);
        item(s1, a, { 1, 1, 0, 0, 0 });
        item(s2, a, { 0, 1, 2, 0, 1 });
        // A set before the period: all its counts are left out.
        item(before, a, { 5, 5, 5, 5, 5 });
        item(s2, b, { 0, 0, 0, 1, 0 });
        item(s1, c); // all counts 0: not listed

        auto rows = CCLIReportRows(db(), QDate(2026, 1, 1), QDate(2026, 12, 31));
        QVERIFY2(rows.ok(), qPrintable(rows.ok() ? QString() : rows.error().message));
        QCOMPARE(int(rows->size()), 2);
        QCOMPARE(rows->at(0).title, QStringLiteral("Amazing Grace"));
        // Sums over s1 and s2: single 1 + 0, projection 1 + 1, print 0 + 2, arrange 0, recording 0
        // + 1.
        QCOMPARE((QList<qint64> { rows->at(0).single, rows->at(0).projection, rows->at(0).print,
                     rows->at(0).arrange, rows->at(0).recording }),
            (QList<qint64> { 1, 2, 2, 0, 1 }));

        Settings::CCLIReport setup;
        ReportCanvas canvas;
        CCLIReportLayout layout(Settings::DefaultReport(), setup, *rows);
        layout.printedAt = kPrinted;
        auto snapshot = canvas.generate(layout, QStringLiteral("CCLI Report"));
        QVERIFY(snapshot.ok());
        // Compared with the stored ccli golden snapshot, so any change in what the layout draws
        // shows up here.
        compareGolden(*snapshot, QStringLiteral("ccli"));
    }

    void fitColumnWidths_data()
    {
        QTest::addColumn<QList<double>>("widths");
        QTest::addColumn<double>("room");
        // -1 means there is no flexible column.
        QTest::addColumn<int>("flexible");
        QTest::addColumn<QList<double>>("fitted");
        // A total of 3 fits a room of 3 exactly, so the widths stay as they are.
        QTest::newRow("fits: kept") << QList<double> { 1, 2 } << 3.0 << -1 << QList<double> { 1, 2 };
        QTest::newRow("too wide: in proportion")
            << QList<double> { 1, 3 } << 2.0 << -1 << QList<double> { 0.5, 1.5 };
        QTest::newRow("the flexible column gives up the overflow")
            << QList<double> { 0.6, 3.3, 0.6 } << 4.27 << 1 << QList<double> { 0.6, 3.07, 0.6 };
        QTest::newRow("a flexible column kept at its minimum: in proportion")
            << QList<double> { 1, 1.5, 1 } << 2.0 << 1 << QList<double> { 2 / 3.5, 3 / 3.5, 2 / 3.5 };
        // Zero room scales every column to 0.
        QTest::newRow("no room") << QList<double> { 1, 1 } << 0.0 << -1 << QList<double> { 0, 0 };
    }
    void fitColumnWidths()
    {
        QFETCH(QList<double>, widths);
        QFETCH(double, room);
        QFETCH(int, flexible);
        QFETCH(QList<double>, fitted);
        const std::vector<double> result
            = FitColumnWidths(std::vector<double>(widths.begin(), widths.end()), room, flexible);
        QCOMPARE(qsizetype(result.size()), fitted.size());
        for (qsizetype i = 0; i < fitted.size(); ++i)
            QVERIFY2(
                qAbs(result[size_t(i)] - fitted[i]) < 1e-9, qPrintable(QString::number(result[size_t(i)])));
    }

    // The table stays inside the margins on every paper: the title column
    // narrows, the figures keep their width.
    void ccliReportFitsTheMargins_data()
    {
        QTest::addColumn<QSizeF>("paper");
        QTest::addColumn<double>("margin");
        QTest::addColumn<double>("titleWidth");
        // 8.5 less two 0.5 margins leaves 7.5; the fixed columns take 4.2, so 3.3 is left for the
        // title.
        QTest::newRow("Letter") << QSizeF(8.5, 11) << 0.5 << 3.3;
        // A4 width converted from millimetres, with the same 4.2 inches of fixed columns taken
        // off.
        QTest::newRow("A4") << QSizeF(210 / 25.4, 297 / 25.4) << 0.5 << 210 / 25.4 - 1 - 4.2;
        // 8.5 less two 1-inch margins, less 4.2, leaves 2.3.
        QTest::newRow("Letter, wide margins") << QSizeF(8.5, 11) << 1.0 << 2.3;
    }
    void ccliReportFitsTheMargins()
    {
        QFETCH(QSizeF, paper);
        QFETCH(double, margin);
        QFETCH(double, titleWidth);
        // A title long enough to need narrowing, and a three-digit figure whose box can be found
        // by its text.
        std::vector<CCLIReportRow> rows { { 1, QStringLiteral("22025"),
            QStringLiteral("Amazing Grace, a title long enough to be cut"), QStringLiteral("John Newton"), 1,
            22, 333, 4, 5 } };
        Settings::CCLIReport setup;
        setup.margins.left = margin;
        setup.margins.right = margin;
        ReportCanvas canvas;
        canvas.setPaperSize(paper);
        CCLIReportLayout layout(Settings::DefaultReport(), setup, rows);
        layout.printedAt = kPrinted;
        auto snapshot = canvas.generate(layout, QStringLiteral("CCLI Report"));
        QVERIFY(snapshot.ok());
        const ReportPage &page = snapshot->pages.at(0);
        const double right = paper.width() - margin;
        double rightmost = 0;
        for (const DrawOp &op : page.ops) {
            // Lines have two x ends; every other op ends at x + w.
            const double end = op.kind == DrawOp::Kind::Line ? std::max(op.x, op.x2) : op.x + op.w;
            rightmost = std::max(rightmost, end);
        }
        QVERIFY2(rightmost <= right + 1e-6, qPrintable(QStringLiteral("%1 > %2").arg(rightmost).arg(right)));
        // The last box ends on the right margin; the title box holds the rest.
        QVERIFY2(rightmost >= right - 1e-6, qPrintable(QString::number(rightmost)));
        const DrawOp *rec = FindText(page, QStringLiteral("Rec."));
        const DrawOp *figure = FindText(page, QStringLiteral("333"));
        QVERIFY(rec && figure);
        // The Rec. heading is centred in a box 0.6 inch wide that ends on the right margin.
        QVERIFY(qAbs(rec->x + rec->w / 2 - (right - 0.3)) < 1e-6);
        const DrawOp *useOnly = FindText(page, QStringLiteral("Use Only"));
        QVERIFY(useOnly);
        // Use Only is centred in the box after the 0.6-inch first column and the title column; on
        // Letter that is 0.5 + 0.6 + 3.3 + 0.3 = 4.7.
        QVERIFY(qAbs(useOnly->x + useOnly->w / 2 - (margin + 0.6 + titleWidth + 0.3)) < 1e-6);
    }

    void ccliReportRepeatsHeadingsOnEveryPage()
    {
        std::vector<CCLIReportRow> rows;
        // 120 rows, enough to fill at least two pages.
        for (int i = 1; i <= 120; ++i)
            rows.push_back({ i, QString::number(1000 + i),
                QStringLiteral("Song %1").arg(i, 3, 10, QLatin1Char('0')), QString(), i, 0, 0, 0, 0 });
        ReportCanvas canvas;
        CCLIReportLayout layout(Settings::DefaultReport(), Settings::CCLIReport(), rows);
        layout.printedAt = kPrinted;
        auto snapshot = canvas.generate(layout, QStringLiteral("CCLI Report"));
        QVERIFY(snapshot.ok());
        QVERIFY(snapshot->pages.size() >= 2);
        int songs = 0;
        for (size_t p = 0; p < snapshot->pages.size(); ++p) {
            QStringList texts;
            double lowest = 0;
            for (const DrawOp &op : snapshot->pages[p].ops) {
                if (op.kind != DrawOp::Kind::Text)
                    continue;
                texts << op.text;
                // Counted across all pages; a total of 120 shows no row is dropped or repeated at
                // a page break.
                songs += op.text.startsWith(QStringLiteral("Song "));
                // Footer texts are left out of the lowest body position.
                if (!op.text.startsWith(QStringLiteral("Page"))
                    && !op.text.startsWith(QStringLiteral("Printed"))
                    && !op.text.startsWith(QStringLiteral("Date")))
                    lowest = std::max(lowest, op.y);
            }
            QVERIFY(texts.contains(QStringLiteral("CCLI Report")));
            QVERIFY(texts.contains(QStringLiteral("Title/Author")));
            QVERIFY(texts.contains(QStringLiteral("Page %1").arg(p + 1)));
            QVERIFY(texts.contains(QStringLiteral("Printed by Cantora")));
            // The body stays above the footer band.
            QVERIFY(lowest <= 11 - 0.5 - 0.5 + 1e-9);
        }
        QCOMPARE(songs, 120);
    }

    void gridPrint()
    {
        // An invalid date prints as empty.
        QCOMPARE(GridPrintValue(QVariant(QDate()), true), QString());
        // Booleans print as True or False.
        QCOMPARE(GridPrintValue(QVariant(true), false), QStringLiteral("True"));
        QCOMPARE(GridPrintValue(QVariant(false), false), QStringLiteral("False"));
        QCOMPARE(GridPrintValue(QVariant(qint64(42)), false), QStringLiteral("42"));
        QCOMPARE(GridPrintValue(QVariant(2.5), false), QStringLiteral("2.5"));
        // A midnight time prints as empty.
        QCOMPARE(GridPrintValue(QVariant(QTime(0, 0)), false), QString());
        // An empty string list prints as empty.
        QCOMPARE(GridPrintValue(QVariant(QStringList()), false), QString());

        GridPrintSource source;
        source.title1 = QStringLiteral("Song Manager");
        source.title2 = QStringLiteral("All songs");
        source.columns = { { QStringLiteral("Title"), 3, Justify::Left },
            { QStringLiteral("Key"), 0.5, Justify::Center }, { QStringLiteral("Used"), 10, Justify::Right } };
        source.rowCount = 3;
        // Called with row indexes from 0, so row 0 becomes Song 1.
        source.row = [](int row) {
            return QStringList { QStringLiteral("Song %1").arg(row + 1), QStringLiteral("G"),
                QString::number(row) };
        };
        ReportCanvas canvas;
        GridPrintLayout layout(Settings::DefaultReport(), source);
        layout.printedAt = kPrinted;
        auto snapshot = canvas.generate(layout, source.title1);
        QVERIFY(snapshot.ok());
        // Compared with the stored gridprint golden snapshot.
        compareGolden(*snapshot, QStringLiteral("gridprint"));
    }

    // Every writer's file read back.
    void writers()
    {
        std::vector<CCLIReportRow> rows { { 1, QStringLiteral("22025"), QStringLiteral("Amazing Grace"),
                                              QStringLiteral("John Newton"), 1, 2, 3, 4, 5 },
            { 2, QStringLiteral("77"), QStringLiteral("Ämne & <Tags>"), QString(), 0, 1, 0, 0, 0 } };
        ReportCanvas canvas;
        CCLIReportLayout layout(Settings::DefaultReport(), Settings::CCLIReport(), rows);
        layout.printedAt = kPrinted;
        auto snapshot = canvas.generate(layout, QStringLiteral("CCLI Report"));
        QVERIFY(snapshot.ok());
        const QString dir = m_fx->home().newFolder(QStringLiteral("out"));

        const QString pdf = dir + QStringLiteral("/r.pdf");
        QVERIFY(WritePdf(pdf, *snapshot).ok());
        const QString pdfText = PdfText(pdf);
        // The PDF's extracted text keeps the CCLI number, title/author and the five counts in row
        // order.
        QVERIFY2(pdfText.contains(QRegularExpression(
                     QStringLiteral("22025\\s+Amazing Grace/John Newton\\s+1\\s+2\\s+3\\s+4\\s+5"))),
            qPrintable(pdfText));
        // A missing author still leaves the slash after the title.
        QVERIFY(pdfText.contains(QStringLiteral("Ämne & <Tags>/")));
        QVERIFY(pdfText.contains(QStringLiteral("Printed by Cantora")));
        // Every font embedded (the "emb" column, fifth from the end).
        const QStringList fonts = run(QStringLiteral("pdffonts"), { pdf }).split(QLatin1Char('\n')).mid(2);
        QVERIFY(fonts.join(QString()).contains(QStringLiteral("LiberationSans")));
        for (const QString &line : fonts) {
            const QStringList cells = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            QVERIFY2(
                line.isEmpty() || cells.value(cells.size() - 5) == QStringLiteral("yes"), qPrintable(line));
        }

        const QString text = dir + QStringLiteral("/r.txt");
        QVERIFY(WriteText(text, *snapshot).ok());
        QFile t(text);
        QVERIFY(t.open(QIODevice::ReadOnly));
        const QString plain = QString::fromUtf8(t.readAll());
        // The plain-text writer lays a row out as a single line, with columns separated by runs of
        // spaces.
        QVERIFY2(plain.contains(QRegularExpression(
                     QStringLiteral("\\n22025 +Amazing Grace/John Newton +1 +2 +3 +4 +5\\n"))),
            qPrintable(plain));
        // The plain text ends with a form feed and a newline after the last page.
        QVERIFY(plain.endsWith(QStringLiteral("\f\n")));

        const QString html = dir + QStringLiteral("/r.htm");
        QVERIFY(WriteHtml(html, *snapshot).ok());
        QFile h(html);
        QVERIFY(h.open(QIODevice::ReadOnly));
        const QString markup = QString::fromUtf8(h.readAll());
        // HTML escapes &, < and > in text.
        QVERIFY(markup.contains(QStringLiteral(">Ämne &amp; &lt;Tags&gt;/</span>")));
        QVERIFY(markup.contains(QStringLiteral(">Amazing Grace/John Newton</span>")));
        // Box ops are written as rect elements.
        QVERIFY(markup.contains(QStringLiteral("<rect ")));

        const QString rtf = dir + QStringLiteral("/r.rtf");
        QVERIFY(WriteRtf(rtf, *snapshot).ok());
        QFile r(rtf);
        QVERIFY(r.open(QIODevice::ReadOnly));
        const QByteArray rich = r.readAll();
        QVERIFY(rich.startsWith("{\\rtf1"));
        // Balanced braces serve as a basic check that the RTF groups are well formed.
        QCOMPARE(rich.count('{'), rich.count('}'));
        QVERIFY(rich.contains(" Amazing Grace/John Newton\\par}"));
        QVERIFY(rich.contains(" \\u196?mne & <Tags>/\\par}"));

        const QString xlsx = dir + QStringLiteral("/r.xlsx");
        QVERIFY(WriteXlsx(xlsx, *snapshot).ok());
        // unzip -p streams the shared-strings part of the xlsx package to standard output.
        const QString strings = run(
            QStringLiteral("unzip"), { QStringLiteral("-p"), xlsx, QStringLiteral("xl/sharedStrings.xml") });
        QVERIFY2(strings.contains(QStringLiteral("Amazing Grace/John Newton")), qPrintable(strings));
        // The spreadsheet's strings are XML-escaped like the HTML.
        QVERIFY(strings.contains(QStringLiteral("Ämne &amp; &lt;Tags&gt;/")));
    }

    void failedWriteKeepsTheOldFile()
    {
        ReportSnapshot snapshot;
        // A snapshot with one empty page is enough for each writer to attempt a write.
        snapshot.pages.push_back({});
        const QString dir = m_fx->home().newFolder(QStringLiteral("out"));
        const QString target = dir + QStringLiteral("/taken");
        // A directory sits at the target path, so every write to it has to fail.
        QVERIFY(QDir(dir).mkdir(QStringLiteral("taken")));
        // Every export format is tried in turn; a failure message names the format's extension.
        for (const ExportFormatInfo &info : ExportFormats()) {
            const Status s = WriteReport(target, snapshot, info.format);
            QVERIFY2(!s.ok(), qPrintable(info.extension));
            // After each failed write the directory is still there, neither replaced nor removed.
            QVERIFY(QFileInfo(target).isDir());
        }
    }
};

// Expands to a main that runs initTestCase once, then init, each test slot per data row, and
// cleanup.
QTEST_MAIN(TestReports)
#include "tst_reports.moc"
