#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A private home for one test: HOME, XDG_DATA_HOME and XDG_CONFIG_HOME point
// into a temporary folder, so no test touches a real user's settings or data.
// Construct it before anything asks Qt for a standard path.
class TestHome
{
public:
    TestHome();
    ~TestHome();

    QString path() const { return m_dir.path(); }
    QString dataHome() const; // XDG_DATA_HOME
    QString documents() const; // the documents folder Qt reports
    QString appDataFolder() const; // dataHome + "/Orvando Technologies/Cantora/"
    QString defaultDataFolder() const; // documents + "/Orvando Technologies/Cantora/"
    // A new empty folder inside the home.
    QString newFolder(const QString &name) const;
    // Leaves the folder in place afterwards, for a look at what went wrong.
    void keep() { m_dir.setAutoRemove(false); }

    // Starts the core as the program does with a new folder "program" as the
    // program folder: program values, folders, settings. Gives that folder.
    QString startCore();

private:
    QTemporaryDir m_dir;
    QProcessEnvironment m_saved;
};

// Records what the core says (messages and Yes/No questions, in order)
// while it lives; questions are answered with confirmAnswer.
class MessageRecorder
{
public:
    MessageRecorder();
    ~MessageRecorder();

    QStringList messages;
    bool confirmAnswer = false;
};

// Result of running klcli.
struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs klcli (built beside the test executables) with the test's
// environment, optionally feeding standard input.
CliRun runCli(const QStringList &args, const QByteArray &input = QByteArray());

// How runCliWith starts klcli: an empty environment or folder means the
// test's own.
struct CliStart
{
    QProcessEnvironment environment;
    QString workingDirectory;
};
CliRun runCliWith(const CliStart &start, const QStringList &args);

// A whole file written (failing the test when it cannot be), and read back
// ("<missing>" when it cannot be read).
void writeTestFile(const QString &path, const QByteArray &bytes);
QByteArray readTestFile(const QString &path);

// Folder of the test data files of the source tree (tests/data).
QString testDataDir();

// A self-signed certificate for a test server on 127.0.0.1 (names localhost
// and 127.0.0.1, valid two days) made by openssl: the key and certificate
// files in PEM. Gives an empty text, or why it failed.
QString MakeTestCertificate(
    const QString &keyFile, const QString &certificateFile, const QString &commonName);
