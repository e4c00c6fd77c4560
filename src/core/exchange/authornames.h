#pragma once

#include <QString>
#include <QStringView>

// Author names between the stored AUTHOR form (names separated by "/", each
// free text or "Last, First") and the one-line lists other programs write.

// Splits text at each of separators and joins the trimmed names with "/".
// A name that holds ", " is split there too when every piece holds a blank
// ("Matt Redman, Beth Redman"); a piece without one ("Newton, John") shows a
// "Last, First" name, which stays whole. Empty names are left out.
QString authorFromList(QStringView text, QStringView separators);

// The stored names joined with separator, each name as stored.
QString authorToList(QStringView author, QStringView separator);
