/*
 * Checks how the playlist is kept in the INI settings file. The data-driven test parses INI text
 * and compares what ReadPlayList returns with the expected list. The round-trip test writes a file
 * that holds stale entries, saves a new list with SavePlayList and reads it back both with
 * LoadPlayList and with a plain IniFile.
 */
#include "core/present/playlist.h"

#include "core/shell/inifile.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestPlayList : public QObject
{
    Q_OBJECT

private slots:
    void readsTheStoredList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("no section") << u"[General]\nX=1\n"_s << QStringList();
        // Entries without a Count value are expected to be ignored, so the list comes back empty.
        QTest::newRow("no Count") << u"[PlayList]\n0=a.mpg\n"_s << QStringList();
        QTest::newRow("in order") << u"[PlayList]\nCount=2\n0=C:\\v\\a.mpg\n1=/v/b c.wmv\n"_s
                                  << QStringList { u"C:\\v\\a.mpg"_s, u"/v/b c.wmv"_s };
        // With Count=3 only indexes 0 to 2 are read, in index order whatever their order in the
        // text; index 1 is empty and dropped, and index 3 lies beyond Count.
        QTest::newRow("gaps and extras skipped") << u"[PlayList]\nCount=3\n2=c.mpg\n0=a.mpg\n1=\n3=d.mpg\n"_s
                                                 << QStringList { u"a.mpg"_s, u"c.mpg"_s };
    }

    void readsTheStoredList()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, files);
        IniFile ini;
        ini.parse(text);
        QCOMPARE(ReadPlayList(ini), files);
    }

    void roundTripsThroughTheSettingsFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"KL.INI"_s);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The stale index 4 lies beyond the new Count of 3, so the test can see it removed,
            // while the General key must survive the save.
            f.write("[General]\nShowMediaViewers=1\n[PlayList]\nCount=5\n0=old.mpg\n4=older.mpg\n");
        }
        // One name contains '=' and one a non-ASCII letter, to check that both survive writing and
        // reading.
        const QStringList files { u"/v/one.mpg"_s, u"/v/two=2.wmv"_s, u"/v/drei ü.mpeg"_s };
        QVERIFY(SavePlayList(path, files).ok());
        QCOMPARE(LoadPlayList(path), files);
        IniFile ini;
        QVERIFY(ini.load(path).ok());
        QCOMPARE(ini.readInteger(u"PlayList"_s, u"Count"_s, -1), 3);
        QVERIFY(!ini.valueExists(u"PlayList"_s, u"4"_s));
        QVERIFY(ini.readBool(u"General"_s, u"ShowMediaViewers"_s, false));

        // Saving an empty list must still succeed and load back as an empty list.
        QVERIFY(SavePlayList(path, {}).ok());
        QCOMPARE(LoadPlayList(path), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestPlayList)
#include "tst_playlist.moc"
