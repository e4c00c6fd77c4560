#include "core/songs/notation.h"

#include <QTest>

// Lets the enums be test data columns.
Q_DECLARE_METATYPE(LineKind)
Q_DECLARE_METATYPE(LineStyle)

namespace {

// Builds a QStringList from UTF-8 literals, so rows stay short.
QStringList L(std::initializer_list<const char *> lines)
{
    QStringList out;
    for (const char *line : lines)
        out.append(QString::fromUtf8(line));
    return out;
}

// A song with a line above the first marker, two sections called "C" and an
// empty section.
QStringList songLines()
{
    return L({ "Intro words", "[V1]", ".G  C", " Verse one", "; play softly", "", "[C] repeat twice",
        " First chorus", "[PAGE]", "", "[V2]", " Verse two", "[Empty]", "[c]", " Second chorus" });
}

} // namespace

class TestNotation : public QObject
{
    Q_OBJECT

private slots:
    // A leading '.' makes a chord line even before a marker; ';' makes a comment. '[' in the first
    // column with a ']' later makes a marker. "[PAGE]" at the start, in any case, is a page marker
    // whatever follows, so "[PAGE]S" is one but "[PAGES]" names a section. A leading blank makes
    // any line a lyric.
    void classifyLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<LineKind>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString() << LineKind::Empty << QString();
        QTest::newRow("blank is lyric") << QStringLiteral(" ") << LineKind::Lyric << QString();
        QTest::newRow("chord") << QStringLiteral(".G  D") << LineKind::Chord << QString();
        QTest::newRow("chord before page") << QStringLiteral(".[PAGE]") << LineKind::Chord << QString();
        QTest::newRow("comment") << QStringLiteral(";[V1]") << LineKind::Comment << QString();
        QTest::newRow("page") << QStringLiteral("[PAGE]") << LineKind::PageMarker << QString();
        QTest::newRow("page lower") << QStringLiteral("[page]") << LineKind::PageMarker << QString();
        QTest::newRow("page with text") << QStringLiteral("[PAGE] next") << LineKind::PageMarker << QString();
        QTest::newRow("page prefix only") << QStringLiteral("[PAGE]S") << LineKind::PageMarker << QString();
        QTest::newRow("longer name") << QStringLiteral("[PAGES]") << LineKind::SectionMarker
                                     << QStringLiteral("PAGES");
        QTest::newRow("short page") << QStringLiteral("[PAG]") << LineKind::SectionMarker
                                    << QStringLiteral("PAG");
        QTest::newRow("section") << QStringLiteral("[Chorus] repeat twice") << LineKind::SectionMarker
                                 << QStringLiteral("Chorus");
        // The name runs up to the first ']'; text after it is ignored.
        QTest::newRow("first bracket wins")
            << QStringLiteral("[A]B]") << LineKind::SectionMarker << QStringLiteral("A");
        QTest::newRow("empty name") << QStringLiteral("[]") << LineKind::SectionMarker << QString();
        QTest::newRow("no close") << QStringLiteral("[Chorus") << LineKind::Lyric << QString();
        QTest::newRow("bracket later") << QStringLiteral(" [V1]") << LineKind::Lyric << QString();
    }
    void classifyLine()
    {
        QFETCH(QString, line);
        QFETCH(LineKind, kind);
        QFETCH(QString, name);
        QCOMPARE(ClassifyLine(line), kind);
        if (kind == LineKind::SectionMarker)
            QCOMPARE(sectionMarkerName(line), name);
    }

    // CR LF, LF and a lone CR each end a line. One final break adds no empty line, so "a\r\n\r\n"
    // gives "a" and one empty line. Joining and splitting again must give the same list.
    void splitAndJoinLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("one break") << QStringLiteral("\r\n") << QStringList { QString() };
        QTest::newRow("crlf") << QStringLiteral("a\r\nb") << L({ "a", "b" });
        QTest::newRow("final break") << QStringLiteral("a\r\nb\r\n") << L({ "a", "b" });
        QTest::newRow("kept empty") << QStringLiteral("a\r\n\r\n\r\nb") << L({ "a", "", "", "b" });
        QTest::newRow("lf and cr") << QStringLiteral("a\nb\rc\n\nd") << L({ "a", "b", "c", "", "d" });
        QTest::newRow("empty last line") << QStringLiteral("a\r\n\r\n") << L({ "a", "" });
    }
    void splitAndJoinLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(splitLines(text), lines);
        QCOMPARE(splitLines(joinLines(lines)), lines);
    }

    void stretchMarks()
    {
        // true replaces each '*' with a blank and false removes it; the list overload changes the
        // lines in place.
        QCOMPARE(
            ConvertStretchMarks(QStringLiteral(" Hal*le*lu*jah"), true), QStringLiteral(" Hal le lu jah"));
        QCOMPARE(ConvertStretchMarks(QStringLiteral(" Hal*le*lu*jah"), false), QStringLiteral(" Hallelujah"));
        QStringList lines = L({ "**", "a*b", "none" });
        ConvertStretchMarks(lines, false);
        QCOMPARE(lines, L({ "", "ab", "none" }));
    }

    void splitSections()
    {
        // Marker, chord and comment lines are dropped; each TSegment gives a name and first and
        // last indexes into split.lines. "Intro words" (0) precedes any marker and belongs to no
        // section. V1 holds 1..2; C holds 3..4, taking the empty line after the dropped [PAGE]; V2
        // holds 5. Empty has first 6 and last 5, one below first; c holds 6.
        const SectionSplit split = SplitSections(songLines());
        QCOMPARE(split.lines,
            L({ "Intro words", " Verse one", "", " First chorus", "", " Verse two", " Second chorus" }));
        const QList<TSegment> expected = {
            { QStringLiteral("V1"), 1, 2 },
            { QStringLiteral("C"), 3, 4 },
            { QStringLiteral("V2"), 5, 5 },
            { QStringLiteral("Empty"), 6, 5 },
            { QStringLiteral("c"), 6, 6 },
        };
        QCOMPARE(split.sections, expected);
    }

    void splitWithoutMarkers()
    {
        // Without markers, one unnamed section spans every kept line; an empty input gives 0..-1.
        const SectionSplit split = SplitSections(L({ ".G", " one", "", " two" }));
        QCOMPARE(split.sections, (QList<TSegment> { TSegment { QString(), 0, 2 } }));
        QCOMPARE(ResolvePresentationRoadmap(QString(), split.sections), QStringList { QString() });
        QCOMPARE(SectionText(QString(), split.lines, split.sections), L({ " one", "", " two" }));

        const SectionSplit empty = SplitSections(QStringList());
        QCOMPARE(empty.sections, (QList<TSegment> { TSegment { QString(), 0, -1 } }));
        QVERIFY(SectionText(QString(), empty.lines, empty.sections).isEmpty());
    }

    // Names are trimmed, empty entries skipped and repeats kept. Matching is exact in case, so
    // "v1,c" keeps only "c". When nothing matches, all section names follow in text order.
    void presentationRoadmap_data()
    {
        QTest::addColumn<QString>("roadmap");
        QTest::addColumn<QStringList>("order");
        const QStringList all = L({ "V1", "C", "V2", "Empty", "c" });
        QTest::newRow("empty") << QString() << all;
        QTest::newRow("trimmed, repeats") << QStringLiteral(" V1 , C,V2,,,C ") << L({ "V1", "C", "V2", "C" });
        QTest::newRow("case-sensitive") << QStringLiteral("v1,c") << L({ "c" });
        QTest::newRow("nothing matches") << QStringLiteral("v1,x") << all;
        QTest::newRow("only commas") << QStringLiteral(",,,") << all;
    }
    void presentationRoadmap()
    {
        QFETCH(QString, roadmap);
        QFETCH(QStringList, order);
        QCOMPARE(ResolvePresentationRoadmap(roadmap, SplitSections(songLines()).sections), order);
    }

    void sectionText()
    {
        const SectionSplit split = SplitSections(songLines());
        // Any case; the later of two like-named sections; trailing empties go.
        QCOMPARE(SectionText(u"c", split.lines, split.sections), L({ " Second chorus" }));
        QCOMPARE(SectionText(u"v1", split.lines, split.sections), L({ " Verse one" }));
        QVERIFY(SectionText(u"Empty", split.lines, split.sections).isEmpty());
        QVERIFY(SectionText(u"Missing", split.lines, split.sections).isEmpty());
    }

    // Unlike the presentation roadmap, names match in any case and the earlier "C" is taken. Names
    // are not trimmed, so " C" finds nothing. Only "[PAGE]" in capitals inserts a page line, and
    // an unmatched map gives no lines.
    void overheadRoadmap_data()
    {
        QTest::addColumn<QString>("overmap");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty: whole text")
            << QString()
            << L({ "Intro words", " Verse one", "", " First chorus", "", " Verse two", " Second chorus" });
        QTest::newRow("blank kept in name") << QStringLiteral("V1, C") << L({ " Verse one", "" });
        QTest::newRow("any case, earlier C, separators") << QStringLiteral(
            "v1,c,[PAGE],V2") << L({ " Verse one", "", " First chorus", "", "[PAGE]", " Verse two", "" });
        QTest::newRow("page only in capitals") << QStringLiteral("[page],V2") << L({ " Verse two", "" });
        QTest::newRow("empty section adds nothing") << QStringLiteral("Empty,V2") << L({ " Verse two", "" });
        QTest::newRow("nothing matches") << QStringLiteral("x,y") << QStringList();
    }
    void overheadRoadmap()
    {
        QFETCH(QString, overmap);
        QFETCH(QStringList, lines);
        const SectionSplit split = SplitSections(songLines());
        QCOMPARE(ResolveOverheadRoadmap(overmap, split.lines, split.sections), lines);
    }

    void presentationText()
    {
        // Stretch marks go before trailing empty lines are dropped.
        const QStringList source = L({ "[V1]", " Hal*le*lu*jah", "*", "[C]", "<B>Bold * line", "", "" });
        // Screens follow the order list; an index past the end gives no lines. In "<B>Bold * line"
        // only the '*' goes, leaving two blanks.
        const PresentationText song = preparePresentationText(source, u"C,V1");
        QCOMPARE(song.order, L({ "C", "V1" }));
        QCOMPARE(presentationScreenLines(song, 0), L({ "<B>Bold  line" }));
        QCOMPARE(presentationScreenLines(song, 1), L({ " Hallelujah" }));
        QVERIFY(presentationScreenLines(song, 2).isEmpty());
        // A screen shows the later of two sections whose names differ only in case.
        const PresentationText twice = preparePresentationText(L({ "[V]", " one", "[v]", " two" }), u"V");
        QCOMPARE(twice.order, L({ "V" }));
        QCOMPARE(presentationScreenLines(twice, 0), L({ " two" }));
        // Free text keeps its stretch marks.
        const PresentationText freeText = preparePresentationText(L({ "5 * 4" }), QString(), false);
        QCOMPARE(presentationScreenLines(freeText, 0), L({ "5 * 4" }));
    }

    // Every screen finds its section by a lookup made once: 160,000
    // sections, shown in text order and by a roadmap naming each, take a
    // fraction of a second, where searching all sections for every screen
    // took minutes.
    void manySectionsInLinearTime_data()
    {
        QTest::addColumn<bool>("roadmap");
        QTest::newRow("text order") << false;
        QTest::newRow("roadmap naming every section") << true;
    }
    // Each section holds one line. With a roadmap the names run in reverse, so screen 0 shows the
    // last section; either way the screens together show count lines.
    void manySectionsInLinearTime()
    {
        QFETCH(bool, roadmap);
        constexpr int count = 160000;
        QStringList lines;
        lines.reserve(count * 2);
        QString map;
        for (int i = 0; i < count; ++i) {
            lines << QStringLiteral("[S%1]").arg(i) << QStringLiteral(" line %1").arg(i);
            if (roadmap)
                map += QStringLiteral("S%1,").arg(count - 1 - i);
        }
        const PresentationText text = preparePresentationText(lines, map);
        QCOMPARE(text.order.size(), count);
        qsizetype shown = 0;
        for (int p = 0; p < count; ++p)
            shown += presentationScreenLines(text, p).size();
        QCOMPARE(shown, qsizetype(count));
        const int first = roadmap ? count - 1 : 0;
        QCOMPARE(presentationScreenLines(text, 0), QStringList { QStringLiteral(" line %1").arg(first) });
    }

    void derivePresentation()
    {
        // Chord lines go, including a bare "."; stretch marks are removed and one leading blank is
        // dropped ("  two blanks" keeps one). Comments, markers and empty lines stay, and "*"
        // becomes an empty line.
        const QStringList lyrics = L(
            { ".G     C", " Hal*le*lu*jah", "  two blanks", "no blank", "; comment", "[V1]", "", ".", "*" });
        QCOMPARE(derivePresentationLines(lyrics),
            L({ "Hallelujah", " two blanks", "no blank", "; comment", "[V1]", "", "" }));
        QVERIFY(derivePresentationLines(QStringList()).isEmpty());
        // The text form drops the chord line and the final line break.
        QCOMPARE(derivePresentationText(u".G\r\n Amazing\r\n\r\n grace\r\n"),
            QStringLiteral("Amazing\r\n\r\ngrace"));
    }

    // What a song projects: its presentation lyrics, or its own lyrics
    // cleaned as Copy Lyrics would clean them when those are empty.
    void presentationLyricLines_data()
    {
        QTest::addColumn<QString>("lyrics2");
        QTest::addColumn<QString>("lyrics");
        QTest::addColumn<QStringList>("lines");
        const QString lyrics = QStringLiteral("[V1]\r\n.G    C\r\n Ama*zing grace\r\n");
        QTest::newRow("own presentation lyrics")
            << QStringLiteral("Shown\r\nwords") << lyrics << L({ "Shown", "words" });
        QTest::newRow("empty") << QString() << lyrics << L({ "[V1]", "Amazing grace" });
        QTest::newRow("blanks and line breaks only")
            << QStringLiteral(" \r\n\r\n") << lyrics << L({ "[V1]", "Amazing grace" });
        QTest::newRow("nothing anywhere") << QString() << QString() << QStringList();
    }
    void presentationLyricLines()
    {
        QFETCH(QString, lyrics2);
        QFETCH(QString, lyrics);
        QFETCH(QStringList, lines);
        QCOMPARE(PresentationLyricLines(lyrics2, lyrics), lines);
        // With blank presentation lyrics, the result must equal the derived form of the song's own
        // lyrics.
        if (lyrics2.trimmed().isEmpty())
            QCOMPARE(PresentationLyricLines(lyrics2, lyrics), splitLines(derivePresentationText(lyrics)));
    }

    // '/' separates names, which are joined with " & ". A part with a comma is turned round at its
    // first comma and both halves are trimmed ("Smith , John " gives "John Smith"). Other parts
    // keep their blanks. There is no limit on the number of names.
    void authorNames_data()
    {
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("two reversed")
            << QStringLiteral("Smith, John/Doe, Jane") << QStringLiteral("John Smith & Jane Doe");
        QTest::newRow("free text") << QStringLiteral("John Smith") << QStringLiteral("John Smith");
        QTest::newRow("empty part") << QStringLiteral("Smith, John//Doe")
                                    << QStringLiteral("John Smith &  & Doe");
        QTest::newRow("untrimmed plain")
            << QStringLiteral(" Doe /Smith , John ") << QStringLiteral(" Doe  & John Smith");
        QTest::newRow("first comma") << QStringLiteral("Smith, John, Jr.")
                                     << QStringLiteral("John, Jr. Smith");
        QTest::newRow("eleven names") << QStringLiteral("a/b/c/d/e/f/g/h/i/j/Last, First")
                                      << QStringLiteral("a & b & c & d & e & f & g & h & i & j & First Last");
    }
    void authorNames()
    {
        QFETCH(QString, author);
        QFETCH(QString, shown);
        QCOMPARE(FormatAuthorNames(author), shown);
    }

    // Empty, "public domain" and "Unknown" are hidden in any case, but only when not padded: "
    // Public Domain" is shown.
    void copyrightShown_data()
    {
        QTest::addColumn<QString>("copyright");
        QTest::addColumn<bool>("shown");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("public domain") << QStringLiteral("public domain") << false;
        QTest::newRow("unknown") << QStringLiteral("Unknown") << false;
        QTest::newRow("padded") << QStringLiteral(" Public Domain") << true;
        QTest::newRow("holder") << QStringLiteral("2001 Hymn House") << true;
    }
    void copyrightShown()
    {
        QFETCH(QString, copyright);
        QFETCH(bool, shown);
        QCOMPARE(CopyrightShown(copyright), shown);
    }

    // The sign is never doubled when the text brings its own.
    void copyrightWithSign_data()
    {
        QTest::addColumn<QString>("copyright");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain, no blank") << QStringLiteral("2019 Harbor Light Music") << QString()
                                         << QStringLiteral("\u00A92019 Harbor Light Music");
        QTest::newRow("plain, blank") << QStringLiteral("2019 Harbor Light Music") << QStringLiteral(" ")
                                      << QStringLiteral("\u00A9 2019 Harbor Light Music");
        QTest::newRow("own sign") << QStringLiteral("\u00A9 2019 Harbor Light Music") << QStringLiteral(" ")
                                  << QStringLiteral("\u00A9 2019 Harbor Light Music");
        QTest::newRow("own sign, no blank")
            << QStringLiteral("\u00A92019 Q") << QString() << QStringLiteral("\u00A92019 Q");
        QTest::newRow("own sign after blanks")
            << QStringLiteral("  \u00A9 2019 Q") << QStringLiteral(" ") << QStringLiteral("\u00A9 2019 Q");
        QTest::newRow("(c) any case")
            << QStringLiteral("(C) 2019 Q") << QStringLiteral(" ") << QStringLiteral("(C) 2019 Q");
        // Only a sign or "(c)" at the start, after any blanks, counts as the text's own; those
        // leading blanks are dropped. A sign later in the text still gets one in front.
        QTest::newRow("sign later in the text")
            << QStringLiteral("Words 2019, music \u00A9 2020") << QStringLiteral(" ")
            << QStringLiteral("\u00A9 Words 2019, music \u00A9 2020");
    }
    void copyrightWithSign()
    {
        QFETCH(QString, copyright);
        QFETCH(QString, separator);
        QFETCH(QString, shown);
        QCOMPARE(CopyrightWithSign(copyright, separator), shown);
    }

    // One "<B>" or "<I>" prefix, in any case, is recognised at the very start and removed; a
    // second prefix stays in the words.
    void stylePrefix_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<LineStyle>("style");
        QTest::addColumn<QString>("words");
        QTest::newRow("plain") << QStringLiteral("words") << LineStyle::Plain << QStringLiteral("words");
        QTest::newRow("bold") << QStringLiteral("<b>words") << LineStyle::Bold << QStringLiteral("words");
        QTest::newRow("italic") << QStringLiteral("<I>words") << LineStyle::Italic << QStringLiteral("words");
        QTest::newRow("one prefix") << QStringLiteral("<B><I>text") << LineStyle::Bold
                                    << QStringLiteral("<I>text");
        QTest::newRow("not at start")
            << QStringLiteral(" <B>x") << LineStyle::Plain << QStringLiteral(" <B>x");
        QTest::newRow("short") << QStringLiteral("<B") << LineStyle::Plain << QStringLiteral("<B");
    }
    void stylePrefix()
    {
        QFETCH(QString, line);
        QFETCH(LineStyle, style);
        QFETCH(QString, words);
        const StyledLine styled = lineStyle(line);
        QCOMPARE(styled.style, style);
        QCOMPARE(styled.words.toString(), words);
    }

    void printerLimits()
    {
        // Tabs and other control characters become blanks.
        QCOMPARE(blankControlCharacters(u"a\tb\x01"
                                        "c"),
            QStringLiteral("a b c"));
        const QString longLine(300, QLatin1Char('x'));
        QCOMPARE(printedLineText(longLine).size(), MaxPrintedLineLength);

        // Columns count from after the '.', and a tab separates chords: G at 0, D/F# at 3, the tab
        // at 7, Em at 8.
        const QList<PlacedChord> chords = placeChords(u".G  D/F#\tEm");
        const QList<PlacedChord> expected
            = { { 0, QStringLiteral("G") }, { 3, QStringLiteral("D/F#") }, { 8, QStringLiteral("Em") } };
        QCOMPARE(chords, expected);

        QString many = QStringLiteral(".");
        for (int i = 0; i < 50; ++i)
            many += QStringLiteral("C ");
        // Fifty chords are cut to MaxChordsPerLine.
        QCOMPARE(placeChords(many).size(), MaxChordsPerLine);

        // A chord that starts beyond the printed width is not placed.
        const QString far = QLatin1Char('.') + QString(254, QLatin1Char(' ')) + QStringLiteral("G D");
        // G at column 254 is kept; D at 256 is not.
        QCOMPARE(placeChords(far), (QList<PlacedChord> { { 254, QStringLiteral("G") } }));
        QVERIFY(placeChords(u" G").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestNotation)
#include "tst_notation.moc"
