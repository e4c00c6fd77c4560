/*
 * Tests the lead sheet and overhead report layouts by running them through a ReportCanvas into a
 * ReportSnapshot and checking each page's draw operations: texts, positions in inches, fonts and
 * page counts. Songs come from the report fixture dataset, which init opens afresh for every slot
 * so database edits stay within one test, or are built from raw lines by song(). Small helpers
 * wrap layout construction and generation, and ChartLayout draws one chord diagram at a known spot
 * for the geometry checks. Further slots compare whole reports with stored goldens and run the
 * klcli print command against the same dataset.
 */
#include "core/reports/chordline.h"
#include "core/reports/leadsheet.h"
#include "core/reports/overhead.h"
#include "core/reports/reportwriters.h"

#include "core/shell/appglobals.h"
#include "core/shell/log.h"
#include "core/shell/settings.h"
#include "core/storage/dataset.h"
#include "engine/database.h"

#include "support/datasetfixture.h"
#include "support/goldens.h"

#include <QtTest>

using namespace reports;

namespace {

// Returns an empty snapshot when generation fails, so a failure shows up as missing pages in the
// calling test rather than here.
ReportSnapshot generate(ReportLayout &layout)
{
    ReportCanvas canvas;
    auto snapshot = canvas.generate(layout, QStringLiteral("Test"));
    return snapshot ? *snapshot : ReportSnapshot();
}

// Builds a lead sheet layout over the given songs, with default settings unless others are passed,
// and generates it.
ReportSnapshot leadSheet(std::vector<PrintSong> songs, const Settings::LeadSheets &setup = {},
    const Settings::General &general = {})
{
    LeadSheetLayout layout(setup, general, std::move(songs));
    return generate(layout);
}

// Joins the lines with CRLF as stored lyrics. Each line keeps its own first character: '.' for a
// chord line, a blank for words. songId is fixed at 1.
PrintSong song(const QString &title, const QStringList &lines)
{
    PrintSong s;
    s.songId = 1;
    s.title = title;
    s.lyrics = lines.join(QStringLiteral("\r\n"));
    return s;
}

// Draws one chart in a page of its own.
class ChartLayout : public ReportLayout
{
public:
    ChordDiagram chart;
    // Draws the chart with its corner at x 2, y 3 inches in 12-point Arial; chordDiagramGeometry
    // takes x0, y0 and the grid's top from these.
    void print(ReportCanvas &canvas) override
    {
        canvas.setFont(MakeFontSetup(QStringLiteral("Arial"), 12));
        PrintChordChart(canvas, chart, 2, 3);
    }
};

// Coordinates are doubles in inches, so equality is checked within 1e-6.
bool near(double a, double b) { return std::abs(a - b) < 1e-6; }

} // namespace

class TestLeadSheet : public QObject
{
    Q_OBJECT

private:
    // Recreated in init and dropped in cleanup, so each slot starts from the unchanged fixture.
    std::unique_ptr<DatasetFixture> m_fx;

    engine::Database &db() { return *m_fx->db(); }
    // A song id the dataset lacks yields a default PrintSong instead of failing here.
    PrintSong fixtureSong(qint64 id)
    {
        auto s = LoadPrintSong(db(), id);
        return s ? *s : PrintSong();
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<DatasetFixture>();
        m_fx->openReportFixture();
    }
    void cleanup()
    {
        // The log observer one slot sets captures a local list by reference, so it is cleared
        // before the fixture goes.
        SetLogObserver({});
        m_fx.reset();
    }

