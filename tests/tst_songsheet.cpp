/*
 * Tests song sheet output. Sheet lines come either from the report fixture's dataset or from
 * hand-made SheetSong values passed through AddSongToSheet. They are laid out by SongSheetLayout
 * on an 8.5 x 11 ReportCanvas, and each ReportSnapshot is checked through its text draw ops: page,
 * position and font. The helpers in the anonymous namespace flatten a snapshot into Printed
 * records and look them up by exact text. Before each test the class opens a fresh fixture and
 * resets the song-sheet settings, so a test changes only the settings it sets. The expected lists
 * show the line prefixes: "&T" for titles, "&B" for bold lines, "&A", "&C" and "&L" for credits,
 * "&+" for plain words and "." for chord lines.
 */
#include "core/reports/chordline.h"
#include "core/reports/reportcanvas.h"
#include "core/reports/reportwriters.h"
#include "core/reports/songsheet.h"

#include "core/shell/log.h"
#include "core/shell/settings.h"
#include "core/shell/appglobals.h"
#include "core/storage/dataset.h"

#include "support/datasetfixture.h"
#include "support/goldens.h"

#include <QtTest>

using namespace reports;

namespace {

// The texts a snapshot prints, in order, with where and in which font.
struct Printed
{
    // One-based page number; stays 0 in the empty record that find returns when nothing matches.
    int page = 0;
    // Position in the paper's units (inches, given the 8.5 x 11 paper size); y grows down the
    // page, so chords print at a smaller y than their words.
    double x = 0;
    double y = 0;
    QString text;
    SnapshotFont font;
};

// Walks the pages in order and keeps only Text ops, so first() and at(1) are the first texts
// printed; rules and other ops are dropped.
QList<Printed> texts(const ReportSnapshot &snapshot)
{
    QList<Printed> out;
    for (size_t p = 0; p < snapshot.pages.size(); ++p) {
        for (const DrawOp &op : snapshot.pages[p].ops) {
            if (op.kind == DrawOp::Kind::Text)
                out.append({ int(p) + 1, op.x, op.y, op.text, snapshot.fontOf(op) });
        }
    }
    return out;
}

// Returns the first exact match only, so a repeated text such as a chord letter yields its first
// occurrence. A miss gives a default Printed whose empty text the tests use to mean "not printed".
Printed find(const QList<Printed> &printed, const QString &text)
{
    for (const Printed &p : printed) {
        if (p.text == text)
            return p;
    }
    return {};
}

// A song of `count` numbered lyric lines.
SheetSong song(const QString &title, int count, int number = 0)
{
    SheetSong s;
    s.title = title;
    s.songNr = number;
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral(" %1 line %2").arg(title).arg(i);
    // Lines are joined with CRLF, the same separator the hand-written lyrics in the tests use.
    s.lyrics = lines.join(QStringLiteral("\r\n"));
    return s;
}

// On failure this logs the message and returns an empty snapshot, so the calling test fails on its
// checks instead of dereferencing a failed result.
ReportSnapshot generate(SongSheetLayout &layout)
{
    ReportCanvas canvas;
    canvas.setPaperSize(QSizeF(8.5, 11));
    auto snapshot = canvas.generate(layout, layout.reportCaption);
    if (!snapshot)
        qWarning() << snapshot.message();
    return snapshot ? *snapshot : ReportSnapshot();
}

// All songs append to one shared line list, which is then laid out as one sheet. The church name
// given to the layout is the text the footer prints.
ReportSnapshot generateSongs(const Settings::SongSheets &setup, const QList<SheetSong> &songs)
{
    SongSheetOptions options;
    options.setup = setup;
    QStringList lines;
    for (const SheetSong &s : songs)
        AddSongToSheet(lines, s, QString(), options);
    SongSheetLayout layout(setup, QStringLiteral("Grace Church"), lines);
    return generate(layout);
}

// The lines of a section of 8.5 x 11 paper with these margins in the Lyric
// font's 0.2 inch lines.
Settings::SongSheets plainSetup()
{
    Settings::SongSheets setup;
    setup.printCopyright = false;
    setup.lineAfterTitle = false;
    setup.printFooter = false;
    return setup;
}

} // namespace

