/*
 * Tests MakeSetList, which lays out a set's songs, text items, header, members and notes as
 * drawing operations on letter-size pages in a ReportSnapshot. init opens the report fixture
 * dataset and keeps its folder for the command-line test. make builds a snapshot with the given
 * settings and returns an empty one on failure, and longSet adds a set with many items to the
 * fixture. Helpers find text ops by their content or by a shared baseline, so the tests compare
 * rows of cells, x positions in inches, fonts and heading lines. Golden files pin the full layout,
 * and the klcli print command is run as a separate process.
 */
#include "core/reports/reportwriters.h"
#include "core/reports/setlist.h"

#include "core/shell/log.h"
#include "core/shell/settings.h"
#include "core/storage/dataset.h"
#include "engine/database.h"

#include "support/datasetfixture.h"
#include "support/goldens.h"

#include <QtTest>

using namespace reports;

namespace {

// Page size in inches. The x and y values the tests compare are in inches too, with 0.5 as the
// left and top margin.
const QSizeF kLetter(8.5, 11);

// Collects every page's texts in page order so a test can count how often a text was printed.
QStringList allTexts(const ReportSnapshot &snapshot)
{
    QStringList list;
    for (const ReportPage &page : snapshot.pages)
        list << PageTexts(page);
    return list;
}

// The first text op that reads text, on any page.
const DrawOp *textOp(const ReportSnapshot &snapshot, const QString &text)
{
    for (const ReportPage &page : snapshot.pages)
        if (const DrawOp *op = FindText(page, text))
            return op;
    return nullptr;
}

// Texts printed on the same baseline as op, from left to right.
QStringList row(const ReportPage &page, const DrawOp &op)
{
    // Ops count as one row when their y values differ by less than 1e-6. The cells are then sorted
    // by x, so the list reads left to right.
    std::vector<const DrawOp *> cells;
    for (const DrawOp &other : page.ops)
        if (other.kind == DrawOp::Kind::Text && qAbs(other.y - op.y) < 1e-6)
            cells.push_back(&other);
    std::sort(cells.begin(), cells.end(), [](const DrawOp *a, const DrawOp *b) { return a->x < b->x; });
    QStringList list;
    for (const DrawOp *cell : cells)
        list << cell->text;
    return list;
}

// Counts the lines drawn with pen 2. The tests expect one of them on a page that shows the column
// headings and none on a continuation page.
int pen2Lines(const ReportPage &page)
{
    return int(std::count_if(page.ops.begin(), page.ops.end(),
        [](const DrawOp &op) { return op.kind == DrawOp::Kind::Line && op.pen == 2; }));
}

} // namespace

