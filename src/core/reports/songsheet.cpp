/*
 * Turns songs from the dataset into a flat list of tagged sheet lines and prints that list in
 * columns. SongbookSheetLines and SetSheetLines query the songs, and AddSongToSheet appends each
 * one's title, chord and lyric lines, roadmap and credits, transposed to the set key where asked.
 * SongSheetLayout keeps the list. beforePrint resets the print position and breaks every line to
 * the column width. print then walks SheetIndex through the list, calling PrintSheetLine for each
 * line; at a song start it calls PlaceSongStart to move to a new column or page. A true result
 * from either asks print for a new page and a retry of the same line. m_printedColumn and
 * m_printedPage record the last place a line went, and atColumnTop compares the canvas against
 * them.
 */
#include "core/reports/songsheet.h"

#include "core/reports/chordline.h"
#include "core/shell/log.h"
#include "core/songs/notation.h"
#include "core/songs/transpose.h"
#include "engine/database.h"

#include <algorithm>

namespace reports {

namespace {

    // Slack for comparing widths and heights, so a line that measures exactly the column width or
    // the room left still counts as fitting despite rounding.
    constexpr double kEpsilon = 1e-9;

    // Tags of the lines a song sheet adds itself when it breaks a line too wide
    // for its column: "&t" goes on a title (Title font), "&+" on a lyric (Lyric
    // font). Neither starts a song. "&+" also guards a lyric whose own text
    // begins with ".", ";" or "&" from being read as another kind of line.
    const QString kTitleTag = QStringLiteral("&T");
    // Marks a song's first lyric when titles are excluded: it starts the song for IsSongStart and
    // prints in bold lyric font.
    const QString kFirstTag = QStringLiteral("&B");
    const QString kTitleMoreTag = QStringLiteral("&t");
    const QString kLyricMoreTag = QStringLiteral("&+");

    // The print style of a sheet line; it picks the font and decides whether a chord line may
    // stand over the line.
    enum class Kind { Title, TitleMore, First, Credit, Chord, Comment, Lyric };

    struct Styled
    {
        Kind kind = Kind::Lyric;
        QString text; // as printed: without its tag, ".", or ";"
        QString tag; // what went before text
    };

    // Reads a sheet line's kind from its prefix. An "&" counts only with a known letter after it,
    // and those two characters are removed; "&ARoadmap: X" gives Credit with text "Roadmap: X". An
    // "&" followed by any other letter is an ordinary lyric kept whole, so "&x" prints as "&x".
    // Only after that are "." (chord) and ";" (comment) tested, which is why "&+.5 am" stays a
    // lyric.
    Styled styleOf(const QString &line)
    {
        if (line.size() >= 2 && line.at(0) == QLatin1Char('&')) {
            const QString tag = line.left(2);
            const QString text = line.mid(2);
            switch (line.at(1).unicode()) {
            case 'T':
                return { Kind::Title, text, tag };
            case 't':
                return { Kind::TitleMore, text, tag };
            case 'B':
                return { Kind::First, text, tag };
            case 'A':
            case 'C':
            case 'L':
                return { Kind::Credit, text, tag };
            case '+':
                return { Kind::Lyric, text, tag };
            default:
                break;
            }
        }
        if (line.startsWith(QLatin1Char('.')))
            return { Kind::Chord, line.mid(1), QStringLiteral(".") };
        if (line.startsWith(QLatin1Char(';')))
            return { Kind::Comment, line.mid(1), QStringLiteral(";") };
        return { Kind::Lyric, line, QString() };
    }

    // Tests the raw line. A tagged line starts with "&", so only a real chord line matches.
    bool isChordLine(const QString &line) { return line.startsWith(QLatin1Char('.')); }

    // Lines a chord line stands over.
    bool carriesChords(Kind kind)
    {
        // Titles, credits and other chord lines never have chords placed over them.
        return kind == Kind::First || kind == Kind::Lyric || kind == Kind::Comment;
    }

    // The tag the rest of a broken line takes.
    QString continuationTag(const Styled &line)
    {
        // A broken title continues as "&t", so its rest does not start a second song. A broken
        // first line continues as "&+", so only its first piece starts the song. Credits and
        // comments keep their own tag and therefore their font.
        switch (line.kind) {
        case Kind::Title:
        case Kind::TitleMore:
            return kTitleMoreTag;
        case Kind::Credit:
        case Kind::Comment:
            return line.tag;
        default:
            return kLyricMoreTag;
        }
    }

