// klcli copy-lyrics: the Copy Lyrics pass over the dataset's songs.
#include "cli/clidataset.h"

#include "core/songs/songmerge.h"

namespace {

int copyLyricsCommand(CliContext &ctx)
{
    CliDataset dataset(ctx);
    if (!ctx.args.isEmpty())
        return ctx.usage();
    if (!dataset.open())
        return 1;
    const auto copied = CopyLyrics();
    if (!copied.ok())
        return ctx.fail(copied.message());
    ctx.out << *copied << "\n";
    return 0;
}

} // namespace

KL_CLI_COMMAND("copy-lyrics", "copy-lyrics [--dataset DIR]", copyLyricsCommand);
