/*
 * Runs klcli on the fixture's one dataset folder, so each helper targets the same dataset without
 * repeating its path.
 */
#include "support/clifixture.h"

CliFixture::CliFixture()
    : m_folder(m_home.newFolder(QStringLiteral("church")))
{
}

int CliFixture::create() const
{
    return runCli({ QStringLiteral("open"), QStringLiteral("--dataset"), m_folder }).exitCode;
}

CliRun CliFixture::cli(QStringList args) const
{
    // Positions 1 and 2 put "--dataset FOLDER" right after the command name, so args must hold at
    // least that name.
    args.insert(1, QStringLiteral("--dataset"));
    args.insert(2, m_folder);
    return runCli(args);
}

QString CliFixture::sql(const QString &statement) const
{
    return runCli({ QStringLiteral("sql"), QStringLiteral("--dataset"), m_folder, statement }).out;
}

QString CliFixture::post(const QStringList &args) const
{
    const CliRun r = cli(QStringList { QStringLiteral("post") } + args);
    // Trimmed so the identifier compares without the trailing line ending.
    return r.exitCode == 0 ? r.out.trimmed() : QString();
}
