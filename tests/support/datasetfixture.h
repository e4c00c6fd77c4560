#pragma once

#include "support/testsupport.h"

#include "engine/result.h"

#include <QList>
#include <QPair>
#include <QVariant>

#include <memory>

class TdmDatabase;
namespace engine {
class Database;
class Table;
} // namespace engine

// Column values of one record, by column name.
using FieldValues = QList<QPair<const char *, QVariant>>;

// Everything a test needs to open datasets as the program does, in a private
// home: program values, folders and settings, a message recorder, the
// dataset modules and the saved filters installed. Construct it in init()
// before asking for a standard path and drop it in cleanup(); it closes the
// dataset and takes everything down again in the right order.
class DatasetFixture
{
public:
    enum class Program {
        Build, // the build folder: it holds the shipped chord table new datasets copy
        Empty, // a new empty folder "program" in the home, for a test's own files
    };

    explicit DatasetFixture(Program program = Program::Build);
    ~DatasetFixture();
    Q_DISABLE_COPY(DatasetFixture)

    // Makes a new empty folder `name` in the home the current dataset and
    // opens it (closing none: the caller closes a dataset it opened before).
    Status openNew(const QString &name = QStringLiteral("dataset"));
    // Opens a new dataset `name` as above and posts these songs to it; gives
    // its folder. A dataset that does not open or a song refused is warned
    // about, for the test's own checks to catch.
    QString openNew(const QString &name, const QList<FieldValues> &songs);
    // The same, closed again afterwards.
    QString makeClosed(const QString &name, const QList<FieldValues> &songs);
    // Runs a script of statements from the test data folder (a path inside
    // tests/data) on the open dataset.
    Status runScriptFile(const QString &dataFile);
    // A new dataset `name` opened and filled by the song reports' script:
    // songs with chords, sections, roadmaps and notes, sets, members and
    // teams (tests/data/reports/songfixture.sql tells what each is for).
    // Gives its folder.
    QString openReportFixture(const QString &name = QStringLiteral("dataset"));

    TestHome &home() { return m_home; }
    MessageRecorder &recorder() { return *m_recorder; }
    QString programFolder() const { return m_program; }
    TdmDatabase &dm() { return *m_dm; }
    engine::Database *db() const;

    // The rows of a query on the open dataset; the query must succeed.
    QList<QVariantList> rows(const QString &sql) const;
    // The first value of the first row, as a number (a COUNT(*) query).
    int count(const QString &sql) const;
    int songCount() const;

private:
    TestHome m_home;
    QString m_program;
    std::unique_ptr<MessageRecorder> m_recorder;
    std::unique_ptr<TdmDatabase> m_dm;
};

// Appends a record to t, sets the values and posts it through the table's
// rules. Gives the new value of idColumn, or 0 (with a warning when the post
// was refused) when any step fails.
qint64 postRecord(engine::Table &t, const FieldValues &values, const char *idColumn);
// Posts a song to the open dataset's songs table; gives its SONGID or 0.
qint64 postSong(const FieldValues &values);