class TestSetList : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DatasetFixture> m_fx;
    QString m_folder;

    engine::Database &db() { return *m_fx->db(); }

    // The set list settings with a free-text font that tells itself apart.
    static Settings::SetList setup()
    {
        // An italic Times New Roman free-text font sets text items and missing-song rows apart
        // from song titles, which print in Arial.
        Settings::SetList s;
        s.freeTextFont = MakeFontSetup(QStringLiteral("Times New Roman"), 12, false);
        s.freeTextFont.italic = true;
        return s;
    }

    // On failure this logs the message and returns a snapshot with no pages, so the caller's page
    // checks fail.
    ReportSnapshot make(qint64 setId, const Settings::SetList &s = setup())
    {
        auto snapshot = MakeSetList(db(), setId, s, kLetter);
        if (!snapshot) {
            qWarning() << snapshot.message();
            return {};
        }
        return *snapshot;
    }

    // Set 3: items alternating the fixture's first two songs, and notes.
    qint64 longSet(int items, const QString &notes = QString())
    {
        // The set always gets id 3, leader 2 and a fixed date. Its item rows take ids from 101
        // upward.
        const qint64 id = 3;
        auto set = db().exec(QStringLiteral("INSERT INTO KLSets (SETID, SETDATE, DESCR, LEADERID, CNTUSAGE, "
                                            "NOTES) VALUES (:Id, '2027-01-03', 'Long', 2, TRUE, :Notes)"),
            { { "Id", id }, { "Notes", notes } });
        if (!set)
            qWarning() << set.message();
        for (int i = 1; i <= items; ++i) {
            // Positions run from 1 to items, and songs alternate through 1 + i % 2, so item 1 is
            // song 2 and item 2 is song 1. Every item has key C.
            auto item = db().exec(QStringLiteral("INSERT INTO KLSetSng (SETSNGID, SETID, LISTPOS, SONGID, "
                                                 "ISTEXT, THETEXT, PRIKEY) VALUES (:Uid, :Set, :Pos, :Song, "
                                                 "FALSE, '', 'C')"),
                { { "Uid", 100 + i }, { "Set", id }, { "Pos", i }, { "Song", 1 + i % 2 } });
            if (!item)
                qWarning() << item.message();
        }
        return id;
    }

    // Nothing printed runs into the bottom margin (with its half inch).
    static void staysInsideTheSection(const ReportSnapshot &snapshot)
    {
        // The bound is the 11-inch height minus the 0.5 margin minus the extra half inch, so no op
        // may lie lower than 10 inches.
        for (const ReportPage &page : snapshot.pages)
            for (const DrawOp &op : page.ops)
                QVERIFY2(op.y <= 11 - 0.5 - 0.5 + 1e-9, qPrintable(op.text));
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<DatasetFixture>();
        m_folder = m_fx->openReportFixture();
    }
    void cleanup() { m_fx.reset(); }

    // Copies stack the whole list down one page. Zero copies still gives one empty page, and a
    // list that runs onto a second page is printed once whatever the copy count.
    void copiesPerPage_data()
    {
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("items"); // 0: the fixture's set 1, else a long set
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("lists");
        QTest::newRow("three on one page") << 3 << 0 << 1 << 3;
        QTest::newRow("none: one empty page") << 0 << 0 << 1 << 0;
        QTest::newRow("a list past page 1 is not repeated") << 3 << 60 << 2 << 1;
    }
    void copiesPerPage()
    {
        QFETCH(int, copies);
        QFETCH(int, items);
        QFETCH(int, pages);
        QFETCH(int, lists);
        Settings::SetList s = setup();
        s.copiesPerPage = copies;
        // An item count of 0 uses the fixture's set 1; any other count builds set 3 through
        // longSet.
        const ReportSnapshot snapshot = make(items ? longSet(items) : 1, s);
        QCOMPARE(int(snapshot.pages.size()), pages);
        const QStringList all = allTexts(snapshot);
        QCOMPARE(int(all.count(QStringLiteral("Title"))), lists);
        QCOMPARE(
            int(all.count(items ? QStringLiteral("Date: 2027-01-03") : QStringLiteral("Date: 2026-12-20"))),
            lists);
        if (!items) {
            QCOMPARE(int(all.count(QStringLiteral("Amazing Grace"))), lists);
            // One copy under the other, each at the same distance.
            std::vector<double> dates;
            for (const DrawOp &op : snapshot.pages[0].ops)
                if (op.text.startsWith(QStringLiteral("Date: ")))
                    dates.push_back(op.y);
            for (size_t i = 2; i < dates.size(); ++i)
                QVERIFY(qAbs((dates[i] - dates[i - 1]) - (dates[1] - dates[0])) < 1e-6);
        } else {
            // Every item of the long set is printed exactly once, and the two titles together
            // account for all of them.
            QCOMPARE(
                int(all.count(QStringLiteral("Amazing Grace")) + all.count(QStringLiteral("Blessed Be"))),
                items);
        }
        staysInsideTheSection(snapshot);
    }

    // Where the title column starts for each choice of optional columns.
    void titleColumn_data()
    {
        // titleX is 0.5 with no optional column, 1.0 with only the key column and 2.0 with all of
        // them. cells lists the title's row in x order: number, key, time, title and roadmap.
        QTest::addColumn<bool>("numbers");
        QTest::addColumn<bool>("key");
        QTest::addColumn<bool>("time");
        QTest::addColumn<bool>("roadmap");
        QTest::addColumn<double>("titleX");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("all off: at the left margin")
            << false << false << false << false << 0.5 << QStringList { "Amazing Grace" };
        QTest::newRow("key only (the default)")
            << false << true << false << false << 1.0 << QStringList { "A", "Amazing Grace" };
        QTest::newRow("all on") << true << true << true << true << 2.0
                                << QStringList { "12", "A", "3/4", "Amazing Grace", "V1 V2 V1" };
    }
    void titleColumn()
    {
        QFETCH(bool, numbers);
        QFETCH(bool, key);
        QFETCH(bool, time);
        QFETCH(bool, roadmap);
        QFETCH(double, titleX);
        QFETCH(QStringList, cells);
        Settings::SetList s = setup();
        s.includeNumbers = numbers;
        s.includeKey = key;
        s.includeTime = time;
        s.includeRoadmap = roadmap;
        const ReportSnapshot snapshot = make(1, s);
        const DrawOp *title = textOp(snapshot, QStringLiteral("Amazing Grace"));
        QVERIFY(title);
        QCOMPARE(title->x, titleX);
        // The key is the one chosen for the set (A), not the song's own (G).
        QCOMPARE(row(snapshot.pages[0], *title), cells);
        const DrawOp *heading = textOp(snapshot, QStringLiteral("Title"));
        QVERIFY(heading);
        QCOMPARE(heading->x, titleX);
        QVERIFY(snapshot.fontOf(*heading).bold);
        // Exactly one pen-2 line is drawn, whichever columns are on.
        QCOMPARE(pen2Lines(snapshot.pages[0]), 1);
    }

    // A text item prints its text in the title column in the free-text font
    // with an empty number cell; an item whose song is gone is an empty row
    // with its key, and says so in the log.
    void textItemsAndMissingSongs()
    {
        // The observer gathers the log lines written while the report is built and is removed
        // straight after.
        QStringList logged;
        SetLogObserver([&logged](const QString &line) { logged << line; });
        Settings::SetList s = setup();
        s.includeNumbers = true;
        const ReportSnapshot snapshot = make(1, s);
        SetLogObserver({});

        const DrawOp *offering = textOp(snapshot, QStringLiteral("Offering"));
        QVERIFY(offering);
        // With numbers and the key on, the title column starts at 1.5, and the text item prints
        // there with no number cell beside it.
        QCOMPARE(offering->x, 1.5);
        QCOMPARE(snapshot.fontOf(*offering).face, QStringLiteral("Times New Roman"));
        QVERIFY(snapshot.fontOf(*offering).italic);
        QCOMPARE(row(snapshot.pages[0], *offering), QStringList { "Offering" });
        const DrawOp *song = textOp(snapshot, QStringLiteral("Amazing Grace"));
        QVERIFY(song);
        QCOMPARE(snapshot.fontOf(*song).face, QStringLiteral("Arial"));

        // Rows in list order: the gone song (99) prints only its key, E.
        QStringList keysAndTitles;
        // Collects the key and title cells, those at x 1.0 or more, from the first song row
        // downward, in drawing order.
        for (const DrawOp &op : snapshot.pages[0].ops)
            if (op.kind == DrawOp::Kind::Text && op.y > song->y - 1e-6 && op.x >= 1.0)
                keysAndTitles << op.text;
        QCOMPARE(keysAndTitles,
            (QStringList { "A", "Amazing Grace", "Offering", "A", "Blessed Be", "E", "D", "Long Song" }));
        // The only "E" printed is the missing song's key, which uses the free-text font and stands
        // alone on its row.
        const DrawOp *gone = textOp(snapshot, QStringLiteral("E"));
        QCOMPARE(snapshot.fontOf(*gone).face, QStringLiteral("Times New Roman"));
        QCOMPARE(row(snapshot.pages[0], *gone), QStringList { "E" });
        // The missing song is logged once.
        QCOMPARE(logged.filter(QStringLiteral("song 99")).size(), 1);
    }

    // A title or roadmap wider than its column goes on below, in its column.
    void longCellsWrap()
    {
        // Set 1 gets a long roadmap through song 1, and set 2 gets a long text in item row 6.
        const QString text
            = QStringLiteral("Psalm 23 read by the youth group, then a minute of silence before "
                             "the band comes back in for the last song of the morning");
        QVERIFY(db().exec(QStringLiteral("UPDATE KLSetSng SET THETEXT = :Text WHERE SETSNGID = 6"),
                        { { "Text", text } })
                    .ok());
        const QString roadmap = QStringLiteral("V1 C V2 C B C C Tag Tag Ending");
        QVERIFY(db().exec(QStringLiteral("UPDATE KLSongs SET ROADMAP = :Map WHERE SONGID = 1"),
                        { { "Map", roadmap } })
                    .ok());
        Settings::SetList s = setup();
        s.includeRoadmap = true;
        for (const qint64 setId : { 1, 2 }) {
            const ReportSnapshot snapshot = make(setId, s);
            // The roadmap column starts at 6.0 in set 1, and the title column at 1.0 holds the
            // text item in set 2.
            const double column = setId == 1 ? 6.0 : 1.0;
            const QString whole = setId == 1 ? roadmap : text;
            QStringList pieces;
            for (const DrawOp &op : snapshot.pages[0].ops) {
                if (op.kind != DrawOp::Kind::Text || qAbs(op.x - column) > 1e-6 || op.text == "Roadmap"
                    || op.text == "Title")
                    continue;
                // Every piece must end within 8.0, the page width less the 0.5 margin.
                QVERIFY2(op.x + op.w <= 8.0 + 1e-6, qPrintable(op.text));
                pieces << op.text;
            }
            if (setId == 1)
                pieces = pieces.mid(0, 2); // Amazing Grace's roadmap, then Blessed Be's
            // At least two pieces means the cell wrapped, and the joined pieces must start with
            // the whole original text.
            QVERIFY2(pieces.size() >= 2, qPrintable(pieces.join('|')));
            QCOMPARE(pieces.join(' ').left(whole.size()), whole);
        }
    }

    // The header lines come first in this order, and the leader line appears only when it is
    // enabled and the set has a leader.
    void headerBlock_data()
    {
        QTest::addColumn<qint64>("setId");
        QTest::addColumn<bool>("leader");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("set 1") << qint64(
            1) << true << QStringList { "Date: 2026-12-20", "Description: Advent 4", "Leader: Ann Lee" };
        QTest::newRow("leader left out")
            << qint64(1) << false << QStringList { "Date: 2026-12-20", "Description: Advent 4" };
        // No leader chosen: no leader line.
        QTest::newRow("set 2") << qint64(2) << true
                               << QStringList { "Date: 2026-12-27", "Description: Readings only" };
    }
    void headerBlock()
    {
        QFETCH(qint64, setId);
        QFETCH(bool, leader);
        QFETCH(QStringList, lines);
        Settings::SetList s = setup();
        s.includeLeader = leader;
        const QStringList printed = PageTexts(make(setId, s).pages.at(0));
        QCOMPARE(printed.mid(0, lines.size()), lines);
        // The "Key" column heading is the first text after the header block.
        QCOMPARE(printed.value(int(lines.size())), QStringLiteral("Key"));
    }

    // Sixty items run onto a second page, which gets no column headings and no pen-2 line.
    void headersAreNotRepeatedOnPage2()
    {
        Settings::SetList s = setup();
        s.includeNumbers = true;
        const ReportSnapshot snapshot = make(longSet(60), s);
        QCOMPARE(int(snapshot.pages.size()), 2);
        QVERIFY(PageTexts(snapshot.pages[0]).contains(QStringLiteral("Title")));
        QCOMPARE(pen2Lines(snapshot.pages[0]), 1);
        const QStringList second = PageTexts(snapshot.pages[1]);
        QVERIFY(!second.contains(QStringLiteral("Title")) && !second.contains(QStringLiteral("Key")));
        QCOMPARE(pen2Lines(snapshot.pages[1]), 0);
        // Page 2 goes on at its first line with the columns where they were.
        const DrawOp &first = snapshot.pages[1].ops.front();
        // Page 2 starts at the left margin within 0.2 inch of the top margin.
        QCOMPARE(first.x, 0.5);
        QVERIFY(first.y < 0.5 + 0.2);
        staysInsideTheSection(snapshot);
    }

    // Forty CRLF-separated notes after a 30-item set do not fit on page 1 and carry over to page
    // 2.
    void notesContinueOnANewPage()
    {
        QStringList notes;
        for (int i = 1; i <= 40; ++i)
            notes << QStringLiteral("Note %1").arg(i);
        Settings::SetList s = setup();
        s.includeNotes = true;
        // The notes are joined with CRLF, the line break the report splits them on.
        const ReportSnapshot snapshot = make(longSet(30, notes.join(QStringLiteral("\r\n"))), s);
        QCOMPARE(int(snapshot.pages.size()), 2);
        const QStringList first = PageTexts(snapshot.pages[0]);
        const QStringList second = PageTexts(snapshot.pages[1]);
        QVERIFY(first.contains(QStringLiteral("Note 1")));
        QVERIFY(second.contains(QStringLiteral("Note 40")));
        // Every note once, in order, the second page starting at its top.
        QCOMPARE((first + second).filter(QStringLiteral("Note ")), notes);
        // Page 2 begins with the first note that page 1 did not print.
        QCOMPARE(second.first(), notes.at(int(first.filter(QStringLiteral("Note ")).size())));
        QVERIFY(snapshot.pages[1].ops.front().y < 0.5 + 0.2);
        staysInsideTheSection(snapshot);
    }

    // Member names print at the left margin and roles at x 2.5, one member per row.
    void members()
    {
        Settings::SetList s = setup();
        s.includeMembers = true;
        const ReportSnapshot snapshot = make(1, s);
        const DrawOp *ann = textOp(snapshot, QStringLiteral("Ann Lee"));
        QVERIFY(ann);
        QCOMPARE(ann->x, 0.5);
        QCOMPARE(row(snapshot.pages[0], *ann), (QStringList { "Ann Lee", "Lead vocals" }));
        QCOMPARE(textOp(snapshot, QStringLiteral("Acoustic guitar"))->x, 2.5);

        // A member deleted since keeps the name stored with the set.
        QVERIFY(db().exec(QStringLiteral("DELETE FROM KLMember WHERE MEMBERID = 2")).ok());
        // Even after member 2 is deleted from KLMember, the report still prints that member's name
        // and role stored with the set.
        const ReportSnapshot later = make(1, s);
        const DrawOp *bob = textOp(later, QStringLiteral("Bob Stone"));
        QVERIFY(bob);
        QCOMPARE(row(later.pages[0], *bob), (QStringList { "Bob Stone", "Acoustic guitar" }));
    }

    void goldens()
    {
        Settings::SetList s = setup();
        compareGolden(make(1, s), QStringLiteral("setlist-default"));
        // The second golden turns on every optional part and uses orientation 1.
        s.includeNumbers = s.includeTime = s.includeRoadmap = s.includeMembers = s.includeNotes = true;
        s.margins.orientation = 1;
        const ReportSnapshot full = make(1, s);
        compareGolden(full, QStringLiteral("setlist-full"));
        // The full snapshot is also written to a PDF whose extracted text is compared with its own
        // golden.
        const QString pdf = m_fx->home().newFolder(QStringLiteral("out")) + QStringLiteral("/setlist.pdf");
        QVERIFY(WritePdf(pdf, full).ok());
        compareGoldenText(PdfText(pdf).toUtf8(), QStringLiteral("setlist-full-pdf"));
    }

    // A good run exits with 0. An unknown or non-numeric set id exits with 1, and a missing set id
    // exits with 2 and prints the usage text. Each expected message must appear in the error
    // output.
    void klcli_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("set 1") << QStringList { "1" } << 0 << QString();
        QTest::newRow("unknown set") << QStringList { "42" } << 1 << "There is no set with the number 42.";
        QTest::newRow("not a number") << QStringList { "first" } << 1 << "The SETID must be a number.";
        QTest::newRow("no set") << QStringList() << 2 << "usage: klcli print";
    }
    void klcli()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        // The test's own dataset is closed before the command runs against the same folder.
        CloseDataset();
        const QString out = m_fx->home().path() + QStringLiteral("/setlist.txt");
        const CliRun r = runCli(QStringList { "print", "--dataset", m_folder, "setlist" } + args
            + QStringList { "--format", "txt", "--out", out });
        QCOMPARE(r.exitCode, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // The output file exists only after a successful run.
        QCOMPARE(QFileInfo::exists(out), code == 0);
        if (code == 0) {
            QFile file(out);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            // In the text format the key and the title share one line, separated by spaces.
            QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\\nA +Amazing Grace\\n"))),
                qPrintable(text));
            QVERIFY(text.contains(QStringLiteral("Leader: Ann Lee")));
        }
    }
};

QTEST_MAIN(TestSetList)
#include "tst_setlist.moc"
