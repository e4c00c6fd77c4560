/*
 * Checks the filter editor widget. A fixed field list covering each column type is set on the
 * editor, and conditions are either loaded with setCondition or built through its controls. The
 * results are then read back through condition(), toExpression() and describe(). Controls are
 * found by object name, their role, and by a "path" property giving the row's place in the
 * condition tree, such as "0" for the first top-level row or "1/0" for the first row inside the
 * second child. Each test builds its own editor and calls setFields before it expects any rows.
 */
#include "ui/framework/filtereditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>
#include <QtTest>

using engine::ColumnType;
using Op = FilterCondition::Operator;

namespace {

// There is one field per column type the editor handles, and PRIKEY alone carries a list of
// values, which makes it a lookup column. The order matters: buildByKeyboard expects one Down key
// in a new row's field combo to move from Title to Song Number.
const QList<FilterField> kFields = {
    { "TITLE", "Title", ColumnType::VarChar, {} },
    { "SONGNR", "Song Number", ColumnType::Integer, {} },
    { "INTRODUCED", "Introduced", ColumnType::Date, {} },
    { "ACTIVE", "Active", ColumnType::Boolean, {} },
    { "PRIKEY", "Key", ColumnType::VarChar, { "A", "Bb", "G" } },
    { "TEMPO", "Tempo", ColumnType::Float, {} },
    { "LENGTH", "Length", ColumnType::Time, {} },
    { "UPDATED", "Updated", ColumnType::Timestamp, {} },
};

// Returns the first child of type T whose object name is role and whose "path" property equals
// path, or nullptr. Editor-level buttons are looked up with an empty path; a missing property
// converts to an empty string and so matches.
template <typename T> T *control(const TFilterEditor &editor, const QString &role, const QString &path)
{
    for (T *w : editor.findChildren<T *>(role))
        if (w->property("path").toString() == path)
            return w;
    return nullptr;
}

// Wraps a leaf in a default group, so setCondition receives one top-level row at path "0".
FilterCondition single(const FilterCondition &leaf)
{
    FilterCondition c;
    c.append(leaf);
    return c;
}

} // namespace