    // One part of a broken line. Chords are aligned by character position over lyric, so both
    // strings are cut at the same index.
    struct Piece
    {
        QString chords;
        QString lyric;
    };

    // Breaks a lyric (and the chords over it) into pieces that each fit width:
    // at the start of a word where one fits, otherwise where it must. A chord
    // stays whole on the piece where it starts.
    class LineBreaker
    {
    public:
        LineBreaker(
            ReportCanvas &canvas, const TFontSetup &lyricFont, const TFontSetup &chordFont, double width)
            : m_canvas(canvas)
            , m_lyricFont(lyricFont)
            , m_chordFont(chordFont)
            , m_width(width)
        {
        }

        // Always returns at least one piece. Each round either keeps the rest whole, because it
        // fits or no break position exists, or cuts it at an index of at least 1, so the strings
        // shrink and the loop ends. A blank remainder after a cut is dropped.
        QList<Piece> pieces(QString chords, QString lyric)
        {
            QList<Piece> out;
            for (;;) {
                if (fits(chords, lyric)) {
                    out.append({ chords, lyric });
                    return out;
                }
                const qsizetype q = breakAt(chords, lyric);
                if (q <= 0) {
                    out.append({ chords, lyric });
                    return out;
                }
                Piece first;
                Piece rest;
                split(chords, lyric, q, first, rest);
                out.append(first);
                if (rest.chords.trimmed().isEmpty() && rest.lyric.trimmed().isEmpty())
                    return out;
                chords = rest.chords;
                lyric = rest.lyric;
            }
        }

    private:
        // Measures the words in the lyric font first. The chords are then checked with the offsets
        // PlaceChords gives them, and each chord's right edge, in the chord font, must stay within
        // the width. The canvas font is left changed, so callers set their own font afterwards.
        bool fits(const QString &chords, const QString &lyric)
        {
            m_canvas.setFont(m_lyricFont);
            if (m_canvas.textWidth(lyric) > m_width + kEpsilon)
                return false;
            if (chords.trimmed().isEmpty())
                return true;
            const QList<PrintedChord> placed = PlaceChords(m_canvas, chords, lyric, m_lyricFont);
            m_canvas.setFont(m_chordFont);
            return std::all_of(placed.begin(), placed.end(), [this](const PrintedChord &chord) {
                return chord.offset + m_canvas.textWidth(chord.chord) <= m_width + kEpsilon;
            });
        }

        // Cuts at character index q. A chord that spans q stays whole in the first piece, and its
        // characters past q are blanked in the rest so the remaining chords keep their columns.
        // With chords "G   Am7 " and q = 5, chordEnd moves to 7: first.chords becomes "G   Am7"
        // and rest.chords becomes "m7 " blanked to "   ".
        static void split(const QString &chords, const QString &lyric, qsizetype q, Piece &first, Piece &rest)
        {
            qsizetype chordEnd = std::min(q, chords.size());
            // A chord running across the break stays whole before it.
            if (q > 0 && q < chords.size() && chords.at(q) != QLatin1Char(' ')
                && chords.at(q - 1) != QLatin1Char(' ')) {
                while (chordEnd < chords.size() && chords.at(chordEnd) != QLatin1Char(' '))
                    ++chordEnd;
            }
            first.chords = chords.left(chordEnd);
            rest.chords = chords.mid(q);
            for (qsizetype i = 0; i < chordEnd - q && i < rest.chords.size(); ++i)
                rest.chords[i] = QLatin1Char(' ');
            // Under chords trailing blanks stay: a chord over one is placed by its width.
            first.lyric = lyric.left(q);
            if (chords.trimmed().isEmpty()) {
                while (first.lyric.endsWith(QLatin1Char(' ')))
                    first.lyric.chop(1);
            }
            rest.lyric = lyric.mid(q);
            while (first.chords.endsWith(QLatin1Char(' ')))
                first.chords.chop(1);
        }

        // Tries a cut and checks only the first piece; the rest is measured in a later round of
        // pieces.
        bool firstFits(const QString &chords, const QString &lyric, qsizetype q)
        {
            Piece first;
            Piece rest;
            split(chords, lyric, q, first, rest);
            return fits(first.chords, first.lyric);
        }

