#pragma once

#include <QString>

// Memo text between the tables, which keep CR LF line breaks, and the
// editors, which show LF.
inline QString memoText(const QString &stored)
{
    return QString(stored).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

inline QString storedMemo(const QString &shown)
{
    return memoText(shown).replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}