    // A song longer than a page: every page carries the title (with its
    // page from the second on) and the blocks at the foot.
    void twoPageLeadSheet()
    {
        Settings::LeadSheets setup;
        setup.includeRoadmap = true;
        // includeRoadmap is turned on so the roadmap line is one of the texts each page must
        // carry.
        const ReportSnapshot snapshot = leadSheet({ fixtureSong(3) }, setup);
        QVERIFY(snapshot.pages.size() >= 2);
        for (size_t p = 0; p < snapshot.pages.size(); ++p) {
            const QStringList shown = PageTexts(snapshot.pages[p]);
            // Page index 1 is titled "(Page 2)"; the suffix numbers from one and the first page
            // has none.
            const QString title
                = p == 0 ? QStringLiteral("Long Song") : QStringLiteral("Long Song (Page %1)").arg(p + 1);
            QCOMPARE(shown.value(0), title);
            QVERIFY2(shown.contains("Chords Used") && shown.contains("Roadmap: ")
                    && shown.contains("V1 V2 V3 V4 V5 V6 V7 V8"),
                qPrintable(shown.join('|')));
            for (const char *chord : { "D", "G", "A" })
                QVERIFY(shown.contains(chord));
        }
        // The page marker after verse 4 starts verse 5 on a page of its own.
        int verse5 = -1;
        // verse5 ends at the last page holding verse 5's first line. It must not be the first
        // page, and that page must not also hold the last line of verse 4.
        for (size_t p = 0; p < snapshot.pages.size(); ++p)
            if (PageTexts(snapshot.pages[p]).contains("Verse 5 line 1 of the long song goes here"))
                verse5 = int(p);
        QVERIFY(verse5 > 0);
        QVERIFY(
            !PageTexts(snapshot.pages[size_t(verse5)]).contains("Verse 4 line 8 of the long song goes here"));
    }

    // A chord line that would be the last line of a page or of a column goes
    // on with its words.
    void chordLineStaysWithItsWords_data()
    {
        QTest::addColumn<int>("columns");
        QTest::newRow("one column: next page") << 1;
        QTest::newRow("two columns: next column") << 2;
    }
    void chordLineStaysWithItsWords()
    {
        QFETCH(int, columns);
        Settings::LeadSheets setup;
        setup.nrColumns = columns;
        QStringList filler;
        // Two hundred filler lines are more than one column holds, so the probe's first column
        // fills up.
        for (int i = 1; i <= 200; ++i)
            filler << QStringLiteral(" line %1").arg(i);
        // How many lines the first column holds.
        const ReportSnapshot probe = leadSheet({ song("Fill", filler) }, setup);
        const DrawOp *first = FindText(probe.pages[0], "line 1");
        QVERIFY(first);
        int perColumn = 0;
        for (const DrawOp &op : probe.pages[0].ops)
            if (op.kind == DrawOp::Kind::Text && op.text.startsWith("line ") && near(op.x, first->x))
                ++perColumn;
        QVERIFY(perColumn > 10);

        QStringList lines = filler.mid(0, perColumn - 1);
        lines << ".G         D"
              << " Held with its words"
              << " after";
        const ReportSnapshot snapshot = leadSheet({ song("Fill", lines) }, setup);
        // One column sends the pair to page index 1; two columns keep it on page 0 in the second
        // column.
        const int page = columns == 1 ? 1 : 0;
        QVERIFY(int(snapshot.pages.size()) > page);
        QVERIFY(FindText(snapshot.pages[0], QStringLiteral("line %1").arg(perColumn - 1)));
        const DrawOp *chord = FindText(snapshot.pages[size_t(page)], "G");
        const DrawOp *words = FindText(snapshot.pages[size_t(page)], "Held with its words");
        QVERIFY(chord && words);
        QVERIFY(near(chord->x, words->x));
        // The chord is drawn above its words and less than a quarter inch higher, so the two stay
        // adjacent.
        QVERIFY(chord->y < words->y && words->y - chord->y < 0.25);
        if (columns == 2)
            QVERIFY(chord->x > first->x + 1);
        else
            QCOMPARE(PageTexts(snapshot.pages[1]).value(0), QString("Fill (Page 2)"));
    }

