#pragma once

#include "engine/table.h"

#include "core/framework/filtercondition.h"

#include <QDialog>
#include <QPointer>

class TFilterEditor;

// The condition builder's set-up for a table: one item per visible column
// of the table object, captioned with its display label, in column order.
// Lookup columns read from a source come with the source's values as
// lookupValues, so they get a drop-down; calculated columns are left out.
QList<FilterField> FilterFieldsFor(const engine::Table &table);
void SetupConditionBuilder(TFilterEditor *builder, const engine::Table &table);
// The saved filter of name into the builder; a filter that cannot be read
// is logged and the builder starts empty.
void LoadFilterIntoBuilder(const QString &name, TFilterEditor *builder);
// The builder's conditions stored under name (KLFilters, name + "DB").
Status SaveBuilderFilter(const QString &name, TFilterEditor *builder);

// The filter dialog: a condition builder over a table's visible columns,
// with OK, Cancel and Help (topic 114). Its user sets the table and the
// saved filter's name (which loads and applies the saved conditions) and
// shows it; OK stores the conditions under the name, also when there are
// none, and applies them as the table's filter expression.
class TVFFilterDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TVFFilterDialog(QWidget *parent = nullptr);

    // table is not owned.
    void setTable(engine::Table *table);
    engine::Table *table() const { return m_table; }
    // Remembers the name, loads its saved conditions and applies them.
    void setFilterName(const QString &name);
    QString filterName() const { return m_name; }
    TFilterEditor *builder() const { return m_builder; }
    QList<FilterField> fields() const { return m_fields; }

    // Sets the table's filter expression from the builder (an empty
    // condition clears it). An invalid condition is shown and not applied.
    Status applyFilter();
    // Shows the dialog modally; true when it ended with OK.
    bool execute();

    void accept() override;

private:
    QPointer<engine::Table> m_table;
    QString m_name;
    TFilterEditor *m_builder = nullptr;
    QList<FilterField> m_fields;
};
