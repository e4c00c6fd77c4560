#include "support/tablefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sqlite3.h>

namespace {

class PlainConnection
{
public:
    PlainConnection(const QString &path, int flags)
    {
        // sqlite3_open_v2 can hand back a handle even when it fails, and that handle must be
        // closed. Resetting m_db makes db() report the failure and error() say "cannot open".
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
        }
    }
    // sqlite3_close accepts a null pointer, so a failed open is fine here.
    ~PlainConnection() { sqlite3_close(m_db); }
    Q_DISABLE_COPY(PlainConnection)

    sqlite3 *db() const { return m_db; }
    QString error() const
    {
        return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("cannot open");
    }

private:
    sqlite3 *m_db = nullptr;
};

// Gives 0 when the query fails, because "error: ..." does not convert to a number.
int pageSize(const QString &path) { return plainValue(path, QStringLiteral("PRAGMA page_size")).toInt(); }

QByteArray readPage(const QString &path, int page)
{
    QFile f(path);
    const int size = pageSize(path);
    // Pages are numbered from 1. For example, with 4096-byte pages, page 3 starts at byte 8192.
    if (size <= 0 || !f.open(QIODevice::ReadOnly) || !f.seek(qint64(page - 1) * size))
        return QByteArray();
    return f.read(size);
}

// Reads width bytes starting at offset at as an unsigned big-endian number, the byte order of
// SQLite page headers. For example, bytes 0x01 0x02 give 258.
int bigEndian(const QByteArray &bytes, int at, int width)
{
    int value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

} // namespace

QString plainValue(const QString &path, const QString &sql)
{
    PlainConnection c(path, SQLITE_OPEN_READWRITE);
    if (!c.db())
        return QStringLiteral("error: ") + c.error();
    sqlite3_stmt *stmt = nullptr;
    // Only the first statement in sql is prepared, and only its first row is read.
    if (sqlite3_prepare_v2(c.db(), sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
        return QStringLiteral("error: ") + c.error();
    const int rc = sqlite3_step(stmt);
    QString value;
    // A NULL in the first column gives a null pointer, which reads as empty text. A statement that
    // returns no row also gives empty text.
    if (rc == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    else if (rc != SQLITE_DONE)
        value = QStringLiteral("error: ") + c.error();
    sqlite3_finalize(stmt);
    return value;
}

QString plainExec(const QString &path, const QString &sql)
{
    PlainConnection c(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!c.db())
        return c.error();
    // Unlike plainValue, sqlite3_exec runs every statement in sql.
    return sqlite3_exec(c.db(), sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK ? QString()
                                                                                                  : c.error();
}

int rootPage(const QString &path, const QString &objectName)
{
    // The name goes into the query between single quotes. An unknown name gives no row and
    // therefore page 0.
    return plainValue(
        path, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '%1'").arg(objectName))
        .toInt();
}

int firstLeafPage(const QString &path, const QString &table, int *rowsOnPage)
{
    const QByteArray root = readPage(path, rootPage(path, table));
    // 0x05: an interior table page; its first cell starts with the page
    // number of the leftmost child.
    if (root.size() < 16 || quint8(root.at(0)) != 0x05)
        return 0;
    // The interior page header is 12 bytes, so bytes 12–13 are the first cell pointer, giving the
    // first cell's offset. That cell's first 4 bytes are the child page number.
    const int page = bigEndian(root, bigEndian(root, 12, 2), 4);
    const QByteArray leaf = readPage(path, page);
    // 0x0d marks a leaf table page, and header bytes 3–4 hold its cell count, one cell per row. A
    // deeper tree whose leftmost child is itself interior also gives 0.
    if (leaf.size() < 8 || quint8(leaf.at(0)) != 0x0d)
        return 0;
    *rowsOnPage = bigEndian(leaf, 3, 2);
    return page;
}

bool zeroPage(const QString &path, int page)
{
    const int size = pageSize(path);
    QFile f(path);
    // Page 1 holds the file header and the schema root, so it is refused.
    if (page < 2 || size <= 0 || !f.open(QIODevice::ReadWrite) || !f.seek(qint64(page - 1) * size))
        return false;
    // Counts as done only when the whole page was written.
    return f.write(QByteArray(size, '\0')) == size;
}

bool setImmutable(const QString &folder, bool on)
{
    QStringList paths;
    // Only regular files directly inside the folder are included; subfolders are left alone.
    for (const QFileInfo &e : QDir(folder).entryInfoList(QDir::Files))
        paths.append(e.absoluteFilePath());
    // The folder last when locking, first when unlocking.
    if (on)
        paths.append(folder);
    else
        paths.prepend(folder);
    QProcess chattr;
    chattr.start(
        QStringLiteral("chattr"), QStringList { on ? QStringLiteral("+i") : QStringLiteral("-i") } + paths);
    // A missing chattr never starts, so waitForFinished() returns false.
    return chattr.waitForFinished() && chattr.exitStatus() == QProcess::NormalExit && chattr.exitCode() == 0;
}

bool copyWithHotJournal(const QString &path, const QString &sql, const QString &toFolder)
{
    PlainConnection c(path, SQLITE_OPEN_READWRITE);
    if (!c.db())
        return false;
    // A two-page cache forces SQLite to spill changed pages into the file before commit. The
    // transaction is left open, so the journal stays in place.
    const QByteArray script = "PRAGMA cache_size=2; BEGIN; " + sql.toUtf8();
    if (sqlite3_exec(c.db(), script.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    const QString name = QFileInfo(path).fileName();
    const QString journal = path + QStringLiteral("-journal");
    // An absent or empty journal has size 0, which means nothing spilled, and then nothing is
    // copied.
    const bool copied = QFileInfo(journal).size() > 0 && QFile::copy(path, QDir(toFolder).filePath(name))
        && QFile::copy(journal, QDir(toFolder).filePath(name + QStringLiteral("-journal")));
    // Rolled back whether or not copying worked, which leaves the original file as it was.
    sqlite3_exec(c.db(), "ROLLBACK", nullptr, nullptr, nullptr);
    return copied;
}
