#pragma once

#include "core/exchange/delimitedtext.h"
#include "core/framework/filtercondition.h"
#include "engine/result.h"

#include <QList>
#include <QString>

class TdmSongs;

namespace engine {
class Table;
}

// The song export: the songs of a table object, in primary order and through
// its filter, as comma-separated text that the text import reads back.

// The file's columns: every data column of the table in its order, SONGID
// and UPDATED marked as not written (they still count for the comma rule).
QList<DelimitedColumn> SongExportColumns(const engine::Table &songs);

// What a filter on songs may name: the visible data columns with their
// display labels, as the condition builder offers them.
QList<FilterField> SongFilterFields(const engine::Table &songs);

// Reads a condition typed as text, for klcli:
//   CONDITION [and CONDITION ...] [or CONDITION [and ...] ...]
// where CONDITION is FIELD OPERATOR [VALUE [and VALUE]]. FIELD is a column
// name or display label; OPERATOR is = <> < <= > >= or the builder's words
// (equals, does not equal, contains, does not contain, begins with,
// is less than, ..., is empty, is not empty, is between / between); VALUE
// is one word or a text in single or double quotes (the quote doubled
// inside). "and" binds closer than "or". Values are checked against the
// column types when the expression is built, never pasted. Fails with
// Error::Code::Invalid and a message for the user.
Result<FilterCondition> FilterConditionFromText(const QString &text, const QList<FilterField> &fields);

// Sets the table's filter expression (an empty one shows every song) and
// primary order, and writes the header and one line per song to fileName
// through a temporary file, so a failed write leaves an old file whole.
// An empty file name is refused with "Please specify a filename". Gives
// the number of songs written.
Result<int> ExportSongs(engine::Table &songs, const QString &fileName, const QString &filterExpression);
// The same on a new songs table object with the condition's expression.
Result<int> ExportSongs(TdmSongs &songs, const QString &fileName, const FilterCondition &filter);
