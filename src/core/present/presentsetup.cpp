/*
 * Helpers for the presentation setup: reading numbers typed as text, captions and list positions
 * of monitors, the Media folder of a dataset folder, comparing and copying files into folders, and
 * turning slide shows into PDF with a headless soffice process. The conversion path is FindSoffice
 * for the program, SlideShowNeedsConversion to decide, then ConvertToPdf, which builds its command
 * line with SofficeArguments. SlideFitRect places a converted page inside a screen area. The
 * functions share no state.
 */
#include "core/present/presentsetup.h"

#include "core/shell/filewrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

// The text is trimmed, so " 12 " gives 12; empty text or "12a" gives fallback.
int NumberFromText(const QString &text, int fallback)
{
    bool isNumber = false;
    const int value = text.trimmed().toInt(&isNumber);
    return isNumber ? value : fallback;
}

QString MonitorCaption(int index, bool primary)
{
    return primary ? u"Primary"_s : u"Secondary (%1)"_s.arg(index);
}

// A negative or too large number picks the last entry; with count 0 this gives -1.
int MonitorListIndex(int monitorNr, int count)
{
    if (monitorNr >= 0 && monitorNr < count)
        return monitorNr;
    return count - 1;
}

QString MediaFolder(const QString &datasetFolder)
{
    // An empty dataset folder gives an empty path rather than a relative "Media".
    if (datasetFolder.isEmpty())
        return {};
    return QDir(datasetFolder).filePath(u"Media"_s);
}

namespace {

// The canonical form where the path exists, else the cleaned absolute one.
QString comparablePath(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist; where it exists, links are
    // resolved, so two spellings of one folder compare equal.
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

bool FileLiesInFolder(const QString &file, const QString &folder)
{
    if (file.isEmpty() || folder.isEmpty())
        return false;
    // Only the file's own folder is compared, so a file in a subfolder of folder gives false.
    const QString fileFolder = comparablePath(QFileInfo(file).absolutePath());
    return fileFolder == comparablePath(folder);
}

Result<QString> CopyFileIntoFolder(const QString &file, const QString &folder)
{
    const QFileInfo source(file);
    const QString target = QDir(folder).filePath(source.fileName());
    auto failure = [&](const QString &reason) {
        return Error(Error::Code::File,
            u"Unable to copy %1 to %2\r\n%3"_s.arg(
                QDir::toNativeSeparators(file), QDir::toNativeSeparators(folder), reason));
    };
    if (!source.isFile())
        return failure(u"The file does not exist."_s);
    // The source already is the target: copying would replace the file with itself.
    if (comparablePath(file) == comparablePath(target))
        return target;
    if (!QDir().mkpath(folder))
        return failure(u"The folder cannot be created."_s);

    if (Status copied = CopyFileReplacing(file, target); !copied.ok())
        return failure(copied.message());
    return target;
}

namespace {

const QStringList &convertedSuffixes()
{
    static const QStringList suffixes { u"ppt"_s, u"pptx"_s, u"pps"_s, u"ppsx"_s, u"odp"_s };
    return suffixes;
}

} // namespace

bool SlideShowNeedsConversion(const QString &file)
{
    // The suffix is lower-cased first, so "Talk.PPTX" matches; a PDF needs no conversion and gives
    // false.
    return convertedSuffixes().contains(QFileInfo(file).suffix().toLower());
}

QStringList SlideShowFilePatterns()
{
    QStringList patterns { u"*.pdf"_s };
    for (const QString &suffix : convertedSuffixes())
        patterns << u"*."_s + suffix;
    return patterns;
}

QString FindSoffice(const QString &pathValue)
{
    // The list separator is ";" on Windows and ":" elsewhere.
    QStringList folders = pathValue.split(QDir::listSeparator(), Qt::SkipEmptyParts);
    // An empty list would make Qt search the process's own PATH instead.
    if (folders.isEmpty())
        return {};
    return QStandardPaths::findExecutable(u"soffice"_s, folders);
}

QStringList SofficeArguments(const QString &file, const QString &outDir)
{
    return { u"--headless"_s, u"--convert-to"_s, u"pdf"_s, u"--outdir"_s, QDir::toNativeSeparators(outDir),
        QDir::toNativeSeparators(file) };
}

Result<QString> ConvertToPdf(
    const QString &soffice, const QString &file, const QString &outDir, std::chrono::milliseconds timeLimit)
{
    // The PDF is named by the complete base name, so "a.b.pptx" gives "a.b.pdf". It is removed
    // first so that a PDF left from an earlier run cannot pass the check below.
    const QString pdf = QDir(outDir).filePath(QFileInfo(file).completeBaseName() + u".pdf"_s);
    QFile::remove(pdf);
    QProcess process;
    process.setProgram(soffice);
    process.setArguments(SofficeArguments(file, outDir));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    if (!process.waitForStarted())
        return Error(Error::Code::File, u"LibreOffice could not be started: "_s + process.errorString());
    // After the time limit the process is killed and waited for, so it has ended before the
    // QProcess is destroyed.
    if (!process.waitForFinished(int(timeLimit.count()))) {
        process.kill();
        process.waitForFinished();
        return Error(Error::Code::File,
            u"LibreOffice did not finish converting the file within %1 seconds."_s.arg(
                std::chrono::duration_cast<std::chrono::seconds>(timeLimit).count()));
    }
    // A crash, a nonzero exit code or a missing PDF each count as failure; the merged output, when
    // any, is added to the message.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || !QFileInfo(pdf).isFile()) {
        const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
        return Error(Error::Code::File,
            u"LibreOffice could not convert the file to PDF."_s
                + (output.isEmpty() ? QString() : u"\r\n"_s + output));
    }
    return pdf;
}

QRect SlideFitRect(const QSizeF &pageSize, const QRect &area)
{
    if (pageSize.width() <= 0 || pageSize.height() <= 0 || area.isEmpty())
        return {};
    // The smaller ratio keeps the page's shape: a page of 800 by 600 in an area of 1920 by 1080
    // scales by min(2.4, 1.8) = 1.8 to 1440 by 1080, placed 240 pixels from the left.
    const double scale = std::min(area.width() / pageSize.width(), area.height() / pageSize.height());
    // The min keeps rounding from pushing a side past the area.
    const int w = std::min(area.width(), int(std::lround(pageSize.width() * scale)));
    const int h = std::min(area.height(), int(std::lround(pageSize.height() * scale)));
    return { area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2, w, h };
}
