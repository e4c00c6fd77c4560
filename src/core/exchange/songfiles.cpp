/*
 * Describes the song file formats, reads one song file into ExchangeSongs, and turns the files and
 * folders a user picked into a list of files to read. SongFileFormats is a static table that
 * SongFileFormatInfoOf and SongFileFormatNamed search. SongFilesToRead walks folders using a
 * format's suffixes. ReadSongFile sends the three plain-text formats through readPlainSongText,
 * which picks the SongSelect, ChordPro or chord file parser, and hands the XML formats to their
 * own readers. It then refuses a song with too many diagrams and gives untitled songs the file's
 * name. No call keeps state for a later one.
 */
#include "core/exchange/songfiles.h"

#include "core/exchange/chordfile.h"
#include "core/exchange/chordpro.h"
#include "core/exchange/openlyrics.h"
#include "core/exchange/opensong.h"
#include "core/exchange/songselect.h"
#include "core/exchange/textencoding.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

const QList<SongFileFormatInfo> &SongFileFormats()
{
    // Built once, on the first call, so the returned reference stays valid for the program's life.
    // "crd" belongs to both ChordFile and ChordPro, so a folder walk for either format collects
    // .crd files. OpenSong's empty entry stands for names without a suffix, as hasSuffixOf reads
    // it.
    static const QList<SongFileFormatInfo> formats = {
        { SongFileFormat::ChordFile, QStringLiteral("crd"), QStringLiteral("Cantora chord file"),
            { QStringLiteral("crd") }, false },
        { SongFileFormat::ChordPro, QStringLiteral("chordpro"), QStringLiteral("ChordPro"),
            { QStringLiteral("cho"), QStringLiteral("chordpro"), QStringLiteral("chopro"),
                QStringLiteral("pro"), QStringLiteral("crd") } },
        { SongFileFormat::OpenLyrics, QStringLiteral("openlyrics"), QStringLiteral("OpenLyrics"),
            { QStringLiteral("xml") } },
        { SongFileFormat::OpenSong, QStringLiteral("opensong"), QStringLiteral("OpenSong"),
            { QString(), QStringLiteral("xml") } },
        { SongFileFormat::SongSelect, QStringLiteral("songselect"), QStringLiteral("SongSelect text"),
            { QStringLiteral("txt"), QStringLiteral("usr") } },
    };
    return formats;
}

const SongFileFormatInfo &SongFileFormatInfoOf(SongFileFormat format)
{
    // Each of the five enumerators has an entry in the table, so for any of them the loop returns
    // and the end is never reached.
    for (const SongFileFormatInfo &info : SongFileFormats())
        if (info.format == format)
            return info;
    Q_UNREACHABLE();
}

std::optional<SongFileFormat> SongFileFormatNamed(QStringView name)
{
    // Compares against the short name, not the label, ignoring case: "ChordPro" gives ChordPro,
    // while the label "SongSelect text" matches no name and gives nullopt.
    for (const SongFileFormatInfo &info : SongFileFormats())
        if (name.compare(info.name, Qt::CaseInsensitive) == 0)
            return info.format;
    return std::nullopt;
}

namespace {

// Checked in ReadSongFile after parsing, per song, not per file.
constexpr int kMaxDiagramsPerSong = 500;

Error notOfFormat(const QString &path, const QString &what)
{
    // Gives, for example, The file "a.usr" is not a text file., with the path in the platform's
    // separators.
    return Error(Error::Code::Invalid,
        QStringLiteral("The file \"%1\" is not %2.").arg(QDir::toNativeSeparators(path), what));
}

// A song without a title would be hard to find and would collapse with
// every other untitled song under the duplicate rules.
QList<ExchangeSong> titled(QList<ExchangeSong> songs, const QString &path)
{
    // completeBaseName drops only the last suffix: "Grace.v2.cho" becomes "Grace.v2". A title of
    // blanks alone counts as empty and is replaced; other titles are left as they are.
    const QString fallback = QFileInfo(path).completeBaseName();
    for (ExchangeSong &song : songs)
        if (song.title.trimmed().isEmpty())
            song.title = fallback;
    return songs;
}

Result<QList<ExchangeSong>> readPlainSongText(SongFileFormat format, const QString &path)
{
    // Chord files get MaxSongFileBytes and ChordPro and SongSelect get MaxExchangeFileBytes. A
    // file that is too large or cannot be read returns the reader's error unchanged.
    const qint64 limit = format == SongFileFormat::ChordFile ? MaxSongFileBytes : MaxExchangeFileBytes;
    auto bytes = readFileLimited(path, limit);
    if (!bytes)
        return bytes.error();
    // Text formats never hold a zero byte; a picture or a word processor
    // file would otherwise come in as a song of garbage.
    if (bytes->contains('\0'))
        return notOfFormat(path, QStringLiteral("a text file"));
    const QString text = decodeText(*bytes);
    // SongSelect is chosen by format alone. Its parser gets the native path so that its messages
    // can name the file.
    if (format == SongFileFormat::SongSelect) {
        auto songs = SongSelect::parse(text, QDir::toNativeSeparators(path));
        if (!songs)
            return songs.error();
        return *songs;
    }
    // Content comes before the chosen format: a file that looks like ChordPro is parsed as
    // ChordPro even when ChordFile was chosen.
    if (ChordPro::looksLikeChordPro(text))
        return ChordPro::parse(text);
    // With ChordPro chosen, only a .crd suffix (any case) falls through to the chord file parser.
    // "song.cho" with no directive is refused, while "song.CRD" is read as a chord file. With
    // ChordFile chosen, every file falls through.
    if (format == SongFileFormat::ChordPro
        && QFileInfo(path).suffix().compare(QLatin1StringView("crd"), Qt::CaseInsensitive) != 0)
        return notOfFormat(path, QStringLiteral("a ChordPro file: no line holds a directive or a chord"));
    const ChordFileSong song = ChordFile::parse(text);
    ExchangeSong exchange;
    // Header values keep the blank after "Title:"; stored fields never start with one.
    exchange.title = song.title.trimmed();
    exchange.author = song.author.trimmed();
    exchange.copyright = song.copyright.trimmed();
    exchange.lyrics = song.lines;
    return QList<ExchangeSong> { exchange };
}

} // namespace