// Test slots run against the report fixture's dataset and the global settings(). init gives every
// test a new fixture and default song-sheet settings.
class TestSongSheet : public QObject
{
    Q_OBJECT

private:
    // Created in init and released in cleanup, so no dataset state carries from one test to the
    // next.
    std::unique_ptr<DatasetFixture> m_fx;

    engine::Database &db() { return *m_fx->db(); }

    QStringList songbookLines()
    {
        // Builds the songbook's raw lines from the current settings; the songbook passes true here
        // and the set tests pass false. A failure logs and yields an empty list.
        auto lines = SongbookSheetLines(db(), SongSheetOptions::fromSettings(settings(), true));
        if (!lines)
            qWarning() << lines.message();
        return lines ? *lines : QStringList();
    }

    ReportSnapshot songbook()
    {
        // Builds and prints the whole songbook layout; a failed layout logs and returns an empty
        // snapshot.
        auto layout = MakeSongbookLayout(db(), settings());
        if (!layout) {
            qWarning() << layout.message();
            return {};
        }
        return generate(**layout);
    }

private slots:
    void initTestCase() { UseUtcForGoldens(); }

    void init()
    {
        m_fx = std::make_unique<DatasetFixture>();
        m_fx->openReportFixture();
        // Defaults are restored and the CCLI number cleared, because tests change settings()
        // freely and the settings object outlives each test.
        settings().songSheets = Settings::SongSheets();
        settings().general.ccliNumber.clear();
        settings().general.churchName = QStringLiteral("Grace Church");
    }
    void cleanup() { m_fx.reset(); }

    void songbookOrder_data()
    {
        QTest::addColumn<int>("sortOrder");
        QTest::addColumn<QStringList>("titles");
        // Sort order 0 lists titles alphabetically. Under order 1 the expected list puts Quiet
        // Song and Blessed Be before Amazing Grace, whose number is 12.
        QTest::newRow("by title") << 0
                                  << QStringList { "&TAmazing Grace", "&TBlessed Be", "&TLong Song",
                                         "&TQuiet Song" };
        QTest::newRow("by number") << 1
                                   << QStringList { "&TQuiet Song", "&TBlessed Be", "&TAmazing Grace",
                                          "&TLong Song" };
    }
    void songbookOrder()
    {
        QFETCH(int, sortOrder);
        QFETCH(QStringList, titles);
        settings().songSheets.sortOrder = sortOrder;
        const QStringList lines = songbookLines();
        QStringList found;
        for (const QString &line : lines) {
            // Only title lines are kept, so the comparison checks both which songs appear and
            // their order.
            if (line.startsWith("&T"))
                found << line;
        }
        // "Not In Book" is not marked for the songbook.
        QCOMPARE(found, titles);
        QVERIFY(!lines.join('\n').contains("Never in the songbook"));
    }

