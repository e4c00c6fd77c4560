/*
 * Converts between one-line author lists and the stored form, where names are joined by "/".
 * authorFromList cuts the text at any of the separator characters, and addName trims each piece
 * and drops it if empty. A piece holding ", " is split further only when every part contains a
 * blank. authorToList splits at "/" and rejoins with the given separator.
 */
#include "core/exchange/authornames.h"

#include <QStringList>

#include <algorithm>

QString authorFromList(QStringView text, QStringView separators)
{
    QStringList names;
    qsizetype start = 0;
    const auto addName = [&names](QStringView name) {
        name = name.trimmed();
        if (name.isEmpty())
            return;
        const QList<QStringView> pieces = name.split(u", ");
        // "Newton, John" stays whole because "John" has no blank; "Matt Redman, Beth Redman"
        // splits into two names.
        const bool listOfNames = pieces.size() > 1
            && std::all_of(pieces.begin(), pieces.end(),
                [](QStringView p) { return p.trimmed().contains(QLatin1Char(' ')); });
        if (!listOfNames) {
            names.append(name.toString());
            return;
        }
        for (QStringView piece : pieces) {
            if (!piece.trimmed().isEmpty())
                names.append(piece.trimmed().toString());
        }
    };
    // Every separator character ends a name, so two separators in a row only produce an empty
    // piece, which is dropped.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (separators.contains(text[i])) {
            addName(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    addName(text.sliced(start));
    return names.join(QLatin1Char('/'));
}

QString authorToList(QStringView author, QStringView separator)
{
    if (author.isEmpty())
        return QString();
    QStringList names;
    // Empty names between slashes are kept: "A//B" joined with ", " gives "A, , B".
    for (QStringView name : author.split(QLatin1Char('/')))
        names.append(name.trimmed().toString());
    return names.join(separator);
}
