/*
 * Implements the program's single shared help window and the functions that open it. showHelpTopic
 * goes through HelpWindow::instanceFor, which creates the window once, makes it a child of
 * whatever modal dialog is active, and centres it on the asking window the first time only.
 * openPage then records the Home page and shows it, or shows a note when the file is missing.
 * attachTo and eventFilter work together so the window belongs to a modal dialog only while that
 * dialog is shown. Link clicks all pass through onAnchorClicked, because the browser's own link
 * opening is switched off.
 */
#include "ui/shell/helpwindow.h"

#include "core/shell/appglobals.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// QPointer clears itself when the window is destroyed, so instance() returns nullptr afterwards
// and instanceFor builds a new window.
QPointer<HelpWindow> g_helpWindow;

// Falls back to the executable's directory when the global program folder is empty; helpPath joins
// through QDir::filePath, so the trailing slash is not required.
QString helpFolder()
{
    const QString folder = appGlobals().programFolder;
    return folder.isEmpty() ? QCoreApplication::applicationDirPath() + u'/' : folder;
}

QString helpPath(const QString &fileName) { return QDir(helpFolder()).filePath(fileName); }

// The scheme is lowercased so "HTTP:" also counts; every other scheme, including file and relative
// links, stays inside the window.
bool isWebLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"mailto";
}

} // namespace

const QList<int> &helpTopics()
{
    using namespace HelpTopic;
    // Keep this list ascending, as the header promises; showHelpTopic treats any number not listed
    // here as having no page.
    static const QList<int> topics { Support, Tutorial, StartChoices, Dataset, Filter, SongManager,
        SetManager, TeamMemberManager, PresentationControl, ChordManager, CalculateUsage, ImportCrd,
        MergeSongs, ImportText, BackupRestore, GeneralSetup, PageSetup, PresentationSetup, SelectionLists,
        SongReports, TeamReports, Transpose, WorshipTeamManager, ExportSongs, SendEmail };
    return topics;
}

// For example, topic 320 gives "help-320.html".
QString helpPageFileName(int topic) { return QStringLiteral("help-%1.html").arg(topic); }

QString helpContentsFileName() { return QStringLiteral("help-contents.html"); }

HelpWindow::HelpWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Cantora Help"));
    // An open help window must not keep the program running once the main
    // window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);

    m_back = new QPushButton(QStringLiteral("&Back"), this);
    m_forward = new QPushButton(QStringLiteral("&Forward"), this);
    auto *contents = new QPushButton(QStringLiteral("&Contents"), this);
    auto *home = new QPushButton(QStringLiteral("&Home"), this);
    // Both stay disabled until the browser reports history through backwardAvailable and
    // forwardAvailable below.
    m_back->setEnabled(false);
    m_forward->setEnabled(false);
    for (QPushButton *button : { m_back, m_forward, contents, home })
        button->setAutoDefault(false);

    m_browser = new QTextBrowser(this);
    // With both off, every click reaches onAnchorClicked, which sends web links out and ignores
    // links to missing pages; setSource still keeps the Back and Forward history.
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_back);
    buttons->addWidget(m_forward);
    buttons->addWidget(contents);
    buttons->addWidget(home);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_browser, 1);

    connect(m_back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QPushButton::clicked, m_browser, &QTextBrowser::forward);
    connect(contents, &QPushButton::clicked, this, &HelpWindow::goContents);
    connect(home, &QPushButton::clicked, this, &HelpWindow::goHome);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QPushButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QPushButton::setEnabled);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &HelpWindow::onAnchorClicked);

    auto *backKey = new QShortcut(QKeySequence(QKeySequence::Back), this);
    connect(backKey, &QShortcut::activated, m_browser, &QTextBrowser::backward);
    auto *forwardKey = new QShortcut(QKeySequence(QKeySequence::Forward), this);
    connect(forwardKey, &QShortcut::activated, m_browser, &QTextBrowser::forward);
    auto *closeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);

    resize(720, 640);
}

HelpWindow *HelpWindow::instance() { return g_helpWindow; }

