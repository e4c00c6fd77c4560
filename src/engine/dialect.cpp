/*
 * Turns SQL text into tokens and parsed statements: the engine's own table and index commands are
 * parsed in full, and other statements are passed on with a top-level TOP n rewritten into a
 * trailing LIMIT n. splitStatements cuts a script at semicolons outside quotes and comments.
 * parseStatement trims it, tokenizes it and dispatches on the first keyword to the CREATE, DROP,
 * ALTER, REPAIR and OPTIMIZE parsers, which walk a Parser cursor forward over the token list.
 * Transaction and attach statements are refused. Every failure goes through syntaxError, and
 * Parser::error adds the source text of the token where parsing stopped.
 */
#include "engine/dialect.h"

namespace engine {

namespace {

    // Only a letter or underscore starts a word, while digits and $ may only follow (isWordChar),
    // so "2x" becomes the number "2" followed by the word "x".
    bool isWordStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
    bool isWordChar(QChar c)
    {
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
    }

    // Every tokenizer and parser failure is built here with the Engine code, and the whole trimmed
    // statement is appended after the message.
    Error syntaxError(const QString &sql, const QString &what)
    {
        return Error(Error::Code::Engine, QStringLiteral("%1 in SQL statement: %2").arg(what, sql.trimmed()));
    }

    // A cursor over the tokens of one statement.
    class Parser
    {
    public:
        // The statement text is kept so that error() can quote a token as written, since
        // Token::text of a quoted token has its quotes removed and doubled closers collapsed.
        Parser(const QString &sql, QList<Token> tokens)
            : m_sql(sql)
            , m_tokens(std::move(tokens))
        {
        }

        // Every accessor below goes through peek, which returns null past the last token, so
        // running off the end reads as "no match" instead of an out-of-range access.
        bool atEnd() const { return m_pos >= m_tokens.size(); }
        void skip() { ++m_pos; }
        const Token *peek(int ahead = 0) const
        {
            return m_pos + ahead < m_tokens.size() ? &m_tokens[m_pos + ahead] : nullptr;
        }
        // The match is case-insensitive and applies only to Word tokens, so a quoted "CREATE" or a
        // string 'CREATE' is never taken as a keyword.
        bool isWord(const char *kw, int ahead = 0) const
        {
            const Token *t = peek(ahead);
            return t && t->kind == Token::Kind::Word
                && t->text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
        }
        bool isSymbol(const char *s) const
        {
            const Token *t = peek();
            return t && t->kind == Token::Kind::Symbol && t->text == QLatin1String(s);
        }
        // The cursor moves only on a match, which lets callers probe for optional words without
        // consuming anything when the probe fails.
        bool accept(const char *kw)
        {
            if (!isWord(kw))
                return false;
            ++m_pos;
            return true;
        }
        bool acceptSymbol(const char *s)
        {
            if (!isSymbol(s))
                return false;
            ++m_pos;
            return true;
        }
        // All or nothing: each word is checked ahead of the cursor without moving it, and the
        // cursor advances past the whole group only if every word matched. For "IF NOT x", {IF,
        // NOT, EXISTS} fails on x and the cursor stays on IF.
        bool acceptAll(std::initializer_list<const char *> kws)
        {
            int i = 0;
            for (const char *kw : kws)
                if (!isWord(kw, i++))
                    return false;
            m_pos += i;
            return true;
        }
        // On a mismatch nothing is consumed, and the error names the expected keyword and the
        // token found.
        Status expect(const char *kw)
        {
            if (accept(kw))
                return Status();
            return error(QStringLiteral("Expected %1").arg(QLatin1String(kw)));
        }
        Status expectSymbol(const char *s)
        {
            if (acceptSymbol(s))
                return Status();
            return error(QStringLiteral("Expected \"%1\"").arg(QLatin1String(s)));
        }
        // A name: a word or a quoted name.
        Result<QString> name()
        {
            // Any Word token qualifies, keywords included, so a column may be named like a
            // keyword; a single-quoted String token is not a name.
            const Token *t = peek();
            if (t && (t->kind == Token::Kind::Word || t->kind == Token::Kind::Quoted)) {
                ++m_pos;
                return t->text;
            }
            // The Status from error() is unwrapped to its Error so that it can become a failed
            // Result<QString>.
            return error(QStringLiteral("Expected a name")).error();
        }
        bool peekName() const
        {
            const Token *t = peek();
            return t && (t->kind == Token::Kind::Word || t->kind == Token::Kind::Quoted);
        }
        Result<int> integer()
        {
            const Token *t = peek();
            bool ok = false;
            // ok stays false when there is no token or it is not a Number, and QString::toInt also
            // rejects "1.5" and values outside int range, so those all fail without moving the
            // cursor.
            const int v = t && t->kind == Token::Kind::Number ? t->text.toInt(&ok) : 0;
            if (!ok)
                return error(QStringLiteral("Expected a number")).error();
            ++m_pos;
            return v;
        }
        // Only a single-quoted literal is accepted; its text is already unquoted, with ''
        // collapsed to a single quote.
        Result<QString> string()
        {
            const Token *t = peek();
            if (t && t->kind == Token::Kind::String) {
                ++m_pos;
                return t->text;
            }
            return error(QStringLiteral("Expected a text literal")).error();
        }
        // Only builds a Status and never moves the cursor, so it can report the token that failed
        // to match.
        Status error(const QString &what) const
        {
            const Token *t = peek();
            // The pos and len of the token cover its quotes, so the message shows the token
            // exactly as written; with no tokens left it says "at the end".
            const QString where = t ? QStringLiteral(" at \"%1\"").arg(m_sql.mid(t->pos, t->len))
                                    : QStringLiteral(" at the end");
            return syntaxError(m_sql, what + where);
        }

