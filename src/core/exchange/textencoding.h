#pragma once

#include "engine/result.h"

#include <QByteArray>
#include <QString>

// Byte encoding of the text files the program exchanges (chord files,
// delimited text). Files written by this program are UTF-8; files from older
// programs and other systems are usually Windows-1252.

// UTF-8 when the bytes are valid UTF-8 (a leading byte-order mark is
// dropped), otherwise Windows-1252. Never fails: every byte maps to a
// character.
QString decodeText(const QByteArray &bytes);

// Windows-1252 to text: 0x80-0x9F through the code page's table (its five
// unassigned codes map to the same code point, as Windows does), every other
// byte to the character of the same code.
QString decodeWindows1252(const QByteArray &bytes);

// Reads a whole text file, decoded as decodeText does.
Result<QString> readTextFile(const QString &path);

// Writes bytes to a file through a temporary file, so that a failed write
// leaves the previous file whole.
Status writeFileAtomically(const QString &path, const QByteArray &bytes);
