#pragma once

#include "core/exchange/delimitedtext.h"
#include "engine/result.h"
#include "engine/schema.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class IniFile;
class TdmSongs;

namespace engine {
class Table;
}

// One column of the import's temporary table: a column of the songs table
// with its display label and visibility.
struct ImportColumn
{
    QString name;
    engine::ColumnType type = engine::ColumnType::VarChar;
    int size = 0;
    QString label;
    bool visible = true;
    // A null value leaves the song's own value: the new-song default of an
    // appended song, the stored value of a replaced one. Song files fill
    // only the fields their format has; usage and the other fields of a
    // replaced song must survive.
    bool nullKeeps = false;
};

// The temporary table the import reads the file into: the songs table's
// columns, and rows of one value per column (null when empty). Values are
// held as the text conversion gives them (QString, int, bool, QDate, ...).
struct ImportTable
{
    QList<ImportColumn> columns;
    QList<QVariantList> rows;

    int columnIndex(const QString &name) const; // case-insensitive; -1 when absent
    QVariantList newRow() const { return QVariantList(columns.size()); }
    // Text typed into a cell, converted by the import's rules for the
    // column; fails with the conversion's message.
    Result<QVariant> convert(int column, const QString &text) const;
};

// The temporary table's columns for a songs table object: its data fields
// with their labels and visibility.
QList<ImportColumn> ImportColumnsOf(const engine::Table &songs);

// What to do with a row whose TITLE and AUTHOR equal those of a song.
// Stored as a number in KLImport.ini: keep the numbers.
enum class DuplicateRule : int { Replace = 0, Allow = 1, Skip = 2 };

// What step 4 did: songs appended, songs replaced, rows skipped.
struct ImportSummary
{
    int imported = 0;
    int replaced = 0;
    int skipped = 0;
    // Per row: the SONGID appended or replaced, 0 for a skipped row.
    QList<qint64> songIds;
};

// "N imported, N replaced, N skipped", as the windows and klcli report it.
QString ImportSummaryText(const ImportSummary &summary);

using ImportProgress = std::function<void(int percent)>;

// The text import's session: the working lists of the wizard, the
// temporary table and the two import steps. Reading and mapping the file
// fill the temporary table's plain records and touch no table; storing them
// is StoreImportedSongs. Windows and klcli drive it the same way:
// setSongColumns, setFileName, enterMapping, map..., loadTemporary,
// importIntoSongs.
class SongImport
{
public:
    // KLImport.ini in the application data folder.
    static QString settingsPath();

    // The temporary table's columns from a songs table object (whose labels
    // and visibility TdmSongs::PrepareSongFields set); the destination lists
    // are rebuilt from them. Must come before enterMapping and the steps.
    void setSongColumns(const engine::Table &songs);
    const ImportTable &temporary() const { return m_temporary; }
    ImportTable &temporary() { return m_temporary; }

    QString fileName() const { return m_fileName; }
    // chosenByDialog: the name came from the file dialog, so a different
    // name drops the remembered mapping on the next enterMapping.
    void setFileName(const QString &fileName, bool chosenByDialog = false);
    bool firstLineHasNames() const { return m_firstLineHasNames; }
    void setFirstLineHasNames(bool on) { m_firstLineHasNames = on; }
    DuplicateRule duplicates() const { return m_duplicates; }
    // The format the window offered last: empty for delimited text, else a
    // song file format's name (songfiles.h); kept for the next import.
    QString songFileFormat() const { return m_songFileFormat; }
    void setSongFileFormat(const QString &name) { m_songFileFormat = name; }
    void setDuplicates(DuplicateRule rule) { m_duplicates = rule; }

    // The working lists.
    const QStringList &sourceFields() const { return m_sourceFields; }
    const QStringList &mappedDisplay() const { return m_mappedDisplay; }
    const QStringList &mappedFields() const { return m_mappedFields; }
    const QStringList &destFields() const { return m_destFields; }
    const QStringList &destTypes() const { return m_destTypes; }
    const QStringList &destDisplay() const { return m_destDisplay; }

    // Entering the mapping step: reads the file's first line, keeps the mapping when
    // the dialog did not change the file name and it has one entry per
    // source field (else one empty entry per field), rebuilds the
    // destination lists. A file that cannot be read fails with the file's
    // message and leaves the lists empty.
    Status enterMapping();
    // Mapping of source row to destination row; rows out of range are ignored.
    void map(int source, int destination);
    // Maps every source field whose text equals a destination column's name
    // exactly (with case); the other rows keep what they had. Gives the
    // number of rows mapped.
    int mapAll();
    // Maps a source field to a column by its name (klcli's --map); false
    // when either is not there.
    bool mapByName(const QString &source, const QString &column);
    void clear(int source);
    void clearAll();

    // Whether a source field is mapped to the songs' TITLE. Without one,
    // steps 3 and 4 are refused: every song would be stored without a
    // title, and with "replace" songs of one author would collapse into one.
    bool titleMapped() const;

    // Step 3: empties the temporary table and reads the file's lines into
    // it by the mapping. A value its column cannot take stops the step with
    // a message naming the line and the column; the rows read before it stay.
    // Refused, with the table left empty, while no field maps to TITLE.
    Status loadTemporary(const ImportProgress &progress = {});
    bool temporaryLoaded() const { return m_temporaryLoaded; }

    // Step 4: StoreImportedSongs (songimportstore.h) with the temporary
    // table and the duplicate rule. Refused with "You must first complete
    // Step 3!" before step 3, and before anything is stored while no field
    // maps to TITLE.
    Result<ImportSummary> importIntoSongs(TdmSongs &songs, const ImportProgress &progress = {});

    // Steps 3 and 4 in one, without the temporary table: each record of the
    // file is read, converted and stored as it comes, in one transaction, so
    // a file of any size takes no more memory than its longest record. The
    // same refusals, messages and duplicate rules as the two steps; any
    // failure (a value its column cannot take included) leaves the songs as
    // they were. The temporary table is left alone.
    Result<ImportSummary> importFile(TdmSongs &songs, const ImportProgress &progress = {});

    // KLImport.ini: section Import (ImportFile, Duplicates, Format) and one section
    // per working list (Count, then "0", "1", ...; empty entries kept).
    void readSettings(const IniFile &ini);
    void writeSettings(IniFile &ini) const;
    Status loadSettings(const QString &path = settingsPath());
    Status saveSettings(const QString &path = settingsPath()) const;

    // "String", "Integer", "Boolean", "Date", "Memo" or "Unknown".
    static QString typeName(engine::ColumnType type);
    // The export and import's view of a column type.
    static FieldType fieldType(engine::ColumnType type);

private:
    void rebuildDestinations();
    QList<int> targetColumns() const;
    // Reads the file's records after the names line by the mapping and
    // hands each converted row to take; stops at the first failure.
    Status readRecords(const ImportProgress &progress, const std::function<Status(QVariantList &)> &take);

    ImportTable m_temporary;
    QString m_fileName;
    bool m_fileChangedByDialog = false;
    bool m_firstLineHasNames = false;
    bool m_temporaryLoaded = false;
    DuplicateRule m_duplicates = DuplicateRule::Replace;
    QString m_songFileFormat;
    QStringList m_sourceFields;
    QStringList m_mappedDisplay;
    QStringList m_mappedFields;
    QStringList m_destFields;
    QStringList m_destTypes;
    QStringList m_destDisplay;
};