    private:
        QString m_sql;
        QList<Token> m_tokens;
        // Index of the next unread token. It only ever moves forward, and atEnd holds once it
        // reaches the token count.
        int m_pos = 0;
    };

    // A column type with its optional size: VARCHAR(50), CHAR(128), MEMO.
    Status parseColumnType(Parser &p, ColumnDef *col)
    {
        const Token *t = p.peek();
        // parseTypeName both recognizes the word and fills col->type. The check comes before
        // skip() so that a failed check reports the offending word.
        if (!t || t->kind != Token::Kind::Word || !parseTypeName(t->text, &col->type))
            return p.error(QStringLiteral("Expected a column type"));
        p.skip();
        // The size in parentheses is optional, and a second number after a comma must be an
        // integer but is discarded.
        if (p.acceptSymbol("(")) {
            auto n = p.integer();
            if (!n)
                return n.status();
            col->size = *n;
            if (p.acceptSymbol(",")) { // precision of a number type: accepted, not used
                auto scale = p.integer();
                if (!scale)
                    return scale.status();
            }
            KL_TRY(p.expectSymbol(")"));
        }
        // A VARCHAR or CHAR with a size not above zero gets size 1: "CHAR" with no size, or
        // "VARCHAR(0)", ends up with size 1. Other types keep their size as parsed.
        if ((col->type == ColumnType::VarChar || col->type == ColumnType::Char) && col->size <= 0)
            col->size = 1;
        return Status();
    }

