/*
 * Lets the user jump the table to a record by the value of the first field of its current index.
 * The constructor picks the editor from that field's type. A date field gets a date edit; anything
 * else gets an editable combo filled with the field's distinct values. Either editor is preset
 * from the current record. applyFind reads the editor and moves the table, and findIn runs the
 * dialog modally and calls applyFind only when the dialog is accepted.
 */
#include "ui/framework/findform.h"

#include "core/framework/fieldvalues.h"
#include "core/shell/messages.h"
#include "engine/table.h"
#include "ui/framework/datebox.h"
#include "ui/shell/shellservices.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TFindForm::TFindForm(engine::Table &table, QWidget *parent)
    : QDialog(parent)
    , m_table(table)
{
    setWindowTitle(QStringLiteral("Find"));
    setObjectName(QStringLiteral("TFindForm"));
    const QStringList fields = table.indexFieldNames();
    // With no index fields, value(0) gives an empty name, and applyFind then returns false without
    // touching the table.
    m_field = fields.value(0);
    const engine::Field *first = m_field.isEmpty() ? nullptr : table.fieldByName(m_field);
    // A field that is missing from the table also falls through to the combo branch.
    m_dateMode = first && first->type() == engine::ColumnType::Date;

    auto *label = new QLabel(QStringLiteral("Find"), this);
    auto *layout = new QGridLayout(this);
    layout->addWidget(label, 0, 0);
    if (m_dateMode) {
        m_date = new QDateEdit(this);
        m_date->setObjectName(QStringLiteral("dateEditor"));
        m_date->setDisplayFormat(TDateBox::displayFormat());
        m_date->setCalendarPopup(true);
        const QDate current = first->asDate();
        // A record date that is not valid, such as an empty field, leaves the editor on today.
        m_date->setDate(current.isValid() ? current : QDate::currentDate());
        layout->addWidget(m_date, 0, 1);
        label->setBuddy(m_date);
    } else {
        m_list = new QComboBox(this);
        m_list->setObjectName(QStringLiteral("valueList"));
        m_list->setEditable(true);
        // NoInsert keeps typed keys out of the list, so the drop-down only ever holds the table's
        // values.
        m_list->setInsertPolicy(QComboBox::NoInsert);
        m_list->setMinimumContentsLength(30);
        m_list->setMaxVisibleItems(20);
        if (first && first->kind() == engine::Field::Kind::Data) {
            // The key values in the table's order (its filter applies).
            if (auto values = DistinctColumnValues(table, *first); values.ok())
                m_list->addItems(*values);
        }
        m_list->setCurrentText(first ? first->asString() : QString());
        // Enter while a completion shows only takes the completion (the box
        // keeps the key); it must still find at once. Without a completion
        // the key has reached OK and closed the dialog by the time this runs.
        connect(m_list->lineEdit(), &QLineEdit::returnPressed, this, [this] {
            // Queued so it runs after the combo and the dialog have handled the key; the
            // visibility check keeps it from accepting a dialog the default OK button already
            // closed.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (isVisible())
                        accept();
                },
                Qt::QueuedConnection);
        });
        layout->addWidget(m_list, 0, 1);
        label->setBuddy(m_list);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Being the default makes Enter in either editor press OK.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons, 1, 0, 1, 2);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool TFindForm::applyFind()
{
    if (m_field.isEmpty())
        return false;
    if (m_dateMode) {
        const qint64 before = m_table.rowId();
        if (Status s = m_table.findNearest({ m_date->date() }); !s.ok()) {
            showError(s.message());
            return false;
        }
        // A row id of 0 both before and after the search counts as not moved, so the result is
        // false.
        return m_table.rowId() != 0 || before != 0;
    }
    const QString text = m_list->currentText();
    if (text.isEmpty())
        return false;
    // A failed locate shows its message; a successful one carries whether a record matched.
    auto found = m_table.locate({ m_field }, { text }, false, true);
    if (!found) {
        showError(found.message());
        return false;
    }
    return *found;
}

void TFindForm::findIn(QWidget *parent, engine::Table &table)
{
    TFindForm form(table, parent);
    // The result of applyFind is not used here; any error has already been shown inside it.
    if (execDialog(&form) == QDialog::Accepted)
        form.applyFind();
}
