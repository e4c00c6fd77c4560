// The table engine's SQL dialect: tokens, the splitting of a script into
// statements, the parsing of each statement, and the translation of the
// TOP clause into SQLite's LIMIT.

#include "fuzzsupport.h"

#include "engine/dialect.h"
#include "engine/schema.h"

#include <QJsonDocument>

using engine::Token;

namespace {

// Kind and text: what a statement means, whatever its spacing and comments.
using Plain = QList<QPair<int, QString>>;

// Token positions are dropped, so two token lists compare equal whatever their spacing and
// comments.
Plain plain(const QList<Token> &tokens)
{
    Plain out;
    for (const Token &t : tokens)
        out.append({ int(t.kind), t.text });
    return out;
}

bool isSemicolon(const QPair<int, QString> &t)
{
    return t.first == int(Token::Kind::Symbol) && t.second == QLatin1String(";");
}

// Renders tokens as "kind:text" separated by spaces, for failure details only.
QString show(const Plain &tokens)
{
    QStringList parts;
    for (const auto &t : tokens)
        parts.append(QString::number(t.first) + QLatin1Char(':') + t.second);
    return parts.join(QLatin1Char(' '));
}

// Tokens must be non-empty, in order, non-overlapping and inside sql. end is where the previous
// token stopped. For example, a token at pos 0 with len 6 sets end to 6, so the next token may
// start at 6 or later.
void checkTokenPlaces(const QString &sql, const QList<Token> &tokens)
{
    int end = 0;
    for (const Token &t : tokens) {
        // Error messages quote the statement at a token's place.
        if (t.len <= 0 || t.pos < end || t.pos + t.len > sql.size())
            fuzz::fail("a token lies outside its statement", sql);
        end = t.pos + t.len;
    }
}

// A script's statements are what lies between its semicolons, so splitting
// must agree with the tokens on where each statement ends.
void checkSplit(const QString &script, const QList<Token> &tokens)
{
    // The expected statements are the token list cut at each semicolon, with empty groups dropped.
    // So "a;;b;" gives [a] and [b], and a last group with no semicolon after it is still kept.
    QList<Plain> expected;
    Plain current;
    for (const auto &t : plain(tokens)) {
        if (isSemicolon(t)) {
            if (!current.isEmpty())
                expected.append(current);
            current.clear();
        } else {
            current.append(t);
        }
    }
    if (!current.isEmpty())
        expected.append(current);

    QList<Plain> actual;
    // expected holds no semicolon tokens, so split statements must come back without their
    // separating semicolons to match.
    for (const QString &statement : engine::splitStatements(script)) {
        auto t = engine::tokenize(statement);
        // This runs only for scripts that tokenized as a whole, so a piece that fails to tokenize
        // counts as a failure.
        if (!t)
            fuzz::fail("a statement split from a valid script does not tokenize",
                script + QStringLiteral("\n----\n") + statement);
        actual.append(plain(*t));
    }
    if (actual != expected) {
        QString detail = script + QStringLiteral("\n---- expected");
        for (const Plain &p : expected)
            detail += QLatin1Char('\n') + show(p);
        detail += QStringLiteral("\n---- split");
        for (const Plain &p : actual)
            detail += QLatin1Char('\n') + show(p);
        fuzz::fail("splitting a script disagrees with its tokens", detail);
    }
}

Plain withoutTrailingSemicolons(Plain tokens)
{
    while (!tokens.isEmpty() && isSemicolon(tokens.last()))
        tokens.removeLast();
    return tokens;
}

// The translation either leaves the statement's tokens as they are or moves
// one "TOP n" to a final "LIMIT n".
void checkTranslation(const QString &statement, const QString &translated)
{
    // Either the token lists match apart from trailing semicolons, or the result ends in "LIMIT n"
    // and removing one "TOP n" from the original gives the rest. Example: "SELECT TOP 5 a FROM t"
    // against "SELECT a FROM t LIMIT 5" gives six tokens each. The body is "SELECT a FROM t", and
    // removing TOP and 5 at i = 1 gives the same list.
    auto before = engine::tokenize(statement);
    auto after = engine::tokenize(translated);
    if (!before || !after)
        fuzz::fail(
            "a translated statement does not tokenize", statement + QStringLiteral("\n----\n") + translated);
    const Plain from = withoutTrailingSemicolons(plain(*before));
    const Plain to = withoutTrailingSemicolons(plain(*after));
    if (from == to)
        return;
    const int word = int(Token::Kind::Word);
    const int number = int(Token::Kind::Number);
    // Two tokens are traded for two, so the lengths must be equal.
    if (to.size() == from.size() && to.size() >= 2 && to[to.size() - 2].first == word
        && to[to.size() - 2].second.compare(QLatin1String("LIMIT"), Qt::CaseInsensitive) == 0
        && to.last().first == number) {
        const Plain body = to.first(to.size() - 2);
        for (qsizetype i = 0; i + 1 < from.size(); ++i) {
            if (from[i].first != word
                || from[i].second.compare(QLatin1String("TOP"), Qt::CaseInsensitive) != 0
                || from[i + 1] != to.last())
                continue;
            Plain rest = from;
            rest.remove(i, 2);
            if (rest == body)
                return;
        }
    }
    fuzz::fail("the TOP translation changed more than the TOP clause",
        statement + QStringLiteral("\n----\n") + translated);
}

void checkStatement(const QString &statement)
{
    auto parsed = engine::parseStatement(statement);
    if (!parsed)
        return;
    switch (parsed->kind) {
    case engine::ParsedStatement::Kind::Query:
    case engine::ParsedStatement::Kind::Change: {
        // The text is trimmed and its trailing semicolons cut, so the original is compared without
        // them.
        QString source = statement.trimmed();
        while (source.endsWith(QLatin1Char(';')))
            source.chop(1);
        checkTranslation(source, parsed->sql);
        break;
    }
    case engine::ParsedStatement::Kind::CreateTable: {
        // The definition is kept in the table file in this form.
        const QJsonObject json = parsed->tableDef.toJson();
        auto back = engine::TableDef::fromJson(json);
        // The round trip must give back exactly the same JSON, not merely a definition that reads.
        if (!back || back->toJson() != json)
            fuzz::fail(
                "a table definition reads back differently", QString::fromUtf8(QJsonDocument(json).toJson()));
        (void)engine::isRowidAlias(parsed->tableDef);
        break;
    }
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***argv)
{
    fuzz::startApplication(*argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Bytes that are not valid UTF-8 turn into replacement characters, so every input yields some
    // text.
    const QString script = QString::fromUtf8(fuzz::bytes(data, size));
    auto tokens = engine::tokenize(script);
    if (tokens) {
        checkTokenPlaces(script, *tokens);
        checkSplit(script, *tokens);
    }
    for (const QString &statement : engine::splitStatements(script))
        checkStatement(statement);
    // The whole script is also parsed as one statement, so text with several statements reaches
    // parseStatement too.
    checkStatement(script);
    return 0;
}
