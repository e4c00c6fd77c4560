/*
 * Keeps a dataset as a folder of ".dat" files, one SQLite database per table, behind one SQLite
 * connection. The first readable file is opened as main, and others are attached on demand, the
 * least recently used being detached at the limit. Each file holds a _klmeta table with the
 * table's JSON definition and format version, which readDef and writeDef keep in step with the
 * real schema. Statements are translated, then run from a prepared-statement cache, or carried out
 * as table rebuilds for schema changes. Transactions nest as savepoints, and the update hook feeds
 * tableChanged signals.
 */
#include "engine/database.h"
#include "engine/filereplace.h"

#include "engine/dialect.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTimeZone>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>

namespace engine {

namespace {

    // The tables of a dataset in the order their files are preferred for the
    // main database and for attaching.
    const char *const kPreferredTables[] = { "KLSongs", "KLSngCrd", "KLSets", "KLSetSng", "KLSetMem",
        "KLMember", "KLTeam", "KLTemMem", "KLChords", "KLJournal", "KLSync", "KLFilters" };

    // Files attached besides main. Attaching past this first detaches the least recently used one,
    // so with main at most eleven files are open on the connection.
    constexpr int kMaxAttached = 10;
    // A song of a few kilobytes leaves half of a smaller page empty; with
    // this size rows pack closer and a large import writes fewer pages. Only
    // new files take it: SQLite reads a file of any page size.
    const QLatin1String kNewFilePageSize("8192");
    // scanFolder takes a file as a table file only when its name ends in this suffix, in any case,
    // and it is not empty.
    const QLatin1String kTableSuffix(".dat");
    // The table inside every file that holds the 'def' row (the JSON definition) and the 'format'
    // row.
    const QLatin1String kMetaTable("_klmeta");

    // The base form a text sorts by: letters without accents, case folded.
    QString baseForm(const QString &s)
    {
        // Decomposition splits a letter such as "É" into "E" plus a combining accent, so dropping
        // every mark leaves "E", and case folding then gives "e".
        const QString d = s.normalized(QString::NormalizationForm_D);
        QString out;
        out.reserve(d.size());
        for (QChar c : d) {
            const QChar::Category cat = c.category();
            if (cat != QChar::Mark_NonSpacing && cat != QChar::Mark_SpacingCombining
                && cat != QChar::Mark_Enclosing)
                out.append(c);
        }
        return out.toCaseFolded();
    }

    // Case-insensitive comparison that also sorts accented letters with their
    // base letters ("Élan" between "Blessed" and "Zion"), replacing SQLite's
    // ASCII-only NOCASE. Texts equal but for accents order by their accents.
    // Pure ASCII texts take a fast path that gives the same order.
    int nocaseCompare(void *, int len1, const void *p1, int len2, const void *p2)
    {
        const auto *a = static_cast<const unsigned char *>(p1);
        const auto *b = static_cast<const unsigned char *>(p2);
        // The fast path needs both texts in ASCII. Any byte of 0x80 or above starts a UTF-8
        // sequence and sends the pair to the Unicode comparison.
        bool ascii = true;
        for (int i = 0; i < len1 && ascii; ++i)
            ascii = a[i] < 0x80;
        for (int i = 0; i < len2 && ascii; ++i)
            ascii = b[i] < 0x80;
        if (ascii) {
            const int n = std::min(len1, len2);
            for (int i = 0; i < n; ++i) {
                int ca = a[i], cb = b[i];
                // Only A to Z are lowered: "apple" against "Banana" compares 'a' with 'b' and
                // gives -1, where a plain byte comparison would put "B" before "a".
                if (ca >= 'A' && ca <= 'Z')
                    ca += 32;
                if (cb >= 'A' && cb <= 'Z')
                    cb += 32;
                if (ca != cb)
                    return ca < cb ? -1 : 1;
            }
            // When one text is the start of the other the shorter sorts first, so "Son" comes
            // before "Song".
            return len1 == len2 ? 0 : (len1 < len2 ? -1 : 1);
        }
        const QString sa = QString::fromUtf8(reinterpret_cast<const char *>(a), len1);
        const QString sb = QString::fromUtf8(reinterpret_cast<const char *>(b), len2);
        // The folded accent-free forms decide first. Only when they tie, as "Elan" and "Élan" do,
        // does the folded original with its accents decide, so 0 comes back only for texts equal
        // but for case.
        int c = baseForm(sa).compare(baseForm(sb));
        if (c == 0)
            c = sa.toCaseFolded().compare(sb.toCaseFolded());
        // Any difference is reduced to -1 or 1, as SQLite expects of a collation.
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }

    // An attached file's schema is the table name itself, so a table is addressed as
    // "Name"."Name".
    QString schemaNameFor(const QString &table) { return table; }

    // Maps the engine's column types onto SQLite column types; every type not listed here becomes
    // TEXT.
    QString sqliteType(ColumnType t)
    {
        switch (t) {
        case ColumnType::Integer:
        case ColumnType::SmallInt:
        case ColumnType::AutoInc:
        case ColumnType::LargeInt:
        case ColumnType::Boolean:
            return QStringLiteral("INTEGER");
        case ColumnType::Float:
            return QStringLiteral("REAL");
        case ColumnType::Blob:
            return QStringLiteral("BLOB");
        default:
            return QStringLiteral("TEXT");
        }
    }

    // Builds the column list of a primary key or index: each quoted name, then the engine's
    // collation when the index is case-insensitive and DESC when the column descends.
    QString indexColumnsSql(const IndexDef &ix)
    {
        QStringList parts;
        for (const IndexColumn &c : ix.columns) {
            QString s = quoteIdent(c.name);
            if (ix.nocase)
                s += QStringLiteral(" COLLATE ") + QLatin1String(kNoCaseCollation);
            if (c.descending)
                s += QStringLiteral(" DESC");
            parts.append(s);
        }
        return parts.join(QStringLiteral(", "));
    }

    // SQLite knows an index under an "ix$" prefix and upper case, so "byTitle" becomes
    // "ix$BYTITLE"; upgradeCollation and dropIndex look indexes up under this name.
    QString sqliteIndexName(const IndexDef &ix) { return QStringLiteral("ix$") + ix.name.toUpper(); }

    Error engineError(const QString &text) { return Error(Error::Code::Engine, text); }

    // The value a column keeps when a restructure changes its type.
    QString convertedColumn(const ColumnDef &to, const QString &source)
    {
        // A change to VarChar or Char casts the value to text and cuts it to the new size, so a
        // 40-character text in a size-30 column keeps its first 30; a Memo column takes the whole
        // text, and every other type copies the value unchanged.
        const QString q = quoteIdent(source);
        switch (to.type) {
        case ColumnType::VarChar:
        case ColumnType::Char:
            return QStringLiteral("substr(CAST(%1 AS TEXT), 1, %2)").arg(q).arg(to.size);
        case ColumnType::Memo:
            return QStringLiteral("CAST(%1 AS TEXT)").arg(q);
        default:
            return q;
        }
    }

    void registerCollations(sqlite3 *db)
    {
        // Registered on every connection this file opens, the dataset's and each FileConnection,
        // since a file whose indexes use the collation cannot be read or written without it.
        sqlite3_create_collation_v2(db, kNoCaseCollation, SQLITE_UTF8, nullptr, nocaseCompare, nullptr);
        // Files of earlier releases built their case-insensitive indexes as
        // NOCASE in this order. They are read in it until the upgrade rebuilds
        // those indexes (for good when the files stay read-only), and statements
        // that ask for NOCASE get the same accent-folding comparison.
        sqlite3_create_collation_v2(db, "NOCASE", SQLITE_UTF8, nullptr, nocaseCompare, nullptr);
    }

    // A process-wide hook, set through setWritableCheck, that decides writability in place of the
    // file system; while it is empty access() decides.
    WritableCheck &writableCheck()
    {
        static WritableCheck check;
        return check;
    }

    bool isWritable(const QString &path)
    {
        if (writableCheck())
            return writableCheck()(path);
        // access() with W_OK asks the system whether this process may write the path.
        return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
    }

    QString createTableSql(const QString &schema, const QString &tableName, const TableDef &def)
    {
        // When isRowidAlias holds, the primary key's first column is declared inline as PRIMARY
        // KEY (AUTOINCREMENT for an AutoInc column, so numbers are never reused); any other
        // primary key becomes a separate table constraint.
        const bool alias = isRowidAlias(def);
        QStringList cols;
        for (const ColumnDef &c : def.columns) {
            QString s = quoteIdent(c.name) + QLatin1Char(' ') + sqliteType(c.type);
            if (alias && c.name.compare(def.primary.columns[0].name, Qt::CaseInsensitive) == 0) {
                s += QStringLiteral(" PRIMARY KEY");
                if (c.type == ColumnType::AutoInc)
                    s += QStringLiteral(" AUTOINCREMENT");
            }
            cols.append(s);
        }
        if (def.hasPrimary && !alias)
            cols.append(QStringLiteral("PRIMARY KEY (%1)").arg(indexColumnsSql(def.primary)));
        // Schema and table are both quoted, giving for example CREATE TABLE "KLTeam"."KLTeam"
        // (...).
        return QStringLiteral("CREATE TABLE %1.%2 (%3)")
            .arg(quoteIdent(schema), quoteIdent(tableName), cols.join(QStringLiteral(", ")));
    }

    QString createIndexSql(const QString &schema, const QString &tableName, const IndexDef &ix)
    {
        return QStringLiteral("CREATE %1INDEX %2.%3 ON %4 (%5)")
            .arg(ix.unique ? QStringLiteral("UNIQUE ") : QString(), quoteIdent(schema),
                quoteIdent(sqliteIndexName(ix)), quoteIdent(tableName), indexColumnsSql(ix));
    }

    // A connection of its own to one table file: for rebuilding and compacting
    // a file without using up an attachment of the dataset connection.
    class FileConnection
    {
        // Not copyable: two copies would close the same handle twice.
        Q_DISABLE_COPY(FileConnection)
    public:
        FileConnection() = default;
        ~FileConnection() { close(); }

