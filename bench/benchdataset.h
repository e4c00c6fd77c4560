#pragma once

#include "core/storage/databasemodule.h"

#include <QTemporaryDir>

// A new dataset in a temporary folder, opened as the program opens one, with
// the program's folders pointing into the same temporary folder; closed and
// removed again when it goes.
class BenchDataset
{
public:
    BenchDataset();
    // The dataset in root (made there when missing), which stays when the
    // object goes: for a child process measuring work on it.
    explicit BenchDataset(const QString &root);
    ~BenchDataset();
    Q_DISABLE_COPY(BenchDataset)

    // False (after printing why) when the dataset did not open.
    bool isOpen() const { return m_open; }
    QString folder() const { return m_root; }
    engine::Database &database() { return *m_dm.connection(); }

private:
    void open();

    QTemporaryDir m_dir;
    QString m_root;
    TdmDatabase m_dm;
    bool m_open = false;
};
