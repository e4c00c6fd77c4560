/*
 * Drives the spelling dialog over a plain-text memo without a user. answer() installs a dialog
 * runner that shows the TSpellDialog, records each word it asks about, optionally fills in Change
 * to, and clicks buttons found by object name. walk() feeds scripted button sequences through
 * SpellCheckMemo and checks the resulting memo text, the words asked, the completion message, the
 * focus returning to the memo and the personal dictionary file. Other tests build the dialog
 * directly to check its suggestions and its read-only behavior, or cover a memo with nothing to
 * ask and an empty dictionary folder. The case is skipped when no main dictionary is found.
 */
#include "ui/spell/spellcheck.h"
#include "ui/spell/spelldialog.h"

#include "core/shell/messages.h"
#include "core/spell/spellchecker.h"
#include "ui/shell/shellservices.h"

#include "support/testsupport.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A memo with a chord line, and two unknown words that come back.
const QString kText = u"I wil sing\n.G  D\nwil you sing blorf\nwil blorf"_s;
// Shown once when a check reaches the end of the memo; a cancelled check shows nothing.
const QString kComplete = u"The spelling check is complete."_s;

// Finds a dialog button by object name, returning null when no button has that name.
QPushButton *button(QDialog *dialog, const char *name)
{
    return dialog->findChild<QPushButton *>(QLatin1String(name));
}

} // namespace

class TestSpellDialog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<QWidget> m_window;
    QPlainTextEdit *m_memo = nullptr;
    QPushButton *m_other = nullptr;
    // What the runner saw: the unknown words in order, and the caption of
    // the cancel button when the dialog ended.
    QStringList m_seen;
    QString m_cancelCaption;
    // Counts runner calls: walk expects exactly one, and the tests that never ask expect none.
    int m_runs = 0;

    // Installs a runner that answers the dialog with steps of the form
    // "action" or "action:change-to text"; the actions are the object names
    // of the buttons.
    void answer(const QStringList &steps)
    {
        // The steps are captured by value because the runner is called later, from inside
        // SpellCheckMemo.
        setDialogRunner([this, steps](QDialog *d) {
            ++m_runs;
            auto *dialog = qobject_cast<TSpellDialog *>(d);
            if (!dialog)
                return int(QDialog::Rejected);
            bool ended = false;
            // Set when the dialog finishes, so any steps left after that are not clicked.
            connect(dialog, &QDialog::finished, this, [&ended] { ended = true; });
            dialog->show();
            for (const QString &step : steps) {
                if (ended)
                    break;
                // The word is recorded before its button is clicked, so m_seen lists the words in
                // the order they were asked about.
                m_seen << dialog->currentWord();
                const QString action = step.section(u':', 0, 0);
                // Everything after the first colon becomes the Change to text; section starting at
                // field 1 keeps any further colons.
                if (step.contains(u':'))
                    dialog->changeToEdit()->setText(step.section(u':', 1));
                QPushButton *b = button(dialog, action.toLatin1().constData());
                if (!b)
                    return int(QDialog::Rejected);
                // Read before every click, so after the last step it holds the caption that step
                // saw; in the cancel row, two changes have been made by then.
                m_cancelCaption = button(dialog, "cancel")->text();
                QTest::mouseClick(b, Qt::LeftButton);
            }
            dialog->hide();
            return dialog->result();
        });
    }