        Status open(const QString &path, int flags)
        {
            // Opening again first gives up any handle held before.
            close();
            if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr) != SQLITE_OK) {
                // The message is read before closing, while the handle returned by the failed open
                // still holds it; a null handle reads as out of memory.
                const Error e = error(QString());
                close();
                return Error(Error::Code::File, QStringLiteral("Unable to open %1: %2").arg(path, e.message));
            }
            // Extended result codes give detailed errors; callers mask them with 0xff where they
            // need the primary code.
            sqlite3_extended_result_codes(m_db, 1);
            // Waits up to two seconds for a lock held by another connection before reporting the
            // file busy.
            sqlite3_busy_timeout(m_db, 2000);
            registerCollations(m_db);
            return Status();
        }
        void close()
        {
            if (m_db)
                sqlite3_close_v2(m_db);
            m_db = nullptr;
        }
        sqlite3 *handle() const { return m_db; }
        Status exec(const QString &sql)
        {
            if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
                return error(sql);
            return Status();
        }
        // The first column of every row, as text; an error when any step fails.
        Result<QStringList> column(const QString &sql)
        {
            sqlite3_stmt *stmt = nullptr;
            if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
                return error(sql);
            QStringList values;
            int rc;
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
                values.append(
                    QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))));
            sqlite3_finalize(stmt);
            // A step ending in an error rather than SQLITE_DONE fails the whole call, even when
            // some rows were already read.
            if (rc != SQLITE_DONE)
                return error(sql);
            return values;
        }
        Error error(const QString &context) const
        {
            const QString msg
                = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
            return engineError(
                context.isEmpty() ? msg : QStringLiteral("%1: %2").arg(msg, context.trimmed()));
        }

    private:
        sqlite3 *m_db = nullptr;
    };

    // Whether SQLite finds the file's structure and its indexes sound.
    bool isSound(FileConnection &file)
    {
        // integrity_check answers with the single row "ok" when it finds nothing wrong; any
        // problem gives rows describing it, and a query that fails counts as unsound too.
        auto check = file.column(QStringLiteral("PRAGMA integrity_check"));
        return check && check->size() == 1 && check->constFirst() == QLatin1String("ok");
    }

    // Replaces `to` by `from` in one step: a reader sees the old file or the new
    // one, never a part of either.
    Status renameOver(const QString &from, const QString &to)
    {
        // std::rename replaces an existing target in one step on POSIX systems, which is what the
        // single-step promise rests on.
        if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
            return Error(Error::Code::File,
                QStringLiteral("Unable to replace %1: %2").arg(to, qt_error_string(errno)));
        return Status();
    }

} // namespace

// Installs the hook that isWritable and copyTableFile consult; an empty function brings back the
// access() check.
void setWritableCheck(WritableCheck check) { writableCheck() = std::move(check); }

int QueryResult::columnIndex(const QString &name) const
{
    // Names compare without regard to case, so "memberid" finds MEMBERID; the first match wins and
    // -1 means none.
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant QueryResult::value(int row, const QString &column) const
{
    const int c = columnIndex(column);
    // An unknown column or a row out of range gives an invalid QVariant, which converts to 0 or an
    // empty text.
    if (c < 0 || row < 0 || row >= rows.size())
        return QVariant();
    return rows[row].value(c);
}

namespace {

    // Writes value as width digits at out (value within them).
    void putDigits(char16_t *out, int value, int width)
    {
        // Digits are written right to left, padded with zeros: value 7 at width 2 gives "07"; a
        // value wider than the width would lose its high digits, which the range checks of the
        // callers keep out.
        for (int i = width - 1; i >= 0; --i) {
            out[i] = char16_t(u'0' + value % 10);
            value /= 10;
        }
    }

    // Reads width digits at text[from], or -1.
    int digitsAt(QStringView text, qsizetype from, int width)
    {
        // Callers check the text's length before calling; any character that is not a digit gives
        // -1, so the caller falls back to Qt's parser.
        int value = 0;
        for (qsizetype i = from; i < from + width; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    }

} // namespace

// Every record read or written passes dates and stamps through these: the
// fixed forms are put together and taken apart by hand, Qt's format strings
// (parsed again at each call) only outside years 1 to 9999.
QString dateText(QDate date)
{
    // Invalid dates and years outside 1 to 9999 go through Qt's formatter, which gives an empty
    // text for an invalid date.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    // Ten characters in the form yyyy-MM-dd, filled in place without any format parsing.
    QString text(10, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    putDigits(out, date.year(), 4);
    out[4] = u'-';
    putDigits(out + 5, date.month(), 2);
    out[7] = u'-';
    putDigits(out + 8, date.day(), 2);
    return text;
}

QDate dateFromText(QStringView text)
{
    // The fast path needs exactly ten characters with dashes at positions 4 and 7; impossible
    // values such as month 13 make QDate(y, m, d) invalid instead of falling back.
    if (text.size() == 10 && text[4] == u'-' && text[7] == u'-') {
        const int y = digitsAt(text, 0, 4), m = digitsAt(text, 5, 2), d = digitsAt(text, 8, 2);
        if (y >= 0 && m >= 0 && d >= 0)
            return QDate(y, m, d);
    }
    // Text of any other shape goes to Qt's parser, which gives an invalid date when it fails.
    return QDate::fromString(text.toString(), QStringLiteral("yyyy-MM-dd"));
}

QString timestampText(const QDateTime &utc)
{
    // A value in any time zone is turned to UTC first, so the stored text always gives UTC time.
    const QDateTime u = utc.toUTC();
    const QDate date = u.date();
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return u.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    const QTime time = u.time();
    QString text = dateText(date);
    // Growing the ten-character date to 23 characters leaves room for " hh:mm:ss.zzz", and every
    // added character is written below.
    text.resize(23);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    out[10] = u' ';
    putDigits(out + 11, time.hour(), 2);
    out[13] = u':';
    putDigits(out + 14, time.minute(), 2);
    out[16] = u':';
    putDigits(out + 17, time.second(), 2);
    out[19] = u'.';
    putDigits(out + 20, time.msec(), 3);
    return text;
}

QDateTime parseTimestamp(const QString &text)
{
    // Tried from the fullest form down, so text with milliseconds, with seconds, with minutes or
    // with a date alone is read; the first format that parses wins.
    static const QString formats[]
        = { QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"), QStringLiteral("yyyy-MM-dd hh:mm:ss"),
              QStringLiteral("yyyy-MM-dd hh:mm"), QStringLiteral("yyyy-MM-dd") };
    for (const QString &f : formats) {
        QDateTime dt = QDateTime::fromString(text, f);
        if (dt.isValid()) {
            // The clock time read is taken to be UTC, as timestampText wrote it, not converted
            // from local time.
            dt.setTimeSpec(Qt::UTC);
            return dt;
        }
    }
    return QDateTime();
}

// Dates become yyyy-MM-dd, times hh:mm:ss, date-times UTC timestamps and booleans 1 or 0; an
// invalid date, time or date-time becomes a null QVariant, which binds as SQL NULL.
QVariant storedForm(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        return d.isValid() ? QVariant(dateText(d)) : QVariant();
    }
    case QMetaType::QTime: {
        const QTime t = value.toTime();
        return t.isValid() ? QVariant(t.toString(QStringLiteral("hh:mm:ss"))) : QVariant();
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? QVariant(timestampText(dt)) : QVariant();
    }
    case QMetaType::Bool:
        return QVariant(value.toBool() ? 1 : 0);
    default:
        return value;
    }
}

int bindValue(sqlite3_stmt *stmt, int position, const QVariant &raw)
{
    const QVariant v = storedForm(raw);
    // A null or invalid value binds SQL NULL.
    if (v.isNull() || !v.isValid())
        return sqlite3_bind_null(stmt, position);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        // Every integer kind binds as a 64-bit integer.
        return sqlite3_bind_int64(stmt, position, v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(stmt, position, v.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because b goes away when
        // this function returns.
        return sqlite3_bind_blob64(stmt, position, b.constData(), b.size(), SQLITE_TRANSIENT);
    }
    default: {
        const QByteArray u = v.toString().toUtf8();
        // Every other type, strings included, binds as the UTF-8 of its toString().
        return sqlite3_bind_text64(stmt, position, u.constData(), u.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    }
}

QVariant columnValue(sqlite3_stmt *stmt, int column)
{
    // The value's type follows the storage class of that cell, not the declared column type:
    // integers come back as qlonglong, reals as double, blobs as QByteArray, text as QString and
    // NULL as an invalid QVariant, so a stored date comes back as text.
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, column)),
            sqlite3_column_bytes(stmt, column)));
    case SQLITE_TEXT:
        // The byte count is asked for after sqlite3_column_text, so it counts the UTF-8 bytes of
        // the text form.
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
            sqlite3_column_bytes(stmt, column)));
    default:
        return QVariant();
    }
}

Database::Database(QObject *parent)
    : QObject(parent)
{
}

// Closing rolls back every transaction level still open.
Database::~Database() { close(); }

Error Database::lastError(const QString &context) const
{
    const QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("not connected");
    // Without a connection the code given is SQLITE_MISUSE, so failure() produces a plain engine
    // error.
    return failure(m_db ? sqlite3_errcode(m_db) : SQLITE_MISUSE,
        context.isEmpty() ? msg : QStringLiteral("%1: %2").arg(msg, context.trimmed()));
}

Error Database::failure(int rc, const QString &text) const
{
    // A read-only connection also fails to make a new table's file.
    const int primary = rc & 0xff;
    // Extended codes are masked to the primary one, so every SQLITE_READONLY_* variant is treated
    // as read-only too.
    if (primary == SQLITE_READONLY || (m_readOnly && primary == SQLITE_CANTOPEN))
        return readOnlyError();
    return engineError(text);
}

Error Database::readOnlyError() const
{
    return Error(Error::Code::Refused,
        QStringLiteral("The dataset %1 is read-only: changes cannot be saved there. Save Dataset As "
                       "copies it to a folder where it can be changed.")
            .arg(QDir::toNativeSeparators(m_folder)));
}

Error Database::damagedFileError(const TableFile &f) const
{
    return Error(Error::Code::File,
        QStringLiteral("The file %1 is damaged or is not a table file of this program, so table %2 "
                       "cannot be opened. Rebuild Data Files repairs it.")
            .arg(QDir::toNativeSeparators(f.path), f.name));
}

Status Database::open(const QString &folder)
{
    // Opening always starts from a closed connection, so an early failure leaves the object
    // closed.
    close();
    const QFileInfo fi(folder);
    if (folder.isEmpty() || !fi.isDir())
        return Error(Error::Code::NotFound, QStringLiteral("The folder %1 does not exist").arg(folder));
    // A restore killed while it swapped the table files is finished before
    // any of them is read.
    KL_TRY(FinishInterruptedReplacement(folder));
    m_folder = QDir::cleanPath(fi.absoluteFilePath());
    scanFolder();
    // The dataset counts as read-only when the folder or any one table file cannot be written;
    // openHandle reads this flag, so it must be settled before the first handle opens.
    m_readOnly = !isWritable(m_folder);
    for (const TableFile &f : std::as_const(m_files))
        m_readOnly = m_readOnly || !isWritable(f.path);
    // The first usable table file becomes the main database: main plus the
    // attach limit holds every table of a dataset at once.
    for (TableFile &f : m_files) {
        // A file whose handle cannot open, or which opens without a readable definition, is closed
        // and marked broken, so every file tried before the chosen main is broken.
        if (openHandle(f.path).ok()) {
            if (readDef(QStringLiteral("main")).ok()) {
                f.schema = QStringLiteral("main");
                m_mainPath = f.path;
                (void)upgradeCollation(f.schema);
                break;
            }
            closeHandle();
        }
        f.broken = true;
    }
    // With no usable file, main is an in-memory database, so a connection exists even for an empty
    // folder; attach() reconnects once an eleventh table is needed.
    if (!m_db) {
        Status s = openHandle(QStringLiteral(":memory:"));
        if (!s.ok()) {
            m_folder.clear();
            return s;
        }
    }
    for (TableFile &f : m_files) {
        // Files beyond the attach limit stay unattached until attach() is asked for them; attach
        // failures are ignored here, attachFile itself marking a damaged file broken.
        if (!f.broken && f.schema.isEmpty() && m_attached < kMaxAttached)
            (void)attachFile(f);
    }
    return Status();
}

