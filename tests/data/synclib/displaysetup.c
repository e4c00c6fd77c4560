/* A stand-in for the synchronization library: remembers what
   DisplayMySQLSetup was given, so the test can read it back. */
#include <stdint.h>
#include <string.h>

static char lastPath[4096];
static uintptr_t lastHandle;
static int calls;

void DisplayMySQLSetup(uintptr_t windowHandle, const char *iniPath)
{
    lastHandle = windowHandle;
    strncpy(lastPath, iniPath, sizeof lastPath - 1);
    ++calls;
}

const char *TestLastIniPath(void) { return lastPath; }
uintptr_t TestLastHandle(void) { return lastHandle; }
int TestCalls(void) { return calls; }