HelpWindow *HelpWindow::instanceFor(QWidget *parent)
{
    // This is decided before creation so that the placement below runs only on the first call.
    const bool created = !g_helpWindow;
    if (created) {
        g_helpWindow = new HelpWindow;
        // A window without a parent is not freed by anyone else.
        connect(qApp, &QCoreApplication::aboutToQuit, g_helpWindow.data(), &QObject::deleteLater);
    }
    // activeModalWidget is null when no modal dialog is open, which makes the window stand alone
    // again.
    g_helpWindow->attachTo(QApplication::activeModalWidget());
    if (created && parent) {
        // First showing: centre on the asking window's screen area.
        const QRect area = parent->window()->frameGeometry();
        QRect frame(QPoint(), g_helpWindow->size());
        frame.moveCenter(area.center());
        if (const QScreen *screen = parent->window()->screen()) {
            const QRect free = screen->availableGeometry();
            frame.moveLeft(
                qBound(free.left(), frame.left(), qMax(free.left(), free.right() - frame.width())));
            frame.moveTop(qBound(free.top(), frame.top(), qMax(free.top(), free.bottom() - frame.height())));
        }
        g_helpWindow->move(frame.topLeft());
    }
    return g_helpWindow;
}

void HelpWindow::attachTo(QWidget *owner)
{
    // Reparenting to itself is refused, and keeping the same owner needs no work.
    if (owner == this || owner == m_owner)
        return;
    if (m_owner)
        m_owner->removeEventFilter(this);
    // setParent hides the widget and can move it, so visibility and position are saved first and
    // restored afterwards.
    const bool wasVisible = isVisible();
    const QPoint position = pos();
    setParent(owner, Qt::Window);
    move(position);
    m_owner = owner;
    if (m_owner)
        m_owner->installEventFilter(this);
    if (wasVisible)
        show();
}

bool HelpWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The dialog is closing: stand alone again before it hides or frees its
    // child windows, so the help stays open for the next window.
    if (watched == m_owner && event->type() == QEvent::Hide)
        attachTo(nullptr);
    // The base result is returned, so the dialog still receives its Hide event.
    return QWidget::eventFilter(watched, event);
}

void HelpWindow::openPage(const QString &fileName)
{
    // Home is recorded even when the file is missing, so goHome shows the note again in that case.
    m_home = QUrl::fromLocalFile(helpPath(fileName));
    showPageOrNote(m_home.toLocalFile());
}

void HelpWindow::goContents() { showPageOrNote(helpPath(helpContentsFileName())); }

void HelpWindow::goHome()
{
    // Before any openPage, Home falls back to the contents page.
    if (m_home.isEmpty())
        goContents();
    else
        showPageOrNote(m_home.toLocalFile());
}

void HelpWindow::showPageOrNote(const QString &path)
{
    if (QFileInfo::exists(path)) {
        m_browser->setSource(QUrl::fromLocalFile(path));
        return;
    }
    // The folder is HTML-escaped so characters such as < or & in the path display literally.
    m_browser->setHtml(QStringLiteral("<h1>Cantora Help</h1><p>The help pages were not found in the program "
                                      "folder (%1). Installing Cantora again puts them back.</p>")
                           .arg(helpFolder().toHtmlEscaped()));
}

void HelpWindow::onAnchorClicked(const QUrl &url)
{
    if (isWebLink(url)) {
        QDesktopServices::openUrl(url);
        return;
    }
    // Relative links are resolved against the current page; non-file targets and missing files are
    // silently ignored.
    const QUrl target = m_browser->source().resolved(url);
    if (target.isLocalFile() && QFileInfo::exists(target.toLocalFile()))
        m_browser->setSource(target);
}

QDialogButtonBox *NewOkCancelHelpButtons(QDialog *dialog, int topic)
{
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton *help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    help->setObjectName(QStringLiteral("helpButton"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The dialog is the connection's context, so the lambda stops firing once the dialog is
    // destroyed.
    QObject::connect(help, &QPushButton::clicked, dialog, [dialog, topic] { showHelpTopic(topic, dialog); });
    return buttons;
}

void showHelpTopic(int topic, QWidget *parent)
{
    HelpWindow *window = HelpWindow::instanceFor(parent);
    const QString page = helpPageFileName(topic);
    // A topic outside the list, or one whose page is missing, falls back to contents; the -1 from
    // showHelpContents always lands there.
    if (helpTopics().contains(topic) && QFileInfo::exists(helpPath(page)))
        window->openPage(page);
    else
        window->openPage(helpContentsFileName());
    // An already open window is brought to the front and focused, not only shown.
    window->show();
    window->raise();
    window->activateWindow();
}

void showHelpContents(QWidget *parent) { showHelpTopic(-1, parent); }
