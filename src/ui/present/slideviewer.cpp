/*
 * Shows PDF pages full-screen on the projection monitor and drives them from a small control
 * window with two file slots. TPowerPointViewer owns each slot's QPdfDocument, an optional
 * temporary folder for a converted copy, and a guarded pointer to the slot's TSlideShowWindow; the
 * show window only borrows the document pointer. Opening first converts any file that
 * SlideShowNeedsConversion accepts, then loads and checks the PDF before it replaces the slot. One
 * slot at a time is active: Previous, Next, the preview and the caption follow m_active. Each
 * show's pageChanged and destroyed signals keep that state current.
 */
#include "ui/present/slideviewer.h"

#include "core/present/presentsetup.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "ui/present/videowindow.h"
#include "ui/shell/shellservices.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfDocument>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kOpenFailed = u"Unable to open presentation file\r\n"_s;

// The page drawn at its fitted place on a black image of size.
QImage renderFitted(QPdfDocument *document, int page, const QSize &size)
{
    // Yields an all-black image when the document is null, the page is out of range or the fitted
    // rectangle is empty. The viewer uses the null case to blank its preview.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    if (!document || page < 0 || page >= document->pageCount())
        return image;
    // The page is rendered at exactly the fitted size, so drawing it involves no further scaling.
    const QRect fit = SlideFitRect(document->pagePointSize(page), QRect(QPoint(0, 0), size));
    if (fit.isEmpty())
        return image;
    // Pages come without paper: what the page does not paint is white.
    QPainter painter(&image);
    painter.fillRect(fit, Qt::white);
    painter.drawImage(fit.topLeft(), document->render(page, fit.size()));
    return image;
}

} // namespace

// The window is a frameless top-level that is deleted on close and does not keep the application
// running. It takes keyboard focus and hides the cursor. Given a screen, it moves there and covers
// that screen's whole geometry.
TSlideShowWindow::TSlideShowWindow(QPdfDocument *document, QScreen *screen, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_document(document)
{
    setObjectName(u"TSlideShowWindow"_s);
    setWindowTitle(u"Slide Show"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);
    // paintEvent covers every pixel with the rendered image, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::BlankCursor);
    if (screen) {
        setScreen(screen);
        setGeometry(screen->geometry());
    }
}

TSlideShowWindow::~TSlideShowWindow() = default;

int TSlideShowWindow::pageCount() const { return m_document ? m_document->pageCount() : 0; }

void TSlideShowWindow::setPage(int page)
{
    // Clamps to the valid pages: with 10 pages, setPage(12) shows page 9 and setPage(-1) shows
    // page 0; with no document only 0 remains. Asking for the current page again neither repaints
    // nor emits pageChanged.
    page = std::clamp(page, 0, std::max(0, pageCount() - 1));
    if (page == m_page)
        return;
    m_page = page;
    update();
    emit pageChanged(m_page);
}

void TSlideShowWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The page is rendered afresh at the window's size on every paint; no image is cached.
    painter.drawImage(0, 0, renderFitted(m_document, m_page, size()));
}

void TSlideShowWindow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Space:
    case Qt::Key_PageDown:
        next();
        break;
    case Qt::Key_Left:
    case Qt::Key_PageUp:
        previous();
        break;
    // Closing deletes the window, so destroyed reaches the viewer's onShowEnded.
    case Qt::Key_Escape:
        close();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

