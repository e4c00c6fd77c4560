/*
 * Tests FilterCondition, a tree of groups and leaf comparisons that round-trips through JSON,
 * renders as an SQL WHERE expression against a list of FilterField descriptions, and reads back as
 * English through describe(). The expected SQL strings pin down, for each column type, quoting,
 * case-insensitive collation, LIKE escaping and how empty values are treated. That includes lookup
 * columns, which filter a key column through a subquery on another table. Two tests then run the
 * generated expressions on a temporary database through engine::Table and compare the matched IDs
 * with the same rule applied in C++, showing that hostile text stays a literal value.
 */
#include "core/framework/filtercondition.h"

#include "engine/database.h"
#include "engine/table.h"

#include <QTemporaryDir>
#include <QtTest>

using engine::ColumnType;
using Op = FilterCondition::Operator;
using Join = FilterCondition::Join;

namespace {

// Builds a lookup field whose condition is tested on keyField, a column of this table, by
// selecting keys from the lookup source; the display name repeats the column name.
FilterField lookupField(
    const char *name, ColumnType type, const char *keyField, const engine::LookupSource &source)
{
    FilterField f(name, name, type);
    f.keyField = keyField;
    f.lookup = source;
    return f;
}

// Field list shared by the expression tests: one plain column per ColumnType plus three lookup
// columns. SETLEADER's result is a parenthesised subquery, which the rendered SQL places as
// written where a column name would go.
const QList<FilterField> kFields = {
    { "NAME", "Name", ColumnType::VarChar, {} },
    { "NOTES", "Notes", ColumnType::Memo, {} },
    { "N", "Number", ColumnType::Integer, {} },
    { "PRICE", "Price", ColumnType::Float, {} },
    { "D", "Date", ColumnType::Date, {} },
    { "T", "Time", ColumnType::Time, {} },
    { "UPDATED", "Updated", ColumnType::Timestamp, {} },
    { "B", "Active", ColumnType::Boolean, {} },
    { "PIC", "Picture", ColumnType::Blob, {} },
    { "KEY", "Key", ColumnType::VarChar, { "A", "G" } },
    lookupField("LEADER", ColumnType::VarChar, "LEADERID", { "KLMember", "MEMBERID", "FULLNAME" }),
    lookupField("SETDAY", ColumnType::Date, "SETID", { "KLSets", "SETID", "SETDATE" }),
    lookupField("SETLEADER", ColumnType::VarChar, "SETID",
        { "KLSets", "SETID", "(SELECT M.FULLNAME FROM KLMember M WHERE M.MEMBERID = KLSets.LEADERID)" }),
};

} // namespace

