// The SongSelect import: byte decoding, the choice between the text export
// and the import file, the footer and heading rules, and the text the export
// writes for the first song read.

#include "fuzzsupport.h"

#include "core/exchange/songselect.h"
#include "core/exchange/textencoding.h"

#include <algorithm>

extern "C" int LLVMFuzzerInitialize(int *, char ***argv)
{
    fuzz::startApplication(*argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const Result<QList<ExchangeSong>> songs = SongSelect::parse(decodeText(input), QStringLiteral("input"));
    if (!songs.ok())
        return 0;
    const ExchangeSong &song = songs->first();
    if (song.title.isEmpty())
        fuzz::fail("a song was read without a title");

    // The written text starts with the title, so it reads back with it and
    // with the same CCLI song number. Left out: a title in brackets (the text
    // would open like an import file), one starting with U+FEFF (read as a
    // byte-order mark) and one holding a surrogate half (not UTF-8).
    if (song.title.startsWith(QLatin1Char('[')) || song.title.startsWith(QChar(0xFEFF))
        || std::any_of(song.title.begin(), song.title.end(), [](QChar c) { return c.isSurrogate(); }))
        return 0;
    const Result<QList<ExchangeSong>> again
        = SongSelect::parse(decodeText(SongSelect::format(song)), QStringLiteral("written"));
    if (!again.ok())
        fuzz::fail("a written SongSelect text does not read back", again.error().message);
    if (again->first().title != song.title || again->first().ccliNumber != song.ccliNumber)
        fuzz::fail("a written SongSelect text reads back with another title or number",
            song.title + QLatin1Char('|') + again->first().title + QLatin1Char('|') + song.ccliNumber
                + QLatin1Char('|') + again->first().ccliNumber);
    return 0;
}
