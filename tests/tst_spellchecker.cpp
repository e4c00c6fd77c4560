/*
 * Exercises the spell checker with the installed en_US Hunspell dictionary: how lyric text splits
 * into tokens, which words pass, suggestions, ignoring a word for one session, and the personal
 * word list on disk. initTestCase finds the .aff file and derives the .dic path beside it. make()
 * then builds a new checker from that pair for each case, so no checker state passes from one case
 * to the next. The personal-dictionary cases write to a temporary folder or a test home and
 * compare the file bytes exactly, including UTF-8 encoding, a leading byte-order mark and what is
 * left after a failed write. If the dictionary is missing, the whole test case is skipped.
 */
#include "core/spell/spellchecker.h"

#include "core/shell/appglobals.h"

#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

// Returns the whole file, or an empty array when it cannot be opened, so a missing file compares
// equal to an empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates or truncates the file and succeeds only when every byte was written; a short write
// counts as failure.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// "word@position+length" for each token, which reads well in a table.
QStringList describe(const QList<SpellToken> &tokens)
{
    QStringList out;
    for (const SpellToken &t : tokens)
        out << u"%1@%2+%3"_s.arg(t.word).arg(t.position).arg(t.length);
    return out;
}

} // namespace

// Cases run in the order they are declared; initTestCase sets the two fields once and make() reads
// them.
class TestSpellChecker : public QObject
{
    Q_OBJECT

private:
    // Path of the main .aff file found by initTestCase; m_dic is the same path with its extension
    // replaced by .dic.
    QString m_aff;
    QString m_dic;

    // create() returns a result that tests false on failure; on success the owned checker is moved
    // out, otherwise nullptr is returned, which the callers' QVERIFY(checker) catches.
    std::unique_ptr<SpellChecker> make(const QString &personal)
    {
        auto c = SpellChecker::create(m_aff, m_dic, personal);
        return c ? std::move(*c) : nullptr;
    }

private slots:
    void initTestCase()
    {
        // An empty result means no dictionary was found; QSKIP here skips every case, including
        // latin1Dictionary, which writes its own.
        m_aff = SpellChecker::findMainDictionary();
        if (m_aff.isEmpty())
            QSKIP("The en_US Hunspell dictionary is not installed (scripts/setup installs hunspell-en-us).");
        // chopped(4) drops ".aff", so dir/en_US.aff becomes dir/en_US.dic.
        m_dic = m_aff.chopped(4) + u".dic"_s;
    }

    void tokens_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");