void Database::close()
{
    endHeldRead();
    if (!m_db)
        return;
    // Each rollback pops one level, so every savepoint is undone before the handle closes and
    // nothing half done is kept.
    while (m_depth > 0)
        rollback();
    m_bulk = 0;
    m_wholeAt = 0;
    m_spoilt = false;
    closeHandle();
    m_files.clear();
    m_folder.clear();
    m_mainPath.clear();
}

Status Database::openHandle(const QString &mainPath)
{
    // Attached files take the main database's flags: CREATE lets a new
    // table's file be made by attaching it; a read-only dataset is opened so
    // that SQLite itself refuses every write.
    const int flags = m_readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(mainPath).constData(), &db, flags, nullptr) != SQLITE_OK) {
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        // The handle a failed open may give back is still closed; sqlite3_close also accepts null.
        sqlite3_close(db);
        return engineError(QStringLiteral("Unable to open %1: %2").arg(mainPath, msg));
    }
    m_db = db;
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, 2000);
    registerCollations(m_db);
    // Every row change on this connection calls onUpdate with this object, which collects the
    // table names for tableChanged.
    sqlite3_update_hook(m_db, &Database::onUpdate, this);
    // Memory-mapped reads and a larger page cache keep navigation quick.
    (void)rawExec(QStringLiteral("PRAGMA cache_size=-8000"));
    // The copies of pages a savepoint may have to put back (every post
    // opens one) stay in memory instead of going through a temporary file.
    (void)rawExec(QStringLiteral("PRAGMA temp_store=MEMORY"));
    // A fresh handle has nothing attached.
    m_attached = 0;
    return Status();
}

void Database::closeHandle()
{
    // Prepared statements belong to the handle and are finalized before it closes.
    clearCache();
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_attached = 0;
    // Every file then reads as unattached.
    for (TableFile &f : m_files)
        f.schema.clear();
}

void Database::clearCache()
{
    for (sqlite3_stmt *s : std::as_const(m_cache))
        sqlite3_finalize(s);
    m_cache.clear();
}

void Database::scanFolder()
{
    m_files.clear();
    // Sorted by name, which gives the order of the files not in the preferred list.
    const QFileInfoList entries = QDir(m_folder).entryInfoList(QDir::Files, QDir::Name);
    QList<TableFile> found;
    for (const QFileInfo &e : entries) {
        // Empty files are passed over, as are files of any other suffix.
        if (!e.fileName().endsWith(kTableSuffix, Qt::CaseInsensitive) || e.size() == 0)
            continue;
        TableFile f;
        f.name = e.completeBaseName();
        f.path = e.absoluteFilePath();
        found.append(f);
    }
    // Preferred dataset tables first, then the rest by name.
    for (const char *name : kPreferredTables) {
        for (int i = 0; i < found.size(); ++i) {
            if (found[i].name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
                m_files.append(found.takeAt(i));
                break;
            }
        }
    }
    m_files.append(found);
}

Database::TableFile *Database::findFile(const QString &table)
{
    for (TableFile &f : m_files)
        if (f.name.compare(table, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

Status Database::attachFile(TableFile &f)
{
    // Already attached: nothing to do.
    if (!f.schema.isEmpty())
        return Status();
    // SQLite cannot ATTACH inside a transaction, so a held read transaction is ended first.
    endHeldRead();
    if (m_attached >= kMaxAttached)
        KL_TRY(detachLeastUsed());
    const QString schema = schemaNameFor(f.name);
    sqlite3_stmt *stmt = nullptr;
    // Path and schema are bound as parameters, so a path containing quotes needs no escaping.
    if (sqlite3_prepare_v2(m_db, "ATTACH DATABASE ? AS ?", -1, &stmt, nullptr) != SQLITE_OK)
        return lastError(QStringLiteral("ATTACH"));
    const QByteArray path = QFile::encodeName(f.path);
    const QByteArray name = schema.toUtf8();
    sqlite3_bind_text(stmt, 1, path.constData(), path.size(), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, name.constData(), name.size(), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
        const int code = sqlite3_errcode(m_db) & 0xff;
        // Only a file SQLite calls not a database, or corrupt, is marked broken; other failures,
        // such as busy or permissions, leave it to be tried again.
        if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) {
            f.broken = true;
            return damagedFileError(f);
        }
        return lastError(QStringLiteral("Unable to open table %1").arg(f.name));
    }
    f.schema = schema;
    ++m_attached;
    // The attachment is counted first so that the failure path below undoes the schema and the
    // count together.
    if (!readDef(schema).ok()) {
        (void)rawExec(QStringLiteral("DETACH DATABASE %1").arg(quoteIdent(schema)));
        f.schema.clear();
        --m_attached;
        f.broken = true;
        return damagedFileError(f);
    }
    // m_useCounter grows with every use; the file with the lowest lastUse is the one
    // detachLeastUsed picks.
    f.lastUse = ++m_useCounter;
    // The upgrade rewrites indexes in a transaction of its own, so it runs only when none is open;
    // inside one the file is upgraded on a later attach.
    if (m_depth == 0)
        (void)upgradeCollation(schema);
    return Status();
}

Status Database::detachLeastUsed()
{
    endHeldRead();
    // Within a transaction only a file the transaction has not read or
    // written may go: SQLite keeps the others until the transaction ends.
    TableFile *victim = nullptr;
    // Main never goes. Among the rest the smallest lastUse wins: with 5, 2 and 9 the file at 2 is
    // detached, and on a tie the first in the list stays chosen.
    for (TableFile &f : m_files) {
        if (f.schema.isEmpty() || f.schema == QLatin1String("main")
            || (victim && f.lastUse >= victim->lastUse))
            continue;
        if (m_depth > 0 && sqlite3_txn_state(m_db, f.schema.toUtf8().constData()) != SQLITE_TXN_NONE)
            continue;
        victim = &f;
    }
    if (!victim)
        return engineError(m_depth > 0 ? QStringLiteral("Too many tables in use within one transaction")
                                       : QStringLiteral("No table can be closed"));
    // Cached statements may refer to the schema about to be detached, so they are finalized first.
    clearCache();
    KL_TRY(rawExec(QStringLiteral("DETACH DATABASE %1").arg(quoteIdent(victim->schema))));
    victim->schema.clear();
    --m_attached;
    return Status();
}

Result<QString> Database::attach(const QString &table)
{
    if (!m_db)
        return engineError(QStringLiteral("No dataset connection"));
    TableFile *f = findFile(table);
    if (!f)
        return Error(Error::Code::NotFound, QStringLiteral("Table %1 does not exist").arg(table));
    if (f->broken)
        return damagedFileError(*f);
    if (f->schema.isEmpty()) {
        // With the main database in memory the eleventh table needs a file
        // as main; reconnect so that one of the table files becomes main.
        if (m_mainPath.isEmpty() && m_attached >= kMaxAttached && m_depth == 0) {
            // The folder is copied because close() clears m_folder.
            const QString folder = m_folder;
            close();
            KL_TRY(open(folder));
            return attach(table);
        }
        KL_TRY(attachFile(*f));
    }
    // Every access refreshes the file's place in the least-used order.
    f->lastUse = ++m_useCounter;
    return f->schema;
}

Status Database::attachNamedIn(const QString &sql)
{
    // Only names that are table files not yet attached matter.
    bool anyDetached = false;
    // When every readable file is attached nothing can be missing, and the statement is not even
    // tokenized.
    for (const TableFile &f : m_files)
        anyDetached |= f.schema.isEmpty() && !f.broken;
    if (!anyDetached)
        return Status();
    auto tokens = tokenize(sql);
    if (!tokens)
        return tokens.status();
    // Every word or quoted token that names a table file is attached, even a column or alias
    // sharing a table's name.
    for (const Token &t : *tokens) {
        if (t.kind != Token::Kind::Word && t.kind != Token::Kind::Quoted)
            continue;
        TableFile *f = findFile(t.text);
        if (f && !f->broken && f->schema.isEmpty())
            KL_TRY(attach(f->name).status());
    }
    return Status();
}

Status Database::rawExec(const QString &sql)
{
    endHeldRead();
    char *err = nullptr;
    if (const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err);
        rc != SQLITE_OK) {
        // The message from sqlite3_exec must be freed with sqlite3_free; a missing message reads
        // as "error".
        const QString msg = QString::fromUtf8(err ? err : "error");
        sqlite3_free(err);
        return failure(rc, QStringLiteral("%1: %2").arg(msg, sql.trimmed()));
    }
    return Status();
}

Status Database::execCached(const QString &sql)
{
    // Every post opens and releases a savepoint: keep those statements prepared.
    auto stmt = prepare(sql);
    if (!stmt)
        return stmt.status();
    const int rc = sqlite3_step(*stmt);
    // SQLITE_ROW counts as success because only the first step is run; the reset lets the cached
    // statement run again.
    Status s = rc == SQLITE_DONE || rc == SQLITE_ROW ? Status() : Status(lastError(sql));
    sqlite3_reset(*stmt);
    return s;
}

Result<sqlite3_stmt *> Database::prepare(const QString &sqliteSql)
{
    if (!m_db)
        return engineError(QStringLiteral("No dataset connection"));
    // A cached statement is reset and its bindings cleared, so nothing from its last run carries
    // over.
    if (sqlite3_stmt *s = m_cache.value(sqliteSql)) {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        return s;
    }
    sqlite3_stmt *s = nullptr;
    const QByteArray u = sqliteSql.toUtf8();
    // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be kept and reused.
    if (sqlite3_prepare_v3(m_db, u.constData(), u.size(), SQLITE_PREPARE_PERSISTENT, &s, nullptr)
        != SQLITE_OK)
        return lastError(sqliteSql);
    // Beyond 200 statements the whole cache is finalized and emptied; entries are keyed by the
    // exact SQL text.
    if (m_cache.size() > 200)
        clearCache();
    m_cache.insert(sqliteSql, s);
    return s;
}

Status Database::bindParams(sqlite3_stmt *stmt, const Params &params, const QString &sql)
{
    const int count = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= count; ++i) {
        const char *raw = sqlite3_bind_parameter_name(stmt, i);
        // A named parameter drops its leading sign (":", "@" or "$"), so ":TeamID" is looked up as
        // "TeamID"; a nameless "?" is looked up by its position, "1", "2" and on.
        QString name = raw ? QString::fromUtf8(raw + 1) : QString::number(i);
        auto it = params.constFind(name);
        if (it == params.constEnd()) {
            // The exact name is tried first, then any key differing only in case, so a value under
            // "teamid" fills :TeamID.
            for (auto j = params.constBegin(); j != params.constEnd(); ++j) {
                if (j.key().compare(name, Qt::CaseInsensitive) == 0) {
                    it = j;
                    break;
                }
            }
        }
        // Every parameter needs a value; a missing one fails before any row is stepped.
        if (it == params.constEnd())
            return engineError(QStringLiteral("Parameter %1 has no value: %2").arg(name, sql.trimmed()));
        if (bindValue(stmt, i, it.value()) != SQLITE_OK)
            return lastError(sql);
    }
    return Status();
}

