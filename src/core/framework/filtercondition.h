#pragma once

#include "engine/result.h"
#include "engine/schema.h"
#include "engine/table.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// A column a filter condition may name: its table name, the caption shown to
// the user, its type, and for a column with a list of choices the values
// offered (the condition still compares the column's own value).
//
// A lookup column has no column of its own: keyField is the table's column
// holding the key and lookup says where the value is found. Both come from
// the table object's own field, never from a saved filter, and go into the
// expression as they stand.
struct FilterField
{
    FilterField() = default;
    FilterField(const QString &name, const QString &label, engine::ColumnType type,
        const QStringList &lookupValues = {})
        : name(name)
        , label(label)
        , type(type)
        , lookupValues(lookupValues)
    {
    }

    QString name;
    QString label;
    engine::ColumnType type = engine::ColumnType::VarChar;
    QStringList lookupValues;
    QString keyField;
    engine::LookupSource lookup;

    bool isLookup() const { return !lookup.isEmpty(); }
};

// What a filter on table may name: its visible columns with their display
// labels, lookups by their key, without the choices of a lookup's list.
// Calculated columns and lookups known only as a function have nothing the
// engine's filter can name.
QList<FilterField> FilterFieldsOf(const engine::Table &table);

// A saved filter: a tree whose inner nodes are groups joined by "and" or
// "or" and whose leaves compare one column with typed values.
//
// A default-constructed condition is an empty "and" group: it filters
// nothing. Leaves keep their values as typed (QString, qlonglong, double,
// bool, QDate, QTime); toExpression checks every value against the column
// type, so a condition read from a file cannot smuggle text into the
// statement.
class FilterCondition
{
public:
    // Stored in the JSON form by name, not by number; keep the names.
    enum class Operator : int {
        Equal = 0,
        NotEqual = 1,
        Less = 2,
        LessOrEqual = 3,
        Greater = 4,
        GreaterOrEqual = 5,
        BeginsWith = 6,
        Contains = 7,
        NotContains = 8,
        IsEmpty = 9,
        IsNotEmpty = 10,
        Between = 11,
    };
    enum class Join : int { And = 0, Or = 1 };

    FilterCondition() = default;
    static FilterCondition group(Join join, const QList<FilterCondition> &children = {});
    static FilterCondition leaf(const QString &field, Operator op, const QVariant &value = QVariant(),
        const QVariant &value2 = QVariant());

    bool isGroup() const { return m_group; }

    // Groups.
    Join join() const { return m_join; }
    void setJoin(Join join) { m_join = join; }
    const QList<FilterCondition> &children() const { return m_children; }
    QList<FilterCondition> &children() { return m_children; }
    void append(const FilterCondition &child) { m_children.append(child); }

    // Leaves. The label is only for describe(); the field name is what counts.
    QString field() const { return m_field; }
    void setField(const QString &name) { m_field = name; }
    QString label() const { return m_label; }
    void setLabel(const QString &label) { m_label = label; }
    Operator op() const { return m_op; }
    void setOp(Operator op) { m_op = op; }
    QVariant value() const { return m_value; }
    void setValue(const QVariant &value) { m_value = value; }
    // The upper bound of Between.
    QVariant value2() const { return m_value2; }
    void setValue2(const QVariant &value) { m_value2 = value; }

    // True when no leaf is left anywhere in the tree.
    bool isEmpty() const;

    // The stored form (the saved filter's data). An empty condition writes
    // an empty group, never an empty array.
    QByteArray toJson() const;
    // Empty data gives an empty condition. Malformed data, an unknown
    // operator or a tree nested deeper than 32 levels is Error::Code::Invalid.
    static Result<FilterCondition> fromJson(const QByteArray &data);

    // The engine's filter expression; empty for an empty condition. A field
    // missing from fields, an operator its type does not offer or a value
    // that is not of the column's type is Error::Code::Invalid with a text
    // for the user.
    //
    // A condition on a lookup field picks rows by key: "KEY" IN (SELECT
    // keyColumn FROM table WHERE <condition on the looked-up value>). A
    // condition that an empty value meets ("does not equal", "does not
    // contain", "is empty") also takes the rows whose key finds no row.
    Result<QString> toExpression(const QList<FilterField> &fields) const;

    // A readable text such as: Title contains 'grace' and Key equals 'G'.
    QString describe() const;

    // The operators offered for a column type, in the order a list shows them.
    static QList<Operator> operatorsFor(engine::ColumnType type);
    // "equals", "is between", ... as a list shows them.
    static QString operatorText(Operator op);
    // How many values the operator takes: 0, 1 or 2.
    static int operandCount(Operator op);

    bool operator==(const FilterCondition &other) const;
    bool operator!=(const FilterCondition &other) const { return !(*this == other); }

private:
    bool m_group = true;
    Join m_join = Join::And;
    QList<FilterCondition> m_children;
    QString m_field;
    QString m_label;
    Operator m_op = Operator::Equal;
    QVariant m_value;
    QVariant m_value2;
};
