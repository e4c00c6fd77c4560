/*
 * Implements the condition builder over a tree of FilterCondition nodes held in m_root, drawing
 * every control again from that tree after each structural change. Each control records its node
 * as a path of child indexes, captured in its slot when built and resolved with nodeAt when the
 * control signals. Value edits and join changes update the tree in place without rebuilding.
 * Adding, removing, changing a column or changing the operand count rebuilds, then focuses the
 * control whose object name and path property match the wanted role and path. Each user change
 * ends with conditionChanged.
 */
#include "ui/framework/filtereditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

using engine::ColumnType;
using Op = FilterCondition::Operator;

namespace {

// Name of the dynamic property that stores a control's tree path as text.
const char *const kPath = "path";

// Joins child indexes with "/": the path {1, 0} gives "1/0", and the empty path gives the empty
// string, which names the top group.
QString pathText(const QList<int> &path)
{
    QStringList parts;
    for (int i : path)
        parts << QString::number(i);
    return parts.join(QLatin1Char('/'));
}

bool isInteger(ColumnType t)
{
    return t == ColumnType::Integer || t == ColumnType::SmallInt || t == ColumnType::AutoInc
        || t == ColumnType::LargeInt;
}

bool isDate(ColumnType t) { return t == ColumnType::Date || t == ColumnType::Timestamp; }

// Value for a new condition, or for one whose column changed kind. A field with a list gives its
// first lookup value. Otherwise the type gives zero, true, today, midnight, null for Blob, or an
// empty string. No field gives an empty string.
QVariant defaultValue(const FilterField *f)
{
    if (!f)
        return QString();
    if (!f->lookupValues.isEmpty())
        return f->lookupValues.first();
    if (isInteger(f->type))
        return 0LL;
    if (f->type == ColumnType::Float)
        return 0.0;
    if (f->type == ColumnType::Boolean)
        return true;
    if (isDate(f->type))
        return QDate::currentDate();
    if (f->type == ColumnType::Time)
        return QTime(0, 0);
    if (f->type == ColumnType::Blob)
        return QVariant();
    return QString();
}

// The value as its editor holds it, so that condition() gives what is shown.
QVariant editorValue(const FilterField *f, const QVariant &v)
{
    // Text columns, lookup columns and unknown columns keep the value as a string, with null
    // turned into the empty string.
    if (!f || !f->lookupValues.isEmpty() || f->type == ColumnType::VarChar || f->type == ColumnType::Char
        || f->type == ColumnType::Memo)
        return v.isNull() ? QString() : v.toString();
    if (isInteger(f->type)) {
        bool ok = false;
        // Integers are parsed from text and clamped into int range for QSpinBox: text "5000000000"
        // becomes 2147483647, and text that does not parse becomes 0.
        const qlonglong n = v.toString().trimmed().toLongLong(&ok);
        return ok ? std::clamp<qlonglong>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())
                  : 0LL;
    }
    if (f->type == ColumnType::Float) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok ? d : 0.0;
    }
    if (f->type == ColumnType::Boolean)
        return v.isNull() ? true : v.toBool();
    if (isDate(f->type)) {
        // A date is taken from a QDate, or from text whose first ten characters are yyyy-MM-dd, so
        // a timestamp string keeps only its date part. Anything else becomes today.
        QDate d = v.typeId() == QMetaType::QDate
            ? v.toDate()
            : QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd"));
        return d.isValid() ? d : QDate::currentDate();
    }
    if (f->type == ColumnType::Time) {
        QTime t = v.typeId() == QMetaType::QTime
            ? v.toTime()
            : QTime::fromString(v.toString(), QStringLiteral("hh:mm:ss"));
        return t.isValid() ? t : QTime(0, 0);
    }
    // Blob and any other type hold no value.
    return QVariant();
}

QList<Op> operatorsOf(const FilterField *f)
{
    // An unknown column gets the operators of a VarChar column.
    return FilterCondition::operatorsFor(f ? f->type : ColumnType::VarChar);
}

} // namespace

TFilterEditor::TFilterEditor(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_scroll);
    // Builds the first controls from the starting m_root and an empty field list.
    rebuild();
}

void TFilterEditor::setFields(const QList<FilterField> &fields)
{
    m_fields = fields;
    rebuild();
}

