#pragma once

#include "engine/result.h"

#include <QString>
#include <QStringList>
#include <QStringView>

// Keys and transposition of chord lines.
//
// A key is a note name with an optional trailing "m" for minor. Notes are
// numbered 1 (A) to 12 (G#/Ab). Transposition moves every note name of every
// chord line by the same number of semitones and spells the result with flats
// for the flat keys (F, Bb, Eb, Ab, Db, Gb, Cb, judged by the root of a minor
// key) and with sharps otherwise. Lyric lines, comments and markers are never
// touched.

// The 31 key names (the empty entry first) in the order of the Transpose
// dialog and of a set item's key column.
const QStringList &transposeKeyList();
// The same 31 names in the order of the song window's Key and Alt Key boxes.
const QStringList &songKeyList();

// A key is minor when its last character is "m".
bool isMinorKey(QStringView key);
// A key (minor keys by their root) spelled from the flat row.
bool isFlatKey(QStringView key);

// 1 to 12 for a name of the flat or sharp row ("Cb" gives 3, B); 0 for any
// other text. Exact and case-sensitive.
int NoteNumber(QStringView note);

// Error texts of TransposeLines.
QString modeMismatchMessage();
QString unknownKeyMessage(const QString &key);

// Rewrites in place every chord line of lines from fromKey to toKey, keeping
// each chord over its column. useHChord reads and writes "H" for B natural
// and "B" for B flat.
// Fails, leaving lines unchanged, when one key is major and the other minor
// (modeMismatchMessage(), Error::Code::Refused) or when a key is not a note
// name such as the empty entry of the key list (unknownKeyMessage(),
// Error::Code::Invalid). Keys one apart only in spelling ("C#" to "Db") are a
// shift of 0 and change nothing.
Status TransposeLines(QStringList &lines, QStringView fromKey, QStringView toKey, bool useHChord = false);

// One chord line (with its ".") moved by shift semitones (-11..11).
// Note names outside the two rows are taken by their sound: "E#" as F, "Fb"
// as E, "B#" as C; with H notation "H#" as C and "Hb" as B flat; an "H"
// without H notation is not a note and stays as written. When a chord grows
// into the next one, the next chord moves right just far enough to keep one
// blank between them; chords that have room stay over their columns.
QString transposeChordLine(QStringView line, int shift, bool useFlats, bool useHChord = false);