    // The first lyric line of number 12 carries the number and prints bold.
    void excludedTitleNumbersTheFirstLine()
    {
        settings().songSheets.excludeTitles = true;
        settings().songSheets.includeNumbers = true;
        const QStringList lines = songbookLines();
        // With titles excluded and numbers on, the number "12. " is prefixed to the first lyric
        // line, which takes the "&B" bold mark.
        QCOMPARE(lines.first(), QString("&B12. Amazing grace, how sweet the sound"));
        QVERIFY(!lines.join('\n').contains("&T"));
        const QList<Printed> printed = texts(songbook());
        QCOMPARE(printed.first().text, QString("12. Amazing grace, how sweet the sound"));
        QVERIFY(printed.first().font.bold);
        QVERIFY(!find(printed, "That saved a wretch like me").font.bold);
        // Without words and without a title a song still shows which it is.
        QVERIFY(lines.contains("&BQuiet Song"));

        // With chords the number moves the chords with the words: the first G
        // stands over the "A" after "12. ", measured in bold.
        settings().songSheets.includeChords = true;
        // One column keeps the first chord and its words on the same column for the position
        // check.
        settings().songSheets.nrColumns = 1;
        const QList<Printed> chords = texts(songbook());
        const Printed first = find(chords, "12. A ma zing grace, how sweet the sound");
        QVERIFY(first.font.bold);
        ReportCanvas canvas;
        TFontSetup bold = settings().songSheets.lyricFont;
        bold.bold = true;
        canvas.setFont(bold);
        QCOMPARE(chords.first().text, QString("G"));
        // The chord's x must equal the words' x plus the width of "12. " in the bold lyric font,
        // so the chords shift by the number's printed width.
        QVERIFY(qAbs(chords.first().x - (first.x + canvas.textWidth("12. "))) < 1e-6);
    }

    void stretchMarks_data()
    {
        QTest::addColumn<bool>("chords");
        QTest::addColumn<QString>("lyric");
        QTest::newRow("chords off") << false << "Amazing grace, how sweet the sound";
        QTest::newRow("chords on") << true << "A ma zing grace, how sweet the sound";
    }
    void stretchMarks()
    {
        QFETCH(bool, chords);
        QFETCH(QString, lyric);
        settings().songSheets.includeChords = chords;
        const QStringList lines = songbookLines();
        QVERIFY2(lines.contains(lyric), qPrintable(lines.mid(0, 6).join('|')));
        // The chord line for the first lyric line appears only when chords are on.
        QCOMPARE(lines.contains(".G          C       G"), chords);
        const QList<Printed> printed = texts(songbook());
        const Printed words = find(printed, lyric);
        QVERIFY(!words.text.isEmpty());
        if (!chords)
            return;
        // Each chord stands over the character it stands over in the text:
        // "C" over the "r" of "grace", moved right by the widened syllables.
        ReportCanvas canvas;
        canvas.setFont(settings().songSheets.lyricFont);
        const Printed c = find(printed, "C");
        QCOMPARE(c.page, words.page);
        // In ".G          C" the C sits 11 characters after the G, and index 11 of "A ma zing
        // grace" is the "r". Its x is therefore the words' x plus the width of the first 11
        // characters.
        QVERIFY(qAbs(c.x - (words.x + canvas.textWidth(lyric.left(11)))) < 1e-6);
        QVERIFY(c.y < words.y);
    }

    // Presentation lyrics print their words without the screen's style marks.
    void lyricsFromThePresentationText()
    {
        settings().songSheets.lyricsFrom = 1;
        const QStringList lines = songbookLines();
        // The fixture's Blessed Be presentation text yields the lines compared below, blank lines
        // included.
        const qsizetype at = lines.indexOf("&TBlessed Be");
        QCOMPARE(lines.mid(at, 6),
            (QStringList { "&TBlessed Be", "", "Every blessing You pour out", "I'll turn back to praise", "",
                "Blessed be the name of the Lord" }));
    }

    // Chords past the end of their words stand where "C" characters would.
    void chordLineLongerThanLyric()
    {
        Settings::SongSheets setup = plainSetup();
        setup.includeChords = true;
        SheetSong s;
        s.title = "Short";
        // After the dot, G is at 0, C at 5 and D at 12, while the lyric "Hi" has only 2
        // characters.
        s.lyrics = ".G    C      D\r\n Hi";
        const QList<Printed> printed = texts(generateSongs(setup, { s }));
        const Printed hi = find(printed, "Hi");
        ReportCanvas canvas;
        canvas.setFont(setup.lyricFont);
        // C at 5 measures "Hi" plus 3 "C"s (5 characters); D at 12 measures "Hi" plus 10 "C"s (12
        // characters).
        QVERIFY(qAbs(find(printed, "C").x - (hi.x + canvas.textWidth("HiCCC"))) < 1e-6);
        QVERIFY(qAbs(find(printed, "D").x - (hi.x + canvas.textWidth("HiCCCCCCCCCC"))) < 1e-6);
    }

