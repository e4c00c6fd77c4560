/*
 * Checks klcli's print songreport and print teamreport commands against list-report templates
 * written into the KL.INI that klcli reads. init creates a fresh dataset with two songs, two
 * members and a team Band that holds only Bob, then stores one song template and one team
 * template. Each test prints to PDF and reads the text back with PdfText, or expects a refusal.
 * The templates depend on that order: the team template carries the id returned when Band was
 * posted.
 */
#include "core/reports/listreport.h"
#include "core/shell/inifile.h"

#include "support/clifixture.h"
#include "support/goldens.h"

#include <QtTest>

using namespace reports;

class TestCliListReports : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CliFixture> m_fx;

    // Returns what m_fx->post gives. init treats an empty result as a failed post and uses the
    // text as a record id.
    QString post(const QStringList &args) { return m_fx->post(args); }

    // Adds templates to the KL.INI klcli reads.
    void storeTemplates(ListReportKind kind, const QList<TListReport> &templates)
    {
        const QString path = m_fx->home().appDataFolder() + "KL.INI";
        IniFile ini;
        // The file is loaded from disk on each call before the templates are written. A failed
        // load or save fails the test that called this.
        QVERIFY(ini.load(path).ok());
        WriteListReportTemplates(ini, kind, templates, 0, 0);
        QVERIFY(ini.save(path).ok());
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<CliFixture>();
        QCOMPARE(m_fx->create(), 0);
        QVERIFY(!post({ "KLSongs", "TITLE=Amazing Grace", "AUTHOR=John Newton", "TIMESUSED=2", "ACTIVE=1" })
                     .isEmpty());
        QVERIFY(!post({ "KLSongs", "TITLE=Blessed Be", "AUTHOR=Matt Redman", "TIMESUSED=5", "ACTIVE=0" })
                     .isEmpty());
        const QString ann = post({ "KLMember", "LNAME=Archer", "FNAME=Ann" });
        const QString bob = post({ "KLMember", "LNAME=Brown", "FNAME=Bob" });
        const QString band = post({ "KLTeam", "TEAMNAME=Band" });
        QVERIFY(!ann.isEmpty() && !bob.isEmpty() && !band.isEmpty());
        QVERIFY(!post({ "KLTemMem", "TEAMID=" + band, "MEMBERID=" + bob }).isEmpty());

        TListReport songs;
        songs.name = "By use";
        songs.title = "Most Sung";
        songs.fieldNames = QStringList { "TITLE", "AUTHOR", "TIMESUSED", "ACTIVE" };
        songs.widths = QStringList { "2.0", "2.0", "1.0", "0.8" };
        // Count order puts the song used more often first, so Blessed Be (5) is expected before
        // Amazing Grace (2).
        songs.sortOrder = "Count";
        storeTemplates(ListReportKind::Songs, { songs });
        TListReport team;
        team.name = "Band";
        team.title = "The Band";
        team.fieldNames = QStringList { "LNAME", "FNAME" };
        team.widths = QStringList { "2.0", "2.0" };
        team.sortOrder = "Name";
        // teamFilter 1 with Band's id limits the report to Band's members. Bob appears, and Ann,
        // who is in no team, must not.
        team.teamFilter = 1;
        team.teamId = band.toInt();
        storeTemplates(ListReportKind::Team, { team });
    }
    void cleanup() { m_fx.reset(); }

    void songReport()
    {
        const QString out = m_fx->home().path() + "/songs.pdf";
        const CliRun r = m_fx->cli({ "print", "songreport", "By use", "--format", "pdf", "--out", out });
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QString pages = PdfText(out);
        QVERIFY2(pages.contains("Most Sung"), qPrintable(pages));
        // ACTIVE 1 prints as X and ACTIVE 0 prints nothing, so Blessed Be's row goes straight from
        // 5 to the next title.
        QVERIFY2(pages.contains(QRegularExpression(
                     "Title\\s+Author\\s+Times Used\\s+Active\\s+Blessed Be\\s+Matt Redman\\s+5\\s+"
                     "Amazing Grace\\s+John Newton\\s+2\\s+X")),
            qPrintable(pages));
    }

    void teamReport()
    {
        const QString out = m_fx->home().path() + "/team.pdf";
        const CliRun r = m_fx->cli({ "print", "teamreport", "Band", "--format", "pdf", "--out", out });
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QString pages = PdfText(out);
        QVERIFY2(pages.contains(QRegularExpression("Brown\\s+Bob")), qPrintable(pages));
        QVERIFY2(!pages.contains("Archer"), qPrintable(pages));
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown song template") << QStringList { "print", "songreport", "Hymns", "--format",
            "pdf", "--out", "x.pdf" } << 1 << "There is no song report template named \"Hymns\".";
        QTest::newRow("a song template is no team template")
            << QStringList { "print", "teamreport", "By use", "--format", "pdf", "--out", "x.pdf" } << 1
            << "There is no team report template named \"By use\".";
        // Leaving out the template name is a usage error, giving exit 2 and the usage line.
        QTest::newRow("no template") << QStringList { "print", "songreport", "--format", "pdf", "--out",
            "x.pdf" } << 2 << "usage: klcli print";
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        const CliRun r = m_fx->cli(args);
        QCOMPARE(r.exitCode, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // x.pdf must not appear in the home folder or in the current folder, since a relative
        // --out could be taken from either.
        QVERIFY(!QFileInfo::exists(m_fx->home().path() + "/x.pdf"));
        QVERIFY(!QFileInfo::exists("x.pdf"));
    }
};

QTEST_GUILESS_MAIN(TestCliListReports)
#include "tst_cli_listreports.moc"
