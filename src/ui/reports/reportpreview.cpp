/*
 * Shows a report snapshot one page at a time in a modal dialog. The current page is rendered into
 * an image, and a scrollable page widget paints that image at the chosen zoom. Menu and toolbar
 * commands, the page and zoom boxes and the key handlers all go through setPage and setZoom. Those
 * clamp their input and call renderPage, which first runs updateCommands so command states, boxes
 * and status text follow m_page and m_zoom. The constructor restores placement and zoom before the
 * first render, and savePlacement writes both back once when the dialog closes.
 */
#include "ui/reports/reportpreview.h"

#include "core/reports/reportwriters.h"
#include "core/shell/appglobals.h"
#include "core/shell/settings.h"
#include "ui/shell/windowplacement.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Zoom is a percentage; setZoom and the saved value read in the constructor are clamped to this
// range, so 195 plus one step of 10 gives 200, not 205.
constexpr double kMinZoom = 10;
constexpr double kMaxZoom = 200;
constexpr double kZoomStep = 10;
// One settings group holds both the window placement and the ZoomFactor value: the constructor
// reads it and savePlacement writes it.
const char *const kPlacementKey = "PreviewForm";

// saveAs matches the filter the save dialog returns against this exact text to pick the snapshot
// format, so both uses must stay identical.
QString snapshotFilter() { return QStringLiteral("Report Snapshot Files (*.ndr)"); }

} // namespace

// The page as an image at the preview's zoom.
class TPreviewPage : public QWidget
{
public:
    explicit TPreviewPage(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("previewPage"));
        setAutoFillBackground(false);
    }
    // The widget grows by the margin on each side so the scroll area's range follows the page,
    // e.g. an 800x1000 image gives an 816x1016 widget; an empty image still gives 16x16.
    void setImage(QImage image)
    {
        m_image = std::move(image);
        resize(m_image.size() + QSize(2 * kMargin, 2 * kMargin));
        update();
    }
    const QImage &image() const { return m_image; }

protected:
    // The dark background and the shadow are drawn before the page, so the page covers the part of
    // the shadow it overlaps and only the offset edge shows.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().dark());
        const QRect page(QPoint(kMargin, kMargin), m_image.size());
        // A shadow of five pixels under the page.
        painter.fillRect(page.translated(5, 5), QColor(0, 0, 0, 90));
        painter.drawImage(page.topLeft(), m_image);
    }

private:
    static constexpr int kMargin = 8;
    QImage m_image;
};

