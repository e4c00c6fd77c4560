// The chord-file import: byte decoding (UTF-8 or Windows-1252), the reading
// of the header and body lines, and the file the export writes for the song
// read.

#include "fuzzsupport.h"

#include "core/exchange/chordfile.h"
#include "core/exchange/textencoding.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***argv)
{
    fuzz::startApplication(*argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    // Every byte maps to exactly one character of the code page.
    if (decodeWindows1252(input).size() != input.size())
        fuzz::fail("Windows-1252 decoding changed the number of characters");

    const ChordFileSong song = ChordFile::parse(decodeText(input));
    for (const QString &line : song.lines)
        (void)ChordFile::isChordLine(line);

    // The export writes the title and author as header lines in front of the
    // lyrics, so a song with a title reads back with the same two.
    const ChordFileSong again = ChordFile::parse(decodeText(ChordFile::format(song)));
    if (!song.title.isEmpty() && (again.title != song.title || again.author != song.author))
        fuzz::fail("a written chord file reads back with another title or author",
            song.title + QLatin1Char('|') + again.title + QLatin1Char('|') + song.author + QLatin1Char('|')
                + again.author);
    return 0;
}
