/*
 * Checks the chord library at three levels: the ChordDiagram grid type and its stored form, the
 * chord-name functions chordTones and checkVoicing, and the KLChords table shipped beside the test
 * program together with the klmkchords tool that builds it. initTestCase copies the shipped table
 * into a temporary folder and reads every row into m_all and every name into m_names, which the
 * table tests then read. The helpers work out expected frets, notes and cells on their own, so a
 * mistake in the code under test cannot leak into the expectation. Tool tests run the program
 * through QProcess into fresh temporary folders.
 */
#include "core/chords/chorddiagram.h"
#include "core/chords/chordtheory.h"
#include "engine/database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Seventeen spellings: each natural note plus a sharp and a flat name for each of the five black
// keys. A table gap for just one spelling, say Db but not C#, is then caught by
// everyRootAndQuality and slashChords.
const QStringList kRoots { "C", "C#", "Db", "D", "D#", "Eb", "E", "F", "F#", "Gb", "G", "G#", "Ab", "A", "A#",
    "Bb", "B" };

// The folder of the running test binary, where toolPath and initTestCase expect klmkchords and the
// shipped KLChords.dat; it needs the QCoreApplication that QTEST_GUILESS_MAIN creates.
QString programDir() { return QCoreApplication::applicationDirPath(); }

QString toolPath() { return programDir() + "/klmkchords"; }

// The chord source text that generationIsReproducible feeds to the tool, under the folder named by
// KL_SOURCE_DIR.
QString sourcePath() { return QStringLiteral(KL_SOURCE_DIR) + "/data/chords/chords.txt"; }

// "x,3,2,0,1,0": the frets from string 6 to string 1 as players write them.
QList<int> parseFrets(const QString &text)
{
    // Index 0 is string 6. "x" becomes -1 for a silent string; any other text goes through toInt,
    // which gives 0, an open string, for text that is not a number.
    QList<int> frets;
    for (const QString &f : text.split(','))
        frets << (f == "x" ? -1 : f.toInt());
    return frets;
}

QString fretsText(const ChordDiagram &d)
{
    // soundedFrets indexes by string - 1, string 1 first, so the loop walks string 6 down to 1 to
    // write the player's order, and a negative fret is written "x". The text parses back through
    // parseFrets, so it can be compared with literal strings and fed to notesOf.
    const std::array<int, 6> frets = soundedFrets(d);
    QStringList parts;
    for (int string = 6; string >= 1; --string) {
        const int f = frets[size_t(string - 1)];
        parts << (f < 0 ? QString("x") : QString::number(f));
    }
    return parts.join(',');
}

// The notes of standard tuning, worked out here rather than by the code
// under test.
QList<int> notesOf(const QString &frets)
{
    // Open-string pitches in semitones, 5, 5, 5, 4 and 5 apart going up from string 6. Example:
    // "x,3,2,0,1,0" gives 45+3, 50+2, 55, 59+1 and 64, so 48 52 55 60 64; silent strings add
    // nothing, so the list holds only sounded notes, lowest string first.
    const int open[] = { 40, 45, 50, 55, 59, 64 }; // string 6 first
    const QList<int> f = parseFrets(frets);
    QList<int> notes;
    for (int i = 0; i < 6; ++i) {
        if (f[i] >= 0)
            notes << open[i] + f[i];
    }
    return notes;
}

// The grid as it is drawn: one text per row (row 0 first), string 6 on the
// left; "." is an empty cell.
ChordDiagram gridDiagram(const QStringList &rows, int fret)
{
    // Each row text must have at least six characters, since at(i) reads columns 0 to 5;
    // soundedFrets pads short and empty rows before calling this. Column i is string 6 - i, so
    // "X....." marks string 6.
    ChordDiagram d;
    d.fret = fret;
    for (int row = 0; row < rows.size(); ++row) {
        for (int i = 0; i < 6; ++i) {
            const QChar c = rows[row].at(i);
            if (c != '.')
                d.setCell(row, 6 - i, c);
        }
    }
    return d;
}

// The grid a player's diagram of these frets has: "o" or "X" above the nut
// for open and silent strings, a dot in the fret space of each fretted one.
QStringList expectedCells(const QString &frets, int startFret)
{
    // A fretted string goes in row f - startFret + 1, so the starting fret itself is row 1: for
    // "2,4,4,2,2,2" at fret 2, the strings at fret 4 land in row 3. Silent strings get "X" and
    // open strings "o" in row 0, the only row for marks above the nut.
    ChordDiagram d;
    d.fret = startFret;
    const QList<int> f = parseFrets(frets);
    for (int i = 0; i < 6; ++i) {
        const int string = 6 - i;
        if (f[i] < 0)
            d.setCell(0, string, 'X');
        else if (f[i] == 0)
            d.setCell(0, string, 'o');
        else
            d.setCell(f[i] - startFret + 1, string, 'X');
    }
    // Returned in stored form, the same form readDiagrams gives for table rows, so handChecked can
    // compare the two cell by cell.
    return d.storedValues();
}

QString pcSet(quint16 mask)
{
    // Bit pc of the mask is pitch class pc, C being 0. Names are written in ascending pitch-class
    // order, so two masks with the same bits always give the same text.
    QStringList names;
    for (int pc = 0; pc < 12; ++pc) {
        if (mask & (1u << pc))
            names << pitchClassName(pc, false);
    }
    return names.join(' ');
}