        // Empty text yields no tokens at all.
        QTest::newRow("empty") << QString() << QStringList();
        // Positions are offsets into the text in UTF-16 units: "grace" starts at 8, after "Amazing
        // ", and the comma and space after it put "how" at 15.
        QTest::newRow("plain") << u"Amazing grace, how sweet"_s
                               << QStringList { u"Amazing@0+7"_s, u"grace@8+5"_s, u"how@15+3"_s,
                                      u"sweet@19+5"_s };
        QTest::newRow("apostrophes inside")
            << u"don't stop, Lord's"_s << QStringList { u"don't@0+5"_s, u"stop@6+4"_s, u"Lord's@12+6"_s };
        // The right single quotation mark counts as an apostrophe inside a word, so the
        // contraction stays one token of length 5.
        QTest::newRow("typographic apostrophe") << u"don\u2019t"_s << QStringList { u"don\u2019t@0+5"_s };
        // A quote mark at either end of a word is left out of the token: the leading U+2019 puts
        // "Tis" at 1, and the closing mark of singin' is not counted in its length of 6.
        QTest::newRow("quotes around words")
            << u"\u2019Tis 'quoted' singin'"_s
            << QStringList { u"Tis@1+3"_s, u"quoted@6+6"_s, u"singin@14+6"_s };
        // A token that contains a digit is dropped, so "2", "v1" and "2nd" give nothing, while the
        // lone letter x at 15 is kept.
        QTest::newRow("digits") << u"verse 2 v1 2nd x"_s << QStringList { u"verse@0+5"_s, u"x@15+1"_s };
        // A hyphen splits a word into two tokens, each with its own position.
        QTest::newRow("hyphen") << u"well-known"_s << QStringList { u"well@0+4"_s, u"known@5+5"_s };
        // Asterisks inside a word are removed from the word but kept in the span: "Hal*le*lu*jah"
        // covers 13 characters and yields "Hallelujah", and a run of asterisks alone yields
        // nothing.
        QTest::newRow("stretch marks") << u"Hal*le*lu*jah **"_s << QStringList { u"Hallelujah@0+13"_s };
        // Accented letters count as word characters, and each one is a single unit of length.
        QTest::newRow("accents") << u"Gnädig café"_s << QStringList { u"Gnädig@0+6"_s, u"café@7+4"_s };
        // Chord lines, page and section markers are passed over; comments are
        // words; a "[" without "]" is a lyric line.
        QTest::newRow("lyric notation")
            << u".G    Dsus4\n Amazing\r\n.C\n[Chorus] sing\n[page]x\n;capo two\n[no close"_s
            << QStringList { u"Amazing@13+7"_s, u"capo@48+4"_s, u"two@53+3"_s, u"no@58+2"_s,
                   u"close@61+5"_s };
        // U+2029 ends a line the same way \n does, so ".Am" after it is a chord line and is
        // skipped: "one" is 0–2, the separators sit at 3 and 7, and "two" starts at 8.
        QTest::newRow("paragraph separators")
            << u"one\u2029.Am\u2029two"_s << QStringList { u"one@0+3"_s, u"two@8+3"_s };
        // A dot marks a chord line only in the first column; here the dot sits mid-line, so it is
        // punctuation and G at 4 is a word.
        QTest::newRow("chord line only at the start of a line")
            << u"end.G"_s << QStringList { u"end@0+3"_s, u"G@4+1"_s };
    }

    void tokens()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        // Splitting is a free function over the text and needs no dictionary or checker.
        const QList<SpellToken> tokens = SpellTokens(text);
        QCOMPARE(describe(tokens), expected);
        // For every row, each token's span with its asterisks stripped must spell its word, which
        // ties position and length to the word.
        for (const SpellToken &t : tokens)
            QCOMPARE(QString(text.mid(t.position, t.length)).remove(u'*'), t.word);
    }

    void words_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("correct");

        QTest::newRow("plain") << u"grace"_s << true;
        QTest::newRow("capitalised") << u"Grace"_s << true;
        QTest::newRow("contraction") << u"don't"_s << true;
        // The typographic contraction is accepted just like the ASCII one.
        QTest::newRow("typographic contraction") << u"don\u2019t"_s << true;
        QTest::newRow("possessive") << u"Lord's"_s << true;
        QTest::newRow("misspelt") << u"grcae"_s << false;
        QTest::newRow("nonsense") << u"zzxqvb"_s << false;
        // An empty word is reported as correct rather than misspelt.
        QTest::newRow("empty") << QString() << true;
    }

    void words()
    {
        QFETCH(QString, word);
        QFETCH(bool, correct);
        // Each row builds its own checker with no personal dictionary path.
        auto checker = make(QString());
        QVERIFY(checker);
        QCOMPARE(checker->isCorrect(word), correct);
    }

    void suggestions()
    {
        auto checker = make(QString());
        QVERIFY(checker);
        // The second check passes a capitalised misspelling and expects the capitalised spelling
        // among the suggestions.
        QVERIFY(checker->suggestions(u"recieve"_s).contains(u"receive"_s));
        QVERIFY(checker->suggestions(u"Hallelujha"_s).contains(u"Hallelujah"_s));
        // An empty word yields an empty list.
        QVERIFY(checker->suggestions(QString()).isEmpty());
    }

    void ignoreAll()
    {
        auto checker = make(QString());
        QVERIFY(checker);
        // The main dictionary does not know this word, so the true result after ignoreAll can come
        // only from that call.
        QVERIFY(!checker->isCorrect(u"Zebulunite"_s));
        checker->ignoreAll(u"Zebulunite"_s);
        QVERIFY(checker->isCorrect(u"Zebulunite"_s));
        // Only this checker ignores it, and nothing was written.
        QVERIFY(!make(QString())->isCorrect(u"Zebulunite"_s));
    }

    void personalDictionaryPersists()
    {
        // startCore gives a new application data folder, and personalDictionaryPath lies inside
        // it; the file does not exist until the first word is added.
        TestHome home;
        home.startCore();
        const QString path = SpellChecker::personalDictionaryPath();
        QVERIFY(path.startsWith(home.appDataFolder()));
        QVERIFY(!QFile::exists(path));

        // Both checkers open the same path before either one writes, so the second one read the
        // file while it was still absent.
        auto first = make(path);
        auto second = make(path);
        QVERIFY(first && second);
        QVERIFY(!first->isCorrect(u"Cantoraland"_s));
        QVERIFY(first->addToPersonal(u"Cantoraland"_s).ok());
        QVERIFY(first->isCorrect(u"Cantoraland"_s));
        // Each word is stored as one line ending in \n, with nothing else in the file.
        QCOMPARE(readAll(path), QByteArray("Cantoraland\n"));

        // A checker open at the same time keeps the other's word when it adds
        // its own, and a word already there is not written twice.
        QVERIFY(second->addToPersonal(u"Gnädigster"_s).ok());
        // Adding a word that is already there still reports success.
        QVERIFY(second->addToPersonal(u"Gnädigster"_s).ok());
        // Both words are in the file, the second UTF-8 encoded with ä as two bytes. The first
        // checker's word is kept even though the second checker opened before it was written.
        QCOMPARE(readAll(path),
            QByteArray("Cantoraland\nGn\xC3\xA4"
                       "digster\n"));
        // After its own add, the second checker also accepts the word the first one wrote.
        QVERIFY(second->isCorrect(u"Cantoraland"_s));

        // A checker opened afterwards reads both words back in file order.
        auto later = make(path);
        QVERIFY(later);
        QVERIFY(later->isCorrect(u"Cantoraland"_s));
        QVERIFY(later->isCorrect(u"Gnädigster"_s));
        QCOMPARE(later->personalWords(), (QStringList { u"Cantoraland"_s, u"Gnädigster"_s }));
    }

    void personalDictionaryReadsForeignFiles()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"KLCustom.dic"_s);
        // The file starts with a UTF-8 byte-order mark and has CRLF endings, a blank line, padding
        // spaces and a repeated word.
        QVERIFY(writeAll(path, "\xEF\xBB\xBFSelah\r\n\r\n  Maranatha  \r\nSelah\r\n"));
        auto checker = make(path);
        QVERIFY(checker);
        // The mark, line endings, blank line and padding are dropped, and the repeated word
        // appears once, in first-seen order.
        QCOMPARE(checker->personalWords(), (QStringList { u"Selah"_s, u"Maranatha"_s }));
        QVERIFY(checker->isCorrect(u"Maranatha"_s));
    }

    void failedWriteKeepsOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"KLCustom.dic"_s);
        // The old file is 91 bytes; rewriting it with "Cantoralandish\n" added needs 106, which is
        // over the 100-byte limit set below.
        const QByteArray old = QByteArray(90, 'a') + "\n";
        QVERIFY(writeAll(path, old));
        auto checker = make(path);
        QVERIFY(checker);

        // A file size limit makes the write fail part way, as a full disk would.
        rlimit saved {};
        // The current limits are saved so they can be restored right after the call under test.
        QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
        // Going over RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; ignoring it
        // turns the overrun into a failed write.
        auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit is lowered, so the saved values can be put back without privileges.
        small.rlim_cur = 100;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        const Status st = checker->addToPersonal(u"Cantoralandish"_s);
        // Limit and handler are restored before any QVERIFY, because a failing check returns from
        // the function and would leave them in place.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QVERIFY(!st.ok());
        QCOMPARE(st.error().code, Error::Code::File);
        QVERIFY(st.message().contains(path));
        // The file keeps its old bytes, and no leftover file, hidden ones included, is in the
        // folder next to it.
        QCOMPARE(readAll(path), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { u"KLCustom.dic"_s });
        // A failed add leaves the word unaccepted in memory as well.
        QVERIFY(!checker->isCorrect(u"Cantoralandish"_s));
    }

    void unreadablePersonalDictionaryIsNeverOverwritten()
    {
        QTemporaryDir dir;
        // A folder where the file should be cannot be read as a word list.
        const QString path = dir.filePath(u"KLCustom.dic"_s);
        // mkpath makes a folder at the path where the file would be.
        QVERIFY(QDir().mkpath(path));
        auto checker = make(path);
        QVERIFY(checker);
        // The checker still opens and works from the main dictionary.
        QVERIFY(checker->isCorrect(u"grace"_s));
        const Status st = checker->addToPersonal(u"Cantoraland"_s);
        QVERIFY(!st.ok());
        QVERIFY(st.message().contains(u"could not be read"_s));
        // The failed add leaves the folder where it was.
        QVERIFY(QFileInfo(path).isDir());
    }

    void refusedWords_data()
    {
        // Each of these words is refused because none fits on a single line as one word.
        QTest::addColumn<QString>("word");
        QTest::newRow("empty") << QString();
        QTest::newRow("blank") << u"  "_s;
        QTest::newRow("line break") << u"two\nwords"_s;
    }

    void refusedWords()
    {
        QFETCH(QString, word);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"KLCustom.dic"_s);
        auto checker = make(path);
        QVERIFY(checker);
        QCOMPARE(checker->addToPersonal(word).error().code, Error::Code::Invalid);
        // A refused word does not create the file.
        QVERIFY(!QFile::exists(path));
    }

    // A dictionary in ISO-8859-1, as older dictionaries are: words go in and
    // suggestions come out in the dictionary's character set.
    void latin1Dictionary()
    {
        QTemporaryDir dir;
        const QString aff = dir.filePath(u"xx.aff"_s);
        const QString dic = dir.filePath(u"xx.dic"_s);
        // SET declares the dictionary's character set and TRY lists the letters tried when
        // building suggestions.
        QVERIFY(writeAll(aff, "SET ISO8859-1\nTRY esianrtolcdugmphbyfvkwz\xE9\n"));
        // The .dic file starts with its word count, 2, followed by one word per line in that
        // character set.
        QVERIFY(writeAll(dic, "2\ncaf\xE9\nsong\n"));
        auto c = SpellChecker::create(aff, dic, dir.filePath(u"personal.dic"_s));
        // On failure, the result's message is printed with the check.
        QVERIFY2(c, qPrintable(c.message()));
        // The result holds an owning pointer, so two dereferences reach the checker itself.
        SpellChecker &checker = **c;
        QVERIFY(checker.isCorrect(u"café"_s));
        QVERIFY(!checker.isCorrect(u"cafe"_s));
        QVERIFY(checker.suggestions(u"cafe"_s).contains(u"café"_s));
        // A word the character set cannot hold is simply unknown.
        QVERIFY(!checker.isCorrect(u"Ωsong"_s));
        // ï exists in ISO-8859-1, so the personal word can be added and is then accepted.
        QVERIFY(checker.addToPersonal(u"naïve"_s).ok());
        QVERIFY(checker.isCorrect(u"naïve"_s));
    }

    void openSharedAndMissing()
    {
        TestHome home;
        home.startCore();
        // open() gives the checker for the current user folder; a second call for the same folder
        // returns the same object, compared by raw pointer.
        auto first = SpellChecker::open();
        QVERIFY2(first, qPrintable(first.message()));
        auto again = SpellChecker::open();
        QVERIFY(again);
        QCOMPARE(again->get(), first->get());
        // The personal file sits directly in the application data folder.
        QCOMPARE((*first)->personalPath(), home.appDataFolder() + u"KLCustom.dic"_s);

        // Another user folder gives another checker.
        TestHome other;
        other.startCore();
        auto second = SpellChecker::open();
        QVERIFY(second);
        QVERIFY(second->get() != first->get());

        // The search is pointed at an empty folder, and a third user folder is started afterwards,
        // so open has no earlier checker for it.
        SpellChecker::setDictionaryFolders({ home.newFolder(u"nothing"_s) });
        TestHome third;
        third.startCore();
        auto missing = SpellChecker::open();
        // The folder list is reset before the checks, because a failing check returns early and
        // would skip the reset.
        SpellChecker::setDictionaryFolders({});
        QVERIFY(!missing);
        // A missing dictionary is reported as NotFound, and the message names the language
        // searched for.
        QCOMPARE(missing.error().code, Error::Code::NotFound);
        QVERIFY(missing.message().contains(u"en_US"_s));
    }
};

// Runs the cases without a GUI application object.
QTEST_GUILESS_MAIN(TestSpellChecker)
#include "tst_spellchecker.moc"