    // Two columns of 40 lines: a song that does not fit in the rest of column
    // 1 starts column 2; one taller than a column stays and flows on.
    void keepTogetherInColumn_data()
    {
        QTest::addColumn<int>("second"); // lines of the second song
        QTest::addColumn<int>("column"); // where its title prints
        QTest::addColumn<bool>("keep");
        QTest::newRow("fits: follows") << 5 << 1 << true;
        QTest::newRow("does not fit: next column") << 20 << 2 << true;
        QTest::newRow("taller than a column: stays") << 45 << 1 << true;
        QTest::newRow("not kept: follows") << 20 << 1 << false;
    }
    void keepTogetherInColumn()
    {
        QFETCH(int, second);
        QFETCH(int, column);
        QFETCH(bool, keep);
        Settings::SongSheets setup = plainSetup();
        setup.keepSongsTogether = keep;
        setup.keepTogetherPage = false;
        // 11 − 1 − 2 leaves 8 inches, which at 0.2 inch per lyric line is 40 lines. Song One's 25
        // lines leave room for 5 more, not for 20, and 45 exceed a whole column.
        setup.margins = { 0.5, 0.5, 1, 2, 0 }; // a section of 8 inches: 40 lyric lines
        const ReportSnapshot snapshot = generateSongs(setup, { song("One", 25), song("Two", second) });
        const QList<Printed> printed = texts(snapshot);
        const Printed title = find(printed, "Two");
        QCOMPARE(title.page, 1);
        // On 8.5-inch paper in two columns, any x past 4 inches is in the second column.
        QCOMPARE(title.x > 4.0 ? 2 : 1, column);
        if (column == 2)
            QVERIFY(title.y < 1.25);
        // Nothing is lost, whatever flows where.
        QVERIFY(!find(printed, QStringLiteral("Two line %1").arg(second)).text.isEmpty());
    }

    void oneSongPerColumn()
    {
        Settings::SongSheets setup = plainSetup();
        setup.oneSongPerCol = true;
        // Three songs with one song per column: the third fills page 2's first column.
        const QList<Printed> printed
            = texts(generateSongs(setup, { song("One", 3), song("Two", 3), song("Three", 3) }));
        const Printed one = find(printed, "One");
        const Printed two = find(printed, "Two");
        const Printed three = find(printed, "Three");
        QCOMPARE(one.page, 1);
        QCOMPARE(two.page, 1);
        QVERIFY(two.x > 4.0);
        // Column 2 starts at the same y as column 1, and page 2 repeats page 1's first position
        // exactly.
        QCOMPARE(two.y, one.y);
        QCOMPARE(three.page, 2);
        QCOMPARE(three.x, one.x);
        QCOMPARE(three.y, one.y);
    }

    // Margins of 0.5 move by a quarter inch toward the binding's side.
    void staggerMargins()
    {
        Settings::SongSheets setup = plainSetup();
        setup.staggerMargins = true;
        // The footer is turned on so the page carries a rule whose ends can be measured.
        setup.printFooter = true;
        setup.nrColumns = 1;
        // 120 lines make at least two pages, giving one odd and one even page to compare.
        const ReportSnapshot snapshot = generateSongs(setup, { song("Long", 120) });
        QVERIFY(snapshot.pages.size() >= 2);
        for (int page : { 0, 1 }) {
            // Page 1 shifts right: left 0.5 + 0.25, right 0.5 − 0.25. Page 2 mirrors it.
            const double left = page == 0 ? 0.75 : 0.25;
            const double right = page == 0 ? 8.5 - 0.25 : 8.5 - 0.75;
            // 99 starts above any x on the page, so the minimum is the leftmost text.
            double textLeft = 99;
            const DrawOp *rule = nullptr;
            for (const DrawOp &op : snapshot.pages[size_t(page)].ops) {
                if (op.kind == DrawOp::Kind::Text)
                    textLeft = std::min(textLeft, op.x);
                if (op.kind == DrawOp::Kind::Line)
                    rule = &op;
            }
            QCOMPARE(textLeft, left);
            QVERIFY(rule);
            QCOMPARE(rule->x, left);
            QCOMPARE(rule->x2, right);
        }
    }

