/*
 * Qt Test suite for song and team list reports. It writes report templates to an IniFile and reads
 * them back, builds rows from dataset tables, lays them out on a ReportCanvas and checks the drawn
 * text and lines. Each test starts from a fresh dataset opened in init and dropped in cleanup, so
 * records posted in one test never reach another. Data flows from songTemplate into
 * ReadListReportRows, then into ListReportLayout, and the pages of the canvas snapshot are
 * searched for DrawOp entries. Saved filters and the build-by-name path are exercised through the
 * filters module and MakeListReport.
 */
#include "core/reports/listreport.h"
#include "core/reports/reportcanvas.h"

#include "core/framework/filtercondition.h"
#include "core/shell/appglobals.h"
#include "core/shell/inifile.h"
#include "core/shell/settings.h"
#include "core/storage/datasetmodules.h"
#include "engine/table.h"

#include "support/datasetfixture.h"
#include "support/goldens.h"

#include <QtTest>

using namespace reports;

namespace {

// Fixed print time, set on the layout through printedAt, so the golden snapshot in layout does not
// depend on when the test runs.
const QDateTime kPrinted(QDate(2026, 12, 20), QTime(10, 30, 15));

// The title is the name plus " title", which madeFromTheStoredTemplate looks for in the drawn
// text. An empty sortOrder means no sort entry, which songRows shows falls back to primary key
// order. Orientation and filters keep the TListReport defaults.
TListReport songTemplate(const QString &name, const QStringList &fields, const QStringList &widths,
    const QString &sortOrder = QString())
{
    TListReport t;
    t.name = name;
    t.title = name + QStringLiteral(" title");
    t.fieldNames = fields;
    t.widths = widths;
    t.sortOrder = sortOrder;
    return t;
}

// Collects cell c of every row in row order; value(c) yields an empty string for a row with fewer
// cells instead of failing.
QStringList column(const ListReportRows &rows, int c)
{
    QStringList values;
    for (const QStringList &row : rows.rows)
        values << row.value(c);
    return values;
}

} // namespace

// Every slot runs against its own dataset, because init and cleanup replace the fixture around
// each test function and each data row.
class TestListReports : public QObject
{
    Q_OBJECT

private:
    // Held by unique_ptr so that cleanup can destroy the dataset before the next init opens a new
    // one.
    std::unique_ptr<DatasetFixture> m_fx;

    // Posts an active member and returns the value postRecord gives for MEMBERID, which teamFilter
    // passes to join.
    qint64 member(const char *last, const char *first)
    {
        auto t = *dmTeam()->NewMembersTable();
        return postRecord(*t, { { "LNAME", last }, { "FNAME", first }, { "ACTIVE", true } }, "MEMBERID");
    }
    qint64 team(const char *name)
    {
        auto t = *dmTeam()->NewTeamsTable();
        return postRecord(*t, { { "TEAMNAME", name } }, "TEAMID");
    }
    // A QVERIFY failure here returns only from join; the failure is recorded, but the calling test
    // keeps running.
    void join(qint64 teamId, qint64 memberId)
    {
        auto t = *dmTeam()->NewTeamMembersTable();
        QVERIFY(postRecord(*t, { { "TEAMID", teamId }, { "MEMBERID", memberId } }, "TEAMMEMID"));
    }

private slots:
    // Runs once before any test function, ahead of the golden comparison in layout.
    void initTestCase() { UseUtcForGoldens(); }
    void init()
    {
        m_fx = std::make_unique<DatasetFixture>();
        // The status message is printed on failure, so a dataset that cannot be opened stops the
        // test with its reason.
        const Status s = m_fx->openNew();
        QVERIFY2(s.ok(), qPrintable(s.message()));
    }
    void cleanup() { m_fx.reset(); }