    // Column options after the type: DESCRIPTION 'x', NULLABLE, NOT NULL,
    // DEFAULT literal, COMPRESS n. Only the description is kept.
    Status parseColumnOptions(Parser &p, ColumnDef *col)
    {
        // Options may come in any order and may repeat, and a later DESCRIPTION overwrites an
        // earlier one. NOT NULL is tried before a bare NULL; a NOT not followed by NULL matches
        // nothing and ends the loop.
        for (;;) {
            if (p.accept("DESCRIPTION")) {
                auto s = p.string();
                if (!s)
                    return s.status();
                col->description = *s;
            } else if (p.accept("NULLABLE") || p.acceptAll({ "NOT", "NULL" }) || p.accept("NULL")) {
            } else if (p.accept("DEFAULT")) {
                // DEFAULT consumes exactly one value token, after an optional minus sign, which
                // the tokenizer emits as a separate Symbol. "DEFAULT -5" skips "-" and "5", and
                // "DEFAULT 'x'" skips the string.
                if (p.atEnd())
                    return p.error(QStringLiteral("Expected a default value"));
                p.acceptSymbol("-");
                p.skip();
            } else if (p.accept("COMPRESS")) {
                auto n = p.integer();
                if (!n)
                    return n.status();
            } else {
                // The first word that is not an option ends the loop without being consumed, and
                // the caller decides whether it fits what comes next.
                return Status();
            }
        }
    }

    // "(col [ASC|DESC], ...)"
    Status parseIndexColumns(Parser &p, QList<IndexColumn> *cols)
    {
        // At least one column is required, so "()" fails at name(). Columns are separated by
        // commas and the list is closed by ")".
        KL_TRY(p.expectSymbol("("));
        do {
            auto n = p.name();
            if (!n)
                return n.status();
            IndexColumn c { *n, false };
            // DESC or DESCENDING marks the column descending, while ASC, ASCENDING or no word
            // leaves it ascending.
            if (p.accept("DESC") || p.accept("DESCENDING"))
                c.descending = true;
            else if (!p.accept("ASC"))
                p.accept("ASCENDING");
            cols->append(c);
        } while (p.acceptSymbol(","));
        return p.expectSymbol(")");
    }

    Status parseCompress(Parser &p, IndexDef *ix)
    {
        // COMPRESS is optional, but once it is present one of the four kinds must follow.
        if (!p.accept("COMPRESS"))
            return Status();
        for (const char *kind : { "NONE", "DUPBYTE", "TRAILBYTE", "FULL" }) {
            if (p.accept(kind)) {
                // The kind is stored in its uppercase constant spelling whatever case the
                // statement used, so "compress full" stores "FULL".
                ix->compression = QLatin1String(kind);
                return Status();
            }
        }
        return p.error(QStringLiteral("Expected NONE, DUPBYTE, TRAILBYTE or FULL"));
    }

    // Options at the end of CREATE TABLE and ALTER TABLE that change nothing on
    // this engine (page sizes, locale, encryption) or set the user version.
    // Returns true when one was taken.
    Result<bool> parseTableOption(Parser &p, ParsedStatement *st)
    {
        // The version numbers go on the statement. parseCreateTable copies them into the table
        // definition afterwards, and an ALTER TABLE keeps them on the statement.
        if (p.acceptAll({ "USER", "MAJOR", "VERSION" })) {
            auto n = p.integer();
            if (!n)
                return n.error();
            st->setMajor = true;
            st->userMajor = *n;
            return true;
        }
        if (p.acceptAll({ "USER", "MINOR", "VERSION" })) {
            auto n = p.integer();
            if (!n)
                return n.error();
            st->setMinor = true;
            st->userMinor = *n;
            return true;
        }
        if (p.accept("NOBACKUP"))
            return true;
        if (p.accept("DESCRIPTION")) {
            auto s = p.string();
            if (!s)
                return s.error();
            st->tableDef.description = *s;
            return true;
        }
        if (p.acceptAll({ "INDEX", "PAGE", "SIZE" }) || p.acceptAll({ "BLOB", "BLOCK", "SIZE" })
            || p.acceptAll({ "LAST", "AUTOINC" }) || p.acceptAll({ "TEXT", "INDEX", "SPACE", "CHARS" })) {
            // The number after these four options must be a valid integer, but it is read only to
            // be discarded.
            auto n = p.integer();
            if (!n)
                return n.error();
            return true;
        }
        // The locale is written either as LOCALE CODE followed by an integer or as LOCALE followed
        // by a text literal. Both forms are checked and then dropped.
        if (p.accept("LOCALE")) {
            if (p.accept("CODE")) {
                auto n = p.integer();
                if (!n)
                    return n.error();
            } else {
                auto s = p.string();
                if (!s)
                    return s.error();
            }
            return true;
        }
        if (p.acceptAll({ "ENCRYPTED", "WITH" })) {
            auto s = p.string();
            if (!s)
                return s.error();
            return true;
        }
        // Returning false without consuming anything lets the caller try its own clauses on the
        // same token; an error Result means an option was recognized but its value was malformed.
        return false;
    }