    // Words and chords wider than a column are broken into lines that stay
    // in it, and no chord is lost.
    void wideLinesStayInTheirColumn()
    {
        Settings::LeadSheets setup;
        setup.nrColumns = 2;
        setup.includeCharts = false;
        const ReportSnapshot snapshot = leadSheet({ fixtureSong(2) }, setup);
        QCOMPARE(snapshot.pages.size(), size_t(1));
        const ReportPage &page = snapshot.pages[0];
        int chords = 0;
        QStringList words;
        for (const DrawOp &op : page.ops) {
            const SnapshotFont &font = snapshot.fontOf(op);
            // Only 11- and 12-point texts are counted, 11 as chords and 12 as words.
            if (op.kind != DrawOp::Kind::Text || (font.size != 11 && font.size != 12))
                continue;
            chords += font.size == 11;
            if (font.size == 12)
                words << op.text;
            // Half-inch margins and a quarter-inch gap give columns from 0.5 to 4.125 and from
            // 4.375 to 8 inches; every text must fit wholly in one of them.
            const bool first = op.x >= 0.5 - 1e-6 && op.x + op.w <= 4.125 + 1e-6;
            const bool second = op.x >= 4.375 - 1e-6 && op.x + op.w <= 8 + 1e-6;
            QVERIFY2(first || second, qPrintable(op.text));
        }
        QCOMPARE(chords, 20);
        QCOMPARE(words.size(), 7);
        // simplified() joins the broken pieces back into the song's words, showing no word was
        // lost in the breaks.
        QCOMPARE(words.join(' ').simplified(),
            QString("Every blessing You pour out I'll turn back to praise Blessed be Blessed be the name of "
                    "the Lord, "
                    "blessed be Your name, blessed be Your glorious name forever and ever You give and take "
                    "away"));
    }

    // The diagram's grid, dots, open strings, muted strings and starting fret.
    void chordDiagramGeometry_data()
    {
        QTest::addColumn<int>("fret");
        QTest::newRow("first fret") << 1;
        QTest::newRow("fifth fret") << 5;
    }
    void chordDiagramGeometry()
    {
        QFETCH(int, fret);
        ChartLayout layout;
        layout.chart.chord = "Am7";
        layout.chart.fret = fret;
        layout.chart.setCell(0, 6, 'X'); // muted
        layout.chart.setCell(0, 1, 'o'); // open
        // Row 1, string 2 is drawn as a dot in the first fret space, not as a cross.
        layout.chart.setCell(1, 2, 'X');
        // Row 2, string 4 with a finger number becomes a dot in the second fret space.
        layout.chart.setCell(2, 4, '3');
        const ReportSnapshot snapshot = generate(layout);
        QCOMPARE(snapshot.pages.size(), size_t(1));
        const ReportPage &page = snapshot.pages[0];
        const double x0 = 2;
        const double y0 = 3;
        const double q = y0 + 0.2; // one line of 12 points lower

        const DrawOp *name = FindText(page, "Am7");
        QVERIFY(name);
        // The bold name is centred over the half-inch-wide grid, at x0 + 0.25.
        QVERIFY(near(name->x + name->w / 2, x0 + 0.25));
        QVERIFY(near(name->y, y0));
        QVERIFY(snapshot.fontOf(*name).bold);
        const DrawOp *number = FindText(page, QString::number(fret));
        // A starting fret of 1 prints no number; any other prints it left of the grid, level with
        // the grid's top.
        if (fret == 1) {
            QVERIFY(!number);
        } else {
            QVERIFY(number);
            QVERIFY(near(number->x, x0 - 0.1));
            QVERIFY(near(number->y, q));
        }

        int thin = 0;
        int nut = 0;
        QList<const DrawOp *> crosses;
        QList<const DrawOp *> dots;
        QList<const DrawOp *> rings;
        for (const DrawOp &op : page.ops) {
            if (op.kind == DrawOp::Kind::Line && op.pen == 5) {
                ++nut;
                QVERIFY(near(op.x, x0) && near(op.y, q) && near(op.x2, x0 + 0.5) && near(op.y2, q));
            } else if (op.kind == DrawOp::Kind::Line && near(std::abs(op.x2 - op.x), 0.05)) {
                crosses << &op;
            } else if (op.kind == DrawOp::Kind::Line) {
                ++thin;
                const bool across = near(op.y, op.y2) && near(op.x, x0) && near(op.x2, x0 + 0.5);
                const bool down = near(op.x, op.x2) && near(op.y, q) && near(op.y2, q + 0.5);
                QVERIFY(across || down);
            } else if (op.kind == DrawOp::Kind::Ellipse) {
                QVERIFY(near(op.w, 2.0 / 30));
                (op.shade == 100 ? dots : rings) << &op;
            }
        }
        // Twelve thin lines, each either a full-width line across or a full-height line down; the
        // grid is half an inch each way.
        QCOMPARE(thin, 12);
        QCOMPARE(nut, 1);
        // Dots: string 2 in fret space 1, string 4 in fret space 2.
        QCOMPARE(dots.size(), 2);
        const auto centreIs = [](const DrawOp *op, double x, double y) {
            return near(op->x + op->w / 2, x) && near(op->y + op->h / 2, y);
        };
        // Strings are 0.1 inch apart with string 1 at the right edge, so string 2 is at x0 + 0.4
        // and string 4 at x0 + 0.2. Fret spaces are 0.1 tall, with centres at q + 0.05 and q +
        // 0.15.
        QVERIFY(centreIs(dots[0], x0 + 0.4, q + 0.05) || centreIs(dots[1], x0 + 0.4, q + 0.05));
        QVERIFY(centreIs(dots[0], x0 + 0.2, q + 0.15) || centreIs(dots[1], x0 + 0.2, q + 0.15));
        // The open high string above the nut on the right, the muted low
        // string crossed on the left.
        QCOMPARE(rings.size(), 1);
        QVERIFY(centreIs(rings[0], x0 + 0.5, q - 0.05));
        QVERIFY(rings[0]->pen > 0);
        // The muted string gives two crossing strokes centred on x0, 0.05 above the nut, the same
        // height as the open ring's centre.
        QCOMPARE(crosses.size(), 2);
        for (const DrawOp *stroke : crosses) {
            QVERIFY(near(std::min(stroke->x, stroke->x2), x0 - 0.025));
            QVERIFY(near(std::min(stroke->y, stroke->y2), q - 0.075));
            QVERIFY(near(std::max(stroke->y, stroke->y2), q - 0.025));
        }
    }