    void credits_data()
    {
        QTest::addColumn<QString>("ccli");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("licence") << "1234"
                                 << QStringList { "", "&AWritten by Ann Smith & Bob Jones",
                                        "&C\u00A9 2002 Example Music", "&LCCLI# 1234", "" };
        QTest::newRow("no licence") << ""
                                    << QStringList { "", "&AWritten by Ann Smith & Bob Jones",
                                           "&C\u00A9 2002 Example Music", "" };
    }
    void credits()
    {
        QFETCH(QString, ccli);
        QFETCH(QStringList, expected);
        settings().general.ccliNumber = ccli;
        const QStringList lines = songbookLines();
        const qsizetype start = lines.indexOf("&TBlessed Be");
        const qsizetype end = lines.indexOf("&TLong Song");
        // The credits block is the expected.size() lines ending just before the next title, Long
        // Song, so it belongs to Blessed Be.
        QCOMPARE(lines.mid(end - expected.size(), expected.size()), expected);
        QVERIFY(start >= 0);
        // "Public Domain" shows no copyright and so no licence.
        const qsizetype grace = lines.indexOf("&TAmazing Grace");
        // Between Amazing Grace's title and Blessed Be's title no "&C" line appears.
        QVERIFY(!lines.mid(grace, start - grace).join('\n').contains("&C"));
    }

    // A copyright text with its own sign keeps that one sign.
    void ownCopyrightSignNotDoubled()
    {
        SongSheetOptions options;
        options.setup = Settings::SongSheets();
        SheetSong s = song("Signed", 1);
        s.copyright = QStringLiteral("\u00A9 2019 Harbor Light Music");
        QStringList lines;
        AddSongToSheet(lines, s, QString(), options);
        QVERIFY2(lines.contains("&C\u00A9 2019 Harbor Light Music"), qPrintable(lines.join('|')));
    }

    // The set prints its songs in list order, each in its item's key; the
    // text item and the item whose song is gone are skipped, the latter with
    // a line in the log.
    void setSongsInTheirKeys()
    {
        settings().songSheets.includeChords = true;
        QStringList logged;
        // Captures log lines into a local list. The observer is cleared before any check, so a
        // failing check's early return leaves no observer pointing at the destroyed list.
        SetLogObserver([&logged](const QString &line) { logged << line; });
        auto lines = SetSheetLines(db(), 1, SongSheetOptions::fromSettings(settings(), false));
        SetLogObserver({});
        QVERIFY(lines);
        QStringList titles;
        for (const QString &line : *lines) {
            if (line.startsWith("&T"))
                titles << line;
        }
        QCOMPARE(titles, (QStringList { "&TAmazing Grace", "&TBlessed Be", "&TLong Song" }));
        QVERIFY(!lines->join('\n').contains("Offering"));
        // The set item's key moves G C G to A D A, and the songbook's G line must be gone.
        QVERIFY(lines->contains(".A          D       A"));
        QVERIFY(!lines->contains(".G          C       G"));
        // Exactly one logged line contains "99": the skipped item is reported once, not per pass.
        QCOMPARE(logged.filter("99").size(), 1);

        auto layout = MakeSetSongSheetLayout(db(), 1, settings());
        QVERIFY(layout);
        QCOMPARE((*layout)->reportCaption, QString("Song Sheet"));
        const QList<Printed> printed = texts(generate(**layout));
        const Printed words = find(printed, "A ma zing grace, how sweet the sound");
        const Printed d = find(printed, "D");
        ReportCanvas canvas;
        canvas.setFont(settings().songSheets.lyricFont);
        // D stands 11 characters after the A in the transposed chord line, so it is measured over
        // the first 11 characters of the stretched words.
        QVERIFY(qAbs(d.x - (words.x + canvas.textWidth("A ma zing g"))) < 1e-6);
    }

