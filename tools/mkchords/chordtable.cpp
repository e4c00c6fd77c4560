/*
 * Builds the chord table in a temporary folder inside the target folder and moves its file into
 * place only once every row has been committed. createStatement and insertStatement both take
 * their cell columns from ChordDiagram::columnNames(), so the schema and the insert list stay in
 * the same order. fill opens the database, creates the table and its index, then inserts all
 * diagrams in one transaction.
 */
#include "chordtable.h"

#include "engine/database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>

namespace {

QString createStatement()
{
    // The fixed columns UID, CHORD and FRET come first, then one single-character column per cell
    // name.
    QStringList columns { QStringLiteral("  \"UID\" AUTOINC"), QStringLiteral("  \"CHORD\" VARCHAR(20)"),
        QStringLiteral("  \"FRET\" INTEGER") };
    for (const QString &name : ChordDiagram::columnNames())
        columns << QStringLiteral("  \"%1\" VARCHAR(1)").arg(name);
    columns << QStringLiteral("  PRIMARY KEY (\"UID\") COMPRESS NONE");
    return QStringLiteral("CREATE TABLE \"KLChords\" (\n%1\n) USER MAJOR VERSION 1 USER MINOR VERSION 0")
        .arg(columns.join(QStringLiteral(",\n")));
}

QString insertStatement()
{
    QStringList names { QStringLiteral("UID"), QStringLiteral("CHORD"), QStringLiteral("FRET") };
    names << ChordDiagram::columnNames();
    QStringList params;
    // Each parameter is the column name with a colon prefix, e.g. ":CHORD", matching the keys fill
    // puts into Params.
    for (const QString &n : names)
        params << QLatin1Char(':') + n;
    return QStringLiteral("INSERT INTO KLChords (%1) VALUES (%2)")
        .arg(names.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
}

Status fill(const QString &folder, const QList<ChordDiagram> &diagrams)
{
    engine::Database db;
    KL_TRY(db.open(folder));
    KL_TRY(db.exec(createStatement()).status());
    KL_TRY(
        db.exec(QStringLiteral("CREATE INDEX \"Name\" ON \"KLChords\" (\"CHORD\") COMPRESS FULL")).status());

    engine::Transaction transaction(db);
    KL_TRY(transaction.status());
    const QString insert = insertStatement();
    const QStringList cellColumns = ChordDiagram::columnNames();
    // UIDs are assigned from 1 upward in list order, so the third diagram gets UID 3.
    int uid = 0;
    for (const ChordDiagram &d : diagrams) {
        engine::Params p;
        p.insert(QStringLiteral("UID"), ++uid);
        p.insert(QStringLiteral("CHORD"), d.chord);
        p.insert(QStringLiteral("FRET"), d.fret);
        const QStringList values = d.storedValues();
        // An empty cell is stored as a null QVariant rather than an empty string; storedValues is
        // read by the same index as the column names.
        for (int i = 0; i < cellColumns.size(); ++i)
            p.insert(cellColumns.at(i), values.at(i).isEmpty() ? QVariant() : QVariant(values.at(i)));
        KL_TRY(db.exec(insert, p).status());
    }
    // The commit is reached only after every insert has succeeded.
    KL_TRY(transaction.commit());
    db.close();
    return Status();
}

} // namespace

Status writeChordTable(const QString &folder, const QList<ChordDiagram> &diagrams)
{
    if (!QDir().mkpath(folder))
        return Error(Error::Code::File, QStringLiteral("Unable to create the folder %1").arg(folder));
    // Built in a folder of its own beside the target, so a failed run never
    // leaves a half-written table where the program looks for it.
    QTemporaryDir work(QDir(folder).filePath(QStringLiteral(".klmkchords-XXXXXX")));
    if (!work.isValid())
        return Error(Error::Code::File, QStringLiteral("Unable to create a work folder in %1").arg(folder));
    // On failure this returns before the rename, and the QTemporaryDir removes the work folder
    // when it goes out of scope.
    KL_TRY(fill(work.path(), diagrams));

    std::error_code ec;
    // The error_code overload reports failure in ec instead of throwing; because the work folder
    // lies inside folder, both paths are on the same file system.
    std::filesystem::rename(
        QFile::encodeName(QDir(work.path()).filePath(QStringLiteral("KLChords.dat"))).toStdString(),
        QFile::encodeName(QDir(folder).filePath(QStringLiteral("KLChords.dat"))).toStdString(), ec);
    if (ec)
        return Error(Error::Code::File,
            QStringLiteral("Unable to move the chord table into %1: %2")
                .arg(folder, QString::fromLocal8Bit(ec.message())));
    return Status();
}