void Database::onUpdate(void *self, int, const char *, const char *table, long long)
{
    auto *db = static_cast<Database *>(self);
    const QString name = QString::fromUtf8(table);
    // SQLite passes the bare table name, not the schema; the set keeps one entry however many rows
    // of that table change.
    db->m_changed.insert(name);
    // The innermost open level notes the table as touched, so rolling that level back can announce
    // it again.
    if (!db->m_touched.isEmpty())
        db->m_touched.last().insert(name);
}

void Database::flushChanges()
{
    if (m_changed.isEmpty())
        return;
    // The set is emptied before any signal goes out, so a slot that runs another statement starts
    // a fresh set.
    const QSet<QString> changed = std::exchange(m_changed, {});
    for (const QString &t : changed)
        if (!t.startsWith(QLatin1Char('_')) && !t.startsWith(QLatin1String("sqlite_")))
            emit tableChanged(t);
}

Result<ParsedStatement> Database::parseKept(const QString &sql)
{
    // The same query or change comes again and again (a rule's look-up for
    // every record stored): its translation is kept, as its prepared
    // statement is. The translation depends on the text alone.
    if (const auto kept = m_translated.constFind(sql); kept != m_translated.cend()) {
        ParsedStatement st;
        // Only queries and changes are kept, and for them the kind and the translated SQL are all
        // that is needed; the other fields stay at their defaults.
        st.kind = kept->query ? ParsedStatement::Kind::Query : ParsedStatement::Kind::Change;
        st.sql = kept->sql;
        return st;
    }
    auto st = parseStatement(sql);
    if (st && (st->kind == ParsedStatement::Kind::Query || st->kind == ParsedStatement::Kind::Change)) {
        // More than 400 kept translations empties the map.
        if (m_translated.size() > 400)
            m_translated.clear();
        m_translated.insert(sql, { st->kind == ParsedStatement::Kind::Query, st->sql });
    }
    return st;
}

Result<QueryResult> Database::query(const QString &sql, const Params &params)
{
    if (!m_db)
        return engineError(QStringLiteral("No dataset connection"));
    auto st = parseKept(sql);
    if (!st)
        return st.error();
    if (st->kind != ParsedStatement::Kind::Query && st->kind != ParsedStatement::Kind::Change)
        return engineError(QStringLiteral("Not a query: %1").arg(sql.trimmed()));
    // A change may write, so a held read transaction is ended first.
    if (st->kind == ParsedStatement::Kind::Change)
        endHeldRead();
    // Tables the statement names are attached before it is prepared, since SQLite cannot prepare
    // against a schema it does not know.
    KL_TRY(attachNamedIn(st->sql));
    auto stmt = prepare(st->sql);
    if (!stmt)
        return stmt.error();
    KL_TRY(bindParams(*stmt, params, sql));
    QueryResult result;
    // Column names come from the prepared statement, so an empty result still lists its columns.
    const int cols = sqlite3_column_count(*stmt);
    for (int c = 0; c < cols; ++c)
        result.columns.append(QString::fromUtf8(sqlite3_column_name(*stmt, c)));
    int rc;
    while ((rc = sqlite3_step(*stmt)) == SQLITE_ROW) {
        QVariantList row;
        row.reserve(cols);
        for (int c = 0; c < cols; ++c)
            row.append(columnValue(*stmt, c));
        result.rows.append(std::move(row));
    }
    // The error is read before the reset, which can replace the connection's message.
    Error err = rc == SQLITE_DONE ? Error() : lastError(sql);
    sqlite3_reset(*stmt);
    // Tables a change run through query() wrote are announced before it returns, on failure as
    // well.
    flushChanges();
    if (rc != SQLITE_DONE)
        return err;
    return result;
}

Result<qint64> Database::exec(const QString &sql, const Params &params)
{
    // exec may write, so it always ends a held read.
    endHeldRead();
    if (!m_db)
        return engineError(QStringLiteral("No dataset connection"));
    auto st = parseKept(sql);
    if (!st)
        return st.error();
    if (st->kind == ParsedStatement::Kind::Query || st->kind == ParsedStatement::Kind::Change) {
        KL_TRY(attachNamedIn(st->sql));
        auto stmt = prepare(st->sql);
        if (!stmt)
            return stmt.error();
        KL_TRY(bindParams(*stmt, params, sql));
        int rc;
        // Rows the statement returns are stepped through and discarded.
        while ((rc = sqlite3_step(*stmt)) == SQLITE_ROW) { }
        Error err = rc == SQLITE_DONE ? Error() : lastError(sql);
        sqlite3_reset(*stmt);
        flushChanges();
        if (rc != SQLITE_DONE)
            return err;
        // sqlite3_changes64 gives the row count of the most recently completed INSERT, UPDATE or
        // DELETE.
        return static_cast<qint64>(sqlite3_changes64(m_db));
    }
    // Table and index definitions, repair and optimize go to execParsed, which sets the count
    // itself.
    qint64 changed = 0;
    Status s = execParsed(*st, &changed);
    flushChanges();
    if (!s.ok())
        return s.error();
    return changed;
}

Status Database::runScript(const QString &script)
{
    const QStringList statements = splitStatements(script);
    // Repair and optimize cannot run inside a transaction; a script holding
    // them runs statement by statement.
    bool maintenance = false;
    for (const QString &s : statements) {
        // The first word of each trimmed statement decides, in any case: "repair table X" counts
        // as REPAIR.
        const QString head = s.trimmed().section(QLatin1Char(' '), 0, 0).toUpper();
        maintenance |= head == QLatin1String("REPAIR") || head == QLatin1String("OPTIMIZE");
    }
    // Without a surrounding transaction each statement stands alone, so statements before a
    // failure stay stored.
    if (maintenance) {
        for (const QString &s : statements)
            KL_TRY(exec(s).status());
        return Status();
    }
    // Otherwise every statement runs inside one transaction, and the first failure returns before
    // the commit.
    Transaction tx(*this);
    KL_TRY(tx.status());
    for (const QString &s : statements)
        KL_TRY(exec(s).status());
    return tx.commit();
}

Status Database::beginTransaction()
{
    endHeldRead();
    if (!m_db)
        return engineError(QStringLiteral("No dataset connection"));
    // Inside a whole transaction inner levels open no savepoint; they are only counted.
    if (!insideWhole())
        KL_TRY(execCached(QStringLiteral("SAVEPOINT kl%1").arg(m_depth)));
    ++m_depth;
    // Each level gets its own set of touched tables and list of created files, handed on when the
    // level ends.
    m_touched.append(QSet<QString>());
    m_created.append(QStringList());
    return Status();
}

Status Database::beginWholeTransaction()
{
    // A whole transaction begun inside another whole one is simply an inner level of it.
    if (insideWhole())
        return beginTransaction();
    KL_TRY(beginTransaction());
    // m_wholeAt holds the whole level's depth: begun with nothing open, it is 1.
    m_wholeAt = m_depth;
    m_spoilt = false;
    return Status();
}

// True from the whole level inward: with m_wholeAt 2, depths 2, 3 and deeper are inside.
bool Database::insideWhole() const { return m_wholeAt > 0 && m_depth >= m_wholeAt; }

void Database::popLevel()
{
    --m_depth;
    const QSet<QString> touched = m_touched.takeLast();
    const QStringList created = m_created.takeLast();
    // The ending level's touched tables and created files pass to the level around it, so the
    // outermost commit or rollback sees them all.
    if (!m_touched.isEmpty()) {
        m_touched.last().unite(touched);
        m_created.last().append(created);
    }
}

Status Database::commit()
{
    if (m_depth == 0)
        return engineError(QStringLiteral("No transaction to commit"));
    // An inner level of a whole transaction commits by being popped; its changes are stored only
    // when the whole level commits.
    if (insideWhole() && m_depth > m_wholeAt) {
        popLevel();
        return Status();
    }
    // When any inner level rolled back, committing the whole level rolls all of it back and
    // reports failure instead.
    if (m_depth == m_wholeAt && m_spoilt) {
        rollback();
        return engineError(QStringLiteral("A step of this work failed, so none of it was stored"));
    }
    // RELEASE of the innermost savepoint (kl2 at depth 3) folds its changes into the level around
    // it, or stores them when it is the outermost.
    if (Status s = execCached(QStringLiteral("RELEASE kl%1").arg(m_depth - 1)); !s.ok()) {
        // A level that cannot be committed is never left open behind the caller.
        rollback();
        return s;
    }
    if (m_depth == m_wholeAt)
        m_wholeAt = 0;
    popLevel();
    return Status();
}

void Database::rollback()
{
    if (m_depth == 0)
        return;
    // Inner levels of a whole transaction have no savepoint, so one rolled back marks the whole as
    // spoilt and the whole level's commit undoes everything.
    if (insideWhole() && m_depth > m_wholeAt) {
        // Nothing to roll back to: the changes go when the whole does.
        m_spoilt = true;
        popLevel();
        return;
    }
    // Cached statements are reset so none is left part-way through its steps while the savepoint
    // is rolled back.
    for (sqlite3_stmt *s : std::as_const(m_cache))
        sqlite3_reset(s);
    (void)rawExec(QStringLiteral("ROLLBACK TO kl%1").arg(m_depth - 1));
    (void)rawExec(QStringLiteral("RELEASE kl%1").arg(m_depth - 1));
    if (m_depth == m_wholeAt) {
        m_wholeAt = 0;
        m_spoilt = false;
    }
    --m_depth;
    QSet<QString> touched = m_touched.takeLast();
    const QStringList created = m_created.takeLast();
    if (!m_touched.isEmpty())
        m_touched.last().unite(touched);
    // Table files made within this level are detached and deleted again.
    for (const QString &path : created)
        forgetCreatedFile(path);
    // Rows announced as changed are back as they were: every view re-reads.
    touched.unite(std::exchange(m_changed, {}));
    for (const QString &t : std::as_const(touched))
        if (!t.startsWith(QLatin1Char('_')) && !t.startsWith(QLatin1String("sqlite_")))
            emit tableChanged(t);
}

