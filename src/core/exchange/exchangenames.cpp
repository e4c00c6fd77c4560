/*
 * Converts author names between the "First Last" form that exchange files write and the stored
 * "Last, First" form joined by "/". storedPersonName moves the last word to the front.
 * storedAuthorNames and authorFromList build the stored text from lists of names, and
 * displayAuthorNames and authorToList take it apart again.
 */
#include "core/exchange/exchangenames.h"

#include "core/songs/notation.h"

#include <algorithm>

QString storedPersonName(QStringView name)
{
    // simplified() collapses inner runs of whitespace, so the last blank found below is the one
    // before the surname: "Ludwig van  Beethoven" gives "Beethoven, Ludwig van".
    const QString simple = name.toString().simplified();
    if (simple.contains(QLatin1Char(',')))
        return simple;
    const qsizetype lastBlank = simple.lastIndexOf(QLatin1Char(' '));
    if (lastBlank < 0)
        return simple;
    return simple.sliced(lastBlank + 1) + QLatin1StringView(", ") + simple.first(lastBlank);
}

QString storedAuthorNames(const QStringList &names)
{
    QStringList stored;
    for (const QString &name : names) {
        // "/" separates stored names, so it cannot stand inside one.
        const QString one = storedPersonName(QString(name).replace(QLatin1Char('/'), QLatin1Char(' ')));
        // Duplicates are checked after conversion, so "John Newton" and "Newton, John" count as
        // one name.
        if (!one.isEmpty() && !stored.contains(one))
            stored.append(one);
    }
    return stored.join(QLatin1Char('/'));
}

QStringList displayAuthorNames(QStringView author)
{
    QStringList names;
    for (QStringView part : author.split(QLatin1Char('/'))) {
        const QString name = FormatAuthorNames(part.trimmed()).trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

QString authorFromList(QStringView text, QStringView separators)
{
    QStringList names;
    qsizetype start = 0;
    const auto addName = [&names](QStringView name) {
        name = name.trimmed();
        if (name.isEmpty())
            return;
        const QList<QStringView> pieces = name.split(u", ");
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
    // Trace with separators ";": "Matt Redman, Beth Redman; Newton, John" is cut at the semicolon.
    // The first part splits into two names and the second stays whole, giving "Matt Redman/Beth
    // Redman/Newton, John".
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (separators.contains(text[i])) {
            addName(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    // The text after the last separator, or the whole text when there is none, is added here.
    addName(text.sliced(start));
    return names.join(QLatin1Char('/'));
}

QString authorToList(QStringView author, QStringView separator)
{
    if (author.isEmpty())
        return QString();
    QStringList names;
    for (QStringView name : author.split(QLatin1Char('/')))
        names.append(name.trimmed().toString());
    return names.join(separator);
}