// Builds the layout and commands, then restores placement and zoom and renders page 1; m_page
// starts at 1 even when the snapshot has no pages.
TVFPreviewForm::TVFPreviewForm(const QString &caption, reports::ReportSnapshot snapshot,
    std::function<void(QWidget *, const reports::ReportSnapshot &)> printReport, QWidget *parent)
    : QDialog(parent)
    , m_snapshot(std::move(snapshot))
    , m_print(std::move(printReport))
{
    setObjectName(QStringLiteral("TVFPreviewForm"));
    setWindowTitle(caption);
    setModal(true);
    setSizeGripEnabled(true);
    resize(615, 450);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *menuBar = new QMenuBar(this);
    layout->setMenuBar(menuBar);
    auto *toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("previewToolBar"));
    layout->addWidget(toolBar);
    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new TPreviewPage(m_scroll);
    m_scroll->setWidget(m_view);
    // Key presses on the scroll area and its viewport go through eventFilter first, so paging and
    // arrow keys are handled before the scroll area's own scrolling.
    m_scroll->installEventFilter(this);
    m_scroll->viewport()->installEventFilter(this);
    layout->addWidget(m_scroll, 1);
    m_statusBar = new QStatusBar(this);
    m_statusText = new QLabel(m_statusBar);
    m_statusText->setObjectName(QStringLiteral("pageStatus"));
    m_statusBar->addWidget(m_statusText);
    layout->addWidget(m_statusBar);

    QMenu *file = menuBar->addMenu(QStringLiteral("&File"));
    QMenu *pageMenu = menuBar->addMenu(QStringLiteral("&Page"));
    QMenu *zoomMenu = menuBar->addMenu(QStringLiteral("&Zoom"));

    // Open has a shortcut only.
    addAction(addCommand(QStringLiteral("open"), QStringLiteral("&Open"),
        { QKeySequence(Qt::CTRL | Qt::Key_O) }, [this] { openFile(); }));
    // Puts a command in both a menu and the toolbar; Open and Go to Page are left out of the
    // toolbar.
    const auto both = [&](QMenu *menu, QAction *a) {
        menu->addAction(a);
        toolBar->addAction(a);
    };
    both(file,
        addCommand(QStringLiteral("saveAs"), QStringLiteral("&Save As"),
            { QKeySequence(Qt::CTRL | Qt::Key_S) }, [this] { saveFile(); }));
    both(file,
        addCommand(QStringLiteral("print"), QStringLiteral("&Print"), { QKeySequence(Qt::CTRL | Qt::Key_P) },
            [this] { print(); }));
    file->addSeparator();
    // Exit answers both Escape and X; close() reaches closeEvent and, through the dialog's reject,
    // done, and both of those save placement.
    both(file,
        addCommand(QStringLiteral("exit"), QStringLiteral("E&xit"),
            { QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_X) }, [this] { close(); }));
    toolBar->addSeparator();
    both(pageMenu,
        addCommand(QStringLiteral("first"), QStringLiteral("&First"),
            { QKeySequence(Qt::CTRL | Qt::Key_Home) }, [this] { setPage(1); }));
    both(pageMenu,
        addCommand(QStringLiteral("previous"), QStringLiteral("&Previous"),
            { QKeySequence(Qt::CTRL | Qt::Key_PageUp) }, [this] { setPage(m_page - 1); }));
    both(pageMenu,
        addCommand(QStringLiteral("next"), QStringLiteral("&Next"),
            { QKeySequence(Qt::CTRL | Qt::Key_PageDown) }, [this] { setPage(m_page + 1); }));
    both(pageMenu,
        addCommand(QStringLiteral("last"), QStringLiteral("&Last"), { QKeySequence(Qt::CTRL | Qt::Key_End) },
            [this] { setPage(pageCount()); }));
    pageMenu->addAction(addCommand(QStringLiteral("goToPage"), QStringLiteral("&Go to Page #"),
        { QKeySequence(Qt::CTRL | Qt::Key_G) }, [this] { goToPage(); }));

    m_pageBox = new QLineEdit(toolBar);
    m_pageBox->setObjectName(QStringLiteral("pageBox"));
    m_pageBox->setMaximumWidth(50);
    // Only digits can be typed, but an empty box is allowed; applyPageBox then fails to parse it
    // and restores the current page.
    m_pageBox->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    m_pageBox->installEventFilter(this);
    toolBar->addWidget(m_pageBox);
    m_pageCountLabel = new QLabel(toolBar);
    toolBar->addWidget(m_pageCountLabel);
    toolBar->addSeparator();
    both(zoomMenu,
        addCommand(QStringLiteral("zoomIn"), QStringLiteral("Zoom &In"), { QKeySequence(Qt::Key_Plus) },
            [this] { setZoom(m_zoom + kZoomStep); }));
    both(zoomMenu,
        addCommand(QStringLiteral("zoomOut"), QStringLiteral("Zoom &Out"), { QKeySequence(Qt::Key_Minus) },
            [this] { setZoom(m_zoom - kZoomStep); }));
    both(zoomMenu,
        addCommand(QStringLiteral("fitWidth"), QStringLiteral("Fit to Page &Width"),
            { QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_W) }, [this] { fitWidth(); }));
    both(zoomMenu,
        addCommand(QStringLiteral("fitPage"), QStringLiteral("Fit to &Page"),
            { QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::Key_F) }, [this] { fitPage(); }));
    m_zoomBox = new QLineEdit(toolBar);
    m_zoomBox->setObjectName(QStringLiteral("zoomBox"));
    m_zoomBox->setMaximumWidth(60);
    // Digits with at most one dot, such as "75", "75.5" or ".5"; text like "" or "." that does not
    // parse is put back by applyZoomBox.
    m_zoomBox->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), this));
    m_zoomBox->installEventFilter(this);
    toolBar->addWidget(m_zoomBox);
    // editingFinished fires on Enter or when the box loses focus, so leaving a box applies what
    // was typed.
    connect(m_pageBox, &QLineEdit::editingFinished, this, &TVFPreviewForm::applyPageBox);
    connect(m_zoomBox, &QLineEdit::editingFinished, this, &TVFPreviewForm::applyZoomBox);

    m_placement = new TWindowPlacement(this, QString::fromLatin1(kPlacementKey));
    m_placement->restore();
    QSettings store = userStore();
    store.beginGroup(QString::fromLatin1(kPlacementKey));
    bool ok = false;
    const double saved = store.value(QStringLiteral("ZoomFactor")).toDouble(&ok);
    // A missing or non-numeric ZoomFactor gives 100, and a stored 250 becomes 200.
    m_zoom = ok ? std::clamp(saved, kMinZoom, kMaxZoom) : 100;
    renderPage();
}