void Database::forgetCreatedFile(const QString &path)
{
    // The table's creation was rolled back with the transaction; the file
    // this connection made for it holds nothing and goes again.
    for (qsizetype i = 0; i < m_files.size(); ++i) {
        if (m_files[i].path != path)
            continue;
        clearCache();
        // An attached file is detached before it is deleted; if detaching fails, the entry and the
        // file are kept.
        if (!m_files[i].schema.isEmpty()) {
            if (rawExec(QStringLiteral("DETACH DATABASE %1").arg(quoteIdent(m_files[i].schema))).ok())
                --m_attached;
            else
                return; // still in use: leave it known, a later open sees it
        }
        m_files.removeAt(i);
        QFile::remove(path);
        return;
    }
}

// Holds nest: each holdReads needs one releaseReads, and the held read ends only when the count is
// back at zero.
void Database::holdReads() { ++m_readHolds; }

void Database::releaseReads()
{
    // Releasing more often than holding does nothing once the count is zero.
    if (m_readHolds > 0 && --m_readHolds == 0)
        endHeldRead();
}

void Database::endHeldRead()
{
    if (!m_readOpen)
        return;
    m_readOpen = false;
    // The generation moves on so a caller holding the old number knows the snapshot it read from
    // is gone.
    ++m_readGeneration;
    // Ends a transaction that only read: nothing to write, never busy.
    if (m_db && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
}

bool Database::stableReads(quint64 *generation)
{
    // A steady clock, so changes of the wall clock do not shorten or stretch the limit.
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    // A held read older than kHeldReadMs is ended and, while holds remain, a new one begins just
    // below, so one snapshot never pins the files for long.
    if (m_readOpen && now - m_readBegun > kHeldReadMs)
        endHeldRead();
    // A read transaction begins only while reads are held, no level is open and SQLite is in
    // autocommit; a failing BEGIN leaves reads unheld.
    if (!m_readOpen && m_readHolds > 0 && m_db && m_depth == 0 && sqlite3_get_autocommit(m_db)
        && sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) {
        m_readOpen = true;
        m_readBegun = now;
        ++m_readGeneration;
    }
    *generation = m_readGeneration;
    return m_readOpen;
}

Status Database::setBulkWrite(bool on)
{
    if (on) {
        // Bulk writes nest by count: only the first on opens a transaction and only the last off
        // commits, so on, on, off, off commits once, at the second off.
        if (m_bulk++ == 0) {
            Status s = beginTransaction();
            // A failed begin resets the count, so a later off commits nothing that never opened.
            if (!s.ok())
                m_bulk = 0;
            return s;
        }
        return Status();
    }
    if (m_bulk == 0)
        return Status();
    // A rollback inside the bulk write has already ended its transaction.
    if (--m_bulk == 0 && m_depth > 0)
        return commit();
    return Status();
}

Status Database::rescan()
{
    if (!m_db)
        return engineError(QStringLiteral("No dataset connection"));
    // Files already known keep their state (schema, broken mark, last use) by path; new files come
    // in fresh and files gone from the folder leave the list.
    const QList<TableFile> known = m_files;
    scanFolder();
    QList<TableFile> merged;
    for (const TableFile &f : std::as_const(m_files)) {
        TableFile entry = f;
        for (const TableFile &k : known)
            if (k.path == f.path)
                entry = k;
        merged.append(entry);
    }
    m_files = merged;
    // New files are attached while slots are free; the rest wait for attach().
    for (TableFile &f : m_files)
        if (f.schema.isEmpty() && !f.broken && m_attached < kMaxAttached)
            (void)attachFile(f);
    return Status();
}

QStringList Database::tableNames() const
{
    QStringList names;
    for (const TableFile &f : m_files)
        names.append(f.name);
    // Sorted without case for display, not in the preference order of scanFolder.
    names.sort(Qt::CaseInsensitive);
    return names;
}

bool Database::tableExists(const QString &table)
{
    TableFile *f = findFile(table);
    // A known file since deleted from disk, or one marked broken, does not count; otherwise the
    // table exists when its file can be attached.
    if (!f || f->broken || !QFileInfo::exists(f->path))
        return false;
    return attach(table).ok();
}

QString Database::tableFilePath(const QString &table) const
{
    for (const TableFile &f : m_files)
        if (f.name.compare(table, Qt::CaseInsensitive) == 0)
            return f.path;
    return QString();
}

Result<TableDef> Database::readDef(const QString &schema)
{
    sqlite3_stmt *stmt = nullptr;
    const QString sql
        = QStringLiteral("SELECT value FROM %1.%2 WHERE key='def'").arg(quoteIdent(schema), kMetaTable);
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
        return lastError(QString());
    QByteArray json;
    // A file with no 'def' row leaves json empty, which fails the object test below, as does any
    // text that is not a JSON object.
    if (sqlite3_step(stmt) == SQLITE_ROW)
        json = QByteArray(
            static_cast<const char *>(sqlite3_column_blob(stmt, 0)), sqlite3_column_bytes(stmt, 0));
    sqlite3_finalize(stmt);
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject())
        return engineError(QStringLiteral("Damaged table definition"));
    return TableDef::fromJson(doc.object());
}

Status Database::writeDef(const QString &schema, const TableDef &def)
{
    endHeldRead();
    const QByteArray json = QJsonDocument(def.toJson()).toJson(QJsonDocument::Compact);
    sqlite3_stmt *stmt = nullptr;
    // INSERT OR REPLACE on the key column overwrites the earlier 'def' row.
    const QString sql = QStringLiteral("INSERT OR REPLACE INTO %1.%2(key, value) VALUES ('def', ?)")
                            .arg(quoteIdent(schema), kMetaTable);
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
        return lastError(QString());
    sqlite3_bind_text(stmt, 1, json.constData(), json.size(), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? Status() : Status(lastError(QStringLiteral("table definition")));
}

Result<TableDef> Database::tableDef(const QString &table)
{
    auto schema = attach(table);
    if (!schema)
        return schema.error();
    return readDef(*schema);
}

Status Database::createSqliteTable(const QString &schema, const QString &tableName, const TableDef &def)
{
    return rawExec(createTableSql(schema, tableName, def));
}

Status Database::createSqliteIndexes(const QString &schema, const TableDef &def)
{
    // Indexes are made one by one; the first failure stops and returns.
    for (const IndexDef &ix : def.indexes)
        KL_TRY(rawExec(createIndexSql(schema, def.name, ix)));
    return Status();
}

Status Database::upgradeCollation(const QString &schema)
{
    // Files of earlier releases built case-insensitive indexes as NOCASE,
    // which SQLite's own tools read in another order. They are built again
    // under the engine's collation name; the rows stay as they are.
    if (m_readOnly)
        return Status();
    QStringList tables, indexes;
    {
        sqlite3_stmt *stmt = nullptr;
        // sqlite_master rows whose CREATE text contains COLLATE NOCASE: a table when its own
        // columns or key carry it, an index otherwise.
        const QString sql = QStringLiteral("SELECT type, name FROM %1.sqlite_master "
                                           "WHERE type IN ('table', 'index') AND sql LIKE '%COLLATE NOCASE%'")
                                .arg(quoteIdent(schema));
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
            return lastError(sql);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const QString name
                = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)));
            (qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)), "table") == 0 ? tables
                                                                                                 : indexes)
                .append(name);
        }
        sqlite3_finalize(stmt);
    }
    if (tables.isEmpty() && indexes.isEmpty())
        return Status();
    auto def = readDef(schema);
    if (!def)
        return def.status();
    // Such a table is rebuilt whole, each column copied from itself; restructure also makes every
    // index again, so the index branch is not needed.
    if (!tables.isEmpty()) {
        // A case-insensitive primary key sits in the table itself.
        QStringList sources;
        for (const ColumnDef &c : def->columns)
            sources.append(c.name);
        return restructure(def->name, *def, sources);
    }
    clearCache();
    Transaction tx(*this);
    KL_TRY(tx.status());
    // Only indexes whose SQLite name is among the NOCASE ones are dropped and made again under the
    // engine's collation.
    for (const IndexDef &ix : std::as_const(def->indexes)) {
        if (!indexes.contains(sqliteIndexName(ix), Qt::CaseInsensitive))
            continue;
        KL_TRY(rawExec(
            QStringLiteral("DROP INDEX %1.%2").arg(quoteIdent(schema), quoteIdent(sqliteIndexName(ix)))));
        KL_TRY(rawExec(createIndexSql(schema, def->name, ix)));
    }
    return tx.commit();
}

Status Database::createTable(const TableDef &defIn)
{
    if (!m_db)
        return engineError(QStringLiteral("No dataset connection"));
    KL_TRY(checkTableName(defIn.name));
    noticeNewFile(defIn.name);
    // Refused only when the file is on disk; a known name whose file has gone is made again.
    if (findFile(defIn.name) && QFileInfo::exists(tableFilePath(defIn.name)))
        return engineError(QStringLiteral("Table %1 already exists").arg(defIn.name));
    TableDef def = defIn;
    def.primary.name.clear();
    // The file goes straight into the folder; checkTableName has already kept separators and dots
    // out of the name.
    const QString path = m_folder + QLatin1Char('/') + def.name + kTableSuffix;
    // The file is made exclusively: only a file this call made may be
    // removed again when anything fails, never one another program made.
    {
        QFile made(path);
        // NewOnly makes the open fail when the file exists, so of two programs creating the same
        // table only one succeeds.
        if (!made.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(path)) {
                (void)rescan();
                return engineError(QStringLiteral("Table %1 already exists").arg(defIn.name));
            }
            return Error(
                Error::Code::File, QStringLiteral("Unable to create %1: %2").arg(path, made.errorString()));
        }
    }
    TableFile f;
    f.name = def.name;
    f.path = path;
    // A slot is freed before the new file is added, since it needs an attachment of its own.
    if (m_attached >= kMaxAttached) {
        if (Status s = detachLeastUsed(); !s.ok()) {
            QFile::remove(path);
            return s;
        }
    }
    // The new file is attached, filled in one transaction, and removed
    // again when anything fails.
    m_files.append(f);
    TableFile &added = m_files.last();
    const QString schema = schemaNameFor(def.name);
    // Attaching the empty file made above lets SQLite lay it out as a database.
    Status s = rawExec(QStringLiteral("ATTACH DATABASE %1 AS %2").arg(quoteText(path), quoteIdent(schema)));
    if (s.ok()) {
        added.schema = schema;
        ++m_attached;
        // A page size takes effect only before anything is written into the file, so it is set
        // straight after attaching.
        s = rawExec(QStringLiteral("PRAGMA %1.page_size=%2").arg(quoteIdent(schema), kNewFilePageSize));
    }
    if (s.ok()) {
        // Meta table, format row, table, indexes and definition are written in one transaction, so
        // a failure leaves no half-made table behind.
        Transaction tx(*this);
        s = tx.status();
        if (s.ok())
            s = rawExec(QStringLiteral("CREATE TABLE %1.%2 (key TEXT PRIMARY KEY, value TEXT)")
                            .arg(quoteIdent(schema), kMetaTable));
        if (s.ok())
            s = rawExec(QStringLiteral("INSERT INTO %1.%2 VALUES ('format', %3)")
                            .arg(quoteIdent(schema), kMetaTable, quoteText(QLatin1String(kFormatVersion))));
        if (s.ok())
            s = createSqliteTable(schema, def.name, def);
        if (s.ok())
            s = createSqliteIndexes(schema, def);
        if (s.ok())
            s = writeDef(schema, def);
        if (s.ok())
            s = tx.commit();
    }
    if (!s.ok()) {
        // On any failure the entry is forgotten: detached if attached, dropped from the list and
        // its file deleted.
        forgetCreatedFile(path);
        return s;
    }
    // Inside an outer transaction the table exists only once that commits.
    if (!m_created.isEmpty())
        m_created.last().append(path);
    added.lastUse = ++m_useCounter;
    emit tableChanged(def.name);
    return Status();
}

