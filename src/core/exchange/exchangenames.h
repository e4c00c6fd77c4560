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
