#include "core/shell/appglobals.h"
#include "core/shell/log.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "core/storage/dataset.h"
#include "core/storage/datasetmodules.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/uimessages.h"

#include <QApplication>
#include <QDir>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    InitProgramValues(QCoreApplication::applicationDirPath());
    InitFolders(QStringLiteral("Cantora"), QStringLiteral("KL.INI"));
    installMessageBoxes(nullptr);
    LoadSettings();
    OpenLog();
    QApplication::setApplicationDisplayName(appGlobals().productName);

    // "--sample" opens the Sample dataset; "--dataset DIR" opens DIR.
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--sample"))) {
        appGlobals().currentDataset = WithoutTrailingDelimiter(SampleDatasetFolder());
        QDir().mkpath(appGlobals().currentDataset);
    }
    const int datasetArg = args.indexOf(QStringLiteral("--dataset"));
    if (datasetArg > 0 && datasetArg + 1 < args.size())
        appGlobals().currentDataset = QDir(args[datasetArg + 1]).absolutePath();

    TdmDatabase database;
    InstallDatasetModules();
    if (Status s = CreateFiltersModule(); !s.ok())
        LogError(QStringLiteral("Opening the saved filters"), s.message());
    datasetSteps().terminate = [] { std::exit(1); };
    TMainForm mainForm;
    // However the event loop ends, the dataset is closed and the settings written.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] {
        if (datasetState().open)
            CloseDataset();
    });
    installMessageBoxes(&mainForm);
    mainForm.show();
    const int rc = app.exec();
    FreeFiltersModule();
    CloseLog();
    return rc;
}
