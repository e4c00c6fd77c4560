#pragma once

#include "core/exchange/exchangesong.h"
#include "engine/result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// SongSelect song texts, in two forms; reading tells them apart by content.
//
// The text export (".txt"): the title on the first line, then sections each
// headed by a line such as "Verse 1", "Chorus" or "Pre-Chorus" with the words
// under it, then a footer: "CCLI Song # NNN" (also "CCLI Song No.", "CCLI
// # NNN"), a line of author names, a copyright line "© 2001 ..." (or
// "(c) ...", "Copyright ..."; several are joined with "; "), and licence
// lines ("For use solely with the SongSelect® Terms of Use...", "CCLI
// License # ...", "Note: ...", any naming www.ccli.com) that are not kept.
// The footer begins with the paragraph holding its first such line, in
// whatever order they come; in it every line of none of these kinds holds
// author names. A
// text whose footer has no author line may have it on the line after the
// title, before the first heading (the form copied from the web page). Only
// the section names sectionMarker knows are headings. The text carries no
// chords.
//
// The older import file (".usr"): INI-like, "[File]" with Type= and
// Version=, then one "[S A<number>]" section per song with Title=, Author=
// (names separated by "|"), Copyright=, Admin= (not kept), Themes= (names
// separated by "/t"), Keys= (the first one kept), Fields= (section names
// separated by "/t") and Words= (sections separated by "/t", their lines by
// "/n"). The digits of the section name are the CCLI song number.
//
// Author names of either form are split at "|" (see authorFromList) and
// kept "/"-separated; section names become the program's markers.
//
// Writing gives the text export form in UTF-8 with CR LF line ends: title,
// an empty line, the sections (chord lines, comments and page markers left
// out, each lyric line without its leading blank and stretch marks, each
// marker as its heading, an empty line before every heading that does not
// follow one), an empty line, "CCLI Song # " with the number (always
// written, so the footer is known), the author names joined with " | " and
// "© " with the copyright when there is one.
class SongSelect
{
public:
    // Fails with the file's error text when the file cannot be read, with a
    // message when it holds more than MaxExchangeFileBytes (textencoding.h), and
    // with a message naming the file when it holds no song (an empty text,
    // an import file without a song section, naming the line of the first
    // section that has no title).
    static Result<QList<ExchangeSong>> read(const QString &path);
    // Writes songs.first() by WriteFileReplacing (filewrite.h); one song per
    // file, so an empty list is refused and a longer one takes the first.
    static Status write(const QString &path, const QList<ExchangeSong> &songs);

    // The in-memory halves; name stands for the file in messages.
    static Result<QList<ExchangeSong>> parse(QStringView text, const QString &name);
    static QByteArray format(const ExchangeSong &song);

    // The program's marker name for a SongSelect section name: "Verse 1" ->
    // "V1", "Chorus" -> "C", "Pre-Chorus" -> "P", "Bridge 2" -> "B2", "Tag"
    // -> "T", "Ending" -> "E", "Intro" -> "I" (any case, number after a
    // blank or not); other known names ("Interlude", "Outro", "Misc 2",
    // "Instrumental", "Vamp", "Coda", "Refrain", "Post-Chorus") keep their
    // words. Empty for a line that is no section name.
    static QString sectionMarker(QStringView heading);
    // The reverse of sectionMarker for "V1", "C", "P", "B2", ...; any other
    // marker name is its own heading.
    static QString sectionHeading(QStringView marker);
};
