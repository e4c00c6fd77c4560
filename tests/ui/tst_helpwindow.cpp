/*
 * Checks the help window and the HTML help pages shipped beside the program. The static tests read
 * each page from the program folder as UTF-8 and use regular expressions to check its title, its
 * stylesheet link, its link back to the contents and its anchors. The window tests call
 * showHelpTopic and then inspect HelpWindow::instance(): the file its browser shows, its buttons,
 * its parent and its visibility. A UrlCatcher is registered for http, https and mailto in
 * initTestCase, so web links land in a list instead of the desktop. The window tests share the one
 * window that earlier tests leave open, so their order of declaration matters.
 */
#include "ui/shell/helpwindow.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>

using namespace Qt::StringLiterals;

// Receives the web links the help window hands to the desktop, so that no
// test starts a browser or reaches the network.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Holds each URL in the order it arrives; a test clears the list before it checks what one
    // click sent.
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this slot by name, so it must stay a slot called open to match the
    // "open" string given to setUrlHandler.
    void open(const QUrl &url) { urls << url; }
};

class TestHelpWindow : public QObject
{
    Q_OBJECT

private:
    // The trailing slash lets a bare file name be appended directly.
    static QString programFolder() { return QCoreApplication::applicationDirPath() + u'/'; }

    // Returns an empty string when the file cannot be opened, and then leaves validUtf8 untouched,
    // so callers treat an empty page as missing.
    static QString readPage(const QString &fileName, bool *validUtf8 = nullptr)
    {
        QFile file(programFolder() + fileName);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // The decoder keeps its state after the call, so hasError reports whether any byte
        // sequence in the whole file was invalid UTF-8.
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder(file.readAll());
        if (validUtf8)
            *validUtf8 = !decoder.hasError();
        return text;
    }

    static QString titleOf(const QString &html)
    {
        // A title that contains a tag does not match [^<]*, and a page without a title gives an
        // empty string after trimming.
        static const QRegularExpression re(u"<title>([^<]*)</title>"_s);
        return re.match(html).captured(1).trimmed();
    }

    static QStringList hrefsOf(const QString &html)
    {
        // Only double-quoted href values are found, in document order; single-quoted or unquoted
        // links are missed.
        static const QRegularExpression re(u"href=\"([^\"]*)\""_s);
        QStringList links;
        for (auto it = re.globalMatch(html); it.hasNext();)
            links << it.next().captured(1);
        return links;
    }

    static QStringList helpPagesInFolder()
    {
        // The pattern also matches the contents page, which the loops below either skip or count
        // as the page beyond the topics.
        return QDir(programFolder()).entryList({ u"help-*.html"_s }, QDir::Files, QDir::Name);
    }

    // fileName() drops the folder and the fragment, so "help-contents.html#managers" compares as
    // "help-contents.html".
    static QString shownFile(const HelpWindow *window) { return window->browser()->source().fileName(); }

    // Ampersands are removed before comparing, so a caption such as "&Back" matches "Back". The
    // first match is returned, or nullptr when no button has the caption.
    static QPushButton *button(HelpWindow *window, const QString &caption)
    {
        const auto buttons = window->findChildren<QPushButton *>();
        for (QPushButton *b : buttons)
            if (b->text().remove(u'&') == caption)
                return b;
        return nullptr;
    }