    void licenceSpelling_data()
    {
        QTest::addColumn<bool>("overhead");
        QTest::addColumn<bool>("useLicence");
        QTest::addColumn<QString>("line");
        QTest::newRow("lead sheet, licence") << false << true << "CCLI Licence #1234";
        QTest::newRow("lead sheet, license") << false << false << "CCLI License #1234";
        QTest::newRow("overhead, licence") << true << true << "CCLI Licence #1234";
        QTest::newRow("overhead, license") << true << false << "CCLI License #1234";
    }
    void licenceSpelling()
    {
        QFETCH(bool, overhead);
        QFETCH(bool, useLicence);
        QFETCH(QString, line);
        Settings::General general;
        general.ccliNumber = "1234";
        // useLicence picks the spelling, the same way in both layouts.
        general.useLicence = useLicence;
        std::unique_ptr<ReportLayout> layout;
        if (overhead)
            layout = std::make_unique<OverheadLayout>(
                Settings::Overheads(), general, std::vector { fixtureSong(2) });
        else
            layout = std::make_unique<LeadSheetLayout>(
                Settings::LeadSheets(), general, std::vector { fixtureSong(2) });
        const ReportSnapshot snapshot = generate(*layout);
        const QStringList shown = PageTexts(snapshot.pages.at(0));
        QVERIFY2(shown.contains(line), qPrintable(shown.join('|')));
        QVERIFY(shown.contains("Copyright © 2002 Example Music"));
        // An overhead centres on the paper; a lead sheet on half the
        // section's right edge (8 inches with half-inch margins).
        const DrawOp *licence = FindText(snapshot.pages.at(0), line);
        QVERIFY(near(licence->x + licence->w / 2, overhead ? 4.25 : 4.0));
        // A song in the public domain shows neither line.
        const ReportSnapshot publicDomain = leadSheet({ fixtureSong(1) }, {}, general);
        QVERIFY(!PageTexts(publicDomain.pages.at(0)).contains(line));
    }