    // The statement is taken by value and returned filled in. ifExists here records IF NOT EXISTS.
    Result<ParsedStatement> parseCreateTable(Parser &p, ParsedStatement st)
    {
        st.kind = ParsedStatement::Kind::CreateTable;
        st.ifExists = p.acceptAll({ "IF", "NOT", "EXISTS" });
        auto table = p.name();
        if (!table)
            return table.error();
        st.table = *table;
        st.tableDef.name = *table;
        KL_TRY(p.expectSymbol("("));
        // PRIMARY KEY clauses and column definitions may be mixed in any order inside the
        // parentheses; after each one comes either a comma or the closing ")".
        for (;;) {
            if (p.acceptAll({ "PRIMARY", "KEY" })) {
                st.tableDef.hasPrimary = true;
                st.tableDef.primary.unique = true;
                KL_TRY(parseIndexColumns(p, &st.tableDef.primary.columns));
                KL_TRY(parseCompress(p, &st.tableDef.primary));
                p.accept("NOCASE");
            } else {
                ColumnDef col;
                auto n = p.name();
                if (!n)
                    return n.error();
                col.name = *n;
                KL_TRY(parseColumnType(p, &col));
                KL_TRY(parseColumnOptions(p, &col));
                // The duplicate check uses columnIndex on the columns already appended, so it
                // compares the new name against the earlier definitions only.
                if (st.tableDef.columnIndex(col.name) >= 0)
                    return p.error(QStringLiteral("Duplicate column %1").arg(col.name)).error();
                st.tableDef.columns.append(col);
            }
            if (p.acceptSymbol(","))
                continue;
            KL_TRY(p.expectSymbol(")"));
            break;
        }
        // After the closing parenthesis, table options follow, optionally separated by commas. A
        // lone comma counts as taken, and anything that is neither an option nor a comma fails.
        while (!p.atEnd()) {
            auto took = parseTableOption(p, &st);
            if (!took)
                return took.error();
            if (!*took && !p.acceptSymbol(","))
                return p.error(QStringLiteral("Unknown table option")).error();
        }
        // The primary key columns are checked only after all definitions are read, so PRIMARY KEY
        // may come before the columns it names.
        for (const IndexColumn &c : st.tableDef.primary.columns)
            if (st.tableDef.columnIndex(c.name) < 0)
                return p.error(QStringLiteral("Unknown primary key column %1").arg(c.name)).error();
        st.tableDef.userMajor = st.userMajor;
        st.tableDef.userMinor = st.userMinor;
        return st;
    }

    Result<ParsedStatement> parseCreateIndex(Parser &p, ParsedStatement st)
    {
        st.kind = ParsedStatement::Kind::CreateIndex;
        // UNIQUE and NOCASE may come in either order before INDEX. parseStatement only peeked at
        // them, so they are still unread here.
        for (;;) {
            if (p.accept("UNIQUE"))
                st.index.unique = true;
            else if (p.accept("NOCASE"))
                st.index.nocase = true;
            else
                break;
        }
        KL_TRY(p.expect("INDEX"));
        st.ifExists = p.acceptAll({ "IF", "NOT", "EXISTS" });
        auto n = p.name();
        if (!n)
            return n.error();
        st.index.name = *n;
        KL_TRY(p.expect("ON"));
        auto t = p.name();
        if (!t)
            return t.error();
        st.table = *t;
        KL_TRY(parseIndexColumns(p, &st.index.columns));
        KL_TRY(parseCompress(p, &st.index));
        // No table options are allowed after the column list and compression, so anything left
        // over fails.
        if (!p.atEnd())
            return p.error(QStringLiteral("Unexpected text")).error();
        return st;
    }

