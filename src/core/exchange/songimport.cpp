/*
 * Holds the text import's session: a temporary table shaped like the songs table's data fields,
 * and the wizard's parallel working lists that map the source fields of a delimited file to its
 * columns. setSongColumns sets the columns and destination lists. enterMapping reads the first
 * record into the source list and keeps or resets the mapping; map, mapAll, mapByName and clear
 * then edit that mapping by position. readRecords turns each record into a row through
 * targetColumns: loadTemporary keeps the rows, and importFile stores them as they come.
 * importIntoSongs passes the kept rows to StoreImportedSongs. The lists, file name, rule and
 * format persist in an ini file.
 */
#include "core/exchange/songimport.h"

#include "core/exchange/songimportstore.h"
#include "core/shell/appglobals.h"
#include "core/shell/inifile.h"
#include "engine/table.h"

#include <utility>

namespace {

const QString kImportSection = QStringLiteral("Import");
// Each working list has its own ini section, named by one of these keys.
const QString kSourceFields = QStringLiteral("SourceFields");
const QString kMappedDisplay = QStringLiteral("MappedDisplay");
const QString kMappedFields = QStringLiteral("MappedFields");
const QString kDestFields = QStringLiteral("DestFields");
const QString kDestTypes = QStringLiteral("DestTypes");
const QString kDestDisplay = QStringLiteral("DestDisplay");

// A working list as stored: Count, then every entry, empty ones included
// (a mapping list is mostly empty entries, and their places matter).
QStringList readWorkingList(const IniFile &ini, const QString &section)
{
    QStringList items;
    const int count = ini.readInteger(section, QStringLiteral("Count"), 0);
    // The cap bounds the loop when Count is damaged or huge. A missing or negative Count gives an
    // empty list.
    for (int i = 0; i < count && i < 100000; ++i)
        items.append(ini.readString(section, QString::number(i)));
    return items;
}

// Shared by loadTemporary, importFile and importIntoSongs, so all three refuse with the same
// words.
Error noTitleMapped()
{
    return Error(Error::Code::Refused,
        QStringLiteral(
            "No field of the file is mapped to the song title (TITLE). Map one before importing."));
}

} // namespace

