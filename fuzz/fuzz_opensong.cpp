// The OpenSong import: the XML reading (also of hostile documents: deep
// nesting, entities, other encodings), the lyrics conversion with its verse
// lines and screen breaks, and the file the export writes for the song read.

#include "fuzzsupport.h"

#include "core/exchange/opensong.h"
#include "core/songs/notation.h"

#include <algorithm>

namespace {

// Text the writer passes through unchanged and the reader gives back.
bool plainText(const QString &text)
{
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() < 0x20 || c.isSurrogate() || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF;
    });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***argv)
{
    fuzz::startApplication(*argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    (void)OpenSong::recognizes(input);
    const Result<QList<ExchangeSong>> songs = OpenSong::parse(input, QStringLiteral("input"));
    if (!songs.ok())
        return 0;
    const ExchangeSong &song = songs->first();
    for (const QString &line : song.lyrics)
        (void)placeChords(line);

    // A written song is an OpenSong file again, with the same title.
    const QByteArray written = OpenSong::format(song);
    if (!OpenSong::recognizes(written))
        fuzz::fail("a written OpenSong file is not recognised", QString::fromUtf8(written));
    const Result<QList<ExchangeSong>> again = OpenSong::parse(written, QStringLiteral("written"));
    if (!again.ok())
        fuzz::fail("a written OpenSong file does not read back", again.error().message);
    if (plainText(song.title) && again->first().title != song.title)
        fuzz::fail("a written OpenSong file reads back with another title",
            song.title + QLatin1Char('|') + again->first().title);
    return 0;
}
