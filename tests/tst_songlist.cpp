/*
 * Tests the song list used for projection. It checks how items are built from a song id, from a
 * free-text set row and from a whole set, and how the list moves between items and screens. It
 * also covers type-ahead jumps to a section, picture and font overrides, the credits line, and two
 * command-line tools: one prints a set's projection order, the other renders one screen to a PNG.
 * init gives each test slot a fresh DatasetFixture. Free-text items need no open dataset. The
 * command tests close the shared dataset before each runCli and pass the folder with --dataset.
 */
#include "core/present/songlist.h"
#include "core/shell/log.h"
#include "core/shell/settings.h"
#include "core/storage/dataset.h"
#include "engine/database.h"

#include "support/datasetfixture.h"

#include <QFile>
#include <QtTest>

namespace {

// Builds a free-text set row with SONGID 0. freeText shows that the item's title comes from
// THETEXT and its words from TXTDISPLAY, and fillTwoItems adds such rows with no dataset open.
QVariantMap textRow(const QString &title, const QString &display, const QString &bitmap = QString())
{
    return { { "SONGID", 0 }, { "THETEXT", title }, { "TXTDISPLAY", display }, { "BITMAP", bitmap } };
}

// Free-text items need no dataset: "A" has three screens, "B" two.
void fillTwoItems(TSongList &list)
{
    // Each "[label]" line starts a new screen, so "A" gives the screens one, two and three.
    // QVERIFY here returns only from this helper, so a failure does not by itself stop the calling
    // test.
    QVERIFY(*list.addSetRow(textRow("A", "[1]\r\none\r\n[2]\r\ntwo\r\n[3]\r\nthree")));
    QVERIFY(*list.addSetRow(textRow("B", "[x]\r\nex\r\n[y]\r\nwhy")));
}

} // namespace

class TestSongList : public QObject
{
    Q_OBJECT

private:
    // Recreated in init for every slot, so no test sees another test's database, settings folders
    // or files.
    std::unique_ptr<DatasetFixture> m_fx;

private slots:
    void init() { m_fx = std::make_unique<DatasetFixture>(); }
    void cleanup()
    {
        // The observer installed in setInListOrderSkipsDeletedSong captures a local QStringList by
        // reference. It is cleared first so that later logging cannot reach that list after the
        // test returns.
        SetLogObserver({});
        m_fx.reset();
    }