class TestFilterEditor : public QObject
{
    Q_OBJECT

private slots:
    // Timestamp columns are expected to use the same date editor as date columns and to get the
    // same date back.
    void editorFollowsColumnType_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("editorClass");
        QTest::newRow("text") << "TITLE" << QVariant("Grace") << "QLineEdit";
        QTest::newRow("integer") << "SONGNR" << QVariant(12LL) << "QSpinBox";
        QTest::newRow("date") << "INTRODUCED" << QVariant(QDate(2024, 3, 1)) << "QDateEdit";
        QTest::newRow("timestamp") << "UPDATED" << QVariant(QDate(2024, 3, 1)) << "QDateEdit";
        QTest::newRow("boolean") << "ACTIVE" << QVariant(true) << "QCheckBox";
        QTest::newRow("lookup") << "PRIKEY" << QVariant("Bb") << "QComboBox";
        QTest::newRow("float") << "TEMPO" << QVariant(92.5) << "QDoubleSpinBox";
        QTest::newRow("time") << "LENGTH" << QVariant(QTime(0, 3, 30)) << "QTimeEdit";
    }
    void editorFollowsColumnType()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QString, editorClass);
        TFilterEditor editor;
        editor.setFields(kFields);
        const FilterCondition c = single(FilterCondition::leaf(field, Op::Equal, value));
        editor.setCondition(c);
        QWidget *w = control<QWidget>(editor, "value", "0");
        QVERIFY(w);
        QCOMPARE(QString::fromLatin1(w->metaObject()->className()), editorClass);
        // Round trip: loading a condition into the controls must not alter it, so condition()
        // compares equal to what was set.
        QCOMPARE(editor.condition(), c); // shown as held, given back unchanged
        if (auto *date = qobject_cast<QDateEdit *>(w)) {
            QCOMPARE(date->displayFormat(), QString("yyyy-MM-dd"));
            QCOMPARE(date->date(), QDate(2024, 3, 1));
        }
        if (auto *combo = qobject_cast<QComboBox *>(w)) {
            QVERIFY(combo->isEditable());
            QCOMPARE(combo->count(), 3);
            QCOMPARE(combo->currentText(), QString("Bb"));
        }
        // The operators offered are those of the type.
        auto *op = control<QComboBox>(editor, "operator", "0");
        // Every data row names a field listed in kFields, so the search finds a match before it is
        // dereferenced.
        const FilterField *f = &*std::find_if(
            kFields.begin(), kFields.end(), [&](const FilterField &x) { return x.name == field; });
        // The operator combo offers exactly the operators listed for the field's type, checked by
        // count.
        QCOMPARE(op->count(), FilterCondition::operatorsFor(f->type).size());
    }

    void buildByKeyboard()
    {
        TFilterEditor editor;
        editor.setFields(kFields);
        editor.show();
        editor.activateWindow();
        // The focus checks below read QApplication::focusWidget, which only tracks an active
        // window.
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        QSignalSpy changed(&editor, &TFilterEditor::conditionChanged);

        auto *add = control<QPushButton>(editor, "addCondition", "");
        add->setFocus();
        // Space on the button adds a row, and focus is expected on that row's field combo;
        // QTRY_VERIFY retries until the focus change has been processed.
        QTest::keyClick(add, Qt::Key_Space);
        QTRY_VERIFY(QApplication::focusWidget());
        auto *field = qobject_cast<QComboBox *>(QApplication::focusWidget());
        QVERIFY(field && field->objectName() == "field" && field->property("path") == "0");
        // The new row starts on Title, the first field. Moving to an integer column must also swap
        // the value control for a spin box.
        QTest::keyClick(field, Qt::Key_Down); // Song Number
        QCOMPARE(editor.condition().children()[0].field(), QString("SONGNR"));
        QVERIFY(qobject_cast<QSpinBox *>(control<QWidget>(editor, "value", "0")));

        auto *op = control<QComboBox>(editor, "operator", "0");
        op->setFocus();
        // Six Down presses step through the integer operators from "equals" to "is between".
        for (int i = 0; i < 6; ++i) // equals ... is between
            QTest::keyClick(op, Qt::Key_Down);
        QCOMPARE(editor.condition().children()[0].op(), Op::Between);
        // Switching to Between adds a second value box, and focus must stay on the operator combo.
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), QString("operator"));
        auto *low = control<QSpinBox>(editor, "value", "0");
        auto *high = control<QSpinBox>(editor, "value2", "0");
        QVERIFY(low && high);
        // Ctrl+A selects the spin box's current text, so the typed digits replace it instead of
        // being appended.
        QTest::keyClick(low, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(low, "10");
        QTest::keyClick(high, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(high, "20");
        QCOMPARE(editor.condition().toExpression(kFields).value(), QString(R"("SONGNR" BETWEEN 10 AND 20)"));
        // The count covers at least the field change, the operator change and the two value edits;
        // keystrokes may add more, hence a lower bound.
        QVERIFY(changed.count() >= 4);

        // A nested group, then the top join switched to "or".
        auto *addGroup = control<QPushButton>(editor, "addGroup", "");
        addGroup->setFocus();
        QTest::keyClick(addGroup, Qt::Key_Space);
        // The new group becomes top-level child 1, and its first row, path "1/0", takes the focus.
        QTRY_COMPARE(QApplication::focusWidget()->property("path").toString(), QString("1/0"));
        auto *text = control<QLineEdit>(editor, "value", "1/0");
        QTest::keyClicks(text, "Amazing");
        auto *join = control<QComboBox>(editor, "join", "");
        join->setFocus();
        QTest::keyClick(join, Qt::Key_Down);
        // Text comparisons use COLLATE NOCASE, and the top-level "or" join appears as a
        // parenthesised OR.
        QCOMPARE(editor.condition().toExpression(kFields).value(),
            QString(R"(("SONGNR" BETWEEN 10 AND 20 OR "TITLE" COLLATE NOCASE = 'Amazing'))"));
        QCOMPARE(editor.condition().describe(),
            QString("Song Number is between 10 and 20 or Title equals 'Amazing'"));

        // Removing the first row moves the focus to the group that took its place.
        auto *remove = control<QToolButton>(editor, "removeCondition", "0");
        remove->setFocus();
        QTest::keyClick(remove, Qt::Key_Space);
        // After row 0 goes, the group moves up to path "0", and focus lands on its join combo.
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), QString("join"));
        QCOMPARE(QApplication::focusWidget()->property("path").toString(), QString("0"));
        QCOMPARE(editor.condition().toExpression(kFields).value(),
            QString(R"("TITLE" COLLATE NOCASE = 'Amazing')"));
        control<QToolButton>(editor, "removeGroup", "0")->click();
        // Removing the only remaining group leaves an empty top-level condition.
        QVERIFY(editor.condition().isEmpty());
    }

    void fieldAndOperatorChanges()
    {
        TFilterEditor editor;
        editor.setFields(kFields);
        editor.setCondition(single(FilterCondition::leaf("TITLE", Op::Contains, "grace")));
        auto *field = control<QComboBox>(editor, "field", "0");
        // Another text column keeps the operator and the typed text.
        field->setCurrentIndex(field->findData("PRIKEY"));
        // setCurrentIndex does not emit activated, which Qt raises only for user choices, so the
        // test emits it to reach the editor's handler.
        emit field->activated(field->currentIndex());
        QCOMPARE(editor.condition().children()[0].field(), QString("PRIKEY"));
        QCOMPARE(editor.condition().children()[0].op(), Op::Contains);
        // A date column: the operator and the value fit the new type.
        field = control<QComboBox>(editor, "field", "0");
        field->setCurrentIndex(field->findData("INTRODUCED"));
        emit field->activated(field->currentIndex());
        const FilterCondition leaf = editor.condition().children()[0];
        QCOMPARE(leaf.op(), Op::Equal);
        // The text operator does not fit a date, so it falls back to Equal, and the value becomes
        // today's date.
        QCOMPARE(leaf.value(), QVariant(QDate::currentDate()));
        QVERIFY(editor.condition().toExpression(kFields).ok());
        // "is empty" takes no value.
        auto *op = control<QComboBox>(editor, "operator", "0");
        op->setCurrentIndex(op->findData(int(Op::IsEmpty)));
        emit op->activated(op->currentIndex());
        // IsEmpty takes no value, so no value control remains and the leaf becomes IS NULL.
        QVERIFY(!control<QWidget>(editor, "value", "0"));
        QCOMPARE(editor.condition().toExpression(kFields).value(), QString(R"("INTRODUCED" IS NULL)"));
    }

    void unknownColumnKeepsItsRow()
    {
        TFilterEditor editor;
        editor.setFields(kFields);
        FilterCondition c = single(FilterCondition::leaf("GONE", Op::Equal, "x"));
        c.append(FilterCondition::leaf("TITLE", Op::Equal, "y"));
        editor.setCondition(c);
        auto *field = control<QComboBox>(editor, "field", "0");
        // A field not in the list is still shown by name, and the condition keeps it unchanged,
        // but the expression cannot be built.
        QCOMPARE(field->currentText(), QString("GONE"));
        QCOMPARE(editor.condition(), c);
        QVERIFY(!editor.condition().toExpression(kFields).ok());
        // removeAt takes a path as a list of indexes; after removal the TITLE row alone produces
        // the expression.
        editor.removeAt({ 0 });
        QCOMPARE(
            editor.condition().toExpression(kFields).value(), QString(R"("TITLE" COLLATE NOCASE = 'y')"));
    }

    void noFieldsNoRows()
    {
        TFilterEditor editor;
        // Without fields the add button is disabled, and calling addCondition directly adds
        // nothing.
        QVERIFY(!control<QPushButton>(editor, "addCondition", "")->isEnabled());
        editor.addCondition();
        QVERIFY(editor.condition().isEmpty());
    }
};

QTEST_MAIN(TestFilterEditor)
#include "tst_filtereditor.moc"
