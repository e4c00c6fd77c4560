#pragma once

#include "engine/result.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <functional>

// How the program writes a file the user asked for (an export, a backup
// archive): the whole file goes to a new temporary file beside the target,
// is flushed to disk, and only then renamed over the target, so a failed or
// interrupted write leaves the previous file whole.
//
// What a write may replace: nothing (a new file in an existing folder) or an
// ordinary file. A folder, device, named pipe or socket standing at the path
// is refused with a message naming it, never turned into a file.
//
// Symbolic links: with LinkRule::Follow (a name the user typed or chose) a
// link at the path is followed and the ordinary file it leads to is
// replaced, the link staying as it is; every link on the way must belong to
// the user running the program or to the superuser, since a link of another
// user in a shared folder may have been planted there to redirect the write.
// With LinkRule::Refuse (a name the program made up itself) a link at the
// path is refused.
//
// A read-only file (one the user running the program may not write; for the
// superuser, one nobody may write) is refused rather than replaced, as is a
// table file of the open dataset or a name SQLite would take for one's
// journal: see ProtectTableFolder.
//
// Leftovers: the temporary file is ".NAME.XXXXXX" beside the target and is
// locked while its write runs. A write first removes such files for the same
// target that a killed write left: only ordinary files of the running user,
// not locked by a write still running, and unchanged for a minute by the
// clock of this machine (a file from the future is kept).
enum class LinkRule : int { Follow = 0, Refuse = 1 };

// The file a write to path would replace or create, after the rules above.
// Fails with Error::Code::File and a message naming the path.
Result<QString> ResolveWriteTarget(const QString &path, LinkRule links = LinkRule::Follow);

// Writes the complete file at the temporary path it is given (by name, for
// libraries that open the file themselves). An error from it leaves the
// target as it was.
using FileProducer = std::function<Status(const QString &temporaryPath)>;

// Writes path as described above. The new file gets permissions when given,
// else the replaced file's, else read-write for the owner and readable by
// everyone; when the superuser replaces another user's file, that user
// keeps owning it.
Status WriteFileReplacing(const QString &path, const FileProducer &produce, LinkRule links = LinkRule::Follow,
    QFileDevice::Permissions permissions = {});
Status WriteFileReplacing(const QString &path, const QByteArray &bytes, LinkRule links = LinkRule::Follow,
    QFileDevice::Permissions permissions = {});

// While a folder is protected, no write here replaces or creates in it a
// table file (NAME.dat, in any case) or a file SQLite keeps beside one
// (NAME.dat-journal, -wal, -shm): the table engine takes every such file in
// the folder for a table or its journal. The open dataset's folder is
// protected from its opening to its closing. Calls nest: a folder stays
// protected until each protection has been lifted.
void ProtectTableFolder(const QString &folder);
void UnprotectTableFolder(const QString &folder);

// Copies the file at from to path by WriteFileReplacing, read in pieces so a
// large table file is never held whole in memory. A source that cannot be
// read fails with a message naming it and leaves path as it was.
Status CopyFileReplacing(const QString &from, const QString &path, LinkRule links = LinkRule::Follow);