    // Every song of the set in its item's key, each from a new page; the
    // item whose song is gone is left out and said in the log.
    void setModeTransposesAndSkipsTheDeletedSong()
    {
        QStringList log;
        SetLogObserver([&log](const QString &text) { log << text; });
        // Loading set 1 succeeds with three songs while the log names the missing song's number,
        // 99.
        auto songs = LoadSetPrintSongs(db(), 1, false);
        QVERIFY2(songs, qPrintable(songs.message()));
        QCOMPARE(songs->size(), size_t(3));
        QVERIFY2(log.join('\n').contains("99"), qPrintable(log.join('\n')));
        Settings::LeadSheets setup;
        const ReportSnapshot snapshot = leadSheet(std::move(*songs), setup);
        QStringList titles;
        for (const ReportPage &page : snapshot.pages)
            titles << PageTexts(page).value(0);
        // Each song starts its own page, so the first three page titles are the songs in set
        // order, and Long Song's second page follows.
        QCOMPARE(titles.mid(0, 3), (QStringList { "Amazing Grace", "Blessed Be", "Long Song" }));
        QCOMPARE(titles.value(3), QString("Long Song (Page 2)"));

        // G to A: ".G          C       G" over " A*ma*zing grace, ..." gives
        // D over the "r" of "grace" (character 11 of the printed words).
        const ReportPage &first = snapshot.pages[0];
        const DrawOp *words = FindText(first, "A ma zing grace, how sweet the sound");
        QVERIFY(words);
        ReportCanvas measure;
        measure.setFont(setup.lyricFont);
        // The D's x is checked against the width of the printed text before the "r", measured in
        // the same lyric font.
        const double offset = measure.textWidth("A ma zing g");
        bool placed = false;
        for (const DrawOp &op : first.ops)
            if (op.kind == DrawOp::Kind::Text && op.text == "D" && near(op.x, words->x + offset)
                && op.y < words->y)
                placed = true;
        QVERIFY(placed);
        // No G chord is left on the page once the song is in A.
        QVERIFY(!PageTexts(first).contains("G"));
        // The charts follow the key.
        const QStringList shown = PageTexts(first);
        const qsizetype charts = shown.indexOf("Chords Used");
        QVERIFY(charts > 0);
        // The charts list the transposed chords in this order right after the heading.
        QCOMPARE(shown.mid(charts + 1, 4), (QStringList { "A", "D", "E", "F#m" }));
        QVERIFY(shown.contains("2")); // F#m starts at the second fret
    }

    void setRefusals_data()
    {
        QTest::addColumn<qint64>("setId");
        QTest::addColumn<QString>("message");
        QTest::newRow("only a text item") << qint64(2) << "There are no songs in this set";
        QTest::newRow("no such set") << qint64(42) << "There is no set with the number 42.";
    }
    // Both refusals come back as a failed result carrying exactly the expected message.
    void setRefusals()
    {
        QFETCH(qint64, setId);
        QFETCH(QString, message);
        auto songs = LoadSetPrintSongs(db(), setId, false);
        QVERIFY(!songs);
        QCOMPARE(songs.message(), message);
    }

    // A copyright text that brings its own sign prints it once, on lead
    // sheets and overheads alike.
    void ownCopyrightSignNotDoubled_data()
    {
        QTest::addColumn<bool>("overhead");
        QTest::newRow("lead sheet") << false;
        QTest::newRow("overhead") << true;
    }
    void ownCopyrightSignNotDoubled()
    {
        QFETCH(bool, overhead);
        QVERIFY(db().exec("UPDATE KLSongs SET COPYRIGHT=:C WHERE SONGID=2",
                        { { "C", QStringLiteral("\u00A9 2002 Example Music") } })
                    .ok());
        std::unique_ptr<ReportLayout> layout;
        if (overhead)
            layout = std::make_unique<OverheadLayout>(
                Settings::Overheads(), Settings::General(), std::vector { fixtureSong(2) });
        else
            layout = std::make_unique<LeadSheetLayout>(
                Settings::LeadSheets(), Settings::General(), std::vector { fixtureSong(2) });
        const QStringList shown = PageTexts(generate(*layout).pages.at(0));
        QVERIFY2(shown.contains("Copyright © 2002 Example Music"), qPrintable(shown.join('|')));
        QVERIFY(!shown.join('|').contains("© ©"));
    }

