#pragma once

#include "engine/result.h"

#include <QStringList>

class IniFile;

// The media player's play list in the settings file: section PlayList with
// Count and one key per entry named by its index from "0". Empty and
// missing entries are skipped on reading.
QStringList ReadPlayList(const IniFile &ini);
// Replaces the section's content by the list.
void WritePlayList(IniFile &ini, const QStringList &files);

// Reads the list from the settings file at path; a file that cannot be read
// gives an empty list.
QStringList LoadPlayList(const QString &path);
// Writes the list into the settings file at path at once, keeping every
// other key. A file that exists but cannot be read is left alone.
Status SavePlayList(const QString &path, const QStringList &files);
