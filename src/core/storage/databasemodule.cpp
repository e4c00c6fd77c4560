/*
 * Holds the dataset connection and a second connection to the default data folder, which opens
 * only when first needed. SQL runs through these connections and is refused with "No dataset is
 * open" while the dataset connection is closed. Record identifiers come from per-station ranges of
 * 2^26 values: NextRecordID finds the highest value already used in the local station's range and
 * adds one. AttachRecordHooks ties these pieces together on a table. Before a post it assigns
 * identifiers and the UPDATED stamp; after posts and deletions it writes KLJournal rows through
 * JournalChange, which creates that table when it is missing.
 */
#include "core/storage/databasemodule.h"

#include "core/shell/appglobals.h"
#include "core/shell/settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace {

// The constructor sets this to the newest object. The destructor clears it only while it still
// points at the object being destroyed, so an older instance going away does not erase a newer
// one.
TdmDatabase *g_instance = nullptr;

// Each station owns 2^26 = 67,108,864 identifiers. Station 30, the highest allowed, starts at
// 2,013,265,920, and its range ends just below 2,080,374,784.
constexpr int kStationShift = 26;
constexpr int kMaxStation = 30;

Error noConnection() { return Error(Error::Code::Engine, QStringLiteral("No dataset is open")); }

} // namespace

TdmDatabase::TdmDatabase(QObject *parent)
    : QObject(parent)
    , m_db(std::make_unique<engine::Database>())
{
    g_instance = this;
}

TdmDatabase::~TdmDatabase()
{
    if (g_instance == this)
        g_instance = nullptr;
}

TdmDatabase *TdmDatabase::instance() { return g_instance; }

Status TdmDatabase::OpenConnection() { return m_db->open(appGlobals().currentDataset); }

void TdmDatabase::CloseConnection() { m_db->close(); }

bool TdmDatabase::IsConnected() const { return m_db->isOpen(); }

// The engine object is created on the first call and kept afterwards. It is reopened when closed,
// or when the default data folder setting now names another folder (compared with QDir). The
// folder is created before opening.
Result<engine::Database *> TdmDatabase::defaultFolderConnection()
{
    if (!m_defaultDb)
        m_defaultDb = std::make_unique<engine::Database>();
    if (!m_defaultDb->isOpen() || QDir(m_defaultDb->folder()) != QDir(appGlobals().defaultDataFolder)) {
        QDir().mkpath(appGlobals().defaultDataFolder);
        KL_TRY(m_defaultDb->open(appGlobals().defaultDataFolder));
    }
    return m_defaultDb.get();
}

Result<qint64> TdmDatabase::RunSQL(const QString &statement)
{
    if (!IsConnected())
        return noConnection();
    return m_db->exec(statement);
}

// When the default-folder connection cannot be opened, the Query is built over a null database and
// the open error is not passed on from here.
std::unique_ptr<Query> TdmDatabase::CreateQuery(const QString &statement, bool defaultFolder)
{
    engine::Database *db = m_db.get();
    if (defaultFolder) {
        auto d = defaultFolderConnection();
        db = d ? *d : nullptr;
    }
    return std::make_unique<Query>(db, statement);
}

Result<std::unique_ptr<Query>> TdmDatabase::OpenQuery(const QString &statement, bool defaultFolder)
{
    auto q = CreateQuery(statement, defaultFolder);
    // A failed open returns the query's status in place of the object.
    KL_TRY(q->open());
    return q;
}

Status TdmDatabase::RunSQLScript(const QString &fileName)
{
    // This changes the process's current folder to the program folder as a side effect. A relative
    // name resolves against that folder, while an absolute name is kept as given. The file is read
    // before the connection check, so a missing file is reported even when no dataset is open.
    QDir::setCurrent(appGlobals().programFolder);
    const QString path = QDir(appGlobals().programFolder).absoluteFilePath(fileName);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Error(
            Error::Code::File, QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()));
    const QString script = QString::fromUtf8(f.readAll());
    if (!IsConnected())
        return noConnection();
    // runScript holds the script in one transaction: a failing statement
    // leaves the tables as they were.
    return m_db->runScript(script);
}

