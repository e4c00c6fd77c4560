/*
 * Tests WriteXlsxWorkbook: an XlsxTable gives headers, a row count and a callback that returns
 * each row's cells. The workbook is written to a temporary folder and its parts are read back with
 * the external unzip tool. The checks cover cell text and types, XML escaping, error codes on
 * failure, replacing an existing file, cutting long text, and leaving no stray files.
 */
#include "core/framework/xlsxexport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestXlsxExport : public QObject
{
    Q_OBJECT

private:
    // One part of the workbook (a zip archive), read back with unzip.
    static QString part(const QString &file, const QString &name)
    {
        QProcess unzip;
        unzip.start("unzip", { "-p", file, name });
        // Returns empty when unzip fails, takes more than 10 s, or lacks the named part, so the
        // callers' isEmpty checks catch all three.
        if (!unzip.waitForFinished(10000) || unzip.exitCode() != 0)
            return QString();
        return QString::fromUtf8(unzip.readAllStandardOutput());
    }

private slots:
    void writesHeadersAndValues()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("chords.xlsx");
        // The rows mix text, an integer, a boolean, a date and empty cells. The second row's text
        // starts with '=' and holds XML special characters; the third uses CR LF.
        const QList<QVariantList> rows = {
            { "Am7", 1, true, QDate(2024, 3, 1) },
            { "=1+1 & <b>", 5, false, QVariant() },
            { "line one\r\nline two", QVariant(), QVariant(), QVariant() },
        };
        XlsxTable table;
        table.headers = { "Chord", "Fret", "Active", "Introduced" };
        table.rowCount = rows.size();
        table.row = [&rows](int r) { return rows[r]; };
        const Status s = WriteXlsxWorkbook(file, table, "Chord Report");
        QVERIFY2(s.ok(), qPrintable(s.message()));

        const QString sheet = part(file, "xl/worksheets/sheet1.xml");
        QVERIFY2(!sheet.isEmpty(), "sheet1.xml missing");
        // The date must appear as 2024-03-01, and the CR LF in the third row must appear as a bare
        // \n.
        for (const char *text :
            { "Chord", "Fret", "Active", "Introduced", "Am7", "2024-03-01", "line one\nline two" })
            QVERIFY2(sheet.contains(QString::fromUtf8(text)), text);
        // Text that looks like a formula stays text, escaped for XML.
        QVERIFY(sheet.contains("=1+1 &amp; &lt;b&gt;"));
        // No <f> element means the '='-text was not written as a formula.
        QVERIFY(!sheet.contains("<f>"));
        // Numbers and booleans are numeric cells.
        QVERIFY(sheet.contains("<v>5</v>"));
        QVERIFY(sheet.contains("t=\"b\""));
        QVERIFY(part(file, "xl/workbook.xml").contains("Chord Report"));
        // Nothing left behind but the workbook.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "chords.xlsx" });
    }

    void failuresLeaveNothingBehind()
    {
        QTemporaryDir dir;
        XlsxTable table;
        table.headers = { "A" };
        // A folder that does not exist.
        Status s = WriteXlsxWorkbook(dir.filePath("missing/out.xlsx"), table);
        QVERIFY(!s.ok());
        QCOMPARE(s.error().code, Error::Code::File);
        // A name taken by a folder: the workbook cannot replace it, and the
        // half-written temporary file goes away.
        QVERIFY(QDir(dir.path()).mkpath("taken.xlsx/inside"));
        s = WriteXlsxWorkbook(dir.filePath("taken.xlsx"), table);
        QVERIFY(!s.ok());
        QCOMPARE(s.error().code, Error::Code::File);
        // The existing folder and its contents must survive, and the folder listing shows that no
        // temporary file was left.
        QVERIFY(QFileInfo(dir.filePath("taken.xlsx/inside")).isDir());
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList { "taken.xlsx" });
    }

    void replacesExistingFileAndCutsLongText()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("big.xlsx");
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("not a workbook");
        old.close();
        XlsxTable table;
        table.headers = { "Lyrics" };
        table.rowCount = 2000;
        const QString longText(40000, QLatin1Char('x'));
        table.row
            = [&](int r) { return QVariantList { r == 0 ? longText : QStringLiteral("row %1").arg(r) }; };
        // An existing file that is not a workbook is replaced. Writing must also succeed with a
        // sheet name that contains '/' and ':'.
        QVERIFY(WriteXlsxWorkbook(file, table, "bad/name:").ok());
        const QString sheet = part(file, "xl/worksheets/sheet1.xml");
        // Rows are indexed from 0, so "row 1999" is the last of the 2000 rows.
        QVERIFY(sheet.contains("row 1999"));
        // The 40000-character cell must be cut to exactly 32767 characters: a run of that length
        // is present, but a run of 32768 is not.
        QVERIFY(sheet.contains(QString(32767, QLatin1Char('x'))));
        QVERIFY(!sheet.contains(QString(32768, QLatin1Char('x'))));
    }
};

QTEST_GUILESS_MAIN(TestXlsxExport)
#include "tst_xlsxexport.moc"
