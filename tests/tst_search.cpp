/*
 * Tests SearchRecords, which moves a songs table to the next or first record whose text contains a
 * string, searching hidden fields as well as visible ones. init builds an empty program folder
 * with a chords table, opens a new dataset and creates a songs table indexed on TITLE. It then
 * appends the five songs described below out of title order and leaves the cursor on the first
 * one. The helper search turns any error into a logged false, and title reads the current TITLE,
 * so each test checks both the result and where the cursor stopped. The cases cover wrap-around, a
 * lone match, no match, case folding, filters, ranges, index order, a large table and a pending
 * edit.
 */
#include "core/framework/filtercondition.h"
#include "core/framework/search.h"
#include "core/shell/appglobals.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "core/storage/dataset.h"
#include "core/storage/datasetmodules.h"

#include "support/datasetfixture.h"

#include <QtTest>

using engine::Table;

// Songs in title order; what each holds where the search must look.
//   1 Amazing Grace       title
//   2 Be Thou My Vision   "GRACE" only in the hidden LYRICS
//   3 Come Thou Fount     "ÉLAN" in the hidden INFO
//   4 Doxology            nothing
//   5 Even So             "grace" in the AUTHOR
class TestSearch : public QObject
{
    Q_OBJECT

private slots:
    // The chords table is created through a separate Database handle that closes at the end of the
    // inner scope, before openNew opens the dataset on the same folder.
    void init()
    {
        m_fx = std::make_unique<DatasetFixture>(DatasetFixture::Program::Empty);
        {
            engine::Database db;
            QVERIFY(db.open(m_fx->programFolder()).ok());
            QVERIFY(db.runScript("CREATE TABLE KLChords (UID AUTOINC, CHORD VARCHAR(20), FRET INTEGER, "
                                 "PRIMARY KEY (UID)) USER MAJOR VERSION 1 USER MINOR VERSION 0;"
                                 "CREATE INDEX Name ON KLChords (CHORD)")
                        .ok());
        }
        QVERIFY(m_fx->openNew().ok());
        auto songs = dmSongs()->NewSongsTable();
        QVERIFY(songs.ok());
        m_songs = std::move(*songs);
        // Every expected title below assumes the TITLE walk order, which is the reverse of the
        // order the rows are inserted in.
        QVERIFY(m_songs->setIndex("TITLE").ok());
        // Inserted out of title order, so that title order is not row order.
        addSong("Even So", { { "AUTHOR", "Grace Lee" } });
        addSong("Doxology", {});
        addSong("Come Thou Fount", { { "INFO", "Sung with ÉLAN\r\nby all" } });
        addSong("Be Thou My Vision", { { "LYRICS", ".G\r\n By thy GRACE abounding" } });
        addSong("Amazing Grace", {});
        // LYRICS and INFO are hidden fields, so finding songs 2 and 3 proves the search reads
        // fields that are not visible.
        QVERIFY(!m_songs->fieldByName("LYRICS")->visible() && !m_songs->fieldByName("INFO")->visible());
        // Each test starts on "Amazing Grace", the first song in title order.
        QVERIFY(m_songs->first().ok());
    }
    // The table is released before the fixture that holds its dataset.
    void cleanup()
    {
        m_songs.reset();
        m_fx.reset();
    }

    // Trace for "grace": a find-first lands on song 1 by its title. Three find-next calls then go
    // to 2 (lyrics), skip 3 and 4, reach 5 (author), and finally run past the end back to 1, which
    // is the only step that sets wrapped.
    void findFirstThenNextWrapsAround()
    {
        // wrapped starts true, so the first check proves the search writes false rather than
        // leaving the flag alone.
        bool wrapped = true;
        QCOMPARE(search("grace", false, &wrapped), true);
        QCOMPARE(title(), QString("Amazing Grace"));
        QVERIFY(!wrapped);
        QCOMPARE(search("grace", true, &wrapped), true);
        QCOMPARE(title(), QString("Be Thou My Vision")); // hidden LYRICS
        QCOMPARE(search("grace", true, &wrapped), true);
        QCOMPARE(title(), QString("Even So"));
        QVERIFY(!wrapped);
        QCOMPARE(search("grace", true, &wrapped), true);
        QCOMPARE(title(), QString("Amazing Grace"));
        QVERIFY(wrapped);
        // Find first starts from the top wherever the table stands.
        QVERIFY(m_songs->last().ok());
        // Upper-case text still finds the mixed-case title, and the find-first starts from song 1
        // even though the cursor stands on the last row.
        QCOMPARE(search("GRACE", false, &wrapped), true);
        QCOMPARE(title(), QString("Amazing Grace"));
    }