// An empty name or the one accepted name selects the dataset connection; any other name is refused
// before the connection is checked. The lines are joined with newlines, so one statement may span
// several entries, as in kChordsUpgrade10.
Status TdmDatabase::RunSQLList(const QString &databaseName, const QStringList &lines)
{
    if (!databaseName.isEmpty() && databaseName != QLatin1String("DBISAMDatabase"))
        return Error(Error::Code::Engine, QStringLiteral("Unknown database %1").arg(databaseName));
    if (!IsConnected())
        return noConnection();
    return m_db->runScript(lines.join(QLatin1Char('\n')));
}

// The shift is done in 64 bits. Example: station 3 gives 3 << 26 = 201,326,592, while station −1
// or 31 is refused with code Refused.
Result<qint64> StationRangeStart(int stationId)
{
    if (stationId < 0 || stationId > kMaxStation)
        return Error(Error::Code::Refused,
            QStringLiteral("The station number %1 is not valid; station numbers run from 0 to %2.")
                .arg(stationId)
                .arg(kMaxStation));
    return static_cast<qint64>(stationId) << kStationShift;
}

// The query looks at the range [low, low + 2^26) and takes the highest value in it. Example: for
// station 3 with a highest existing value of 201,326,600, the next identifier is 201,326,601. An
// invalid station number in the settings fails here with the Refused error.
Result<qint32> TdmDatabase::NextRecordID(const QString &table, const QString &column, bool defaultFolder)
{
    auto low = StationRangeStart(settings().mysql.stationId);
    if (!low)
        return low.error();
    const qint64 high = *low + (qint64(1) << kStationShift);
    const QString sql
        = QStringLiteral("SELECT %1 FROM %2 WHERE (%1 >= %3) AND (%1 < %4) ORDER BY %1 DESC TOP 1")
              .arg(column, table)
              .arg(*low)
              .arg(high);
    auto q = OpenQuery(sql, defaultFolder);
    if (!q)
        return q.error();
    if (!(*q)->eof())
        return static_cast<qint32>((*q)->result().rows[0][0].toLongLong() + 1);
    // An empty range starts at low itself, except for station 0. Its range would start at 0, which
    // AttachRecordHooks treats as an unnumbered record, so it starts at 1 instead.
    return static_cast<qint32>(*low == 0 ? 1 : *low);
}

QString JournalTableScript()
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS \"KLJournal\" (\n"
                          "  \"ID\" AUTOINC,\n"
                          "  \"TABLETIME\" TIMESTAMP,\n"
                          "  \"TABLENAME\" VARCHAR(20),\n"
                          "  \"TABLEID\" INTEGER,\n"
                          "  \"TABLEACTION\" SMALLINT,\n"
                          "PRIMARY KEY (\"ID\") COMPRESS NONE);");
}

Status TdmDatabase::EnsureJournalTable()
{
    // Both the engine object and its open state are checked. An existing KLJournal is left as it
    // is.
    if (!m_db || !m_db->isOpen())
        return noConnection();
    if (m_db->tableExists(QStringLiteral("KLJournal")))
        return Status();
    return m_db->runScript(JournalTableScript());
}

Status TdmDatabase::JournalChange(const QString &table, qint64 id, JournalAction action)
{
    // While the journalChanges setting is off, nothing is written and the call succeeds.
    if (!settings().mysql.journalChanges)
        return Status();
    // Journaling is a program-wide setting, the journal a table of each
    // dataset: a dataset that never met the synchronization gets its
    // journal on the first change instead of refusing every write.
    KL_TRY(EnsureJournalTable());
    // With milliseconds, like the stamps and the synchronization history: a
    // deletion in the same second as a synchronization must still count as
    // later than it.
    const QString now = engine::timestampText(QDateTime::currentDateTimeUtc());
    // The values are formatted into the statement text. The action is written as its integer code
    // 0, 1 or 2, and the table name and timestamp are quoted.
    const QString sql = QStringLiteral(
        "INSERT INTO KLJournal (TableName,TableID,TableAction,TableTime) VALUES ('%1',%2,%3,'%4')")
                            .arg(table)
                            .arg(id)
                            .arg(static_cast<int>(action))
                            .arg(now);
    // Only the status is kept, so the affected-row count is dropped. A closed dataset gives the
    // noConnection error.
    return RunSQL(sql).status();
}