    // An overhead of a song whose presentation lyrics were never filled
    // prints its own lyrics cleaned, as the projection shows them.
    void overheadWithoutPresentationLyrics_data()
    {
        QTest::addColumn<QString>("lyrics2");
        QTest::newRow("empty") << QString();
        QTest::newRow("blank lines only") << QStringLiteral(" \r\n\r\n");
    }
    void overheadWithoutPresentationLyrics()
    {
        QFETCH(QString, lyrics2);
        // OVERMAP is cleared too, and LYRICS holds a chord line and words with '*' marks; the
        // overhead must drop both the marks and the chord line.
        QVERIFY(db().exec("UPDATE KLSongs SET LYRICS2=:L2, LYRICS=:L, OVERMAP='' WHERE SONGID=2",
                        { { "L2", lyrics2 }, { "L", QStringLiteral(".G    C\r\n Ev*ery bless*ing\r\n") } })
                    .ok());
        OverheadLayout layout(Settings::Overheads(), Settings::General(), std::vector { fixtureSong(2) });
        const QStringList shown = PageTexts(generate(layout).pages.at(0));
        QVERIFY2(shown.contains("Every blessing"), qPrintable(shown.join('|')));
        QVERIFY(!shown.join('|').contains("G    C"));
    }

    // A song without words prints its title and credits; a line too tall
    // for any page still prints, one a page, and the report ends.
    void emptySongAndLinesThatCannotFit()
    {
        const ReportSnapshot quiet = leadSheet({ fixtureSong(4) });
        QCOMPARE(quiet.pages.size(), size_t(1));
        QVERIFY(PageTexts(quiet.pages[0]).contains("Quiet Song"));
        QVERIFY(PageTexts(quiet.pages[0]).contains("Copyright © 2020 Quiet Music"));

        Settings::LeadSheets setup;
        setup.lyricFont.size = 900;
        // At 900 points each line is taller than a page, so " one", " two" and " three" take a
        // page each; three pages means the ".C" chord line takes no page of its own.
        const ReportSnapshot huge = leadSheet({ song("Huge", { " one", ".C", " two", " three" }) }, setup);
        QCOMPARE(huge.pages.size(), size_t(3));

        // Notes too long for the foot of every page follow the song once.
        Settings::LeadSheets withNotes;
        withNotes.includeNotes = true;
        PrintSong noted = fixtureSong(1);
        QStringList notes;
        for (int i = 0; i < 50; ++i)
            notes << QString("Note line %1").arg(i);
        noted.info = notes.join("\r\n");
        const ReportSnapshot tall = leadSheet({ noted }, withNotes);
        QCOMPARE(tall.pages.size(), size_t(2));
        QVERIFY(PageTexts(tall.pages[0]).contains("Note line 0"));
        // The first page carries the start of the notes but not the chord charts, which wait for
        // the page where the notes end.
        QVERIFY(!PageTexts(tall.pages[0]).contains("Chords Used"));
        QCOMPARE(PageTexts(tall.pages[1]).value(0), QString("Amazing Grace (Page 2)"));
        QVERIFY(PageTexts(tall.pages[1]).contains("Note line 49"));
        QVERIFY(PageTexts(tall.pages[1]).contains("Chords Used"));
    }

    // The overhead roadmap's page entry breaks the page between the sections.
    void overheadRoadmapBreaksThePage()
    {
        OverheadLayout layout(Settings::Overheads(), Settings::General(), { fixtureSong(1) });
        const ReportSnapshot snapshot = generate(layout);
        QCOMPARE(snapshot.pages.size(), size_t(2));
        const QStringList first = PageTexts(snapshot.pages[0]);
        const QStringList second = PageTexts(snapshot.pages[1]);
        QVERIFY2(first.contains("Amazing grace, how sweet the sound"), qPrintable(first.join('|')));
        QVERIFY(!first.contains("'Twas grace that taught my heart to fear"));
        QCOMPARE(second.value(0), QString("Amazing Grace (Page 2)"));
        QVERIFY(second.contains("'Twas grace that taught my heart to fear"));
        QVERIFY(!second.contains("Slower here"));
    }