QString namesToSet(const QString &names)
{
    quint16 mask = 0;
    // Going from names to a mask and back through pcSet drops order, duplicates and spelling, so
    // the expected tones in chordTones_data can be written in any order and still compare equal
    // with pcSet of the computed mask.
    for (const QString &n : names.split(' ', Qt::SkipEmptyParts))
        mask |= quint16(1u << pitchClass(n));
    return pcSet(mask);
}

QList<ChordDiagram> readDiagrams(engine::Database &db, const QString &sql, const engine::Params &params = {})
{
    // A failed query aborts the whole run through qFatal instead of failing one test, since the
    // helper returns a plain list with no way to report an error.
    const auto rows = db.query(sql, params);
    if (!rows.ok())
        qFatal("%s", qPrintable(rows.message()));
    QList<ChordDiagram> list;
    for (int r = 0; r < rows->size(); ++r) {
        QStringList values;
        // Values are taken in columnNames order, the order fromStored and storedValues use, and
        // rows keep the SQL's order, so lists read with ORDER BY UID can be compared as a whole.
        for (const QString &column : ChordDiagram::columnNames())
            values << rows->value(r, column).toString();
        list << ChordDiagram::fromStored(
            rows->value(r, "CHORD").toString(), rows->value(r, "FRET").toInt(), values);
    }
    return list;
}

struct ToolRun
{
    // Stays -1 unless the process exits normally, so a crash is never read as success or as a
    // particular failure code.
    int exitCode = -1;
    QString err;
};

ToolRun runTool(const QString &source, const QString &folder)
{
    QProcess p;
    p.start(toolPath(), { source, folder });
    // Waits up to 60 seconds for the tool; standard error is read as UTF-8 so tests can search it
    // for the tool's messages.
    p.waitForFinished(60000);
    // The exit code counts only after a normal exit; a crashed run reports -1.
    return { p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
        QString::fromUtf8(p.readAllStandardError()) };
}

} // namespace

// One instance serves every slot: initTestCase fills the members once, and the table tests read
// m_all and m_names rather than querying again.
class TestChordLibrary : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Opened on the temporary copy in m_dir, never on the program folder's table.
    engine::Database m_db;
    QList<ChordDiagram> m_all; // every row of the shipped table, by UID
    // Every distinct CHORD value, for quick presence checks by name.
    QSet<QString> m_names;

