#pragma once

#include "support/testsupport.h"

// A private home holding one dataset folder, "church", for tests that drive
// klcli. create() has klcli open (and so create) the dataset; cli() and sql()
// then run commands on it.
class CliFixture
{
public:
    CliFixture();
    Q_DISABLE_COPY(CliFixture)

    // Runs "klcli open" on the folder; gives its exit code.
    int create() const;
    // Runs klcli with "--dataset FOLDER" after the command name in args.
    CliRun cli(QStringList args) const;
    // Posts a record with "klcli post" (args: the table, then FIELD=VALUE
    // pairs); gives its identifier, or "" when the post failed.
    QString post(const QStringList &args) const;
    // The standard output of "klcli sql" with one statement.
    QString sql(const QString &statement) const;

    TestHome &home() { return m_home; }
    QString folder() const { return m_folder; }

private:
    TestHome m_home;
    QString m_folder;
};