TVFPreviewForm::~TVFPreviewForm() = default;

// Each action is owned by the dialog and named so that action() can find it again. The window
// shortcut context makes its keys work from any widget in the dialog.
QAction *TVFPreviewForm::addCommand(const QString &name, const QString &text, const QList<QKeySequence> &keys,
    const std::function<void()> &run)
{
    auto *action = new QAction(text, this);
    action->setObjectName(name);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, run);
    return action;
}

// Returns nullptr for an unknown name; updateCommands dereferences the result, so the names it
// uses must match those given to addCommand.
QAction *TVFPreviewForm::action(const QString &name) const { return findChild<QAction *>(name); }

// First and Previous are enabled only past page 1, Next and Last only before the last page; on
// page 3 of 3 only First and Previous stay on. Rewriting the boxes also discards any unapplied
// edit, and a zoom of 75 shows as "75.0".
void TVFPreviewForm::updateCommands()
{
    action(QStringLiteral("first"))->setEnabled(m_page > 1);
    action(QStringLiteral("previous"))->setEnabled(m_page > 1);
    action(QStringLiteral("next"))->setEnabled(m_page < pageCount());
    action(QStringLiteral("last"))->setEnabled(m_page < pageCount());
    m_pageBox->setText(QString::number(m_page));
    m_pageCountLabel->setText(QStringLiteral(" of ") + QString::number(pageCount()) + QLatin1Char(' '));
    m_zoomBox->setText(QString::number(m_zoom, 'f', 1));
    m_statusText->setText(QStringLiteral("Page %1 of %2").arg(m_page).arg(pageCount()));
}

