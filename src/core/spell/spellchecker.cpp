/*
 * Splits lyric text into words and checks them against a Hunspell dictionary plus a personal word
 * list. SpellTokens classifies each line and tokenizes only lines that are not chord lines,
 * markers or empty, giving each word's offset and length in the original text. SpellChecker::open
 * keeps one shared checker and rebuilds it only when the personal dictionary path changes; create
 * checks the files, builds Hunspell, picks the conversion for the dictionary's character set and
 * adds the personal words. Every word passes through toDictionary before Hunspell sees it, and
 * suggestions come back through fromDictionary.
 */
#include "core/spell/spellchecker.h"

#include "core/shell/appglobals.h"
#include "core/shell/filewrite.h"
#include "core/songs/notation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <hunspell.hxx>

namespace {

constexpr QChar kApostrophe = QLatin1Char('\'');
constexpr QChar kRightQuote = QChar(0x2019);
// Written inside a word to mark a stretched syllable; it joins the parts and is removed from the
// word that is checked.
constexpr QChar kStretchMark = QLatin1Char('*');

bool isLineBreak(QChar c)
{
    // Each of these ends a line by itself, so "\r\n" gives an extra line with no characters
    // between the two.
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator
        || c == QChar::LineSeparator;
}

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c.isMark(); }

bool isJoiner(QChar c) { return c == kApostrophe || c == kRightQuote || c == kStretchMark; }

