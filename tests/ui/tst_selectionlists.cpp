/*
 * Tests the selection-lists dialog, which shows one of nine named history lists at a time, chosen
 * by radio button, and lets rows be added, edited, deleted and moved. Each test starts the program
 * in a fresh temporary home, may write an INI file first, and then loads settings. The checks
 * cover the rows shown, the global lists in appGlobals, and the sections written back to the INI
 * file. Lists are written back when another list is chosen and whenever the dialog closes, and
 * empty rows are dropped. A message handler set for each test collects every message shown, so a
 * failed save can be counted.
 */
#include "ui/shell/selectionlists.h"

#include "core/shell/appglobals.h"
#include "core/shell/helpers.h"
#include "core/shell/inifile.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"

#include "ui/shell/helpwindow.h"

#include "support/testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

class TestSelectionLists : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    QStringList m_shown;

    // Order matters: program values and folders decide settingsPath, the INI text is written
    // there, and only then are settings loaded into the globals.
    void startUp(const QString &iniText = QString())
    {
        const QString program = WithTrailingDelimiter(m_home->newFolder(u"program"_s));
        InitProgramValues(program);
        InitFolders(u"Cantora"_s, u"KL.INI"_s);
        // With no text no file is written, so every list starts empty.
        if (!iniText.isEmpty()) {
            QFile f(appGlobals().settingsPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(iniText.toUtf8());
        }
        LoadSettings();
    }

    static QStringList savedList(const QString &section)
    {
        IniFile ini;
        // QVERIFY returns from the function it is in and cannot return a list, so it runs inside a
        // lambda; a failed load is still recorded and an empty list read.
        [&] { QVERIFY(ini.load(appGlobals().settingsPath).ok()); }();
        return ini.readList(section);
    }

    // The dialog's list widget is found by its object name.
    static QListWidget *rows(QWidget *dialog) { return dialog->findChild<QListWidget *>(u"rows"_s); }
    static QStringList rowTexts(QWidget *dialog)
    {
        QStringList texts;
        QListWidget *list = rows(dialog);
        for (int i = 0; i < list->count(); ++i)
            texts.append(list->item(i)->text());
        return texts;
    }
    static QRadioButton *radio(QWidget *dialog, const QString &caption)
    {
        const auto radios = dialog->findChildren<QRadioButton *>();
        for (QRadioButton *r : radios) {
            if (r->text() == caption)
                return r;
        }
        return nullptr;
    }
    static void click(QWidget *dialog, const QString &name)
    {
        auto *button = dialog->findChild<QPushButton *>(name);
        QVERIFY2(button, qPrintable(name));
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static void choose(QWidget *dialog, const QString &caption)
    {
        QRadioButton *r = radio(dialog, caption);
        QVERIFY2(r, qPrintable(caption));
        // Clicks 8 pixels in from the left at mid-height, over the indicator, rather than at the
        // widget's centre.
        QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(8, r->height() / 2));
        QVERIFY(r->isChecked());
    }
    static void focusRow(QWidget *dialog, int row)
    {
        QListWidget *list = rows(dialog);
        const QRect rect = list->visualItemRect(list->item(row));
        // A real click on the item's rectangle makes it current the way a user would; delete and
        // the move buttons act on that row.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(list->currentRow(), row);
    }
    // Adds a row and types text into its editor; Enter ends the edit.
    static void addRow(QWidget *dialog, const QString &text, bool pressEnter = true)
    {
        click(dialog, u"addButton"_s);
        // Add opens an editor on a new last row and gives it focus, so the focused line edit
        // inside the list is that editor.
        auto *editor = qobject_cast<QLineEdit *>(dialog->focusWidget());
        QVERIFY(editor);
        QVERIFY(rows(dialog)->isAncestorOf(editor));
        QTest::keyClicks(editor, text);
        // Without Enter the editor stays open, which the close-while-typing test relies on.
        if (!pressEnter)
            return;
        QTest::keyClick(editor, Qt::Key_Return);
        // The item delegate commits an edit ended by Return from the event
        // loop, and the focus then goes back to the list.
        QListWidget *list = rows(dialog);
        QTRY_COMPARE(dialog->focusWidget(), list);
        QCOMPARE(list->item(list->count() - 1)->text(), text);
    }
    static void openShown(QDialog &dialog)
    {
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_shown.clear();
        // Collects every message text instead of showing it, so tests can assert none or count
        // them.
        setMessageHandler([this](MessageKind, const QString &text) { m_shown.append(text); });
    }
    void cleanup()
    {
        setMessageHandler({});
        m_home.reset();
    }

    void helpButtonOpensTopic()
    {
        startUp();
        // The help button is expected to open this page from the program folder, so it is written
        // before the click.
        QFile page(appGlobals().programFolder + u"help-340.html"_s);
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<html><body><h1>Topic 340</h1></body></html>");
        page.close();
        TSelectListForm dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(dialog.findChild<QPushButton *>(u"helpButton"_s), Qt::LeftButton);
        // Help opens in its own window and leaves the dialog open.
        QVERIFY(dialog.isVisible());
        QVERIFY(HelpWindow::instance());
        QCOMPARE(HelpWindow::instance()->homePage().fileName(), u"help-340.html"_s);
        // The help window is a single instance that outlives the dialog, so it is deleted here to
        // keep it out of later tests.
        delete HelpWindow::instance();
    }

    void captions()
    {
        startUp();
        TSelectListForm dialog;
        QCOMPARE(dialog.windowTitle(), u"Selection Lists"_s);
        QCOMPARE(dialog.findChild<QGroupBox *>(u"selectList"_s)->title(), u"Select List"_s);
        // Radio buttons are compared in the order they are found, so this also fixes their order
        // in the group.
        const QStringList expected { u"Song Theme"_s, u"Song Time Signature"_s, u"Set Description"_s,
            u"Set Free Text"_s, u"Member City"_s, u"Member State/Province"_s, u"Member Postal Code"_s,
            u"Member Role"_s, u"Member Church"_s };
        const auto radios = dialog.findChild<QGroupBox *>(u"selectList"_s)->findChildren<QRadioButton *>();
        QStringList captions;
        for (QRadioButton *r : radios)
            captions.append(r->text());
        QCOMPARE(captions, expected);
        const QList<std::pair<QString, QString>> buttons { { u"addButton"_s, u"&Add"_s },
            { u"deleteButton"_s, u"&Delete"_s }, { u"upButton"_s, u"Up"_s }, { u"downButton"_s, u"Down"_s },
            { u"closeButton"_s, u"&Close"_s }, { u"helpButton"_s, u"&Help"_s } };
        for (const auto &[name, caption] : buttons)
            QCOMPARE(dialog.findChild<QPushButton *>(name)->text(), caption);
    }

    void eachListShown_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("section");
        QTest::newRow("theme") << u"Song Theme"_s << u"ThemeHistory"_s;
        QTest::newRow("time") << u"Song Time Signature"_s << u"TimeHistory"_s;
        QTest::newRow("set description") << u"Set Description"_s << u"SetDescHistory"_s;
        QTest::newRow("set free text") << u"Set Free Text"_s << u"SetTextHistory"_s;
        QTest::newRow("city") << u"Member City"_s << u"CityHistory"_s;
        QTest::newRow("state") << u"Member State/Province"_s << u"StateHistory"_s;
        QTest::newRow("zip") << u"Member Postal Code"_s << u"ZipHistory"_s;
        QTest::newRow("role") << u"Member Role"_s << u"RoleHistory"_s;
        QTest::newRow("church") << u"Member Church"_s << u"ChurchHistory"_s;
    }
    void eachListShown()
    {
        QFETCH(QString, caption);
        QFETCH(QString, section);
        QString ini;
        // Every section gets two rows named after itself, so rows shown from the wrong section
        // would not match.
        for (const QString &s :
            { u"ThemeHistory"_s, u"TimeHistory"_s, u"SetDescHistory"_s, u"SetTextHistory"_s, u"CityHistory"_s,
                u"StateHistory"_s, u"ZipHistory"_s, u"RoleHistory"_s, u"ChurchHistory"_s })
            ini += u"[%1]\nCount=2\n0=%1 one\n1=%1 two\n"_s.arg(s);
        startUp(ini);
        TSelectListForm dialog;
        openShown(dialog);
        // Song Theme is already chosen when the dialog opens, and clicking it again is not needed.
        if (caption != u"Song Theme"_s)
            choose(&dialog, caption);
        QCOMPARE(rowTexts(&dialog), QStringList({ section + u" one"_s, section + u" two"_s }));
        // Editing it lands in its own section.
        addRow(&dialog, u"new"_s);
        click(&dialog, u"closeButton"_s);
        QCOMPARE(savedList(section), QStringList({ section + u" one"_s, section + u" two"_s, u"new"_s }));
    }

    void opensOnSongTheme()
    {
        // Other sections are present, yet only Song Theme's rows show on opening.
        startUp(u"[ThemeHistory]\nCount=3\n0=Praise\n1=Grace\n2=Advent\n[RoleHistory]\nCount=1\n0=Bass\n"_s);
        TSelectListForm dialog;
        QVERIFY(radio(&dialog, u"Song Theme"_s)->isChecked());
        QCOMPARE(rowTexts(&dialog), QStringList({ u"Praise"_s, u"Grace"_s, u"Advent"_s }));
    }

    void addTypedRowSaved()
    {
        startUp(u"[ThemeHistory]\nCount=1\n0=Praise\n"_s);
        TSelectListForm dialog;
        openShown(dialog);
        addRow(&dialog, u"Thanksgiving"_s);
        QCOMPARE(rowTexts(&dialog), QStringList({ u"Praise"_s, u"Thanksgiving"_s }));
        click(&dialog, u"closeButton"_s);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(appGlobals().themeHistory, QStringList({ u"Praise"_s, u"Thanksgiving"_s }));
        QCOMPARE(savedList(u"ThemeHistory"_s), QStringList({ u"Praise"_s, u"Thanksgiving"_s }));
        QVERIFY(m_shown.isEmpty());
    }

    void emptyRowNotSaved()
    {
        startUp(u"[ThemeHistory]\nCount=1\n0=Praise\n"_s);
        TSelectListForm dialog;
        openShown(dialog);
        // Empty rows stay in the widget while the dialog is open (4 rows here) but are dropped
        // when saved, leaving Praise and Joy.
        addRow(&dialog, QString());
        addRow(&dialog, u"Joy"_s);
        addRow(&dialog, QString());
        QCOMPARE(rows(&dialog)->count(), 4);
        click(&dialog, u"closeButton"_s);
        QCOMPARE(appGlobals().themeHistory, QStringList({ u"Praise"_s, u"Joy"_s }));
        QCOMPARE(savedList(u"ThemeHistory"_s), QStringList({ u"Praise"_s, u"Joy"_s }));
    }

    void rowBeingTypedKeptOnClose()
    {
        startUp();
        TSelectListForm dialog;
        openShown(dialog);
        choose(&dialog, u"Member Church"_s);
        addRow(&dialog, u"Bethel"_s, false);
        // Closing the window leaves the focus, and so the row editor, where
        // it is (as a shortcut key does): the row typed is kept all the same.
        QVERIFY(qobject_cast<QLineEdit *>(dialog.focusWidget()));
        dialog.close();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(appGlobals().churchHistory, QStringList({ u"Bethel"_s }));
        QCOMPARE(savedList(u"ChurchHistory"_s), QStringList({ u"Bethel"_s }));
    }

    void editExistingRow()
    {
        startUp(u"[CityHistory]\nCount=2\n0=Sprngfield\n1=Salem\n"_s);
        TSelectListForm dialog;
        openShown(dialog);
        choose(&dialog, u"Member City"_s);
        focusRow(&dialog, 0);
        // F2 opens the editor on the current row, which then has the focus.
        QTest::keyClick(rows(&dialog), Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(dialog.focusWidget());
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, u"Springfield"_s);
        QTest::keyClick(editor, Qt::Key_Return);
        // Clearing a row removes it from the list.
        focusRow(&dialog, 1);
        QTest::keyClick(rows(&dialog), Qt::Key_F2);
        editor = qobject_cast<QLineEdit *>(dialog.focusWidget());
        QVERIFY(editor);
        editor->selectAll();
        // Clearing the text and pressing Return leaves an empty row, which is dropped when saved.
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClick(editor, Qt::Key_Return);
        click(&dialog, u"closeButton"_s);
        // Only the corrected row remains after close: the emptied one was dropped.
        QCOMPARE(appGlobals().cityHistory, QStringList({ u"Springfield"_s }));
    }

    void deleteFocusedRow()
    {
        startUp(u"[RoleHistory]\nCount=3\n0=Bass\n1=Drums\n2=Keys\n"_s);
        TSelectListForm dialog;
        openShown(dialog);
        choose(&dialog, u"Member Role"_s);
        focusRow(&dialog, 1);
        click(&dialog, u"deleteButton"_s);
        QCOMPARE(rowTexts(&dialog), QStringList({ u"Bass"_s, u"Keys"_s }));
        click(&dialog, u"closeButton"_s);
        QCOMPARE(appGlobals().roleHistory, QStringList({ u"Bass"_s, u"Keys"_s }));
        QCOMPARE(savedList(u"RoleHistory"_s), QStringList({ u"Bass"_s, u"Keys"_s }));
    }

    void deleteOnEmptyList()
    {
        startUp();
        TSelectListForm dialog;
        openShown(dialog);
        choose(&dialog, u"Member Postal Code"_s);
        // With no rows there is no current row, so delete, up and down change nothing.
        click(&dialog, u"deleteButton"_s);
        click(&dialog, u"upButton"_s);
        click(&dialog, u"downButton"_s);
        QCOMPARE(rows(&dialog)->count(), 0);
        click(&dialog, u"closeButton"_s);
        QVERIFY(appGlobals().zipHistory.isEmpty());
    }

    void moveRows_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("focused");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("focusAfter");
        const QStringList abc { u"A"_s, u"B"_s, u"C"_s };
        // Each row gives the starting rows, the focused row, the button, the expected rows and the
        // current row afterwards. A move swaps the focused row with its neighbour and the focus
        // follows it; at either end, or with one row, nothing changes.
        QTest::newRow("middle up") << abc << 1 << u"upButton"_s << QStringList({ u"B"_s, u"A"_s, u"C"_s })
                                   << 0;
        QTest::newRow("middle down") << abc << 1 << u"downButton"_s << QStringList({ u"A"_s, u"C"_s, u"B"_s })
                                     << 2;
        QTest::newRow("last up") << abc << 2 << u"upButton"_s << QStringList({ u"A"_s, u"C"_s, u"B"_s }) << 1;
        QTest::newRow("first down") << abc << 0 << u"downButton"_s << QStringList({ u"B"_s, u"A"_s, u"C"_s })
                                    << 1;
        QTest::newRow("first up: nothing") << abc << 0 << u"upButton"_s << abc << 0;
        QTest::newRow("last down: nothing") << abc << 2 << u"downButton"_s << abc << 2;
        QTest::newRow("single up: nothing")
            << QStringList({ u"A"_s }) << 0 << u"upButton"_s << QStringList({ u"A"_s }) << 0;
        QTest::newRow("single down: nothing")
            << QStringList({ u"A"_s }) << 0 << u"downButton"_s << QStringList({ u"A"_s }) << 0;
    }
    void moveRows()
    {
        QFETCH(QStringList, items);
        QFETCH(int, focused);
        QFETCH(QString, button);
        QFETCH(QStringList, expected);
        QFETCH(int, focusAfter);
        startUp();
        // Set in the globals after loading, since the dialog reads its lists from there.
        appGlobals().setTextHistory = items;
        TSelectListForm dialog;
        openShown(dialog);
        choose(&dialog, u"Set Free Text"_s);
        focusRow(&dialog, focused);
        click(&dialog, button);
        QCOMPARE(rowTexts(&dialog), expected);
        QCOMPARE(rows(&dialog)->currentRow(), focusAfter);
        click(&dialog, u"closeButton"_s);
        QCOMPARE(savedList(u"SetTextHistory"_s), expected);
    }

    void moveTwiceFollowsRow()
    {
        startUp();
        // Because the focus follows the moved row, three down presses carry A from row 0 to row 3;
        // a fourth, at the end, changes nothing.
        appGlobals().stateHistory = QStringList { u"A"_s, u"B"_s, u"C"_s, u"D"_s };
        TSelectListForm dialog;
        openShown(dialog);
        choose(&dialog, u"Member State/Province"_s);
        focusRow(&dialog, 0);
        click(&dialog, u"downButton"_s);
        click(&dialog, u"downButton"_s);
        click(&dialog, u"downButton"_s);
        QCOMPARE(rowTexts(&dialog), QStringList({ u"B"_s, u"C"_s, u"D"_s, u"A"_s }));
        click(&dialog, u"downButton"_s);
        QCOMPARE(rowTexts(&dialog), QStringList({ u"B"_s, u"C"_s, u"D"_s, u"A"_s }));
    }

    void switchingListsKeepsEdits()
    {
        startUp(u"[ThemeHistory]\nCount=2\n0=Praise\n1=Grace\n[RoleHistory]\nCount=1\n0=Bass\n"_s);
        TSelectListForm dialog;
        openShown(dialog);
        addRow(&dialog, u"Hope"_s);
        focusRow(&dialog, 0);
        click(&dialog, u"deleteButton"_s);
        addRow(&dialog, QString());
        // Choosing another list writes the theme rows back: Praise deleted, Hope added, the empty
        // row dropped.
        choose(&dialog, u"Member Role"_s);
        QCOMPARE(rowTexts(&dialog), QStringList({ u"Bass"_s }));
        // Written back on switching, before any close.
        QCOMPARE(appGlobals().themeHistory, QStringList({ u"Grace"_s, u"Hope"_s }));
        addRow(&dialog, u"Vocals"_s);
        choose(&dialog, u"Song Theme"_s);
        QCOMPARE(rowTexts(&dialog), QStringList({ u"Grace"_s, u"Hope"_s }));
        QCOMPARE(appGlobals().roleHistory, QStringList({ u"Bass"_s, u"Vocals"_s }));
        click(&dialog, u"closeButton"_s);
        QCOMPARE(savedList(u"ThemeHistory"_s), QStringList({ u"Grace"_s, u"Hope"_s }));
        QCOMPARE(savedList(u"RoleHistory"_s), QStringList({ u"Bass"_s, u"Vocals"_s }));
    }

    void keyboardSwitch()
    {
        startUp(u"[ThemeHistory]\nCount=1\n0=Praise\n[TimeHistory]\nCount=1\n0=3/4\n"_s);
        TSelectListForm dialog;
        openShown(dialog);
        QRadioButton *theme = radio(&dialog, u"Song Theme"_s);
        theme->setFocus();
        // The Down arrow moves to the next radio button, and the new choice loads its list.
        QTest::keyClick(theme, Qt::Key_Down);
        QVERIFY(radio(&dialog, u"Song Time Signature"_s)->isChecked());
        QCOMPARE(rowTexts(&dialog), QStringList({ u"3/4"_s }));
    }

    void closedOtherwiseAlsoSaves_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape") << true;
        QTest::newRow("window closed") << false;
    }
    void closedOtherwiseAlsoSaves()
    {
        QFETCH(bool, escape);
        startUp();
        TSelectListForm dialog;
        openShown(dialog);
        addRow(&dialog, u"Advent"_s);
        if (escape)
            QTest::keyClick(dialog.findChild<QPushButton *>(u"addButton"_s), Qt::Key_Escape);
        else
            dialog.close();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(savedList(u"ThemeHistory"_s), QStringList({ u"Advent"_s }));
    }

    void entryPoint()
    {
        startUp();
        QWidget owner;
        owner.show();
        // showSelectionListsDialog runs modally, so these steps are queued to run from its event
        // loop once it shows. No Enter is pressed, yet the row still being typed is saved on
        // Close.
        QTimer::singleShot(0, [] {
            QWidget *modal = QApplication::activeModalWidget();
            QVERIFY(modal);
            QCOMPARE(modal->windowTitle(), u"Selection Lists"_s);
            QTest::mouseClick(modal->findChild<QPushButton *>(u"addButton"_s), Qt::LeftButton);
            QTest::keyClicks(modal->focusWidget(), u"Lent"_s);
            QTest::mouseClick(modal->findChild<QPushButton *>(u"closeButton"_s), Qt::LeftButton);
        });
        showSelectionListsDialog(&owner);
        QCOMPARE(appGlobals().themeHistory, QStringList({ u"Lent"_s }));
        QCOMPARE(savedList(u"ThemeHistory"_s), QStringList({ u"Lent"_s }));
    }

    void saveFailureShown()
    {
        startUp();
        // Replacing the settings file with a folder of the same name makes writing it fail, so
        // closing shows exactly one message.
        QVERIFY(QFile::remove(appGlobals().settingsPath));
        QVERIFY(QDir().mkdir(appGlobals().settingsPath));
        TSelectListForm dialog;
        openShown(dialog);
        click(&dialog, u"closeButton"_s);
        QCOMPARE(m_shown.size(), 1);
    }
};

QTEST_MAIN(TestSelectionLists)
#include "tst_selectionlists.moc"
