/*
 * Qt Test cases for how the shell starts up and handles its settings file: program values, folder
 * setup, loading, moving an old settings file, reading fixes and saving. Each test gets a fresh
 * TestHome from init, and its message and log observers record into m_shown and m_log. cleanup
 * clears every hook so one test's handlers never reach the next. Most tests seed files with
 * withSettings or withDefaultsIni, run startUp, and then check appGlobals(), settings() or the
 * file as re-read through IniFile. Data-driven tests pair a _data slot with rows that the test
 * fetches by column name.
 */
#include "core/shell/appglobals.h"
#include "core/shell/helpers.h"
#include "core/shell/inifile.h"
#include "core/shell/log.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"

#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Truncates, so a second write to the same path replaces its content. A failed open is recorded by
// QVERIFY, which returns from this helper only, not from the calling test.
void writeFile(const QString &path, const QString &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// QVERIFY can only be used in a function returning void, so the check sits in a lambda that is
// called at once. If the load fails, the failure is recorded and the IniFile is still returned.
IniFile loadIni(const QString &path)
{
    IniFile ini;
    [&] { QVERIFY(ini.load(path).ok()); }();
    return ini;
}

// KL_SOURCE_DIR comes from the build, so the shipped defaults are read from the source tree rather
// than from an installed copy.
QString shippedDefaults() { return QStringLiteral(KL_SOURCE_DIR) + u"/data/shipped/defaults.ini"_s; }

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private:
    // Replaced in init and released in cleanup, so each test sees an empty home with its own app
    // data, default data and program folders.
    std::unique_ptr<TestHome> m_home;
    QString m_program; // program folder, with trailing "/"
    QStringList m_shown; // messages shown to the user
    QStringList m_log; // every log message

    // Start-up steps 1 to 3, as the program runs them.
    void startUp()
    {
        // Besides filling the program values, this makes the program folder the current folder,
        // which is what the relative-dataset case relies on.
        InitProgramValues(m_program);
        InitFolders(u"Cantora"_s, u"KL.INI"_s);
        LoadSettings();
    }
    // Where a normal run keeps its settings file; the test for a missing data folder shows that
    // the program folder is used instead.
    QString appIni() const { return m_home->appDataFolder() + u"KL.INI"_s; }
    // The current dataset is held without a trailing "/", while defaultDataFolder() ends in one,
    // so expectations strip it.
    QString defaultDataset() const { return WithoutTrailingDelimiter(m_home->defaultDataFolder()); }
    // Start-up looks for defaults.ini in the program folder to seed the history lists; without it
    // the lists stay empty, as historySeeding shows.
    void withDefaultsIni() { QVERIFY(QFile::copy(shippedDefaults(), m_program + u"defaults.ini"_s)); }
    // A settings file that is already there (not a first run).
    void withSettings(const QString &text)
    {
        // The app data folder may not exist before start-up creates it, so it is made here first.
        QDir().mkpath(m_home->appDataFolder());
        writeFile(appIni(), text);
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        // The trailing delimiter matches how programFolder is stored and compared.
        m_program = WithTrailingDelimiter(m_home->newFolder(u"program"_s));
        m_shown.clear();
        m_log.clear();
        // The kind of message is ignored; only its text is recorded, in the order shown.
        setMessageHandler([this](MessageKind, const QString &text) { m_shown.append(text); });
        SetLogObserver([this](const QString &text) { m_log.append(text); });
        // Clears any screen count or folder lookup left behind by a test; tests that need one set
        // it after init.
        SetScreenCountProvider({});
        SetSystemFolderLookup({});
    }
    void cleanup()
    {
        setMessageHandler({});
        setBusyHandler({});
        SetLogObserver({});
        SetScreenCountProvider({});
        SetSystemFolderLookup({});
        // InitProgramValues made the program folder current, so the process moves out of it before
        // the home folder is released.
        QDir::setCurrent(QDir::tempPath());
        m_home.reset();
    }

    // Runs InitProgramValues on its own, without InitFolders or LoadSettings.
    void programValues()
    {
        InitProgramValues(m_program);
        const AppGlobals &g = appGlobals();
        QCOMPARE(g.programFolder, m_program);
        // QDir::currentPath() has no trailing separator, so one is added before comparing it with
        // the stored program folder.
        QCOMPARE(QDir::currentPath() + u'/', m_program);
        QCOMPARE(g.programVersion, u"4.6.2.1"_s);
        // The braces are wrapped in parentheses so QCOMPARE sees one argument despite the commas;
        // the QStringList and QList expectations below do the same.
        QCOMPARE(g.programVersionBytes, (VersionBytes { 4, 6, 2, 1 }));
        QCOMPARE(g.registryKey, u"Software\\Orvando Technologies\\Cantora\\"_s);
        QVERIFY(g.tempFolder.endsWith(u'/'));
    }

    // No settings file in either place, only defaults.ini in the program folder: a true first run.
    void firstRunWithoutAnySettings()
    {
        withDefaultsIni();
        startUp();
        const AppGlobals &g = appGlobals();
        const Settings &s = settings();
        QVERIFY(g.firstRun);
        QCOMPARE(g.appDataFolder, m_home->appDataFolder());
        QCOMPARE(g.defaultDataFolder, m_home->defaultDataFolder());
        QVERIFY(QFileInfo(g.appDataFolder).isDir());
        QVERIFY(QFileInfo(g.defaultDataFolder).isDir());
        QCOMPARE(g.settingsPath, appIni());
        QCOMPARE(g.currentDataset, defaultDataset());
        QCOMPARE(SampleDatasetFolder(), m_home->defaultDataFolder() + u"Sample"_s);
        // On a first run both font colours get this value; a stored file without colours gives 0,
        // as presentationAdjustments checks.
        QCOMPARE(s.presentation.lyricFont.color, 16777215);
        QCOMPARE(s.presentation.copyFont.color, 16777215);
        // 24 themes seeded from the shipped defaults.ini, the same count checked in
        // historySeeding.
        QCOMPARE(g.themeHistory.size(), 24);
        QCOMPARE(g.timeHistory.first(), u"4/4"_s);
        // The Song Time Signature list offers time signatures, not clock times.
        for (const QString &time : g.timeHistory)
            QVERIFY2(QRegularExpression(u"^\\d{1,2}/\\d{1,2}$"_s).match(time).hasMatch(), qPrintable(time));
        // On a first run the report range starts 365 days before today.
        QCOMPARE(s.ccliReport.beginDate, QDate::currentDate().addDays(-365));
        QVERIFY(m_shown.isEmpty());
        // The whole log is compared in order, so any added, dropped or reordered log line fails
        // here.
        QCOMPARE(m_log,
            (QStringList { u"Creating INI file at "_s + appIni(),
                u"No dataset in INI, setting to "_s + m_home->defaultDataFolder(),
                u"Writing INI file for the first time"_s, u"Writing INI file to "_s + appIni(),
                u"Writing current dataset = "_s + defaultDataset() }));

        // The complete file, readable by its owner only.
        struct stat info;
        // stat is used directly so the permission bits can be checked.
        QCOMPARE(::stat(QFile::encodeName(appIni()).constData(), &info), 0);
        // Masking with 0777 keeps just the permission bits; 0600 is read and write for the owner
        // and nothing for group or others.
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
        const IniFile ini = loadIni(appIni());
        // The written sections and their order are fixed, so the file text can be compared line by
        // line on the next run.
        QCOMPARE(ini.sections(),
            (QStringList { u"General"_s, u"Managers"_s, u"Overheads"_s, u"LeadSheets"_s, u"SetList"_s,
                u"SongSheets"_s, u"SongReports"_s, u"TeamReports"_s, u"CCLIReport"_s, u"LyricsFont"_s,
                u"NotesFont"_s, u"SetDescHistory"_s, u"ThemeHistory"_s, u"TimeHistory"_s, u"RoleHistory"_s,
                u"ChurchHistory"_s, u"SetTextHistory"_s, u"CityHistory"_s, u"StateHistory"_s, u"ZipHistory"_s,
                u"Backup"_s, u"SetManager"_s, u"Presentation"_s, u"Preview"_s, u"EMail"_s, u"PDF Output"_s,
                u"MySQL"_s, u"DefaultReport"_s, u"DefaultReportTitle1"_s, u"DefaultReportTitle2"_s,
                u"DefaultReportCaption"_s, u"DefaultReportItem"_s, u"DefaultReportFooter"_s }));
        QCOMPARE(ini.readString(u"General"_s, u"CurrentDataset"_s), defaultDataset());
        QCOMPARE(ini.readString(u"General"_s, u"Version"_s), u"4.6.2.1"_s);
        QCOMPARE(ini.readString(u"General"_s, u"AutoMarkNew"_s), u"1"_s);
        QCOMPARE(ini.readString(u"General"_s, u"UserLabel5"_s), u"User Defined 5"_s);
        QCOMPARE(ini.readString(u"Overheads"_s, u"LMargin"_s), u"0.75"_s);
        QCOMPARE(ini.readString(u"Presentation"_s, u"LyricColor"_s), u"16777215"_s);
        QCOMPARE(ini.readString(u"Presentation"_s, u"UseBitmap"_s), u"0"_s);
        QCOMPARE(ini.readString(u"EMail"_s, u"SSLPort"_s), u"465"_s);
        QCOMPARE(ini.readString(u"DefaultReportTitle1"_s, u"Size"_s), u"14"_s);
        QCOMPARE(ini.readList(u"ThemeHistory"_s).size(), 24);
        // Read-only keys are never written.
        QVERIFY(!ini.valueExists(u"Presentation"_s, u"LineHeight"_s));
        QVERIFY(!ini.valueExists(u"SongSheets"_s, u"PrintFooter"_s));

        // The next start reads the same values and writes the same file.
        const QStringList firstText = loadIni(appIni()).toText().split(u'\n');
        m_log.clear();
        // The file now exists, so this start opens it instead of creating it.
        startUp();
        QVERIFY(!appGlobals().firstRun);
        QCOMPARE(m_log.first(), u"Opening INI file at "_s + appIni());
        QCOMPARE(m_log.at(1), u"Current dataset = "_s + defaultDataset());
        QCOMPARE(settings().presentation.lyricFont.color, 16777215);
        QVERIFY(SaveSettings().ok());
        // Saving unchanged values produces exactly the same text, so a restart without changes
        // does not alter the file.
        QCOMPARE(loadIni(appIni()).toText().split(u'\n'), firstText);
    }

    // An old KL.INI in the program folder with nothing in the app data folder: it is read, written
    // to the new place and removed.
    void oldSettingsFileMigrated()
    {
        const QString oldPath = m_program + u"KL.INI"_s;
        QVERIFY(QFile::copy(testDataDir() + u"/shell/old_kl.ini"_s, oldPath));
        startUp();
        const Settings &s = settings();
        // Still counted as a first run, because the new settings file did not exist before this
        // start.
        QVERIFY(appGlobals().firstRun);
        QCOMPARE(s.general.churchName, u"First Church"_s);
        QVERIFY(s.general.autoNumberSongs);
        QVERIFY(!s.general.showStartChoices);
        QCOMPARE(s.general.userLabels[1], u"Arranger"_s);
        QCOMPARE(s.presentation.lyricFont.face, u"Verdana"_s);
        QCOMPARE(s.presentation.lyricFont.size, 36);
        QCOMPARE(s.songReports.captionFont.size, 20);
        // The expected password contains "=", and the value read must keep everything after it.
        QCOMPARE(s.email.smtpPassword, u"pa55=word"_s);
        QCOMPARE(appGlobals().themeHistory, (QStringList { u"Advent"_s, u"Lament"_s }));
        QCOMPARE(m_log.first(), u"Reading old INI file at "_s + oldPath);
        QVERIFY(!m_log.contains(u"Unable to delete old INI file"_s));

        QVERIFY(!QFile::exists(oldPath));
        const IniFile ini = loadIni(appIni());
        QCOMPARE(ini.readString(u"General"_s, u"ChurchName"_s), u"First Church"_s);
        QCOMPARE(ini.readString(u"SongReports"_s, u"CaptionSize"_s), u"20"_s);
        // This old section is dropped on the move, while unread ones such as PlayList and the
        // report templates are carried over.
        QVERIFY(!ini.sectionExists(u"MasterSongList"_s));
        // What the program does not read itself moves along too.
        QCOMPARE(ini.readList(u"PlayList"_s), QStringList { u"/media/intro.mp4"_s });
        QCOMPARE(ini.readString(u"SongReports"_s, u"TemplateCount"_s), u"2"_s);
        QCOMPARE(ini.readString(u"SongReport1"_s, u"Name"_s), u"By title"_s);
    }

    // Writing the settings file is a wait the windows show with the busy
    // cursor: the core only says when it starts and ends, and the end comes
    // once the file is written.
    void writingSettingsIsBusy()
    {
        // Records each on/off call; when the off call comes, it notes whether the settings file is
        // already on disk.
        QList<bool> busy;
        bool writtenWhenDone = false;
        setBusyHandler([&](bool on) {
            busy << on;
            if (!on)
                writtenWhenDone = QFile::exists(appIni());
        });
        QVERIFY(QFile::copy(testDataDir() + u"/shell/old_kl.ini"_s, m_program + u"KL.INI"_s));
        startUp();
        // The migrating start-up makes exactly one start/end pair, around the first write of the
        // file.
        QCOMPARE(busy, (QList<bool> { true, false }));
        QVERIFY(writtenWhenDone);
        busy.clear();
        QVERIFY(SaveSettings().ok());
        QCOMPARE(busy, (QList<bool> { true, false }));
        // With the handler cleared, a save still succeeds and the list stays at two, so no call
        // reaches the old handler.
        setBusyHandler({});
        QVERIFY(SaveSettings().ok());
        QCOMPARE(busy.size(), 2);
    }

    // Both an old program-folder file and a new settings file exist; the new one is read and the
    // start is not a first run.
    void newSettingsFileWinsOverOldOne()
    {
        writeFile(m_program + u"KL.INI"_s, u"[General]\nChurchName=Old\n"_s);
        withSettings(u"[General]\nChurchName=New\n"_s);
        startUp();
        QVERIFY(!appGlobals().firstRun);
        QCOMPARE(settings().general.churchName, u"New"_s);
    }

    void settingsInProgramFolderWithoutDataFolder()
    {
        // Every system folder lookup returns nothing, so neither the app data folder nor the
        // default data folder can be found.
        SetSystemFolderLookup([](QStandardPaths::StandardLocation) { return QString(); });
        writeFile(m_program + u"KL.INI"_s, u"[General]\nChurchName=Here\n"_s);
        startUp();
        const AppGlobals &g = appGlobals();
        // Both folders fall back to the program folder, which makes its KL.INI the settings file
        // in place.
        QCOMPARE(g.appDataFolder, m_program);
        QCOMPARE(g.defaultDataFolder, m_program);
        QCOMPARE(g.settingsPath, m_program + u"KL.INI"_s);
        QVERIFY(!g.firstRun);
        QCOMPARE(settings().general.churchName, u"Here"_s);
        QVERIFY(QFile::exists(m_program + u"KL.INI"_s));
        // Because that KL.INI is the current settings file, it is neither read as an old file nor
        // removed.
        QVERIFY(!m_log.contains(u"Reading old INI file at "_s + m_program + u"KL.INI"_s));
    }

    void folderThatCannotBeCreated()
    {
        // A plain file where a folder must go makes creating any folder below it fail.
        const QString blocker = m_home->path() + u"/blocker"_s;
        writeFile(blocker, u"a file, not a folder"_s);
        // Only the generic data location is redirected below the blocker; every other location
        // keeps its real writable path.
        SetSystemFolderLookup([blocker](QStandardPaths::StandardLocation location) {
            return location == QStandardPaths::GenericDataLocation
                ? blocker + u"/data"_s
                : QStandardPaths::writableLocation(location);
        });
        InitProgramValues(m_program);
        InitFolders(u"Cantora"_s, u"KL.INI"_s);
        // One message names the folder that could not be made, with the company and program
        // subfolders added to the redirected path.
        QCOMPARE(m_shown,
            QStringList { u"Unable to create "_s + blocker + u"/data/Orvando Technologies/Cantora/"_s });
        // Even after the failure, the default data folder ends up as an existing folder.
        QVERIFY(QFileInfo(appGlobals().defaultDataFolder).isDir());
    }

    // Placeholder values in "stored" are replaced by real paths in currentDataset before the
    // settings file is written.
    void currentDataset_data()
    {
        QTest::addColumn<QString>("stored"); // "<folder>": an existing folder, "<file>": a file
        QTest::addColumn<bool>("warned");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("blanks") << u"   "_s << false;
        QTest::newRow("existing folder") << u"<folder>"_s << false;
        QTest::newRow("missing folder") << u"/no/such/dataset"_s << true;
        QTest::newRow("a file") << u"<file>"_s << true;
        // Both would name the program folder, the current one at start-up.
        QTest::newRow("relative folder") << u"<relative>"_s << true;
        QTest::newRow("program folder") << u"<program>"_s << true;
    }
    void currentDataset()
    {
        QFETCH(QString, stored);
        QFETCH(bool, warned);
        QString folder = stored;
        if (stored == u"<folder>"_s)
            folder = m_home->newFolder(u"datasets/Main"_s) + u'/';
        if (stored == u"<file>"_s) {
            folder = m_home->path() + u"/plain.txt"_s;
            writeFile(folder, u"x"_s);
        }
        if (stored == u"<relative>"_s) {
            // The relative "data" does exist below the program folder, which is current at
            // start-up, yet it is still refused.
            QVERIFY(QDir().mkpath(m_program + u"data"_s));
            folder = u"data"_s;
        }
        if (stored == u"<program>"_s)
            folder = m_program;
        withSettings(u"[General]\nCurrentDataset="_s + folder + u'\n');
        startUp();
        if (stored == u"<folder>"_s) {
            QCOMPARE(appGlobals().currentDataset, WithoutTrailingDelimiter(folder));
        } else {
            QCOMPARE(appGlobals().currentDataset, defaultDataset());
        }
        if (warned) {
            QCOMPARE(m_shown,
                QStringList { u"The dataset location "_s + folder
                    + u" is invalid.\n"_s
                      u"The dataset location is being reset to the default data folder."_s });
            // Program-folder values log that the folder is refused by name; a missing folder or a
            // file logs "does not exist" with a code instead.
            const bool named = stored == u"<relative>"_s || stored == u"<program>"_s;
            QVERIFY2(m_log.at(1).startsWith(named ? u"The dataset folder "_s + folder + u' '
                                                  : folder + u" does not exist, code="_s),
                qPrintable(m_log.at(1)));
            QVERIFY(m_log.at(1).endsWith(u", setting to "_s + m_home->defaultDataFolder()));
        } else {
            QVERIFY(m_shown.isEmpty());
        }
    }

    // "--dataset DIR" of KL and klcli: start-up makes the program folder
    // the current one, so a relative DIR must come from the start folder.
    void datasetFolderArgument_data()
    {
        QTest::addColumn<QString>("given"); // "<program>" stands for the program folder
        QTest::addColumn<QString>("folder"); // under the home; empty: refused
        QTest::newRow("relative") << u"church"_s << u"start/church"_s;
        QTest::newRow("parent") << u"../other"_s << u"other"_s;
        QTest::newRow("full path") << u"<home>/abs"_s << u"abs"_s;
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("blanks") << u"  "_s << QString();
        QTest::newRow("program folder") << u"<program>"_s << QString();
        QTest::newRow("inside the program folder") << u"<program>/data"_s << QString();
        QTest::newRow("link to the program folder") << u"<home>/link/data"_s << QString();
    }
    // The start folder is "start" under the home. For example, "church" resolves to
    // <home>/start/church and "../other" to <home>/other. <home>/link points at the program
    // folder, so <home>/link/data lies inside it once the link is followed, and it is refused.
    void datasetFolderArgument()
    {
        QFETCH(QString, given);
        QFETCH(QString, folder);
        InitProgramValues(m_program);
        // Made anew for each row; each row gets a fresh home from init, so the link name never
        // clashes.
        QVERIFY(QFile::link(m_program, m_home->path() + u"/link"_s));
        // The program folder is inserted without its trailing "/", so "<program>/data" gets a
        // single separator.
        given.replace(u"<program>"_s, WithoutTrailingDelimiter(m_program))
            .replace(u"<home>"_s, m_home->path());
        const Result<QString> resolved = DatasetFolderFromArgument(given, m_home->newFolder(u"start"_s));
        if (folder.isEmpty()) {
            QVERIFY(!resolved.ok());
            // A refused argument always carries a message the caller can show.
            QVERIFY(!resolved.message().isEmpty());
        } else {
            QVERIFY2(resolved.ok(), qPrintable(resolved.message()));
            QCOMPARE(*resolved, m_home->path() + u'/' + folder);
        }
    }

    // Equal margins are both reset to 0, while a single non-zero margin is kept. With 2 screens
    // only MonitorNr=1 survives, and 2, 3 and -1 all become 0. UseBitmap stays on only with a
    // non-empty Background.
    void presentationAdjustments_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("screens");
        QTest::addColumn<QList<int>>("expected"); // left, right, monitor, useBitmap
        QTest::newRow("margins 8 and 8")
            << u"LeftMargin=8\nRightMargin=8"_s << 1 << QList<int> { 0, 0, 0, 0 };
        QTest::newRow("margins 8 and 0")
            << u"LeftMargin=8\nRightMargin=0"_s << 1 << QList<int> { 8, 0, 0, 0 };
        QTest::newRow("margins 0 and 8") << u"RightMargin=8"_s << 1 << QList<int> { 0, 8, 0, 0 };
        QTest::newRow("monitor 3 of 2") << u"MonitorNr=3"_s << 2 << QList<int> { 0, 0, 0, 0 };
        QTest::newRow("monitor 2 of 2") << u"MonitorNr=2"_s << 2 << QList<int> { 0, 0, 0, 0 };
        QTest::newRow("monitor 1 of 2") << u"MonitorNr=1"_s << 2 << QList<int> { 0, 0, 1, 0 };
        QTest::newRow("monitor -1") << u"MonitorNr=-1"_s << 2 << QList<int> { 0, 0, 0, 0 };
        QTest::newRow("bitmap without picture")
            << u"UseBitmap=1\nBackground="_s << 1 << QList<int> { 0, 0, 0, 0 };
        QTest::newRow("bitmap with picture")
            << u"UseBitmap=1\nBackground=/p/cross.jpg"_s << 1 << QList<int> { 0, 0, 0, 1 };
    }
    void presentationAdjustments()
    {
        QFETCH(QString, keys);
        QFETCH(int, screens);
        QFETCH(QList<int>, expected);
        // A fixed screen count makes the monitor check independent of the displays of the machine
        // running the test.
        SetScreenCountProvider([screens] { return screens; });
        withSettings(u"[Presentation]\n"_s + keys + u'\n');
        startUp();
        const Settings::Presentation &p = settings().presentation;
        QCOMPARE((QList<int> { p.leftMargin, p.rightMargin, p.monitorNr, int(p.useBitmap) }), expected);
        // Not a first run: the colours stay as stored (black by default).
        QCOMPARE(p.lyricFont.color, 0);
    }

    // With no Count key, items are read by index: the empty "1" is skipped, 99 is read and 100 is
    // not, giving three items. The save numbers them 0 to 2 and writes Count=3 first.
    void historyWithoutCount()
    {
        withSettings(u"[SetDescHistory]\n0=Morning\n1=\n5=Evening\n99=Last\n100=Beyond\n"_s);
        startUp();
        QCOMPARE(appGlobals().setDescHistory, (QStringList { u"Morning"_s, u"Evening"_s, u"Last"_s }));
        QVERIFY(SaveSettings().ok());
        const IniFile ini = loadIni(appIni());
        QCOMPARE(ini.keys(u"SetDescHistory"_s), (QStringList { u"Count"_s, u"0"_s, u"1"_s, u"2"_s }));
        QCOMPARE(ini.readString(u"SetDescHistory"_s, u"Count"_s), u"3"_s);
    }

    // A list is seeded from defaults.ini when the stored one has no items: 24 themes and 10 time
    // signatures. A stored list of one is kept as it is, while the absent time list is still
    // seeded.
    void historySeeding_data()
    {
        QTest::addColumn<bool>("defaultsIni");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("themes");
        QTest::addColumn<int>("times");
        QTest::newRow("empty lists seeded") << true << QString() << 24 << 10;
        QTest::newRow("section with no items seeded") << true << u"[ThemeHistory]\nCount=0\n"_s << 24 << 10;
        QTest::newRow("own list kept") << true << u"[ThemeHistory]\nCount=1\n0=Mine\n"_s << 1 << 10;
        QTest::newRow("no defaults.ini") << false << QString() << 0 << 0;
    }
    void historySeeding()
    {
        QFETCH(bool, defaultsIni);
        QFETCH(QString, stored);
        QFETCH(int, themes);
        QFETCH(int, times);
        if (defaultsIni)
            withDefaultsIni();
        withSettings(stored);
        startUp();
        QCOMPARE(appGlobals().themeHistory.size(), themes);
        QCOMPARE(appGlobals().timeHistory.size(), times);
    }

    // The old [TeamReport] section supplies the team report margins. A missing Orientation reads
    // as 1 there; a stored 0 is kept.
    void oldReportSections_data()
    {
        QTest::addColumn<QString>("teamReport");
        QTest::addColumn<int>("orientation");
        QTest::newRow("landscape by default") << u"LMargin=1"_s << 1;
        QTest::newRow("portrait when stored") << u"LMargin=1\nOrientation=0"_s << 0;
    }
    void oldReportSections()
    {
        QFETCH(QString, teamReport);
        QFETCH(int, orientation);
        withSettings(u"[TeamReport]\n"_s + teamReport + u"\n[TeamReport1]\nName=Roster\n"_s);
        startUp();
        QCOMPARE(settings().teamReports.margins.orientation, orientation);
        QCOMPARE(settings().teamReports.margins.left, 1.0);
        QVERIFY(SaveSettings().ok());
        const IniFile ini = loadIni(appIni());
        // After a save the old section is gone and its values sit under [TeamReports], with
        // Orientation written out and the double 1.0 written as "1".
        QVERIFY(!ini.sectionExists(u"TeamReport"_s));
        QCOMPARE(ini.readString(u"TeamReports"_s, u"Orientation"_s), QString::number(orientation));
        QCOMPARE(ini.readString(u"TeamReports"_s, u"LMargin"_s), u"1"_s);
        QCOMPARE(ini.readString(u"TeamReport1"_s, u"Name"_s), u"Roster"_s);
        // Once replaced, the new section is read with its own default.
        startUp();
        QCOMPARE(settings().teamReports.margins.orientation, orientation);
    }

    // Some General keys move to their new sections (PDFFontEncoding to PDF Output, RestoreName to
    // Backup), others are dropped. Unknown keys and sections are kept as they are. LineHeight and
    // PrintFooter, never written on a first run, are written back here because the file held them.
    void oldKeysMovedUnknownKept()
    {
        withSettings(u"[General]\nPDFFontEncoding=3\nRestoreName=old.zip\nRestoreDest=x\nShowMediaViewers=1\n"
                     "Unknown=keep\n"
                     "[Backup]\nBackupArchive=1\nBackupFormat=2\n"
                     "[LyricEditor]\nFontName=Courier\n"
                     "[Presentation]\nLineHeight=5\n"
                     "[SongSheets]\nPrintFooter=0\n"
                     "[Data]\nProgramVer=4.5.0.0\n"
                     "[Email]\nSSLRequired=1\n"
                     "[EMail]\nSMTPPort=587\n"
                     "[Custom]\na=b\n"_s);
        startUp();
        const Settings &s = settings();
        QCOMPARE(s.pdfOutput.fontEncoding, 3);
        QCOMPARE(s.backup.restoreName, u"old.zip"_s);
        QVERIFY(s.general.showMediaViewers);
        QCOMPARE(s.presentation.lineHeight, 5);
        QVERIFY(!s.songSheets.printFooter);
        QVERIFY(s.email.sslRequired);
        QCOMPARE(s.email.smtpPort, 587);

        QVERIFY(SaveSettings().ok());
        const IniFile ini = loadIni(appIni());
        for (const QString &key : { u"PDFFontEncoding"_s, u"RestoreName"_s, u"RestoreDest"_s })
            QVERIFY2(!ini.valueExists(u"General"_s, key), qPrintable(key));
        QVERIFY(!ini.valueExists(u"Backup"_s, u"BackupArchive"_s));
        QVERIFY(!ini.valueExists(u"Backup"_s, u"BackupFormat"_s));
        QVERIFY(!ini.sectionExists(u"LyricEditor"_s));
        QCOMPARE(ini.readString(u"PDF Output"_s, u"FontEncoding"_s), u"3"_s);
        QCOMPARE(ini.readString(u"Backup"_s, u"RestoreName"_s), u"old.zip"_s);
        QCOMPARE(ini.readString(u"General"_s, u"ShowMediaViewers"_s), u"1"_s);
        QCOMPARE(ini.readString(u"Presentation"_s, u"LineHeight"_s), u"5"_s);
        QCOMPARE(ini.readString(u"SongSheets"_s, u"PrintFooter"_s), u"0"_s);
        QCOMPARE(ini.readString(u"General"_s, u"Unknown"_s), u"keep"_s);
        QCOMPARE(ini.readString(u"Data"_s, u"ProgramVer"_s), u"4.5.0.0"_s);
        QCOMPARE(ini.readString(u"Custom"_s, u"a"_s), u"b"_s);
        // "Email" and "EMail" are one section, under the spelling met first.
        QCOMPARE(ini.sections().filter(u"email"_s, Qt::CaseInsensitive), QStringList { u"Email"_s });
        QCOMPARE(ini.readString(u"EMail"_s, u"SMTPPort"_s), u"587"_s);
    }

    // Default sizes are 14, 12, 10, 10 and 8, with title 1, title 2 and caption bold. A size of 0
    // also brings back the default bold, while an unreadable size keeps the stored Bold=1.
    void defaultReportFonts_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("bold");
        QTest::newRow("title 1 missing") << u"DefaultReportTitle1"_s << QString() << 14 << true;
        QTest::newRow("title 1 size 0") << u"DefaultReportTitle1"_s << u"Size=0\nBold=0"_s << 14 << true;
        QTest::newRow("title 1 own size") << u"DefaultReportTitle1"_s << u"Size=16\nBold=0"_s << 16 << false;
        QTest::newRow("title 2") << u"DefaultReportTitle2"_s << u"Size=0"_s << 12 << true;
        QTest::newRow("caption") << u"DefaultReportCaption"_s << QString() << 10 << true;
        QTest::newRow("item") << u"DefaultReportItem"_s << u"Size=0"_s << 10 << false;
        QTest::newRow("footer") << u"DefaultReportFooter"_s << QString() << 8 << false;
        QTest::newRow("footer size not a number")
            << u"DefaultReportFooter"_s << u"Size=big\nBold=1"_s << 8 << true;
    }
    void defaultReportFonts()
    {
        QFETCH(QString, section);
        QFETCH(QString, keys);
        QFETCH(int, size);
        QFETCH(bool, bold);
        withSettings(u'[' + section + u"]\n"_s + keys + u'\n');
        startUp();
        const Settings::DefaultReport &d = settings().defaultReport;
        // Maps each section name to its font, so one test body checks whichever font the row
        // names; at() throws on a name not in the map.
        const std::map<QString, const TFontSetup *> fonts { { u"DefaultReportTitle1"_s, &d.title1 },
            { u"DefaultReportTitle2"_s, &d.title2 }, { u"DefaultReportCaption"_s, &d.caption },
            { u"DefaultReportItem"_s, &d.item }, { u"DefaultReportFooter"_s, &d.footer } };
        const TFontSetup &font = *fonts.at(section);
        QCOMPARE(font.face, u"Arial"_s);
        QCOMPARE(font.size, size);
        QCOMPARE(font.bold, bold);
    }

    // Another process rewrote the file after this run read it (a restore of
    // the settings, another copy of the program or klcli): a save writes
    // what this run changed and nothing else, so nothing of theirs is undone.
    void saveWritesOnlyWhatThisRunChanged_data()
    {
        // Each row names one change this run makes after the file was rewritten behind its back.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("expected"); // Section/Key=value after the save
        // The file as the other process left it; with no change the save must leave all of it in
        // place.
        const QStringList theirs { u"General/ChurchName=Restored"_s, u"General/CCLINumber=777"_s,
            u"Presentation/LyricName=Verdana"_s, u"Presentation/LyricSize=40"_s, u"ThemeHistory/Count=2"_s,
            u"ThemeHistory/1=Lent"_s, u"Custom/a=b"_s };
        QTest::newRow("nothing") << QString() << theirs;
        QTest::newRow("church name") << u"church"_s
                                     << QStringList { u"General/ChurchName=Mine"_s,
                                            u"General/CCLINumber=777"_s, u"Presentation/LyricName=Verdana"_s,
                                            u"Custom/a=b"_s };
        // Only LyricSize is written; LyricName stays Verdana, so a font is saved key by key, not
        // as a whole.
        QTest::newRow("one part of a font")
            << u"size"_s
            << QStringList { u"Presentation/LyricName=Verdana"_s, u"Presentation/LyricSize=50"_s,
                   u"General/ChurchName=Restored"_s };
        // A changed list is written whole from this run's copy, Easter plus Pentecost, replacing
        // the other process's Advent and Lent.
        QTest::newRow("a list, whole") << u"themes"_s
                                       << QStringList { u"ThemeHistory/Count=2"_s, u"ThemeHistory/0=Easter"_s,
                                              u"ThemeHistory/1=Pentecost"_s, u"General/CCLINumber=777"_s };
    }
    void saveWritesOnlyWhatThisRunChanged()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, expected);
        withSettings(u"[General]\nChurchName=Before\nCCLINumber=1\n[Presentation]\nLyricName=Arial\n"
                     "LyricSize=28\n[ThemeHistory]\nCount=1\n0=Easter\n"_s);
        startUp();
        // The rewrite happens after startUp read the file and before the change and the save.
        writeFile(appIni(),
            u"[General]\nChurchName=Restored\nCCLINumber=777\n[Presentation]\nLyricName=Verdana\n"
            "LyricSize=40\n[ThemeHistory]\nCount=2\n0=Advent\n1=Lent\n[Custom]\na=b\n"_s);
        if (change == u"church"_s)
            settings().general.churchName = u"Mine"_s;
        if (change == u"size"_s)
            settings().presentation.lyricFont.size = 50;
        if (change == u"themes"_s)
            appGlobals().themeHistory.append(u"Pentecost"_s);
        QVERIFY(SaveSettings().ok());
        const IniFile ini = loadIni(appIni());
        for (const QString &line : std::as_const(expected)) {
            const QString section = line.section(u'/', 0, 0);
            const QString key = line.section(u'/', 1).section(u'=', 0, 0);
            // Rebuilding the full "Section/Key=value" string makes a failure show the whole
            // expected line.
            QCOMPARE(section + u'/' + key + u'=' + ini.readString(section, key), line);
        }
        // The next start reads what the file holds now.
        startUp();
        // Shows the save left the other process's LyricName in place for the next start to read.
        QCOMPARE(settings().presentation.lyricFont.face, u"Verdana"_s);
    }

    // Values put right on reading are changes of this run and are written,
    // so the warning is not shown at every start; a monitor this process
    // cannot see is not put right in the file.
    void correctionsOnReadingAreWritten()
    {
        // One screen makes the stored MonitorNr=1 out of range for this process.
        SetScreenCountProvider([] { return 1; });
        withSettings(u"[General]\nCurrentDataset=/no/such/dataset\n[Presentation]\nMonitorNr=1\n"_s);
        startUp();
        QCOMPARE(m_shown.size(), 1);
        QCOMPARE(settings().presentation.monitorNr, 0);
        QVERIFY(SaveSettings().ok());
        const IniFile ini = loadIni(appIni());
        // The dataset reset counts as a change of this run and is saved, so the restart below
        // shows no warning.
        QCOMPARE(ini.readString(u"General"_s, u"CurrentDataset"_s), defaultDataset());
        // The monitor is read as 0 but the file keeps 1, for a process that can see more screens.
        QCOMPARE(ini.readString(u"Presentation"_s, u"MonitorNr"_s), u"1"_s);
        m_shown.clear();
        startUp();
        QVERIFY(m_shown.isEmpty());
    }

    void unreadableSettingsFileIsNotOverwritten()
    {
        withSettings(QString());
        startUp();
        QVERIFY(QFile::remove(appIni()));
        // A folder at the settings path cannot be opened as a file, so the save fails with a File
        // error and the folder is left as it was.
        QVERIFY(QDir().mkdir(appIni())); // something that cannot be read as a file
        const Status st = SaveSettings();
        QVERIFY(!st.ok());
        QCOMPARE(st.error().code, Error::Code::File);
        QVERIFY(QFileInfo(appIni()).isDir());
    }
};

// Runs the tests with a QCoreApplication, without a GUI; the .moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