    void setRefusals_data()
    {
        QTest::addColumn<qint64>("setId");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("empty");
        // A set with only a text item succeeds with no message and no lines.
        QTest::newRow("only a text item") << qint64(2) << QString() << true;
        // An unknown set fails with this message; the result is then false, so the empty check is
        // skipped.
        QTest::newRow("unknown set") << qint64(42) << "There is no set with the number 42." << true;
    }
    void setRefusals()
    {
        QFETCH(qint64, setId);
        QFETCH(QString, message);
        QFETCH(bool, empty);
        auto lines = SetSheetLines(db(), setId, SongSheetOptions::fromSettings(settings(), false));
        QCOMPARE(lines.message(), message);
        if (lines)
            QCOMPARE(lines->isEmpty(), empty);
    }

    void emptyLyricsPrintTitleAndCredits()
    {
        const QStringList lines = songbookLines();
        const qsizetype at = lines.indexOf("&TQuiet Song");
        QCOMPARE(lines.mid(at),
            (QStringList {
                "&TQuiet Song", "", "", "&AWritten by Sam Roe", "&C\u00A9 2020 Quiet Music", "" }));
        const QList<Printed> printed = texts(songbook());
        QVERIFY(!find(printed, "Quiet Song").text.isEmpty());
        QVERIFY(!find(printed, "\u00A9 2020 Quiet Music").text.isEmpty());
    }

    // Every line of the sheet prints exactly once: none lost at the foot of a
    // column or a page. Lines too wide for a column are broken, never run
    // into the next one.
    void nothingLostNothingOverlaps_data()
    {
        QTest::addColumn<bool>("chords");
        QTest::addColumn<int>("columns");
        QTest::newRow("words, two columns") << false << 2;
        QTest::newRow("chords, two columns") << true << 2;
        QTest::newRow("chords, three columns") << true << 3;
    }
    void nothingLostNothingOverlaps()
    {
        QFETCH(bool, chords);
        QFETCH(int, columns);
        settings().songSheets.includeChords = chords;
        settings().songSheets.nrColumns = columns;
        const QList<Printed> printed = texts(songbook());
        // The words in print order, whatever line or column they went to.
        QStringList words;
        for (const Printed &p : printed) {
            // Only 12-point texts are lyric words. Splitting and rejoining them undoes any line or
            // column break, so a broken line still matches once.
            if (p.font.size == 12)
                words << p.text.split(' ', Qt::SkipEmptyParts);
        }
        const QString all = words.join(' ');
        for (int verse = 1; verse <= 8; ++verse) {
            for (int line = 1; line <= 8; ++line) {
                const QString text
                    = QStringLiteral("Verse %1 line %2 of the long song goes here").arg(verse).arg(line);
                // Counting exactly 1 catches both a lost line and one printed twice.
                QCOMPARE(all.count(text), 1);
            }
        }
        QVERIFY(all.contains("blessed be Your glorious name forever and ever You give and take away"));
        // Half-inch side margins and a quarter-inch gutter. For 2 columns: 7.75 / 2 − 0.25 = 3.625
        // inches.
        const double width = (8.5 - 1 + 0.25) / columns - 0.25;
        for (const Printed &p : printed) {
            // Footer texts are skipped because they are placed against the page, not a column.
            if (p.text.startsWith("Page ") || p.text == "Grace Church")
                continue;
            ReportCanvas measure;
            measure.setFont(TFontSetup { p.font.face, int(p.font.size), p.font.bold, p.font.italic });
            // Finds the column from x. For x = 4.5 and width 3.625: (4.0) / 3.875 floors to 1,
            // giving left 0.5 + 3.875 = 4.375.
            const double left = 0.5 + std::floor((p.x - 0.5 + 1e-6) / (width + 0.25)) * (width + 0.25);
            QVERIFY2(p.x + measure.textWidth(p.text) <= left + width + 1e-6, qPrintable(p.text));
            // No text may print below the 0.75-inch band at the page foot.
            QVERIFY2(p.y <= 11 - 0.75 + 1e-6, qPrintable(p.text));
        }
    }