        // Finds the last index to cut at. A binary search keeps fitting as a prefix length known
        // to fit and tooLong as one known not to, which gives the longest lyric prefix within the
        // width. If the whole lyric fits, the chords must be what is too wide, so the search runs
        // to the end of the longer string. Word starts are tried from the right first, then any
        // position.
        qsizetype breakAt(const QString &chords, const QString &lyric)
        {
            const qsizetype length = std::max(chords.size(), lyric.size());
            const auto wordStart = [&](qsizetype q) {
                if (q < lyric.size())
                    return lyric.at(q) != QLatin1Char(' ') && lyric.at(q - 1) == QLatin1Char(' ');
                // Past the words, only chords are left to break between.
                return q < chords.size() && chords.at(q) != QLatin1Char(' ')
                    && chords.at(q - 1) == QLatin1Char(' ');
            };
            // Words beyond the longest part of the lyric that fits need no trying.
            m_canvas.setFont(m_lyricFont);
            qsizetype fitting = 0;
            qsizetype tooLong = lyric.size() + 1;
            while (tooLong - fitting > 1) {
                const qsizetype middle = (fitting + tooLong) / 2;
                (m_canvas.textWidth(lyric.left(middle)) > m_width + kEpsilon ? tooLong : fitting) = middle;
            }
            // For a 10-character lyric whose first 6 characters fit, last is 6. When fitting
            // reaches the lyric's length, last becomes length − 1 instead, so breaks between
            // chords that hang past the words are also tried.
            const qsizetype last = fitting >= lyric.size() ? length - 1 : std::min(length - 1, fitting);
            for (qsizetype q = last; q >= 1; --q) {
                if (wordStart(q) && firstFits(chords, lyric, q))
                    return q;
            }
            // A word wider than the column is broken where it must be.
            for (qsizetype q = std::min(last, lyric.size() - 1); q >= 1; --q) {
                if (firstFits(chords, lyric, q))
                    return q;
            }
            // No position gave a fitting first piece. Cutting after the first character still
            // moves the loop in pieces forward, even though that piece is too wide; a 0- or
            // 1-character lyric is not cut.
            return lyric.size() > 1 ? 1 : 0;
        }

        ReportCanvas &m_canvas;
        TFontSetup m_lyricFont;
        TFontSetup m_chordFont;
        double m_width;
    };

    // Only adds bold or italic; a font already bold or italic stays so.
    TFontSetup withStyle(TFontSetup font, bool bold, bool italic)
    {
        font.bold = font.bold || bold;
        font.italic = font.italic || italic;
        return font;
    }

    // Gives "12. " for song number 12 when numbers are on; song number 0 gets no prefix.
    QString numberPrefix(const SheetSong &song, const Settings::SongSheets &setup)
    {
        return setup.includeNumbers && song.songNr != 0 ? QString::number(song.songNr) + QStringLiteral(". ")
                                                        : QString();
    }

    // The song columns both queries read, in this order.
    const QString kSongColumns = QStringLiteral(
        "SONGID, SONGNR, TITLE, LYRICS, LYRICS2, PRIKEY, ROADMAP, AUTHOR, COPYRIGHT, SONGBOOK");