    void onlyMatchIsFoundAfterAFullTurn()
    {
        QVERIFY(m_songs->locate({ "TITLE" }, { "Be Thou My Vision" }).value());
        bool wrapped = false;
        // "abounding" occurs only in the current row. A find-next starts after that row, runs to
        // the end, wraps and comes back to the same row, so the search succeeds with wrapped set.
        QCOMPARE(search("abounding", true, &wrapped), true);
        QCOMPARE(title(), QString("Be Thou My Vision"));
        QVERIFY(wrapped);
    }

    void noMatchLeavesThePosition()
    {
        QVERIFY(m_songs->locate({ "TITLE" }, { "Come Thou Fount" }).value());
        const qint64 before = m_songs->rowId();
        // The spy counts every currentChanged emission during the three failed searches, so even a
        // move and return would be caught.
        QSignalSpy moved(m_songs.get(), &Table::currentChanged);
        QCOMPARE(search("zebra", true), false);
        QCOMPARE(search("zebra", false), false);
        // An empty search text finds nothing.
        QCOMPARE(search("", false), false);
        QCOMPARE(m_songs->rowId(), before);
        QCOMPARE(moved.count(), 0);
    }

    // Each row holds a search text and the expected title, where an empty title means no match.
    // Lower-case accented text matches the upper-case accented INFO, and a text that spans the
    // CRLF line break matches too. The unaccented form does not match, and a quote and percent
    // sign are matched as plain characters.
    void caseByLocale_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("lower accented finds upper") << "élan"
                                                    << "Come Thou Fount";
        QTest::newRow("upper finds upper") << "ÉLAN\r\nBY"
                                           << "Come Thou Fount";
        QTest::newRow("accent matters") << "elan"
                                        << "";
        QTest::newRow("quote and percent are text") << "%' OR 1=1"
                                                    << "";
    }
    void caseByLocale()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // Each row searches from the top, and the result must be true exactly when a title is
        // expected.
        QCOMPARE(search(text, false), !expected.isEmpty());
        if (!expected.isEmpty())
            QCOMPARE(title(), expected);
    }

    void followsFilterRangeAndOrder()
    {
        // Author order puts "Even So" (author Grace Lee) after the songs without one.
        QVERIFY(m_songs->setIndex("AUTHOR").ok());
        QVERIFY(m_songs->first().ok());
        QCOMPARE(search("grace", false), true);
        QCOMPARE(title(), QString("Amazing Grace"));
        QCOMPARE(search("grace", true), true);
        QCOMPARE(title(), QString("Be Thou My Vision"));
        QCOMPARE(search("grace", true), true);
        QCOMPARE(title(), QString("Even So"));

        // A filter hides a match.
        QVERIFY(m_songs->setIndex("TITLE").ok());
        // The field list gives TITLE a display name and a type so the condition can become a
        // filter expression that drops titles containing "amazing".
        FilterCondition notAmazing;
        notAmazing.append(FilterCondition::leaf("TITLE", FilterCondition::Operator::NotContains, "amazing"));
        const QList<FilterField> fields = { { "TITLE", "Title", engine::ColumnType::VarChar, {} } };
        QVERIFY(m_songs->setFilter(*notAmazing.toExpression(fields)).ok());
        QCOMPARE(search("grace", false), true);
        QCOMPARE(title(), QString("Be Thou My Vision"));
        QCOMPARE(search("grace", true), true);
        // This step lands on "Even So". The next one wraps past the filtered-out "Amazing Grace"
        // and comes back to "Be Thou My Vision".
        QCOMPARE(search("grace", true), true);
        QCOMPARE(title(), QString("Be Thou My Vision"));

        // A range keeps matches outside it out, also across the wrap.
        QVERIFY(m_songs->setFilter(QString()).ok());
        // On the TITLE index the range from "B" to "D" holds only "Be Thou My Vision" and "Come
        // Thou Fount", because "Doxology" sorts after "D".
        QVERIFY(m_songs->setRange({ "B" }, { "D" }).ok());
        QVERIFY(m_songs->last().ok());
        QCOMPARE(title(), QString("Come Thou Fount"));
        // From the last row in the range the search wraps to the range's start, never reaching
        // "Even So" or "Amazing Grace".
        QCOMPARE(search("grace", true), true);
        QCOMPARE(title(), QString("Be Thou My Vision"));
        QCOMPARE(search("grace", true), true);
        QCOMPARE(title(), QString("Be Thou My Vision"));
    }

    // Hundreds of songs: past the first few hundred records the rest of the
    // table is read in one go; the match found, and the wrap, are the same.
    void manySongsFindTheSameRecords()
    {
        // This test adds 560 more songs after the five from init. None of them matches "kyrie",
        // "aplomb" or "zebra".
        QVERIFY(m_songs->setIndex("TITLE").ok());
        // The numbers are zero-padded to three digits, so text order matches number order, for
        // example "Song 005" < "Song 450".
        const auto name = [](int i) { return QStringLiteral("Song %1").arg(i, 3, 10, QLatin1Char('0')); };
        // Rows go in against title order.
        QVERIFY(m_songs->database()->setBulkWrite(true).ok());
        // The counter runs from 559 down to 0, so rows are stored in the reverse of the order the
        // index walks them.
        for (int i = 559; i >= 0; --i) {
            QList<QPair<QString, QString>> values;
            // "Kyrie" sits in the hidden lyrics of songs 5, 450 and 550, and "aplomb" only in the
            // INFO of song 300.
            if (i == 5 || i == 450 || i == 550)
                values.append(qMakePair(QString("LYRICS"), QString(".G\r\n Kyrie eleison")));
            if (i == 300)
                values.append(qMakePair(QString("INFO"), QString("Sung with élan and APLOMB")));
            addSong(name(i), values);
        }
        QVERIFY(m_songs->database()->setBulkWrite(false).ok());
        // from is the song the cursor starts on, found is the song expected afterwards, and
        // wrapped is the expected wrap flag.
        struct Case
        {
            int from;
            const char *text;
            int found; // -1: none
            bool wrapped;
        };
        // Traces: from 10 the next kyrie is 450, skipping 5 which lies behind. From 450 it is 550.
        // From 550 nothing follows, so the search wraps to 5. From 460 "aplomb" wraps past 559 to
        // 300. "zebra" finds nothing.
        const Case cases[] = {
            { 10, "KYRIE", 450, false },
            { 100, "kyrie", 450, false },
            { 450, "kyrie", 550, false },
            { 550, "kyrie", 5, true },
            { 460, "aplomb", 300, true },
            { 0, "zebra", -1, false },
        };
        for (const Case &c : cases) {
            QVERIFY(m_songs->locate({ "TITLE" }, { name(c.from) }).value());
            bool wrapped = false;
            QCOMPARE(search(QString::fromUtf8(c.text), true, &wrapped), c.found >= 0);
            // When nothing is found the cursor must still be on the starting song.
            QCOMPARE(title(), name(c.found >= 0 ? c.found : c.from));
            QCOMPARE(wrapped, c.wrapped);
        }
    }

    void postsAnEditFirst()
    {
        QVERIFY(m_songs->locate({ "TITLE" }, { "Doxology" }).value());
        QVERIFY(m_songs->edit().ok());
        QVERIFY(m_songs->setValue("INFO", "Old hundredth").ok());
        // "hundredth" exists only in the unposted INFO value of the current row, so a find-next
        // can reach it only after a full turn.
        QCOMPARE(search("hundredth", true), true);
        QCOMPARE(title(), QString("Doxology"));
        // The table is back in Browse state after the search, so the pending edit was posted.
        QCOMPARE(m_songs->state(), Table::State::Browse);
    }

private:
    // Returns false on any error after logging its message, and otherwise returns the found flag.
    // wrapped may be null when the caller does not check it.
    bool search(const QString &text, bool fromNext, bool *wrapped = nullptr)
    {
        Result<bool> r = SearchRecords(*m_songs, text, fromNext, wrapped);
        if (!r.ok())
            qWarning() << r.message();
        return r.ok() && *r;
    }
    QString title() const { return m_songs->value("TITLE").toString(); }
    // A failing QVERIFY here returns only from this helper, after recording the test failure.
    void addSong(const QString &title, const QList<QPair<QString, QString>> &values)
    {
        QVERIFY(m_songs->append().ok());
        QVERIFY(m_songs->setValue("TITLE", title).ok());
        for (const auto &[field, value] : values)
            QVERIFY(m_songs->setValue(field, value).ok());
        QVERIFY(m_songs->post().ok());
    }

    std::unique_ptr<DatasetFixture> m_fx;
    std::unique_ptr<Table> m_songs;
};

QTEST_GUILESS_MAIN(TestSearch)
#include "tst_search.moc"