Result<QList<ExchangeSong>> ReadSongFile(SongFileFormat format, const QString &path)
{
    Result<QList<ExchangeSong>> songs = QList<ExchangeSong>();
    switch (format) {
    case SongFileFormat::ChordFile:
    case SongFileFormat::ChordPro:
    case SongFileFormat::SongSelect:
        songs = readPlainSongText(format, path);
        break;
    case SongFileFormat::OpenLyrics:
        songs = OpenLyrics::read(path);
        break;
    case SongFileFormat::OpenSong:
        songs = OpenSong::read(path);
        break;
    }
    // A reader's failure is passed on untouched, so its message (and line, where given) reaches
    // the user.
    if (!songs)
        return songs;
    // Every diagram is looked up and stored in the chord library one by one,
    // and no song plays this many chords: a larger number is a file made to
    // keep the import busy.
    for (const ExchangeSong &song : std::as_const(*songs))
        if (song.chords.size() > kMaxDiagramsPerSong)
            return Error(Error::Code::Invalid,
                QStringLiteral("The file \"%1\" defines more than %2 chord diagrams for one song.")
                    .arg(QDir::toNativeSeparators(path))
                    .arg(kMaxDiagramsPerSong));
    // Titles are filled only after the diagram check has passed for every song.
    return titled(std::move(*songs), path);
}

namespace {

bool hasSuffixOf(const QFileInfo &file, const QStringList &suffixes)
{
    // suffix() is the text after the last dot. "Psalm 23" has none, "Mr. Jones" gives " Jones"
    // with a blank, and "v1.2" gives "2", which the empty entry does not match.
    const QString suffix = file.suffix();
    for (const QString &s : suffixes) {
        // A name without a suffix, or with a dot inside words ("Mr. Jones"),
        // counts as having none.
        if (s.isEmpty() && (suffix.isEmpty() || suffix.contains(QLatin1Char(' '))))
            return true;
        if (!s.isEmpty() && suffix.compare(s, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void addFolder(const QString &folder, const QStringList &suffixes, QStringList &files)
{
    // Files of a folder come before its subfolders (DirsLast), each group in name order. Hidden
    // entries are left out because QDir::Hidden is not in the filter.
    QDir dir(folder);
    const QFileInfoList entries
        = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::DirsLast);
    for (const QFileInfo &entry : entries) {
        // Symlinked folders are not entered, so a link that points back up the tree cannot make
        // the recursion endless.
        if (entry.isDir() && !entry.isSymLink())
            addFolder(entry.filePath(), suffixes, files);
        else if (entry.isFile() && hasSuffixOf(entry, suffixes))
            files.append(entry.filePath());
    }
}

} // namespace

QStringList SongFilesToRead(SongFileFormat format, const QStringList &paths)
{
    const QStringList &suffixes = SongFileFormatInfoOf(format).suffixes;
    QStringList found;
    for (const QString &path : paths) {
        // Anything that is not a folder, even a path that does not exist, is kept as given, so
        // ReadSongFile reports it.
        if (QFileInfo(path).isDir())
            addFolder(path, suffixes, found);
        else
            found.append(path);
    }
    QStringList files;
    QSet<QString> seen;
    // Duplicates are found by absolute path and the first one met is kept in its original
    // spelling. If a user picks a folder and also a file inside it, that file is read once.
    for (const QString &file : std::as_const(found)) {
        const QString key = QFileInfo(file).absoluteFilePath();
        if (!seen.contains(key)) {
            seen.insert(key);
            files.append(file);
        }
    }
    return files;
}
