/*
 * Exercises song-file import and export end to end against a fresh dataset for each test. Files
 * are written under the fixture's home folder, then read with ReadSongFile or gathered with
 * SongFilesToRead. They are loaded into a SongFileImport session, checked for near duplicates
 * against the database, and stored or exported. init opens a new dataset and cleanup drops it, so
 * songs posted in one test never reach the next. Stored results are checked through SQL on
 * KLSongs, KLChords and KLSngCrd.
 */
#include "core/exchange/songfileexport.h"
#include "core/exchange/songfileimport.h"
#include "core/exchange/textencoding.h"
#include "core/shell/settings.h"
#include "core/storage/datasetmodules.h"
#include "core/storage/songtables.h"
#include "engine/table.h"

#include "support/datasetfixture.h"
#include "support/exchangesongs.h"

#include <QDir>
#include <QFile>
#include <QtTest>

class TestSongFileImport : public QObject
{
    Q_OBJECT

private:
    // Created in init and reset in cleanup, so every test function sees its own empty dataset and
    // home folder.
    std::unique_ptr<DatasetFixture> m_fx;

    QString path(const QString &name) const { return m_fx->home().path() + "/" + name; }
    // Creates any missing parent folders first, so names like "lib/sub/c.chordpro" work. Returns
    // an empty string if the file cannot be opened, which makes the following read fail rather
    // than the helper.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString p = path(name);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write(bytes);
        return p;
    }

    // The session's temporary table takes its columns from a new songs table, so imported rows
    // line up with the TITLE, AUTHOR and LYRICS columns the tests read back; the format must be
    // set before load.
    std::unique_ptr<SongFileImport> session(SongFileFormat format)
    {
        auto s = std::make_unique<SongFileImport>();
        auto songs = dmSongs()->NewSongsTable();
        s->setSongColumns(**songs);
        s->setFormat(format);
        return s;
    }

    // The first row of a query as text, values parted by "|".
    QString firstRow(const QString &sql)
    {
        QStringList values;
        // value(0) gives an empty list when the query returns no rows, so the result is then an
        // empty string and the comparison fails visibly.
        for (const QVariant &v : m_fx->rows(sql).value(0))
            values << v.toString();
        return values.join('|');
    }

    QStringList titles(const SongFileImport &s)
    {
        // Reads the TITLE column of the session's not yet stored rows in row order, which is how
        // load and removeRows are checked.
        const int c = s.temporary().columnIndex("TITLE");
        QStringList t;
        for (const QVariantList &row : s.temporary().rows)
            t << row.value(c).toString();
        return t;
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<DatasetFixture>();
        // The test is abandoned with the fixture's own message if the dataset cannot be created.
        const Status s = m_fx->openNew();
        QVERIFY2(s.ok(), qPrintable(s.message()));
    }
    void cleanup() { m_fx.reset(); }

    void readRefusesFilesOfAnotherKind_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("binary as ChordPro")
            << int(SongFileFormat::ChordPro) << "pic.cho" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11)
            << "is not a text file";
        QTest::newRow("plain text as ChordPro")
            << int(SongFileFormat::ChordPro) << "words.cho" << QByteArray("Just words\nand more words\n")
            << "is not a ChordPro file";
        QTest::newRow("ChordPro as OpenLyrics") << int(SongFileFormat::OpenLyrics) << "song.xml"
                                                << QByteArray("{title: A}\n[G]Words\n") << "line 1";
        QTest::newRow("OpenLyrics as OpenSong")
            << int(SongFileFormat::OpenSong) << "song"
            << QByteArray("<?xml version='1.0'?>\n<song xmlns='http://openlyrics.info/namespace/2009/song'/>")
            << "song";
        QTest::newRow("empty SongSelect")
            << int(SongFileFormat::SongSelect) << "empty.txt" << QByteArray() << "empty.txt";
    }
    void readRefusesFilesOfAnotherKind()
    {
        QFETCH(int, format);
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const QString file = writeFile(name, content);
        auto songs = ReadSongFile(static_cast<SongFileFormat>(format), file);
        QVERIFY(!songs.ok());
        QVERIFY2(songs.message().contains(message), qPrintable(songs.message()));
        QVERIFY2(songs.message().contains(name), qPrintable(songs.message()));
    }

    // The ".crd" suffix decides nothing: both files are read under either chord format. The plain
    // sheet takes its title from "Title:"; the other file, having no title directive, is named
    // after its file, "Pro Sheet". Chords go to a "."-prefixed line and words to a " "-prefixed
    // line. In "[G]Words [D]here", "Words " is six characters, so D lands at column 6 after G,
    // giving ".G     D". "Jane Doe" is turned into "Doe, Jane".
    void readDecidesChordFilesByContentAndNamesUntitledSongs()
    {
        const QString crd = writeFile("Plain Sheet.crd", "Title: Sheet\r\nG    D\r\nWords here\r\n");
        const QString cho = writeFile("Pro Sheet.crd", "{artist: Jane Doe}\n[G]Words [D]here\n");
        for (SongFileFormat format : { SongFileFormat::ChordPro, SongFileFormat::ChordFile }) {
            auto plain = ReadSongFile(format, crd);
            QVERIFY2(plain.ok(), qPrintable(plain.message()));
            QCOMPARE(plain->first().title, QString("Sheet"));
            QCOMPARE(plain->first().lyrics, (QStringList { ".G    D", " Words here" }));
            auto pro = ReadSongFile(format, cho);
            QVERIFY2(pro.ok(), qPrintable(pro.message()));
            QCOMPARE(pro->first().title, QString("Pro Sheet"));
            QCOMPARE(pro->first().author, QString("Doe, Jane"));
            QCOMPARE(pro->first().lyrics, (QStringList { ".G     D", " Words here" }));
        }
    }

    void hugeFilesAreRefused()
    {
        // resize makes a file one byte past MaxExchangeFileBytes without writing its content, and
        // the refusal must name both the file and the "10 MB" limit.
        QFile big(path("big.cho"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(MaxExchangeFileBytes + 1));
        big.close();
        auto songs = ReadSongFile(SongFileFormat::ChordPro, big.fileName());
        QVERIFY(!songs.ok());
        QVERIFY(songs.message().contains("big.cho"));
        QVERIFY(songs.message().contains("10 MB"));
    }

    // Each diagram costs a look-up and a row in the chord library: a song
    // with more than 500 of them is refused at once, before anything is stored.
    void diagramsPerSongAreBounded_data()
    {
        QTest::addColumn<int>("chords");
        QTest::addColumn<bool>("read");
        QTest::newRow("500 chords") << 500 << true;
        QTest::newRow("501 chords") << 501 << false;
        QTest::newRow("100,000 chords") << 100000 << false;
    }
    void diagramsPerSongAreBounded()
    {
        QFETCH(int, chords);
        QFETCH(bool, read);
        QByteArray text;
        // Defines C0 to C(n-1) with the same frets, followed by one song that uses C0. At 500 all
        // diagrams are kept; at 501 the read fails with the exact message, using the native form
        // of the path.
        for (int i = 0; i < chords; ++i)
            text += "{define: C" + QByteArray::number(i) + " base-fret 1 frets x 3 2 0 1 0}\n";
        const QString file = writeFile("many.cho", text + "{title: Many}\n[C0]la\n");
        auto songs = ReadSongFile(SongFileFormat::ChordPro, file);
        QCOMPARE(songs.ok(), read);
        if (read)
            QCOMPARE(songs->first().chords.size(), chords);
        else
            QCOMPARE(songs.message(),
                "The file \"" + QDir::toNativeSeparators(file)
                    + "\" defines more than 500 chord diagrams for one song.");
    }

    // ChordPro matches .cho, .PRO and .chordpro regardless of case and descends into sub, but
    // skips dot-files and other suffixes. OpenSong takes files with no suffix, so "Mr. Jones"
    // counts despite its dot and cover.jpg does not. SongSelect takes only .txt.
    void folderScanFollowsTheFormatsSuffixes()
    {
        writeFile("lib/b.cho", "{t: B}");
        writeFile("lib/A.PRO", "{t: A}");
        writeFile("lib/notes.txt", "x");
        writeFile("lib/.hidden.cho", "{t: H}");
        writeFile("lib/sub/c.chordpro", "{t: C}");
        writeFile("os/Amazing Grace", "<song/>");
        writeFile("os/Mr. Jones", "<song/>");
        writeFile("os/cover.jpg", "x");
        const QString lib = path("lib");
        // A named file is kept even with another suffix and without existing; b.cho, named both
        // directly and through its folder, appears once.
        QCOMPARE(SongFilesToRead(SongFileFormat::ChordPro, { lib, lib + "/b.cho", path("single.txt") }),
            (QStringList { lib + "/A.PRO", lib + "/b.cho", lib + "/sub/c.chordpro", path("single.txt") }));
        QCOMPARE(SongFilesToRead(SongFileFormat::OpenSong, { path("os") }),
            (QStringList { path("os/Amazing Grace"), path("os/Mr. Jones") }));
        QCOMPARE(SongFilesToRead(SongFileFormat::SongSelect, { lib }), (QStringList { lib + "/notes.txt" }));
    }

    void loadListsRefusedFilesAndKeepsTheGoodOnes()
    {
        writeFile("in/good.cho", "{title: One}\n[G]Words\n{new_song}\n{title: Two}\nMore [C]words\n");
        writeFile("in/bad.cho", "no chords, no directives\n");
        auto s = session(SongFileFormat::ChordPro);
        int last = -1;
        // The progress callback must finish at 100. bad.cho is refused, so filesRead counts only
        // good.cho, whose {new_song} split gives rows "One" and "Two".
        s->load({ path("in") }, [&](int percent) { last = percent; });
        QCOMPARE(last, 100);
        QVERIFY(s->loaded());
        QCOMPARE(titles(*s), (QStringList { "One", "Two" }));
        QCOMPARE(s->filesRead(), 1);
        QCOMPARE(s->refused().size(), 1);
        QCOMPARE(s->refused().first().path, path("in/bad.cho"));
        // rowFile maps a temporary row back to its source file; row 1 is "Two".
        QCOMPARE(s->rowFile(1), path("in/good.cho"));
    }

    // Keys ignore case, punctuation, repeated blanks, hyphens, accents and full-width forms, but
    // keep digits in order, so "Psalm 23" and "Psalm 32" differ.
    void nearDuplicateKeys_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("case and punctuation") << "Amazing Grace!"
                                              << "amazing grace" << true;
        QTest::newRow("blanks") << "How Great Thou Art"
                                << "How  Great  Thou-Art" << true;
        QTest::newRow("accents") << "Über den Bergen"
                                 << "uber den bergen" << true;
        QTest::newRow("ligature and width") << "Ｌｏｒｄ"
                                            << "lord" << true;
        QTest::newRow("other words") << "Amazing Grace"
                                     << "Amazing Love" << false;
        QTest::newRow("digits count") << "Psalm 23"
                                      << "Psalm 32" << false;
    }
    void nearDuplicateKeys()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(NearDuplicateKey(a) == NearDuplicateKey(b), same);
    }

    void nearDuplicatesAskOnlyWhatTheRulesDoNotHandle()
    {
        const qint64 grace = postSong({ { "TITLE", "Amazing Grace" }, { "AUTHOR", "Newton, John" },
            { "LYRICS", "[V1]\r\n.G\r\n Amazing grace how sweet the sound\r\n" } });
        const qint64 well = postSong({ { "TITLE", "It Is Well" }, { "AUTHOR", "Spafford, Horatio" },
            { "LYRICS", " When peace like a river attendeth my way\r\n" } });
        QVERIFY(grace && well);
        // Seven rows result. Row 0 matches the stored title and author once "John Newton" becomes
        // "Newton, John", so the duplicate rule handles it and nothing is asked. Row 1 matches
        // only by title key, and row 2 only by first line, despite its chord and commas. Rows 3
        // and 4 share "Oh", which is too short to compare. Row 6 matches row 5 of the same file.
        writeFile("near.cho",
            "{title: Amazing Grace}\n{artist: John Newton}\nAmazing grace\n" // exact: the rules
            "{new_song}\n{title: AMAZING GRACE!}\n{artist: Chris Tomlin}\nMy chains are gone\n" // title
            "{new_song}\n{title: When Peace}\nWhen [D]peace, like a river, attendeth my way\n" // first line
            "{new_song}\n{title: Oh}\nOh\n{new_song}\n{title: Hymn}\nOh\n" // too short
            "{new_song}\n{title: New Song}\nFresh words for a new day\n"
            "{new_song}\n{title: new song.}\nOther words\n"); // an earlier row
        auto s = session(SongFileFormat::ChordPro);
        s->load({ path("near.cho") });
        QCOMPARE(s->temporary().rows.size(), 7);
        // Results come in row order; a match within the file carries songId 0 and the earlier
        // row's index instead of a stored song.
        auto near = s->nearDuplicates(*m_fx->db());
        QVERIFY2(near.ok(), qPrintable(near.message()));
        QCOMPARE(near->size(), 3);
        QCOMPARE(near->at(0).row, 1);
        QCOMPARE(near->at(0).songId, grace);
        QCOMPARE(near->at(0).reason, NearDuplicate::Reason::Title);
        QCOMPARE(near->at(1).row, 2);
        QCOMPARE(near->at(1).songId, well);
        QCOMPARE(near->at(1).otherTitle, QString("It Is Well"));
        QCOMPARE(near->at(1).reason, NearDuplicate::Reason::FirstLine);
        QCOMPARE(near->at(2).row, 6);
        QCOMPARE(near->at(2).songId, 0);
        QCOMPARE(near->at(2).earlierRow, 5);

        // Row 6 given twice and out of order still removes just rows 1 and 6, leaving five titles.
        s->removeRows({ 6, 1, 6 });
        QCOMPARE(titles(*s), (QStringList { "Amazing Grace", "When Peace", "Oh", "Hymn", "New Song" }));
    }

    void storeFillsNewSongsAndKeepsWhatAFileCannotCarry()
    {
        // Turned on before storing, so the new song's ACTIVE=1 and SONGBOOK=0 below are checked
        // with this setting in effect.
        settings().general.autoMarkNew = true;
        const qint64 kept = postSong({ { "TITLE", "Morning Light" },
            { "AUTHOR", "Field, Anna/Baker, Tom/O'Neill, Grace" }, { "TIMESUSED", 7 }, { "USER1", "choir" },
            { "ACTIVE", false }, { "THEME", "Dawn" }, { "LYRICS", " old words" } });
        QVERIFY(kept);
        auto s = session(SongFileFormat::ChordPro);
        s->load({ exchangeDataFile("chordpro", "songs.cho") });
        QVERIFY(s->refused().isEmpty());
        // With Replace, the file's "Morning Light" overwrites the stored song in place, so the
        // first returned id is the existing one.
        auto summary = s->store(*dmSongs(), dmChords(), DuplicateRule::Replace);
        QVERIFY2(summary.ok(), qPrintable(summary.message()));
        QCOMPARE(summary->replaced, 1);
        QCOMPARE(summary->songIds.first(), kept);

        // The replaced song takes the file's fields and keeps its own others.
        QCOMPARE(firstRow(QString("SELECT TIMESUSED, USER1, ACTIVE, THEME, PRIKEY, TEMPO, FIRSTLINE, "
                                  "LYRICS2 <> '' FROM KLSongs WHERE SONGID=%1")
                              .arg(kept)),
            QString("7|choir|0|Dawn|G|72|Morning has broken, the day is begun|1"));

        // A new song gets the new-song defaults and its presentation lyrics.
        const qint64 added = summary->songIds.value(1);
        // The added song's id must come after the replaced one's.
        QVERIFY(added > kept);
        QCOMPARE(
            firstRow(
                QString("SELECT ACTIVE, SONGBOOK, LYRICS2 <> '' FROM KLSongs WHERE SONGID=%1").arg(added)),
            QString("1|0|1"));

        // The defines that fit became library chords linked to the song; the
        // same define again reuses the chord.
        const int chords = m_fx->count("SELECT COUNT(*) FROM KLChords");
        const auto linked = m_fx->rows(QString("SELECT c.CHORD, c.FRET FROM KLSngCrd s JOIN KLChords c ON "
                                               "c.UID = s.ChordID WHERE s.SongID=%1 ORDER BY s.UID")
                                           .arg(kept));
        QCOMPARE(linked.size(), 2); // Cadd9 reaches past the diagram's five frets
        QCOMPARE(linked.at(1).value(0).toString(), QString("Bm7"));
        QCOMPARE(linked.at(1).value(1).toInt(), 2);
        // Storing the same file again with Allow adds songs but no chord rows, and kept still has
        // exactly its two links.
        auto again = session(SongFileFormat::ChordPro);
        again->load({ exchangeDataFile("chordpro", "songs.cho") });
        QVERIFY(again->store(*dmSongs(), dmChords(), DuplicateRule::Allow).ok());
        QCOMPARE(m_fx->count("SELECT COUNT(*) FROM KLChords"), chords);
        QCOMPARE(m_fx->count(QString("SELECT COUNT(*) FROM KLSngCrd WHERE SongID=%1").arg(kept)), 2);
    }

    void exportWritesOneFilePerSongAndReadsBack()
    {
        // Two identical songs plus one whose title is only dots, exported in every writable
        // format.
        const FieldValues song = { { "TITLE", "Be Still: My Soul?" }, { "AUTHOR", "Sibelius, Jean" },
            { "COPYRIGHT", "Public Domain" }, { "CCLINR", "123" }, { "PRIKEY", "D" },
            { "LYRICS", "[V1]\r\n.D       G    D\r\n Be still, my soul\r\n" } };
        QVERIFY(postSong(song));
        QVERIFY(postSong(song));
        QVERIFY(postSong({ { "TITLE", "...." } }));
        auto table = dmSongs()->NewSongsTable();
        for (const SongFileFormatInfo &info : SongFileFormats()) {
            if (!info.writable)
                continue;
            const QString folder = path("out-" + info.name);
            auto written = ExportSongFiles(**table, QString(), info.format, folder);
            QVERIFY2(written.ok(), qPrintable(written.message()));
            QCOMPARE(written->songs, 3);
            const QString suffix = info.suffixes.first().isEmpty() ? QString() : "." + info.suffixes.first();
            // ":" and "?" are dropped from file names, the second identical title gets " (2)", and
            // "...." leaves nothing, so "Song" is used. The first suffix of the format is
            // appended, or none when it is empty.
            QCOMPARE(written->files,
                (QStringList { folder + "/Be Still My Soul" + suffix,
                    folder + "/Be Still My Soul (2)" + suffix, folder + "/Song" + suffix }));
            // Reading the first file back restores the full title with its punctuation and the
            // CCLI number.
            auto back = ReadSongFile(info.format, written->files.first());
            QVERIFY2(back.ok(), qPrintable(back.message()));
            QCOMPARE(back->first().title, QString("Be Still: My Soul?"));
            QCOMPARE(back->first().ccliNumber, QString("123"));
            if (info.format != SongFileFormat::SongSelect) // the text export carries no chords
                QVERIFY(back->first().lyrics.contains(".D       G    D"));
        }
        // An OpenSong export to "x.xml" with the trailing flag set is refused, as is a ChordPro
        // export with an empty destination.
        auto one = ExportSongFiles(**table, QString(), SongFileFormat::OpenSong, path("x.xml"), true);
        QVERIFY(!one.ok());
        QVERIFY(!ExportSongFiles(**table, QString(), SongFileFormat::ChordPro, QString()).ok());
    }
};

QTEST_GUILESS_MAIN(TestSongFileImport)
#include "tst_songfileimport.moc"
