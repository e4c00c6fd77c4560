// klcli present-order: the screens a set projects, in the order the
// presentation's Space key walks them; klcli render: one of those screens
// drawn as the presentation window draws it.
#include "cli/clidataset.h"

#include "core/present/presentscreen.h"
#include "core/present/songlist.h"
#include "core/sets/setitems.h"
#include "core/shell/filewrite.h"
#include "core/shell/settings.h"

#include <QImageWriter>
#include <QRegularExpression>

namespace {

int presentOrderCommand(CliContext &ctx)
{
    // The dataset object is created ahead of the leftover-argument check, but it is only opened
    // once --set has parsed.
    CliDataset dataset(ctx);
    bool given = false;
    const QString setText = ctx.takeOption(QStringLiteral("--set"), QString(), &given);
    bool number = false;
    // A missing or non-numeric --set leaves number false and leads to the usage.
    const qint64 setId = setText.toLongLong(&number);
    if (!given || !number || !ctx.args.isEmpty())
        return ctx.usage();
    if (!dataset.open())
        return 1;
    // An unknown set ends with status 1; the message, if any, comes from hasSet.
    if (!dataset.hasSet(setId))
        return 1;
    engine::Database &db = dataset.database();
    TSongList list;
    if (auto added = list.addSet(db, setId); !added)
        return ctx.fail(added.message());
    // One line per screen: item and screen numbered from 1, the section's
    // name and its first line, separated by tabs.
    for (bool more = list.start(); more; more = list.nextScreen()) {
        const TSong &song = *list.current();
        // value() gives an empty string when position is outside order or screenLines is empty, so
        // those fields print blank instead of failing.
        ctx.out << list.currentIndex() + 1 << '\t' << song.position + 1 << '\t'
                << song.order.value(song.position) << '\t' << song.screenLines.value(0) << '\n';
    }
    return 0;
}

// "1920x1080" as a size; invalid for anything else.
QSize ParseSize(const QString &text)
{
    // The pattern is compiled once and anchored: one to five digits, x or X, one to five digits.
    // "1920x1080" gives 1920 by 1080.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,5})[xX](\\d{1,5})$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return {};
    const QSize size(m.captured(1).toInt(), m.captured(2).toInt());
    // A zero side, as in "0x1080", matches the pattern but is empty, so it is turned into an
    // invalid size.
    return size.isEmpty() ? QSize() : size;
}

int renderCommand(CliContext &ctx)
{
    CliDataset dataset(ctx);
    bool hasSet = false;
    bool hasItem = false;
    bool hasSong = false;
    const QString setText = ctx.takeOption(QStringLiteral("--set"), QString(), &hasSet);
    const QString itemText = ctx.takeOption(QStringLiteral("--item"), QString(), &hasItem);
    const QString songText = ctx.takeOption(QStringLiteral("--song"), QString(), &hasSong);
    const QString screenText = ctx.takeOption(QStringLiteral("--screen"), QStringLiteral("1"));
    const QString sizeText = ctx.takeOption(QStringLiteral("--size"), QStringLiteral("1920x1080"));
    const QString state = ctx.takeOption(QStringLiteral("--state"), QStringLiteral("normal"));
    const QString out = ctx.takeOption(QStringLiteral("--out"));
    bool okSet = true, okItem = true, okSong = true, okScreen = true;
    // The ok flags start true, so an option that was not given never fails the check below.
    const qint64 setId = hasSet ? setText.toLongLong(&okSet) : 0;
    const int item = hasItem ? itemText.toInt(&okItem) : 1;
    const qint64 songId = hasSong ? songText.toLongLong(&okSong) : 0;
    const int screen = screenText.toInt(&okScreen);
    static const QStringList states = { QStringLiteral("normal"), QStringLiteral("black"),
        QStringLiteral("white"), QStringLiteral("hidden") };
    // Exactly one of --set and --song must be given, and --item only goes with --set. For example
    // "--song 5 --item 2" has hasItem true and hasSet false, so the usage is shown.
    if (hasSet == hasSong || hasItem != hasSet || !okSet || !okItem || !okSong || !okScreen || out.isEmpty()
        || !ctx.args.isEmpty())
        return ctx.usage();
    // Size and state are checked before the dataset is opened, so a bad option costs no database
    // work.
    const QSize size = ParseSize(sizeText);
    if (!size.isValid())
        return ctx.fail(QStringLiteral("\"%1\" is not a screen size such as 1920x1080.").arg(sizeText));
    if (!states.contains(state))
        return ctx.fail(QStringLiteral("\"%1\" is not a state: normal, black, white or hidden.").arg(state));
    if (!dataset.open())
        return 1;

    TSongList list;
    if (hasSet) {
        if (!dataset.hasSet(setId))
            return 1;
        if (auto added = list.addSet(dataset.database(), setId); !added)
            return ctx.fail(added.message());
        // --item is numbered from 1, while setCurrent takes an index from 0.
        if (item < 1 || item > list.count())
            return ctx.fail(QStringLiteral("Set %1 shows %2 items; there is no item %3.")
                                .arg(setId)
                                .arg(list.count())
                                .arg(item));
        list.setCurrent(item - 1);
    } else {
        // The result tells a failed lookup (an error) apart from a song that does not exist
        // (false).
        auto added = list.addSongById(songId);
        if (!added)
            return ctx.fail(added.message());
        if (!*added)
            return ctx.fail(QStringLiteral("No record %1 in KLSongs").arg(songId));
    }
    const TSong &song = *list.current();
    // --screen counts the screens of the selected song from 1.
    if (screen < 1 || screen > song.screenCount())
        return ctx.fail(QStringLiteral("\"%1\" has %2 screens; there is no screen %3.")
                            .arg(song.title)
                            .arg(song.screenCount())
                            .arg(screen));
    // nextScreen is called screen−1 times, so "--screen 3" takes two steps from the screen the
    // list is on after selection.
    for (int p = 1; p < screen; ++p)
        list.nextScreen();

    // The window's own steps: settings read at drawing time, the picture
    // prepared for the screen once, the image composed in one piece.
    const Settings::Presentation &setup = settings().presentation;
    // Only one of the three flags below can be true, because state holds a single name; "normal"
    // leaves all three false.
    TPresentScreen renderer(setup.copyFont, setup.fontStyle);
    renderer.setLyricFont(setup.lyricFont);
    renderer.setBlack(state == QLatin1String("black"));
    renderer.setWhite(state == QLatin1String("white"));
    renderer.setTextHidden(state == QLatin1String("hidden"));
    QImage image(size, QImage::Format_RGB32);
    // The picture is loaded at the output size with the settings' bitmap position, and then drawn
    // together with the content of the screen the list now stands on.
    renderer.drawScreen(image,
        ScreenContentOf(*list.current(), LoadScreenPicture(song.pictureFile, size, setup.bitmapPosition)),
        setup);
    // Through the program's one way of writing a file: a failed write leaves
    // an earlier picture of that name as it was.
    const QString file = ctx.pathFromStart(out);
    // The callback writes the PNG to the temporary path it is given. Its error message names the
    // final file rather than the temporary one.
    const Status written = WriteFileReplacing(file, [&](const QString &temporaryPath) -> Status {
        QImageWriter writer(temporaryPath, "png");
        if (writer.write(image))
            return Status();
        return Error(
            Error::Code::File, QStringLiteral("Cannot write %1: %2").arg(file, writer.errorString()));
    });
    if (!written)
        return ctx.fail(written.message());
    return 0;
}

} // namespace

KL_CLI_COMMAND("render",
    "render [--dataset DIR] (--set SETID --item N | --song SONGID) [--screen K] [--size WxH] "
    "[--state normal|black|white|hidden] --out FILE.png",
    renderCommand);
KL_CLI_COMMAND("present-order", "present-order [--dataset DIR] --set SETID", presentOrderCommand);
