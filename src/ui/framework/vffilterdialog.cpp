/*
 * Builds filter conditions for a table object and keeps them under a name. FilterFieldsFor turns
 * the table's fields into builder items, giving lookup items the values read for them, and the
 * free functions read and write a named filter's JSON through the filters module. TVFFilterDialog
 * wraps one TFilterEditor and caches the field list from setTable, because applyFilter and accept
 * turn the condition into the table's filter expression with that same list. setTable has to come
 * before setFilterName: a name set while there is no table loads the conditions but applies
 * nothing. OK checks the expression, stores the condition and then applies it.
 */
#include "ui/framework/vffilterdialog.h"

#include "core/framework/fieldvalues.h"
#include "core/shell/log.h"
#include "core/shell/messages.h"
#include "core/storage/datasetmodules.h"
#include "engine/table.h"
#include "ui/framework/filtereditor.h"
#include "ui/shell/helpwindow.h"
#include "ui/shell/shellservices.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A failed query offers no values, and the condition gets the plain editor
// of its type.
QStringList lookupChoices(const engine::Table &table, const engine::Field &f)
{
    // The error goes only to the log, naming the field; the user is not shown it here.
    auto values = LookupFieldValues(table, f);
    if (!values) {
        LogError(QStringLiteral("Reading the values of %1").arg(f.name()), values.message());
        return {};
    }
    return *values;
}

} // namespace

QList<FilterField> FilterFieldsFor(const engine::Table &table)
{
    QList<FilterField> fields = FilterFieldsOf(table);
    // Only lookup items get values, and each one triggers its own LookupFieldValues call every
    // time the list is built.
    for (FilterField &field : fields)
        if (field.isLookup())
            field.lookupValues = lookupChoices(table, *table.fieldByName(field.name));
    return fields;
}

void SetupConditionBuilder(TFilterEditor *builder, const engine::Table &table)
{
    builder->setFields(FilterFieldsFor(table));
}

void LoadFilterIntoBuilder(const QString &name, TFilterEditor *builder)
{
    TdmFilters *filters = filtersModule();
    // With no filters module, or nothing saved under the name, the builder gets an empty
    // condition, the same as a new filter.
    const QByteArray data = filters ? filters->LoadFilter(name) : QByteArray();
    if (data.isEmpty()) {
        builder->setCondition(FilterCondition());
        return;
    }
    auto condition = FilterCondition::fromJson(data);
    if (!condition) {
        LogError(QStringLiteral("Reading the saved filter %1").arg(name), condition.message());
        builder->setCondition(FilterCondition());
        return;
    }
    builder->setCondition(*condition);
}

Status SaveBuilderFilter(const QString &name, TFilterEditor *builder)
{
    TdmFilters *filters = filtersModule();
    // A missing module is reported as NotFound rather than counted as a successful save.
    if (!filters)
        return Error(Error::Code::NotFound, QStringLiteral("The saved filters are not available"));
    return filters->SaveFilter(name, builder->condition().toJson());
}

TVFFilterDialog::TVFFilterDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TVFFilterDialog"));
    setWindowTitle(QStringLiteral("Filter"));
    m_builder = new TFilterEditor(this);
    m_builder->setObjectName(QStringLiteral("builder"));
    auto *buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TVFFilterDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Help opens the filter topic and leaves the dialog open.
    connect(
        buttons, &QDialogButtonBox::helpRequested, this, [this] { showHelpTopic(HelpTopic::Filter, this); });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_builder, 1);
    layout->addWidget(buttons);
    resize(640, 360);
}

void TVFFilterDialog::setTable(engine::Table *table)
{
    m_table = table;
    // A null table clears the cached fields too, so the builder offers no columns.
    m_fields = table ? FilterFieldsFor(*table) : QList<FilterField>();
    m_builder->setFields(m_fields);
}

void TVFFilterDialog::setFilterName(const QString &name)
{
    m_name = name;
    LoadFilterIntoBuilder(name, m_builder);
    // The saved filter takes effect as soon as the name is set, even if the dialog is never shown;
    // a failure here is only logged.
    if (Status s = applyFilter(); !s.ok())
        LogError(QStringLiteral("Applying the saved filter %1").arg(name), s.message());
}

Status TVFFilterDialog::applyFilter()
{
    // With no table there is nothing to filter, and this counts as success so that setFilterName
    // and accept carry on.
    if (!m_table)
        return Status();
    auto expression = m_builder->condition().toExpression(m_fields);
    if (!expression)
        return expression.status();
    return m_table->setFilter(*expression);
}

bool TVFFilterDialog::execute() { return execDialog(this) == QDialog::Accepted; }

void TVFFilterDialog::accept()
{
    // A condition the engine cannot use is refused before anything is stored.
    if (m_table) {
        auto expression = m_builder->condition().toExpression(m_fields);
        if (!expression) {
            showError(expression.message());
            return;
        }
    }
    // Saving is skipped when there is no module or no name. A failed save is shown, but the filter
    // is still applied and the dialog may still close.
    if (TdmFilters *filters = filtersModule(); filters && !m_name.isEmpty())
        if (Status s = filters->SaveFilter(m_name, m_builder->condition().toJson()); !s.ok())
            showError(s.message());
    // A failed apply keeps the dialog open, though the condition may already have been saved.
    if (Status s = applyFilter(); !s.ok()) {
        showError(s.message());
        return;
    }
    QDialog::accept();
}