int ImportTable::columnIndex(const QString &name) const
{
    // Linear search, case-insensitive, so the first column whose name matches in any case wins.
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

Result<QVariant> ImportTable::convert(int column, const QString &text) const
{
    // column must be a valid index into columns.
    const ImportColumn &c = columns.at(column);
    // The column's engine type chooses the parse rules through fieldType. A parse failure is
    // returned with its own message.
    auto value = DelimitedText::parseValue(text, SongImport::fieldType(c.type));
    if (!value)
        return value;
    // The songs table keeps no more than the column's size; cutting here
    // shows the user what will be stored and lets the duplicate test
    // compare like with like.
    if ((c.type == engine::ColumnType::VarChar || c.type == engine::ColumnType::Char) && c.size > 0
        && value->toString().size() > c.size)
        return QVariant(value->toString().left(c.size));
    return value;
}

QString ImportSummaryText(const ImportSummary &summary)
{
    // For example, 3, 1 and 0 give "3 imported, 1 replaced, 0 skipped".
    return QStringLiteral("%1 imported, %2 replaced, %3 skipped")
        .arg(summary.imported)
        .arg(summary.replaced)
        .arg(summary.skipped);
}

// The file name is added with no separator, so appDataFolder must already end with one.
QString SongImport::settingsPath() { return appGlobals().appDataFolder + QStringLiteral("KLImport.ini"); }

QString SongImport::typeName(engine::ColumnType type)
{
    // Only the listed types get a name: Char, Time, Timestamp and any other type give "Unknown",
    // though fieldType maps some of them.
    switch (type) {
    case engine::ColumnType::VarChar:
        return QStringLiteral("String");
    case engine::ColumnType::Integer:
    case engine::ColumnType::SmallInt:
    case engine::ColumnType::AutoInc:
    case engine::ColumnType::LargeInt:
        return QStringLiteral("Integer");
    case engine::ColumnType::Boolean:
        return QStringLiteral("Boolean");
    case engine::ColumnType::Date:
        return QStringLiteral("Date");
    case engine::ColumnType::Memo:
        return QStringLiteral("Memo");
    default:
        return QStringLiteral("Unknown");
    }
}

FieldType SongImport::fieldType(engine::ColumnType type)
{
    // The four integer widths all parse as Integer, and VarChar, Char and any unlisted type parse
    // as Text.
    switch (type) {
    case engine::ColumnType::Integer:
    case engine::ColumnType::SmallInt:
    case engine::ColumnType::AutoInc:
    case engine::ColumnType::LargeInt:
        return FieldType::Integer;
    case engine::ColumnType::Boolean:
        return FieldType::Boolean;
    case engine::ColumnType::Date:
        return FieldType::Date;
    case engine::ColumnType::Time:
        return FieldType::Time;
    case engine::ColumnType::Timestamp:
        return FieldType::DateTime;
    case engine::ColumnType::Memo:
        return FieldType::Memo;
    default:
        return FieldType::Text;
    }
}

QList<ImportColumn> ImportColumnsOf(const engine::Table &songs)
{
    QList<ImportColumn> columns;
    for (int i = 0; i < songs.fieldCount(); ++i) {
        const engine::Field *f = songs.field(i);
        // Fields of any kind other than Data are left out. The brace list sets five members, so
        // nullKeeps stays false for text import columns.
        if (f->kind() == engine::Field::Kind::Data)
            columns.append({ f->name(), f->type(), f->size(), f->displayLabel(), f->visible() });
    }
    return columns;
}

void SongImport::setSongColumns(const engine::Table &songs)
{
    m_temporary.columns = ImportColumnsOf(songs);
    // Rows of the old columns would no longer line up with the new ones, so they go and the table
    // counts as not loaded.
    m_temporary.rows.clear();
    m_temporaryLoaded = false;
    rebuildDestinations();
}

void SongImport::rebuildDestinations()
{
    m_destFields.clear();
    m_destTypes.clear();
    m_destDisplay.clear();
    for (const ImportColumn &c : std::as_const(m_temporary.columns)) {
        // These three columns (any case) are never offered as destinations, so no source field can
        // map to them.
        if (c.name.compare(QLatin1StringView("recid"), Qt::CaseInsensitive) == 0
            || c.name.compare(QLatin1StringView("songid"), Qt::CaseInsensitive) == 0
            || c.name.compare(QLatin1StringView("updated"), Qt::CaseInsensitive) == 0)
            continue;
        // The three destination lists stay parallel: index i of each describes the same column,
        // which map relies on.
        m_destFields.append(c.name);
        m_destTypes.append(typeName(c.type));
        m_destDisplay.append(c.label);
    }
}

void SongImport::setFileName(const QString &fileName, bool chosenByDialog)
{
    // Only a name from the dialog that differs from the current one sets the flag. A typed name or
    // one read from settings keeps the remembered mapping.
    if (chosenByDialog && fileName != m_fileName)
        m_fileChangedByDialog = true;
    m_fileName = fileName;
}

Status SongImport::enterMapping()
{
    m_sourceFields.clear();
    rebuildDestinations();
    // Only the first line's fields are needed here; step 3 reads the file
    // again, record by record.
    DelimitedReader reader;
    // This fails after sourceFields has been cleared, so an unreadable file leaves the source list
    // empty.
    KL_TRY(reader.open(m_fileName));
    QStringList fields;
    qsizetype line = 0;
    auto first = reader.next(&fields, &line);
    if (!first)
        return first.status();
    // A record that began on the first line and goes on over more lines
    // stands at its last line: the first line then has no fields.
    if (*first && line == 0)
        m_sourceFields = fields;
    const qsizetype n = m_sourceFields.size();
    // The mapping is kept only if both mapped lists have one entry per field. For example, a
    // mapping remembered for 4 fields when the file now has 5 is replaced by 5 empty entries.
    const bool keep = !m_fileChangedByDialog && m_mappedFields.size() == n && m_mappedDisplay.size() == n;
    // Cleared whatever happens, so a later enterMapping without a new dialog choice keeps the
    // mapping.
    m_fileChangedByDialog = false;
    if (!keep) {
        m_mappedFields = QStringList(n);
        m_mappedDisplay = QStringList(n);
        return Status();
    }
    // A remembered entry naming a column the table no longer has is dropped.
    for (qsizetype i = 0; i < n; ++i) {
        // contains compares with case, as mapAll does.
        if (!m_mappedFields[i].isEmpty() && !m_destFields.contains(m_mappedFields[i])) {
            m_mappedFields[i].clear();
            m_mappedDisplay[i].clear();
        }
    }
    return Status();
}

void SongImport::map(int source, int destination)
{
    if (source < 0 || source >= m_mappedFields.size() || destination < 0
        || destination >= m_destFields.size())
        return;
    // Copies both the name and the label by position, so mappedFields and mappedDisplay stay
    // parallel.
    m_mappedFields[source] = m_destFields[destination];
    m_mappedDisplay[source] = m_destDisplay[destination];
}

int SongImport::mapAll()
{
    int mapped = 0;
    // The second bound guards against mapping lists that are shorter than the source list, as
    // after readSettings. The count includes fields that were already mapped to the same column.
    for (qsizetype i = 0; i < m_sourceFields.size() && i < m_mappedFields.size(); ++i) {
        const qsizetype d = m_destFields.indexOf(m_sourceFields[i]);
        if (d < 0)
            continue;
        map(int(i), int(d));
        ++mapped;
    }
    return mapped;
}

bool SongImport::mapByName(const QString &source, const QString &column)
{
    const qsizetype s = m_sourceFields.indexOf(source);
    qsizetype d = m_destFields.indexOf(column);
    // An exact match is tried first; if none exists, the first column matching in any case is
    // used, so "title" finds TITLE.
    if (d < 0) {
        for (qsizetype i = 0; i < m_destFields.size() && d < 0; ++i)
            if (m_destFields[i].compare(column, Qt::CaseInsensitive) == 0)
                d = i;
    }
    if (s < 0 || d < 0)
        return false;
    map(int(s), int(d));
    return true;
}

void SongImport::clear(int source)
{
    if (source < 0 || source >= m_mappedFields.size())
        return;
    m_mappedFields[source].clear();
    m_mappedDisplay[source].clear();
}

void SongImport::clearAll()
{
    // Entries are emptied but the list keeps its length, one entry per source field.
    for (qsizetype i = 0; i < m_mappedFields.size(); ++i)
        clear(int(i));
}

bool SongImport::titleMapped() const
{
    for (const QString &field : m_mappedFields)
        if (field.compare(QLatin1StringView("TITLE"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QList<int> SongImport::targetColumns() const
{
    // Where each source field goes: a column of the temporary table, or -1.
    QList<int> target(m_sourceFields.size(), -1);
    for (qsizetype i = 0; i < m_sourceFields.size() && i < m_mappedFields.size(); ++i)
        if (!m_mappedFields[i].isEmpty())
            target[i] = m_temporary.columnIndex(m_mappedFields[i]);
    return target;
}

Status SongImport::readRecords(
    const ImportProgress &progress, const std::function<Status(QVariantList &)> &take)
{
    const QList<int> target = targetColumns();
    DelimitedReader reader;
    KL_TRY(reader.open(m_fileName));
    QStringList values;
    qsizetype line = 0;
    for (;;) {
        // Reported before each record, from how much of the file the reader has consumed.
        if (progress)
            progress(reader.percentRead());
        auto more = reader.next(&values, &line);
        if (!more)
            return more.status();
        if (!*more)
            return Status();
        if (m_firstLineHasNames && line == 0)
            continue;
        QVariantList row = m_temporary.newRow();
        // Values beyond the mapped fields are ignored. Columns with no value keep newRow's null
        // QVariant.
        for (qsizetype i = 0; i < target.size() && i < values.size(); ++i) {
            const int column = target[i];
            if (column < 0)
                continue;
            auto value = m_temporary.convert(column, values[i]);
            if (!value)
                return Error(Error::Code::Invalid,
                    QStringLiteral("Line %1, column %2: %3")
                        .arg(line + 1)
                        .arg(m_temporary.columns[column].name, value.message()));
            row[column] = *value;
        }
        // A failure in take ends the loop and is returned as it is.
        KL_TRY(take(row));
    }
}

Status SongImport::loadTemporary(const ImportProgress &progress)
{
    m_temporary.rows.clear();
    m_temporaryLoaded = false;
    if (!titleMapped())
        return noTitleMapped();
    Status read = readRecords(progress, [this](QVariantList &row) {
        m_temporary.rows.append(std::move(row));
        return Status();
    });
    // A value its column cannot take stops the step, the rows before it
    // staying; a file that can no longer be read loads nothing.
    m_temporaryLoaded = read.ok() || read.error().code == Error::Code::Invalid;
    // The final 100 is reported even when reading failed.
    if (progress)
        progress(100);
    return read;
}

Result<ImportSummary> SongImport::importFile(TdmSongs &songs, const ImportProgress &progress)
{
    if (!titleMapped())
        return noTitleMapped();
    ImportedSongStore store(songs, m_duplicates);
    KL_TRY(store.begin(m_temporary.columns));
    // A failure in begin or in reading returns before commit, so only a file read to its end
    // reaches commit.
    KL_TRY(readRecords(progress, [&store](QVariantList &row) { return store.store(row); }));
    auto summary = store.commit();
    // 100 is reported only when the commit succeeded.
    if (summary && progress)
        progress(100);
    return summary;
}

Result<ImportSummary> SongImport::importIntoSongs(TdmSongs &songs, const ImportProgress &progress)
{
    // The step 3 check comes first, so before step 3 the user sees that message even if TITLE is
    // unmapped.
    if (!m_temporaryLoaded)
        return Error(Error::Code::Refused, QStringLiteral("You must first complete Step 3!"));
    if (!titleMapped())
        return noTitleMapped();
    return StoreImportedSongs(songs, m_temporary, m_duplicates, progress);
}

void SongImport::readSettings(const IniFile &ini)
{
    m_fileName = ini.readString(kImportSection, QStringLiteral("ImportFile"));
    m_fileChangedByDialog = false;
    const int rule = ini.readInteger(kImportSection, QStringLiteral("Duplicates"), 0);
    // Any number outside 0 to 2 gives Replace, as does a missing key, since its default 0 is
    // Replace.
    m_duplicates = rule >= 0 && rule <= 2 ? static_cast<DuplicateRule>(rule) : DuplicateRule::Replace;
    m_songFileFormat = ini.readString(kImportSection, QStringLiteral("Format"));
    // The lists are taken as stored and not checked against the table. rebuildDestinations and
    // enterMapping set them right later. firstLineHasNames is not read from the file.
    m_sourceFields = readWorkingList(ini, kSourceFields);
    m_mappedDisplay = readWorkingList(ini, kMappedDisplay);
    m_mappedFields = readWorkingList(ini, kMappedFields);
    m_destFields = readWorkingList(ini, kDestFields);
    m_destTypes = readWorkingList(ini, kDestTypes);
    m_destDisplay = readWorkingList(ini, kDestDisplay);
}

void SongImport::writeSettings(IniFile &ini) const
{
    ini.writeString(kImportSection, QStringLiteral("ImportFile"), m_fileName);
    // The enum's number is written, which is why DuplicateRule's values must not change.
    ini.writeInteger(kImportSection, QStringLiteral("Duplicates"), static_cast<int>(m_duplicates));
    ini.writeString(kImportSection, QStringLiteral("Format"), m_songFileFormat);
    ini.writeList(kSourceFields, m_sourceFields);
    ini.writeList(kMappedDisplay, m_mappedDisplay);
    ini.writeList(kMappedFields, m_mappedFields);
    ini.writeList(kDestFields, m_destFields);
    ini.writeList(kDestTypes, m_destTypes);
    ini.writeList(kDestDisplay, m_destDisplay);
}

Status SongImport::loadSettings(const QString &path)
{
    IniFile ini;
    // A load failure returns before any member changes.
    KL_TRY(ini.load(path));
    readSettings(ini);
    return Status();
}

Status SongImport::saveSettings(const QString &path) const
{
    IniFile ini;
    // Keys of other programs' making in the file survive.
    (void)ini.load(path);
    writeSettings(ini);
    return ini.save(path);
}
