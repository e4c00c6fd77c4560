/*
 * Tests the song key lists, note numbering, the flat-key check and TransposeLines. TransposeLines
 * rewrites, in place, only the lines starting with a dot, shifting each chord by the interval
 * between two keys. Data rows pin how chords are spelled after a shift, how column alignment is
 * kept when chord names change width, and how H notation is read and written. A refused
 * transposition returns a Status with a message and leaves every line unchanged.
 */
#include "core/songs/transpose.h"

#include <QTest>

class TestTranspose : public QObject
{
    Q_OBJECT

private slots:
    void keyLists()
    {
        const QStringList &dialog = transposeKeyList();
        const QStringList &song = songKeyList();
        // Both lists have 31 entries: one blank, 15 major keys and 15 minor keys.
        QCOMPARE(dialog.size(), 31);
        QCOMPARE(song.size(), 31);
        QVERIFY(dialog.first().isEmpty());
        // The dialog order puts each sharp before its flat (C#, Db), while the song order puts the
        // natural before the flat (D, Db).
        QCOMPARE(dialog.mid(1, 6).join(u','), QStringLiteral("C,C#,Db,D,Eb,E"));
        QCOMPARE(dialog.mid(15).join(u','),
            QStringLiteral("Cb,Am,A#m,Bbm,Bm,Cm,C#m,Dm,D#m,Ebm,Em,Fm,F#m,Gm,G#m,Abm"));
        QCOMPARE(song.mid(0, 16).join(u','), QStringLiteral(",C,C#,D,Db,E,Eb,F,F#,G,Gb,A,Ab,B,Bb,Cb"));
        // From index 16 the two lists are identical, so the minor keys share one order.
        QCOMPARE(song.mid(16), dialog.mid(16));
        // Both orders hold the same keys, and every key has a note.
        QStringList a = dialog, b = song;
        a.sort();
        b.sort();
        QCOMPARE(a, b);
        for (const QString &key : dialog.mid(1)) {
            // A minor key is its root plus a trailing "m", and that root must have a note number.
            const QString root = isMinorKey(key) ? key.chopped(1) : key;
            QVERIFY2(NoteNumber(root) > 0, qPrintable(key));
        }
    }