void TdmDatabase::AttachRecordHooks(
    engine::Table &table, const QString &idColumn, std::function<Status(qint64)> cascade)
{
    // What the before-hooks remember for the after-hooks of the same post or delete.
    struct Remembered
    {
        bool isNew = false;
        qint64 deletedId = 0;
    };
    // One Remembered object is shared by all four hooks through the shared_ptr and lives as long
    // as the hooks do. This relies on each before-hook being followed by its own after-hook before
    // the next post or delete on the table.
    auto memo = std::make_shared<Remembered>();
    table.addBeforePost([this, idColumn, memo](engine::Table &t) -> Status {
        engine::Field *id = t.fieldByName(idColumn);
        if (!id)
            return Error(Error::Code::NotFound, QStringLiteral("Field %1 not found").arg(idColumn));
        // Negative identifiers are refused. Zero marks a new record, which gets the next
        // identifier from NextRecordID. A positive identifier is kept. Every post, new or not,
        // also sets UPDATED to the current UTC time.
        if (id->asInteger() < 0)
            return Error(Error::Code::Invalid,
                QStringLiteral("The identifier %1 of %2 is not valid: identifiers are positive numbers")
                    .arg(id->asInteger())
                    .arg(t.tableName()));
        memo->isNew = id->asInteger() == 0;
        if (memo->isNew) {
            auto next = NextRecordID(t.tableName(), idColumn);
            if (!next)
                return next.status();
            KL_TRY(id->setValue(*next));
        }
        return t.setValue(QStringLiteral("UPDATED"), QDateTime::currentDateTimeUtc());
    });
    // For a new record, this reads the identifier assigned in the before-post hook and journals it
    // as Inserted; otherwise it journals Posted.
    table.addAfterPost([this, idColumn, memo](engine::Table &t) -> Status {
        return JournalChange(t.tableName(), t.fieldByName(idColumn)->asInteger(),
            memo->isNew ? JournalAction::Inserted : JournalAction::Posted);
    });
    table.addBeforeDelete([idColumn, memo](engine::Table &t) -> Status {
        // The identifier is taken while the record being deleted is still current, because the
        // after-delete hook needs it.
        memo->deletedId = t.fieldByName(idColumn)->asInteger();
        return Status();
    });
    table.addAfterDelete([this, memo, cascade](engine::Table &t) -> Status {
        // The journal row is written first. cascade runs only when that succeeds, and it receives
        // the deleted identifier.
        KL_TRY(JournalChange(t.tableName(), memo->deletedId, JournalAction::Deleted));
        return cascade ? cascade(memo->deletedId) : Status();
    });
}

Status SetBulkWrite(engine::Table &table, bool on)
{
    // Bulk writing is set on the table's database. A table without a database gives the
    // noConnection error.
    if (!table.database())
        return noConnection();
    return table.database()->setBulkWrite(on);
}

void SetFieldLabel(engine::Table &table, const QString &fieldName, const QString &label, bool visible)
{
    engine::Field *f = table.fieldByName(fieldName);
    // An unknown field is passed over without an error. An empty label keeps the current label,
    // but the visibility is still applied.
    if (!f)
        return;
    if (!label.isEmpty())
        f->setDisplayLabel(label);
    f->setVisible(visible);
}

Status SetIndexByName(engine::Table &table, const QString &indexName) { return table.setIndex(indexName); }

QString IndexDisplayName(const engine::Table &table, int indexNumber)
{
    const engine::TableDef &def = table.definition();
    // With a primary index, number 0 is that index and gets an empty name, and number n maps to
    // entry n − 1 of def.indexes. For example, number 2 gives indexes[1]. Without a primary index,
    // numbers map directly. Out-of-range numbers give an empty name through QList::value.
    const int offset = def.hasPrimary ? 1 : 0;
    if (def.hasPrimary && indexNumber == 0)
        return QString();
    return def.indexes.value(indexNumber - offset).name;
}
