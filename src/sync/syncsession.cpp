/*
 * Holds the settings, the local dataset and the server connection, and maps each data command to
 * its prerequisites and its Synchronizer operation. Callers open the local dataset, connect, apply
 * RuleFor's validation and confirmation, then call run, which builds a fresh Synchronizer over
 * both and copies back its lines.
 */
#include "sync/syncsession.h"

using namespace Qt::StringLiterals;

SyncCommandRule RuleFor(SyncCommand command)
{
    switch (command) {
    case SyncCommand::FullCopyToRemote:
        return {
            true, SyncRight::Copy,
            u"This will completely destroy the current data on the MySQL server.\nAre you sure you want to continue?"_s
        };
    case SyncCommand::Synchronize:
        return { true, SyncRight::Synchronize, QString() };
    case SyncCommand::FullCopyToLocal:
        return {
            false, SyncRight::Synchronize,
            u"This will completely destroy the current data in your current local dataset.\nAre you sure you want to continue?"_s
        };
    }
    // Reached only for a value outside the enum; it asks for no validation or confirmation.
    return {};
}

SyncSession::SyncSession(const SyncSettings &settings, const QString &programFolder)
    : m_settings(settings)
    , m_programFolder(programFolder)
{
    // Script paths are made by appending to this folder, so one '/' is added; an empty folder
    // stays empty.
    if (!m_programFolder.isEmpty() && !m_programFolder.endsWith(u'/'))
        m_programFolder += u'/';
}

SyncSession::~SyncSession() = default;

Status SyncSession::openLocal()
{
    // No dataset named is no error here; run later refuses.
    if (m_settings.currentDataset.isEmpty())
        return Status();
    if (!m_local.isOpen())
        KL_TRY(m_local.open(m_settings.currentDataset));
    return EnsureLocalSyncTables(m_local);
}

Status SyncSession::connect()
{
    if (Status s = m_server.connect(m_settings); !s.ok())
        return Error(Error::Code::Network, u"Unable to connect to MySQL database: \n"_s + s.message());
    m_server.ensureUserTable(m_programFolder);
    return Status();
}

Status SyncSession::run(SyncCommand command, const SyncCallbacks &callbacks)
{
    // Reset so a full copy never reports an earlier Synchronize's table failure.
    m_tableFailed = false;
    if (!m_local.isOpen())
        return Error(Error::Code::Refused, u"No dataset is open"_s);
    Synchronizer sync(m_local, m_server.database(), hostKey(), callbacks);
    sync.setBatchRows(m_batchRows);
    Status s;
    switch (command) {
    case SyncCommand::FullCopyToRemote:
        s = sync.fullCopyToRemote(m_programFolder + u"KLStruct.sql"_s);
        break;
    case SyncCommand::Synchronize:
        s = sync.synchronize();
        m_tableFailed = sync.tableFailed();
        break;
    case SyncCommand::FullCopyToLocal:
        s = sync.fullCopyToLocal();
        break;
    }
    m_lines = sync.lines();
    return s;
}
