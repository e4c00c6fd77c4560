#pragma once

#include "engine/result.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <QStringView>

#include <memory>

class Hunspell;

// One word of a text that the spell checker looks at: where it stands in the
// text (QString indexes) and the word to look up. The word differs from the
// text at the span only by the stretch marks ("*") it leaves out.
struct SpellToken
{
    int position = 0;
    int length = 0;
    QString word;

    bool operator==(const SpellToken &) const = default;
};

// The words to check in text, in text order. Lines are cut at CR, LF and
// the paragraph and line separators. Chord lines, page markers and section
// markers of the lyric notation are not words and are passed over (comment
// lines are checked). A word is a run of letters; an apostrophe (' or ’)
// between two letters and a stretch mark between letters stay inside it, a
// hyphen, blank or any other character ends it. Words holding a digit
// ("2nd", "v1") are passed over.
QList<SpellToken> SpellTokens(QStringView text);

// The system's main dictionary (Hunspell, en_US) with the user's personal
// dictionary over it, and the words the user chose to ignore during this
// run. Not thread-safe; the windows use it from the user-interface thread.
class SpellChecker
{
    Q_DISABLE_COPY(SpellChecker)

public:
    ~SpellChecker();

    // The program's checker: the first call loads the main dictionary and
    // the personal dictionary of the application data folder, later calls
    // give the same instance (a new one when the application data folder has
    // changed since). Fails with the reason when no main dictionary is found
    // or it cannot be loaded.
    static Result<std::shared_ptr<SpellChecker>> open();

    // A checker over the given files. personalPath may name a file that does
    // not exist yet (it is created by the first addToPersonal); an empty
    // personalPath means there is no personal dictionary.
    static Result<std::unique_ptr<SpellChecker>> create(
        const QString &affPath, const QString &dicPath, const QString &personalPath);

    // Where the main dictionary is looked for: each folder of DICPATH, the
    // "dictionaries" folder of the program folder, then the system's
    // dictionary folders. Gives the .aff path, or an empty string.
    static QString findMainDictionary(const QString &language = QStringLiteral("en_US"));
    // Replaces the folders findMainDictionary looks in (tests); an empty
    // list restores the search above.
    static void setDictionaryFolders(const QStringList &folders);
    // The personal dictionary file of the application data folder; empty
    // while that folder is not known.
    static QString personalDictionaryPath();

    // True for a word the main or personal dictionary knows, or one ignored
    // with ignoreAll. Empty words are correct.
    bool isCorrect(const QString &word) const;
    // Replacement proposals, best first; may be empty.
    QStringList suggestions(const QString &word) const;

    // Adds word to the personal dictionary: the file is rewritten with the
    // word appended (a failed write leaves the old file whole and the word
    // unknown), then the word is known to this checker.
    Status addToPersonal(const QString &word);
    // The words of the personal dictionary, in file order.
    QStringList personalWords() const { return m_personalWords; }
    QString personalPath() const { return m_personalPath; }

    // Passes word over for the rest of this run.
    void ignoreAll(const QString &word);

private:
    SpellChecker() = default;

    // A word in the dictionary's character set; false when it cannot be
    // written in it (such a word is unknown to the dictionary).
    bool toDictionary(const QString &word, std::string &out) const;
    QString fromDictionary(const std::string &text) const;

    std::unique_ptr<Hunspell> m_hunspell;
    // Set for dictionaries in UTF-8; otherwise the converters are used.
    bool m_utf8 = true;
    mutable QStringEncoder m_encoder;
    mutable QStringDecoder m_decoder;
    QString m_personalPath;
    QStringList m_personalWords;
    QSet<QString> m_ignored;
};
