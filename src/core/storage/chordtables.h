#pragma once

#include "core/storage/tablemodule.h"

// The dataset's chord diagrams, KLChords: copied from the table shipped in
// the program folder into every new dataset, then upgraded.
class TdmChords : public TableModule
{
    Q_OBJECT

public:
    explicit TdmChords(TdmDatabase *database, QObject *parent = nullptr);

    // A failed copy of the shipped table is fatal (Error::Code::Fatal).
    Status initialize();
    Result<std::unique_ptr<engine::Table>> NewChordsTable();
    // The diagram columns "F0S1" ... "F5S6" in row-major order.
    static QStringList diagramColumns();
};

// The saved filter conditions of the manager windows, kept in the
// application data folder (KLFilters) so that they outlive a dataset.
class TdmFilters : public QObject
{
    Q_OBJECT

public:
    explicit TdmFilters(QObject *parent = nullptr);

    // Moves an old table out of the program folder, then opens or creates
    // and upgrades the table in the application data folder.
    Status initialize();
    // The saved condition of owner (empty when none or on any error).
    QByteArray LoadFilter(const QString &owner);
    Status SaveFilter(const QString &owner, const QByteArray &data);
    engine::Database *connection() { return &m_db; }

private:
    engine::Database m_db;
};
