/*
 * Checks conversion between ChordPro-style bracketed lines and the two-line notation, where a
 * chord line starts with '.' and a lyric line with a blank so both share columns. Each conversion
 * row parses the bracketed text, renders notation, rebuilds a line from that notation and formats
 * it back to brackets. It then requires the rewritten text to render the same notation again.
 */
#include "core/exchange/inlinechords.h"

#include <QTest>

class TestInlineChords : public QObject
{
    Q_OBJECT

private slots:
    // ChordPro's bracketed line -> notation lines -> bracketed line again.
    void conversion_data()
    {
        QTest::addColumn<QString>("bracketed");
        QTest::addColumn<QStringList>("notation");
        QTest::addColumn<QString>("back");
        // G sits at column 0 and D at column 8, the length of "Amazing "; the dot and the lyric's
        // leading blank keep both lines aligned.
        QTest::newRow("plain") << "[G]Amazing [D]grace" << QStringList { ".G       D", " Amazing grace" }
                               << "[G]Amazing [D]grace";
        QTest::newRow("chord after the last word")
            << "Hold me [C]" << QStringList { ".        C", " Hold me" } << "Hold me [C]";
        QTest::newRow("chord touching the end")
            << "Amen[G]" << QStringList { ".    G", " Amen" } << "Amen[G]";
        QTest::newRow("two chords in one word")
            << "Ha[C]lle[G]lujah" << QStringList { ".  C  G", " Hallelujah" } << "Ha[C]lle[G]lujah";
        // The second chord moves right; the words stay as they were.
        QTest::newRow("overlapping chords")
            << "[Gsus4][D]Lord" << QStringList { ".Gsus4 D", " Lord" } << "[Gsus4]Lord  [D]";
        // G lands at column 5. D, asked for at 6, would touch G, so it goes to 7, which falls
        // after the "I" when written back.
        QTest::newRow("chords over blanks")
            << "Lord [G] [D]I come" << QStringList { ".     G D", " Lord  I come" } << "Lord [G] I[D] come";
        QTest::newRow("only chords") << "[G]  [D]   [Em]" << QStringList { ".G D  Em" } << "[G]  [D]   [Em]";
        QTest::newRow("no chords") << "Just words" << QStringList { " Just words" } << "Just words";
        // Empty input still gives one lyric line, a null string, so conversion() takes it as the
        // lyric line with no chord line.
        QTest::newRow("empty") << "" << QStringList { QString() } << "";
        QTest::newRow("unclosed bracket") << "Say [ what" << QStringList { " Say [ what" } << "Say [ what";
        QTest::newRow("empty brackets") << "[]Word" << QStringList { " Word" } << "Word";
        // Columns count QString characters, so "Grüße, " is seven wide and A sits at 7.
        QTest::newRow("non-ASCII words")
            << "[D]Grüße, [A]schön" << QStringList { ".D      A", " Grüße, schön" } << "[D]Grüße, [A]schön";
    }
    void conversion()
    {
        QFETCH(QString, bracketed);
        QFETCH(QStringList, notation);
        QFETCH(QString, back);
        QCOMPARE(InlineChords::toNotation(InlineChords::parseBracketed(bracketed)), notation);
        // A one-line notation is either a chord line or a lyric line; the dot prefix tells which,
        // and the other is passed empty.
        const QString chordLine = notation.first().startsWith(u'.') ? notation.first() : QString();
        const QString lyricLine = notation.last().startsWith(u'.') ? QString() : notation.last();
        const QString written
            = InlineChords::formatBracketed(InlineChords::fromNotation(chordLine, lyricLine));
        QCOMPARE(written, back);
        // Once in the program's notation, a round trip keeps every column.
        QCOMPARE(InlineChords::toNotation(InlineChords::parseBracketed(written)), notation);
    }

    void lyricLineWithoutLeadingBlank()
    {
        // A lyric line without its leading blank keeps its first letter, and chord columns still
        // count from after the dot.
        const InlineLine line = InlineChords::fromNotation(u".G  D", u"Amen");
        QCOMPARE(line.words, QStringLiteral("Amen"));
        QCOMPARE(line.chords, (QList<InlineChord> { { 0, "G" }, { 3, "D" } }));
    }
};

QTEST_GUILESS_MAIN(TestInlineChords)
#include "tst_inlinechords.moc"