    UrlCatcher m_catcher;
    // Stays null until the first data row records the window. It becomes null again if the window
    // is destroyed.
    QPointer<HelpWindow> m_first;

private slots:
    void initTestCase()
    {
        for (const char *scheme : { "http", "https", "mailto" })
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_catcher, "open");
    }

    void cleanupTestCase()
    {
        // The handlers are removed here so that none keeps pointing at m_catcher after the test
        // object is gone.
        for (const char *scheme : { "http", "https", "mailto" })
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    void everyTopicHasPage_data()
    {
        QTest::addColumn<int>("topic");
        for (int topic : helpTopics())
            QTest::addRow("%d", topic) << topic;
    }

    // Each topic the program opens has a page with a title, the shared
    // stylesheet and a way back to the contents, and the contents link it.
    void everyTopicHasPage()
    {
        QFETCH(int, topic);
        bool utf8 = false;
        // utf8 starts false. Because the empty-page check comes first, a file that failed to open
        // fails that check instead.
        const QString page = readPage(helpPageFileName(topic), &utf8);
        QVERIFY2(!page.isEmpty(), qPrintable(helpPageFileName(topic) + u" is missing or empty"_s));
        QVERIFY(utf8);
        QVERIFY(page.contains(u"<meta charset=\"utf-8\">"_s));
        QVERIFY(!titleOf(page).isEmpty());
        QVERIFY(page.contains(u"<h1>"_s));
        QVERIFY(hrefsOf(page).contains(u"help.css"_s));
        QVERIFY(hrefsOf(page).contains(helpContentsFileName()));
        // The contents page must link to each topic page by its exact file name.
        QVERIFY(hrefsOf(readPage(helpContentsFileName())).contains(helpPageFileName(topic)));
    }

    void topicListAndShippedPagesAgree()
    {
        const QList<int> topics = helpTopics();
        // The set is smaller than the list only when a topic number appears twice.
        QCOMPARE(QSet<int>(topics.cbegin(), topics.cend()).size(), topics.size());
        QVERIFY(!titleOf(readPage(helpContentsFileName())).isEmpty());
        QVERIFY(QFileInfo::exists(programFolder() + u"help.css"_s));
        // A page without a topic number could never be opened from a window.
        for (const QString &file : helpPagesInFolder()) {
            if (file == helpContentsFileName())
                continue;
            bool ok = false;
            // Strips the 5 characters of "help-" and the 5 of ".html": "help-120.html" has 13
            // characters, so mid(5, 3) gives "120". A middle part that is not a number makes toInt
            // fail and fails the check.
            const int topic = file.mid(5, file.size() - 10).toInt(&ok);
            QVERIFY2(ok && topics.contains(topic), qPrintable(file));
        }
    }

    // Every link between pages names a shipped page, and an anchor in it.
    void localLinksResolve()
    {
        const QStringList pages = helpPagesInFolder();
        // There must be more pages than topics, because the contents page is in the list as well.
        QVERIFY(pages.size() > helpTopics().size());
        for (const QString &file : pages) {
            for (const QString &href : hrefsOf(readPage(file))) {
                const QUrl url(href);
                // Web and mail links are left out of this check; the window hands them to the
                // desktop instead.
                if (url.scheme() == u"http" || url.scheme() == u"https" || url.scheme() == u"mailto")
                    continue;
                // A link that holds only a fragment, such as "#top", has an empty path and points
                // into the same file.
                const QString target = url.path().isEmpty() ? file : url.path();
                const QString where = file + u" -> "_s + href;
                // The target must be a bare file name with no scheme and no subfolder, so that it
                // resolves inside the program folder.
                QVERIFY2(url.scheme().isEmpty() && !target.contains(u'/'), qPrintable(where));
                QVERIFY2(QFileInfo::exists(programFolder() + target), qPrintable(where));
                if (url.hasFragment()) {
                    const QString html = readPage(target);
                    // The anchor must appear as the literal text id="fragment" in the target page.
                    QVERIFY2(html.contains(u"id=\""_s + url.fragment() + u'"'), qPrintable(where));
                }
            }
        }
    }

    void showHelpTopicOpensPage_data()
    {
        QTest::addColumn<int>("topic");
        QTest::addColumn<QString>("file");
        QTest::newRow("song manager") << int(HelpTopic::SongManager) << u"help-120.html"_s;
        QTest::newRow("tutorial") << int(HelpTopic::Tutorial) << u"help-50.html"_s;
        QTest::newRow("support") << int(HelpTopic::Support) << u"help-40.html"_s;
        // An unknown topic, zero and a negative number all fall back to the contents page.
        QTest::newRow("unknown topic") << 9999 << helpContentsFileName();
        QTest::newRow("zero") << 0 << helpContentsFileName();
        QTest::newRow("negative") << -1 << helpContentsFileName();
    }

    // One window serves every request, showing the page of the topic.
    void showHelpTopicOpensPage()
    {
        QFETCH(int, topic);
        QFETCH(QString, file);
        showHelpTopic(topic);
        HelpWindow *window = HelpWindow::instance();
        QVERIFY(window);
        if (!m_first)
            m_first = window;
        // Every later row must get back the same object, not a new window.
        QCOMPARE(window, m_first.data());
        QVERIFY(window->isVisible());
        QVERIFY(!window->isModal());
        QCOMPARE(window->windowTitle(), u"Cantora Help"_s);
        QCOMPARE(shownFile(window), file);
        // The title the browser parsed must equal the <title> text that titleOf finds in the file.
        QCOMPARE(window->browser()->documentTitle(), titleOf(readPage(file)));
        // The window must appear exactly once among the top-level widgets.
        QCOMPARE(QApplication::topLevelWidgets().count(window), 1);
    }

    void showHelpContents()
    {
        showHelpTopic(HelpTopic::Transpose);
        ::showHelpContents();
        QCOMPARE(shownFile(HelpWindow::instance()), helpContentsFileName());
    }

    // Links move between pages inside the window, Back and Forward follow the
    // history, Home returns to the page of the last topic, web links leave.
    void linksAndButtons()
    {
        showHelpTopic(HelpTopic::SongManager);
        HelpWindow *window = HelpWindow::instance();
        QTextBrowser *browser = window->browser();
        QPushButton *back = button(window, u"Back"_s);
        QPushButton *forward = button(window, u"Forward"_s);
        // All four buttons must exist before the clicks below dereference Contents and Home.
        QVERIFY(back && forward && button(window, u"Contents"_s) && button(window, u"Home"_s));

        // Emitting anchorClicked stands for a click on a link without laying out any text.
        emit browser->anchorClicked(QUrl(u"help-370.html"_s));
        QCOMPARE(shownFile(window), u"help-370.html"_s);
        QVERIFY(back->isEnabled());
        back->click();
        QCOMPARE(shownFile(window), u"help-120.html"_s);
        QVERIFY(forward->isEnabled());
        forward->click();
        QCOMPARE(shownFile(window), u"help-370.html"_s);

        button(window, u"Contents"_s)->click();
        QCOMPARE(shownFile(window), helpContentsFileName());
        // Home returns to the page of the last topic asked for (SongManager, help-120.html), not
        // to the contents.
        button(window, u"Home"_s)->click();
        QCOMPARE(shownFile(window), u"help-120.html"_s);

        emit browser->anchorClicked(QUrl(u"help-contents.html#managers"_s));
        QCOMPARE(shownFile(window), helpContentsFileName());
        // A link with a fragment keeps both the file and the fragment in the browser's source.
        QCOMPARE(browser->source().fragment(), u"managers"_s);

        m_catcher.urls.clear();
        const QUrl web(u"https://www.example.org/page"_s);
        emit browser->anchorClicked(web);
        // The web link must reach the catcher exactly once, and the page shown must not change.
        QCOMPARE(m_catcher.urls, QList<QUrl> { web });
        QCOMPARE(shownFile(window), helpContentsFileName());

        emit browser->anchorClicked(QUrl(u"help-does-not-exist.html"_s));
        // A link to a page that does not exist leaves the current page in place.
        QCOMPARE(shownFile(window), helpContentsFileName());
    }

    // The shared stylesheet reaches the pages: headings take its colour.
    void stylesheetApplies()
    {
        showHelpTopic(HelpTopic::Tutorial);
        const QTextDocument *doc = HelpWindow::instance()->browser()->document();
        QTextBlock heading = doc->begin();
        // Walks the blocks to the first block whose heading level is 1.
        while (heading.isValid() && heading.blockFormat().headingLevel() != 1)
            heading = heading.next();
        QVERIFY(heading.isValid());
        // The expected colour is compared exactly, so it must change whenever the heading colour
        // in help.css changes.
        QCOMPARE(heading.charFormat().foreground().color(), QColor(u"#7a1f1f"_s));
    }

    // Inside a modal dialog the window belongs to the dialog (so it takes
    // input) and stands alone again, still open, when the dialog closes.
    void modalDialogBorrowsWindow()
    {
        showHelpTopic(HelpTopic::Dataset);
        // The QPointer turns null if the window is deleted along with the dialog, which the checks
        // after the block rely on.
        QPointer<HelpWindow> window = HelpWindow::instance();
        {
            // The dialog lives on the stack and is destroyed at the end of the block. The window
            // survives only if it was taken back from the dialog first.
            QDialog dialog;
            dialog.setWindowModality(Qt::ApplicationModal);
            dialog.show();
            QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget *>(&dialog));
            // Passing the active modal dialog makes it the window's parent, so the window can take
            // input while the dialog is open.
            showHelpTopic(HelpTopic::GeneralSetup, &dialog);
            QCOMPARE(HelpWindow::instance(), window.data());
            QCOMPARE(window->parentWidget(), static_cast<QWidget *>(&dialog));
            QVERIFY(window->isVisible());
            QCOMPARE(shownFile(window), u"help-320.html"_s);
            // When the dialog is accepted, the window must lose its parent and still be visible.
            dialog.accept();
            QVERIFY(window);
            QVERIFY(!window->parentWidget());
            QVERIFY(window->isVisible());
        }
        QVERIFY(window);
        QCOMPARE(shownFile(window), u"help-320.html"_s);
    }
};

// QTEST_MAIN supplies main() and the application object that the widgets need.
QTEST_MAIN(TestHelpWindow)
#include "tst_helpwindow.moc"