    void screenOrder_data()
    {
        QTest::addColumn<QString>("roadmap");
        QTest::addColumn<QString>("lyrics");
        QTest::addColumn<QString>("chordLyrics");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QString>("firstScreen");
        // Section headers in LYRICS2 use CR LF line ends. The expected first screen "First verse"
        // shows that the "*" is dropped and that trailing blank lines add no screen.
        const QString three = "[V1]\r\nFirst *verse\r\n\r\n[C]\r\nChorus\r\n[V2]\r\nSecond verse\r\n\r\n";
        // Goes into LYRICS. While LYRICS2 has words, the "[Z]" section never shows up in the
        // order.
        const QString other = "[Z]\r\nnever projected";
        // The roadmap is split on commas with the spaces trimmed, and a name listed twice projects
        // its section twice: V1, C, V2, C.
        QTest::newRow("roadmap with repeats")
            << "V1, C, V2, C" << three << other << QStringList { "V1", "C", "V2", "C" } << "First verse";
        // "v1" matches no header because names are compared case-sensitively. The roadmap is then
        // ignored and the order falls back to the headers as they appear in the text.
        QTest::newRow("case must match")
            << "v1" << three << other << QStringList { "V1", "C", "V2" } << "First verse";
        // Text with no header lines becomes a single screen with an empty name, and the roadmap
        // "V1,C" names nothing that exists.
        QTest::newRow("no headers") << "V1,C"
                                    << "Just words\r\nmore words" << other << QStringList { "" }
                                    << "Just words";
        // Even with no words anywhere, the order still has one entry with an empty name.
        QTest::newRow("no lyrics at all") << ""
                                          << ""
                                          << "" << QStringList { "" } << "";
        // A song typed in the Song Manager before Copy Lyrics ever ran.
        const QString typed = "[V1]\r\n.G     C\r\n Ama*zing grace\r\n[C]\r\n.D\r\n My chains\r\n";
        // With LYRICS2 empty, LYRICS is cleaned before projection. The lines starting with "." go,
        // and so do the leading blank and the "*", which leaves "My chains" first under the
        // roadmap "C,V1".
        QTest::newRow("no presentation lyrics: own lyrics cleaned")
            << "C,V1"
            << "" << typed << QStringList { "C", "V1" } << "My chains";
        // LYRICS2 made only of whitespace and empty lines counts as empty, so LYRICS is used. An
        // empty roadmap keeps the header order V1, C.
        QTest::newRow("presentation lyrics of blank lines")
            << ""
            << " \r\n\r\n"
            << typed << QStringList { "V1", "C" } << "Amazing grace";
    }
    void screenOrder()
    {
        QFETCH(QString, roadmap);
        QFETCH(QString, lyrics);
        QFETCH(QString, chordLyrics);
        QFETCH(QStringList, order);
        QFETCH(QString, firstScreen);
        // Each data row gets its own new dataset, so the song that postSong writes is the only one
        // in it.
        QVERIFY(m_fx->openNew().ok());
        const qint64 id = postSong({ { "TITLE", "Song" }, { "ROADMAP", roadmap }, { "LYRICS2", lyrics },
            { "LYRICS", chordLyrics } });
        TSongList list;
        // addSongById gives a Result whose value says whether the song was added. Unlike addSetRow
        // and addSet, it also makes the song current, here at index 0.
        QVERIFY(*list.addSongById(id));
        QCOMPARE(list.currentIndex(), 0);
        QCOMPARE(list.current()->order, order);
        QCOMPARE(list.current()->screenLines.value(0), firstScreen);
        // A song added by id carries no font override, so the face stays empty.
        QVERIFY(list.current()->font.face.isEmpty());
        // What is projected is never written back.
        auto stored = m_fx->db()->query("SELECT LYRICS2 FROM KLSongs WHERE SONGID=:Id", { { "Id", id } });
        QVERIFY(stored.ok());
        QCOMPARE(stored->rows.value(0).value(0).toString(), lyrics);
    }