    Result<ParsedStatement> parseAlterTable(Parser &p, ParsedStatement st)
    {
        st.kind = ParsedStatement::Kind::AlterTable;
        auto table = p.name();
        if (!table)
            return table.error();
        st.table = *table;
        // Commas between clauses are optional and skipped, and each clause is either a table
        // option or one of ADD, DROP and REDEFINE, appended as one AlterItem.
        while (!p.atEnd()) {
            if (p.acceptSymbol(","))
                continue;
            auto took = parseTableOption(p, &st);
            if (!took)
                return took.error();
            if (*took)
                continue;
            AlterItem item;
            if (p.accept("ADD")) {
                if (p.acceptAll({ "PRIMARY", "KEY" })) {
                    item.kind = AlterItem::Kind::AddPrimary;
                    item.primary.unique = true;
                    KL_TRY(parseIndexColumns(p, &item.primary.columns));
                    KL_TRY(parseCompress(p, &item.primary));
                    p.accept("NOCASE");
                } else {
                    item.kind = AlterItem::Kind::AddColumn;
                    // COLUMN is an optional noise word. IF NOT EXISTS marks an addition that the
                    // caller may skip when the column already exists.
                    p.accept("COLUMN");
                    item.ifExists = p.acceptAll({ "IF", "NOT", "EXISTS" });
                    auto n = p.name();
                    if (!n)
                        return n.error();
                    item.column = *n;
                    item.def.name = *n;
                    item.hasType = true;
                    KL_TRY(parseColumnType(p, &item.def));
                    KL_TRY(parseColumnOptions(p, &item.def));
                    // AT n gives the position for the new column; without it item.position keeps
                    // its default.
                    if (p.accept("AT")) {
                        auto pos = p.integer();
                        if (!pos)
                            return pos.error();
                        item.position = *pos;
                    }
                }
            } else if (p.accept("DROP")) {
                if (p.acceptAll({ "PRIMARY", "KEY" })) {
                    item.kind = AlterItem::Kind::DropPrimary;
                } else {
                    item.kind = AlterItem::Kind::DropColumn;
                    p.accept("COLUMN");
                    // For a dropped or redefined column the guard is IF EXISTS, not the IF NOT
                    // EXISTS used by ADD.
                    item.ifExists = p.acceptAll({ "IF", "EXISTS" });
                    auto n = p.name();
                    if (!n)
                        return n.error();
                    item.column = *n;
                }
            } else if (p.accept("REDEFINE")) {
                item.kind = AlterItem::Kind::Redefine;
                p.accept("COLUMN");
                item.ifExists = p.acceptAll({ "IF", "EXISTS" });
                auto n = p.name();
                if (!n)
                    return n.error();
                item.column = *n;
                // "REDEFINE old new [type]" or "REDEFINE col type": a type word
                // in second place is a type, anything else is the new name.
                ColumnType ignored;
                // The word is tested with parseTypeName only, and the cursor does not move. For
                // "REDEFINE a b VARCHAR(10)", b is not a type, so it becomes the new name and
                // VARCHAR(10) the type. For "REDEFINE a CHAR(5)" there is no new name, so a column
                // cannot be renamed to a word that is also a type name.
                const Token *t = p.peek();
                const bool typeNext = t && t->kind == Token::Kind::Word && parseTypeName(t->text, &ignored);
                if (!typeNext && p.peekName()) {
                    auto nn = p.name();
                    // The dereference cannot fail, because peekName has just matched the token.
                    item.newName = *nn;
                }
                t = p.peek();
                if (t && t->kind == Token::Kind::Word && parseTypeName(t->text, &ignored)) {
                    item.hasType = true;
                    KL_TRY(parseColumnType(p, &item.def));
                    KL_TRY(parseColumnOptions(p, &item.def));
                }
                // A REDEFINE must change something, so the new name and the type cannot both be
                // missing.
                if (item.newName.isEmpty() && !item.hasType)
                    return p.error(QStringLiteral("Expected a new name or a column type")).error();
            } else {
                return p.error(QStringLiteral("Unknown ALTER TABLE clause")).error();
            }
            st.alterItems.append(item);
        }
        return st;
    }

} // namespace

Result<QList<Token>> tokenize(const QString &sql)
{
    QList<Token> tokens;
    const int n = sql.size();
    int i = 0;
    while (i < n) {
        const QChar c = sql[i];
        // Whitespace only separates tokens, and the newline that ends a -- comment is skipped here
        // on the next pass.
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // A -- comment runs to the newline, and one with no newline runs to the end of the text.
        if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const int end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            continue;
        }
        Token t;
        t.pos = i;
        // Single quotes make a String, while double quotes and brackets make a Quoted name. Inside
        // quotes a doubled closer stands for one character, so 'it''s' reads as it's, but a
        // bracket has no such escape: "[a]]" ends at the first ].
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            t.kind = c == QLatin1Char('\'') ? Token::Kind::String : Token::Kind::Quoted;
            int j = i + 1;
            QString text;
            bool closed = false;
            while (j < n) {
                if (sql[j] == close) {
                    if (close != QLatin1Char(']') && j + 1 < n && sql[j + 1] == close) {
                        text += close;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                text += sql[j++];
            }
            // A quote still open at the end of the text fails the whole statement instead of
            // yielding a partial token.
            if (!closed)
                return syntaxError(sql, QStringLiteral("Unterminated quoted text"));
            t.text = text;
            // len spans from the opening quote through the closer, so error() and translateTop
            // work on the exact source range.
            t.len = j - i;
            i = j;
        } else if (isWordStart(c)) {
            int j = i + 1;
            while (j < n && isWordChar(sql[j]))
                ++j;
            t.kind = Token::Kind::Word;
            t.text = sql.mid(i, j - i);
            t.len = j - i;
            i = j;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && sql[i + 1].isDigit())) {
            // Digits and dots are read greedily, with no sign or exponent, so "1.2.3" is one
            // Number token. Parser::integer later rejects any token containing a dot.
            int j = i;
            while (j < n && (sql[j].isDigit() || sql[j] == QLatin1Char('.')))
                ++j;
            t.kind = Token::Kind::Number;
            t.text = sql.mid(i, j - i);
            t.len = j - i;
            i = j;
        } else if ((c == QLatin1Char(':') || c == QLatin1Char('@')) && i + 1 < n && isWordStart(sql[i + 1])) {
            // A :name or @name becomes a Param whose text has the prefix dropped; a ':' or '@' not
            // followed by a word start falls through to a one-character Symbol.
            int j = i + 1;
            while (j < n && isWordChar(sql[j]))
                ++j;
            t.kind = Token::Kind::Param;
            t.text = sql.mid(i + 1, j - i - 1);
            t.len = j - i;
            i = j;
        } else {
            // The two-character operators are checked first, so "<=" is one Symbol. Any other
            // character, including "(", "," and ";", becomes a one-character Symbol.
            static const char *const twoChar[] = { "<=", ">=", "<>", "!=", "||", "==" };
            t.kind = Token::Kind::Symbol;
            t.len = 1;
            for (const char *s : twoChar) {
                if (sql.mid(i, 2) == QLatin1String(s)) {
                    t.len = 2;
                    break;
                }
            }
            t.text = sql.mid(i, t.len);
            i += t.len;
        }
        tokens.append(t);
    }
    return tokens;
}