Status Database::checkTableName(const QString &table)
{
    // A table name becomes a file name in the dataset folder: nothing in it
    // may lead anywhere else.
    bool plain = !table.isEmpty() && table.size() <= 128;
    for (QChar c : table)
        plain = plain && (c.isLetterOrNumber() || c == QLatin1Char('_'));
    if (!plain)
        return Error(Error::Code::Invalid,
            QStringLiteral("\"%1\" is not a valid table name: use letters, digits and underscores only")
                .arg(table));
    return Status();
}

void Database::noticeNewFile(const QString &table)
{
    // Another program (a second window, klcli, the synchronization) may
    // have made the table's file since this folder was read.
    if (findFile(table) || !m_db)
        return;
    const QFileInfoList entries = QDir(m_folder).entryInfoList(QDir::Files);
    for (const QFileInfo &e : entries) {
        // Compared without case, as table names are found everywhere else.
        if (e.fileName().compare(table + kTableSuffix, Qt::CaseInsensitive) == 0) {
            (void)rescan();
            return;
        }
    }
}

Status Database::dropTable(const QString &table)
{
    TableFile *f = findFile(table);
    if (!f)
        return Error(Error::Code::NotFound, QStringLiteral("Table %1 does not exist").arg(table));
    // Refused inside a transaction because the file is deleted at once and could not come back on
    // a rollback.
    if (m_depth > 0)
        return engineError(QStringLiteral("A table cannot be deleted within a transaction"));
    if (m_readOnly)
        return readOnlyError();
    clearCache();
    const QString path = f->path;
    // Main cannot be detached: the connection closes, the file is deleted and the folder opens
    // again with another file as main.
    if (f->schema == QLatin1String("main")) {
        const QString folder = m_folder;
        close();
        if (!QFile::remove(path))
            return Error(Error::Code::File, QStringLiteral("Unable to delete %1").arg(path));
        return open(folder);
    }
    if (!f->schema.isEmpty()) {
        KL_TRY(rawExec(QStringLiteral("DETACH DATABASE %1").arg(quoteIdent(f->schema))));
        --m_attached;
    }
    // Every entry with this path leaves the list before the file is deleted.
    m_files.removeIf([&](const TableFile &x) { return x.path == path; });
    if (!QFile::remove(path))
        return Error(Error::Code::File, QStringLiteral("Unable to delete %1").arg(path));
    emit tableChanged(table);
    return Status();
}

Status Database::restructure(const QString &table, const TableDef &newDefIn, const QStringList &sourceColumns)
{
    auto schema = attach(table);
    if (!schema)
        return schema.status();
    auto oldDef = readDef(*schema);
    if (!oldDef)
        return oldDef.status();
    TableDef newDef = newDefIn;
    newDef.name = oldDef->name;
    // The new table is built as "<name>$new" beside the old one and renamed into its place once
    // the old one is dropped.
    const QString tmp = oldDef->name + QStringLiteral("$new");
    QStringList targets, sources;
    for (int i = 0; i < newDef.columns.size(); ++i) {
        // sourceColumns[i] names the old column that new column i takes its values from; an empty
        // or missing entry, as for an added column, leaves the new column NULL.
        const QString src = sourceColumns.value(i);
        if (src.isEmpty())
            continue;
        const ColumnDef *old = oldDef->column(src);
        if (!old)
            return engineError(QStringLiteral("Unknown column %1 in table %2").arg(src, table));
        targets.append(quoteIdent(newDef.columns[i].name));
        // The value is copied as it is when the type stays and the size does not shrink; otherwise
        // it is converted, so VarChar 40 to VarChar 20 goes through substr.
        sources.append(old->type == newDef.columns[i].type && old->size <= newDef.columns[i].size
                ? quoteIdent(old->name)
                : convertedColumn(newDef.columns[i], old->name));
    }
    // Without a rowid alias the rowid is copied explicitly so every row keeps its identifier; with
    // one, the key column carries it across.
    if (!isRowidAlias(newDef)) {
        targets.prepend(QStringLiteral("rowid"));
        sources.prepend(QStringLiteral("rowid"));
    }
    clearCache();
    Transaction tx(*this);
    KL_TRY(tx.status());
    const QString q = quoteIdent(*schema);
    KL_TRY(createSqliteTable(*schema, tmp, newDef));
    // ORDER BY rowid keeps the rows in their old order in the new table.
    if (!targets.isEmpty())
        KL_TRY(rawExec(QStringLiteral("INSERT INTO %1.%2 (%3) SELECT %4 FROM %1.%5 ORDER BY rowid")
                           .arg(q, quoteIdent(tmp), targets.join(QStringLiteral(", ")),
                               sources.join(QStringLiteral(", ")), quoteIdent(oldDef->name))));
    // Dropping the old table also drops its indexes, which are made again below under their engine
    // names.
    KL_TRY(rawExec(QStringLiteral("DROP TABLE %1.%2").arg(q, quoteIdent(oldDef->name))));
    KL_TRY(rawExec(
        QStringLiteral("ALTER TABLE %1.%2 RENAME TO %3").arg(q, quoteIdent(tmp), quoteIdent(newDef.name))));
    KL_TRY(createSqliteIndexes(*schema, newDef));
    KL_TRY(writeDef(*schema, newDef));
    KL_TRY(tx.commit());
    emit tableChanged(newDef.name);
    return Status();
}

Status Database::setUserVersion(const QString &table, int major, int minor)
{
    auto def = tableDef(table);
    if (!def)
        return def.status();
    def->userMajor = major;
    def->userMinor = minor;
    // attach() succeeds here, as tableDef has just attached the table.
    return writeDef(*attach(table), *def);
}

Result<QString> Database::formatVersion(const QString &table)
{
    auto schema = attach(table);
    if (!schema)
        return schema.error();
    // An ordinary query through query(), so the meta table is named with its schema.
    auto r = query(
        QStringLiteral("SELECT value FROM %1.%2 WHERE key='format'").arg(quoteIdent(*schema), kMetaTable));
    if (!r)
        return r.error();
    if (r->isEmpty())
        return engineError(QStringLiteral("Table %1 has no format version").arg(table));
    return r->rows[0][0].toString();
}

Status Database::createIndex(const QString &table, const IndexDef &index, bool ifNotExists)
{
    auto def = tableDef(table);
    if (!def)
        return def.status();
    // The index is looked up by name in the stored definition, not in SQLite.
    if (def->indexOf(index.name) >= 0) {
        if (ifNotExists)
            return Status();
        return engineError(QStringLiteral("Index %1 already exists on table %2").arg(index.name, table));
    }
    for (const IndexColumn &c : index.columns)
        if (def->columnIndex(c.name) < 0)
            return engineError(QStringLiteral("Unknown column %1 in table %2").arg(c.name, table));
    const QString schema = *attach(table);
    Transaction tx(*this);
    KL_TRY(tx.status());
    // A copy of the definition holding only the new index lets createSqliteIndexes make that one
    // alone.
    TableDef one = *def;
    one.indexes = { index };
    KL_TRY(createSqliteIndexes(schema, one));
    def->indexes.append(index);
    KL_TRY(writeDef(schema, *def));
    return tx.commit();
}

Status Database::dropIndex(const QString &table, const QString &indexName, bool ifExists)
{
    auto def = tableDef(table);
    // With ifExists a missing table is no error either.
    if (!def)
        return ifExists && def.error().code == Error::Code::NotFound ? Status() : def.status();
    const int i = def->indexOf(indexName);
    if (i < 0) {
        if (ifExists)
            return Status();
        return engineError(QStringLiteral("Index %1 does not exist on table %2").arg(indexName, table));
    }
    const QString schema = *attach(table);
    // Cached statements are finalized first, since they may have been planned with this index.
    clearCache();
    Transaction tx(*this);
    KL_TRY(tx.status());
    KL_TRY(rawExec(QStringLiteral("DROP INDEX IF EXISTS %1.%2")
                       .arg(quoteIdent(schema), quoteIdent(sqliteIndexName(def->indexes[i])))));
    def->indexes.removeAt(i);
    KL_TRY(writeDef(schema, *def));
    return tx.commit();
}

Status Database::dropAllIndexes(const QString &table)
{
    auto def = tableDef(table);
    if (!def)
        return def.status();
    TableDef bare = *def;
    bare.indexes.clear();
    // Dropping the primary key too means the table is rebuilt without any index at all.
    bare.hasPrimary = false;
    bare.primary = IndexDef();
    QStringList sources;
    for (const ColumnDef &c : def->columns)
        sources.append(c.name);
    return restructure(table, bare, sources);
}