    void freeText_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("bitmap");
        QTest::addColumn<bool>("added");
        // The stars are kept as typed; freeText checks the screen line is exactly this text.
        QTest::newRow("text") << "Welcome *all*"
                              << "" << true;
        // A picture path with no text is enough to add the item, even though no file exists at
        // that path.
        QTest::newRow("picture alone") << ""
                                       << "/no/such/picture.jpg" << true;
        // With neither text nor picture, addSetRow reports false and the list stays empty.
        QTest::newRow("neither") << ""
                                 << "" << false;
    }
    void freeText()
    {
        QFETCH(QString, display);
        QFETCH(QString, bitmap);
        QFETCH(bool, added);
        TSongList list;
        // The Result's value is the added flag, and count confirms that no empty item was added
        // anyway.
        QCOMPARE(*list.addSetRow(textRow("Notice", display, bitmap)), added);
        QCOMPARE(list.count(), added ? 1 : 0);
        if (added) {
            QCOMPARE(list.item(0).title, QString("Notice"));
            // Free text keeps its stretch marks and has no credits.
            QCOMPARE(list.item(0).screenLines, display.isEmpty() ? QStringList() : QStringList { display });
            QCOMPARE(list.item(0).copyrightLine, QString());
        }
    }

    void fontAndPicture()
    {
        // Both files are created for real because PresentationPictureFile tests for existence: a
        // path that does not exist falls back to the background.
        const QString own = m_fx->home().newFolder("pictures") + "/own.jpg";
        const QString fallback = m_fx->home().newFolder("default") + "/back.bmp";
        for (const QString &f : { own, fallback }) {
            QFile file(f);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // With useBitmap on, a missing or empty own picture gives the background file. With it
        // off, a missing picture gives an empty string.
        settings().presentation.background = fallback;
        settings().presentation.useBitmap = true;
        QCOMPARE(PresentationPictureFile(own), own);
        QCOMPARE(PresentationPictureFile("/missing.jpg"), fallback);
        QCOMPARE(PresentationPictureFile(QString()), fallback);
        settings().presentation.useBitmap = false;
        QCOMPARE(PresentationPictureFile("/missing.jpg"), QString());

        QVariantMap row = textRow("T", "words", own);
        row.insert("FontName", "Verdana");
        row.insert("FontSize", 40);
        row.insert("FontColor", 255);
        row.insert("FontStyle", 1 | 8);
        TSongList list;
        QVERIFY(*list.addSetRow(row));
        const TSong &item = list.item(0);
        QCOMPARE(item.pictureFile, own);
        QCOMPARE(item.font.face, QString("Verdana"));
        QCOMPARE(item.font.size, 40);
        QCOMPARE(item.font.color, 255);
        QVERIFY(item.font.bold && item.font.strikeout && !item.font.italic && !item.font.underline);
        // An empty face gives no override, whatever size, colour and style are passed.
        QVERIFY(PresentationFontOverride(QString(), 40, 255, 15).face.isEmpty());
    }

    void navigation()
    {
        TSongList list;
        fillTwoItems(list);
        QList<int> notified;
        list.setChangeNotification([&](TSongList &, int index) { notified.append(index); });
        // Before start nothing is current (-1), so nextScreen has nothing to move.
        QCOMPARE(list.currentIndex(), -1);
        QVERIFY(!list.nextScreen());
        QVERIFY(list.start());

        // At the very start nothing moves backwards.
        QVERIFY(!list.previousScreen());
        QVERIFY(!list.previousItem());
        QCOMPARE(list.currentIndex(), 0);
        QCOMPARE(list.current()->position, 0);

        // "A" has positions 0 to 2. Two steps reach "three", and the third step crosses into "B"
        // at position 0.
        QVERIFY(list.nextScreen());
        QVERIFY(list.nextScreen());
        QCOMPARE(list.current()->screenLines, QStringList { "three" });
        QVERIFY(list.nextScreen());
        QCOMPARE(list.currentIndex(), 1);
        QCOMPARE(list.current()->position, 0);

        // Back from the first screen: the previous item's last screen.
        QVERIFY(list.previousScreen());
        QCOMPARE(list.currentIndex(), 0);
        QCOMPARE(list.current()->position, 2);
        QCOMPARE(list.current()->screenLines, QStringList { "three" });

        // Making an item current always starts it at its first screen.
        QVERIFY(list.nextItem());
        QVERIFY(list.nextScreen());
        QVERIFY(list.previousItem());
        QCOMPARE(list.current()->position, 0);
        QVERIFY(list.nextItem());
        QCOMPARE(list.current()->position, 0);

        // At the very end nothing moves on.
        QVERIFY(list.nextScreen());
        QVERIFY(!list.nextScreen());
        QVERIFY(!list.nextItem());
        QCOMPARE(list.currentIndex(), 1);
        QCOMPARE(list.current()->position, 1);
        // Trace of the calls: start gives 0, crossing into B gives 1, stepping back gives 0,
        // nextItem gives 1, previousItem gives 0 and nextItem gives 1. The screen steps inside B
        // and the refused moves add nothing.
        QCOMPARE(notified, (QList<int> { 0, 1, 0, 1, 0, 1 }));
    }

    void typeAhead()
    {
        qint64 now = 0;
        TSongList list;
        // An injected clock lets the test move time by hand instead of waiting for the timeout.
        list.setClock([&] { return now; });
        QVERIFY(*list.addSetRow(textRow("S", "[V1]\r\nverse\r\n[C]\r\nchorus\r\n[V2]\r\nagain")));
        QVERIFY(list.start());

        // Only "C" starts with "C", so one key is enough: the input is upper-cased, the list jumps
        // at once and the buffer empties.
        QVERIFY(list.typeAhead(QChar('c')));
        QCOMPARE(list.current()->order.at(list.current()->position), QString("C"));
        QCOMPARE(list.typeAheadBuffer(), QString());

        // "V" fits both V1 and V2, so nothing moves and the letter waits in the buffer.
        QVERIFY(!list.typeAhead(QChar('v')));
        QCOMPARE(list.typeAheadBuffer(), QString("V"));
        // 400 ms is within the timeout, so "V2" is completed and the list jumps to the "again"
        // screen.
        now += 400;
        QVERIFY(list.typeAhead(QChar('2')));
        QCOMPARE(list.current()->screenLines, QStringList { "again" });

        // A pause longer than the timeout starts a new word.
        QVERIFY(!list.typeAhead(QChar('v')));
        // The timeout is counted from the last key and expires only when it is passed. At exactly
        // TypeAheadTimeoutMs the buffer stays, and one more millisecond clears it.
        now += TSongList::TypeAheadTimeoutMs;
        list.expireTypeAhead();
        QCOMPARE(list.typeAheadBuffer(), QString("V"));
        now += 1;
        list.expireTypeAhead();
        QCOMPARE(list.typeAheadBuffer(), QString());
        QVERIFY(!list.typeAhead(QChar('v')));
        now += 1500;
        // Since 1500 ms exceeds the timeout, typeAhead drops the stale "V" itself without
        // expireTypeAhead being called. "1" alone matches no section, so nothing moves.
        QVERIFY(!list.typeAhead(QChar('1')));
        QCOMPARE(list.typeAheadBuffer(), QString("1"));
    }

    void copyrightLine_data()
    {
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("copyright");
        QTest::addColumn<QString>("ccli");
        QTest::addColumn<QString>("line");
        QTest::newRow("full")
            << "Smith, Ann/Jones, Bob"
            << "2002 Example Music"
            << "12345"
            << "Title * Ann Smith & Bob Jones * Copyright \u00A92002 Example Music * CCLI #12345";
        QTest::newRow("no licence number") << "Doe, Jane"
                                           << "2019 Inc"
                                           << ""
                                           << "Title * Jane Doe * Copyright \u00A92019 Inc";
        QTest::newRow("public domain") << "Newton, John"
                                       << "public DOMAIN"
                                       << "12345"
                                       << "Title * John Newton";
        // "Unknown" is dropped the same way, and with no author only the title is left.
        QTest::newRow("unknown") << ""
                                 << "Unknown"
                                 << "12345"
                                 << "Title";
        // An empty author adds no part and no extra separator.
        QTest::newRow("no author") << ""
                                   << "2020 Q"
                                   << "7"
                                   << "Title * Copyright \u00A92020 Q * CCLI #7";
        QTest::newRow("the text has its own sign") << ""
                                                   << "\u00A9 2019 Harbor Light Music"
                                                   << ""
                                                   << "Title * Copyright \u00A9 2019 Harbor Light Music";
    }
    void copyrightLine()
    {
        QFETCH(QString, author);
        QFETCH(QString, copyright);
        QFETCH(QString, ccli);
        QFETCH(QString, line);
        QCOMPARE(PresentationCopyrightLine("Title", author, copyright, ccli), line);
    }

    void setInListOrderSkipsDeletedSong()
    {
        m_fx->openReportFixture();
        settings().general.ccliNumber = "555";
        QStringList log;
        SetLogObserver([&](const QString &line) { log.append(line); });
        TSongList list;
        // addSet gives the number of items it actually added.
        const Result<int> added = list.addSet(*m_fx->db(), 1);
        QVERIFY2(added.ok(), qPrintable(added.message()));
        // The empty text item and the item of the deleted song 99 are left out.
        QCOMPARE(*added, 3);
        QCOMPARE(list.item(0).title, QString("Amazing Grace"));
        QCOMPARE(list.item(0).copyrightLine, QString("Amazing Grace * John Newton"));
        QCOMPARE(list.item(1).title, QString("Blessed Be"));
        QCOMPARE(list.item(1).copyrightLine,
            QString("Blessed Be * Ann Smith & Bob Jones * Copyright \u00A92002 Example Music * CCLI #555"));
        QCOMPARE(list.item(2).title, QString("Long Song"));
        // The deleted song is logged exactly once. The whole log is printed if the check fails.
        QVERIFY2(log.filter("song 99 no longer exists").size() == 1, qPrintable(log.join('\n')));
        // An unknown set number still yields a value, zero items, rather than an error.
        QCOMPARE(*list.addSet(*m_fx->db(), 42), 0);
        // A song asked for by a number that is gone adds nothing either.
        QCOMPARE(*list.addSongById(99), false);
        QCOMPARE(list.count(), 3);
        // Neither addSet nor the failed addSongById made any item current.
        QCOMPARE(list.currentIndex(), -1);
    }

    void presentOrderCommand()
    {
        const QString folder = m_fx->openReportFixture();
        // Gives song 3 sectioned presentation lyrics and a roadmap that repeats V1, so the output
        // shows a section projected twice.
        QVERIFY(m_fx->db()
                    ->exec("UPDATE KLSongs SET LYRICS2=:Text, ROADMAP='V1,C,V1' WHERE SONGID=3",
                        { { "Text", "[V1]\r\nOne\r\n[C]\r\nChorus line\r\nmore" } })
                    .ok());
        CloseDataset();
        const CliRun r = runCli({ "present-order", "--dataset", folder, "--set", "1" });
        QCOMPARE(r.exitCode, 0);
        // Each output line is tab-separated: item number, screen number within the item, section
        // name, then the first line of that screen. Item 2 has no headers, so its name column is
        // empty.
        QCOMPARE(r.out,
            // Song 1 has no presentation lyrics: its own lyrics are projected.
            QString("1\t1\tVerse 1\tAmazing grace, how sweet the sound\n"
                    "1\t2\tVerse 2\t'Twas grace that taught my heart to fear\n"
                    "2\t1\t\t<B>Every blessing You pour out\n"
                    "3\t1\tV1\tOne\n"
                    "3\t2\tC\tChorus line\n"
                    "3\t3\tV1\tOne\n"));

        // A set that does not exist exits with code 1 and names the missing record on stderr.
        const CliRun unknown = runCli({ "present-order", "--dataset", folder, "--set", "77" });
        QCOMPARE(unknown.exitCode, 1);
        QVERIFY2(unknown.err.contains("No record 77 in KLSets"), qPrintable(unknown.err));
        // Leaving out --set exits with code 2, apart from the data error above.
        QCOMPARE(runCli({ "present-order", "--dataset", folder }).exitCode, 2);
    }

    void renderCommand()
    {
        const QString folder = m_fx->openReportFixture();
        CloseDataset();
        const QString png = m_fx->home().path() + "/screen.png";
        // Adds the 320x240 size unless the caller passes its own --size, as the "wide" refusal
        // does.
        const auto render = [&](QStringList extra) {
            if (!extra.contains("--size"))
                extra << "--size"
                      << "320x240";
            return runCli(QStringList { "render", "--dataset", folder, "--out", png } + extra);
        };
        // Set 1's third item is song 3; the corner shows the back colour
        // (dark blue) and the words cover part of it.
        CliRun r = render({ "--set", "1", "--item", "3" });
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QImage image(png);
        QCOMPARE(image.size(), QSize(320, 240));
        QCOMPARE(image.pixel(0, 0), qRgb(0x00, 0x40, 0x80));
        int wordPixels = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                wordPixels += image.pixel(x, y) != image.pixel(0, 0);
        QVERIFY(wordPixels > 100);

        // The black state paints the whole picture black, centre and corner alike. The refusal
        // checks below rely on that.
        QCOMPARE(render({ "--song", "3", "--state", "black" }).exitCode, 0);
        image.load(png);
        QCOMPARE(image.pixel(160, 120), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(0, 0), qRgb(0, 0, 0));

        // Refusals name what was wrong and leave the earlier picture alone.
        const struct
        {
            QStringList args;
            const char *says;
        } refused[] = {
            { { "--set", "1", "--item", "9" }, "there is no item 9" },
            { { "--song", "3", "--screen", "50" }, "there is no screen 50" },
            { { "--song", "77" }, "No record 77 in KLSongs" },
            { { "--song", "3", "--size", "wide" }, "is not a screen size" },
            { { "--song", "3", "--state", "grey" }, "is not a state" },
        };
        // Each refusal must exit with code 1 and name its cause. The failing arguments are printed
        // with stderr.
        for (const auto &c : refused) {
            r = render(c.args);
            QVERIFY2(r.exitCode == 1, qPrintable(c.args.join(' ') + ": " + r.err));
            QVERIFY2(r.err.contains(c.says), qPrintable(r.err));
        }
        // The corner is still black from the black-state render, so no refused render overwrote
        // the file.
        QCOMPARE(QImage(png).pixel(0, 0), qRgb(0, 0, 0));
        // --set without --item and --item together with --song both exit with code 2.
        QCOMPARE(render({ "--set", "1" }).exitCode, 2);
        QCOMPARE(render({ "--set", "1", "--item", "1", "--song", "3" }).exitCode, 2);
    }
};

QTEST_GUILESS_MAIN(TestSongList)
#include "tst_songlist.moc"