QStringList splitStatements(const QString &script)
{
    QStringList out;
    QString current;
    const int n = script.size();
    int i = 0;
    // Each piece is trimmed, and an empty one is dropped, so ";;" or a trailing semicolon adds no
    // empty statement.
    auto flush = [&] {
        if (!current.trimmed().isEmpty())
            out.append(current.trimmed());
        current.clear();
    };
    while (i < n) {
        const QChar c = script[i];
        // Quoted text is copied whole, quotes included, so a semicolon inside 'a;b' or [x;y] does
        // not split. If the quote never closes, j reaches n and the rest of the script is copied,
        // which ends the loop.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[')) {
            // Quoted as tokenize reads it: a bracketed name has no doubled closer.
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            int j = i + 1;
            while (j < n) {
                if (script[j] == close) {
                    if (close != QLatin1Char(']') && j + 1 < n && script[j + 1] == close) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            current += script.mid(i, j + 1 - i);
            i = j + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && script[i + 1] == QLatin1Char('-')) {
            // A -- comment is dropped up to its newline, and the newline itself is copied on the
            // next pass, which keeps the words on either side apart.
            while (i < n && script[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && script[i + 1] == QLatin1Char('*')) {
            const int end = script.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            // A comment separates like a blank; dropped outright it would
            // join the words on either side.
            current += QLatin1Char(' ');
        } else if (c == QLatin1Char(';')) {
            // The semicolon itself is not kept in either statement.
            flush();
            ++i;
        } else {
            current += c;
            ++i;
        }
    }
    // The last statement needs no closing semicolon.
    flush();
    return out;
}

Result<QString> translateTop(const QString &sql)
{
    auto tokens = tokenize(sql);
    if (!tokens)
        return tokens.error();
    const QList<Token> &t = *tokens;
    int depth = 0;
    int topAt = -1;
    for (int i = 0; i < t.size(); ++i) {
        // Parentheses only change the depth, so a TOP inside a subquery stays untouched and only
        // the first TOP at depth 0 followed by a Number is rewritten.
        if (t[i].kind == Token::Kind::Symbol) {
            if (t[i].text == QLatin1String("("))
                ++depth;
            else if (t[i].text == QLatin1String(")"))
                --depth;
            continue;
        }
        if (depth == 0 && t[i].kind == Token::Kind::Word
            && t[i].text.compare(QLatin1String("TOP"), Qt::CaseInsensitive) == 0 && i + 1 < t.size()
            && t[i + 1].kind == Token::Kind::Number) {
            topAt = i;
            break;
        }
    }
    // Without a top-level TOP the text is returned unchanged, trailing comments and semicolons
    // included.
    if (topAt < 0)
        return sql;
    const Token &top = t[topAt];
    const Token &count = t[topAt + 1];
    // Up to the last token only: a trailing comment would swallow the LIMIT.
    QString out = sql.left(t.last().pos + t.last().len);
    // The spaces after the count go along with the TOP clause. "SELECT TOP 5 * FROM t;" loses "TOP
    // 5 ", giving "SELECT * FROM t;".
    int end = count.pos + count.len;
    while (end < out.size() && out[end].isSpace())
        ++end;
    out.remove(top.pos, end - top.pos);
    out = out.trimmed();
    // The trailing semicolons are removed so that LIMIT goes inside the statement: the example
    // above becomes "SELECT * FROM t LIMIT 5".
    while (out.endsWith(QLatin1Char(';')))
        out.chop(1);
    return out + QStringLiteral(" LIMIT ") + count.text;
}

Result<ParsedStatement> parseStatement(const QString &sqlIn)
{
    // A statement may end in the semicolon that separates it in a script.
    QString sql = sqlIn.trimmed();
    // Repeated semicolons with spaces between them are all removed: "x ; ;" becomes "x".
    while (sql.endsWith(QLatin1Char(';')))
        sql = sql.chopped(1).trimmed();
    auto tokens = tokenize(sql);
    if (!tokens)
        return tokens.error();
    // Text that is only comments or whitespace tokenizes to nothing and counts as an empty
    // statement.
    if (tokens->isEmpty())
        return syntaxError(sql, QStringLiteral("Empty statement"));
    Parser p(sql, *tokens);
    ParsedStatement st;
    if (p.accept("CREATE")) {
        if (p.accept("TABLE"))
            return parseCreateTable(p, st);
        // The words are only peeked at here, because parseCreateIndex reads UNIQUE, NOCASE and
        // INDEX itself.
        if (p.isWord("INDEX") || p.isWord("NOCASE") || p.isWord("UNIQUE"))
            return parseCreateIndex(p, st);
        return p.error(QStringLiteral("Unsupported CREATE statement")).error();
    }
    if (p.accept("DROP")) {
        // An index is named as table.index: both names and the dot between them are required.
        if (p.accept("INDEX")) {
            st.kind = ParsedStatement::Kind::DropIndex;
            st.ifExists = p.acceptAll({ "IF", "EXISTS" });
            auto table = p.name();
            if (!table)
                return table.error();
            KL_TRY(p.expectSymbol("."));
            auto name = p.name();
            if (!name)
                return name.error();
            st.table = *table;
            st.index.name = *name;
        } else if (p.accept("TABLE")) {
            st.kind = ParsedStatement::Kind::DropTable;
            st.ifExists = p.acceptAll({ "IF", "EXISTS" });
            auto table = p.name();
            if (!table)
                return table.error();
            st.table = *table;
        } else {
            return p.error(QStringLiteral("Unsupported DROP statement")).error();
        }
        if (!p.atEnd())
            return p.error(QStringLiteral("Unexpected text")).error();
        return st;
    }
    if (p.accept("ALTER")) {
        KL_TRY(p.expect("TABLE"));
        return parseAlterTable(p, st);
    }
    // REPAIR is consumed, but OPTIMIZE is only peeked at, so that the accept on the next line both
    // consumes it and decides which kind of statement this is.
    if (p.accept("REPAIR") || p.isWord("OPTIMIZE")) {
        const bool optimize = p.accept("OPTIMIZE");
        KL_TRY(p.expect("TABLE"));
        st.kind = optimize ? ParsedStatement::Kind::OptimizeTable : ParsedStatement::Kind::RepairTable;
        st.ifExists = p.acceptAll({ "IF", "EXISTS" });
        auto table = p.name();
        if (!table)
            return table.error();
        st.table = *table;
        // FORCEINDEXREBUILD is the only clause that is kept. NOBACKUP and ON with an index name
        // are parsed and discarded, and anything else fails.
        while (!p.atEnd()) {
            if (p.accept("FORCEINDEXREBUILD"))
                st.forceIndexRebuild = true;
            else if (p.accept("NOBACKUP"))
                ;
            else if (p.accept("ON")) {
                auto ix = p.name();
                if (!ix)
                    return ix.error();
            } else
                return p.error(QStringLiteral("Unknown clause")).error();
        }
        return st;
    }
    // The engine keeps its own transactions (a script, a post and its rules
    // are each one unit) and its own set of attached table files; a
    // statement that ended one or changed the other would break both.
    for (const char *word :
        { "BEGIN", "COMMIT", "END", "ROLLBACK", "SAVEPOINT", "RELEASE", "ATTACH", "DETACH" })
        if (p.isWord(word))
            return syntaxError(sql,
                QStringLiteral("%1 statements are not allowed: the program keeps its own "
                               "transactions and table files")
                    .arg(QLatin1String(word)));
    // The cursor is still on the first token here, so the forbidden words above were checked only
    // as the first word. Everything else is kept as text with any top-level TOP rewritten, and it
    // is not parsed further.
    auto translated = translateTop(sql);
    if (!translated)
        return translated.error();
    st.sql = *translated;
    // Only the first word decides the kind: SELECT, WITH and VALUES make a Query, and anything
    // else, such as INSERT or UPDATE, makes a Change.
    st.kind = p.isWord("SELECT") || p.isWord("WITH") || p.isWord("VALUES") ? ParsedStatement::Kind::Query
                                                                           : ParsedStatement::Kind::Change;
    return st;
}

} // namespace engine