    // Reads columns by position in kSongColumns order. Column 9 (SONGBOOK) is read only by
    // SongbookSheetLines. The key is trimmed so padding cannot make it differ from the trimmed set
    // key.
    SheetSong songFromRow(const QVariantList &row)
    {
        SheetSong song;
        song.songId = row.value(0).toLongLong();
        song.songNr = row.value(1).toInt();
        song.title = row.value(2).toString();
        song.lyrics = row.value(3).toString();
        song.lyrics2 = row.value(4).toString();
        song.key = row.value(5).toString().trimmed();
        song.roadmap = row.value(6).toString();
        song.author = row.value(7).toString();
        song.copyright = row.value(8).toString();
        return song;
    }

} // namespace

// songbook = true stops AddSongToSheet from transposing, whatever key is passed to it.
SongSheetOptions SongSheetOptions::fromSettings(const Settings &settings, bool songbook)
{
    SongSheetOptions options;
    options.setup = settings.songSheets;
    options.ccliNumber = settings.general.ccliNumber;
    options.useHChord = settings.general.useHChord;
    options.songbook = songbook;
    return options;
}

// Appends one song and ends it with a blank line. firstAdded marks where this song's lines begin,
// so the number shift of the chord line and the control-character blanking touch no earlier song.
void AddSongToSheet(
    QStringList &sheetLines, const SheetSong &song, const QString &setKey, const SongSheetOptions &options)
{
    const Settings::SongSheets &setup = options.setup;
    const qsizetype firstAdded = sheetLines.size();
    const QString number = numberPrefix(song, setup);
    const QString title = setup.titleInCaps ? song.title.toUpper() : song.title;
    if (!setup.excludeTitles) {
        sheetLines << kTitleTag + number + title;
        if (setup.lineAfterTitle)
            sheetLines << QString();
    }

    // lyricsFrom 1 takes the presentation lyrics (lyrics2); any other value takes the main lyrics.
    QStringList lines = splitLines(setup.lyricsFrom == 1 ? song.lyrics2 : song.lyrics);
    while (!lines.isEmpty() && lines.constLast().trimmed().isEmpty())
        lines.removeLast();
    if (!setup.includeComments)
        lines.removeIf([](const QString &line) { return line.startsWith(QLatin1Char(';')); });
    // Transposes only for a set item with its own key, when both keys are given and differ. On
    // failure the song is logged and printed in its stored key.
    if (!options.songbook && !song.key.isEmpty() && !setKey.isEmpty() && song.key != setKey) {
        if (Status moved = TransposeLines(lines, song.key, setKey, options.useHChord); !moved) {
            LogFormatted(QStringLiteral("Song sheet: \"%s\" stays in %s instead of %s: %s"), song.title,
                song.key, setKey, moved.message());
        }
    }

    bool firstLyric = true;
    // Chord lines are kept only when chords are included. "[PAGE]" is always dropped, and other
    // lines starting with "[" are dropped unless includePresent is set. One leading space is
    // removed before the line is printed.
    for (const QString &line : std::as_const(lines)) {
        if (line.startsWith(QLatin1Char('.'))) {
            if (setup.includeChords)
                sheetLines << line;
            continue;
        }
        if (line == QLatin1String("[PAGE]"))
            continue;
        if (line.startsWith(QLatin1Char('[')) && !setup.includePresent)
            continue;
        const bool comment = line.startsWith(QLatin1Char(';'));
        QStringView body = line.startsWith(QLatin1Char(' ')) ? QStringView(line).mid(1) : QStringView(line);
        // Presentation lyrics may style a line for the screen; on paper the words are enough.
        if (setup.lyricsFrom == 1)
            body = lineStyle(body).words;
        QString text = printedLineText(body);
        text = ConvertStretchMarks(text, setup.includeChords);
        // With titles excluded, the first kept line of any kind (a comment too) gets "&B" and the
        // number. A lyric whose printed text begins with ".", ";" or "&" gets "&+" so styleOf
        // still reads it as a lyric; a comment keeps its ";" and is not tagged.
        if (setup.excludeTitles && firstLyric) {
            text = kFirstTag + number + text;
            // The number moves the words right; the chords over them move with them.
            if (!number.isEmpty() && sheetLines.size() > firstAdded && isChordLine(sheetLines.constLast()))
                sheetLines.last().insert(1, QString(number.size(), QLatin1Char(' ')));
        } else if (!comment
            && (text.startsWith(QLatin1Char('.')) || text.startsWith(QLatin1Char(';'))
                || text.startsWith(QLatin1Char('&'))))
            text = kLyricMoreTag + text;
        firstLyric = false;
        sheetLines << text;
    }
    // Without a title and without words the song still needs a line that
    // names it and starts it.
    if (setup.excludeTitles && firstLyric)
        sheetLines << kFirstTag + number + title;

    // The roadmap goes out as a credit line ("&A"), after a blank line.
    if (setup.includeRoadmap && !song.roadmap.isEmpty())
        sheetLines << QString() << QStringLiteral("&ARoadmap: ") + song.roadmap;

    if (setup.printCopyright) {
        sheetLines << QString();
        const QString author = FormatAuthorNames(song.author);
        if (!author.isEmpty() && author.toUpper() != QLatin1String("UNKNOWN"))
            sheetLines << QStringLiteral("&AWritten by ") + author;
        if (CopyrightShown(song.copyright)) {
            sheetLines << QStringLiteral("&C") + CopyrightWithSign(song.copyright, u" ");
            if (!options.ccliNumber.isEmpty())
                sheetLines << QStringLiteral("&LCCLI# ") + options.ccliNumber;
        }
        if (setup.excludeTitles)
            sheetLines << QString();
    }
    sheetLines << QString();

    // Control characters are blanked only in the lines this call added.
    for (qsizetype i = firstAdded; i < sheetLines.size(); ++i)
        sheetLines[i] = blankControlCharacters(sheetLines.at(i));
}

// sortOrder 0 sorts by title; any other value sorts by song number. Only songs flagged for the
// songbook are added, with no set key. A failed query returns its error.
Result<QStringList> SongbookSheetLines(engine::Database &db, const SongSheetOptions &options)
{
    const QString order = options.setup.sortOrder == 0 ? QStringLiteral("TITLE") : QStringLiteral("SONGNR");
    auto songs = db.query(QStringLiteral("SELECT %1 FROM KLSongs ORDER BY %2").arg(kSongColumns, order));
    if (!songs)
        return songs.error();
    QStringList lines;
    for (const QVariantList &row : std::as_const(songs->rows)) {
        if (row.value(9).toBool())
            AddSongToSheet(lines, songFromRow(row), QString(), options);
    }
    return lines;
}

// The set is counted first, so an unknown set gives NotFound rather than an empty sheet. Items are
// read in LISTPOS order, and those with song id 0 are skipped. A song that no longer exists is
// logged and skipped, but any failed query ends the whole call. When no song is left, the result
// is an empty list rather than an error.
Result<QStringList> SetSheetLines(engine::Database &db, qint64 setId, const SongSheetOptions &options)
{
    const engine::Params set { { QStringLiteral("SetID"), setId } };
    auto found = db.query(QStringLiteral("SELECT COUNT(*) FROM KLSets WHERE SETID = :SetID"), set);
    if (!found)
        return found.error();
    if (found->rows.value(0).value(0).toLongLong() == 0) {
        return Error(Error::Code::NotFound, QStringLiteral("There is no set with the number %1.").arg(setId));
    }
    auto items = db.query(
        QStringLiteral("SELECT SONGID, PRIKEY FROM KLSetSng WHERE SETID = :SetID ORDER BY LISTPOS"), set);
    if (!items)
        return items.error();
    QStringList lines;
    for (const QVariantList &item : std::as_const(items->rows)) {
        const qint64 songId = item.value(0).toLongLong();
        if (songId == 0)
            continue;
        auto song
            = db.query(QStringLiteral("SELECT %1 FROM KLSongs WHERE SONGID = :SongID").arg(kSongColumns),
                { { QStringLiteral("SongID"), songId } });
        if (!song)
            return song.error();
        if (song->rows.isEmpty()) {
            LogFormatted(QStringLiteral("Song sheet: set %d names song %d, which no longer exists; skipped"),
                setId, songId);
            continue;
        }
        AddSongToSheet(
            lines, songFromRow(song->rows.constFirst()), item.value(1).toString().trimmed(), options);
    }
    return lines;
}

SongSheetLayout::SongSheetLayout(
    const Settings::SongSheets &setup, const QString &churchName, QStringList sheetLines)
    : m_setup(setup)
    , m_churchName(churchName)
    , m_lines(std::move(sheetLines))
{
}

// The bottom margin gains 0.25 when a footer prints; footer uses that room. SheetIndex and the
// printed markers are reset so a second print starts from the first line. The lines are fitted
// after the margins are set, because the column width depends on them.
void SongSheetLayout::beforePrint(ReportCanvas &canvas)
{
    m_keepTogether = m_setup.keepSongsTogether;
    m_keepTogetherPage = m_setup.keepTogetherPage;
    m_oneSongPerCol = m_setup.oneSongPerCol;
    const TMarginSetup &m = m_setup.margins;
    canvas.setOrientation(m.orientation);
    canvas.setMargins(m.left, m.right, m.top, m.bottom + (m_setup.printFooter ? 0.25 : 0));
    SheetIndex = 0;
    m_printedColumn = 0;
    m_printedPage = 0;
    fitLinesToColumns(canvas);
}

// With staggered margins, odd pages shift the text 0.25 right and even pages 0.25 left, and
// neither margin goes below 0. Left 1.0 and right 0.5 give 1.25/0.25 on odd pages and 0.75/0.75 on
// even ones.
void SongSheetLayout::newPage(ReportCanvas &canvas)
{
    if (m_setup.staggerMargins) {
        const TMarginSetup &m = m_setup.margins;
        // Odd pages lie right of the binding, even pages left of it; a margin
        // never goes past the paper's edge.
        const double shift = canvas.pageNumber() % 2 == 1 ? 0.25 : -0.25;
        canvas.setMarginLeft(std::max(0.0, m.left + shift));
        canvas.setMarginRight(std::max(0.0, m.right - shift));
    }
    canvas.setColumns(m_setup.nrColumns, m_setup.gutter);
    canvas.home();
}

// The bottom margin drops to its set value only while the footer prints, so the footer goes into
// the 0.25 kept by beforePrint. It is then put back for the body.
void SongSheetLayout::footer(ReportCanvas &canvas)
{
    if (!m_setup.printFooter)
        return;
    canvas.line(canvas.sectionLeft(), canvas.sectionBottom(), canvas.sectionRight(), canvas.sectionBottom());
    canvas.setMarginBottom(m_setup.margins.bottom);
    canvas.setFont(m_setup.footFont);
    canvas.printFooter(m_churchName, Justify::Left);
    canvas.printFooter(QStringLiteral("Page ") + QString::number(canvas.pageNumber()), Justify::Right);
    canvas.setMarginBottom(m_setup.margins.bottom + 0.25);
}

void SongSheetLayout::fitLinesToColumns(ReportCanvas &canvas)
{
    const int count = std::max(1, m_setup.nrColumns);
    const double gutter = count > 1 ? m_setup.gutter : 0;
    const double width = (canvas.sectionWidth() + gutter) / count - gutter;
    if (width <= 0)
        return;
    // The same fonts PrintSheetLine uses for each kind, so a broken line measures as it will
    // print.
    const auto fontOf = [this](Kind kind) {
        switch (kind) {
        case Kind::Title:
        case Kind::TitleMore:
            return m_setup.titleFont;
        case Kind::First:
            return withStyle(m_setup.lyricFont, true, false);
        case Kind::Credit:
            return m_setup.copyFont;
        case Kind::Chord:
            return m_setup.chordFont;
        case Kind::Comment:
            return withStyle(m_setup.lyricFont, false, true);
        case Kind::Lyric:
            break;
        }
        return m_setup.lyricFont;
    };
    QStringList fitted;
    fitted.reserve(m_lines.size());
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Styled line = styleOf(m_lines.at(i));
        // A chord line followed by a line that carries chords is broken together with it, and that
        // line is consumed (++i). Later pieces whose chords are blank print without a chord line.
        // A chord line with no words under it stops at its first blank piece after the first.
        if (line.kind == Kind::Chord) {
            // A chord line is broken together with the words under it.
            const bool withLyric = i + 1 < m_lines.size() && carriesChords(styleOf(m_lines.at(i + 1)).kind);
            const Styled lyric = withLyric ? styleOf(m_lines.at(i + 1)) : Styled();
            LineBreaker breaker(canvas, fontOf(lyric.kind), m_setup.chordFont, width);
            const QList<Piece> pieces = breaker.pieces(line.text, lyric.text);
            for (qsizetype p = 0; p < pieces.size(); ++p) {
                const Piece &piece = pieces.at(p);
                if (p == 0 || !piece.chords.trimmed().isEmpty())
                    fitted << QStringLiteral(".") + piece.chords;
                if (withLyric)
                    fitted << (p == 0 ? lyric.tag : continuationTag(lyric)) + piece.lyric;
                else if (p > 0 && piece.chords.trimmed().isEmpty())
                    break;
            }
            if (withLyric)
                ++i;
            continue;
        }
        // Every other line is broken alone; its first piece keeps its tag, and the rest take the
        // continuation tag.
        LineBreaker breaker(canvas, fontOf(line.kind), m_setup.chordFont, width);
        const QList<Piece> pieces = breaker.pieces(QString(), line.text);
        fitted << line.tag + pieces.constFirst().lyric;
        for (qsizetype p = 1; p < pieces.size(); ++p)
            fitted << continuationTag(line) + pieces.at(p).lyric;
    }
    m_lines = std::move(fitted);
}

