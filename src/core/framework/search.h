#pragma once

#include "engine/result.h"

#include <QString>

namespace engine {
class Table;
}

// Text search over every text and memo column of a table object's records,
// hidden columns included: a record matches when one of its values contains
// the text, both converted to upper case by the system locale ("élan" finds
// "ÉLAN").
//
// The scan follows the table's current index order, range and filter. With
// fromNextRecord false it starts at the first record; with true at the
// record after the current one, going on from the first record after the
// last, so that the current record is looked at last. It stops at the first
// match and leaves the table on it: true. When nothing matches, or the text
// is empty, the table stays where it was: false. A record being edited or
// inserted is posted first (a failed post is the error). wrapped, when
// given, tells whether the match lies at or before the record the scan
// started after.
Result<bool> SearchRecords(
    engine::Table &table, const QString &text, bool fromNextRecord, bool *wrapped = nullptr);
