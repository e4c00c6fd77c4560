// Record changes as whole units, rollbacks that tell every view, and the
// table files a statement may make or remove.
#include "engine/database.h"
#include "engine/table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace engine;

namespace {

// A parent table with two child tables and a journal, as the dataset's
// record rules use them.
const char *const kSchema = R"(
CREATE TABLE "P" ("ID" INTEGER, "NAME" VARCHAR(20), "N" SMALLINT, "BIG" LARGEINT, PRIMARY KEY ("ID"));
CREATE TABLE "C1" ("ID" INTEGER, "PID" INTEGER, PRIMARY KEY ("ID"));
CREATE TABLE "C2" ("ID" INTEGER, "PID" INTEGER, PRIMARY KEY ("ID"));
CREATE TABLE "J" ("ID" AUTOINC, "TABLEID" INTEGER, "ACTION" SMALLINT, PRIMARY KEY ("ID"));
INSERT INTO P (ID, NAME) VALUES (1, 'One');
INSERT INTO C1 (ID, PID) VALUES (10, 1);
INSERT INTO C2 (ID, PID) VALUES (20, 1);
)";

Status fail(const char *what) { return Error(Error::Code::Engine, QString::fromLatin1(what)); }

} // namespace

class TestEngineWrites : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_db = std::make_unique<Database>();
        QVERIFY(m_db->open(m_dir->path()).ok());
        QVERIFY(m_db->runScript(QString::fromLatin1(kSchema)).ok());
    }
    void cleanup()
    {
        m_db.reset();
        m_dir.reset();
    }

    // Every table's rows, for comparing before and after.
    QStringList snapshot()
    {
        QStringList out;
        for (const char *t : { "P", "C1", "C2", "J" }) {
            auto r = m_db->query(QStringLiteral("SELECT * FROM %1 ORDER BY ID").arg(QLatin1String(t)));
            if (!r) {
                out << r.message();
                continue;
            }
            for (const QVariantList &row : r->rows) {
                QStringList cells;
                for (const QVariant &v : row)
                    cells << v.toString();
                out << QLatin1String(t) + QLatin1Char(':') + cells.join(QLatin1Char(','));
            }
        }
        return out;
    }

    // The journal row and the cascades run inside the change's unit: a
    // failing rule leaves every table as it was, the record included.
    void failingRuleUndoesTheWholeChange_data()
    {
        QTest::addColumn<QString>("failAt");
        QTest::newRow("journal write") << "journal";
        QTest::newRow("first cascade") << "cascade1";
        QTest::newRow("second of two cascades") << "cascade2";
    }
    void failingRuleUndoesTheWholeChange()
    {
        QFETCH(QString, failAt);
        Table p(m_db.get(), QStringLiteral("P"));
        auto journal = [&](Table &t, int action) -> Status {
            KL_TRY(m_db->exec(QStringLiteral("INSERT INTO J (TABLEID, ACTION) VALUES (:ID, :A)"),
                           { { QStringLiteral("ID"), t.value(QStringLiteral("ID")) },
                               { QStringLiteral("A"), action } })
                       .status());
            return failAt == QLatin1String("journal") ? fail("journal full") : Status();
        };
        auto cascade = [&](const char *child, const char *name) -> Status {
            KL_TRY(
                m_db->exec(QStringLiteral("DELETE FROM %1 WHERE PID=1").arg(QLatin1String(child))).status());
            return failAt == QLatin1String(name) ? fail("cascade failed") : Status();
        };
        p.addAfterPost([&](Table &t) { return journal(t, 1); });
        p.addAfterDelete([&](Table &t) { return journal(t, 2); });
        p.addAfterDelete([&](Table &) { return cascade("C1", "cascade1"); });
        p.addAfterDelete([&](Table &) { return cascade("C2", "cascade2"); });
        QVERIFY(p.open().ok());
        const QStringList before = snapshot();

        QSignalSpy changed(m_db.get(), &Database::tableChanged);
        QVERIFY(p.deleteRecord().ok() == false);
        QCOMPARE(snapshot(), before);
        QCOMPARE(p.recordCount(), 1);
        QCOMPARE(p.value(QStringLiteral("NAME")).toString(), QStringLiteral("One"));
        // The rollback announced the tables it restored, so no view keeps a stale row.
        QStringList announced;
        for (const QList<QVariant> &args : std::as_const(changed))
            announced << args[0].toString();
        QVERIFY2(announced.contains(QStringLiteral("P")), qPrintable(announced.join(QLatin1Char(' '))));

        if (failAt == QLatin1String("journal")) {
            // A post whose journal row fails keeps nothing and stays in edit
            // with what was typed, ready to be posted again or cancelled.
            QVERIFY(p.append().ok());
            QVERIFY(p.setValue(QStringLiteral("ID"), 2).ok());
            QVERIFY(p.setValue(QStringLiteral("NAME"), QStringLiteral("Two")).ok());
            QCOMPARE(p.post().message(), QStringLiteral("journal full"));
            QCOMPARE(p.state(), Table::State::Insert);
            QCOMPARE(p.value(QStringLiteral("NAME")).toString(), QStringLiteral("Two"));
            QCOMPARE(snapshot(), before);
            p.cancel();
            QCOMPARE(p.recordCount(), 1);
        }
    }

    // Inside an outer transaction a change is a savepoint: its own failure
    // takes back only itself, the outer rollback takes back everything.
    void changeNestsInsideAnOuterTransaction()
    {
        Table p(m_db.get(), QStringLiteral("P"));
        bool refuse = false;
        p.addAfterPost([&](Table &) { return refuse ? fail("refused") : Status(); });
        QVERIFY(p.open().ok());
        Transaction outer(*m_db);
        QVERIFY(outer.status().ok());
        for (int id : { 2, 3 }) {
            refuse = id == 3;
            QVERIFY(p.append().ok());
            QVERIFY(p.setValue(QStringLiteral("ID"), id).ok());
            QCOMPARE(p.post().ok(), !refuse);
            p.cancel();
        }
        QCOMPARE(p.recordCount(), 2);
        QCOMPARE(m_db->transactionDepth(), 1);
        QSignalSpy changed(m_db.get(), &Database::tableChanged);
        outer.rollback();
        QCOMPARE(p.recordCount(), 1);
        QVERIFY(changed.count() >= 1);
    }

    // Inside a whole transaction a change takes no savepoint of its own: a
    // failing one (its row already written, its journal refused) spoils the
    // whole, which then keeps nothing and says why; without a failure
    // everything stays, and a savepoint opened later outside works again.
    void wholeTransactionStandsOrFallsWhole()
    {
        Table p(m_db.get(), QStringLiteral("P"));
        bool refuse = false;
        p.addAfterPost([&](Table &) { return refuse ? fail("refused") : Status(); });
        QVERIFY(p.open().ok());
        const QStringList before = snapshot();
        for (const bool failing : { true, false }) {
            {
                Transaction whole(*m_db, Transaction::Kind::Whole);
                QVERIFY(whole.status().ok());
                for (int id : { 2, 3, 4 }) {
                    refuse = failing && id == 3;
                    QVERIFY(p.append().ok());
                    QVERIFY(p.setValue(QStringLiteral("ID"), id).ok());
                    QCOMPARE(p.post().ok(), !refuse);
                    // The post's identifier comes from the row just written.
                    if (!refuse)
                        QCOMPARE(p.value(QStringLiteral("ID")).toInt(), id);
                    p.cancel();
                    QCOMPARE(m_db->transactionDepth(), 1);
                }
                QSignalSpy changed(m_db.get(), &Database::tableChanged);
                const Status committed = whole.commit();
                QCOMPARE(committed.ok(), !failing);
                if (failing) {
                    QVERIFY(committed.message().contains(QStringLiteral("none of it was stored")));
                    QVERIFY(changed.count() >= 1);
                }
            }
            QCOMPARE(m_db->transactionDepth(), 0);
            QCOMPARE(p.recordCount(), failing ? 1 : 4);
            if (failing)
                QCOMPARE(snapshot(), before);
        }
        // Nested levels have their savepoints again.
        refuse = true;
        Transaction outer(*m_db);
        QVERIFY(p.append().ok());
        QVERIFY(p.setValue(QStringLiteral("ID"), 9).ok());
        QVERIFY(!p.post().ok());
        p.cancel();
        QVERIFY(outer.commit().ok());
        QCOMPARE(p.recordCount(), 4);
    }

    void integersOutsideTheirColumnAreRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("integer max") << "ID" << QVariant(2147483647LL) << true;
        QTest::newRow("integer too large") << "ID" << QVariant(5000000000LL) << false;
        QTest::newRow("integer as text too large")
            << "ID" << QVariant(QStringLiteral("99999999999")) << false;
        QTest::newRow("integer too small") << "ID" << QVariant(-2147483649LL) << false;
        QTest::newRow("smallint max") << "N" << QVariant(32767) << true;
        QTest::newRow("smallint too large") << "N" << QVariant(32768) << false;
        QTest::newRow("largeint") << "BIG" << QVariant(5000000000LL) << true;
    }
    void integersOutsideTheirColumnAreRefused()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(bool, accepted);
        Table p(m_db.get(), QStringLiteral("P"));
        QVERIFY(p.open().ok());
        QVERIFY(p.edit().ok());
        const Status s = p.setValue(field, value);
        QCOMPARE(s.ok(), accepted);
        if (!accepted)
            QVERIFY2(s.message().contains(field), qPrintable(s.message()));
    }

    // A table name is a file name in the dataset folder: one that leads
    // elsewhere is refused and touches no file outside.
    void tableNamesStayInTheFolder_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("parent folder") << R"(CREATE TABLE "../escaped" ("A" INTEGER))";
        QTest::newRow("absolute") << R"(CREATE TABLE "/tmp/escaped" ("A" INTEGER))";
        QTest::newRow("dot") << R"(CREATE TABLE "a.b" ("A" INTEGER))";
        QTest::newRow("drop parent") << R"(DROP TABLE "../victim")";
    }
    void tableNamesStayInTheFolder()
    {
        QFETCH(QString, sql);
        const QString victim = QDir(m_dir->path()).filePath(QStringLiteral("../victim.dat"));
        QFile v(victim);
        QVERIFY(v.open(QIODevice::WriteOnly));
        v.write("precious");
        v.close();
        QVERIFY(!m_db->exec(sql).ok());
        QVERIFY(!QFile::exists(QDir(m_dir->path()).filePath(QStringLiteral("../escaped.dat"))));
        QVERIFY(QFile::exists(victim));
        QFile::remove(victim);
    }

    // A table another program made after this connection read the folder is
    // taken in, never overwritten or removed.
    void tableMadeElsewhereIsKept()
    {
        Database other;
        QVERIFY(other.open(m_dir->path()).ok());
        QVERIFY(other
                    .runScript(
                        QStringLiteral("CREATE TABLE \"LATE\" (\"A\" INTEGER); INSERT INTO LATE VALUES (42)"))
                    .ok());
        QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS \"LATE\" (\"A\" INTEGER)")).ok());
        QVERIFY(!m_db->exec(QStringLiteral("CREATE TABLE \"LATE\" (\"A\" INTEGER)")).ok());
        QCOMPARE(m_db->query(QStringLiteral("SELECT A FROM LATE"))->rows.value(0).value(0).toInt(), 42);
        QCOMPARE(other.query(QStringLiteral("SELECT A FROM LATE"))->rows.value(0).value(0).toInt(), 42);
    }

    // A table made inside a transaction that rolls back leaves no file.
    void tableCreatedInRolledBackTransactionGoes()
    {
        {
            Transaction tx(*m_db);
            QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE \"TMP\" (\"A\" INTEGER)")).ok());
            QVERIFY(m_db->tableExists(QStringLiteral("TMP")));
        }
        QVERIFY(!m_db->tableExists(QStringLiteral("TMP")));
        QVERIFY(!QFile::exists(QDir(m_dir->path()).filePath(QStringLiteral("TMP.dat"))));
        QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE \"TMP\" (\"A\" INTEGER)")).ok());
    }

    // The program keeps its own transactions: a script cannot end one
    // half-way and keep what came before.
    void transactionStatementsAreRefused_data()
    {
        QTest::addColumn<QString>("script");
        QTest::newRow("commit") << "INSERT INTO P (ID) VALUES (5); COMMIT; INSERT INTO P (ID) VALUES (6)";
        QTest::newRow("begin") << "BEGIN TRANSACTION; INSERT INTO P (ID) VALUES (5)";
        QTest::newRow("rollback") << "INSERT INTO P (ID) VALUES (5); ROLLBACK";
        QTest::newRow("release") << "INSERT INTO P (ID) VALUES (5); RELEASE kl0";
        QTest::newRow("attach") << "ATTACH DATABASE '/tmp/x.dat' AS X";
    }
    void transactionStatementsAreRefused()
    {
        QFETCH(QString, script);
        const QStringList before = snapshot();
        const Status s = m_db->runScript(script);
        QVERIFY(!s.ok());
        QVERIFY2(s.message().contains(QStringLiteral("not allowed")), qPrintable(s.message()));
        QCOMPARE(m_db->transactionDepth(), 0);
        QCOMPARE(snapshot(), before);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
};

QTEST_GUILESS_MAIN(TestEngineWrites)
#include "tst_enginewrites.moc"
