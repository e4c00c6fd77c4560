#pragma once

#include "engine/result.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>
#include <QStringDecoder>

// Byte encoding of the text files the program exchanges (chord files,
// delimited text). Files written by this program are UTF-8; files from older
// programs and other systems are usually Windows-1252.

// UTF-8 when the bytes are valid UTF-8, otherwise Windows-1252; a leading
// UTF-8 byte-order mark is dropped before either is chosen. Never fails:
// every byte maps to a character.
QString decodeText(const QByteArray &bytes);

// Windows-1252 to text: 0x80-0x9F through the code page's table (its five
// unassigned codes map to the same code point, as Windows does), every other
// byte to the character of the same code.
QString decodeWindows1252(QByteArrayView bytes);

// The largest files the readers take: a song file (chord file, lyric text)
// and a delimited text file. Anything larger is refused before it fills the
// memory; a device or pipe that never ends is refused at the same size.
inline constexpr qint64 MaxSongFileBytes = qint64(64) << 20;
// The song files of other programs (ChordPro, OpenLyrics, OpenSong,
// SongSelect): one song, or a few, never near this size.
inline constexpr qint64 MaxExchangeFileBytes = qint64(10) << 20;
inline constexpr qint64 MaxDelimitedFileBytes = qint64(1) << 30;

// Reads device to its end, name naming it in messages. More than maxBytes
// is refused with a message saying the limit, and never more than maxBytes
// + 1 bytes are held while reading, whether or not the device knows its size.
Result<QByteArray> readAllLimited(QIODevice &device, const QString &name, qint64 maxBytes);

// Reads a whole ordinary file of at most maxBytes as it stands (an XML file decodes itself);
// a named pipe, device or folder is refused at once, without waiting.
Result<QByteArray> readFileLimited(const QString &path, qint64 maxBytes);

// Reads a whole text file of at most maxBytes, decoded as decodeText does.
Result<QString> readTextFile(const QString &path, qint64 maxBytes);

// Reads a text file of at most maxBytes piece by piece, decoded exactly as
// readTextFile decodes the whole file, so a large file is never held whole.
// Opening reads the file once to choose the encoding (UTF-8 only when the
// whole file is valid UTF-8); the pieces then come from a second reading.
class TextFileReader
{
public:
    // Fails as readTextFile fails: the file's message, or too large.
    Status open(const QString &path, qint64 maxBytes);
    // The next piece of text; an empty one at the end. A failed read gives
    // the file's message.
    Result<QString> read();
    bool atEnd() const { return m_atEnd; }
    qint64 size() const { return m_size; }
    qint64 bytesRead() const { return m_read; }

private:
    QFile m_file;
    QString m_path;
    QStringDecoder m_utf8;
    QString m_whole; // a pipe's text, read whole
    QByteArray m_bytes; // the piece being decoded
    QString m_text; // its text
    bool m_isUtf8 = true;
    bool m_atEnd = true;
    qint64 m_size = 0;
    qint64 m_read = 0;
};