// True until a line has been printed in the canvas's current column of the current page.
bool SongSheetLayout::atColumnTop(const ReportCanvas &canvas) const
{
    return canvas.pageNumber() != m_printedPage || canvas.column() != m_printedColumn;
}

void SongSheetLayout::markPrinted(int column, int page)
{
    m_printedColumn = column;
    m_printedPage = page;
}

// A title starts a song. When chords are on the sheet and a chord line sits right above the "&B"
// line, the chord line is the start, so the two move to a new column together and the "&B" line is
// not a start again.
bool SongSheetLayout::IsSongStart() const
{
    if (SheetIndex < 0 || SheetIndex >= m_lines.size())
        return false;
    const QString &line = m_lines.at(SheetIndex);
    if (line.startsWith(kTitleTag))
        return true;
    if (!m_setup.includeChords)
        return line.startsWith(kFirstTag);
    if (isChordLine(line))
        return SheetIndex + 1 < m_lines.size() && m_lines.at(SheetIndex + 1).startsWith(kFirstTag);
    if (line.startsWith(kFirstTag))
        return !(SheetIndex > 0 && isChordLine(m_lines.at(SheetIndex - 1)));
    return false;
}

// Adds line heights from SheetIndex to just before the next song's title or "&B" line, each in its
// own font; such head lines count twice their height. If a chord line came just before the next
// head, its height is taken back off. The canvas font is left changed.
double SongSheetLayout::MeasureSongBlock(ReportCanvas &canvas)
{
    double height = 0;
    double lastChord = 0;
    bool headSeen = false;
    for (qsizetype i = SheetIndex; i < m_lines.size(); ++i) {
        const QString &line = m_lines.at(i);
        const bool head = line.startsWith(kTitleTag) || line.startsWith(kFirstTag);
        if (head && headSeen) {
            // The next song's chord line over its first line is the next song's.
            height -= lastChord;
            break;
        }
        headSeen = headSeen || head;
        const Styled styled = styleOf(line);
        switch (styled.kind) {
        case Kind::Title:
        case Kind::TitleMore:
            canvas.setFont(m_setup.titleFont);
            break;
        case Kind::First:
            canvas.setFont(withStyle(m_setup.lyricFont, true, false));
            break;
        case Kind::Credit:
            canvas.setFont(m_setup.copyFont);
            break;
        case Kind::Chord:
            canvas.setFont(m_setup.chordFont);
            break;
        default:
            canvas.setFont(m_setup.lyricFont);
            break;
        }
        lastChord = styled.kind == Kind::Chord ? canvas.lineHeight() : 0;
        height += canvas.lineHeight() * (head ? 2 : 1);
    }
    return height;
}