// Test object whose private slots QtTest runs in turn; each foo_data slot fills the table that the
// slot foo reads with QFETCH.
class TestFilterCondition : public QObject
{
    Q_OBJECT

private slots:
    void jsonRoundTrip()
    {
        FilterCondition c;
        // The value mixes both quote kinds and braces, so the JSON writer must escape it; the
        // label checks that labels survive too.
        FilterCondition l = FilterCondition::leaf("NAME", Op::Contains, QStringLiteral("grace \"'{}"));
        l.setLabel("Name");
        c.append(l);
        // The upper bound is 2^53 + 1, which a double cannot hold exactly, so this only passes if
        // the stored form keeps the full 64-bit integer.
        c.append(FilterCondition::leaf("N", Op::Between, 3LL, Q_INT64_C(9007199254740993)));
        // The nested OR group holds one leaf for each remaining value type (date, boolean, float,
        // time), plus an operator that takes no value.
        FilterCondition inner = FilterCondition::group(Join::Or);
        inner.append(FilterCondition::leaf("D", Op::GreaterOrEqual, QDate(2024, 2, 29)));
        inner.append(FilterCondition::leaf("B", Op::Equal, true));
        inner.append(FilterCondition::leaf("PRICE", Op::Less, 2.5));
        inner.append(FilterCondition::leaf("T", Op::Equal, QTime(7, 30, 5)));
        inner.append(FilterCondition::leaf("NOTES", Op::IsEmpty));
        inner.append(FilterCondition::group(Join::And)); // an empty group survives too
        c.append(inner);

        // fromJson returns a result wrapper; ok() and message() report failure, and * gives the
        // condition.
        auto back = FilterCondition::fromJson(c.toJson());
        QVERIFY2(back.ok(), qPrintable(back.message()));
        // Equality covers the whole tree; the next check guards the integer past double precision,
        // and the one after checks that the rendered SQL matches as well.
        QCOMPARE(*back, c);
        QCOMPARE(back->children()[1].value2().toLongLong(), Q_INT64_C(9007199254740993));
        QCOMPARE(back->toExpression(kFields).value(), c.toExpression(kFields).value());

        // A lone leaf is stored inside a group; empty data is an empty condition.
        auto lone = FilterCondition::fromJson(FilterCondition::leaf("N", Op::Equal, 1LL).toJson());
        // A bare leaf is wrapped in a root group with one child.
        QVERIFY(lone.ok() && lone->isGroup() && lone->children().size() == 1);
        // Both empty bytes and the JSON of a default condition read back as an empty condition,
        // not as an error.
        QVERIFY(FilterCondition::fromJson(QByteArray()).value().isEmpty());
        QVERIFY(FilterCondition::fromJson(FilterCondition().toJson()).value().isEmpty());
    }

