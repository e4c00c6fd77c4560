#include "core/shell/synclibrary.h"

#include "core/shell/appglobals.h"
#include "core/shell/log.h"

#include <QFileInfo>
#include <QLibrary>

#include <cstdint>
#include <memory>

namespace {

// The library's export: the window handle as a pointer-sized integer and
// the settings file's path as zero-terminated UTF-8.
// It is declared extern "C" there, so it is found by its plain name.
using DisplayMySQLSetupFunction = void (*)(std::uintptr_t, const char *);

struct SyncLibraryState
{
    // Never unloaded: the library may keep threads or handlers alive.
    std::unique_ptr<QLibrary> library;
    DisplayMySQLSetupFunction displayMySQLSetup = nullptr;
    bool loaded = false;
};

SyncLibraryState &state()
{
    static SyncLibraryState s;
    return s;
}

} // namespace

QString syncLibraryPath() { return appGlobals().programFolder + QStringLiteral("libKLMySQL.so"); }

bool LoadSyncLibrary()
{
    SyncLibraryState &s = state();
    s.loaded = false;
    s.displayMySQLSetup = nullptr;

    const QString folder = appGlobals().programFolder;
    if (!QFileInfo(folder + QStringLiteral("KLOE")).isDir()
        || !QFileInfo(folder + QStringLiteral("kloe.chm")).isFile())
        return false;

    auto library = std::make_unique<QLibrary>(syncLibraryPath());
    if (!library->load()) {
        LogError(QStringLiteral("Loading the synchronization library"), library->errorString());
        return false;
    }
    auto entry = reinterpret_cast<DisplayMySQLSetupFunction>(library->resolve("DisplayMySQLSetup"));
    if (!entry) {
        // With nothing to call, offering the command would only fail later.
        LogError(QStringLiteral("Loading the synchronization library"), library->errorString());
        return false;
    }
    s.library = std::move(library);
    s.displayMySQLSetup = entry;
    s.loaded = true;
    return true;
}

bool syncLibraryLoaded() { return state().loaded; }

void callDisplayMySQLSetup(void *windowHandle, const QString &iniPath)
{
    const SyncLibraryState &s = state();
    if (!s.loaded || !s.displayMySQLSetup)
        return;
    const QByteArray path = iniPath.toUtf8();
    s.displayMySQLSetup(reinterpret_cast<std::uintptr_t>(windowHandle), path.constData());
}