// Returns true when the song should begin on a new page. With one song per column, a used column
// moves on to the next, or to a new page from the last. With keep-together, the block plus one gap
// line is compared with the room left in the column; a song taller than a whole column stays where
// it is.
bool SongSheetLayout::PlaceSongStart(ReportCanvas &canvas)
{
    canvas.setFont(m_setup.titleFont);
    if (m_oneSongPerCol && !atColumnTop(canvas)) {
        if (canvas.column() >= canvas.columns())
            return true;
        canvas.newColumn();
    }
    const double columnHeight = canvas.sectionBottom() - canvas.sectionTop();
    if (m_keepTogether && !atColumnTop(canvas)) {
        canvas.setFont(m_setup.titleFont);
        const double room = canvas.sectionBottom() - canvas.lineTop();
        const double block = MeasureSongBlock(canvas);
        const double need = block + canvas.lineHeight();
        if (need > room + kEpsilon) {
            const bool last = canvas.column() >= canvas.columns();
            if (last)
                return true;
            if (need <= columnHeight + kEpsilon)
                canvas.newColumn();
        }
    }
    // Room for the page test is the rest of this column plus every later column. In column 2 of 3
    // with 9-unit columns, that is the space below the current line plus 9. It is skipped at the
    // top of column 1, where a new page would give no more room.
    if (m_keepTogetherPage && !(canvas.column() == 1 && atColumnTop(canvas))) {
        canvas.setFont(m_setup.titleFont);
        const double room = canvas.sectionBottom()
            - (atColumnTop(canvas) ? canvas.sectionTop() : canvas.lineTop())
            + (canvas.columns() - canvas.column()) * columnHeight;
        const double block = MeasureSongBlock(canvas);
        const double need = block + canvas.lineHeight();
        // A song taller than a whole page cannot be kept on one: it stays,
        // as one taller than a column does, rather than leave a page half empty.
        if (need > room + kEpsilon && need <= columnHeight * canvas.columns() + kEpsilon)
            return true;
    }
    return false;
}

