#include "ui/shell/startup.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    // Answered before any window system is needed, so it works on a console.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Cantora %s\n", KL_PROGRAM_VERSION);
            return 0;
        }
    }
    QApplication app(argc, argv);
    return runCantora(app);
}
