#pragma once

#include "core/framework/filtercondition.h"

#include <QList>
#include <QWidget>

class QScrollArea;

// The condition builder: rows of field, operator and a value editor chosen by
// the column's type, grouped under "and" / "or", with nested groups.
//
// The editor works on its own copy of the condition; condition() gives it
// back. Every change made by the user emits conditionChanged. A condition
// naming a column missing from the fields keeps its row (shown with the raw
// column name) so that the user can change or remove it.
//
// Each control carries its role as object name ("field", "operator",
// "value", "value2", "removeCondition", "join", "addCondition", "addGroup",
// "removeGroup") and its place in the tree as the property "path" (child
// numbers from the top group joined by "/", "" for the top group).
class TFilterEditor : public QWidget
{
    Q_OBJECT

public:
    explicit TFilterEditor(QWidget *parent = nullptr);

    void setFields(const QList<FilterField> &fields);
    QList<FilterField> fields() const { return m_fields; }
    void setCondition(const FilterCondition &condition);
    FilterCondition condition() const { return m_root; }

    // The same as the buttons; the path names a group ({} for the top one).
    void addCondition(const QList<int> &groupPath = {});
    void addGroup(const QList<int> &groupPath = {});
    // Removes a condition or a group (the top group is only emptied).
    void removeAt(const QList<int> &path);

signals:
    void conditionChanged();

private:
    FilterCondition *nodeAt(const QList<int> &path);
    const FilterField *fieldFor(const QString &name) const;
    FilterCondition newLeaf() const;
    void rebuild(const QList<int> &focusPath = {}, const QString &focusRole = QString());
    QWidget *buildGroup(const QList<int> &path, int depth);
    QWidget *buildRow(const QList<int> &path);
    QWidget *buildValueEditor(const QList<int> &path, int which);
    void onFieldChosen(const QList<int> &path, const QString &name);
    void onOperatorChosen(const QList<int> &path, FilterCondition::Operator op);
    void setValueAt(const QList<int> &path, int which, const QVariant &value);

    QScrollArea *m_scroll = nullptr;
    QList<FilterField> m_fields;
    FilterCondition m_root;
};