    // A line wider than its column breaks before a word, its chords with it:
    // a chord stays over its syllable on the part it went to, and the rest of
    // a title stays in the Title font without starting another song.
    void wideLinesBreakAtWords()
    {
        Settings::SongSheets setup = plainSetup();
        setup.includeChords = true;
        setup.nrColumns = 3;
        SheetSong s;
        s.title = "A title far too long for one narrow column";
        // After the dot, G is at 0, C at 19 and D at 46. Index 46 of the lyric is the "a" of
        // "all".
        s.lyrics = ".G" + QString(18, ' ') + "C" + QString(26, ' ')
            + "D\r\n"
              " Sing to the Lord a new song, sing to the Lord all the earth";
        const QList<Printed> printed = texts(generateSongs(setup, { s }));
        QStringList shown;
        for (const Printed &p : printed)
            shown << p.text;
        // The second text printed must be the rest of the broken title, still bold 13-point, not a
        // new song's title.
        const Printed titleRest = printed.at(1);
        QVERIFY2(
            printed.first().text.startsWith("A title") && titleRest.font.bold && titleRest.font.size == 13,
            qPrintable(shown.join('|')));
        // The rest of the title sits one 13-point title line (13/60 inch) below the first part.
        QVERIFY(qAbs(titleRest.y - printed.first().y - 13 / 60.0) < 1e-6);
        // "D" stands over the "a" of "all" on the second part of the words.
        const Printed d = find(printed, "D");
        Printed rest;
        for (const Printed &p : printed) {
            // The first lyric text below D is the part of the words that carries D.
            if (p.font.size == 12 && p.y > d.y && rest.text.isEmpty())
                rest = p;
        }
        const qsizetype at
            = QString("Sing to the Lord a new song, sing to the Lord all the earth").indexOf(rest.text);
        QVERIFY2(at > 0, qPrintable(shown.join('|')));
        ReportCanvas canvas;
        canvas.setFont(setup.lyricFont);
        // at is where that part begins in the full lyric, so D's column 46 lies 46 − at characters
        // into it.
        QVERIFY(qAbs(d.x - (rest.x + canvas.textWidth(rest.text.left(46 - at)))) < 1e-6);
    }

    // Words that begin like a chord line, a comment or a tag print as words.
    void lyricsThatLookLikeMarkers()
    {
        Settings::SongSheets setup = plainSetup();
        SongSheetOptions options;
        options.setup = setup;
        SheetSong s;
        s.title = "Marks";
        // Each line starts with a space and then begins like a marker: "...", "&T" or ";".
        s.lyrics = " ...and again\r\n &Tambourine in\r\n ;still sung";
        QStringList lines;
        AddSongToSheet(lines, s, QString(), options);
        QCOMPARE(
            lines, (QStringList { "&TMarks", "&+...and again", "&+&Tambourine in", "&+;still sung", "" }));
        const QList<Printed> printed = texts(generateSongs(setup, { s }));
        for (const char *words : { "...and again", "&Tambourine in", ";still sung" }) {
            const Printed p = find(printed, words);
            QVERIFY2(p.font.size == 12 && !p.font.bold && !p.font.italic, words);
        }
    }