// The viewer stays above other windows so its controls remain usable over a show on the same
// monitor. PATH is read once here for openFile's search. Each slot's row gets a read-only path,
// Browse, File and Close, and every lambda captures its slot index.
TPowerPointViewer::TPowerPointViewer(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
    , m_searchPath(qEnvironmentVariable("PATH"))
{
    setObjectName(u"TPowerPointViewer"_s);
    setWindowTitle(u"PowerPoint Viewer"_s);

    auto *files = new QGridLayout;
    for (int i = 0; i < 2; ++i) {
        Slot &s = m_slots[i];
        const QString n = QString::number(i + 1);
        s.path = new QLineEdit(this);
        s.path->setObjectName(u"path"_s + n);
        s.path->setReadOnly(true);
        s.path->setMinimumWidth(240);
        s.browse = new QPushButton(u"Browse"_s, this);
        s.browse->setObjectName(u"browse"_s + n);
        s.file = new QPushButton(u"File "_s + n, this);
        s.file->setObjectName(u"file"_s + n);
        s.close = new QPushButton(u"Close"_s, this);
        s.close->setObjectName(u"close"_s + n);
        connect(s.browse, &QPushButton::clicked, this, [this, i] { browse(i); });
        connect(s.file, &QPushButton::clicked, this, [this, i] { startShow(i); });
        connect(s.close, &QPushButton::clicked, this, [this, i] { closeSlot(i); });
        files->addWidget(s.path, i, 0);
        files->addWidget(s.browse, i, 1);
        files->addWidget(s.file, i, 2);
        files->addWidget(s.close, i, 3);
    }
    files->setColumnStretch(0, 1);

    m_previous = new QPushButton(u"Previous"_s, this);
    m_previous->setObjectName(u"previous"_s);
    m_next = new QPushButton(u"Next"_s, this);
    m_next->setObjectName(u"next"_s);
    connect(m_previous, &QPushButton::clicked, this, &TPowerPointViewer::previousSlide);
    connect(m_next, &QPushButton::clicked, this, &TPowerPointViewer::nextSlide);
    auto *steps = new QHBoxLayout;
    steps->addStretch();
    steps->addWidget(m_previous);
    steps->addWidget(m_next);
    steps->addStretch();

    m_preview = new QLabel(this);
    m_preview->setObjectName(u"preview"_s);
    m_preview->setFixedSize(320, 240);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setStyleSheet(u"background-color: black;"_s);
    m_caption = new QLabel(this);
    m_caption->setObjectName(u"slideCaption"_s);
    m_caption->setAlignment(Qt::AlignCenter);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(files);
    layout->addLayout(steps);
    layout->addWidget(m_preview, 0, Qt::AlignHCenter);
    layout->addWidget(m_caption);

    // Starts with only the Browse buttons enabled, because no slot holds a document yet.
    updatePreview();
    updateButtons();
}

TPowerPointViewer::~TPowerPointViewer()
{
    // The shows draw from the documents: they go first.
    for (Slot &s : m_slots)
        delete s.show.data();
}

// Uses the stored monitor number whether or not multiple monitors are enabled. Falls back to the
// primary screen when the number lies outside the current screen list.
QScreen *TPowerPointViewer::projectionScreen()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    const int nr = settings().presentation.monitorNr;
    if (nr >= 0 && nr < screens.size())
        return screens.at(nr);
    return QGuiApplication::primaryScreen();
}

bool TPowerPointViewer::isLoaded(int slot) const { return m_slots[slot].document != nullptr; }

TSlideShowWindow *TPowerPointViewer::showWindow(int slot) const { return m_slots[slot].show.data(); }