    void templatesRoundTrip_data()
    {
        // The kind travels as an int, so each row casts the enum and the test casts it back.
        QTest::addColumn<int>("kind");
        QTest::newRow("songs") << int(ListReportKind::Songs);
        QTest::newRow("team") << int(ListReportKind::Team);
    }
    void templatesRoundTrip()
    {
        QFETCH(int, kind);
        const auto k = ListReportKind(kind);
        // Template a sets every optional field to a non-default value; b has no fields at all, so
        // the round trip covers an empty template too.
        TListReport a = songTemplate("Active", { "TITLE", "ACTIVE" }, { "2.5", "0.5" }, "Count");
        a.orientation = 1;
        a.filterText = QStringLiteral("kept");
        TListReport b = songTemplate("Empty", {}, {});
        if (k == ListReportKind::Team) {
            a.teamFilter = 2;
            a.teamId = 67108865;
        }
        IniFile ini;
        WriteListReportTemplates(ini, k, { a, b }, 1, 0);
        const QString section = ListReportInfo(k).section;
        // Template sections are numbered from 1 and field keys from 0, each stored as
        // "name,width". Field1 of the first template is therefore "ACTIVE,0.5".
        QCOMPARE(ini.readString(section + "1", "Field1"), QStringLiteral("ACTIVE,0.5"));
        QCOMPARE(ini.valueExists(section + "1", "TeamFilter"), k == ListReportKind::Team);
        // Songs store their filter text under SongFilter and team reports under Filter.
        QVERIFY(ini.valueExists(section + "1", k == ListReportKind::Songs ? "SongFilter" : "Filter"));

        IniFile reread;
        // Parsing the written text into a second IniFile means the read sees only what was
        // serialized.
        reread.parse(ini.toText());
        const ListReportTemplates stored = ReadListReportTemplates(reread, k, 0);
        QCOMPARE(stored.templates, (QList<TListReport> { a, b }));
        QCOMPARE(stored.lastTemplate, 1);
        // countAtReading equals the number of template sections read, 2 here.
        QCOMPARE(stored.countAtReading, 2);
    }

    // Field entries without a comma are skipped, widths are trimmed, and a
    // missing orientation takes the page settings' one.
    void fieldEntriesAndDefaults()
    {
        IniFile ini;
        ini.parse(QStringLiteral("[SongReports]\nTemplateCount=1\n[SongReports1]\nName=A\nFieldCount=4\n"
                                 "Field0=TITLE, 2.5\nField1=\nField2=AUTHOR\nField3=KEY,1,5\n"));
        // The last argument is the orientation used when a section has none, so the template reads
        // back with orientation 1.
        const ListReportTemplates stored = ReadListReportTemplates(ini, ListReportKind::Songs, 1);
        QCOMPARE(stored.templates.size(), 1);
        QCOMPARE(stored.templates[0].fieldNames, (QStringList { "TITLE", "KEY" }));
        // The width is everything after the first comma, so "KEY,1,5" keeps "1,5" as its width
        // text.
        QCOMPARE(stored.templates[0].widths, (QStringList { "2.5", "1,5" }));
        QCOMPARE(stored.templates[0].orientation, 1);
        QCOMPARE(stored.lastTemplate, -1);
        QCOMPARE(ListReportWidth(QStringLiteral("2.5")), 2.5);
        // Text that does not parse, and empty text, both count as a width of 1 inch.
        QCOMPARE(ListReportWidth(QStringLiteral("wide")), 1.0);
        QCOMPARE(ListReportWidth(QString()), 1.0);
    }