void TFilterEditor::setCondition(const FilterCondition &condition)
{
    // A lone condition is wrapped in an And group, because buildGroup draws the top node as a
    // group with its join box and add buttons.
    m_root
        = condition.isGroup() ? condition : FilterCondition::group(FilterCondition::Join::And, { condition });
    rebuild();
}

FilterCondition *TFilterEditor::nodeAt(const QList<int> &path)
{
    // Walks child indexes down from m_root. The empty path gives m_root itself; a step through a
    // leaf or past a group's last child gives null.
    FilterCondition *node = &m_root;
    for (int i : path) {
        if (!node->isGroup() || i < 0 || i >= node->children().size())
            return nullptr;
        node = &node->children()[i];
    }
    return node;
}

const FilterField *TFilterEditor::fieldFor(const QString &name) const
{
    // Names match without regard to case, and the first match wins; null means the column is not
    // among the fields.
    for (const FilterField &f : m_fields)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

FilterCondition TFilterEditor::newLeaf() const
{
    if (m_fields.isEmpty())
        return FilterCondition::leaf(QString(), Op::Equal, QString());
    // A new condition starts on the first field, with that field's first operator, its default
    // value and its label.
    const FilterField &f = m_fields.first();
    FilterCondition leaf = FilterCondition::leaf(f.name, operatorsOf(&f).first(), defaultValue(&f));
    leaf.setLabel(f.label);
    return leaf;
}

void TFilterEditor::addCondition(const QList<int> &groupPath)
{
    FilterCondition *group = nodeAt(groupPath);
    if (!group || !group->isGroup() || m_fields.isEmpty())
        return;
    group->append(newLeaf());
    // Focus goes to the field box of the appended row: in a group that held two children, the new
    // row's path is groupPath plus index 2.
    rebuild(groupPath + QList<int> { int(group->children().size()) - 1 }, QStringLiteral("field"));
    emit conditionChanged();
}

void TFilterEditor::addGroup(const QList<int> &groupPath)
{
    FilterCondition *group = nodeAt(groupPath);
    if (!group || !group->isGroup() || m_fields.isEmpty())
        return;
    // A new group starts with one condition and the other join, the usual
    // reason to nest.
    const auto join = group->join() == FilterCondition::Join::And ? FilterCondition::Join::Or
                                                                  : FilterCondition::Join::And;
    group->append(FilterCondition::group(join, { newLeaf() }));
    const QList<int> path = groupPath + QList<int> { int(group->children().size()) - 1 };
    // Focus goes to the field box of the new group's only condition, child 0 of that group.
    rebuild(path + QList<int> { 0 }, QStringLiteral("field"));
    emit conditionChanged();
}

void TFilterEditor::removeAt(const QList<int> &path)
{
    // The top group is never removed. The empty path drops all of its children and focuses its add
    // button; an already empty top group changes nothing.
    if (path.isEmpty()) {
        if (m_root.children().isEmpty())
            return;
        m_root.children().clear();
        rebuild({}, QStringLiteral("addCondition"));
        emit conditionChanged();
        return;
    }
    // The last index names the child, and the indexes before it name its parent group.
    FilterCondition *parent = nodeAt(path.mid(0, path.size() - 1));
    const int i = path.last();
    if (!parent || !parent->isGroup() || i < 0 || i >= parent->children().size())
        return;
    parent->children().removeAt(i);
    // Focus goes to the row that took the removed one's place, else to the
    // group's add button.
    const QList<int> parentPath = path.mid(0, path.size() - 1);
    if (i < parent->children().size())
        rebuild(path, parent->children()[i].isGroup() ? QStringLiteral("join") : QStringLiteral("field"));
    else
        rebuild(parentPath, QStringLiteral("addCondition"));
    emit conditionChanged();
}

void TFilterEditor::rebuild(const QList<int> &focusPath, const QString &focusRole)
{
    // The old controls may be the sender of the signal being handled.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    // The whole tree is drawn again from m_root into a new content widget.
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->addWidget(buildGroup({}, 0));
    // The stretch keeps the rows at the top when the tree is short.
    layout->addStretch(1);
    m_scroll->setWidget(content);
    // Without a role, no control is given focus.
    if (focusRole.isEmpty())
        return;
    const QString wanted = pathText(focusPath);
    // Controls are matched first by object name (the role), then by their path property; the first
    // match takes focus and is scrolled into view.
    for (QWidget *w : content->findChildren<QWidget *>(focusRole)) {
        if (w->property(kPath).toString() == wanted) {
            w->setFocus(Qt::OtherFocusReason);
            m_scroll->ensureWidgetVisible(w);
            break;
        }
    }
}

QWidget *TFilterEditor::buildGroup(const QList<int> &path, int depth)
{
    // Callers pass only group paths: the top path, or a child whose isGroup is true.
    const FilterCondition *group = nodeAt(path);
    auto *frame = new QFrame;
    // Only nested groups get a frame and margins; the top group sits flush in the scroll area.
    frame->setFrameShape(depth == 0 ? QFrame::NoFrame : QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(frame);
    if (depth == 0)
        layout->setContentsMargins(0, 0, 0, 0);
    const QString where = pathText(path);

    auto *header = new QHBoxLayout;
    auto *matchLabel = new QLabel(tr("&Match"));
    auto *join = new QComboBox;
    join->setObjectName(QStringLiteral("join"));
    join->setProperty(kPath, where);
    join->addItem(tr("all of these conditions (and)"), int(FilterCondition::Join::And));
    join->addItem(tr("any of these conditions (or)"), int(FilterCondition::Join::Or));
    // Index 0 is And and index 1 is Or, in the order the items were added.
    join->setCurrentIndex(group->join() == FilterCondition::Join::Or ? 1 : 0);
    matchLabel->setBuddy(join);
    // activated fires only on a user choice, so setting the index above emits nothing. The join
    // changes in place, with no rebuild.
    connect(join, &QComboBox::activated, this, [this, path, join](int) {
        if (FilterCondition *g = nodeAt(path)) {
            g->setJoin(FilterCondition::Join(join->currentData().toInt()));
            emit conditionChanged();
        }
    });
    header->addWidget(matchLabel);
    header->addWidget(join);
    header->addStretch(1);
    // The top group gets no remove button.
    if (depth > 0) {
        auto *remove = new QToolButton;
        remove->setObjectName(QStringLiteral("removeGroup"));
        remove->setProperty(kPath, where);
        remove->setText(tr("Remove group"));
        remove->setFocusPolicy(Qt::StrongFocus);
        connect(remove, &QToolButton::clicked, this, [this, path] { removeAt(path); });
        header->addWidget(remove);
    }
    layout->addLayout(header);

    for (int i = 0; i < group->children().size(); ++i) {
        const QList<int> childPath = path + QList<int> { i };
        if (group->children()[i].isGroup()) {
            auto *indent = new QHBoxLayout;
            indent->addSpacing(16);
            indent->addWidget(buildGroup(childPath, depth + 1), 1);
            layout->addLayout(indent);
        } else {
            layout->addWidget(buildRow(childPath));
        }
    }

    auto *footer = new QHBoxLayout;
    // Only the top group's buttons carry & shortcuts, so each Alt key leads to a single button.
    auto *addCond = new QPushButton(depth == 0 ? tr("&Add Condition") : tr("Add Condition"));
    addCond->setObjectName(QStringLiteral("addCondition"));
    addCond->setProperty(kPath, where);
    addCond->setAutoDefault(false);
    // With no fields there is nothing to put in a condition, so both add buttons are disabled, and
    // addCondition and addGroup also return early.
    addCond->setEnabled(!m_fields.isEmpty());
    connect(addCond, &QPushButton::clicked, this, [this, path] { addCondition(path); });
    auto *addGrp = new QPushButton(depth == 0 ? tr("Add &Group") : tr("Add Group"));
    addGrp->setObjectName(QStringLiteral("addGroup"));
    addGrp->setProperty(kPath, where);
    addGrp->setAutoDefault(false);
    addGrp->setEnabled(!m_fields.isEmpty());
    connect(addGrp, &QPushButton::clicked, this, [this, path] { addGroup(path); });
    footer->addWidget(addCond);
    footer->addWidget(addGrp);
    footer->addStretch(1);
    layout->addLayout(footer);
    return frame;
}

QWidget *TFilterEditor::buildRow(const QList<int> &path)
{
    // path must name a leaf. f is null when the leaf's column is not among the fields.
    const FilterCondition *leaf = nodeAt(path);
    const FilterField *f = fieldFor(leaf->field());
    const QString where = pathText(path);
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *field = new QComboBox;
    field->setObjectName(QStringLiteral("field"));
    field->setProperty(kPath, where);
    field->setAccessibleName(tr("Column"));
    for (const FilterField &candidate : m_fields)
        field->addItem(candidate.label.isEmpty() ? candidate.name : candidate.label, candidate.name);
    // An unknown column is added as an extra item under its raw name, so the row still shows it
    // and the user can change it.
    if (!f)
        field->addItem(leaf->field(), leaf->field());
    field->setCurrentIndex(field->findData(f ? f->name : leaf->field()));
    connect(field, &QComboBox::activated, this,
        [this, path, field](int) { onFieldChosen(path, field->currentData().toString()); });
    layout->addWidget(field);

    auto *op = new QComboBox;
    op->setObjectName(QStringLiteral("operator"));
    op->setProperty(kPath, where);
    op->setAccessibleName(tr("Condition"));
    QList<Op> ops = operatorsOf(f);
    // An operator the column's type does not offer is added, so the current one is still shown and
    // selected.
    if (!ops.contains(leaf->op()))
        ops.append(leaf->op());
    for (Op o : std::as_const(ops))
        op->addItem(FilterCondition::operatorText(o), int(o));
    op->setCurrentIndex(op->findData(int(leaf->op())));
    connect(op, &QComboBox::activated, this,
        [this, path, op](int) { onOperatorChosen(path, Op(op->currentData().toInt())); });
    layout->addWidget(op);

    // Editors follow the operator's operand count: one editor, two joined by "and", or none. A
    // Blob column never gets one, and the stretch fills the space instead.
    const int operands = FilterCondition::operandCount(leaf->op());
    if (operands >= 1 && !(f && f->type == ColumnType::Blob))
        layout->addWidget(buildValueEditor(path, 1), 1);
    if (operands == 2 && !(f && f->type == ColumnType::Blob)) {
        layout->addWidget(new QLabel(tr("and")));
        layout->addWidget(buildValueEditor(path, 2), 1);
    }
    if (operands == 0 || (f && f->type == ColumnType::Blob))
        layout->addStretch(1);

    auto *remove = new QToolButton;
    remove->setObjectName(QStringLiteral("removeCondition"));
    remove->setProperty(kPath, where);
    remove->setText(tr("Remove"));
    remove->setToolTip(tr("Remove this condition"));
    remove->setFocusPolicy(Qt::StrongFocus);
    connect(remove, &QToolButton::clicked, this, [this, path] { removeAt(path); });
    layout->addWidget(remove);
    return row;
}

QWidget *TFilterEditor::buildValueEditor(const QList<int> &path, int which)
{
    FilterCondition *leaf = nodeAt(path);
    const FilterField *f = fieldFor(leaf->field());
    // Example: integer text "12" becomes 12. Writing the converted value back emits nothing.
    const QVariant value = editorValue(f, which == 1 ? leaf->value() : leaf->value2());
    // What the editor shows is what the condition holds.
    if (which == 1)
        leaf->setValue(value);
    else
        leaf->setValue2(value);

    QWidget *editor = nullptr;
    // Each editor stores through setValueAt, which resolves the path again at the time of the
    // change.
    auto store = [this, path, which](const QVariant &v) { setValueAt(path, which, v); };
    // The lookup list is checked first, then the type. An unknown column falls through to a plain
    // line edit.
    if (f && !f->lookupValues.isEmpty()) {
        auto *combo = new QComboBox;
        combo->setEditable(true);
        // The box is editable but inserts nothing, so free text is stored as typed without growing
        // the list.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->addItems(f->lookupValues);
        // Signals are connected only after the starting value is set, so building the row emits no
        // conditionChanged.
        combo->setCurrentText(value.toString());
        connect(combo, &QComboBox::currentTextChanged, this, [store](const QString &t) { store(t); });
        editor = combo;
    } else if (f && isInteger(f->type)) {
        auto *spin = new QSpinBox;
        spin->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        // editorValue already clamped the value into int range, so the cast keeps it.
        spin->setValue(int(value.toLongLong()));
        connect(spin, &QSpinBox::valueChanged, this, [store](int v) { store(qlonglong(v)); });
        editor = spin;
    } else if (f && f->type == ColumnType::Float) {
        auto *spin = new QDoubleSpinBox;
        spin->setDecimals(4);
        // Float values are held between minus and plus one trillion, with four decimals.
        spin->setRange(-1e12, 1e12);
        spin->setValue(value.toDouble());
        connect(spin, &QDoubleSpinBox::valueChanged, this, [store](double v) { store(v); });
        editor = spin;
    } else if (f && isDate(f->type)) {
        auto *date = new QDateEdit;
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        date->setCalendarPopup(true);
        date->setDate(value.toDate());
        connect(date, &QDateEdit::dateChanged, this, [store](QDate d) { store(d); });
        editor = date;
    } else if (f && f->type == ColumnType::Time) {
        auto *time = new QTimeEdit;
        time->setDisplayFormat(QStringLiteral("hh:mm:ss"));
        time->setTime(value.toTime());
        connect(time, &QTimeEdit::timeChanged, this, [store](QTime t) { store(t); });
        editor = time;
    } else if (f && f->type == ColumnType::Boolean) {
        auto *check = new QCheckBox(tr("checked"));
        check->setChecked(value.toBool());
        connect(check, &QCheckBox::toggled, this, [store](bool on) { store(on); });
        editor = check;
    } else {
        auto *line = new QLineEdit;
        line->setText(value.toString());
        connect(line, &QLineEdit::textChanged, this, [store](const QString &t) { store(t); });
        editor = line;
    }
    // Every kind of editor gets the role and path, so rebuild can focus it as "value" or "value2".
    editor->setObjectName(which == 1 ? QStringLiteral("value") : QStringLiteral("value2"));
    editor->setProperty(kPath, pathText(path));
    editor->setAccessibleName(which == 1 ? tr("Value") : tr("Second value"));
    return editor;
}

void TFilterEditor::setValueAt(const QList<int> &path, int which, const QVariant &value)
{
    FilterCondition *leaf = nodeAt(path);
    // Groups, and paths that no longer lead to a node, are ignored.
    if (!leaf || leaf->isGroup())
        return;
    if (which == 1)
        leaf->setValue(value);
    else
        leaf->setValue2(value);
    // No rebuild, so the editor keeps its focus while the user types.
    emit conditionChanged();
}

void TFilterEditor::onFieldChosen(const QList<int> &path, const QString &name)
{
    FilterCondition *leaf = nodeAt(path);
    const FilterField *f = fieldFor(name);
    // Choosing the current column again, a group, or a name that is not among the fields does
    // nothing.
    if (!leaf || leaf->isGroup() || !f || leaf->field() == f->name)
        return;
    const FilterField *old = fieldFor(leaf->field());
    leaf->setField(f->name);
    leaf->setLabel(f->label);
    const QList<Op> ops = operatorsOf(f);
    // If the new column's type does not offer the current operator, its first operator replaces
    // it.
    if (!ops.contains(leaf->op()))
        leaf->setOp(ops.first());
    // A value typed for a column of another kind means nothing here.
    const bool sameKind = old && old->type == f->type && old->lookupValues == f->lookupValues;
    // The same type and the same lookup list keep both values; otherwise both are reset to the new
    // column's default.
    if (!sameKind) {
        leaf->setValue(defaultValue(f));
        leaf->setValue2(defaultValue(f));
    }
    // Rebuilt so the row gets the new column's operator list and value editor, with focus back on
    // the field box.
    rebuild(path, QStringLiteral("field"));
    emit conditionChanged();
}

void TFilterEditor::onOperatorChosen(const QList<int> &path, Op op)
{
    FilterCondition *leaf = nodeAt(path);
    if (!leaf || leaf->isGroup() || leaf->op() == op)
        return;
    const int before = FilterCondition::operandCount(leaf->op());
    leaf->setOp(op);
    // Moving to a two-operand operator copies the first value into the second when the old
    // operator took fewer operands or the second value is null: a value of 10 gives the range 10
    // to 10.
    if (FilterCondition::operandCount(op) == 2 && (before < 2 || leaf->value2().isNull()))
        leaf->setValue2(leaf->value());
    // Only a change in the operand count needs new editors; otherwise the row keeps its controls
    // and focus.
    if (FilterCondition::operandCount(op) != before)
        rebuild(path, QStringLiteral("operator"));
    emit conditionChanged();
}
