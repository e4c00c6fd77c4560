/*
 * Tests the log file. Before each test, init points the app data folder at a fresh temporary
 * directory and deletes any earlier log. Each test then switches the log setting, opens, writes
 * and closes the log, and reads the file back as lines. Messages reach the file only between
 * OpenLog and CloseLog, each after a millisecond timestamp and a tab. Reopening appends to the
 * file. With logging disabled no file appears, while an observer still receives texts.
 */
#include "core/shell/appglobals.h"
#include "core/shell/helpers.h"
#include "core/shell/log.h"
#include "core/shell/settings.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestLog : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Reads the whole log as UTF-8 and drops empty lines. A missing file gives an empty list
    // rather than an error.
    QStringList fileLines() const
    {
        QFile f(LogFilePath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private slots:
    // Runs before every test slot, so no test sees a log left by another. The trailing delimiter
    // lets LogFilePath land directly in m_dir, as the KL.csl check below requires.
    void init()
    {
        InitProgramValues(m_dir.path());
        appGlobals().appDataFolder = WithTrailingDelimiter(m_dir.path());
        QFile::remove(LogFilePath());
    }

    void writtenWhileEnabled()
    {
        settings().general.enableLogFile = true;
        // Logged before OpenLog, so it must not appear among the expected lines.
        LogMessage(u"Before the log opens"_s);
        OpenLog();
        QVERIFY(LogActive());
        QCOMPARE(LogFilePath(), m_dir.filePath(u"KL.csl"_s));
        // The CR LF inside the message comes back as one blank ("Two lines"), so each message
        // stays on one file line.
        LogMessage(u"Two\r\nlines"_s);
        LogError(u"Unable to open table"_s, u"disk on fire"_s);
        LogFormatted(u"%s does not exist, code=%d"_s, u"/x"_s, -1);
        CloseLog();
        QVERIFY(!LogActive());
        LogMessage(u"After the log closed"_s);

        const QString admin = IsAdministrator() ? u"true"_s : u"false"_s;
        const QStringList expected { u"Opening Cantora Administrator = "_s + admin, u"Two lines"_s,
            u"Unable to open table: disk on fire"_s, u"/x does not exist, code=-1"_s, u"Closing Cantora"_s };
        // Matches a stamp of the form 4-digit year, month, day, time with milliseconds, then a
        // tab; group 1 keeps the message itself.
        const QRegularExpression stamped(u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\t(.*)$"_s);
        QStringList messages;
        for (const QString &line : fileLines()) {
            const QRegularExpressionMatch m = stamped.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            messages.append(m.captured(1));
        }
        QCOMPARE(messages, expected);
    }

    void appendsAcrossRuns()
    {
        settings().general.enableLogFile = true;
        OpenLog();
        CloseLog();
        OpenLog();
        CloseLog();
        // Each run writes an opening line and a closing line, so 4 lines prove the second OpenLog
        // appended rather than truncated.
        QCOMPARE(fileLines().size(), 4);
    }

    void nothingWrittenWhileDisabled()
    {
        settings().general.enableLogFile = false;
        QStringList seen;
        SetLogObserver([&seen](const QString &text) { seen.append(text); });
        OpenLog();
        QVERIFY(!LogActive());
        LogMessage(u"Hidden"_s);
        // Switching it on later does not start the file before the next OpenLog.
        settings().general.enableLogFile = true;
        LogMessage(u"Still hidden"_s);
        CloseLog();
        // Cleared before returning because the lambda holds a reference to the local list.
        SetLogObserver({});
        QVERIFY(!QFile::exists(LogFilePath()));
        QCOMPARE(seen.size(), 4);
    }
};

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
