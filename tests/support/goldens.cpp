/*
 * Helpers for the report tests: golden text files under tests/data/reports, compared line by line
 * or rewritten on request, PDF inspection through pdftotext and pdfinfo, and lookups of text draw
 * operations on a page.
 */
#include "support/goldens.h"

#include "support/testsupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <ctime>

void UseUtcForGoldens()
{
    // tzset() makes this process's C time functions use the new TZ at once.
    qputenv("TZ", "UTC");
    tzset();
}

QString goldenPath(const QString &name)
{
    return testDataDir() + QStringLiteral("/reports/") + name + QStringLiteral(".golden");
}

void compareGoldenText(const QByteArray &actual, const QString &name)
{
    QFile file(goldenPath(name));
    // Any nonzero KL_UPDATE_GOLDEN rewrites the golden with the output and skips the comparison.
    if (qEnvironmentVariableIntValue("KL_UPDATE_GOLDEN")) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(actual);
        return;
    }
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QList<QByteArray> expected = file.readAll().split('\n');
    const QList<QByteArray> got = actual.split('\n');
    // Comparing line by line makes a failure show the first line that differs; the line count is
    // checked last.
    for (qsizetype i = 0; i < std::min(expected.size(), got.size()); ++i)
        QCOMPARE(QString::fromUtf8(got.at(i)), QString::fromUtf8(expected.at(i)));
    QCOMPARE(got.size(), expected.size());
}

void compareGolden(const reports::ReportSnapshot &snapshot, const QString &name)
{
    compareGoldenText(reports::SnapshotText(snapshot, 2), name);
}

QString PdfText(const QString &pdfFile)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdfFile, QStringLiteral("-") });
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext failed: %1>").arg(QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

QList<QSizeF> PdfPageSizes(const QString &pdfFile)
{
    QProcess p;
    // -l 100000 makes pdfinfo report every page of any realistic document.
    p.start(QStringLiteral("pdfinfo"),
        { QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("100000"),
            pdfFile });
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    QList<QSizeF> sizes;
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression sizeLine(
        QStringLiteral("^Page\\s+\\d+\\s+size:\\s+([\\d.]+) x ([\\d.]+) pts"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression rotLine(
        QStringLiteral("^Page\\s+\\d+\\s+rot:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    for (auto m = sizeLine.globalMatch(info); m.hasNext();) {
        const auto found = m.next();
        // Points to inches: 612 x 792 pts gives 8.5 x 11.
        sizes.append(QSizeF(found.captured(1).toDouble() / 72, found.captured(2).toDouble() / 72));
    }
    qsizetype page = 0;
    for (auto m = rotLine.globalMatch(info); m.hasNext() && page < sizes.size(); ++page)
        if (m.next().captured(1).toInt() % 180 == 90)
            sizes[page] = sizes[page].transposed();
    return sizes;
}

QStringList PageTexts(const reports::ReportPage &page)
{
    QStringList list;
    for (const reports::DrawOp &op : page.ops)
        if (op.kind == reports::DrawOp::Kind::Text)
            list << op.text;
    return list;
}

// The first text op with that exact text; the pointer lives only as long as page does, and it is
// null when no op matches.
const reports::DrawOp *FindText(const reports::ReportPage &page, const QString &text)
{
    for (const reports::DrawOp &op : page.ops)
        if (op.kind == reports::DrawOp::Kind::Text && op.text == text)
            return &op;
    return nullptr;
}
