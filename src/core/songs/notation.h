#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// The lyric notation shared by every consumer of song texts: the transposer,
// the song manager, chord files, the printers and the presentation.
//
// A stored text is a list of lines separated by CR LF. Chord lines start with
// ".", comments with ";", "[name]" opens a section, "[PAGE]" is a page marker
// and "*" inside a lyric line is a stretch mark. All routines here are pure:
// they take text and return text, never touch a table and never fail.

// Line kinds, in the order ClassifyLine tests them.
enum class LineKind : int {
    Empty = 0,
    Chord = 1,
    Comment = 2,
    PageMarker = 3,
    SectionMarker = 4,
    Lyric = 5,
};

// Kind of one line: empty, "." chord line, ";" comment, a line whose first six
// characters are "[PAGE]" in any case, "[" with a "]" anywhere, else lyric.
LineKind ClassifyLine(QStringView line);

// The name of a section marker: the text between the "[" and the first "]".
// Only meaningful for a line ClassifyLine calls SectionMarker.
QString sectionMarkerName(QStringView line);

// Splits a memo text into lines at CR LF, and also at a lone CR or LF as
// files from other programs have them. A line break at the very end does not
// start another line, so an empty text has no lines.
QStringList splitLines(QStringView text);
// Joins lines with CR LF, the stored form of every memo; a final CR LF is
// added only when the last line is empty, so splitLines gives the lines back.
QString joinLines(const QStringList &lines);

// With toBlanks set every "*" becomes a blank (chords shown above the
// words), otherwise every "*" is deleted (words shown alone).
QString ConvertStretchMarks(const QString &text, bool toBlanks);
void ConvertStretchMarks(QStringList &lines, bool toBlanks);

// One section of a cleaned text: lines first..last (0-based indexes into the
// cleaned lines). An empty section has last == first - 1. The unnamed section
// of a text without markers has an empty name.
struct TSegment
{
    QString name;
    int first = 0;
    int last = -1;

    bool operator==(const TSegment &) const = default;
};

struct SectionSplit
{
    QStringList lines; // the cleaned text: no chord, comment or marker lines
    QList<TSegment> sections; // never empty
};

// Removes chord lines, comments, page markers and section markers, and cuts
// the remaining lines into sections. Lines above the first marker belong to
// no section when markers exist. Without markers the whole text is one
// unnamed section.
SectionSplit SplitSections(const QStringList &lines);

// The presentation's play list: each trimmed ROADMAP entry that names a
// section exactly (case-sensitive), repeats kept; when none does, every
// section name in text order. Never empty when sections is not empty.
QStringList ResolvePresentationRoadmap(QStringView roadmap, const QList<TSegment> &sections);

// Lines of the section called name (compared without regard to case; the
// later of two like-named sections wins), with empty lines dropped from the
// end. Empty when no section has that name.
QStringList SectionText(QStringView name, const QStringList &lines, const QList<TSegment> &sections);

// Lines an overhead prints for OVERMAP: the cleaned text itself when OVERMAP
// is empty; otherwise, per untrimmed entry, "[PAGE]" as a page-break line or
// the first section of that name (any case) followed by one empty line unless
// the section already ends with one.
QStringList ResolveOverheadRoadmap(
    QStringView overmap, const QStringList &lines, const QList<TSegment> &sections);

// The text rule behind DerivePresentationLyrics: chord lines are dropped;
// every other line loses one leading blank and all its "*". An empty list
// gives an empty list; the caller then leaves the record alone.
QStringList derivePresentationLines(const QStringList &lyricLines);
// The same over stored memo texts (CR LF).
QString derivePresentationText(QStringView lyrics);
// The lines a song projects: its presentation lyrics (LYRICS2), or, when
// those hold nothing but blanks and line breaks, its lyrics cleaned by the
// rule above. Nothing is stored.
QStringList PresentationLyricLines(QStringView lyrics2, QStringView lyrics);

// Display form of AUTHOR: names separated by "/", each "Last, First" turned
// into "First Last", joined with " & ". Empty parts are kept as empty names.
QString FormatAuthorNames(QStringView author);

// Whether a copyright notice (and with it the CCLI licence line) is shown:
// false for an empty text and for "PUBLIC DOMAIN" or "UNKNOWN" in any case.
bool CopyrightShown(QStringView copyright);
// A copyright notice with its sign: "\u00A9", separator and the text; a
// text that already begins with a sign ("\u00A9" or "(c)", any case, after
// blanks) is given without its leading blanks and no second sign.
QString CopyrightWithSign(QStringView copyright, QStringView separator);

// Style prefix of a presentation or overhead line: "<B>" or "<I>" in any case
// at the start. Only one prefix counts; the rest of the line is its words.
enum class LineStyle : int { Plain = 0, Bold = 1, Italic = 2 };
struct StyledLine
{
    LineStyle style = LineStyle::Plain;
    QStringView words; // the line without its prefix; views the input
};
StyledLine lineStyle(QStringView line);

// Printers show every character below code 32 (a stray tab) as one blank.
QString blankControlCharacters(QStringView text);

// Printer limits: characters of one line after its marker, chords placed
// from one chord line.
inline constexpr int MaxPrintedLineLength = 255;
inline constexpr int MaxChordsPerLine = 40;

// The text a printer draws for a line once its marker (the "." of a chord
// line or the one leading blank of a lyric line) is dropped: at most
// MaxPrintedLineLength characters, control characters as blanks.
QString printedLineText(QStringView textAfterMarker);

// One chord of a chord line as the printers place it: position counts from
// the first character after the ".", so it matches the lyric position once
// the lyric line's leading blank is dropped.
struct PlacedChord
{
    int position = 0;
    QString chord;

    bool operator==(const PlacedChord &) const = default;
};
// The chords of a chord line (with its "."), at most MaxChordsPerLine,
// ignoring anything beyond MaxPrintedLineLength characters.
QList<PlacedChord> placeChords(QStringView chordLine);

// An item's text made ready for projection: stretch marks removed (songs
// only; free text keeps its "*"), empty lines dropped from the end, cut into
// sections and ordered by the roadmap. Screen p shows
// SectionText(order[p], lines, sections).
struct PresentationText
{
    QStringList lines; // the display lines
    QList<TSegment> sections;
    QStringList order; // one section name per screen, never empty
    // Per screen, the index in sections of the section SectionText finds for
    // its name, or -1: looked up once, so a text of many sections does not
    // search them all for every screen.
    QList<int> screenSections;
};
PresentationText preparePresentationText(
    const QStringList &sourceLines, QStringView roadmap, bool isSong = true);
// The lines of screen position (0-based); empty outside the order.
QStringList presentationScreenLines(const PresentationText &text, int position);
