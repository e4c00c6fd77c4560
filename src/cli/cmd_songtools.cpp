// klcli copy-lyrics: the Copy Lyrics pass over the dataset's songs.
#include "cli/clistartup.h"

#include "core/shell/appglobals.h"
#include "core/songs/songmerge.h"
#include "core/storage/databasemodule.h"
#include "core/storage/dataset.h"

namespace {

int copyLyricsCommand(CliContext &ctx)
{
    cliStartup(ctx);
    if (!ctx.args.isEmpty()) {
        cliShutdown();
        return ctx.usage();
    }
    cliInstallProgram();
    if (appGlobals().currentDataset.isEmpty()) {
        ctx.err << "No dataset folder is set" << Qt::endl;
        cliShutdown();
        return 1;
    }
    int rc = 1;
    {
        TdmDatabase database;
        if (OpenDataset().ok()) {
            const auto copied = CopyLyrics();
            if (copied.ok()) {
                ctx.out << *copied << "\n";
                rc = 0;
            } else {
                ctx.err << copied.message() << Qt::endl;
            }
            CloseDataset();
        }
    }
    cliShutdown();
    return rc;
}

} // namespace

KL_CLI_COMMAND("copy-lyrics", "copy-lyrics [--dataset DIR]", copyLyricsCommand);
