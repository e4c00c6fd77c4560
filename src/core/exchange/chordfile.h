#pragma once

#include "engine/result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

// A song as a chord file carries it.
struct ChordFileSong
{
    QString title;
    QString author;
    QString copyright;
    QStringList lines; // lyric text in the program's notation (the LYRICS lines)

    bool operator==(const ChordFileSong &) const = default;
};

// Chord files (.crd): a plain-text song sheet with "Title:", "Author:" and
// "Copyright:" header lines and chords written above the words.
//
// Reading turns the body into the program's notation: a line of chords gets a
// leading "." and any other line a leading blank. Writing puts the header
// lines in front of the stored lyric lines exactly as they are (so a file
// written here and read back gains a blank in front of every line). Files are
// read as UTF-8 when valid, else as Windows-1252, and written as UTF-8 with
// CR LF line ends.
class ChordFile
{
public:
    // Fails with the file's error text when the file cannot be read, and
    // with a message when it holds more than MaxSongFileBytes (textencoding.h).
    static Result<ChordFileSong> read(const QString &path);
    // Writes by WriteFileReplacing (filewrite.h): through a temporary file,
    // so a failure leaves an old file whole; only an ordinary file is replaced.
    static Status write(const QString &path, const ChordFileSong &song);

    // The in-memory halves of read and write.
    static ChordFileSong parse(QStringView text);
    static QByteArray format(const ChordFileSong &song);

    // A body line made only of chords: not blank once trimmed, and every
    // character one of tab, blank, # - / 1-9 A-G M a b j m s u.
    static bool isChordLine(QStringView line);
};