    // An older file's section names are read, and closing leaves only the
    // current names: two templates after opening with three leave exactly
    // their two sections.
    void legacySectionsAndShrinking()
    {
        IniFile ini;
        ini.parse(
            QStringLiteral("[TeamReport]\nTemplateCount=3\nLastTemplate=2\nLMargin=0.75\n"
                           "[TeamReport1]\nName=One\n[TeamReport2]\nName=Two\n[TeamReport3]\nName=Three\n"
                           "[TeamReports]\nTemplateCount=9\n[Other]\nKey=1\n"));
        // The count comes from the TeamReport section (3), not from the TeamReports section's 9,
        // so three templates are read.
        ListReportTemplates stored = ReadListReportTemplates(ini, ListReportKind::Team, 1);
        QCOMPARE(stored.templates.size(), 3);
        QCOMPARE(stored.templates[2].name, QStringLiteral("Three"));
        QCOMPARE(stored.lastTemplate, 2);
        stored.templates.removeAt(1);
        // Passing countAtReading (3) lets the writer clear numbered sections beyond the two now
        // written.
        WriteListReportTemplates(ini, ListReportKind::Team, stored.templates, 1, stored.countAtReading);
        QStringList sections = ini.sections();
        sections.sort();
        // The TeamReport sections are gone, the remaining templates are renumbered 1 and 2, and
        // the unrelated Other section survives.
        QCOMPARE(sections, (QStringList { "Other", "TeamReports", "TeamReports1", "TeamReports2" }));
        QCOMPARE(ini.readString("TeamReports2", "Name"), QStringLiteral("Three"));
        QCOMPARE(ini.readInteger("TeamReports", "TemplateCount", 0), 2);
        QCOMPARE(ini.readInteger("TeamReports", "LastTemplate", 0), 1);
    }

    // The settings writer replaces an older file's team section, count and
    // all, while the template sections stay: they are still found.
    void templatesWithoutACount()
    {
        IniFile ini;
        ini.parse(
            QStringLiteral("[TeamReports]\nLMargin=0.5\n[TeamReport1]\nName=One\n[TeamReport2]\nName=Two\n"));
        // With no TemplateCount, the numbered sections are still found, and countAtReading reports
        // the two that were read.
        const ListReportTemplates stored = ReadListReportTemplates(ini, ListReportKind::Team, 0);
        QCOMPARE(stored.templates.size(), 2);
        QCOMPARE(stored.templates[1].name, QStringLiteral("Two"));
        QCOMPARE(stored.countAtReading, 2);
    }

    // The songs in index order: Count is by TIMESUSED, most used first in a
    // table made by this program; a true boolean prints X, dates print in
    // the program's format, tabs and line breaks become spaces.
    void songRows()
    {
        // Use counts 3, 9 and 1 give the Count order Alpha, Beta, Gamma, which differs from the
        // insertion order.
        postSong({ { "TITLE", "Beta" }, { "TIMESUSED", 3 }, { "ACTIVE", true },
            { "INTRODUCED", QDate(2025, 2, 3) } });
        postSong(
            { { "TITLE", "Alpha" }, { "TIMESUSED", 9 }, { "ACTIVE", false }, { "AUTHOR", "A\tB\r\nC" } });
        postSong({ { "TITLE", "Gamma" }, { "TIMESUSED", 1 }, { "ACTIVE", true } });
        auto songs = *dmSongs()->NewSongsTable();
        const TListReport count = songTemplate("Count", { "TITLE", "ACTIVE", "INTRODUCED", "AUTHOR", "NOPE" },
            { "2", "x", "1.5", "", "1" }, "Count");
        auto rows = ReadListReportRows(*songs, ListReportKind::Songs, count);
        QVERIFY2(rows.ok(), qPrintable(rows.message()));
        QCOMPARE(column(*rows, 0), (QStringList { "Alpha", "Beta", "Gamma" }));
        QCOMPARE(column(*rows, 1), (QStringList { "", "X", "X" }));
        QCOMPARE(column(*rows, 2), (QStringList { "", "2025-02-03", "" }));
        // "A\tB\r\nC" becomes "A B C": the tab becomes one space, and the CR LF pair also becomes
        // one space.
        QCOMPARE(column(*rows, 3), (QStringList { "A B C", "", "" }));
        QCOMPARE(column(*rows, 4), (QStringList { "", "", "" }));
        QCOMPARE(rows->columns[1].caption, QStringLiteral("Active"));
        QCOMPARE(rows->columns[1].width, 1.0);
        QCOMPARE(rows->columns[4].caption, QStringLiteral("NOPE"));

        // Sorting by title gives the same order as Count here; only the unsorted template shows
        // insertion order.
        const TListReport title = songTemplate("Title", { "TITLE" }, { "2" }, "Title");
        rows = ReadListReportRows(*songs, ListReportKind::Songs, title);
        QCOMPARE(column(*rows, 0), (QStringList { "Alpha", "Beta", "Gamma" }));
        // No sort entry: the primary key, the order the songs were added.
        rows = ReadListReportRows(*songs, ListReportKind::Songs, songTemplate("None", { "TITLE" }, { "2" }));
        QCOMPARE(column(*rows, 0), (QStringList { "Beta", "Alpha", "Gamma" }));
    }

