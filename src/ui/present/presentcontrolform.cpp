/*
 * Builds and drives the operator's control window for the one open TPresentForm. Commands from
 * buttons, keys and tree clicks go to the presentation first. synchronise then pulls its current
 * item and screen back into the tree selection and redraws the scaled preview with a private
 * TPresentScreen. It refreshes the source text only when the item differs from the one noteCurrent
 * recorded just before. m_loading keeps onCurrentNodeChanged quiet while the code itself rebuilds
 * or moves the selection, so those changes never loop back into the presentation. g_control backs
 * instance() and is cleared on close or destruction.
 */
#include "ui/present/presentcontrolform.h"

#include "core/present/songlist.h"
#include "core/shell/log.h"
#include "core/shell/settings.h"
#include "core/songs/notation.h"
#include "ui/present/presentform.h"
#include "ui/shell/helpwindow.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The single control window, set in the constructor and cleared by closeEvent or the destructor,
// whichever runs first.
TPresentControlForm *g_control = nullptr;

TFontSetup scaledFont(TFontSetup font, double factor)
{
    font.size = qMax(1, int(std::lround(font.size * factor)));
    return font;
}

} // namespace

TPresentControlForm::TPresentControlForm(TPresentForm *presentation, QWidget *anchor)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint)
    , m_presentation(presentation)
    , m_anchor(anchor)
{
    // Only one control window may exist at a time, since instance() returns just this pointer.
    Q_ASSERT(!g_control);
    g_control = this;
    // The window deletes itself when closed, and closing it does not end the application.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);
    setObjectName(QStringLiteral("PresentControlForm"));
    setWindowTitle(QStringLiteral("Presentation Control Panel"));

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("tvSet"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setSortingEnabled(false);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setMinimumSize(260, 300);
    // Both mouse and keyboard moves in the tree arrive here; moves made by the code are filtered
    // inside the handler by m_loading.
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
        [this](QTreeWidgetItem *node) { onCurrentNodeChanged(node); });

    m_source = new QPlainTextEdit(this);
    m_source->setObjectName(QStringLiteral("mmCurrentSong"));
    m_source->setReadOnly(true);
    m_source->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_source->setMinimumWidth(PreviewWidth);

    m_previewLabel = new QLabel(this);
    m_previewLabel->setObjectName(QStringLiteral("imgCurrentDisplay"));
    m_previewLabel->setFixedSize(PreviewWidth, PreviewHeight);
    // The preview is a fixed-size RGB image that is drawn into directly, then copied into the
    // label as a pixmap each time.
    m_preview = QImage(PreviewWidth, PreviewHeight, QImage::Format_RGB32);
    m_preview.fill(Qt::black);
    m_previewLabel->setPixmap(QPixmap::fromImage(m_preview));

    auto *commands = new QHBoxLayout;
    QStyle *s = style();
    addCommand(QStringLiteral("Previous Song"), QStringLiteral("btnPrevSong"),
        s->standardIcon(QStyle::SP_MediaSkipBackward), QString(), &TPresentControlForm::previousSong);
    addCommand(QStringLiteral("Previous Verse"), QStringLiteral("btnPrevVerse"),
        s->standardIcon(QStyle::SP_MediaSeekBackward), QString(), &TPresentControlForm::previousVerse);
    addCommand(QStringLiteral("Next Verse"), QStringLiteral("btnNextVerse"),
        s->standardIcon(QStyle::SP_MediaSeekForward), QString(), &TPresentControlForm::nextVerse);
    addCommand(QStringLiteral("Next Song"), QStringLiteral("btnNextSong"),
        s->standardIcon(QStyle::SP_MediaSkipForward), QString(), &TPresentControlForm::nextSong);
    addCommand(QStringLiteral("Expand All"), QStringLiteral("btnExpand"), QIcon(), QStringLiteral("+"),
        &TPresentControlForm::expandAll);
    addCommand(QStringLiteral("Collapse All"), QStringLiteral("btnCollapse"), QIcon(), QStringLiteral("-"),
        &TPresentControlForm::collapseAll);
    addCommand(QStringLiteral("Add a New Song"), QStringLiteral("btnAddSong"),
        s->standardIcon(QStyle::SP_FileDialogNewFolder), QString(), &TPresentControlForm::addSong);
    addCommand(QStringLiteral("Toggle background only (no lyrics)"), QStringLiteral("btnBackground"),
        s->standardIcon(QStyle::SP_DesktopIcon), QString(), &TPresentControlForm::toggleBackgroundOnly);
    // m_buttons is filled by addCommand in call order, so the toolbar shows the commands in the
    // order above.
    for (QAbstractButton *b : std::as_const(m_buttons))
        commands->addWidget(b);
    commands->addStretch();

    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setToolTip(QStringLiteral("Close"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    auto *help = new QPushButton(QStringLiteral("Help"), this);
    help->setObjectName(QStringLiteral("btnHelp"));
    help->setToolTip(QStringLiteral("Help"));
    help->setAutoDefault(false);
    connect(help, &QPushButton::clicked, this, &TPresentControlForm::showHelp);
    // Close and Help join m_buttons so button() finds them by tooltip, but they are laid out in
    // the bottom row, not the toolbar.
    m_buttons << close << help;
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(close);
    bottom->addWidget(help);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Current Set"), this), 0, 0);
    grid->addWidget(m_tree, 1, 0, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Current Song"), this), 0, 1);
    grid->addWidget(m_source, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Current Display"), this), 2, 1);
    grid->addWidget(m_previewLabel, 3, 1);
    // The tree spans rows 1 to 3 beside the source text and preview; row 1 and column 0 take the
    // spare space.
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(0, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(commands);
    layout->addLayout(bottom);

    // Keys reach the window before the control that has the focus.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);

    // m_presentation is a QPointer, so it reads null once the presentation is deleted, and every
    // method checks it before use.
    if (m_presentation) {
        // itemAdded adds the node of an item appended after the start; keyHandled resynchronises
        // after keys pressed on the presentation window itself.
        connect(m_presentation, &TPresentForm::itemAdded, this, &TPresentControlForm::appendItemNode);
        connect(m_presentation, &TPresentForm::keyHandled, this, &TPresentControlForm::synchronise);
    }
}

TPresentControlForm::~TPresentControlForm()
{
    // closeEvent normally clears g_control first; this check covers deletion without a close.
    if (g_control == this)
        g_control = nullptr;
}

TPresentControlForm *TPresentControlForm::instance() { return g_control; }

// Matches on tooltip text, so the first button with that hint wins.
QAbstractButton *TPresentControlForm::button(const QString &hint) const
{
    for (QAbstractButton *b : m_buttons)
        if (b->toolTip() == hint)
            return b;
    return nullptr;
}

// Buttons with an icon show no text, and those without one ('+', '-') show text; each click calls
// the given argument-less member.
QToolButton *TPresentControlForm::addCommand(const QString &hint, const QString &objectName,
    const QIcon &icon, const QString &text, void (TPresentControlForm::*command)())
{
    auto *b = new QToolButton(this);
    b->setObjectName(objectName);
    b->setToolTip(hint);
    b->setAccessibleName(hint);
    if (icon.isNull())
        b->setText(text);
    else
        b->setIcon(icon);
    b->setMinimumSize(32, 28);
    connect(b, &QToolButton::clicked, this, command);
    m_buttons << b;
    return b;
}

// m_loading stays set across the whole rebuild so clearing and refilling never moves the
// presentation; nodes are added in index order, which appendItemNode requires.
void TPresentControlForm::loadTree()
{
    m_loading = true;
    m_tree->clear();
    if (m_presentation)
        for (int i = 0; i < m_presentation->songList().count(); ++i)
            appendItemNode(i);
    m_loading = false;
}

void TPresentControlForm::appendItemNode(int index)
{
    // Nodes are only ever appended: any index other than the next top-level row, such as a
    // duplicate or a gap, is ignored. With 3 nodes, only index 3 is accepted.
    if (!m_presentation || index != m_tree->topLevelItemCount())
        return;
    // The flag is restored rather than cleared, because loadTree calls this with m_loading already
    // set.
    const bool wasLoading = m_loading;
    m_loading = true;
    const TSong &song = m_presentation->songList().item(index);
    auto *node = new QTreeWidgetItem(m_tree, { song.title });
    for (const QString &name : song.order) {
        // Each child reads "name - first line"; a section with no text gives just "name - ".
        const QString first = SectionText(name, song.displayLines, song.sections).value(0);
        new QTreeWidgetItem(node, { name + QStringLiteral(" - ") + first });
    }
    m_loading = wasLoading;
}

// The presentation is started first, so this stay-on-top window is then shown and raised over it.
void TPresentControlForm::showControl()
{
    if (!m_presentation)
        return;
    m_presentation->start();
    adjustSize();
    // Centres on the anchor's monitor, or on the primary screen when there is no anchor or it has
    // been deleted.
    QScreen *screen = m_anchor ? m_anchor->window()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
    raise();
    activateWindow();
    // Noting first makes synchronise see no change of item, so the source is filled explicitly
    // here instead.
    noteCurrent();
    showSource(m_presentation->songList().currentIndex());
    synchronise();
    m_tree->setFocus();
}

void TPresentControlForm::noteCurrent()
{
    m_noted = m_presentation ? m_presentation->songList().currentIndex() : -1;
}

void TPresentControlForm::synchronise()
{
    if (!m_presentation)
        return;
    const TSongList &list = m_presentation->songList();
    const int current = list.currentIndex();
    // With no current song the selection stays as it is, but the preview is still drawn.
    if (const TSong *song = list.current()) {
        if (QTreeWidgetItem *item = m_tree->topLevelItem(current)) {
            // The item's screen position is used as the child row; a position past the last child
            // selects nothing.
            if (QTreeWidgetItem *node = item->child(song->position)) {
                // Without the flag, setting the selection would call onCurrentNodeChanged and send
                // the presentation to the same screen again.
                m_loading = true;
                m_tree->setCurrentItem(node);
                m_tree->scrollToItem(node);
                m_loading = false;
            }
        }
    }
    drawPreview();
    // Steps within the same item leave the source text as it is; only a change of item rewrites
    // it.
    if (current != m_noted)
        showSource(current);
}

void TPresentControlForm::showSource(int index)
{
    // No presentation or an index out of range empties the box rather than leaving another item's
    // text.
    if (!m_presentation || index < 0 || index >= m_presentation->songList().count()) {
        m_source->clear();
        return;
    }
    m_source->setPlainText(m_presentation->songList().item(index).sourceLines.join(QLatin1Char('\n')));
}

void TPresentControlForm::drawPreview()
{
    if (!m_presentation)
        return;
    // Fonts shrink with the picture, so the preview wraps as the projection.
    const int shownWidth = qMax(1, m_presentation->width());
    // E.g. a 1920-pixel-wide presentation gives 280/1920 ≈ 0.146; qMax avoids dividing by a zero
    // width.
    const double factor = double(PreviewWidth) / shownWidth;
    const auto &p = settings().presentation;
    m_previewScreen.setLyricFont(scaledFont(p.lyricFont, factor));
    fitCopyrightFont();
    // content() returns a copy, so its font override and picture can be scaled here without
    // changing what the presentation draws.
    TScreenContent c = m_presentation->content(m_presentation->songList().currentIndex());
    // An empty face means there is no per-item font override, so nothing is scaled.
    if (!c.fontOverride.face.isEmpty())
        c.fontOverride = scaledFont(c.fontOverride, factor);
    // The picture was prepared for the full window, so it shrinks by the same factor; e.g.
    // 1920×1080 becomes 280×158.
    if (!c.picture.isNull())
        c.picture = c.picture.scaled(qMax(1, int(std::lround(c.picture.width() * factor))),
            qMax(1, int(std::lround(c.picture.height() * factor))));
    m_previewScreen.drawScreen(m_preview, c, p);
    m_previewLabel->setPixmap(QPixmap::fromImage(m_preview));
}

void TPresentControlForm::fitCopyrightFont()
{
    // Without a presentation the factor is 1, which keeps the configured size.
    const int shownWidth = m_presentation ? qMax(1, m_presentation->width()) : PreviewWidth;
    m_previewScreen.setCopyrightFont(
        scaledFont(settings().presentation.copyFont, double(PreviewWidth) / shownWidth));
}

void TPresentControlForm::onCurrentNodeChanged(QTreeWidgetItem *node)
{
    // Ignored while the code itself moves the selection, for a null node, and once the
    // presentation is gone.
    if (m_loading || !node || !m_presentation)
        return;
    QTreeWidgetItem *parent = node->parent();
    // Choosing a title node only shows that item's source; what is projected stays the same.
    if (!parent) {
        showSource(m_tree->indexOfTopLevelItem(node));
        return;
    }
    const int index = m_tree->indexOfTopLevelItem(parent);
    int position = parent->indexOfChild(node);
    TSongList &list = m_presentation->songList();
    if (index < 0 || index >= list.count())
        return;
    // Picking another screen of the item that is already current does not call setCurrent.
    if (index != list.currentIndex())
        list.setCurrent(index);
    // The box may show another item's text after its title was chosen.
    showSource(index);
    // A child row with no matching screen in the item is logged and falls back to the first
    // screen.
    if (position >= list.item(index).screenCount()) {
        LogMessage(
            QString::asprintf("Changing presentation display SongIndex=%d SegIndex=%d", index, position));
        position = 0;
    }
    // showScreen redraws the projection; the preview is redrawn here because this path bypasses
    // synchronise.
    m_presentation->showScreen(index, position);
    drawPreview();
}

// Each navigation command follows the same order: note the item, step the presentation,
// synchronise, then give the keyboard focus back to the tree.
void TPresentControlForm::previousSong()
{
    noteCurrent();
    if (m_presentation)
        m_presentation->previousItem();
    synchronise();
    m_tree->setFocus();
}

void TPresentControlForm::previousVerse()
{
    noteCurrent();
    if (m_presentation)
        m_presentation->previousScreen();
    synchronise();
    m_tree->setFocus();
}

void TPresentControlForm::nextVerse()
{
    noteCurrent();
    if (m_presentation)
        m_presentation->nextScreen();
    synchronise();
    m_tree->setFocus();
}

void TPresentControlForm::nextSong()
{
    noteCurrent();
    if (m_presentation)
        m_presentation->nextItem();
    synchronise();
    m_tree->setFocus();
}

void TPresentControlForm::expandAll()
{
    // Expanding changes nothing in the presentation; synchronise selects the current screen's node
    // again.
    noteCurrent();
    m_tree->expandAll();
    synchronise();
    m_tree->setFocus();
}

void TPresentControlForm::collapseAll()
{
    noteCurrent();
    m_tree->collapseAll();
    synchronise();
    m_tree->setFocus();
}

void TPresentControlForm::addSong()
{
    noteCurrent();
    // The new item's node comes with the presentation's itemAdded. The
    // dialog belongs to this window, so closing it gives the focus back
    // here rather than to the presentation, which would cover this window
    // on a single monitor.
    if (m_presentation)
        m_presentation->findSong(this);
    // raise and activateWindow bring this window back to the front after the dialog.
    synchronise();
    raise();
    activateWindow();
    m_tree->setFocus();
}

void TPresentControlForm::toggleBackgroundOnly()
{
    noteCurrent();
    if (m_presentation)
        m_presentation->toggleTextHidden();
    synchronise();
}

void TPresentControlForm::showHelp() { showHelpTopic(HelpTopic::PresentationControl, this); }

// Esc and Ctrl+F are handled here first so they act on this window; every other key goes to the
// presentation's own handler.
bool TPresentControlForm::handleKey(QKeyEvent *event)
{
    noteCurrent();
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    if (event->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    if (ctrl && event->key() == Qt::Key_F) {
        addSong();
        return true;
    }
    // Keys the presentation does not use return false, so keyPressEvent passes them on to QDialog.
    if (!m_presentation || !m_presentation->handleKey(event))
        return false;
    // Esc or Ctrl+Q there closes both windows.
    if (g_control == this && m_presentation && TPresentForm::instance() == m_presentation)
        synchronise();
    return true;
}

bool TPresentControlForm::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses on this window's widgets are taken; returning true keeps them from the
    // focused child, so e.g. arrow keys never move the tree directly.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == this)
        return handleKey(static_cast<QKeyEvent *>(event));
    return QDialog::eventFilter(watched, event);
}

void TPresentControlForm::keyPressEvent(QKeyEvent *event)
{
    if (!handleKey(event))
        QDialog::keyPressEvent(event);
}

// A rejected dialog closes instead, so closeEvent runs and takes the presentation with it.
void TPresentControlForm::reject() { close(); }

void TPresentControlForm::closeEvent(QCloseEvent *event)
{
    if (g_control == this)
        g_control = nullptr;
    // The presentation's closeEvent then finds instance() already null, so it does not close this
    // window a second time.
    if (m_presentation && TPresentForm::instance() == m_presentation)
        m_presentation->close();
    event->accept();
}