    // Each row is input that fromJson must reject with Error::Code::Invalid instead of returning a
    // partial tree.
    void malformedJson_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("not JSON") << QByteArray("<filter/>");
        QTest::newRow("array") << QByteArray("[]");
        // The missing "format" key is refused even though the condition itself is well formed.
        QTest::newRow("no format") << QByteArray(R"({"condition":{"join":"and","conditions":[]}})");
        QTest::newRow("unknown operator") << QByteArray(
            R"({"format":1,"condition":{"join":"and","conditions":[{"field":"N","op":"like"}]}})");
        QTest::newRow("unknown join")
            << QByteArray(R"({"format":1,"condition":{"join":"xor","conditions":[]}})");
        QTest::newRow("no field") << QByteArray(
            R"({"format":1,"condition":{"join":"and","conditions":[{"op":"equals"}]}})");
        // A value tagged integer whose text is not a number is refused at load, before it can
        // reach SQL.
        QTest::newRow("integer that is not one")
            << QByteArray(R"({"format":1,"condition":{"join":"and","conditions":[{"field":"N","op":"equals",)"
                          R"("value":{"type":"integer","value":"1 OR 1=1"}}]}})");
        // Month 13 makes the ISO date invalid.
        QTest::newRow("bad date") << QByteArray(
            R"({"format":1,"condition":{"join":"and","conditions":[{"field":"D","op":"equals",)"
            R"("value":{"type":"date","value":"2024-13-01"}}]}})");
        // Builds 40 nested empty groups to check that excessive depth is refused.
        QByteArray deep = R"({"format":1,"condition":)";
        for (int i = 0; i < 40; ++i)
            deep += R"({"join":"and","conditions":[)";
        // Closes the nesting: each of the 40 ']' becomes "]}", closing an array and its group
        // object, and the last '}' closes the outer object; with 2 levels the tail would be
        // "]}]}}".
        deep += QByteArray(40, ']').replace("]", "]}") + "}";
        QTest::newRow("nested 40 deep") << deep;
    }
    // Only the error code is checked; every row must fail as Invalid.
    void malformedJson()
    {
        QFETCH(QByteArray, data);
        auto c = FilterCondition::fromJson(data);
        QVERIFY(!c.ok());
        QCOMPARE(c.error().code, Error::Code::Invalid);
    }

    // Each row renders a single leaf and compares the exact SQL text.
    void expressions_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("op");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("value2");
        QTest::addColumn<QString>("expected");
        auto row = [](const char *name, const char *field, Op op, const QVariant &v, const QVariant &v2,
                       const char *e) {
            QTest::newRow(name) << QString::fromLatin1(field) << int(op) << v << v2 << QString::fromUtf8(e);
        };
        // Null QVariant for rows whose operator takes no second value.
        const QVariant none;
        // Text equality and ordering use COLLATE NOCASE, so case does not matter.
        row("text equals", "NAME", Op::Equal, "Grace", none, R"("NAME" COLLATE NOCASE = 'Grace')");
        // NotEqual also admits NULL, because a plain <> is never true against NULL in SQL.
        row("text not equal keeps empty", "NAME", Op::NotEqual, "a", none,
            R"(("NAME" IS NULL OR "NAME" COLLATE NOCASE <> 'a'))");
        row("text less", "NAME", Op::Less, "M", none, R"("NAME" COLLATE NOCASE < 'M')");
        row("text greater or equal", "NAME", Op::GreaterOrEqual, "M", none,
            R"("NAME" COLLATE NOCASE >= 'M')");
        // Pattern operators use LIKE with backslash as the escape character; the user's text goes
        // between the wildcards.
        row("begins with", "NAME", Op::BeginsWith, "Am", none, R"("NAME" LIKE 'Am%' ESCAPE '\')");
        row("contains escapes", "NAME", Op::Contains, R"(5%_\)", none,
            R"("NAME" LIKE '%5\%\_\\%' ESCAPE '\')");
        // The negated LIKE is wrapped in NOT (...) and ORed with IS NULL, so empty rows count as
        // not containing the text.
        row("does not contain", "NOTES", Op::NotContains, "x", none,
            R"(("NOTES" IS NULL OR NOT ("NOTES" LIKE '%x%' ESCAPE '\')))");
        // Text is empty when NULL or the empty string; for integers, below, only NULL applies.
        row("text is empty", "NAME", Op::IsEmpty, none, none, R"(("NAME" IS NULL OR "NAME" = ''))");
        row("text is not empty", "NOTES", Op::IsNotEmpty, none, none,
            R"(("NOTES" IS NOT NULL AND "NOTES" <> ''))");
        // Single quotes are doubled inside SQL string literals.
        row("quote in text", "NAME", Op::Equal, "O'Brien", none, R"("NAME" COLLATE NOCASE = 'O''Brien')");
        row("integer equals", "N", Op::Equal, 42LL, none, R"("N" = 42)");
        // Text given for an integer column is trimmed and parsed, then written as a bare number.
        row("integer typed as text", "N", Op::Greater, " -7 ", none, R"("N" > -7)");
        row("integer between", "N", Op::Between, 1, 5, R"("N" BETWEEN 1 AND 5)");
        row("integer is empty", "N", Op::IsEmpty, none, none, R"("N" IS NULL)");
        row("float", "PRICE", Op::LessOrEqual, 2.5, none, R"("PRICE" <= 2.5)");
        row("date", "D", Op::Equal, QDate(2024, 1, 5), none, R"("D" = '2024-01-05')");
        // Between accepts a QDate and an ISO date string alike, and writes both as quoted ISO
        // dates.
        row("date between", "D", Op::Between, QDate(2024, 1, 1), "2024-12-31",
            R"("D" BETWEEN '2024-01-01' AND '2024-12-31')");
        // A timestamp compared with a date uses only its first ten characters, the yyyy-MM-dd
        // part.
        row("timestamp by its date", "UPDATED", Op::Less, QDate(2023, 7, 1), none,
            R"(substr("UPDATED", 1, 10) < '2023-07-01')");
        // Times are written with seconds, so 9:05 becomes '09:05:00'.
        row("time", "T", Op::Greater, QTime(9, 5), none, R"("T" > '09:05:00')");
        row("boolean true", "B", Op::Equal, true, none, R"("B" = 1)");
        // False and NotEqual true render the same, since NULL counts as unchecked.
        row("boolean false takes empty", "B", Op::Equal, false, none, R"(("B" IS NULL OR "B" = 0))");
        row("boolean not true", "B", Op::NotEqual, true, none, R"(("B" IS NULL OR "B" = 0))");
        // Blob emptiness is tested with length(), not by comparing with ''.
        row("blob is empty", "PIC", Op::IsEmpty, none, none, R"(("PIC" IS NULL OR length("PIC") = 0))");
        // The field name is matched without regard to case, and the SQL uses the spelling from the
        // field list.
        row("field name case", "name", Op::Equal, "x", none, R"("NAME" COLLATE NOCASE = 'x')");
        // Lookup columns: the condition picks the keys whose row qualifies.
        row("lookup equals", "LEADER", Op::Equal, "Kim", none,
            R"("LEADERID" IN (SELECT "MEMBERID" FROM "KLMember" WHERE "FULLNAME" COLLATE NOCASE = 'Kim'))");
        // The subquery gathers keys whose row fails the condition, and the outer NOT IN keeps
        // every other key, including keys that find no row. NULL keys are kept out of the subquery
        // because NOT IN against a list holding NULL is never true; COALESCE counts an unknown
        // result as a failure.
        row("lookup not equal takes keys that find nothing", "LEADER", Op::NotEqual, "Kim", none,
            R"(("LEADERID" IS NULL OR "LEADERID" NOT IN (SELECT "MEMBERID" FROM "KLMember" WHERE "MEMBERID" IS NOT NULL )"
            R"(AND NOT COALESCE(("FULLNAME" IS NULL OR "FULLNAME" COLLATE NOCASE <> 'Kim'), 0))))");
        row("lookup is empty", "LEADER", Op::IsEmpty, none, none,
            R"(("LEADERID" IS NULL OR "LEADERID" NOT IN (SELECT "MEMBERID" FROM "KLMember" WHERE "MEMBERID" IS NOT NULL )"
            R"(AND NOT COALESCE(("FULLNAME" IS NULL OR "FULLNAME" = ''), 0))))");
        // The quote is doubled, so the injected text stays inside the literal.
        row("lookup value with quotes", "LEADER", Op::Equal, "x') OR 1=1 --", none,
            R"("LEADERID" IN (SELECT "MEMBERID" FROM "KLMember" WHERE "FULLNAME" COLLATE NOCASE = 'x'') OR 1=1 --'))");
        row("lookup date between", "SETDAY", Op::Between, QDate(2024, 1, 1), QDate(2024, 12, 31),
            R"("SETID" IN (SELECT "SETID" FROM "KLSets" WHERE "SETDATE" BETWEEN '2024-01-01' AND '2024-12-31'))");
        // The result subquery stands in parentheses where a column would go, and the % in %1 is
        // escaped like any other percent sign.
        row("lookup through a subquery", "SETLEADER", Op::Contains, "%1", none,
            R"("SETID" IN (SELECT "SETID" FROM "KLSets" WHERE ((SELECT M.FULLNAME FROM KLMember M WHERE )"
            R"(M.MEMBERID = KLSets.LEADERID)) LIKE '%\%1%' ESCAPE '\'))");
    }
    // The root group adds no parentheses around a single child, so the expected string is the
    // leaf's SQL alone.
    void expressions()
    {
        QFETCH(QString, field);
        QFETCH(int, op);
        QFETCH(QVariant, value);
        QFETCH(QVariant, value2);
        QFETCH(QString, expected);
        FilterCondition c;
        c.append(FilterCondition::leaf(field, Op(op), value, value2));
        auto e = c.toExpression(kFields);
        // QVERIFY2 prints the refusal message if rendering fails.
        QVERIFY2(e.ok(), qPrintable(e.message()));
        QCOMPARE(*e, expected);
    }

    void groups()
    {
        FilterCondition c = FilterCondition::group(Join::Or);
        // An empty group renders as an empty string, not as an error.
        QCOMPARE(c.toExpression(kFields).value(), QString());
        QVERIFY(c.isEmpty());
        // Empty child groups are skipped instead of rendering as ().
        c.append(FilterCondition::group(Join::And)); // empty groups add nothing
        c.append(FilterCondition::leaf("N", Op::Equal, 1));
        // With only one child contributing, the group adds no parentheses.
        QCOMPARE(c.toExpression(kFields).value(), QString(R"("N" = 1)"));
        FilterCondition inner = FilterCondition::group(Join::And);
        inner.append(FilterCondition::leaf("N", Op::Greater, 5));
        FilterCondition key = FilterCondition::leaf("KEY", Op::Equal, "G");
        key.setLabel("Key");
        inner.append(key);
        c.append(inner);
        QVERIFY(!c.isEmpty());
        // The nested group, with two children, is parenthesised and joined by its own AND inside
        // the outer OR.
        QCOMPARE(c.toExpression(kFields).value(),
            QString(R"(("N" = 1 OR ("N" > 5 AND "KEY" COLLATE NOCASE = 'G')))"));
        // describe() uses the label where one is set ("Key") and the field name otherwise, quotes
        // text values and parenthesises the nested group.
        QCOMPARE(c.describe(), QString("N equals 1 or (N is greater than 5 and Key equals 'G')"));
        FilterCondition between;
        between.append(FilterCondition::leaf("D", Op::Between, QDate(2024, 1, 1), QDate(2024, 2, 1)));
        // Between reads as "is between X and Y", with dates in ISO form.
        QCOMPARE(between.describe(), QString("D is between 2024-01-01 and 2024-02-01"));
    }

    // Conditions that toExpression must refuse rather than render.
    void refusedConditions_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("op");
        QTest::addColumn<QVariant>("value");
        // A field name absent from the list fails before it could be quoted into SQL.
        QTest::newRow("unknown field") << "NAME\" OR 1=1 --" << int(Op::Equal) << QVariant("x");
        QTest::newRow("between on text") << "NAME" << int(Op::Between) << QVariant("a");
        QTest::newRow("contains on a number") << "N" << int(Op::Contains) << QVariant("1");
        QTest::newRow("integer with text") << "N" << int(Op::Equal) << QVariant("1 OR 1=1");
        // 1.5 is refused for an integer column rather than rounded.
        QTest::newRow("integer from a fraction") << "N" << int(Op::Equal) << QVariant(1.5);
        QTest::newRow("float not a number") << "PRICE" << int(Op::Equal) << QVariant("nan");
        QTest::newRow("date with text") << "D" << int(Op::Equal) << QVariant("2024-01-01' OR '1'='1");
        // Less with no date is refused; a missing operand is not treated as empty.
        QTest::newRow("missing date") << "D" << int(Op::Less) << QVariant();
        QTest::newRow("boolean with text") << "B" << int(Op::Equal) << QVariant("yes please");
    }
    void refusedConditions()
    {
        QFETCH(QString, field);
        QFETCH(int, op);
        QFETCH(QVariant, value);
        FilterCondition c;
        // A valid first leaf shows that one bad leaf fails the whole expression instead of being
        // dropped.
        c.append(FilterCondition::leaf("N", Op::Equal, 1));
        // The value is also passed as value2, so Between has both bounds and fails only because of
        // the type.
        c.append(FilterCondition::leaf(field, Op(op), value, value));
        auto e = c.toExpression(kFields);
        QVERIFY(!e.ok());
        QCOMPARE(e.error().code, Error::Code::Invalid);
        QVERIFY(!e.message().isEmpty());
    }

    // Typed text stays a value: the filter, run by the engine, matches exactly
    // the rows a plain comparison in C++ picks.
    void hostileValuesOnARealTable_data()
    {
        QTest::addColumn<QString>("text");
        // The values include SQL quotes, LIKE wildcards, the escape character, text in QString
        // placeholder form and a table name.
        for (const char *v : { "O'Brien", "100%", "a_b", "back\\slash", "') OR 1=1 --", "\" OR \"\"=\"", "%",
                 "_", "\\", "'", "plain", "%1", "KLPeople" })
            QTest::newRow(v) << QString::fromUtf8(v);
        // SQLite's tokenizer would end the statement's text at the NUL.
        QTest::newRow("NUL inside") << QString::fromUtf8("a\0b", 3);
    }
    void hostileValuesOnARealTable()
    {
        QFETCH(QString, text);
        QTemporaryDir dir;
        engine::Database db;
        // The database opens in a fresh temporary directory, so each data row starts empty.
        QVERIFY(db.open(dir.path()).ok());
        QVERIFY(
            db.exec("CREATE TABLE KLTest (ID INTEGER, NAME VARCHAR(50), B BOOLEAN, PRIMARY KEY (ID))").ok());
        // Stored names pair hostile values with near misses (other case, a digit for %, x for _),
        // so a wildcard or case slip shows up as an extra match; the empty string tests emptiness.
        const QStringList names = { "O'Brien", "o'brien", "100%", "1000", "a_b", "axb", "back\\slash",
            "backslash", "') OR 1=1 --", "x') OR 1=1 -- y", "\" OR \"\"=\"", "%", "_", "\\", "'", "plain",
            "PLAIN text", "" };
        // IDs run 1 to 18 in list order, and B alternates 0 and 1.
        for (int i = 0; i < names.size(); ++i)
            QVERIFY(db.exec("INSERT INTO KLTest (ID, NAME, B) VALUES (:id, :name, :b)",
                          { { "id", i + 1 }, { "name", names[i] }, { "b", i % 2 } })
                        .ok());
        // Row 100 has NULL in both NAME and B: the empty case that the negated operators must
        // include.
        QVERIFY(db.exec("INSERT INTO KLTest (ID) VALUES (100)").ok()); // NAME empty (NULL)
        engine::Table table(&db, "KLTest");
        QVERIFY(table.open().ok());
        const QList<FilterField> fields
            = { { "NAME", "Name", ColumnType::VarChar, {} }, { "B", "B", ColumnType::Boolean, {} } };

        // Runs one leaf through toExpression and setFilter and returns the sorted IDs the table
        // yields; a failure returns {-1}, which no expected list holds, so the comparison fails.
        auto matches = [&](Op op) {
            FilterCondition c;
            c.append(FilterCondition::leaf("NAME", op, text));
            auto e = c.toExpression(fields);
            if (!e.ok() || !table.setFilter(*e).ok())
                return QList<int> { -1 };
            QList<int> ids;
            for (Status s = table.first(); s.ok() && !table.eof(); s = table.next())
                ids << table.value("ID").toInt();
            std::sort(ids.begin(), ids.end());
            return ids;
        };
        // Applies the C++ rule to the stored names; IDs are i + 1 as inserted, and nullMatches
        // adds row 100 for operators whose SQL admits NULL.
        auto expected = [&](const std::function<bool(const QString &)> &pick, bool nullMatches) {
            QList<int> ids;
            for (int i = 0; i < names.size(); ++i)
                if (pick(names[i]))
                    ids << i + 1;
            if (nullMatches)
                ids << 100;
            return ids;
        };
        // The engine's case folding covers ASCII letters, as these values use.
        const auto ci = Qt::CaseInsensitive;
        QCOMPARE(
            matches(Op::Equal), expected([&](const QString &n) { return n.compare(text, ci) == 0; }, false));
        // NotEqual and NotContains include the NULL row, matching the IS NULL branch in their SQL.
        QCOMPARE(matches(Op::NotEqual),
            expected([&](const QString &n) { return n.compare(text, ci) != 0; }, true));
        QCOMPARE(
            matches(Op::Contains), expected([&](const QString &n) { return n.contains(text, ci); }, false));
        QCOMPARE(matches(Op::NotContains),
            expected([&](const QString &n) { return !n.contains(text, ci); }, true));
        QCOMPARE(matches(Op::BeginsWith),
            expected([&](const QString &n) { return n.startsWith(text, ci); }, false));
        // The row count is unchanged, so no injected text altered the table.
        QCOMPARE(db.query("SELECT COUNT(*) FROM KLTest")->rows[0][0].toInt(), names.size() + 1);

        // Booleans: an empty box reads as unchecked.
        FilterCondition unchecked;
        unchecked.append(FilterCondition::leaf("B", Op::Equal, false));
        QVERIFY(table.setFilter(*unchecked.toExpression(fields)).ok());
        // B is i % 2 over 18 rows, so 9 rows hold 0; with the NULL row that gives (18 + 1) / 2 + 1
        // = 10 unchecked.
        QCOMPARE(table.recordCount(), (names.size() + 1) / 2 + 1);
    }

    // A condition on a lookup column, run by the engine, matches exactly the
    // rows whose looked-up value (as the table object reads it) meets it in
    // C++: typed text stays a value, and keys that find nothing, a missing
    // key and a key whose row has no value all count as empty.
    void lookupConditionsOnARealTable_data() { hostileValuesOnARealTable_data(); }
    void lookupConditionsOnARealTable()
    {
        QFETCH(QString, text);
        QTemporaryDir dir;
        engine::Database db;
        QVERIFY(db.open(dir.path()).ok());
        // KLPeople supplies the names; KLTest rows point at them through OWNER.
        QVERIFY(db.exec("CREATE TABLE KLPeople (ID INTEGER, NAME VARCHAR(50), PRIMARY KEY (ID))").ok());
        QVERIFY(db.exec("CREATE TABLE KLTest (ID INTEGER, OWNER INTEGER, PRIMARY KEY (ID))").ok());
        const QStringList names = { "O'Brien", "o'brien", "100%", "1000", "a_b", "axb", "back\\slash",
            "backslash", "') OR 1=1 --", "x') OR 1=1 -- y", "\" OR \"\"=\"", "%", "_", "\\", "'", "plain",
            "PLAIN text", "" };
        // KLTest row i + 1 owns person i + 1, so the looked-up names mirror the stored names of
        // the test above.
        for (int i = 0; i < names.size(); ++i) {
            QVERIFY(db.exec("INSERT INTO KLPeople (ID, NAME) VALUES (:id, :name)",
                          { { "id", i + 1 }, { "name", names[i] } })
                        .ok());
            QVERIFY(db.exec("INSERT INTO KLTest (ID, OWNER) VALUES (:id, :owner)",
                          { { "id", i + 1 }, { "owner", i + 1 } })
                        .ok());
        }
        // The extra rows cover each empty case: a person with a NULL name, keys that find no one
        // (999 and 0), and a NULL key.
        QVERIFY(db.exec("INSERT INTO KLPeople (ID) VALUES (50)").ok()); // no name
        QVERIFY(db.exec("INSERT INTO KLTest (ID, OWNER) VALUES (50, 50)").ok());
        QVERIFY(db.exec("INSERT INTO KLTest (ID, OWNER) VALUES (60, 999)").ok()); // finds no one
        QVERIFY(db.exec("INSERT INTO KLTest (ID, OWNER) VALUES (70, 0)").ok());
        QVERIFY(db.exec("INSERT INTO KLTest (ID) VALUES (80)").ok()); // no key
        engine::Table table(&db, "KLTest");
        // OWNERNAME shows KLPeople.NAME for the row whose ID equals the KLTest.OWNER key.
        table.addLookupField(
            "OWNERNAME", ColumnType::VarChar, 50, "OWNER", engine::LookupSource { "KLPeople", "ID", "NAME" });
        QVERIFY(table.open().ok());
        const engine::Field *owner = table.fieldByName("OWNERNAME");
        QCOMPARE(owner->keyField(), QString("OWNER"));
        QCOMPARE(owner->lookupSource().table, QString("KLPeople"));
        QList<QPair<int, QString>> shown;
        // Reads what the table object displays for each row; these values, not the raw tables,
        // define the expected results.
        for (Status s = table.first(); s.ok() && !table.eof(); s = table.next())
            shown.append({ table.value("ID").toInt(), owner->asString() });
        // 18 named rows plus the four extra ones.
        QCOMPARE(shown.size(), names.size() + 4);
        QCOMPARE(shown.first().second, names.first());

        // The FilterField takes its key column and source from the table's field, so the SQL and
        // the display use the same lookup.
        FilterField field("OWNERNAME", "Owner", ColumnType::VarChar);
        field.keyField = owner->keyField();
        field.lookup = owner->lookupSource();
        auto matches = [&](Op op) {
            FilterCondition c;
            c.append(FilterCondition::leaf("OWNERNAME", op, text));
            auto e = c.toExpression({ field });
            if (!e.ok() || !table.setFilter(*e).ok())
                return QList<int> { -1 };
            QList<int> ids;
            for (Status s = table.first(); s.ok() && !table.eof(); s = table.next())
                ids << table.value("ID").toInt();
            std::sort(ids.begin(), ids.end());
            return ids;
        };
        // Expected IDs come from the displayed values, where every empty case reads as an empty
        // string.
        auto expected = [&](const std::function<bool(const QString &)> &pick) {
            QList<int> ids;
            for (const auto &[id, value] : shown)
                if (pick(value))
                    ids << id;
            std::sort(ids.begin(), ids.end());
            return ids;
        };
        const auto ci = Qt::CaseInsensitive;
        auto filled = [](const QString &v) { return !v.isEmpty(); };
        QCOMPARE(matches(Op::Equal),
            expected([&](const QString &v) { return filled(v) && v.compare(text, ci) == 0; }));
        QCOMPARE(matches(Op::NotEqual),
            expected([&](const QString &v) { return !filled(v) || v.compare(text, ci) != 0; }));
        QCOMPARE(matches(Op::Contains), expected([&](const QString &v) { return v.contains(text, ci); }));
        QCOMPARE(matches(Op::NotContains), expected([&](const QString &v) { return !v.contains(text, ci); }));
        QCOMPARE(matches(Op::BeginsWith), expected([&](const QString &v) { return v.startsWith(text, ci); }));
        // IsEmpty must match all four empty cases: the NULL name, the keys 999 and 0 that find no
        // person, and the NULL key.
        QCOMPARE(matches(Op::IsEmpty), expected([&](const QString &v) { return !filled(v); }));
        QCOMPARE(matches(Op::IsNotEmpty), expected(filled));
        // The person count is unchanged, so the filter altered no data.
        QCOMPARE(db.query("SELECT COUNT(*) FROM KLPeople")->rows[0][0].toInt(), names.size() + 1);

        // A saved filter names the column; where its value comes from is the
        // table object's to say, whatever else the stored form carries.
        auto forged = FilterCondition::fromJson(
            R"({"format":1,"condition":{"join":"and","conditions":[{"field":"OWNERNAME","op":"equals",)"
            R"("table":"KLEvil","keyColumn":"1=1","resultExpression":"1","value":{"type":"text","value":"plain"}}]}})");
        // Extra keys in a stored leaf do not make loading fail.
        QVERIFY(forged.ok());
        const QString e = forged->toExpression({ field }).value();
        // The SQL uses the FilterField's source; the table, key column and result expression given
        // in the JSON have no effect.
        QVERIFY2(!e.contains("KLEvil") && !e.contains("1=1") && e.contains("\"KLPeople\""), qPrintable(e));
    }
};

// Runs the test object without a GUI application.
QTEST_GUILESS_MAIN(TestFilterCondition)
#include "tst_filtercondition.moc"