// The pixel size is the page size in inches times the zoomed dpi. At 96 logical dpi and 50% the
// dpi is 48, so an 8.5x11 page becomes 408x528 pixels; qMax keeps a zero-sized page at 1 pixel.
void TVFPreviewForm::renderPage()
{
    updateCommands();
    if (m_snapshot.pages.empty()) {
        m_view->setImage(QImage());
        return;
    }
    // The index relies on m_page staying between 1 and pageCount, which setPage's clamp and
    // openSnapshot's reset to 1 keep.
    const reports::ReportPage &page = m_snapshot.pages[size_t(m_page - 1)];
    const double dpi = logicalDpiX() * m_zoom / 100.0;
    QImage image(qMax(1, qRound(page.size.width() * dpi)), qMax(1, qRound(page.size.height() * dpi)),
        QImage::Format_RGB32);
    // An inch is 0.0254 m, so 96 dpi becomes about 3780 dots per meter; the image therefore
    // reports the screen's dpi, not the zoomed one, as its logical dpi to RenderPage.
    image.setDotsPerMeterX(qRound(logicalDpiX() / 0.0254));
    image.setDotsPerMeterY(qRound(logicalDpiY() / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    reports::RenderPage(painter, m_snapshot, m_page - 1, dpi, image.logicalDpiY());
    painter.end();
    m_view->setImage(std::move(image));
}

// Page 0 becomes 1 and page 9 of 5 becomes 5. With no pages the range is 1..1. An unchanged page
// only refreshes the commands and boxes, restoring edited text, without rendering again.
void TVFPreviewForm::setPage(int page)
{
    page = std::clamp(page, 1, std::max(1, pageCount()));
    if (page == m_page)
        return updateCommands();
    m_page = page;
    renderPage();
}

// Zoom never goes below 10, so the fuzzy comparison never meets zero. An unchanged value only
// reformats the boxes.
void TVFPreviewForm::setZoom(double zoom)
{
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (qFuzzyCompare(zoom, m_zoom))
        return updateCommands();
    m_zoom = zoom;
    renderPage();
}

// The 16 pixels are the page widget's two 8-pixel margins, and the scroll bar's width is kept free
// in case it appears. With a 600-pixel viewport and a 17-pixel bar, room is 567; an 8.5-inch page
// at 96 dpi is 816 pixels, so the zoom becomes about 69.5%.
void TVFPreviewForm::fitWidth()
{
    if (m_snapshot.pages.empty())
        return;
    const double pageWidth = m_snapshot.pages[size_t(m_page - 1)].size.width() * logicalDpiX();
    const int room = m_scroll->viewport()->width() - 16 - m_scroll->verticalScrollBar()->sizeHint().width();
    setZoom(room / pageWidth * 100);
}

// Takes the smaller of the width and height ratios so the whole page fits. For a 584x400 room and
// an 8.5x11 page at 96 dpi, 584/816 is about 0.72 and 400/1056 is about 0.38, giving about 37.9%.
void TVFPreviewForm::fitPage()
{
    if (m_snapshot.pages.empty())
        return;
    const QSizeF size = m_snapshot.pages[size_t(m_page - 1)].size;
    const QSize room = m_scroll->viewport()->size() - QSize(16, 16);
    setZoom(std::min(room.width() / (size.width() * logicalDpiX()),
                room.height() / (size.height() * logicalDpiY()))
        * 100);
}

// Text that does not parse, such as an empty box, is replaced with the current page number by
// updateCommands.
void TVFPreviewForm::applyPageBox()
{
    bool ok = false;
    const int page = m_pageBox->text().toInt(&ok);
    if (ok)
        setPage(page);
    else
        updateCommands();
}

// A value that parses but is out of range is clamped, so 500 becomes 200; unparsable or unchanged
// text is just rewritten in the one-decimal form.
void TVFPreviewForm::applyZoomBox()
{
    bool ok = false;
    const double zoom = m_zoomBox->text().toDouble(&ok);
    if (ok && !qFuzzyCompare(zoom, m_zoom))
        setZoom(zoom);
    else
        updateCommands();
}

// Cancelling the prompt does nothing. Non-numeric or negative text is ignored silently. A 0 passes
// the check and setPage turns it into page 1.
void TVFPreviewForm::goToPage()
{
    bool ok = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("Go to Page"),
        QStringLiteral("Enter page to move to:"), QLineEdit::Normal, QString::number(m_page), &ok);
    if (!ok)
        return;
    const int page = text.trimmed().toInt(&ok);
    if (ok && page >= 0 && page != m_page)
        setPage(page);
}

// On a read failure the shown snapshot, page and title stay as they were. On success the report is
// replaced, the view goes back to page 1, and the title shows the product name and the file path.
bool TVFPreviewForm::openSnapshot(const QString &fileName)
{
    auto read = reports::ReadSnapshotFile(fileName);
    if (!read) {
        QMessageBox::warning(this, windowTitle(), read.message());
        return false;
    }
    m_snapshot = std::move(*read);
    m_page = 1;
    setWindowTitle(appGlobals().productName + QStringLiteral(" - [ ") + fileName + QStringLiteral(" ]"));
    renderPage();
    return true;
}

void TVFPreviewForm::openFile()
{
    const QString name = QFileDialog::getOpenFileName(
        this, QStringLiteral("Open"), QString(), snapshotFilter() + QStringLiteral(";;All Files (*)"));
    if (!name.isEmpty())
        openSnapshot(name);
}

// The extension is added only when the last path part has no dot, so "report" becomes "report.ndr"
// while "my.report" is kept. The filter text picks the format, and a filter that matches no format
// returns an Invalid error. The PDF options carry the configured background image for whichever
// format matches.
Status TVFPreviewForm::saveAs(const QString &fileName, const QString &filter)
{
    QString name = fileName;
    if (filter == snapshotFilter()) {
        if (!QFileInfo(name).fileName().contains(QLatin1Char('.')))
            name += QStringLiteral(".ndr");
        return reports::WriteSnapshotFile(name, m_snapshot);
    }
    for (const reports::ExportFormatInfo &info : reports::ExportFormats()) {
        if (info.description != filter)
            continue;
        if (!QFileInfo(name).fileName().contains(QLatin1Char('.')))
            name += QLatin1Char('.') + info.extension;
        reports::PdfOptions pdf;
        pdf.backgroundImage = settings().pdfOutput.backgroundImage;
        return reports::WriteReport(name, m_snapshot, info.format, pdf);
    }
    return Error(Error::Code::Invalid, QStringLiteral("Choose a file type to save the report as."));
}

void TVFPreviewForm::saveFile()
{
    // The export formats come first in the filter list and the snapshot format last; the chosen
    // filter is what saveAs uses to pick the format.
    const QStringList filters = reports::ExportDescriptions() << snapshotFilter();
    QString chosen;
    const QString name = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save File"), QString(), filters.join(QStringLiteral(";;")), &chosen);
    if (name.isEmpty())
        return;
    // The wait cursor is restored before any warning, so the message box does not show a busy
    // cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Status saved = saveAs(name, chosen);
    QApplication::restoreOverrideCursor();
    if (!saved)
        QMessageBox::warning(this, windowTitle(), saved.message());
}

void TVFPreviewForm::print()
{
    if (!m_print) {
        QMessageBox::information(this, windowTitle(), QStringLiteral("No printers installed!"));
        return;
    }
    // The dialog is passed as the parent for whatever windows the print function opens.
    m_print(this, m_snapshot);
}

// Up or PageUp at the top of a page moves to the previous page and scrolls to its bottom. Down or
// PageDown at the bottom moves to the next page and scrolls to its top. Home and End scroll within
// the page only. Returns false for keys it does not handle, so callers fall back to default
// handling.
bool TVFPreviewForm::scrollKey(int key)
{
    QScrollBar *bar = m_scroll->verticalScrollBar();
    const int value = bar->value();
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_Up:
        if (value <= bar->minimum() && m_page > 1) {
            setPage(m_page - 1);
            bar->setValue(bar->maximum());
        } else {
            bar->setValue(value - (key == Qt::Key_PageUp ? bar->pageStep() : bar->singleStep()));
        }
        return true;
    case Qt::Key_PageDown:
    case Qt::Key_Down:
        if (value >= bar->maximum() && m_page < pageCount()) {
            setPage(m_page + 1);
            bar->setValue(bar->minimum());
        } else {
            bar->setValue(value + (key == Qt::Key_PageDown ? bar->pageStep() : bar->singleStep()));
        }
        return true;
    case Qt::Key_Home:
        bar->setValue(bar->minimum());
        return true;
    case Qt::Key_End:
        bar->setValue(bar->maximum());
        return true;
    default:
        return false;
    }
}