private slots:
    void initTestCase()
    {
        if (SpellChecker::findMainDictionary().isEmpty())
            QSKIP("The en_US Hunspell dictionary is not installed (scripts/setup installs hunspell-en-us).");
    }

    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_home->startCore();
        m_messages = std::make_unique<MessageRecorder>();
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        m_memo = new QPlainTextEdit(m_window.get());
        m_other = new QPushButton(u"Spell"_s, m_window.get());
        layout->addWidget(m_memo);
        layout->addWidget(m_other);
        m_memo->setPlainText(kText);
        m_window->show();
        // Focus starts on the other button, so the later focus check proves that the spell check
        // hands focus to the memo.
        QApplication::setActiveWindow(m_window.get());
        m_other->setFocus();
        m_seen.clear();
        m_cancelCaption.clear();
        m_runs = 0;
    }

    void cleanup()
    {
        setDialogRunner({});
        // Clears the folder list that missingDictionary sets to an empty folder.
        SpellChecker::setDictionaryFolders({});
        m_window.reset();
        m_messages.reset();
        m_home.reset();
    }

    void walk_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("seen");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("personal");

        // Only the first wil changes. The later wils and both blorfs are each asked once and
        // ignored, and G and D on the chord line are never asked about.
        QTest::newRow("change") << QStringList { u"change:will"_s, u"ignore"_s, u"ignore"_s, u"ignore"_s,
            u"ignore"_s } << QStringList { u"wil"_s, u"wil"_s, u"blorf"_s, u"wil"_s, u"blorf"_s }
                                << u"I will sing\n.G  D\nwil you sing blorf\nwil blorf"_s << true
                                << QString();
        // Change All fixes all three wils, so wil is not asked again. The first blorf becomes
        // blurt and the last is ignored.
        QTest::newRow("change all") << QStringList { u"changeAll:will"_s, u"change:blurt"_s, u"ignore"_s }
                                    << QStringList { u"wil"_s, u"blorf"_s, u"blorf"_s }
                                    << u"I will sing\n.G  D\nwill you sing blurt\nwill blorf"_s << true
                                    << QString();
        QTest::newRow("ignore all") << QStringList { u"ignoreAll"_s, u"ignoreAll"_s }
                                    << QStringList { u"wil"_s, u"blorf"_s } << kText << true << QString();
        // Adding blorf to the personal dictionary means its second occurrence is not asked about,
        // and the file then holds that one word.
        QTest::newRow("add") << QStringList { u"ignore"_s, u"ignore"_s, u"add"_s, u"ignore"_s }
                             << QStringList { u"wil"_s, u"wil"_s, u"blorf"_s, u"wil"_s } << kText << true
                             << u"blorf\n"_s;
        // The second change applies to the second wil, turning it into blurt. Cancel at the first
        // blorf leaves the rest as it was and suppresses the completion message.
        QTest::newRow("cancel leaves the rest")
            << QStringList { u"change:will"_s, u"change:blurt"_s, u"cancel"_s }
            << QStringList { u"wil"_s, u"wil"_s, u"blorf"_s }
            << u"I will sing\n.G  D\nblurt you sing blorf\nwil blorf"_s << false << QString();
    }

    void walk()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, seen);
        QFETCH(QString, result);
        QFETCH(bool, complete);
        QFETCH(QString, personal);

        QSignalSpy changed(m_memo, &QPlainTextEdit::textChanged);
        answer(steps);
        QVERIFY(SpellCheckMemo(m_memo, m_window.get()));

        QCOMPARE(m_runs, 1);
        QCOMPARE(m_seen, seen);
        QCOMPARE(m_memo->toPlainText(), result);
        // textChanged must fire exactly when the final text differs from the starting text.
        QCOMPARE(changed.isEmpty(), result == kText);
        QCOMPARE(m_messages->messages, complete ? QStringList { kComplete } : QStringList());
        QCOMPARE(QApplication::focusWidget(), m_memo);
        QVERIFY(!m_memo->textCursor().hasSelection());
        // Only the cancel row changes text without completing, and by then its Cancel button was
        // captioned Close.
        if (result != kText && !complete)
            QCOMPARE(m_cancelCaption, u"Close"_s);

        QFile file(SpellChecker::personalDictionaryPath());
        // A personal dictionary file that cannot be opened compares as empty text, which is what
        // every row without Add expects.
        QCOMPARE(file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString(), personal);
    }

    void dialogShowsWordAndSuggestions()
    {
        auto checker = SpellChecker::open();
        QVERIFY(checker);
        m_memo->setPlainText(u"Amazing grase"_s);
        TSpellDialog dialog(m_memo, *checker);
        QCOMPARE(dialog.windowTitle(), u"Spelling"_s);
        QVERIFY(dialog.start());
        QCOMPARE(dialog.currentWord(), u"grase"_s);
        QVERIFY(dialog.suggestionList()->count() > 0);
        // Amazing is not asked about, so grase is the first word, and Change to starts filled with
        // the first suggestion.
        QCOMPARE(dialog.changeToEdit()->text(), dialog.suggestionList()->item(0)->text());
        // The word is selected in the memo while it is asked about.
        QCOMPARE(m_memo->textCursor().selectedText(), u"grase"_s);
        // Choosing a suggestion puts it in "Change to:".
        const int last = dialog.suggestionList()->count() - 1;
        dialog.suggestionList()->setCurrentRow(last);
        QCOMPARE(dialog.changeToEdit()->text(), dialog.suggestionList()->item(last)->text());
        // answer() clicks these buttons by object name, so each one must exist.
        for (const char *name : { "ignore", "ignoreAll", "add", "change", "changeAll", "cancel" })
            QVERIFY2(button(&dialog, name), name);
        QCOMPARE(button(&dialog, "cancel")->text(), u"Cancel"_s);
    }

    void readOnlyMemoOffersNoChange()
    {
        auto checker = SpellChecker::open();
        QVERIFY(checker);
        m_memo->setReadOnly(true);
        TSpellDialog dialog(m_memo, *checker);
        // The memo still holds kText from init; its unknown words are found, but changing is
        // disabled while ignoring stays available.
        QVERIFY(dialog.start());
        QVERIFY(!button(&dialog, "change")->isEnabled());
        QVERIFY(!button(&dialog, "changeAll")->isEnabled());
        QVERIFY(button(&dialog, "ignore")->isEnabled());
    }

    void nothingToAsk()
    {
        m_memo->setPlainText(u".Am  G\nAmazing grace, how sweet the sound\n[Chorus]\n"_s);
        answer({});
        // The chord line, the bracketed label and the known words leave nothing to ask, so the
        // runner is never called, yet the completion message still appears.
        QVERIFY(SpellCheckMemo(m_memo, m_window.get()));
        QCOMPARE(m_runs, 0);
        QCOMPARE(m_messages->messages, QStringList { kComplete });
        QCOMPARE(QApplication::focusWidget(), m_memo);
    }

    void missingDictionary()
    {
        SpellChecker::setDictionaryFolders({ m_home->newFolder(u"empty"_s) });
        answer({});
        // With no dictionary in the only folder, the check fails with one message, leaves the memo
        // untouched and still returns focus to it.
        QVERIFY(!SpellCheckMemo(m_memo, m_window.get()));
        QCOMPARE(m_runs, 0);
        QCOMPARE(m_messages->messages.size(), 1);
        QVERIFY(m_messages->messages[0].startsWith(u"The spelling dictionary could not be loaded: "_s));
        QCOMPARE(m_memo->toPlainText(), kText);
        QCOMPARE(QApplication::focusWidget(), m_memo);
    }
};

QTEST_MAIN(TestSpellDialog)
#include "tst_spelldialog.moc"
