#pragma once

#include "cli/cli.h"

// Starts the core as the program does (program values, folders, settings,
// log); "--dataset DIR" in the arguments replaces the current dataset
// folder. Returns the dataset folder to use.
QString cliStartup(CliContext &ctx);
// Installs what opening a dataset needs (table modules, saved filters,
// silent backup), as the program does at start-up.
void cliInstallProgram();
// Ends as the program does (closes the log).
void cliShutdown();

// Writes one RFC 4180 record (CR LF line end).
void writeCsvRecord(QTextStream &out, const QStringList &fields);