Result<RepairReport> Database::repairTable(
    const QString &table, bool forceIndexRebuild, const ProgressFunction &progress)
{
    endHeldRead();
    if (!m_db)
        return engineError(QStringLiteral("No dataset connection"));
    if (m_depth > 0)
        return engineError(QStringLiteral("A table cannot be repaired within a transaction"));
    if (!findFile(table))
        return Error(Error::Code::NotFound, QStringLiteral("Table %1 does not exist").arg(table));
    if (progress)
        progress(0);
    // A file marked broken gets one more try, since the mark may be stale (it was busy, or has
    // been replaced). If it fails again it is read on its own: a busy file is reported, anything
    // else is moved aside.
    if (TableFile *f = findFile(table); f->broken) {
        // It may read again: it was in use, or has been replaced since.
        f->broken = false;
        (void)attach(table);
        f = findFile(table);
        if (f && f->broken) {
            FileConnection probe;
            KL_TRY(probe.open(f->path, SQLITE_OPEN_READONLY));
            if (!probe.exec(QStringLiteral("SELECT value FROM %1").arg(kMetaTable)).ok()
                && (sqlite3_errcode(probe.handle()) & 0xff) == SQLITE_BUSY) {
                return Error(Error::Code::File,
                    QStringLiteral("The file %1 is in use by another program; try again "
                                   "when it has finished")
                        .arg(QDir::toNativeSeparators(f->path)));
            }
            probe.close();
            return setAside(table);
        }
    }
    auto schema = attach(table);
    if (!schema)
        return schema.error();
    auto def = readDef(*schema);
    if (!def)
        return def.error();
    const QString path = tableFilePath(table);
    FileConnection check;
    KL_TRY(check.open(path, SQLITE_OPEN_READONLY));
    // The check runs on a separate read-only connection, leaving the dataset connection's
    // attachment alone.
    const bool sound = isSound(check);
    check.close();
    if (progress)
        progress(30);
    RepairReport report;
    // A sound file is left as it is; REINDEX runs only when asked for.
    if (sound) {
        if (forceIndexRebuild) {
            clearCache();
            KL_TRY(rawExec(QStringLiteral("REINDEX %1.%2").arg(quoteIdent(*schema), quoteIdent(def->name))));
        }
    } else {
        if (m_readOnly)
            return readOnlyError();
        // The damaged file is only read: the rows are copied into a new file
        // beside it, which replaces it once it is complete and sound.
        const QString newPath = path + QStringLiteral(".rebuild");
        auto lost = copyIntoNewFile(*findFile(table), *def, newPath);
        if (progress)
            progress(80);
        // The swap happens only when the copy succeeded; otherwise the copy's error is returned,
        // after the partial files are deleted.
        Status replaced = lost ? replaceTableFile(table, newPath) : lost.status();
        if (!replaced.ok()) {
            QFile::remove(newPath);
            QFile::remove(newPath + QStringLiteral("-journal"));
            return replaced.error();
        }
        report.rebuilt = true;
        // rowsLost of -1 means the loss could not be counted.
        report.rowsLost = *lost;
        emit tableChanged(def->name);
    }
    if (progress)
        progress(100);
    return report;
}