    void overheadStylePrefixes()
    {
        Settings::Overheads setup;
        // With the base lyric font's bold turned off, any bold line below can only come from its
        // own style prefix.
        setup.lyricFont.bold = false;
        OverheadLayout layout(setup, Settings::General(), { fixtureSong(2) });
        const ReportSnapshot snapshot = generate(layout);
        const ReportPage &page = snapshot.pages.at(0);
        const DrawOp *bold = FindText(page, "Every blessing You pour out");
        const DrawOp *plain = FindText(page, "I'll turn back to praise");
        const DrawOp *italic = FindText(page, "Blessed be the name of the Lord");
        QVERIFY(bold && plain && italic);
        QVERIFY(snapshot.fontOf(*bold).bold && !snapshot.fontOf(*bold).italic);
        QVERIFY(!snapshot.fontOf(*plain).bold && !snapshot.fontOf(*plain).italic);
        QVERIFY(snapshot.fontOf(*italic).italic && !snapshot.fontOf(*italic).bold);
    }

    void goldens()
    {
        Settings::LeadSheets setup;
        setup.includeRoadmap = true;
        setup.includeNotes = true;
        setup.includeComments = true;
        Settings::General general;
        general.ccliNumber = "1234";
        const ReportSnapshot lead = leadSheet({ fixtureSong(2) }, setup, general);
        // The snapshot, then the text extracted from its PDF export, are compared with stored
        // goldens; the PDF is written in the fixture home.
        compareGolden(lead, "leadsheet-charts");
        const QString pdf = m_fx->home().path() + "/leadsheet.pdf";
        QVERIFY(WriteReport(pdf, lead, ExportFormat::Pdf).ok());
        compareGoldenText(PdfText(pdf).toUtf8(), "leadsheet-charts-pdf");

        OverheadLayout layout(Settings::Overheads(), general, { fixtureSong(2) });
        // The overhead golden uses the same CCLI number.
        compareGolden(generate(layout), "overhead-styles");
    }

    void klcli_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("lead sheet") << QStringList { "leadsheet", "1" } << 0 << "Amazing Grace";
        QTest::newRow("lead sheets of a set")
            << QStringList { "leadsheets", "1" } << 0 << "Long Song (Page 2)";
        QTest::newRow("overhead") << QStringList { "overhead", "2" } << 0 << "Every blessing You pour out";
        QTest::newRow("overheads of a set") << QStringList { "overheads", "1" } << 0 << "Blessed Be";
        QTest::newRow("set without songs")
            << QStringList { "leadsheets", "2" } << 1 << "There are no songs in this set";
        QTest::newRow("no such set") << QStringList { "overheads", "42" } << 1
                                     << "There is no set with the number 42.";
        QTest::newRow("no such song")
            << QStringList { "leadsheet", "77" } << 1 << "There is no song with the number 77.";
        // Only part of the message is checked for a non-numeric id.
        QTest::newRow("not a number") << QStringList { "overhead", "x" } << 1 << "must be a number";
    }
    void klcli()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, expected);
        // The current dataset folder is read, then the dataset is closed in this process before
        // klcli opens the same folder in its own.
        const QString folder = appGlobals().currentDataset;
        CloseDataset();
        const QString out = m_fx->home().path() + "/print.txt";
        // Output goes to print.txt as plain text. On success the file must hold the expected text;
        // on failure stderr must hold the message and no file may be written.
        const CliRun r = runCli(QStringList { "print", "--dataset", folder } + args
            + QStringList { "--format", "txt", "--out", out });
        QCOMPARE(r.exitCode, code);
        if (code == 0) {
            QFile file(out);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(QString::fromUtf8(file.readAll()).contains(expected), qPrintable(r.err));
        } else {
            QVERIFY2(r.err.contains(expected), qPrintable(r.err));
            QVERIFY(!QFile::exists(out));
        }
    }
};

QTEST_MAIN(TestLeadSheet)
#include "tst_leadsheet.moc"
