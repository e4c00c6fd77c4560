#pragma once

#include "cli/cli.h"
#include "engine/result.h"

// Starts the core as the program does (program values, folders, settings,
// log); "--dataset DIR" in the arguments replaces the current dataset
// folder, a relative DIR taken from the folder klcli was started in. Gives
// the dataset folder to use. A DIR that is empty or in the program folder
// is refused: the message is said on err and the error given back (the
// caller still ends with cliShutdown).
Result<QString> cliStartup(CliContext &ctx);
// Installs what opening a dataset needs (table modules, saved filters,
// silent backup), as the program does at start-up.
void cliInstallProgram();
// Ends as the program does (closes the log).
void cliShutdown();

// Writes one RFC 4180 record (CR LF line end).
void writeCsvRecord(QTextStream &out, const QStringList &fields);