Result<qint64> Database::copyIntoNewFile(const TableFile &f, const TableDef &def, const QString &newPath)
{
    // Leftovers of an earlier attempt are deleted first.
    QFile::remove(newPath);
    QFile::remove(newPath + QStringLiteral("-journal"));
    FileConnection in, out;
    KL_TRY(in.open(f.path, SQLITE_OPEN_READONLY));
    KL_TRY(out.open(newPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
    KL_TRY(out.exec(QStringLiteral("PRAGMA page_size=%1").arg(kNewFilePageSize)));
    // Finalizes its statement on every way out, each KL_TRY return included.
    struct Statement
    {
        sqlite3_stmt *s = nullptr;
        ~Statement() { sqlite3_finalize(s); }
    };
    auto prepare = [](FileConnection &c, Statement &st, const QString &sql) -> Status {
        if (sqlite3_prepare_v2(c.handle(), sql.toUtf8().constData(), -1, &st.s, nullptr) != SQLITE_OK)
            return c.error(sql);
        return Status();
    };
    const QString main = QStringLiteral("main");
    const QString table = quoteIdent(def.name);
    KL_TRY(out.exec(QStringLiteral("BEGIN")));
    KL_TRY(out.exec(QStringLiteral("CREATE TABLE %1 (key TEXT PRIMARY KEY, value TEXT)").arg(kMetaTable)));
    {
        // The engine's own entries as they were, where they can be read.
        Statement from, to;
        KL_TRY(prepare(
            out, to, QStringLiteral("INSERT OR REPLACE INTO %1 (key, value) VALUES (?, ?)").arg(kMetaTable)));
        // The old meta rows are copied where they can be read; a file whose meta table cannot be
        // read still gets the definition and format rows below.
        if (prepare(in, from, QStringLiteral("SELECT key, value FROM %1").arg(kMetaTable)).ok()) {
            while (sqlite3_step(from.s) == SQLITE_ROW) {
                sqlite3_bind_value(to.s, 1, sqlite3_column_value(from.s, 0));
                sqlite3_bind_value(to.s, 2, sqlite3_column_value(from.s, 1));
                if (sqlite3_step(to.s) != SQLITE_DONE)
                    return out.error(kMetaTable);
                sqlite3_reset(to.s);
            }
        }
        // The definition is written from def, replacing any 'def' row copied above.
        const QByteArray json = QJsonDocument(def.toJson()).toJson(QJsonDocument::Compact);
        sqlite3_reset(to.s);
        sqlite3_bind_text(to.s, 1, "def", -1, SQLITE_STATIC);
        sqlite3_bind_text(to.s, 2, json.constData(), json.size(), SQLITE_TRANSIENT);
        if (sqlite3_step(to.s) != SQLITE_DONE)
            return out.error(kMetaTable);
        // OR IGNORE keeps the old file's format row when one was copied.
        KL_TRY(out.exec(QStringLiteral("INSERT OR IGNORE INTO %1 VALUES ('format', %2)")
                            .arg(kMetaTable, quoteText(QLatin1String(kFormatVersion)))));
    }
    KL_TRY(out.exec(createTableSql(main, def.name, def)));

    QStringList cols, marks;
    const bool alias = isRowidAlias(def);
    // Without a rowid alias the rowid is the first target column, so row identifiers survive; with
    // one the key column carries them.
    if (!alias)
        cols.append(QStringLiteral("rowid"));
    for (const ColumnDef &c : def.columns)
        cols.append(quoteIdent(c.name));
    for (int i = 0; i < cols.size(); ++i)
        marks.append(QStringLiteral("?"));
    // Column 0 of both reads is the rowid; the copied values follow.
    const QString values = alias ? cols.join(QStringLiteral(", ")) : cols.mid(1).join(QStringLiteral(", "));
    Statement scan, one, insert;
    KL_TRY(prepare(
        in, scan, QStringLiteral("SELECT rowid, %1 FROM %2 NOT INDEXED ORDER BY rowid").arg(values, table)));
    KL_TRY(prepare(
        in, one, QStringLiteral("SELECT rowid, %1 FROM %2 NOT INDEXED WHERE rowid = ?").arg(values, table)));
    KL_TRY(prepare(out, insert,
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))));
    // copyRow binds every column from `first` on: with an alias column 0 (the rowid) is skipped,
    // because the key column repeats it; without one the rowid is bound first.
    const int first = alias ? 1 : 0;
    auto copyRow = [&](sqlite3_stmt *from) -> Status {
        for (int i = first; i < sqlite3_column_count(from); ++i)
            sqlite3_bind_value(insert.s, i - first + 1, sqlite3_column_value(from, i));
        const int rc = sqlite3_step(insert.s);
        sqlite3_reset(insert.s);
        return rc == SQLITE_DONE ? Status() : Status(out.error(def.name));
    };

    QSet<qint64> copied;
    int rc;
    while ((rc = sqlite3_step(scan.s)) == SQLITE_ROW) {
        KL_TRY(copyRow(scan.s));
        // Each copied row's identifier is noted so that the recovery below looks only for rows not
        // yet copied.
        copied.insert(sqlite3_column_int64(scan.s, 0));
    }
    qint64 lost = 0;
    // A scan ending without SQLITE_DONE has run into damaged data.
    if (rc != SQLITE_DONE) {
        // The scan stopped at damaged data. The rows past it are looked up
        // one by one by the identifiers the indexes still hold.
        QSet<qint64> listed;
        bool complete = false;
        auto names = in.column(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = %1")
                .arg(quoteText(def.name)));
        // Every index that can be read adds its rowids to one set; an index read to its end marks
        // the set complete.
        for (const QString &name : names.valueOr({})) {
            Statement ids;
            if (!prepare(in, ids,
                    QStringLiteral("SELECT rowid FROM %1 INDEXED BY %2").arg(table, quoteIdent(name)))
                     .ok())
                continue;
            int step;
            while ((step = sqlite3_step(ids.s)) == SQLITE_ROW)
                listed.insert(sqlite3_column_int64(ids.s, 0));
            complete = complete || step == SQLITE_DONE;
        }
        QList<qint64> missing;
        for (qint64 id : std::as_const(listed))
            if (!copied.contains(id))
                missing.append(id);
        std::sort(missing.begin(), missing.end());
        // Missing rows are fetched by rowid in ascending order; a row whose read fails counts as
        // lost.
        for (qint64 id : std::as_const(missing)) {
            sqlite3_reset(one.s);
            sqlite3_bind_int64(one.s, 1, id);
            const int found = sqlite3_step(one.s);
            if (found == SQLITE_ROW)
                KL_TRY(copyRow(one.s));
            else if (found != SQLITE_DONE)
                ++lost; // SQLITE_DONE: the index named a row that was already gone
        }
        // When no index could be read to its end, rows no index names may be gone as well, so the
        // loss is reported as -1 rather than as a count.
        if (!complete)
            lost = -1;
    }
    // An AUTOINC table goes on counting where it was, not after its last row.
    if (auto seq = in.column(
            QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = %1").arg(quoteText(def.name)));
        seq && !seq->isEmpty()) {
        // The counter set by the inserts is replaced by the old one: with an old seq of 120 and 97
        // as the last surviving row, new rows go on from 121.
        KL_TRY(
            out.exec(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = %1").arg(quoteText(def.name))));
        KL_TRY(out.exec(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (%1, %2)")
                            .arg(quoteText(def.name))
                            .arg(seq->constFirst().toLongLong())));
    }
    // Indexes are built after the rows are in, inside the same transaction.
    for (const IndexDef &ix : def.indexes)
        KL_TRY(out.exec(createIndexSql(main, def.name, ix)));
    KL_TRY(out.exec(QStringLiteral("COMMIT")));
    // The finished file is checked before it may replace anything.
    if (!isSound(out))
        return engineError(
            QStringLiteral("The rebuilt file of table %1 did not check out sound").arg(def.name));
    out.close();
    in.close();
    // The new file takes the old one's permissions.
    QFile::setPermissions(newPath, QFile::permissions(f.path));
    return lost;
}

Status Database::replaceTableFile(const QString &table, const QString &newPath)
{
    TableFile *f = findFile(table);
    const QString path = f->path;
    clearCache();
    if (f->schema == QLatin1String("main")) {
        // Main cannot be detached: the whole connection closes around the swap.
        const QString folder = m_folder;
        close();
        // The rename's result is returned when the reopen works; a failed reopen is returned in
        // its place.
        const Status moved = renameOver(newPath, path);
        KL_TRY(open(folder));
        return moved;
    }
    // Any other file is detached, swapped and attached again; attaching reads the new definition
    // and marks the file broken if it cannot.
    if (!f->schema.isEmpty()) {
        KL_TRY(rawExec(QStringLiteral("DETACH DATABASE %1").arg(quoteIdent(f->schema))));
        f->schema.clear();
        --m_attached;
    }
    const Status moved = renameOver(newPath, path);
    KL_TRY(attachFile(*f));
    return moved;
}

Result<RepairReport> Database::setAside(const QString &table)
{
    if (m_readOnly)
        return readOnlyError();
    TableFile *f = findFile(table);
    const QString path = f->path;
    // Kept under a name the folder scan passes over, never deleted.
    QString target = path + QStringLiteral(".damaged");
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".damaged%1").arg(n);
    KL_TRY(renameOver(path, target));
    const QString name = f->name;
    m_files.removeIf([&](const TableFile &x) { return x.path == path; });
    emit tableChanged(name);
    RepairReport report;
    // -1: every row of the table is out of use until the kept file is dealt with.
    report.rowsLost = -1;
    report.keptAs = target;
    return report;
}

Status Database::optimizeTable(const QString &table, const ProgressFunction &progress)
{
    endHeldRead();
    auto schema = attach(table);
    if (!schema)
        return schema.status();
    if (m_depth > 0)
        return engineError(QStringLiteral("A table cannot be optimized within a transaction"));
    if (m_readOnly)
        return readOnlyError();
    if (progress)
        progress(0);
    // VACUUM of an attached file attaches one more database, which a
    // dataset connection holding every table does not have to spare.
    clearCache();
    FileConnection file;
    KL_TRY(file.open(tableFilePath(table), SQLITE_OPEN_READWRITE));
    // VACUUM rewrites the whole file compactly; it waits at most the two-second busy timeout for
    // other connections.
    KL_TRY(file.exec(QStringLiteral("VACUUM")));
    file.close();
    if (progress)
        progress(100);
    return Status();
}

Status Database::execParsed(const ParsedStatement &st, qint64 *changed)
{
    *changed = 0;
    switch (st.kind) {
    case ParsedStatement::Kind::CreateTable:
        // A file another program made since the last scan is taken in first, so the existence
        // check sees it.
        noticeNewFile(st.table);
        if (tableExists(st.table)) {
            if (st.ifExists)
                return Status();
            return engineError(QStringLiteral("Table %1 already exists").arg(st.table));
        }
        // A broken file of that name is reported as damaged rather than made again.
        if (const TableFile *f = findFile(st.table); f && f->broken)
            return damagedFileError(*f);
        if (m_readOnly)
            return readOnlyError();
        return createTable(st.tableDef);
    case ParsedStatement::Kind::CreateIndex:
        if (!tableExists(st.table))
            return Error(Error::Code::NotFound, QStringLiteral("Table %1 does not exist").arg(st.table));
        return createIndex(st.table, st.index, st.ifExists);
    case ParsedStatement::Kind::DropIndex:
        if (!tableExists(st.table))
            return st.ifExists ? Status()
                               : Status(Error(Error::Code::NotFound,
                                   QStringLiteral("Table %1 does not exist").arg(st.table)));
        // DROP INDEX PRIMARY is carried out as an alteration dropping the primary key, which
        // rebuilds the table.
        if (st.index.name.compare(QLatin1String("PRIMARY"), Qt::CaseInsensitive) == 0) {
            ParsedStatement alter;
            alter.kind = ParsedStatement::Kind::AlterTable;
            alter.table = st.table;
            AlterItem drop;
            drop.kind = AlterItem::Kind::DropPrimary;
            alter.alterItems.append(drop);
            return alterTable(alter);
        }
        return dropIndex(st.table, st.index.name, st.ifExists);
    case ParsedStatement::Kind::DropTable:
        if (!tableExists(st.table))
            return st.ifExists ? Status()
                               : Status(Error(Error::Code::NotFound,
                                   QStringLiteral("Table %1 does not exist").arg(st.table)));
        return dropTable(st.table);
    case ParsedStatement::Kind::AlterTable:
        return alterTable(st);
    case ParsedStatement::Kind::RepairTable: {
        // A file that cannot be read as a table is the repair's to deal with.
        const QString path = tableFilePath(st.table);
        if (path.isEmpty() || !QFileInfo::exists(path))
            return st.ifExists ? Status()
                               : Status(Error(Error::Code::NotFound,
                                   QStringLiteral("Table %1 does not exist").arg(st.table)));
        auto report = repairTable(st.table, st.forceIndexRebuild);
        if (!report)
            return report.status();
        *changed = std::max<qint64>(report->rowsLost, 0);
        return Status();
    }
    case ParsedStatement::Kind::OptimizeTable:
        if (!tableExists(st.table))
            return st.ifExists ? Status()
                               : Status(Error(Error::Code::NotFound,
                                   QStringLiteral("Table %1 does not exist").arg(st.table)));
        return optimizeTable(st.table);
    default:
        break;
    }
    return engineError(QStringLiteral("Unsupported statement: %1").arg(st.sql));
}

Status Database::alterTable(const ParsedStatement &st)
{
    auto current = tableDef(st.table);
    if (!current)
        return current.status();
    TableDef def = *current;
    // For each column of def, the old column it takes its values from.
    QStringList sources;
    for (const ColumnDef &c : def.columns)
        sources.append(c.name);
    bool rebuild = false;
    // A rename is carried into the primary key and every index, so they keep naming the column.
    auto renameInIndexes = [&](const QString &from, const QString &to) {
        auto fix = [&](IndexDef &ix) {
            for (IndexColumn &c : ix.columns)
                if (c.name.compare(from, Qt::CaseInsensitive) == 0)
                    c.name = to;
        };
        fix(def.primary);
        for (IndexDef &ix : def.indexes)
            fix(ix);
    };
    auto usesColumn = [](const IndexDef &ix, const QString &col) {
        for (const IndexColumn &c : ix.columns)
            if (c.name.compare(col, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };

    for (const AlterItem &item : st.alterItems) {
        const int at = def.columnIndex(item.column);
        switch (item.kind) {
        case AlterItem::Kind::AddColumn: {
            if (at >= 0) {
                if (item.ifExists)
                    continue;
                return engineError(
                    QStringLiteral("Column %1 already exists in table %2").arg(item.column, st.table));
            }
            // position counts from 1: 1 puts the column first, 0 appends, and a position past the
            // end appends too.
            const int pos = item.position > 0 ? std::min<int>(item.position - 1, def.columns.size())
                                              : def.columns.size();
            def.columns.insert(pos, item.def);
            sources.insert(pos, QString());
            rebuild = true;
            break;
        }
        case AlterItem::Kind::DropColumn:
            if (at < 0) {
                if (item.ifExists)
                    continue;
                return engineError(
                    QStringLiteral("Unknown column %1 in table %2").arg(item.column, st.table));
            }
            def.columns.removeAt(at);
            sources.removeAt(at);
            // Dropping a column drops every index using it, and the primary key as well when it
            // uses it.
            def.indexes.removeIf([&](const IndexDef &ix) { return usesColumn(ix, item.column); });
            if (def.hasPrimary && usesColumn(def.primary, item.column)) {
                def.hasPrimary = false;
                def.primary = IndexDef();
            }
            rebuild = true;
            break;
        case AlterItem::Kind::Redefine: {
            if (at < 0) {
                if (item.ifExists)
                    continue;
                return engineError(
                    QStringLiteral("Unknown column %1 in table %2").arg(item.column, st.table));
            }
            ColumnDef &col = def.columns[at];
            if (!item.newName.isEmpty()) {
                const int clash = def.columnIndex(item.newName);
                // Renaming a column to its own name in another case passes; only a different
                // column of that name clashes.
                if (clash >= 0 && clash != at)
                    return engineError(
                        QStringLiteral("Column %1 already exists in table %2").arg(item.newName, st.table));
                renameInIndexes(col.name, item.newName);
                col.name = item.newName;
            }
            if (item.hasType) {
                // A new type keeps the old description unless the new definition gives one.
                const QString keep = col.description;
                col.type = item.def.type;
                col.size = item.def.size;
                col.description = item.def.description.isEmpty() ? keep : item.def.description;
            }
            rebuild = true;
            break;
        }
        case AlterItem::Kind::AddPrimary:
            if (def.hasPrimary)
                return engineError(QStringLiteral("Table %1 already has a primary index").arg(st.table));
            for (const IndexColumn &c : item.primary.columns)
                if (def.columnIndex(c.name) < 0)
                    return engineError(QStringLiteral("Unknown column %1 in table %2").arg(c.name, st.table));
            def.hasPrimary = true;
            def.primary = item.primary;
            rebuild = true;
            break;
        case AlterItem::Kind::DropPrimary:
            def.hasPrimary = false;
            def.primary = IndexDef();
            rebuild = true;
            break;
        }
    }
    if (st.setMajor)
        def.userMajor = st.userMajor;
    if (st.setMinor)
        def.userMinor = st.userMinor;
    // Any edit of columns or keys rebuilds the table once, after every item is applied, so several
    // items cost one copy.
    if (rebuild)
        return restructure(st.table, def, sources);
    // "ADD IF NOT EXISTS" of a column that is there changes nothing, and
    // opening a dataset that needs no upgrade writes nothing.
    if (def.userMajor == current->userMajor && def.userMinor == current->userMinor)
        return Status();
    // attach() succeeds here, as tableDef attached the table at the start.
    return writeDef(*attach(st.table), def);
}

Status copyTableFile(const QString &source, const QString &dest)
{
    const auto failed = [&](sqlite3 *db, const QString &path) {
        return engineError(
            QStringLiteral("Unable to copy %1: %2")
                .arg(QDir::toNativeSeparators(path),
                    db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory")));
    };
    // Read-write, so that a hot journal can be rolled back; a file that
    // cannot be written is read as it stands, which SQLite refuses only when
    // a journal would have to be played.
    const bool writable = isWritable(source) && isWritable(QFileInfo(source).absolutePath());
    sqlite3 *from = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(source).constData(), &from,
            writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, nullptr)
        != SQLITE_OK) {
        Status s = failed(from, source);
        sqlite3_close(from);
        return s;
    }
    sqlite3_busy_timeout(from, 2000);
    sqlite3 *to = nullptr;
    Status result;
    if (sqlite3_open_v2(
            QFile::encodeName(dest).constData(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        result = failed(to, dest);
    } else if (sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main"); !backup) {
        result = failed(to, source);
    } else {
        // -1 copies every page in one step into dest's main database.
        const int rc = sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
        // Anything other than SQLITE_DONE, a busy or locked source included, fails the copy.
        if (rc != SQLITE_DONE)
            result = failed(to, source);
    }
    sqlite3_close(to);
    sqlite3_close(from);
    // A failed copy leaves no partial file behind.
    if (!result.ok())
        QFile::remove(dest);
    return result;
}

} // namespace engine