// Returns true to have print start a new page and try the same line again; SheetIndex is not
// advanced here. A song start that stays in place first gets a gap line, unless it is at a column
// top.
bool SongSheetLayout::PrintSheetLine(ReportCanvas &canvas)
{
    if (IsSongStart()) {
        if (PlaceSongStart(canvas))
            return true;
        if (!atColumnTop(canvas))
            canvas.newLine(); // the gap before the song
    }

    const Styled line = styleOf(m_lines.at(SheetIndex));
    TFontSetup font;
    switch (line.kind) {
    case Kind::Title:
    case Kind::TitleMore:
        font = m_setup.titleFont;
        break;
    case Kind::First:
        font = withStyle(m_setup.lyricFont, true, false);
        break;
    case Kind::Credit:
        font = m_setup.copyFont;
        break;
    case Kind::Chord:
        font = m_setup.chordFont;
        break;
    case Kind::Comment:
        font = withStyle(m_setup.lyricFont, false, true);
        break;
    case Kind::Lyric:
        font = m_setup.lyricFont;
        break;
    }
    canvas.setFont(font);
    // The first line of a column sits on the column's first line in its own
    // font, whatever font was current when the column began.
    if (atColumnTop(canvas))
        canvas.gotoLine(1);

    // What the line needs below it: a chord line keeps its words with it.
    Styled lyric;
    TFontSetup lyricFont = m_setup.lyricFont;
    double below = 0;
    if (line.kind == Kind::Chord && SheetIndex + 1 < m_lines.size()) {
        const Styled next = styleOf(m_lines.at(SheetIndex + 1));
        if (carriesChords(next.kind)) {
            lyric = next;
            lyricFont = withStyle(m_setup.lyricFont, next.kind == Kind::First, next.kind == Kind::Comment);
            // A chord line needs room for the line under it. With 12-point words and 10-point
            // chords, below is 12 / 60 = 0.2.
            below = std::max(lyricFont.size, m_setup.chordFont.size) / 60.0;
        }
    }
    // A line at the top of a column prints even when the column is shorter
    // than the line: moving on would never find more room.
    if (!atColumnTop(canvas) && canvas.lineBottom() + below > canvas.sectionBottom() + kEpsilon) {
        if (canvas.column() >= canvas.columns())
            return true;
        canvas.newColumn();
        canvas.gotoLine(1);
    }

    // Taken before printing, so markPrinted records where this line went, not where the canvas
    // stands afterwards.
    const int column = canvas.column();
    const int page = canvas.pageNumber();
    if (line.kind == Kind::Chord) {
        PrintChordLine(canvas, line.text, lyric.text, lyricFont, m_setup.chordFont);
    } else {
        canvas.printLeft(line.text, canvas.columnLeft());
        canvas.newLine();
    }
    markPrinted(column, page);
    return false;
}

