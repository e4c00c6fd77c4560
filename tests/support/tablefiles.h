#pragma once

#include <QByteArray>
#include <QString>

// Table files seen as another program sees them: through a plain SQLite
// connection without the engine's collations, and as raw pages on disk.

// The first value of the first row of sql on a plain connection to the file,
// as text; the SQLite error text (prefixed "error: ") when it fails.
QString plainValue(const QString &path, const QString &sql);
// Runs sql on a plain connection (making the file when it does not exist);
// gives the SQLite error text, empty on success.
QString plainExec(const QString &path, const QString &sql);

// The page an object (table or index, by its SQLite name) starts on.
int rootPage(const QString &path, const QString &objectName);
// The first leaf page of a table that spans several pages (its root is then
// an interior page); rowsOnPage receives how many rows that page holds.
// 0 when the table fits on one page.
int firstLeafPage(const QString &path, const QString &table, int *rowsOnPage);
// Overwrites one page of the file with zero bytes, as a failing disk might.
bool zeroPage(const QString &path, int page);
// Whether every file and the folder were made immutable (or mutable again);
// false where the system does not allow it (no chattr, no privilege).
bool setImmutable(const QString &folder, bool on);
// Copies the table file at path into toFolder as a process killed in the
// middle of a write leaves it: sql (which must change more pages than a tiny
// cache holds) runs in a transaction that spills into the file, the file and
// its hot journal are copied, and the transaction is rolled back. False when
// no journal came about.
bool copyWithHotJournal(const QString &path, const QString &sql, const QString &toFolder);
