#pragma once

#include "cli/cli.h"
#include "core/storage/databasemodule.h"

// The dataset one command works on. Constructing it starts the core as the
// program does (cliStartup takes "--dataset DIR" out of the arguments);
// open() then installs the program's modules and opens the dataset. Going out
// of scope closes the dataset when it was opened (which writes the settings)
// and ends as the program does.
class CliDataset
{
public:
    explicit CliDataset(CliContext &ctx);
    ~CliDataset();
    Q_DISABLE_COPY(CliDataset)

    // False when the dataset folder was refused or is not set (said on err)
    // or the dataset does not open (the core has said why).
    bool open();
    engine::Database &database() { return *m_database.connection(); }
    // False, said on err, when the open dataset holds no set setId.
    bool hasSet(qint64 setId);

private:
    CliContext &m_ctx;
    TdmDatabase m_database;
    bool m_started = false;
    bool m_open = false;
};
