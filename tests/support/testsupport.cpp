/*
 * Gives tests an isolated environment and small helpers. TestHome saves the environment and points
 * HOME and the two XDG variables at folders in its temporary directory. It also sends QSettings
 * there, and on destruction it restores or unsets just those three variables. Its path helpers
 * build on that layout, and startCore runs the core's start-up on it. MessageRecorder owns the
 * core's message and confirm handlers while it lives. runCli and runCliWith start the klcli
 * executable and collect its exit code and output, and MakeTestCertificate runs openssl.
 */
#include "support/testsupport.h"

#include "core/shell/appglobals.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {
// These are the variables the constructor changes and the destructor puts back.
const char *const kVars[] = { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME" };
}

// Copied before anything changes, so the destructor can restore the previous values.
TestHome::TestHome()
    : m_saved(QProcessEnvironment::systemEnvironment())
{
    const QString root = m_dir.path();
    QDir(root).mkpath(QStringLiteral("home/Documents"));
    QDir(root).mkpath(QStringLiteral("data"));
    QDir(root).mkpath(QStringLiteral("config"));
    qputenv("HOME", QFile::encodeName(root + QStringLiteral("/home")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
    // QSettings reads XDG_CONFIG_HOME once per process: point it at this home
    // so that no test writes into an earlier test's folder.
    for (QSettings::Format format : { QSettings::NativeFormat, QSettings::IniFormat })
        QSettings::setPath(format, QSettings::UserScope, root + QStringLiteral("/config"));
}

TestHome::~TestHome()
{
    for (const char *var : kVars) {
        const QString name = QString::fromLatin1(var);
        if (m_saved.contains(name))
            qputenv(var, m_saved.value(name).toLocal8Bit());
        else
            qunsetenv(var);
    }
}

QString TestHome::dataHome() const { return m_dir.path() + QStringLiteral("/data"); }

QString TestHome::documents() const
{
    // Asks Qt rather than joining paths from HOME, so the test sees the same folder the program
    // would.
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString TestHome::appDataFolder() const
{
    return dataHome() + QStringLiteral("/Orvando Technologies/Cantora/");
}

QString TestHome::defaultDataFolder() const
{
    return documents() + QStringLiteral("/Orvando Technologies/Cantora/");
}

QString TestHome::newFolder(const QString &name) const
{
    const QString p = m_dir.path() + QLatin1Char('/') + name;
    QDir().mkpath(p);
    return p;
}

QString TestHome::startCore()
{
    const QString program = newFolder(QStringLiteral("program"));
    InitProgramValues(program);
    InitFolders(QStringLiteral("Cantora"), QStringLiteral("KL.INI"));
    LoadSettings();
    return program;
}

MessageRecorder::MessageRecorder()
{
    // Every message is recorded whatever its kind. Questions are recorded as well and answered
    // with confirmAnswer as it stands when each question is asked.
    setMessageHandler([this](MessageKind, const QString &text) { messages.append(text); });
    setConfirmHandler([this](const QString &text) {
        messages.append(text);
        return confirmAnswer;
    });
}

MessageRecorder::~MessageRecorder()
{
    // Empty handlers stop the core from calling into this object once it is gone.
    setMessageHandler({});
    setConfirmHandler({});
}

namespace {

CliRun runKlcli(const CliStart &start, const QStringList &args, const QByteArray &input)
{
    QProcess p;
    // klcli is expected in the same folder as the running test executable.
    p.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/klcli"));
    p.setArguments(args);
    // An empty environment in CliStart means the current one, which a TestHome may already have
    // redirected.
    p.setProcessEnvironment(
        start.environment.isEmpty() ? QProcessEnvironment::systemEnvironment() : start.environment);
    if (!start.workingDirectory.isEmpty())
        p.setWorkingDirectory(start.workingDirectory);
    p.start();
    p.waitForStarted();
    if (!input.isEmpty())
        p.write(input);
    // Closing the channel gives klcli end of input after any input it was given, or at once when
    // there is none.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    CliRun r;
    // A crash gives -1 instead of the meaningless exit code.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

CliRun runCli(const QStringList &args, const QByteArray &input) { return runKlcli(CliStart(), args, input); }

CliRun runCliWith(const CliStart &start, const QStringList &args)
{
    return runKlcli(start, args, QByteArray());
}

void writeTestFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // On failure, QVERIFY2 and QCOMPARE return from this helper only. The test is marked failed,
    // but the caller keeps running.
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray readTestFile(const QString &path)
{
    QFile f(path);
    // "<missing>" shows up in a failed comparison instead of stopping the test here.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QString testDataDir() { return QStringLiteral(KL_TEST_DATA_DIR); }

QString MakeTestCertificate(const QString &keyFile, const QString &certificateFile, const QString &commonName)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
            QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), keyFile,
            QStringLiteral("-out"), certificateFile, QStringLiteral("-days"), QStringLiteral("2"),
            QStringLiteral("-subj"), QStringLiteral("/CN=") + commonName, QStringLiteral("-addext"),
            QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1") });
    // A timeout or a non-zero exit gives openssl's standard error as the reason; an empty result
    // means openssl succeeded.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return QStringLiteral("openssl could not make a certificate: ")
            + QString::fromLocal8Bit(openssl.readAllStandardError());
    return QString();
}