private slots:
    void initTestCase()
    {
        // A copy, so nothing here can touch the program folder's table.
        QVERIFY(m_dir.isValid());
        // Fails here if the build did not place KLChords.dat beside the test binary.
        QVERIFY(QFile::copy(programDir() + "/KLChords.dat", m_dir.filePath("KLChords.dat")));
        QVERIFY(m_db.open(m_dir.path()).ok());
        m_all = readDiagrams(m_db, "SELECT * FROM KLChords ORDER BY UID");
        // A lower bound on the row count, so an empty or truncated table fails early.
        QVERIFY(m_all.size() > 500);
        for (const ChordDiagram &d : m_all)
            m_names << d.chord;
    }

    // ---- the diagram value type ----

    void columnsAndStoredForm()
    {
        const QStringList &names = ChordDiagram::columnNames();
        // Six rows (0 above the nut, 1 to 5 the fret spaces) times six strings, named
        // F<row>S<string> with the string changing fastest: the index is row * 6 + string - 1, so
        // F2S4 sits at 15 and F5S6 at 35.
        QCOMPARE(names.size(), 36);
        QCOMPARE(names.first(), "F0S1");
        QCOMPARE(names.at(5), "F0S6");
        QCOMPARE(names.at(6), "F1S1");
        QCOMPARE(names.last(), "F5S6");

        // Writing keeps "X" and "o" and turns finger numbers into "X".
        QCOMPARE(ChordDiagram::storedValue('X'), "X");
        // Finger numbers 1 to 4 are kept only as a plain "X".
        for (const char c : { '1', '2', '3', '4' })
            QCOMPARE(ChordDiagram::storedValue(QChar(c)), "X");
        QCOMPARE(ChordDiagram::storedValue('o'), "o");
        // Anything other than "X", "o" and the four finger digits stores as an empty string,
        // including the null character, '5', lowercase 'x' and capital 'O'.
        for (const QChar c : { QChar(), QChar('5'), QChar('x'), QChar('O'), QChar(' ') })
            QCOMPARE(ChordDiagram::storedValue(c), QString());
        // Reading takes the first character, or none.
        QCOMPARE(ChordDiagram::cellFromStored("Xy"), QChar('X'));
        QCOMPARE(ChordDiagram::cellFromStored("3"), QChar('3'));
        QVERIFY(ChordDiagram::cellFromStored(QString()).isNull());

        // A diagram holding "3" in a fret space comes back with "X" there.
        ChordDiagram d;
        d.chord = "Am";
        d.setCell(0, 6, 'X');
        d.setCell(0, 5, 'o');
        // A finger number in a fret space; stored and read back it becomes "X", so the finger is
        // lost but storedValues is the same on both sides.
        d.setCell(2, 4, '3');
        d.setCell(1, 2, 'X');
        const QStringList stored = d.storedValues();
        QCOMPARE(stored.at(names.indexOf("F2S4")), "X");
        const ChordDiagram back = ChordDiagram::fromStored("Am", 1, stored);
        QCOMPARE(back.cell(2, 4), QChar('X'));
        QCOMPARE(back.cell(0, 6), QChar('X'));
        QCOMPARE(back.cell(0, 5), QChar('o'));
        QCOMPARE(back.storedValues(), stored);
        // Short value lists leave the rest empty; out-of-grid cells are none.
        QCOMPARE(ChordDiagram::fromStored("C", 1, { "X" }).cell(0, 1), QChar('X'));
        QVERIFY(ChordDiagram::fromStored("C", 1, { "X" }).cell(5, 6).isNull());
        // Row 6 and string 7 lie outside the grid and read as null rather than failing.
        QVERIFY(d.cell(6, 1).isNull());
        QVERIFY(d.cell(0, 7).isNull());
    }

    // Each row gives the grid as drawn (row 0 above the nut, column 0 string 6), the FRET value,
    // and the frets it sounds in player order. A fretted string sounds at FRET + row - 1; when a
    // string has marks in several rows, the lowest one on the drawing, the highest fret, wins.
    void soundedFrets_data()
    {
        QTest::addColumn<QStringList>("grid");
        QTest::addColumn<int>("fret");
        QTest::addColumn<QString>("frets");
        // Row 0 silences string 6 and opens strings 3 and 1; rows 1 to 3 put string 2 at fret 1,
        // string 4 at 2 and string 5 at 3.
        QTest::newRow("open C") << QStringList { "X..o.o", "....X.", "..X...", ".X...." } << 1
                                << "x,3,2,0,1,0";
        // Row 1 is a barre at fret 5 over all six strings; row 2 puts string 3 at 6 and row 3
        // strings 5 and 4 at 7, and those higher frets win over the barre: 5,7,7,6,5,5.
        QTest::newRow("barre under higher fingers")
            << QStringList { "......", "XXXXXX", "...X..", ".XX..." } << 5 << "5,7,7,6,5,5";
        // Finger digits, and even an "o" below row 0, count as fretted notes: string 3 at fret 1,
        // string 4 at 2, string 2 at 3, string 1 at 4.
        QTest::newRow("finger numbers and o in a fret space are fingers")
            << QStringList { "oo....", "...o..", "..3...", "....1.", ".....4" } << 1 << "0,0,2,1,3,4";
        // The "X" in row 0 silences string 6 although the row 1 barre at fret 3 covers it.
        QTest::newRow("muted above the nut wins over a barre")
            << QStringList { "X.....", "XXXXXX", ".XXX.." } << 3 << "x,4,4,4,3,3";
        // A mark above the nut other than "o", here the digit 2 on string 6, silences the string.
        QTest::newRow("finger number above the nut mutes")
            << QStringList { "2o....", "..X..." } << 1 << "x,0,1,x,x,x";
        QTest::newRow("unmarked string is silent")
            << QStringList { "......", "..X..." } << 1 << "x,x,1,x,x,x";
        // A FRET of 0 is treated as 1, so row 1 means fret 1, not fret 0.
        QTest::newRow("fret 0 counts as 1") << QStringList { "......", "XXXXXX" } << 0 << "1,1,1,1,1,1";
        // Row 5 with FRET 10 is fret 10 + 5 - 1 = 14.
        QTest::newRow("lowest fret row")
            << QStringList { "......", "", "", "", "", "X....." } << 10 << "14,x,x,x,x,x";
    }

    void soundedFrets()
    {
        QFETCH(QStringList, grid);
        QFETCH(int, fret);
        QFETCH(QString, frets);
        // leftJustified pads each row with "." to six columns, turning "" into "......", so
        // gridDiagram can read every column.
        for (QString &row : grid)
            row = row.leftJustified(6, '.');
        const ChordDiagram d = gridDiagram(grid, fret);
        QCOMPARE(fretsText(d), frets);
        // soundedNotes is held against notesOf, which works out the pitches from the frets without
        // the code under test.
        QCOMPARE(soundedNotes(d), notesOf(frets));
    }

    // ---- chord names ----

    void pitchClassOfNotes()
    {
        QCOMPARE(pitchClass(u"C"), 0);
        QCOMPARE(pitchClass(u"C#"), 1);
        QCOMPARE(pitchClass(u"Db"), 1);
        QCOMPARE(pitchClass(u"B"), 11);
        // Spellings wrap around the octave: Cb is 11 like B, and B# is 0 like C.
        QCOMPARE(pitchClass(u"Cb"), 11);
        QCOMPARE(pitchClass(u"B#"), 0);
        QCOMPARE(pitchClass(u"E#"), 5);
        // An empty name, a letter outside A to G, a lowercase root, a double accidental, a name
        // with a quality and a lone accidental all give -1.
        for (const char *bad : { "", "H", "c", "C##", "Cm", "#" })
            QCOMPARE(pitchClass(QString::fromLatin1(bad)), -1);
    }

    // tones is every pitch class of the chord, required the ones a voicing must sound, bass the
    // pitch class that must be lowest. The rows show the fifth optional in 7, m7, maj7, 6, m6 and
    // 9 chords but required in triads, sus and add9 chords; a slash bass outside the chord joins
    // both sets, as in Am/G.
    void chordTones_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tones");
        QTest::addColumn<QString>("required");
        QTest::addColumn<QString>("bass");
        QTest::newRow("major") << "C"
                               << "C E G"
                               << "C E G"
                               << "C";
        QTest::newRow("minor sharp") << "F#m"
                                     << "F# A C#"
                                     << "F# A C#"
                                     << "F#";
        QTest::newRow("7 flat") << "Bb7"
                                << "Bb D F Ab"
                                << "Bb D Ab"
                                << "Bb";
        QTest::newRow("m7") << "Em7"
                            << "E G B D"
                            << "E G D"
                            << "E";
        QTest::newRow("maj7") << "Ebmaj7"
                              << "Eb G Bb D"
                              << "Eb G D"
                              << "Eb";
        QTest::newRow("sus2") << "Dsus2"
                              << "D E A"
                              << "D E A"
                              << "D";
        // "2" gives the same sets as sus2, just as "sus" gives those of sus4 two rows below.
        QTest::newRow("2 is sus2") << "D2"
                                   << "D E A"
                                   << "D E A"
                                   << "D";
        QTest::newRow("sus4") << "Asus4"
                              << "A D E"
                              << "A D E"
                              << "A";
        QTest::newRow("sus is sus4") << "Asus"
                                     << "A D E"
                                     << "A D E"
                                     << "A";
        QTest::newRow("add9") << "Gadd9"
                              << "G A B D"
                              << "G A B D"
                              << "G";
        QTest::newRow("6") << "C6"
                           << "C E G A"
                           << "C E A"
                           << "C";
        QTest::newRow("m6") << "Am6"
                            << "A C E F#"
                            << "A C F#"
                            << "A";
        QTest::newRow("9") << "E9"
                           << "E G# B D F#"
                           << "E G# D F#"
                           << "E";
        QTest::newRow("dim") << "Bdim"
                             << "B D F"
                             << "B D F"
                             << "B";
        QTest::newRow("aug") << "Caug"
                             << "C E G#"
                             << "C E G#"
                             << "C";
        QTest::newRow("+ is aug") << "G+"
                                  << "G B D#"
                                  << "G B D#"
                                  << "G";
        QTest::newRow("slash third") << "D/F#"
                                     << "D F# A"
                                     << "D F# A"
                                     << "F#";
        QTest::newRow("slash outside the chord") << "Am/G"
                                                 << "A C E G"
                                                 << "A C E G"
                                                 << "G";
        // Cb is checked by pitch class only, so its tones are written as their sharp spellings.
        QTest::newRow("Cb root") << "Cb"
                                 << "B D# F#"
                                 << "B D# F#"
                                 << "B";
    }

    void chordTones()
    {
        QFETCH(QString, name);
        QFETCH(QString, tones);
        QFETCH(QString, required);
        QFETCH(QString, bass);
        // The leading :: calls the free function from chordtheory.h, not this slot of the same
        // name.
        const auto chord = ::chordTones(name);
        QVERIFY2(chord.ok(), qPrintable(chord.message()));
        QCOMPARE(pcSet(chord->tones), namesToSet(tones));
        QCOMPARE(pcSet(chord->required), namesToSet(required));
        QCOMPARE(chord->bass, pitchClass(bass));
        // The expected root comes from the name's first one or two characters, two when the second
        // is '#' or 'b': "Bb7" gives "Bb", "Bdim" gives "B", "D/F#" gives "D".
        QCOMPARE(chord->root,
            pitchClass(name.left(name.size() > 1 && (name[1] == '#' || name[1] == 'b') ? 2 : 1)));
    }

    void unknownChordNames()
    {
        // Covers an empty name, an unknown letter, a lowercase root, a quality the library lacks,
        // an empty or unknown slash bass, and an accidental with no letter before it; each must
        // fail with Error::Code::Invalid.
        for (const char *bad : { "", "H", "am", "Cmaj13", "C/", "C/X", "Cm/H", "#m" }) {
            const auto chord = ::chordTones(QString::fromLatin1(bad));
            QVERIFY2(!chord.ok(), bad);
            QCOMPARE(chord.error().code, Error::Code::Invalid);
        }
    }

    // The rows trace what checkVoicing enforces: every sounded note must be a chord tone, every
    // required tone must sound, the lowest note must be the bass (open C with E lowest fails as C
    // but passes as C/E), and a voicing with nothing sounding fails.
    void checkVoicing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("frets");
        QTest::addColumn<bool>("ok");
        QTest::newRow("open C") << "C"
                                << "x,3,2,0,1,0" << true;
        QTest::newRow("C with an A") << "C"
                                     << "x,3,2,2,1,0" << false;
        QTest::newRow("C without its third") << "C"
                                             << "x,3,x,0,1,x" << false;
        QTest::newRow("C with E lowest") << "C"
                                         << "0,3,2,0,1,0" << false;
        QTest::newRow("the same as C/E") << "C/E"
                                         << "0,3,2,0,1,0" << true;
        QTest::newRow("triad without its fifth") << "G"
                                                 << "3,2,x,x,x,x" << false;
        // G7's fifth is not required, so 3,x,3,4,x,x, sounding G, F and B, passes; leaving out the
        // seventh, as in the Am7 row, fails.
        QTest::newRow("G7 without its fifth") << "G7"
                                              << "3,x,3,4,x,x" << true;
        QTest::newRow("Am7 without its seventh") << "Am7"
                                                 << "x,0,2,2,1,0" << false;
        QTest::newRow("Dm/F") << "Dm/F"
                              << "x,x,3,2,3,1" << true;
        QTest::newRow("D/F# with D lowest") << "D/F#"
                                            << "x,x,0,2,3,2" << false;
        QTest::newRow("nothing sounds") << "C"
                                        << "x,x,x,x,x,x" << false;
    }

    void checkVoicing()
    {
        QFETCH(QString, name);
        QFETCH(QString, frets);
        QFETCH(bool, ok);
        const auto chord = ::chordTones(name);
        QVERIFY(chord.ok());
        // The notes come from notesOf, so the voicing checked is exactly the frets written in the
        // row.
        const Status s = ::checkVoicing(*chord, notesOf(frets));
        QVERIFY2(s.ok() == ok, qPrintable(s.message()));
    }

    // ---- the shipped table ----

    void tableLayout()
    {
        // Checks the stored definition: user version 1.0, UID an auto-increment primary key, CHORD
        // a VarChar of 20, FRET an Integer, then the grid cells.
        const auto def = m_db.tableDef("KLChords");
        QVERIFY(def.ok());
        QCOMPARE(def->userMajor, 1);
        QCOMPARE(def->userMinor, 0);
        // 39 is UID, CHORD and FRET plus the 36 grid cells, which follow from index 3 in
        // columnNames order.
        QCOMPARE(def->columns.size(), 39);
        QCOMPARE(def->columns[0].name, "UID");
        QCOMPARE(def->columns[0].type, engine::ColumnType::AutoInc);
        QCOMPARE(def->columns[1].name, "CHORD");
        QCOMPARE(def->columns[1].type, engine::ColumnType::VarChar);
        QCOMPARE(def->columns[1].size, 20);
        QCOMPARE(def->columns[2].name, "FRET");
        QCOMPARE(def->columns[2].type, engine::ColumnType::Integer);
        for (int i = 0; i < 36; ++i) {
            const engine::ColumnDef &c = def->columns[3 + i];
            QCOMPARE(c.name, ChordDiagram::columnNames().at(i));
            // Either character type is accepted for a cell, as long as it holds one character.
            QVERIFY(c.type == engine::ColumnType::VarChar || c.type == engine::ColumnType::Char);
            QCOMPARE(c.size, 1);
        }
        QVERIFY(def->hasPrimary);
        QCOMPARE(def->primary.columnNames(), QStringList { "UID" });
        // Exactly one secondary index, "Name" over CHORD; datasetUpgradeRuns drops it by that
        // name.
        QCOMPARE(def->indexes.size(), 1);
        QCOMPARE(def->indexes[0].name, "Name");
        QCOMPARE(def->indexes[0].columnNames(), QStringList { "CHORD" });

        // Identifiers run 1, 2, 3 ... in table order.
        const auto uids = m_db.query("SELECT UID FROM KLChords ORDER BY UID");
        QVERIFY(uids.ok());
        QCOMPARE(uids->size(), m_all.size());
        // UIDs run from 1 without gaps, so m_all[r] is the row whose UID is r + 1.
        for (int r = 0; r < uids->size(); ++r)
            QCOMPARE(uids->rows[r][0].toInt(), r + 1);
    }

    void everyRootAndQuality()
    {
        // 17 root spellings times 15 qualities gives 255 names, the aliases "2" and "sus"
        // included; missing names are gathered so a single failure lists them all.
        const QStringList qualities { "", "m", "7", "m7", "maj7", "sus2", "sus4", "add9", "6", "m6", "9",
            "dim", "aug", "2", "sus" };
        QStringList missing;
        for (const QString &root : kRoots) {
            for (const QString &quality : qualities) {
                if (!m_names.contains(root + quality))
                    missing << root + quality;
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(' ')));
    }

    void slashChords()
    {
        // Common slash chords that must be present under exactly these names.
        for (const char *name : { "G/B", "C/E", "D/F#", "C/G", "D/A", "Am/G", "F/C", "G/D", "E/G#", "A/C#",
                 "F/A", "Am/C", "Am/E", "Em/B", "Em/D", "Dm/F", "Bm/A", "Cm/Eb", "Ab/C", "Bb/D", "Eb/G" })
            QVERIFY2(m_names.contains(QString::fromLatin1(name)), name);

        // Per root: the major chord over its third and fifth, the minor chord
        // over its third, fifth and seventh, however the bass is spelled.
        QSet<QString> found; // root + quality + "/" + interval
        // std::as_const keeps the range-for from detaching the implicitly shared set.
        for (const QString &name : std::as_const(m_names)) {
            const qsizetype slash = name.indexOf('/');
            if (slash < 0)
                continue;
            const auto chord = ::chordTones(name);
            QVERIFY(chord.ok());
            // The key is the name before the slash plus the bass interval in semitones above the
            // root, kept in 0 to 11 by adding 12: D/F# gives (6 - 2 + 12) % 12 = 4, so "D/4", and
            // Am/G gives (7 - 9 + 12) % 12 = 10, so "Am/10". The bass spelling drops out, the root
            // spelling stays, so each of the 17 spellings needs its own entries.
            found << name.left(slash) + '/' + QString::number((chord->bass - chord->root + 12) % 12);
        }
        QStringList missing;
        // Per spelling: major over 4 (the third) and 7 (the fifth), minor over 3 (the third), 7
        // (the fifth) and 10 (the seventh).
        for (const QString &root : kRoots) {
            for (const QString &want :
                { root + "/4", root + "/7", root + "m/3", root + "m/7", root + "m/10" }) {
                if (!found.contains(want))
                    missing << want;
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(' ')));
    }

    void everyDiagramSoundsItsChord()
    {
        QStringList wrong;
        for (const ChordDiagram &d : std::as_const(m_all)) {
            const QString what = QString("%1 at fret %2 (%3)").arg(d.chord).arg(d.fret).arg(fretsText(d));
            // 20 is the size of the CHORD column checked in tableLayout.
            QVERIFY2(!d.chord.isEmpty() && d.chord.size() <= 20, qPrintable(what));
            QVERIFY2(d.fret >= 1, qPrintable(what));
            // Only the values the table stores, and every string says what
            // it does: an open or silent mark, or a finger, never both.
            for (int string = 1; string <= 6; ++string) {
                // Counts marks in the five fret rows of this string; only "X" may appear there,
                // since finger numbers are never stored.
                int fingers = 0;
                for (int row = 1; row <= 5; ++row) {
                    const QChar c = d.cell(row, string);
                    QVERIFY2(c.isNull() || c == 'X', qPrintable(what));
                    fingers += c.isNull() ? 0 : 1;
                }
                const QChar above = d.cell(0, string);
                QVERIFY2(above.isNull() || above == 'X' || above == 'o', qPrintable(what));
                // Exactly one holds: the string has a mark above the nut, "o" for open or "X" for
                // silent, or it has at least one finger; never both and never neither.
                QVERIFY2(above.isNull() != (fingers == 0), qPrintable(what));
            }
            // A diagram away from the nut starts at the lowest fret it uses.
            if (d.fret > 1) {
                // With FRET above 1, row 1 must hold a mark, so FRET is the lowest fret the
                // diagram uses and no diagram starts with an empty row.
                bool firstRowUsed = false;
                for (int string = 1; string <= 6; ++string)
                    firstRowUsed |= !d.cell(1, string).isNull();
                QVERIFY2(firstRowUsed, qPrintable(what));
            }
            // A name the theory code cannot read is recorded with the other faults instead of
            // failing at once, so one run lists every bad row.
            const auto chord = ::chordTones(d.chord);
            if (!chord.ok()) {
                wrong << what + ": " + chord.message();
                continue;
            }
            // The sounded notes are worked out from the diagram's frets with the test's own
            // tuning, then checked against the chord's rules.
            if (const Status s = ::checkVoicing(*chord, notesOf(fretsText(d))); !s.ok())
                wrong << what + ": " + s.message();
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    }

    // The diagram the program shows for a name, against the fingering every
    // chord chart gives for it.
    void handChecked_data()
    {
        // fret is the FRET of the name's lowest diagram when ordered by FRET; frets is the chart
        // fingering in player order.
        QTest::addColumn<QString>("chord");
        QTest::addColumn<int>("fret");
        QTest::addColumn<QString>("frets");
        QTest::newRow("C") << "C" << 1 << "x,3,2,0,1,0";
        QTest::newRow("G") << "G" << 1 << "3,2,0,0,0,3";
        QTest::newRow("Am") << "Am" << 1 << "x,0,2,2,1,0";
        QTest::newRow("F barre") << "F" << 1 << "1,3,3,2,1,1";
        QTest::newRow("B7") << "B7" << 1 << "x,2,1,2,0,2";
        QTest::newRow("Bb barre") << "Bb" << 1 << "x,1,3,3,3,1";
        // A# and Bb must share the same lowest diagram.
        QTest::newRow("A# is Bb") << "A#" << 1 << "x,1,3,3,3,1";
        QTest::newRow("D/F#") << "D/F#" << 1 << "2,x,0,2,3,2";
        QTest::newRow("B barre") << "B" << 2 << "x,2,4,4,4,2";
        QTest::newRow("F#m barre") << "F#m" << 2 << "2,4,4,2,2,2";
        QTest::newRow("C#m barre") << "C#m" << 4 << "x,4,6,6,5,4";
        QTest::newRow("Ab barre") << "Ab" << 4 << "4,6,6,5,4,4";
        QTest::newRow("Em7") << "Em7" << 1 << "0,2,0,0,0,0";
        QTest::newRow("Fmaj7") << "Fmaj7" << 1 << "x,x,3,2,1,0";
        QTest::newRow("Cadd9") << "Cadd9" << 1 << "x,3,2,0,3,0";
        QTest::newRow("Dsus4") << "Dsus4" << 1 << "x,x,0,2,3,3";
        QTest::newRow("C/G") << "C/G" << 1 << "3,3,2,0,1,0";
        QTest::newRow("Am/G") << "Am/G" << 1 << "3,0,2,2,1,0";
    }

    void handChecked()
    {
        QFETCH(QString, chord);
        QFETCH(int, fret);
        QFETCH(QString, frets);
        // ORDER BY FRET with TOP 1 yields just the lowest-FRET row for the name, the one held
        // against the chart; the name is passed as the bound parameter :Chord.
        const QList<ChordDiagram> found = readDiagrams(
            m_db, "SELECT * FROM KLChords WHERE CHORD=:Chord ORDER BY FRET TOP 1", { { "Chord", chord } });
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].chord, chord);
        QCOMPARE(found[0].fret, fret);
        QCOMPARE(fretsText(found[0]), frets);
        // Comparing stored cells also checks what fretsText cannot show: whether a silent string
        // carries its "X" above the nut, and that no stray marks sit in other rows.
        QCOMPARE(found[0].storedValues(), expectedCells(frets, fret));
    }

    // Opening a dataset copies the shipped table and upgrades it with these
    // statements; they must run on the table as it ships.
    void datasetUpgradeRuns()
    {
        // The dataset is built from the test's own copy, so the script runs on the shipped table's
        // content without touching the program folder.
        QTemporaryDir dataset;
        QVERIFY(QFile::copy(m_dir.filePath("KLChords.dat"), dataset.filePath("KLChords.dat")));
        engine::Database db;
        QVERIFY(db.open(dataset.path()).ok());
        // The script drops the Name index, adds a timestamp column, raises the user version to 1.1
        // and creates indexes on CHORD and UPDATED.
        const Status script = db.runScript(R"(DROP INDEX IF EXISTS KLChords.Name;
ALTER TABLE KLChords
  ADD UPDATED TIMESTAMP,
  USER MAJOR VERSION 1 USER MINOR VERSION 1 NOBACKUP;
CREATE INDEX CHORD ON KLChords(CHORD) COMPRESS FULL;
CREATE INDEX UPDATED ON KLChords(UPDATED) COMPRESS DUPBYTE;)");
        QVERIFY2(script.ok(), qPrintable(script.message()));
        // Turns UID from an auto-increment into a plain integer column; checked below along with
        // the first script's changes.
        const Status redefine = db.runScript("ALTER TABLE KLChords\n  REDEFINE UID INTEGER, NOBACKUP;");
        QVERIFY2(redefine.ok(), qPrintable(redefine.message()));

        const auto def = db.tableDef("KLChords");
        QVERIFY(def.ok());
        QCOMPARE(def->userMinor, 1);
        QCOMPARE(def->column("UID")->type, engine::ColumnType::Integer);
        QCOMPARE(def->column("UPDATED")->type, engine::ColumnType::Timestamp);
        QVERIFY(!def->findIndex("Name"));
        QVERIFY(def->findIndex("CHORD"));
        QVERIFY(def->findIndex("UPDATED"));
        const QList<ChordDiagram> after = readDiagrams(db, "SELECT * FROM KLChords ORDER BY UID");
        // Rows survive the upgrade unchanged; readDiagrams reads only CHORD, FRET and the cell
        // columns, so the new UPDATED column stays out of the comparison.
        QCOMPARE(after, m_all);
    }

    // ---- the build tool ----

    void generationIsReproducible()
    {
        // Two runs into two fresh folders must give byte-identical tables.
        QTemporaryDir a, b;
        for (const QTemporaryDir *dir : { &a, &b }) {
            const ToolRun run = runTool(sourcePath(), dir->path());
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        }
        QFile fa(a.filePath("KLChords.dat")), fb(b.filePath("KLChords.dat"));
        QVERIFY(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly));
        // A whole-file comparison, so any byte that differs fails, even one that does not change
        // the rows.
        QVERIFY(fa.readAll() == fb.readAll());
        // Only the table is left behind, and it is the one the build shipped.
        QCOMPARE(QDir(a.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList { "KLChords.dat" });
        // The generated rows must also equal the shipped table read in initTestCase, row for row
        // in UID order.
        engine::Database db;
        QVERIFY(db.open(a.path()).ok());
        QCOMPARE(readDiagrams(db, "SELECT * FROM KLChords ORDER BY UID"), m_all);
    }

    void expansion()
    {
        QTemporaryDir dir;
        QFile src(dir.filePath("src.txt"));
        QVERIFY(src.open(QIODevice::WriteOnly));
        // The source has a roots line listing root spellings, "movable" lines with a pattern
        // starting with "*", a number, six frets and six fingers ("-" for none), and "alias" lines
        // naming a new quality and the one it copies. This first source aliases "min", giving
        // names such as "Cmin" that chordTones rejects.
        src.write("# movable shapes only\n"
                  "roots C Eb Ab E D\n"
                  "movable */3 4 2,x,0,2,3,x 2,-,1,3,4,-\n"
                  "movable *m  5 x,0,2,2,1,0 -,1,3,4,2,1\n"
                  "alias min m\n");
        src.close();
        // "min" is no chord name the program knows: refused.
        ToolRun run = runTool(src.fileName(), dir.filePath("out"));
        // The tool must fail and name Cmin on standard error.
        QVERIFY(run.exitCode != 0);
        QVERIFY2(run.err.contains("Cmin"), qPrintable(run.err));

        QVERIFY(src.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The same shapes without the bad alias, plus a sus2 shape and the alias "2" for it.
        src.write("roots C Eb Ab E D\n"
                  "movable */3   4 2,x,0,2,3,x 2,-,1,3,4,-\n"
                  "movable *m    5 x,0,2,2,1,0 -,1,3,4,2,1\n"
                  "movable *sus2 5 x,0,2,2,0,0 -,1,3,4,1,1\n"
                  "alias 2 sus2\n");
        src.close();
        run = runTool(src.fileName(), dir.filePath("out"));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        engine::Database db;
        QVERIFY(db.open(dir.filePath("out")).ok());
        QStringList rows;
        for (const ChordDiagram &d : readDiagrams(db, "SELECT * FROM KLChords ORDER BY UID"))
            rows << QString("%1 %2 %3").arg(d.chord).arg(d.fret).arg(fretsText(d));
        // Roots in the order of the roots line, qualities in file order. The
        // bass is spelled from the interval; D/F# would sit at the nut, which
        // movable shapes leave to the open ones.
        const QStringList expected {
            "C/E 10 12,x,10,12,13,x",
            "Cm 3 x,3,5,5,4,3",
            "Csus2 3 x,3,5,5,3,3",
            "C2 3 x,3,5,5,3,3",
            "Eb/G 1 3,x,1,3,4,x",
            "Ebm 6 x,6,8,8,7,6",
            "Ebsus2 6 x,6,8,8,6,6",
            "Eb2 6 x,6,8,8,6,6",
            "Ab/C 6 8,x,6,8,9,x",
            "Abm 11 x,11,13,13,12,11",
            "Absus2 11 x,11,13,13,11,11",
            "Ab2 11 x,11,13,13,11,11",
            "E/G# 2 4,x,2,4,5,x",
            "Em 7 x,7,9,9,8,7",
            "Esus2 7 x,7,9,9,7,7",
            "E2 7 x,7,9,9,7,7",
            "Dm 5 x,5,7,7,6,5",
            "Dsus2 5 x,5,7,7,5,5",
            "D2 5 x,5,7,7,5,5",
        };
        // Each shape moves up by the semitones from its open root to the wanted root: the *m shape
        // x,0,2,2,1,0 is A minor, so C minor sits 3 frets higher and Ab minor 11 higher, and FRET
        // is the lowest fret used. Each alias row repeats its target's frets straight after it.
        QCOMPARE(rows, expected);
    }

    void sourceErrors_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong note") << "roots C\nopen C x,3,2,2,1,0 -,4,2,3,1,-\n"
                                    << "src.txt:2: C does not sound its chord: A is not a tone of the chord";
        QTest::newRow("wrong bass") << "roots C\nopen C 0,3,2,0,1,0 -,3,2,-,1,-\n"
                                    << "src.txt:2: C does not sound its chord: The lowest note is E, not C";
        QTest::newRow("finger on two frets") << "roots C\nopen C x,3,2,0,1,0 -,1,2,-,1,-\n"
                                             << "src.txt:2: C: finger 1 is on two frets";
        // Finger 1 covers strings 4, 2 and 1 at fret 2 while string 3 between them rings open.
        QTest::newRow("barre over an open string")
            << "roots C\nopen A6 x,0,2,0,2,2 -,-,1,-,1,1\n"
            << "src.txt:2: A6: the barre of finger 1 lies over string 3";
        // Finger 3 sits at fret 3, finger 1 at fret 2 and finger 2 at fret 1, so finger 1 is above
        // finger 2.
        QTest::newRow("fingers crossed") << "roots C\nopen C x,3,2,0,1,0 -,3,1,-,2,-\n"
                                         << "src.txt:2: C: finger 1 is on a higher fret than finger 2";
        // The fretted notes reach from fret 2 to fret 6 in one shape.
        QTest::newRow("stretch") << "roots C\nopen C x,3,2,0,6,0 -,2,1,-,4,-\n"
                                 << "src.txt:2: C: the hand would have to span frets 2 to 6";
        QTest::newRow("fretted without a finger") << "roots C\nopen C x,3,2,0,1,0 -,3,2,-,-,-\n"
                                                  << "src.txt:2: C: string 2 is fretted without a finger";
        QTest::newRow("bad fret") << "roots C\n\nopen C x,3,2,0,1,y -,3,2,-,1,-\n"
                                  << "src.txt:3: bad fret \"y\"";
        QTest::newRow("five strings") << "roots C\nopen C x,3,2,0,1 -,3,2,-,1\n"
                                      << "src.txt:2: frets and fingers need six strings each";
        QTest::newRow("unknown quality") << "roots C\nopen Cmaj13 x,3,2,0,1,0 -,3,2,-,1,-\n"
                                         << "src.txt:2: \"maj13\" is not a chord quality";
        QTest::newRow("no roots") << "open C x,3,2,0,1,0 -,3,2,-,1,-\n"
                                  << "no roots line";
        QTest::newRow("movable without *") << "roots C\nmovable m 5 x,0,2,2,1,0 -,1,3,4,2,1\n"
                                           << "src.txt:2: a movable pattern starts with \"*\"";
    }

    // Writes the source as UTF-8 into a fresh folder, runs the tool with an output folder "out"
    // inside it, and requires a non-zero exit with the expected message.
    void sourceErrors()
    {
        QFETCH(QString, source);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QFile src(dir.filePath("src.txt"));
        QVERIFY(src.open(QIODevice::WriteOnly));
        src.write(source.toUtf8());
        src.close();
        const ToolRun run = runTool(src.fileName(), dir.filePath("out"));
        QVERIFY(run.exitCode != 0);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // A failed build must leave no table behind.
        QVERIFY(!QFile::exists(dir.filePath("out/KLChords.dat")));
    }
};

// Creates a QCoreApplication without a GUI before running the slots, which programDir needs for
// the binary's folder.
QTEST_GUILESS_MAIN(TestChordLibrary)
#include "tst_chordlibrary.moc"