// Blank lines at a column top are skipped, so no column begins with a gap. After a page request,
// the same line is tried again on the new page.
void SongSheetLayout::print(ReportCanvas &canvas)
{
    while (SheetIndex < m_lines.size()) {
        if (atColumnTop(canvas) && m_lines.at(SheetIndex).isEmpty()) {
            ++SheetIndex;
            continue;
        }
        if (PrintSheetLine(canvas)) {
            canvas.newPage();
            continue;
        }
        ++SheetIndex;
    }
}

// Builds the songbook from every flagged song in the stored sort order, never transposed; a query
// error is returned instead of a layout.
Result<std::unique_ptr<SongSheetLayout>> MakeSongbookLayout(engine::Database &db, const Settings &settings)
{
    auto lines = SongbookSheetLines(db, SongSheetOptions::fromSettings(settings, true));
    if (!lines)
        return lines.error();
    auto layout = std::make_unique<SongSheetLayout>(
        settings.songSheets, settings.general.churchName, std::move(*lines));
    layout->reportCaption = QStringLiteral("Songbook");
    return layout;
}

// Builds the sheet for one set, with each song in its item's key; NotFound and query errors from
// SetSheetLines are passed on.
Result<std::unique_ptr<SongSheetLayout>> MakeSetSongSheetLayout(
    engine::Database &db, qint64 setId, const Settings &settings)
{
    auto lines = SetSheetLines(db, setId, SongSheetOptions::fromSettings(settings, false));
    if (!lines)
        return lines.error();
    auto layout = std::make_unique<SongSheetLayout>(
        settings.songSheets, settings.general.churchName, std::move(*lines));
    layout->reportCaption = QStringLiteral("Song Sheet");
    return layout;
}

} // namespace reports
