#pragma once

#include "engine/result.h"

#include <QStringList>

namespace engine {
class Field;
class Table;
} // namespace engine

// The values a field of a table object takes, for the choice lists of the
// Find and Filter dialogs. An engine error comes back with its text.

// The distinct non-null values of a stored column of the table, within the
// table's filter, as text: text columns in case-insensitive order, others
// in their own. A table without a connection gives none.
Result<QStringList> DistinctColumnValues(const engine::Table &table, const engine::Field &field);

// The values a lookup field can take: every non-empty result of its
// source, once each, in case-insensitive order (values differing only in
// case in their plain order). A field without a source, or a table without
// a connection, gives none.
Result<QStringList> LookupFieldValues(const engine::Table &table, const engine::Field &field);