    void noteNumber_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("number");
        // Numbers count semitones from A as 1, and enharmonic spellings share a number, such as A#
        // and Bb at 2. Lowercase names, E#, H, minor keys and the empty string all give 0.
        QTest::newRow("A") << QStringLiteral("A") << 1;
        QTest::newRow("A#") << QStringLiteral("A#") << 2;
        QTest::newRow("Bb") << QStringLiteral("Bb") << 2;
        QTest::newRow("Cb") << QStringLiteral("Cb") << 3;
        QTest::newRow("C") << QStringLiteral("C") << 4;
        QTest::newRow("Gb") << QStringLiteral("Gb") << 10;
        QTest::newRow("Ab") << QStringLiteral("Ab") << 12;
        QTest::newRow("G#") << QStringLiteral("G#") << 12;
        QTest::newRow("lower") << QStringLiteral("a") << 0;
        QTest::newRow("E#") << QStringLiteral("E#") << 0;
        QTest::newRow("H") << QStringLiteral("H") << 0;
        QTest::newRow("minor key") << QStringLiteral("Am") << 0;
        QTest::newRow("empty") << QString() << 0;
    }
    void noteNumber()
    {
        QFETCH(QString, note);
        QFETCH(int, number);
        QCOMPARE(NoteNumber(note), number);
    }

    void flatKeys()
    {
        // Minor keys count as flat when their relative major does, so Fm is flat like Ab, and Dm
        // is not flat.
        for (const char *key : { "F", "Bb", "Eb", "Ab", "Db", "Gb", "Cb", "Fm", "Bbm", "Ebm", "Abm" })
            QVERIFY2(isFlatKey(QString::fromLatin1(key)), key);
        for (const char *key : { "C", "G", "D", "A", "E", "B", "F#", "C#", "Dm", "Gm", "Cm", "A#m", "D#m" })
            QVERIFY2(!isFlatKey(QString::fromLatin1(key)), key);
    }

    void transposeLines_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("hChord");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        auto row = [](const char *name, const char *from, const char *to, bool h, const char *line,
                       const char *expected) {
            QTest::newRow(name) << QString::fromLatin1(from) << QString::fromLatin1(to) << h
                                << QString::fromLatin1(line) << QString::fromLatin1(expected);
        };
        // C to D is up two semitones. The suffixes m7, /B and 2 are kept, and Em7/B widens from 5
        // to 7 characters. The following blanks shrink from 3 to 1, so D2 keeps C2's column 16.
        row("worked example", "C", "D", false, ".G      Em7/B   C2", ".A      F#m7/C# D2");
        row("bass note", "G", "A", false, ".G  D/F#", ".A  E/G#");
        // Eb is a flat key, so results are spelled with flats: G7 becomes Bb7, not A#7.
        row("flat key", "C", "Eb", false, ".C  G7  Am", ".Eb Bb7 Cm");
        // Dm is not a flat key, so F up five semitones is spelled A#.
        row("minor root not flat", "Am", "Dm", false, ".Am  F", ".Dm  A#");
        row("minor flat key", "Am", "Fm", false, ".Am E7", ".Fm C7");
        row("same key", "C", "C", false, ".C  G", ".C  G");
        // C# and Db have the same number, so the shift is zero and nothing changes.
        row("spelling only", "C#", "Db", false, ".C#  F#", ".C#  F#");
        row("Cb key", "Cb", "C", false, ".B  E", ".C  F");
        row("lower case passes", "C", "D", false, ".Cmaj7 Dsus4 Gadd9", ".Dmaj7 Esus4 Aadd9");
        // Em is one character shorter than F#m, so a blank is added after it to keep Am in Bm's
        // column.
        row("shrinks, columns kept", "D", "C", false, ".F#m   Bm", ".Em    Am");
        // Bbm still starts at Am's column 4, and the line grows at the end.
        row("grows at end", "C", "Db", false, ".C  Am", ".Db Bbm");
        row("trailing blanks kept", "D", "C", false, ".D  ", ".C  ");
        row("wraps down", "C", "A", false, ".C  Db", ".A  A#");
        // Chords joined by "-" and "/" are each transposed.
        row("chord joiner", "G", "A", false, ".G-D/F#", ".A-E/G#");
        row("dot alone", "G", "A", false, ". G", ". A");
        row("only dot", "G", "A", false, ".", ".");
        // H notation: H is B natural, B is B flat, in and out.
        row("H notation", "G", "A", true, ".H  C", ".C# D");
        // B here means B flat (2), so up two gives C (4).
        row("H notation B flat", "G", "A", true, ".B", ".C");
        row("H notation writes H", "A", "B", true, ".A  G", ".H  A");
        // F (9) up five wraps to 2. F is a flat key, so the result is B flat, which H notation
        // writes as B.
        row("H notation writes B", "C", "F", true, ".F  C", ".B  F");
        // "Bb" shrinks to "C", so a blank pads the line to its old length.
        row("H notation Bb stays B flat", "G", "A", true, ".Bb", ".C ");
        // Open point: chords one blank apart that grow keep a blank between them.
        row("grow into neighbour", "C", "D", false, ".Em C G", ".F#m D A");
        row("grow pushes on", "C", "D", false, ".Em Am Bm", ".F#m Bm C#m");
        // The four-blank gap absorbs the push, so D stays at C's column 10.
        row("push absorbed later", "C", "D", false, ".Em Am    C", ".F#m Bm   D");
        row("push stops when room", "C", "D", false, ".Em Am  Bm", ".F#m Bm C#m");
        // Open point: names outside the rows go by their sound.
        row("E sharp", "C", "D", false, ".E#", ".G ");
        row("F flat", "C", "D", false, ".Fb", ".F#");
        row("B sharp", "C", "D", false, ".B#m", ".Dm ");
        // Without H notation, H is not a note and is left as it is, while C still moves.
        row("H without H notation", "C", "D", false, ".H7 C", ".H7 D");
        row("H sharp with H notation", "C", "D", true, ".H#", ".D ");
    }
    void transposeLines()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, hChord);
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QStringList lines
            = { QStringLiteral(" Amazing Grace, How Sweet"), line, QStringLiteral(";Comment in C") };
        QVERIFY(TransposeLines(lines, from, to, hChord).ok());
        QCOMPARE(lines.at(1), expected);
        QCOMPARE(lines.at(0), QStringLiteral(" Amazing Grace, How Sweet"));
        QCOMPARE(lines.at(2), QStringLiteral(";Comment in C"));
    }

    void refusedTranspositions_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message");
        const QString mode = QStringLiteral("Cannot transpose from a major key to a minor key or visa-versa");
        QTest::newRow("major to minor") << QStringLiteral("C") << QStringLiteral("Am") << mode;
        QTest::newRow("minor to major") << QStringLiteral("Em") << QStringLiteral("G") << mode;
        QTest::newRow("no current key") << QString() << QStringLiteral("G")
                                        << QStringLiteral("You must first specify a Key for this song");
        QTest::newRow("no target") << QStringLiteral("G") << QString()
                                   << QStringLiteral("Choose the key to transpose to");
        QTest::newRow("unknown key") << QStringLiteral("X") << QStringLiteral("G")
                                     << QStringLiteral("\"X\" is not a key");
        // Hm is refused because H is not in the key lists.
        QTest::newRow("unknown minor")
            << QStringLiteral("Am") << QStringLiteral("Hm") << QStringLiteral("\"Hm\" is not a key");
    }
    void refusedTranspositions()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, message);
        QStringList lines = { QStringLiteral(".C  G"), QStringLiteral(" Words") };
        const QStringList before = lines;
        const Status status = TransposeLines(lines, from, to);
        QVERIFY(!status.ok());
        QCOMPARE(status.message(), message);
        // A refusal leaves the lines untouched.
        QCOMPARE(lines, before);
    }

    // Every shift and back again gives the original chords.
    void roundTripAllKeys()
    {
        const QString original = QStringLiteral(".C  C#m7  D/F#  D#  E7  F  Gsus4  G#dim  A  A#  B7");
        // Entries 1 to 15 are all the major keys in dialog order.
        for (const QString &key : transposeKeyList().mid(1, 15)) {
            QStringList lines = { original };
            QVERIFY(TransposeLines(lines, u"C", key).ok());
            QVERIFY(TransposeLines(lines, key, u"C").ok());
            // simplified() collapses runs of blanks, because widths can change on the way and only
            // the chord names must survive.
            QCOMPARE(lines.first().simplified(), QStringLiteral(".C C#m7 D/F# D# E7 F Gsus4 G#dim A A# B7"));
        }
    }
};

QTEST_GUILESS_MAIN(TestTranspose)
#include "tst_transpose.moc"
