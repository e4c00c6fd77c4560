#pragma once

#include "engine/result.h"
#include "engine/schema.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace engine {

struct Token
{
    enum class Kind { Word, Quoted, String, Number, Param, Symbol };
    Kind kind = Kind::Symbol;
    QString text; // unquoted text for Quoted and String
    int pos = 0; // offset in the statement
    int len = 0;
};

// Splits SQL into tokens; comments are dropped. Fails on an unterminated
// string or quoted name.
Result<QList<Token>> tokenize(const QString &sql);

// Splits a script into statements at semicolons outside strings, quoted
// names and comments; empty statements are dropped.
QStringList splitStatements(const QString &script);

// One change of an ALTER TABLE statement.
struct AlterItem
{
    enum class Kind { AddColumn, DropColumn, Redefine, AddPrimary, DropPrimary };
    Kind kind = Kind::AddColumn;
    bool ifExists = false; // ADD IF NOT EXISTS, DROP IF EXISTS, REDEFINE IF EXISTS
    QString column; // the column named (for Redefine: the old name)
    QString newName; // Redefine with a new name
    bool hasType = false;
    ColumnDef def; // AddColumn, Redefine with a type
    int position = -1; // AddColumn ... AT n (1-based), -1 at the end
    IndexDef primary; // AddPrimary
};

// A statement of the dialect, parsed where the engine must carry it out
// itself; plain queries and data changes are only translated.
struct ParsedStatement
{
    enum class Kind {
        Query, // SELECT: translated text in sql
        Change, // INSERT, UPDATE, DELETE and anything else SQLite runs: translated text in sql
        CreateTable,
        CreateIndex,
        DropIndex,
        DropTable,
        AlterTable,
        RepairTable,
        OptimizeTable,
    };
    Kind kind = Kind::Change;
    QString sql; // translated SQL for Query and Change
    QString table;
    bool ifExists = false; // IF EXISTS / IF NOT EXISTS
    TableDef tableDef; // CreateTable
    IndexDef index; // CreateIndex, DropIndex (name)
    QList<AlterItem> alterItems;
    bool setMajor = false, setMinor = false;
    int userMajor = 0, userMinor = 0;
    bool forceIndexRebuild = false;
};

// Parses one statement. Dialect clauses SQLite has no form for are carried
// out by the engine; a clause the engine does not know is an error naming
// the statement, never silently dropped.
Result<ParsedStatement> parseStatement(const QString &sql);

// Moves a "TOP n" clause (after SELECT, or at the end of the statement) to
// SQLite's "LIMIT n". Other text is unchanged.
Result<QString> translateTop(const QString &sql);

} // namespace engine
