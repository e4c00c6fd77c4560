#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Author names between the exchange formats, which write people as
// "First Last", and the AUTHOR field, which stores "Last, First" names
// separated by "/".

// "John Newton" gives "Newton, John"; a name with a comma already, or of one
// word, stays as it is (trimmed).
QString storedPersonName(QStringView name);

// The AUTHOR text of several names as files write them; empty names are
// skipped and a name met twice is kept once.
QString storedAuthorNames(const QStringList &names);

// The names of an AUTHOR text in their display form ("First Last"), empty
// names skipped.
QStringList displayAuthorNames(QStringView author);

// One-line lists of names as some formats write them.

// Splits text at each of separators and joins the trimmed names with "/".
// A name that holds ", " is split there too when every piece holds a blank
// ("Matt Redman, Beth Redman"); a piece without one ("Newton, John") shows a
// "Last, First" name, which stays whole. Empty names are left out.
QString authorFromList(QStringView text, QStringView separators);

// The stored names joined with separator, each name as stored.
QString authorToList(QStringView author, QStringView separator);