void TPowerPointViewer::browse(int slot)
{
    QFileDialog dialog(this, u"Open Presentation"_s);
    dialog.setObjectName(u"selectPresentation"_s);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({ u"Presentations (%1)"_s.arg(SlideShowFilePatterns().join(u' ')),
        u"PDF files (*.pdf)"_s, u"All files (*)"_s });
    if (execDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    openFile(slot, dialog.selectedFiles().constFirst());
}

bool TPowerPointViewer::openFile(int slot, const QString &file)
{
    Slot &s = m_slots[slot];
    // Whatever the slot held is closed before the new file is tried, so a failed open leaves the
    // slot empty.
    if (isLoaded(slot))
        closeSlot(slot);

    QString pdf = file;
    std::unique_ptr<QTemporaryDir> converted;
    if (SlideShowNeedsConversion(file)) {
        const QString soffice = FindSoffice(m_searchPath);
        if (soffice.isEmpty()) {
            showError(kOpenFailed
                + u"LibreOffice is needed to show %1 files and was not found. PDF files can always be shown."_s
                      .arg(QFileInfo(file).suffix().toUpper()));
            return false;
        }
        // The conversion writes into a fresh temporary folder, which is kept with the slot as long
        // as its document. On any failure the local pointer drops the folder.
        converted = std::make_unique<QTemporaryDir>();
        if (!converted->isValid()) {
            showError(kOpenFailed + converted->errorString());
            return false;
        }
        BusyScope busy;
        const Result<QString> made = ConvertToPdf(soffice, file, converted->path());
        if (!made.ok()) {
            showError(kOpenFailed + made.message());
            return false;
        }
        pdf = made.value();
    }

    auto document = std::make_unique<QPdfDocument>();
    // Known load errors map to a short reason; any other error gets the generic one.
    if (const QPdfDocument::Error error = document->load(pdf); error != QPdfDocument::Error::None) {
        QString reason;
        switch (error) {
        case QPdfDocument::Error::FileNotFound:
            reason = u"The file was not found."_s;
            break;
        case QPdfDocument::Error::InvalidFileFormat:
        case QPdfDocument::Error::UnsupportedSecurityScheme:
            reason = u"The file is not a PDF document this viewer can read."_s;
            break;
        case QPdfDocument::Error::IncorrectPassword:
            reason = u"The file is protected by a password."_s;
            break;
        default:
            reason = u"The file could not be read."_s;
            break;
        }
        showError(kOpenFailed + reason);
        return false;
    }
    // A document without pages is refused, so a loaded slot always has a page 0 for the show and
    // the preview.
    if (document->pageCount() < 1) {
        showError(kOpenFailed + u"The file has no pages."_s);
        return false;
    }
    // The document and folder replace the slot's only after every check has passed.
    s.document = std::move(document);
    s.converted = std::move(converted);
    s.path->setText(QDir::toNativeSeparators(file));
    updateButtons();
    return true;
}

void TPowerPointViewer::startShow(int slot)
{
    Slot &s = m_slots[slot];
    if (!isLoaded(slot))
        return;
    // The window is created on the first start and reused afterwards, so restarting a show returns
    // to its current page.
    if (!s.show) {
        // No parent window: a window stays above its parent, so on one
        // monitor the show would cover this viewer whatever has the focus.
        // The viewer deletes its shows itself.
        s.show = new TSlideShowWindow(s.document.get(), projectionScreen());
        // The preview follows this show only while its slot is active. destroyed reports the
        // window's end however it closed.
        connect(s.show, &TSlideShowWindow::pageChanged, this, [this, slot] {
            if (m_active == slot)
                updatePreview();
        });
        connect(s.show, &QObject::destroyed, this, [this, slot] { onShowEnded(slot); });
    }
    s.show->showFullScreen();
    s.show->raise();
    s.show->activateWindow();
    if (QScreen *screen = projectionScreen())
        KeepControlReachable(this, screen->geometry());
    // Activating this slot leaves any open show of the other slot running, but Previous and Next
    // no longer step it.
    m_active = slot;
    updatePreview();
    updateButtons();
}

void TPowerPointViewer::onShowEnded(int slot)
{
    // A widget reports its end before its guarded pointers clear.
    m_slots[slot].show = nullptr;
    // When the active show ends, control passes to the other slot if its show is still open, else
    // to none. For example, ending slot 1 activates slot 0 only when slot 0's show exists.
    if (m_active == slot) {
        const int other = 1 - slot;
        m_active = m_slots[other].show ? other : -1;
    }
    updatePreview();
    updateButtons();
}

void TPowerPointViewer::closeSlot(int slot)
{
    Slot &s = m_slots[slot];
    if (!isLoaded(slot))
        return;
    const int other = 1 - slot;
    // Starting the other show first makes it active, so control stays with a running show.
    // Deleting this show then reaches onShowEnded with m_active already moved on.
    if (m_active == slot && isLoaded(other))
        startShow(other);
    // The window is deleted before the document is released, because it draws from that document.
    if (s.show)
        delete s.show.data();
    s.document.reset();
    s.converted.reset();
    s.path->clear();
    if (m_active == slot)
        m_active = -1;
    updatePreview();
    updateButtons();
}

void TPowerPointViewer::previousSlide()
{
    // Does nothing without an open active show; updateButtons disables both step buttons in that
    // case.
    if (m_active >= 0 && m_slots[m_active].show)
        m_slots[m_active].show->previous();
}

void TPowerPointViewer::nextSlide()
{
    if (m_active >= 0 && m_slots[m_active].show)
        m_slots[m_active].show->next();
}

void TPowerPointViewer::updatePreview()
{
    // With no active show, the preview is blanked by rendering a null document.
    TSlideShowWindow *show = m_active >= 0 ? m_slots[m_active].show.data() : nullptr;
    if (!show) {
        m_preview->setPixmap(QPixmap::fromImage(renderFitted(nullptr, 0, m_preview->size())));
        m_caption->clear();
        return;
    }
    m_preview->setPixmap(
        QPixmap::fromImage(renderFitted(m_slots[m_active].document.get(), show->page(), m_preview->size())));
    // The caption counts from 1: page index 0 of 12 reads "Slide 1 of 12".
    m_caption->setText(u"Slide %1 of %2"_s.arg(show->page() + 1).arg(show->pageCount()));
}

void TPowerPointViewer::updateButtons()
{
    for (int i = 0; i < 2; ++i) {
        Slot &s = m_slots[i];
        // Browse is enabled only while a slot is empty, File and Close only while it is loaded.
        // The step buttons need an active slot with an open show.
        s.browse->setEnabled(!isLoaded(i));
        s.file->setEnabled(isLoaded(i));
        s.close->setEnabled(isLoaded(i));
    }
    const bool running = m_active >= 0 && m_slots[m_active].show;
    m_previous->setEnabled(running);
    m_next->setEnabled(running);
}

void TPowerPointViewer::keyPressEvent(QKeyEvent *event)
{
    // On one monitor this window keeps the keys above the show: Esc ends
    // the show it steps, as Esc on the show itself does.
    if (event->key() == Qt::Key_Escape && m_active >= 0 && m_slots[m_active].show) {
        m_slots[m_active].show->close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TPowerPointViewer::closeEvent(QCloseEvent *event)
{
    // Every open show closes with the viewer. Each is deleted on close and reports back through
    // onShowEnded.
    for (Slot &s : m_slots)
        if (s.show)
            s.show->close();
    QWidget::closeEvent(event);
}