    // A section shorter than one line still ends: each line goes on a page.
    void sectionShorterThanALine()
    {
        Settings::SongSheets setup = plainSetup();
        // 11 − 5.5 − 5.45 leaves a 0.05-inch section, smaller than one 0.2-inch line.
        setup.margins = { 0.5, 0.5, 5.5, 5.45, 0 };
        const ReportSnapshot snapshot = generateSongs(setup, { song("Tiny", 3) });
        QVERIFY(!snapshot.pages.empty());
        // Each of the title and three lines takes at most a page, so four pages bound the output
        // and rule out endless page breaks.
        QVERIFY(snapshot.pages.size() <= 4);
        QVERIFY(!find(texts(snapshot), "Tiny line 3").text.isEmpty());
    }

    void footer()
    {
        const ReportSnapshot snapshot = songbook();
        const QList<Printed> printed = texts(snapshot);
        const Printed church = find(printed, "Grace Church");
        const Printed page = find(printed, "Page 1");
        // The church name prints bold at the left margin, on the same baseline as the page number.
        QCOMPARE(church.x, 0.5);
        QVERIFY(qAbs(church.y - page.y) < 1e-9);
        QVERIFY(church.font.bold);
        // The last "Page N" text prints on page N, so numbering matches the page count.
        QCOMPARE(find(printed, QStringLiteral("Page %1").arg(snapshot.pages.size())).page,
            int(snapshot.pages.size()));
    }

    void goldens_data()
    {
        QTest::addColumn<bool>("chords");
        QTest::addColumn<QString>("golden");
        QTest::newRow("default") << false << "songsheet-songbook";
        QTest::newRow("chords, two columns") << true << "songsheet-songbook-chords";
    }
    void goldens()
    {
        QFETCH(bool, chords);
        QFETCH(QString, golden);
        settings().songSheets.includeChords = chords;
        settings().songSheets.nrColumns = 2;
        // With a CCLI number set, the golden output includes the licence lines.
        settings().general.ccliNumber = "1234";
        const ReportSnapshot snapshot = songbook();
        QCOMPARE(snapshot.title, QString("Songbook"));
        compareGolden(snapshot, golden);
        if (!chords)
            return;
        QTemporaryDir dir;
        const QString pdf = dir.filePath("songbook.pdf");
        // The chords variant is also written as PDF, and its extracted text is compared to a
        // separate golden.
        QVERIFY(WriteReport(pdf, snapshot, ExportFormat::Pdf, PdfOptions()).ok());
        compareGoldenText(PdfText(pdf).toUtf8(), golden + "-pdf");
    }

    void cliWritesTheSheets_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("songbook") << QStringList { "songbook" } << 0 << "Amazing Grace";
        QTest::newRow("set") << QStringList { "songsheet", "1" } << 0 << "Blessed Be";
        QTest::newRow("unknown set") << QStringList { "songsheet", "42" } << 1
                                     << "There is no set with the number 42.";
        QTest::newRow("not a number") << QStringList { "songsheet", "x" } << 1 << "must be a number";
    }
    void cliWritesTheSheets()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, text);
        // The dataset's folder is saved before the dataset is closed, and the CLI is then pointed
        // at it with --dataset.
        const QString folder = appGlobals().currentDataset;
        CloseDataset();
        const QString out = m_fx->home().path() + "/sheet.pdf";
        const CliRun r = runCli(QStringList { "print", "--dataset", folder } + args
            + QStringList { "--format", "pdf", "--out", out });
        QCOMPARE(r.exitCode, code);
        if (code != 0) {
            QVERIFY2(r.err.contains(text), qPrintable(r.err));
            // A failing run must leave no output file behind.
            QVERIFY(!QFileInfo::exists(out));
            return;
        }
        // A successful run's PDF must contain a title from the requested sheet.
        QVERIFY2(PdfText(out).contains(text), qPrintable(r.err));
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestSongSheet)
#include "tst_songsheet.moc"