// Adds the words of one line (text[begin, end)) to tokens.
void lineTokens(QStringView text, qsizetype begin, qsizetype end, QList<SpellToken> &tokens)
{
    qsizetype i = begin;
    while (i < end) {
        if (!isWordChar(text[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        bool digit = false;
        while (i < end) {
            if (isWordChar(text[i])) {
                // isNumber also covers numeric characters that are not decimal digits, such as
                // fractions; any of them makes the whole run a non-word, so "3rd" and "x2" are not
                // checked.
                digit = digit || text[i].isDigit() || text[i].isNumber();
                ++i;
            } else if (isJoiner(text[i]) && i + 1 < end && isWordChar(text[i + 1])) {
                // "don't", "Hal*le*lu*jah": the joiner sits between two word
                // characters (a run of joiners does not join).
                ++i;
            } else {
                break;
            }
        }
        // The run is already consumed, so scanning resumes after it.
        if (digit)
            continue;
        // Offset and length cover the text as written, marks included, while word has the marks
        // removed: "Hal*le*lu*jah" gives length 13 and the word "Hallelujah".
        QString word = text.mid(start, i - start).toString();
        word.remove(kStretchMark);
        tokens.append({ int(start), int(i - start), word });
    }
}

// "ISO8859-1" as Hunspell names it is "ISO-8859-1" to Qt.
QByteArray qtEncodingName(const std::string &hunspellName)
{
    // Trimmed and upper-cased first, so "iso8859-15 " also becomes "ISO-8859-15".
    QByteArray name = QByteArray::fromStdString(hunspellName).trimmed().toUpper();
    if (name.startsWith("ISO8859"))
        name.insert(3, '-');
    return name;
}

QStringList &dictionaryFolderOverride()
{
    // When set, these folders replace the whole default search list of findMainDictionary.
    static QStringList folders;
    return folders;
}

// Reads the words of a personal dictionary: one a line, blank lines and
// repeats dropped. A missing file holds no words.
Result<QStringList> readWordList(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return QStringList();
    if (!file.open(QIODevice::ReadOnly))
        return Error(Error::Code::File,
            QStringLiteral("The personal dictionary \"%1\" could not be read: %2")
                .arg(QDir::toNativeSeparators(path), file.errorString()));
    QStringList words;
    // trimmed() also drops the '\r' of Windows line ends; the byte order mark check serves the
    // first line of a file saved with one.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        QString word = line.trimmed();
        if (word.startsWith(QChar(0xFEFF)))
            word.remove(0, 1);
        // The first occurrence is kept, so the file's order survives.
        if (!word.isEmpty() && !words.contains(word))
            words.append(word);
    }
    return words;
}

} // namespace

QList<SpellToken> SpellTokens(QStringView text)
{
    QList<SpellToken> tokens;
    qsizetype begin = 0;
    // The <= lets the last line, after the final break or in text with no break, be classified
    // too; begin = end + 1 steps over the break character.
    while (begin <= text.size()) {
        qsizetype end = begin;
        while (end < text.size() && !isLineBreak(text[end]))
            ++end;
        switch (ClassifyLine(text.mid(begin, end - begin))) {
        case LineKind::Chord:
        case LineKind::PageMarker:
        case LineKind::SectionMarker:
        case LineKind::Empty:
            break;
        default:
            lineTokens(text, begin, end, tokens);
            break;
        }
        begin = end + 1;
    }
    return tokens;
}

SpellChecker::~SpellChecker() = default;

QString SpellChecker::findMainDictionary(const QString &language)
{
    // Search order is the DICPATH entries, the program's dictionaries folder, then the usual
    // system folders; the first folder holding both files wins and its .aff path is returned.
    QStringList folders = dictionaryFolderOverride();
    if (folders.isEmpty()) {
        const QString dicPath = qEnvironmentVariable("DICPATH");
        if (!dicPath.isEmpty())
            folders << dicPath.split(QDir::listSeparator(), Qt::SkipEmptyParts);
        if (!appGlobals().programFolder.isEmpty())
            folders << appGlobals().programFolder + QStringLiteral("dictionaries");
        folders << QStringLiteral("/usr/share/hunspell") << QStringLiteral("/usr/share/myspell")
                << QStringLiteral("/usr/share/myspell/dicts") << QStringLiteral("/usr/local/share/hunspell");
    }
    for (const QString &folder : std::as_const(folders)) {
        const QString base = QDir(folder).filePath(language);
        const QString aff = base + QStringLiteral(".aff");
        if (QFileInfo::exists(aff) && QFileInfo::exists(base + QStringLiteral(".dic")))
            return aff;
    }
    return QString();
}

void SpellChecker::setDictionaryFolders(const QStringList &folders) { dictionaryFolderOverride() = folders; }

QString SpellChecker::personalDictionaryPath()
{
    const AppGlobals &g = appGlobals();
    // Without an app data folder the checker has no personal dictionary, and addToPersonal
    // refuses.
    if (g.appDataFolder.isEmpty())
        return QString();
    return g.appDataFolder + g.productPrefix + QStringLiteral("Custom.dic");
}

Result<std::shared_ptr<SpellChecker>> SpellChecker::open()
{
    static std::shared_ptr<SpellChecker> shared;
    const QString personal = personalDictionaryPath();
    // The cached checker is reused only while the personal dictionary path stays the same; a new
    // path builds a new checker, and holders of the old pointer keep theirs. On any failure below
    // the previous checker stays cached.
    if (shared && shared->m_personalPath == personal)
        return shared;

    const QString aff = findMainDictionary();
    if (aff.isEmpty())
        return Error(Error::Code::NotFound,
            QStringLiteral("No en_US dictionary was found (looked for en_US.aff and en_US.dic in the "
                           "system's Hunspell folders)."));
    QString dic = aff;
    // The .dic path is the .aff path with its four-character suffix swapped, a pair
    // findMainDictionary has already seen together.
    dic.replace(dic.size() - 4, 4, QStringLiteral(".dic"));
    auto created = create(aff, dic, personal);
    if (!created)
        return created.error();
    shared = std::shared_ptr<SpellChecker>(std::move(*created));
    return shared;
}

Result<std::unique_ptr<SpellChecker>> SpellChecker::create(
    const QString &affPath, const QString &dicPath, const QString &personalPath)
{
    // Opening each file first turns a missing or unreadable file into a message with the system's
    // reason before Hunspell is built.
    for (const QString &path : { affPath, dicPath }) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return Error(Error::Code::NotFound,
                QStringLiteral("The dictionary file \"%1\" could not be opened: %2")
                    .arg(QDir::toNativeSeparators(path), file.errorString()));
    }

    std::unique_ptr<SpellChecker> checker(new SpellChecker);
    checker->m_hunspell = std::make_unique<Hunspell>(
        QFile::encodeName(affPath).constData(), QFile::encodeName(dicPath).constData());
    const std::string encoding = checker->m_hunspell->get_dict_encoding();
    const QByteArray name = qtEncodingName(encoding);
    // Both spellings of UTF-8 skip conversion; any other set needs a Qt encoder and decoder of
    // that name, and a set Qt does not know fails the whole creation.
    checker->m_utf8 = name == "UTF-8" || name == "UTF8";
    if (!checker->m_utf8) {
        checker->m_encoder = QStringEncoder(name.constData());
        checker->m_decoder = QStringDecoder(name.constData());
        if (!checker->m_encoder.isValid() || !checker->m_decoder.isValid())
            return Error(Error::Code::Invalid,
                QStringLiteral("The dictionary \"%1\" uses the character set \"%2\", which is not supported.")
                    .arg(QDir::toNativeSeparators(dicPath), QString::fromLatin1(name)));
    }

    checker->m_personalPath = personalPath;
    if (!personalPath.isEmpty()) {
        // An unreadable personal dictionary does not stop spelling: the main
        // dictionary still works, and addToPersonal reports the file.
        auto words = readWordList(personalPath);
        if (words) {
            checker->m_personalWords = *words;
            // A personal word that cannot be written in the dictionary's character set stays out
            // of Hunspell but is kept in m_personalWords.
            for (const QString &word : std::as_const(checker->m_personalWords)) {
                std::string encoded;
                if (checker->toDictionary(word, encoded))
                    checker->m_hunspell->add(encoded);
            }
        }
    }
    return checker;
}