bool TVFPreviewForm::eventFilter(QObject *watched, QEvent *event)
{
    // The keypad modifier is removed so number-pad keys count as plain keys. The vertical keys are
    // handled with no modifier or with Ctrl only.
    if (event->type() == QEvent::KeyPress && (watched == m_scroll || watched == m_scroll->viewport())) {
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if ((mods == Qt::NoModifier || mods == Qt::ControlModifier) && scrollKey(key->key()))
            return true;
        // Ctrl+Shift moves sideways by a whole viewport width and Ctrl by one step. Left and Right
        // with other modifiers are consumed without scrolling.
        if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) {
            QScrollBar *bar = m_scroll->horizontalScrollBar();
            const int sign = key->key() == Qt::Key_Left ? -1 : 1;
            if (mods == (Qt::ControlModifier | Qt::ShiftModifier))
                bar->setValue(bar->value() + sign * m_scroll->viewport()->width());
            else if (mods == Qt::ControlModifier)
                bar->setValue(bar->value() + sign * bar->singleStep());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Lowering the text and allowing Shift makes b, e, n and p jump to first, last, next and previous
// whatever the case.
void TVFPreviewForm::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text().toLower();
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::ShiftModifier) {
        if (text == u"b")
            setPage(1);
        else if (text == u"e")
            setPage(pageCount());
        else if (text == u"n")
            setPage(m_page + 1);
        else if (text == u"p")
            setPage(m_page - 1);
        else if (scrollKey(event->key()))
            return;
        else
            return QDialog::keyPressEvent(event);
        // After a letter command both boxes are selected, so typing replaces their contents at
        // once.
        m_pageBox->selectAll();
        m_zoomBox->selectAll();
        return;
    }
    QDialog::keyPressEvent(event);
}

// close() runs closeEvent and then done through the dialog's reject, so this flag keeps the save
// to one write. The zoom is stored rounded, so 69.5 is saved as 70.
void TVFPreviewForm::savePlacement()
{
    if (m_placementSaved)
        return;
    m_placementSaved = true;
    m_placement->save();
    QSettings store = userStore();
    store.beginGroup(QString::fromLatin1(kPlacementKey));
    store.setValue(QStringLiteral("ZoomFactor"), qRound(m_zoom));
}

void TVFPreviewForm::closeEvent(QCloseEvent *event)
{
    savePlacement();
    QDialog::closeEvent(event);
}

void TVFPreviewForm::done(int result)
{
    savePlacement();
    QDialog::done(result);
}