    void teamFilter_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<bool>("emptyTeam");
        QTest::addColumn<QStringList>("names");
        // Filter 0 ignores the team, 1 keeps members of it and 2 keeps everyone else. An empty
        // team therefore keeps nobody under 1 and everybody under 2.
        QTest::newRow("no filter") << 0 << false << QStringList { "Adams", "Baker", "Clark" };
        QTest::newRow("in team") << 1 << false << QStringList { "Adams", "Clark" };
        QTest::newRow("not in team") << 2 << false << QStringList { "Baker" };
        QTest::newRow("in an empty team") << 1 << true << QStringList {};
        QTest::newRow("not in an empty team") << 2 << true << QStringList { "Adams", "Baker", "Clark" };
    }
    void teamFilter()
    {
        QFETCH(int, filter);
        QFETCH(bool, emptyTeam);
        QFETCH(QStringList, names);
        // Members are posted as Clark, Baker, Adams, so the Name sort's Adams, Baker, Clark shows
        // sorting rather than insertion order.
        const qint64 clark = member("Clark", "Cy");
        member("Baker", "Bo");
        const qint64 adams = member("Adams", "Al");
        const qint64 band = team("Band");
        const qint64 empty = team("Empty");
        join(band, clark);
        join(band, adams);
        TListReport t = songTemplate("Team", { "LNAME" }, { "2" }, "Name");
        t.teamFilter = filter;
        // teamId is a qint32, so the posted key is narrowed when it is stored on the template.
        t.teamId = qint32(emptyTeam ? empty : band);
        auto members = *dmTeam()->NewMembersTable();
        auto rows = ReadListReportRows(*members, ListReportKind::Team, t);
        QVERIFY2(rows.ok(), qPrintable(rows.message()));
        QCOMPARE(column(*rows, 0), names);
    }

    void layout()
    {
        postSong({ { "TITLE", "Amazing Grace" }, { "AUTHOR", "John Newton" }, { "TIMESUSED", 4 },
            { "ACTIVE", true } });
        postSong({ { "TITLE", "Be Thou My Vision" }, { "TIMESUSED", 7 }, { "ACTIVE", false } });
        auto songs = *dmSongs()->NewSongsTable();
        // The "wide" width counts as 1 inch, so the columns take 2.5, 2.0, 1.0 and 0.6 inches.
        TListReport t = songTemplate("Most sung", { "TITLE", "AUTHOR", "TIMESUSED", "ACTIVE" },
            { "2.5", "2.0", "wide", "0.6" }, "Count");
        t.title = QStringLiteral("Songs by use");
        auto rows = ReadListReportRows(*songs, ListReportKind::Songs, t);
        QVERIFY(rows.ok());
        Settings::ListReport page;
        page.margins = { 0.75, 0.5, 0.6, 0.5, 0 };
        // The third argument is the heading drawn first on the page, before the template title.
        ListReportLayout layout(Settings::DefaultReport(), page, QStringLiteral("Grace Chapel"), t, *rows);
        layout.printedAt = kPrinted;
        ReportCanvas canvas;
        auto snapshot = canvas.generate(layout, t.title);
        QVERIFY(snapshot.ok());
        compareGolden(*snapshot, QStringLiteral("songreport"));

        // The caption row: one stop per field from the section left, the
        // thick line 0.1 inch beyond the section on both sides.
        const ReportPage &first = snapshot->pages.at(0);
        QStringList texts;
        std::vector<double> xs;
        for (const DrawOp &op : first.ops)
            if (op.kind == DrawOp::Kind::Text) {
                texts << op.text;
                xs.push_back(op.x);
            }
        const qsizetype caption = texts.indexOf(QStringLiteral("Title"));
        QVERIFY(caption >= 0);
        QCOMPARE(texts.mid(0, 2), (QStringList { "Grace Chapel", "Songs by use" }));
        // Be Thou My Vision (7 uses) comes before Amazing Grace (4). Its empty author and false
        // Active draw no text op, so "7" follows its title directly.
        QCOMPARE(texts.mid(caption, 8),
            (QStringList { "Title", "Author", "Times Used", "Active", "Be Thou My Vision", "7",
                "Amazing Grace", "John Newton" }));
        // Each caption starts 0.01 inch right of its column's left edge. Title is at 0.75 + 0.01,
        // Times Used at 0.75 + 2.5 + 2.0 + 0.01, and Active a further 1.0 inch on.
        QVERIFY(qAbs(xs[size_t(caption)] - 0.76) < 1e-9);
        QVERIFY(qAbs(xs[size_t(caption + 2)] - (0.75 + 4.5 + 0.01)) < 1e-9);
        QVERIFY(qAbs(xs[size_t(caption + 3)] - (0.75 + 5.5 + 0.01)) < 1e-9);
        bool thick = false;
        for (const DrawOp &op : first.ops)
            thick = thick
                || (op.kind == DrawOp::Kind::Line && op.pen == 2 && qAbs(op.x - 0.65) < 1e-9
                    && qAbs(op.x2 - (8.5 - 0.5 + 0.1)) < 1e-9);
        QVERIFY(thick);
    }

    // Columns wider than the page are narrowed in proportion to fit inside
    // the margins, and the window's warning says so beforehand.
    void widerThanThePage_data()
    {
        QTest::addColumn<QStringList>("widths");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("narrowed");
        // Letter paper with 0.5 margins leaves 7.5 inches in portrait and 10 in landscape. Rows
        // sum to 7.5, 9, 9, 12, and 4 + 3 + 1 = 8, the missing width counting 1.
        QTest::newRow("fits exactly") << QStringList { "3.5", "2.0", "2.0" } << 0 << false;
        QTest::newRow("too wide in portrait") << QStringList { "4.0", "3.0", "2.0" } << 0 << true;
        QTest::newRow("the same fits in landscape") << QStringList { "4.0", "3.0", "2.0" } << 1 << false;
        QTest::newRow("too wide in landscape") << QStringList { "5.0", "4.0", "3.0" } << 1 << true;
        QTest::newRow("a missing width counts 1 inch") << QStringList { "4.0", "3.0" } << 0 << true;
    }
    void widerThanThePage()
    {
        QFETCH(QStringList, widths);
        QFETCH(int, orientation);
        QFETCH(bool, narrowed);
        postSong({ { "TITLE", "Amazing Grace" }, { "AUTHOR", "John Newton" }, { "TIMESUSED", 4 } });
        auto songs = *dmSongs()->NewSongsTable();
        TListReport t = songTemplate("Wide", { "TITLE", "AUTHOR", "TIMESUSED" }, widths);
        t.orientation = orientation;
        Settings::ListReport page; // margins 0.5
        const QSizeF letter(8.5, 11);
        // The warning is computed from the template alone, before any rows are read, and is
        // non-empty exactly when the layout narrows.
        const QString warning = ListReportWidthWarning(t, page, letter);
        QCOMPARE(!warning.isEmpty(), narrowed);
        auto rows = ReadListReportRows(*songs, ListReportKind::Songs, t);
        QVERIFY(rows.ok());
        ListReportLayout layout(Settings::DefaultReport(), page, QString(), t, *rows);
        ReportCanvas canvas;
        canvas.setPaperSize(letter);
        auto snapshot = canvas.generate(layout, t.title);
        QVERIFY(snapshot.ok());
        const ReportPage &first = snapshot->pages.at(0);
        const double right = first.size.width() - 0.5;
        // Every caption and value is there, and starts where its column
        // starts: the widths scaled by one factor from the section left.
        const double needed = ListReportColumnsWidth(t);
        // Example: 9 inches in portrait gives 7.5 / 9 ≈ 0.833, so Author starts at 0.5 + 4.0 ×
        // 0.833 + 0.01 ≈ 3.843.
        const double scale = narrowed ? (right - 0.5) / needed : 1.0;
        double left = 0.5;
        for (int c = 0; c < 3; ++c) {
            const QString caption = QStringList { "Title", "Author", "Times Used" }.at(c);
            // A caption wider than its narrowed column is cut at its end.
            const DrawOp *op = nullptr;
            for (const DrawOp &o : first.ops)
                if (!op && o.kind == DrawOp::Kind::Text && o.text.size() >= 4 && caption.startsWith(o.text))
                    op = &o;
            QVERIFY2(op, qPrintable(caption));
            QVERIFY2(qAbs(op->x - (left + 0.01)) < 1e-6,
                qPrintable(QStringLiteral("%1 at %2").arg(caption).arg(op->x)));
            // Captions must end inside the right margin; other text, checked below, may reach 0.1
            // inch past it.
            QVERIFY(op->x + op->w <= right + 1e-6);
            left += ListReportWidth(widths.value(c)) * scale;
        }
        QVERIFY(FindText(first, QStringLiteral("4")));
        for (const DrawOp &op : first.ops)
            if (op.kind == DrawOp::Kind::Text && !op.text.startsWith(QStringLiteral("Page")))
                QVERIFY2(op.x + op.w <= right + 0.1 + 1e-6, qPrintable(op.text));
    }

    void landscapeAndPages()
    {
        for (int i = 0; i < 120; ++i)
            postSong({ { "TITLE", QStringLiteral("Song %1").arg(i, 3, 10, QLatin1Char('0')) } });
        auto songs = *dmSongs()->NewSongsTable();
        TListReport t = songTemplate("Long", { "TITLE" }, { "3" }, "Title");
        t.orientation = 1;
        auto rows = ReadListReportRows(*songs, ListReportKind::Songs, t);
        QVERIFY(rows.ok());
        ListReportLayout layout(Settings::DefaultReport(), Settings::ListReport(), QString(), t, *rows);
        ReportCanvas canvas;
        auto snapshot = canvas.generate(layout, t.title);
        QVERIFY(snapshot.ok());
        // 120 rows need at least three landscape pages, each 11 × 8.5 inches.
        QVERIFY(snapshot->pages.size() >= 3);
        int songCount = 0;
        for (const ReportPage &page : snapshot->pages) {
            QCOMPARE(page.size, QSizeF(11, 8.5));
            int captions = 0;
            for (const DrawOp &op : page.ops) {
                // Counts across every op kind. The total of 120 shows each song is drawn once over
                // all pages.
                songCount += op.text.startsWith(QStringLiteral("Song "));
                captions += op.text == QStringLiteral("Title");
                // The body stays above the footer band.
                if (op.kind == DrawOp::Kind::Text && op.text.startsWith(QStringLiteral("Song ")))
                    QVERIFY(op.y <= 8.5 - 0.5 - 0.5 + 1e-9);
            }
            // The caption row repeats once on every page.
            QCOMPARE(captions, 1);
        }
        QCOMPARE(songCount, 120);
    }

    // Deleting a template takes the filters of the ones after it along.
    void filtersMoveUpWithTheirTemplates()
    {
        // The filters module must exist, because every step below saves or loads through it.
        TdmFilters *filters = filtersModule();
        QVERIFY(filters);
        const auto condition = [](const char *title) {
            return FilterCondition::leaf(
                "TITLE", FilterCondition::Operator::Equal, QString::fromLatin1(title))
                .toJson();
        };
        // Filters are keyed by kind and zero-based template index. The TeamReport1 entry checks
        // that moving song filters leaves other kinds alone.
        QVERIFY(filters->SaveFilter("SongReport0", condition("A")).ok());
        QVERIFY(filters->SaveFilter("SongReport1", condition("B")).ok());
        QVERIFY(filters->SaveFilter("SongReport2", condition("C")).ok());
        QVERIFY(filters->SaveFilter("TeamReport1", condition("T")).ok());
        // Deleting template 0 of 3 moves filters 1 and 2 down to 0 and 1 and leaves slot 2 holding
        // an empty condition.
        QVERIFY(MoveListReportFiltersUp(ListReportKind::Songs, 0, 3).ok());
        QCOMPARE(filters->LoadFilter("SongReport0"), condition("B"));
        QCOMPARE(filters->LoadFilter("SongReport1"), condition("C"));
        auto last = FilterCondition::fromJson(filters->LoadFilter("SongReport2"));
        QVERIFY(last.ok() && last->isEmpty());
        QCOMPARE(filters->LoadFilter("TeamReport1"), condition("T"));
    }

    // klcli's way: the stored template by name, its saved filter applied.
    void madeFromTheStoredTemplate()
    {
        postSong({ { "TITLE", "Kept" }, { "ACTIVE", true } });
        postSong({ { "TITLE", "Dropped" }, { "ACTIVE", false } });
        IniFile ini;
        // The templates go to the settings file that MakeListReport reads, so it must be loaded,
        // changed and saved back to disk.
        QVERIFY(ini.load(appGlobals().settingsPath).ok());
        WriteListReportTemplates(ini, ListReportKind::Songs,
            { songTemplate("Other", { "AUTHOR" }, { "1" }), songTemplate("Active", { "TITLE" }, { "2" }) }, 0,
            0);
        QVERIFY(ini.save(appGlobals().settingsPath).ok());
        // Active is template index 1, so its filter is saved as SongReport1 and keeps only active
        // songs.
        QVERIFY(filtersModule()
                    ->SaveFilter("SongReport1",
                        FilterCondition::leaf("ACTIVE", FilterCondition::Operator::Equal, true).toJson())
                    .ok());
        // Looks the template up by name, applies its saved filter and lays the report out on
        // letter paper.
        auto snapshot = MakeListReport(ListReportKind::Songs, "Active", QSizeF(8.5, 11));
        QVERIFY2(snapshot.ok(), qPrintable(snapshot.message()));
        QStringList texts;
        for (const DrawOp &op : snapshot->pages.at(0).ops)
            texts << op.text;
        QVERIFY(texts.contains("Kept"));
        QVERIFY(!texts.contains("Dropped"));
        QVERIFY(texts.contains("Active title"));

        // No team templates were written, so the same name fails with NotFound and a message
        // quoting the name.
        auto missing = MakeListReport(ListReportKind::Team, "Active", QSizeF(8.5, 11));
        QVERIFY(!missing.ok());
        QCOMPARE(missing.error().code, Error::Code::NotFound);
        QCOMPARE(missing.message(), QStringLiteral("There is no team report template named \"Active\"."));
    }
};

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_MAIN(TestListReports)
#include "tst_listreportdata.moc"
