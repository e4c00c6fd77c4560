/*
 * Tests the presentation viewer in three layers: the pure helpers (the soffice argument list,
 * which file names need conversion, the fit rectangle), the two-slot viewer that opens PDFs or
 * converts presentations through a soffice found on a search path, and the full-screen show window
 * on the configured monitor. Each test gets a fresh TestHome with the core started, a
 * MessageRecorder, a three-page PDF and a shown viewer, and cleanup drops them in reverse order.
 * main describes two offscreen screens in a JSON file before QApplication exists, so the show can
 * be checked on a second monitor.
 */
#include "ui/present/slideviewer.h"

#include "core/present/presentsetup.h"
#include "core/shell/settings.h"

#include "support/testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A portrait PDF of pages pages, each a white page with its number.
bool writePdf(const QString &path, int pages)
{
    // At 72 dpi one device unit is one point, so A4 is 595 x 842 units, which is the rectangle the
    // page number is centred in below.
    QPdfWriter writer(path);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    writer.setResolution(72);
    QPainter painter(&writer);
    // The painter is inactive when the writer could not start the file, for example when the path
    // cannot be written.
    if (!painter.isActive())
        return false;
    for (int i = 1; i <= pages; ++i) {
        // The writer starts with one page, so a new page is added only from the second number on;
        // the file then holds exactly `pages` pages.
        if (i > 1)
            writer.newPage();
        QFont font = painter.font();
        font.setPointSize(120);
        painter.setFont(font);
        painter.drawText(QRect(0, 0, 595, 842), Qt::AlignCenter, QString::number(i));
    }
    return true;
}

// Returns false on an open failure or a short write; `executable` adds the owner's execute bits,
// which the shell scripts standing in for soffice need before they can be run.
bool writeFile(const QString &path, const QByteArray &content, bool executable = false)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return false;
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return true;
}

} // namespace

class TestSlideViewer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    // Collects the messages the viewer reports, so tests can check what the user was told.
    std::unique_ptr<MessageRecorder> m_said;
    std::unique_ptr<TPowerPointViewer> m_viewer;
    // Path of the three-page PDF that init writes into the test home.
    QString m_pdf;

    // Looks a widget up by object name and warns with that name when none is found, so a failing
    // test shows which name was missing.
    template <typename T> T *child(const QString &name) const
    {
        T *w = m_viewer->findChild<T *>(name);
        if (!w)
            qWarning("no child %s", qPrintable(name));
        return w;
    }
    bool enabled(const QString &name) const { return child<QPushButton>(name)->isEnabled(); }
    QString caption() const { return child<QLabel>(u"slideCaption"_s)->text(); }
    void click(const QString &name) { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }

private slots:
    // The viewer is shown and its window exposure awaited, so that button clicks, key clicks and
    // grabs reach a mapped window.
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_home->startCore();
        m_said = std::make_unique<MessageRecorder>();
        m_pdf = m_home->path() + u"/three.pdf"_s;
        QVERIFY(writePdf(m_pdf, 3));
        m_viewer = std::make_unique<TPowerPointViewer>();
        m_viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_viewer.get()));
    }
    void cleanup()
    {
        m_viewer.reset();
        m_said.reset();
        m_home.reset();
    }

    // FindSoffice with an empty search path finds nothing and returns an empty string.
    void pureRules()
    {
        QCOMPARE(SofficeArguments(u"/talks/easter.pptx"_s, u"/tmp/conv"_s),
            (QStringList { u"--headless"_s, u"--convert-to"_s, u"pdf"_s, u"--outdir"_s, u"/tmp/conv"_s,
                u"/talks/easter.pptx"_s }));
        // The suffix check ignores case ("a.PPTX" counts) and looks only at the last suffix:
        // "a.ppt.pdf" is a PDF, and a bare "pptx" has no suffix at all.
        for (const QString &name : { u"a.ppt"_s, u"a.PPTX"_s, u"a.pps"_s, u"a.ppsx"_s, u"a.odp"_s })
            QVERIFY2(SlideShowNeedsConversion(name), qPrintable(name));
        for (const QString &name : { u"a.pdf"_s, u"a.txt"_s, u"pptx"_s, u"a.ppt.pdf"_s })
            QVERIFY2(!SlideShowNeedsConversion(name), qPrintable(name));
        QCOMPARE(FindSoffice(QString()), QString());
    }

    // The page is scaled by the smaller of the two ratios and centred in the area. Example: 100 x
    // 200 in 1000 x 1000 scales by min(10, 5) = 5 to 500 x 1000, left at (1000 - 500) / 2 = 250.
    // An area offset to x 1280 keeps its offset: 1 x 1 in 400 x 200 gives 200 x 200 at 1280 + 100
    // = 1380. An empty page or area gives a null rect.
    void fitRect_data()
    {
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("portrait in square")
            << QSizeF(100, 200) << QRect(0, 0, 1000, 1000) << QRect(250, 0, 500, 1000);
        QTest::newRow("landscape in square")
            << QSizeF(200, 100) << QRect(0, 0, 1000, 1000) << QRect(0, 250, 1000, 500);
        QTest::newRow("same shape") << QSizeF(4, 3) << QRect(0, 0, 800, 600) << QRect(0, 0, 800, 600);
        QTest::newRow("offset area") << QSizeF(1, 1) << QRect(1280, 0, 400, 200) << QRect(1380, 0, 200, 200);
        QTest::newRow("empty page") << QSizeF(0, 10) << QRect(0, 0, 100, 100) << QRect();
        QTest::newRow("empty area") << QSizeF(10, 10) << QRect() << QRect();
    }
    void fitRect()
    {
        QFETCH(QSizeF, page);
        QFETCH(QRect, area);
        QFETCH(QRect, expected);
        QCOMPARE(SlideFitRect(page, area), expected);
    }

    // A PDF opens in its slot; the show runs on the projection monitor (the
    // second screen here), steps with the buttons and the keys, keeps to the
    // first and last pages, and Escape ends it.
    void pdfShowOnSecondScreen()
    {
        // The two screens come from main's offscreen configuration; monitorNr counts from 0, so 1
        // is the second screen.
        QCOMPARE(QGuiApplication::screens().size(), 2);
        settings().presentation.monitorNr = 1;
        QCOMPARE(m_viewer->windowTitle(), u"PowerPoint Viewer"_s);
        QVERIFY(enabled(u"browse1"_s) && enabled(u"browse2"_s));
        for (const QString &name :
            { u"file1"_s, u"close1"_s, u"file2"_s, u"close2"_s, u"previous"_s, u"next"_s })
            QVERIFY2(!enabled(name), qPrintable(name));

        // An opened slot locks its own Browse button and frees its Show and Close buttons and the
        // other slot's Browse; Previous and Next stay off until a show is running.
        QVERIFY(m_viewer->openFile(0, m_pdf));
        QCOMPARE(child<QLineEdit>(u"path1"_s)->text(), QDir::toNativeSeparators(m_pdf));
        QVERIFY(!enabled(u"browse1"_s));
        QVERIFY(enabled(u"file1"_s) && enabled(u"close1"_s) && enabled(u"browse2"_s));
        QVERIFY(!enabled(u"previous"_s) && !enabled(u"next"_s) && !enabled(u"file2"_s));
        QCOMPARE(caption(), QString());

        click(u"file1"_s);
        TSlideShowWindow *show = m_viewer->showWindow(0);
        QVERIFY(show);
        QVERIFY(QTest::qWaitForWindowExposed(show));
        QScreen *second = QGuiApplication::screens().at(1);
        QCOMPARE(show->screen(), second);
        // The show covers the whole geometry of the chosen screen, without a frame.
        QCOMPARE(show->geometry(), second->geometry());
        QVERIFY(show->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(enabled(u"previous"_s) && enabled(u"next"_s));
        QCOMPARE(caption(), u"Slide 1 of 3"_s);

        // The page fills the height, centred, black on both sides.
        const QImage shot = show->grab().toImage();
        // The portrait page on the 1024 x 768 screen fits the height: about 768 * 595 / 842 = 543
        // pixels wide, which leaves roughly 240 black pixels on each side, while the top centre is
        // on the white page.
        QCOMPARE(shot.pixelColor(5, shot.height() / 2), QColor(Qt::black));
        QCOMPARE(shot.pixelColor(shot.width() / 2, 5), QColor(Qt::white));

        // Next from slide 2 reaches 3, and the two further clicks stay on 3: stepping stops at the
        // last page.
        click(u"next"_s);
        QCOMPARE(caption(), u"Slide 2 of 3"_s);
        click(u"next"_s);
        click(u"next"_s);
        QCOMPARE(caption(), u"Slide 3 of 3"_s);
        click(u"previous"_s);
        QCOMPARE(caption(), u"Slide 2 of 3"_s);

        // Traced from slide 2: Left gives 1, PageUp stays on 1, Space gives 2, PageDown gives 3,
        // Right stays on 3, and PageUp gives 2.
        const QList<std::pair<Qt::Key, int>> keys { { Qt::Key_Left, 1 }, { Qt::Key_PageUp, 1 },
            { Qt::Key_Space, 2 }, { Qt::Key_PageDown, 3 }, { Qt::Key_Right, 3 }, { Qt::Key_PageUp, 2 } };
        for (const auto &[key, slide] : keys) {
            QTest::keyClick(show, key);
            QCOMPARE(caption(), u"Slide %1 of 3"_s.arg(slide));
        }

        QTest::keyClick(show, Qt::Key_Escape);
        // The show window goes away asynchronously, so the check is retried until it holds.
        QTRY_VERIFY(!m_viewer->showWindow(0));
        QCOMPARE(m_viewer->activeSlot(), -1);
        QVERIFY(!enabled(u"previous"_s) && !enabled(u"next"_s));
        QVERIFY(enabled(u"file1"_s));
        QCOMPARE(caption(), QString());
    }

    // On the viewer's own monitor the show must not take the viewer out of
    // reach: the viewer keeps the keys and Esc there ends the show. On
    // another monitor the show takes the keys, and its own Esc ends it.
    void showOnTheViewersMonitor_data()
    {
        QTest::addColumn<int>("monitor");
        QTest::newRow("one monitor for both") << 0;
        QTest::newRow("projector") << 1;
    }
    void showOnTheViewersMonitor()
    {
        QFETCH(int, monitor);
        settings().presentation.monitorNr = monitor;
        // The viewer is placed on the first screen, so with monitor 0 the show and the viewer
        // share one screen.
        m_viewer->move(QGuiApplication::screens().at(0)->geometry().topLeft() + QPoint(40, 40));
        QVERIFY(m_viewer->openFile(0, m_pdf));
        click(u"file1"_s);
        TSlideShowWindow *show = m_viewer->showWindow(0);
        QVERIFY(show);
        QVERIFY(QTest::qWaitForWindowExposed(show));
        // The cast gives the conditional operator one pointer type; on a shared monitor the viewer
        // keeps the keyboard, otherwise the show window takes it.
        QWidget *keys = monitor == 0 ? static_cast<QWidget *>(m_viewer.get()) : show;
        QTRY_COMPARE(QApplication::activeWindow(), keys);
        QTest::keyClick(keys, Qt::Key_Escape);
        QTRY_VERIFY(!m_viewer->showWindow(0));
        QCOMPARE(m_viewer->activeSlot(), -1);
        QVERIFY(m_viewer->isVisible());
        // Esc with no show running leaves the viewer open.
        QTest::keyClick(m_viewer.get(), Qt::Key_Escape);
        QVERIFY(m_viewer->isVisible());
    }

    // Closing the presentation whose show is running hands over to the
    // other slot's presentation first.
    void closeSwitchesToTheOtherSlot()
    {
        // The second file has only 2 pages, so "Slide 1 of 2" shows that the running show moved to
        // slot 1.
        const QString two = m_home->path() + u"/two.pdf"_s;
        QVERIFY(writePdf(two, 2));
        QVERIFY(m_viewer->openFile(0, m_pdf));
        QVERIFY(m_viewer->openFile(1, two));
        click(u"file1"_s);
        QCOMPARE(m_viewer->activeSlot(), 0);
        click(u"close1"_s);
        QTRY_VERIFY(!m_viewer->showWindow(0));
        QCOMPARE(m_viewer->activeSlot(), 1);
        QVERIFY(m_viewer->showWindow(1));
        QCOMPARE(caption(), u"Slide 1 of 2"_s);
        QCOMPARE(child<QLineEdit>(u"path1"_s)->text(), QString());
        QVERIFY(enabled(u"browse1"_s) && !enabled(u"file1"_s) && !enabled(u"close1"_s));
        click(u"close2"_s);
        QTRY_VERIFY(!m_viewer->showWindow(1));
        QCOMPARE(m_viewer->activeSlot(), -1);
        QVERIFY(!enabled(u"next"_s));
    }

    void filesThatCannotBeShown_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not a PDF") << "notes.pdf" << QByteArray("plain text") << "not a PDF";
        // An empty name writes nothing, so the test opens a gone.pdf that does not exist.
        QTest::newRow("missing") << "" << QByteArray() << "not found";
        QTest::newRow("presentation without LibreOffice")
            << "easter.pptx" << QByteArray("PK") << "LibreOffice is needed";
    }
    void filesThatCannotBeShown()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        // A search path without soffice on it.
        m_viewer->setSofficeSearchPath(m_home->newFolder(u"bin"_s));
        QString file = m_home->path() + u"/gone.pdf"_s;
        if (!name.isEmpty()) {
            file = m_home->path() + u"/"_s + name;
            QVERIFY(writeFile(file, content));
        }
        QVERIFY(!m_viewer->openFile(0, file));
        QCOMPARE(m_said->messages.size(), 1);
        // Every failure message starts with the same heading and a CRLF, and the reason follows
        // it.
        QVERIFY(m_said->messages.first().startsWith(u"Unable to open presentation file\r\n"_s));
        QVERIFY2(m_said->messages.first().contains(reason), qPrintable(m_said->messages.first()));
        QCOMPARE(child<QLineEdit>(u"path1"_s)->text(), QString());
        QVERIFY(enabled(u"browse1"_s) && !enabled(u"file1"_s));
        // PDF files still work without it.
        QVERIFY(m_viewer->openFile(0, m_pdf));
    }

    // A presentation goes through soffice on the search path with the
    // converter's arguments; a converter that hangs is stopped.
    void conversion()
    {
        // The fake soffice logs one argument per line, takes the base name of its sixth argument
        // (the input file) without its suffix, and copies the three-page test PDF into the folder
        // given as its fifth argument (the output folder).
        const QString bin = m_home->newFolder(u"bin"_s);
        const QString argsLog = m_home->path() + u"/args.txt"_s;
        // Stands in for LibreOffice: logs its arguments and "converts" by
        // copying the test PDF to outdir/<name>.pdf.
        const QByteArray script = "#!/bin/sh\n"
                                  "printf '%s\\n' \"$@\" > '"
            + argsLog.toUtf8() + "'\n" + "base=$(basename \"$6\")\ncp '" + m_pdf.toUtf8()
            + "' \"$5/${base%.*}.pdf\"\n";
        QVERIFY(writeFile(bin + u"/soffice"_s, script, true));
        // The search path is colon-separated; the missing "none" entry is skipped and the first
        // folder that holds soffice wins.
        QCOMPARE(FindSoffice(m_home->path() + u"/none:"_s + bin), bin + u"/soffice"_s);

        const QString talk = m_home->path() + u"/easter.odp"_s;
        QVERIFY(writeFile(talk, "slides"));
        m_viewer->setSofficeSearchPath(bin);
        QVERIFY2(m_viewer->openFile(0, talk), qPrintable(m_said->messages.join(u'|')));
        QCOMPARE(child<QLineEdit>(u"path1"_s)->text(), QDir::toNativeSeparators(talk));
        QFile logged(argsLog);
        QVERIFY(logged.open(QIODevice::ReadOnly));
        const QStringList args = QString::fromUtf8(logged.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(
            args.mid(0, 4), (QStringList { u"--headless"_s, u"--convert-to"_s, u"pdf"_s, u"--outdir"_s }));
        // Index 4 holds a temporary output folder and is not checked; index 5 must be the
        // presentation itself.
        QCOMPARE(args.value(5), talk);
        click(u"file1"_s);
        QCOMPARE(caption(), u"Slide 1 of 3"_s);

        // This script sleeps for 30 seconds, so the 300 ms limit passed to ConvertToPdf runs out
        // and the conversion reports that it did not finish.
        const QString hanging = m_home->newFolder(u"slow"_s) + u"/soffice"_s;
        QVERIFY(writeFile(hanging, "#!/bin/sh\nexec sleep 30\n", true));
        QTemporaryDir out;
        const Result<QString> made = ConvertToPdf(hanging, talk, out.path(), std::chrono::milliseconds(300));
        QVERIFY(!made.ok());
        QVERIFY(made.message().contains(u"did not finish"_s));
    }
};

int main(int argc, char **argv)
{
    // Two side-by-side offscreen screens, the first one primary.
    QTemporaryDir config;
    // Screen "Projector" starts at x 1280, just right of the 1280-wide "Main" screen.
    const QString screens = config.path() + u"/screens.json"_s;
    {
        QFile f(screens);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(
            R"({"screens":[)"
            R"({"name":"Main","x":0,"y":0,"width":1280,"height":800,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},)"
            R"({"name":"Projector","x":1280,"y":0,"width":1024,"height":768,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1})"
            R"(]})");
    }
    // The platform plugin reads this variable when QApplication is built, so it must be set first.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.toLocal8Bit());
    QApplication app(argc, argv);
    TestSlideViewer test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_slideviewer.moc"
