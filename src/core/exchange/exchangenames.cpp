#include "core/exchange/exchangenames.h"

#include "core/songs/notation.h"

QString storedPersonName(QStringView name)
{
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
