/*
 * Ties a command's core start, dataset opening and shutdown to one object. The constructor records
 * whether start-up succeeded, and open() goes on only if it did. The destructor closes a dataset
 * that was opened and then always ends the run.
 */
#include "cli/clidataset.h"

#include "cli/clistartup.h"
#include "core/sets/setitems.h"
#include "core/shell/appglobals.h"
#include "core/storage/dataset.h"

CliDataset::CliDataset(CliContext &ctx)
    : m_ctx(ctx)
{
    m_started = cliStartup(ctx).ok();
}

CliDataset::~CliDataset()
{
    if (m_open)
        CloseDataset();
    cliShutdown();
}

bool CliDataset::open()
{
    if (!m_started)
        return false;
    cliInstallProgram();
    if (appGlobals().currentDataset.isEmpty()) {
        m_ctx.err << "No dataset folder is set" << Qt::endl;
        return false;
    }
    m_open = OpenDataset().ok();
    return m_open;
}

bool CliDataset::hasSet(qint64 setId)
{
    // An error reading the sets table and a missing record both print their message on err and
    // give false.
    auto exists = SetExists(database(), setId);
    if (!exists)
        m_ctx.fail(exists.message());
    else if (!*exists)
        m_ctx.fail(QStringLiteral("No record %1 in KLSets").arg(setId));
    return exists && *exists;
}