bool SpellChecker::toDictionary(const QString &word, std::string &out) const
{
    QString normal = word;
    // Curly apostrophes become straight ones, so "don’t" is checked as "don't".
    normal.replace(kRightQuote, kApostrophe);
    if (m_utf8) {
        out = normal.toStdString();
        return true;
    }
    // The one encoder serves every call, so its state is reset first; a character the set cannot
    // hold makes the conversion fail.
    m_encoder.resetState();
    const QByteArray bytes = m_encoder.encode(normal);
    if (m_encoder.hasError())
        return false;
    out = bytes.toStdString();
    return true;
}

QString SpellChecker::fromDictionary(const std::string &text) const
{
    if (m_utf8)
        return QString::fromStdString(text);
    m_decoder.resetState();
    return m_decoder.decode(QByteArrayView(text.data(), qsizetype(text.size())));
}

bool SpellChecker::isCorrect(const QString &word) const
{
    // Ignored words match by exact text, before any conversion.
    if (word.isEmpty() || m_ignored.contains(word))
        return true;
    std::string encoded;
    // A word that cannot be expressed in the dictionary's character set counts as misspelt.
    if (!toDictionary(word, encoded))
        return false;
    return m_hunspell->spell(encoded);
}

QStringList SpellChecker::suggestions(const QString &word) const
{
    QStringList result;
    std::string encoded;
    if (word.isEmpty() || !toDictionary(word, encoded))
        return result;
    const std::vector<std::string> list = m_hunspell->suggest(encoded);
    // Hunspell's order is kept; a suggestion that decodes to nothing or repeats an earlier one is
    // dropped.
    for (const std::string &s : list) {
        const QString suggestion = fromDictionary(s);
        if (!suggestion.isEmpty() && !result.contains(suggestion))
            result.append(suggestion);
    }
    return result;
}

Status SpellChecker::addToPersonal(const QString &word)
{
    const QString w = word.trimmed();
    // The file holds one word a line, so a word with a line break could not be stored; the message
    // quotes the word as given, before trimming.
    if (w.isEmpty() || w.contains(QLatin1Char('\n')) || w.contains(QLatin1Char('\r')))
        return Error(Error::Code::Invalid,
            QStringLiteral("\"%1\" cannot be added to the personal dictionary.").arg(word));
    if (m_personalPath.isEmpty())
        return Error(
            Error::Code::Refused, QStringLiteral("There is no personal dictionary to add \"%1\" to.").arg(w));

    // The file is read again so that words another checker added since are
    // kept; an unreadable file is never overwritten.
    auto current = readWordList(m_personalPath);
    if (!current)
        return current.error();
    QStringList words = *current;
    // The file is rewritten only when the word is new to it, as UTF-8 with a trailing newline,
    // after its folder has been created.
    if (!words.contains(w)) {
        words.append(w);
        QDir().mkpath(QFileInfo(m_personalPath).absolutePath());
        const QByteArray data = words.join(QLatin1Char('\n')).toUtf8() + '\n';
        if (Status s = WriteFileReplacing(m_personalPath, data); !s.ok())
            return Error(Error::Code::File,
                QStringLiteral("The personal dictionary \"%1\" could not be written: %2")
                    .arg(QDir::toNativeSeparators(m_personalPath), s.message()));
    }
    // Every word of the file this checker has not yet added goes into Hunspell, including words
    // other checkers wrote, so a word already listed still reaches this checker.
    for (const QString &known : std::as_const(words)) {
        if (m_personalWords.contains(known))
            continue;
        std::string encoded;
        if (toDictionary(known, encoded))
            m_hunspell->add(encoded);
    }
    m_personalWords = words;
    return Status();
}

void SpellChecker::ignoreAll(const QString &word)
{
    // Ignored words last as long as this checker and are never written to the personal dictionary.
    if (!word.isEmpty())
        m_ignored.insert(word);
}
