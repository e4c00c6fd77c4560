/*
 * Builds the Page Setup dialog, with one tab per report kind whose controls bindingFor ties to
 * fields of the shared settings(). Only the shown tab holds live values. loadPage copies a kind's
 * settings into its controls and into m_workingFonts, and storePage checks the numbers and writes
 * everything back. A tab change stores the old page before loading the new one, and is refused
 * when a number is invalid; closing stores the shown page and calls SaveSettings. m_workingFonts
 * is shared by all tabs and indexed by font position, so it is reloaded each time the shown page
 * changes.
 */
#include "ui/reports/pagesetupform.h"

#include "core/shell/settings.h"
#include "ui/framework/datebox.h"
#include "ui/shell/generalsetup.h"
#include "ui/shell/helpwindow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Where one page's controls keep their values.
struct Binding
{
    QString caption;
    // Also holds the orientation, which is read only when orientation is true.
    TMarginSetup *margins = nullptr;
    // Whether the page gets Portrait and Landscape buttons.
    bool orientation = false;
    // Caption and target of each font button, in order; chooseFont's position p edits fonts[p -
    // 1].
    std::vector<std::pair<QString, TFontSetup *>> fonts;
    // Caption and target flag of each Options check box, in order.
    std::vector<std::pair<QString, bool *>> checks;
    // These stay null when a page lacks the control; buildPage creates a control only for a
    // non-null pointer.
    int *columns = nullptr;
    double *gutter = nullptr;
    int *copiesPerPage = nullptr;
    int *sortOrder = nullptr;
    int *lyricsFrom = nullptr;
    QDate *beginDate = nullptr;
    QDate *endDate = nullptr;
};

// Maps a page index to pointers into settings(), so storePage writes straight into the shared
// settings. The aggregate assignment fills caption, margins, orientation, fonts and checks in that
// order, and the optional pointers are set after it. The default branch serves CCLIReports and any
// page number not listed.
Binding bindingFor(int page)
{
    Settings &s = settings();
    const auto q = [](const char *text) { return QString::fromLatin1(text); };
    Binding b;
    switch (page) {
    case TPageSetupForm::Overheads: {
        auto &o = s.overheads;
        b = { q("Overheads"), &o.margins, true,
            { { q("Title"), &o.titleFont }, { q("Lyrics"), &o.lyricFont },
                { q("Author/Copyright"), &o.copyFont } },
            { { q("Title in Caps"), &o.titleInCaps }, { q("Left Justify Title"), &o.leftJustifyTitle },
                { q("Author On Top"), &o.authorOnTop }, { q("Divider Lines"), &o.dividerLines },
                { q("Center Lyrics"), &o.centerLyrics }, { q("Include Song Numbers"), &o.includeNumbers } } };
        break;
    }
    case TPageSetupForm::LeadSheets: {
        auto &l = s.leadSheets;
        b = { q("Lead Sheets"), &l.margins, true,
            { { q("Title"), &l.titleFont }, { q("Lyrics"), &l.lyricFont }, { q("Chords"), &l.chordFont },
                { q("Author/Copyright"), &l.copyFont } },
            { { q("Title In Caps"), &l.titleInCaps }, { q("Left Justify Title"), &l.leftJustifyTitle },
                { q("Author On Top"), &l.authorOnTop }, { q("Divider Lines"), &l.dividerLines },
                { q("Include Song Numbers"), &l.includeNumbers },
                { q("Include Song Notes"), &l.includeNotes }, { q("Include Chord Charts"), &l.includeCharts },
                { q("Include Comments"), &l.includeComments },
                { q("Include Roadmap"), &l.includeRoadmap } } };
        b.columns = &l.nrColumns;
        b.gutter = &l.gutter;
        break;
    }
    case TPageSetupForm::SetLists: {
        auto &r = s.setList;
        b = { q("Set Lists"), &r.margins, true,
            { { q("Header"), &r.headerFont }, { q("Songs"), &r.songFont },
                { q("Free Text"), &r.freeTextFont } },
            { { q("Include Leader"), &r.includeLeader }, { q("Include Song Numbers"), &r.includeNumbers },
                { q("Include Key"), &r.includeKey }, { q("Include Time Signature"), &r.includeTime },
                { q("Include Presentation Roadmap"), &r.includeRoadmap },
                { q("Include Worship Team"), &r.includeMembers }, { q("Include Notes"), &r.includeNotes },
                { q("Print Column Headers"), &r.printColumnHeaders } } };
        b.copiesPerPage = &r.copiesPerPage;
        break;
    }
    case TPageSetupForm::SongSheets: {
        auto &h = s.songSheets;
        b = { q("Song Sheets"), &h.margins, true,
            { { q("Title"), &h.titleFont }, { q("Lyrics"), &h.lyricFont }, { q("Chords"), &h.chordFont },
                { q("Author/Copyright"), &h.copyFont }, { q("Footer"), &h.footFont } },
            { { q("Keep Songs Together (Column)"), &h.keepSongsTogether },
                { q("Keep Songs Together (Page)"), &h.keepTogetherPage },
                { q("Stagger Margins"), &h.staggerMargins }, { q("Include Chords"), &h.includeChords },
                { q("Include Song Numbers"), &h.includeNumbers }, { q("Exclude Titles"), &h.excludeTitles },
                { q("Include Presentation Markers"), &h.includePresent },
                { q("One Song Per Column"), &h.oneSongPerCol }, { q("Include Comments"), &h.includeComments },
                { q("Include Roadmap"), &h.includeRoadmap } } };
        b.columns = &h.nrColumns;
        b.gutter = &h.gutter;
        b.sortOrder = &h.sortOrder;
        b.lyricsFrom = &h.lyricsFrom;
        break;
    }
    case TPageSetupForm::SongReports:
    case TPageSetupForm::TeamReports: {
        // Song and team reports share one layout and differ only in caption and in the settings
        // member they point at.
        auto &r = page == TPageSetupForm::SongReports ? s.songReports : s.teamReports;
        b = { page == TPageSetupForm::SongReports ? q("Song Reports") : q("Team Reports"), &r.margins, false,
            { { q("Caption"), &r.captionFont }, { q("Items"), &r.itemsFont } }, {} };
        break;
    }
    default: {
        auto &c = s.ccliReport;
        b = { q("CCLI Reports"), &c.margins, false, { { q("Items"), &c.itemsFont } }, {} };
        b.beginDate = &c.beginDate;
        b.endDate = &c.endDate;
        break;
    }
    }
    return b;
}

// Allows at most one digit before the locale's decimal point and two after it. Where the point is
// '.', "1.25" and ".5" pass but "12" does not. The point is escaped because '.' is a regex
// wildcard. An empty box also matches, and storePage then rejects it.
QValidator *inchesMask(QObject *parent)
{
    const QString point = QRegularExpression::escape(QLocale().decimalPoint());
    return new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d?(%1\\d{0,2})?").arg(point)), parent);
}

// Allows up to digits digits: digitsMask(2) accepts "12" but not "123". An empty box also passes.
QValidator *digitsMask(int digits, QObject *parent)
{
    return new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,%1}").arg(digits)), parent);
}

} // namespace

// One tab's widgets next to its Binding. Optional widgets stay null when the binding has no
// matching pointer, and loadPage and storePage test the widget or the pointer before using them.
struct TPageSetupForm::PageControls
{
    Binding binding;
    std::array<QLineEdit *, 4> margins {};
    std::array<QRadioButton *, 2> orientation {};
    std::vector<QPushButton *> fontButtons;
    std::vector<QCheckBox *> checks;
    QLineEdit *columns = nullptr;
    QLineEdit *gutter = nullptr;
    QLineEdit *copiesPerPage = nullptr;
    std::array<QRadioButton *, 2> sortOrder {};
    std::array<QRadioButton *, 2> lyricsFrom {};
    TDateBox *beginDate = nullptr;
    TDateBox *endDate = nullptr;
};

// Formats with two decimals in the user's locale and drops one trailing zero: 1.50 gives "1.5",
// 1.00 gives "1.0", and 0.25 stays "0.25".
QString TPageSetupForm::inchesText(double value)
{
    QString text = QLocale().toString(value, 'f', 2);
    if (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    return text;
}

TPageSetupForm::TPageSetupForm(int onlyPage, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TPageSetupForm"));
    setWindowTitle(QStringLiteral("Page Setup"));
    // m_loading is true during construction; onPageChanged ignores tab changes while it is set.
    m_loading = true;
    auto *layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    // Every kind's tab in sight: the window is as wide as the tab row.
    m_tabs->setUsesScrollButtons(false);
    layout->addWidget(m_tabs);
    // Pages are built in index order, so tab indexes and m_pages positions match the page
    // constants.
    for (int page = 0; page < PageCount; ++page)
        buildPage(page);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *close = buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::AcceptRole);
    close->setDefault(true);
    QPushButton *help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    layout->addWidget(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(help, &QPushButton::clicked, this, [this] { showHelpTopic(HelpTopic::PageSetup, this); });

    // The CCLI dates start at today; loadPage replaces them from settings only when the CCLI page
    // is loaded.
    const QDate today = QDate::currentDate();
    m_pages[CCLIReports]->beginDate->setDate(today);
    m_pages[CCLIReports]->endDate->setDate(today);
    // An onPageChanged in range shows only that tab and opens on it: onlyPage 2 leaves only tab 2
    // visible. Any other value, such as -1, shows every tab and opens on Overheads.
    const int first = onlyPage >= 0 && onlyPage < PageCount ? onlyPage : int(Overheads);
    if (onlyPage >= 0 && onlyPage < PageCount) {
        for (int page = 0; page < PageCount; ++page)
            m_tabs->setTabVisible(page, page == onlyPage);
    }
    m_tabs->setCurrentIndex(first);
    loadPage(first);
    // m_shownPage names the loaded page before the signal is connected, so the first tab switch
    // stores the page that was actually loaded.
    m_shownPage = first;
    connect(m_tabs, &QTabWidget::currentChanged, this, &TPageSetupForm::onPageChanged);
    m_loading = false;
}

TPageSetupForm::~TPageSetupForm() = default;

// buildPage appends to m_pages and to the tabs, so calling it for pages 0, 1, 2 and so on keeps
// page numbers, tab indexes and m_pages positions equal.
void TPageSetupForm::buildPage(int page)
{
    auto controls = std::make_unique<PageControls>();
    controls->binding = bindingFor(page);
    const Binding &b = controls->binding;
    auto *widget = new QWidget(m_tabs);
    auto *grid = new QGridLayout(widget);

    auto *marginGroup = new QGroupBox(QStringLiteral("&Margins (Inches)"), widget);
    auto *marginForm = new QFormLayout(marginGroup);
    const char *marginCaptions[] = { "Left", "Right", "Top", "Bottom" };
    for (int i = 0; i < 4; ++i) {
        auto *edit = new QLineEdit(marginGroup);
        // Object names carry the page and margin index, for example "margin3_0" for the left
        // margin of page 3.
        edit->setObjectName(QStringLiteral("margin%1_%2").arg(page).arg(i));
        edit->setValidator(inchesMask(edit));
        edit->setMaximumWidth(70);
        marginForm->addRow(QString::fromLatin1(marginCaptions[i]), edit);
        controls->margins[size_t(i)] = edit;
    }
    grid->addWidget(marginGroup, 0, 0);

    auto *fontGroup = new QGroupBox(QStringLiteral("Fonts"), widget);
    auto *fontForm = new QFormLayout(fontGroup);
    for (size_t i = 0; i < b.fonts.size(); ++i) {
        auto *button = new QPushButton(fontGroup);
        button->setObjectName(QStringLiteral("font%1_%2").arg(page).arg(i + 1));
        fontForm->addRow(b.fonts[i].first, button);
        controls->fontButtons.push_back(button);
        // Font positions are 1-based: button "font2_1" edits fonts[0] of page 2, and chooseFont
        // receives position 1.
        const int position = int(i) + 1;
        connect(button, &QPushButton::clicked, this, [this, position] { chooseFont(position); });
    }
    grid->addWidget(fontGroup, 0, 1);

    int row = 1;
    if (b.orientation) {
        auto *group = new QGroupBox(QStringLiteral("Orientation"), widget);
        auto *box = new QHBoxLayout(group);
        auto *buttons = new QButtonGroup(group);
        controls->orientation[0] = new QRadioButton(QStringLiteral("Portrait"), group);
        controls->orientation[1] = new QRadioButton(QStringLiteral("Landscape"), group);
        for (QRadioButton *r : controls->orientation) {
            buttons->addButton(r);
            box->addWidget(r);
        }
        grid->addWidget(group, row, 0);
    }
    // The Layout group appears for pages with columns or copies per page; the gutter box is added
    // only when a gutter pointer is also set.
    if (b.columns || b.copiesPerPage) {
        auto *group = new QGroupBox(QStringLiteral("Layout"), widget);
        auto *form = new QFormLayout(group);
        if (b.gutter) {
            controls->gutter = new QLineEdit(group);
            controls->gutter->setObjectName(QStringLiteral("gutter%1").arg(page));
            controls->gutter->setValidator(inchesMask(controls->gutter));
            controls->gutter->setMaximumWidth(70);
            form->addRow(QStringLiteral("Gutter"), controls->gutter);
        }
        if (b.columns) {
            controls->columns = new QLineEdit(group);
            controls->columns->setObjectName(QStringLiteral("columns%1").arg(page));
            controls->columns->setValidator(digitsMask(1, controls->columns));
            controls->columns->setMaximumWidth(40);
            form->addRow(QStringLiteral("Columns"), controls->columns);
        }
        if (b.copiesPerPage) {
            controls->copiesPerPage = new QLineEdit(group);
            controls->copiesPerPage->setObjectName(QStringLiteral("copiesPerPage"));
            controls->copiesPerPage->setValidator(digitsMask(2, controls->copiesPerPage));
            controls->copiesPerPage->setMaximumWidth(40);
            auto *label = new QLabel(QStringLiteral("&Copies Per Page"), group);
            label->setBuddy(controls->copiesPerPage);
            form->addRow(label, controls->copiesPerPage);
        }
        grid->addWidget(group, row, 1);
    }
    // Orientation and Layout share one grid row, so the row advances once if either of them
    // exists.
    if (b.orientation || b.columns || b.copiesPerPage)
        ++row;

    // row is captured by reference, so each pair is placed in the row current at the moment of the
    // call.
    const auto radioPair = [&](const QString &title, const char *first, const char *second,
                               std::array<QRadioButton *, 2> &pair, int column) {
        auto *group = new QGroupBox(title, widget);
        auto *box = new QVBoxLayout(group);
        auto *buttons = new QButtonGroup(group);
        pair[0] = new QRadioButton(QString::fromLatin1(first), group);
        pair[1] = new QRadioButton(QString::fromLatin1(second), group);
        for (QRadioButton *r : pair) {
            buttons->addButton(r);
            box->addWidget(r);
        }
        grid->addWidget(group, row, column);
    };
    // bindingFor sets lyricsFrom together with sortOrder, so this one test covers both pairs, and
    // both take the same row.
    if (b.sortOrder) {
        radioPair(QStringLiteral("Songbook Sort Order"), "Title", "Song #", controls->sortOrder, 0);
        radioPair(
            QStringLiteral("Take Lyrics From"), "Lyrics/Chords", "Presentation", controls->lyricsFrom, 1);
        ++row;
    }

    if (!b.checks.empty()) {
        auto *group = new QGroupBox(QStringLiteral("Options"), widget);
        auto *checks = new QGridLayout(group);
        for (size_t i = 0; i < b.checks.size(); ++i) {
            auto *check = new QCheckBox(b.checks[i].first, group);
            // Checks are laid out two per row: the ninth check (i = 8) lands in row 4, column 0.
            checks->addWidget(check, int(i / 2), int(i % 2));
            controls->checks.push_back(check);
        }
        grid->addWidget(group, row++, 0, 1, 2);
    }
    if (b.beginDate) {
        auto *group = new QGroupBox(QStringLiteral("Period"), widget);
        auto *form = new QFormLayout(group);
        controls->beginDate = new TDateBox(group);
        controls->beginDate->setObjectName(QStringLiteral("beginDate"));
        controls->endDate = new TDateBox(group);
        controls->endDate->setObjectName(QStringLiteral("endDate"));
        form->addRow(QStringLiteral("Begin Date"), controls->beginDate);
        form->addRow(QStringLiteral("End Date"), controls->endDate);
        grid->addWidget(group, row++, 0, 1, 2);
    }
    // The stretch row below the last group keeps the groups at the top of the tab.
    grid->setRowStretch(row, 1);
    m_tabs->addTab(widget, b.caption);
    m_pages.push_back(std::move(controls));
}

// Copies one kind's settings into its tab. Fonts go into m_workingFonts by position, so the
// buttons and chooseFont edit these copies, not the settings. An orientation, sort order or lyrics
// source other than 1 shows as the first button.
void TPageSetupForm::loadPage(int page)
{
    PageControls &c = *m_pages[size_t(page)];
    const Binding &b = c.binding;
    const double margins[] = { b.margins->left, b.margins->right, b.margins->top, b.margins->bottom };
    for (int i = 0; i < 4; ++i)
        c.margins[size_t(i)]->setText(inchesText(margins[i]));
    if (b.orientation)
        c.orientation[b.margins->orientation == 1 ? 1 : 0]->setChecked(true);
    for (size_t i = 0; i < b.fonts.size(); ++i) {
        m_workingFonts[i] = *b.fonts[i].second;
        c.fontButtons[i]->setText(TSetupForm::fontCaption(m_workingFonts[i]));
    }
    for (size_t i = 0; i < b.checks.size(); ++i)
        c.checks[i]->setChecked(*b.checks[i].second);
    if (c.gutter)
        c.gutter->setText(inchesText(*b.gutter));
    if (c.columns)
        c.columns->setText(QString::number(*b.columns));
    if (c.copiesPerPage)
        c.copiesPerPage->setText(QString::number(*b.copiesPerPage));
    if (b.sortOrder) {
        c.sortOrder[*b.sortOrder == 1 ? 1 : 0]->setChecked(true);
        c.lyricsFrom[*b.lyricsFrom == 1 ? 1 : 0]->setChecked(true);
    }
    if (b.beginDate) {
        c.beginDate->setDate(*b.beginDate);
        c.endDate->setDate(*b.endDate);
    }
}

// Returns false when a margin or the gutter is not a number in the user's locale, for example a
// blank box; before returning it switches to that tab, selects the bad box and shows an error.
// Nothing is written in that case.
bool TPageSetupForm::storePage(int page)
{
    PageControls &c = *m_pages[size_t(page)];
    const Binding &b = c.binding;
    const QLocale locale;
    // Every number is checked before any is stored: a page is kept whole.
    const auto number = [&](QLineEdit *edit, double &value) {
        bool ok = false;
        value = locale.toDouble(edit->text().trimmed(), &ok);
        if (!ok) {
            m_tabs->setCurrentIndex(page);
            edit->setFocus();
            edit->selectAll();
            QMessageBox::critical(this, windowTitle(),
                QStringLiteral("'%1' is not a valid floating point value").arg(edit->text()));
        }
        return ok;
    };
    double margins[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (!number(c.margins[size_t(i)], margins[i]))
            return false;
    }
    double gutter = 0;
    if (c.gutter && !number(c.gutter, gutter))
        return false;

    b.margins->left = margins[0];
    b.margins->right = margins[1];
    b.margins->top = margins[2];
    b.margins->bottom = margins[3];
    if (b.orientation)
        b.margins->orientation = c.orientation[1]->isChecked() ? 1 : 0;
    for (size_t i = 0; i < b.fonts.size(); ++i)
        *b.fonts[i].second = m_workingFonts[i];
    for (size_t i = 0; i < b.checks.size(); ++i)
        *b.checks[i].second = c.checks[i]->isChecked();
    if (c.gutter)
        *b.gutter = gutter;
    // An unreadable Columns box stores 2 and an unreadable Copies Per Page box stores 1, so a
    // blank Columns box saves 2.
    if (c.columns) {
        bool ok = false;
        const int columns = c.columns->text().trimmed().toInt(&ok);
        *b.columns = ok ? columns : 2;
    }
    if (c.copiesPerPage) {
        bool ok = false;
        const int copies = c.copiesPerPage->text().trimmed().toInt(&ok);
        *b.copiesPerPage = ok ? copies : 1;
    }
    if (b.sortOrder) {
        *b.sortOrder = c.sortOrder[1]->isChecked() ? 1 : 0;
        *b.lyricsFrom = c.lyricsFrom[1]->isChecked() ? 1 : 0;
    }
    // An invalid date is not written, so that end of the stored period keeps its previous value.
    if (b.beginDate) {
        if (c.beginDate->date().isValid())
            *b.beginDate = c.beginDate->date();
        if (c.endDate->date().isValid())
            *b.endDate = c.endDate->date();
    }
    return true;
}

// m_shownPage below 0 means no page is loaded, which counts as success.
bool TPageSetupForm::storeCurrentPage() { return m_shownPage < 0 || storePage(m_shownPage); }

// Stores the page being left and loads the new one. m_loading makes calls that come from this
// method's own setCurrentIndex return at once.
void TPageSetupForm::onPageChanged(int index)
{
    if (m_loading || index < 0 || index == m_shownPage)
        return;
    if (!storeCurrentPage()) {
        // Back to the page with the faulty box, which stays as typed.
        const bool loading = m_loading;
        // Without the guard, switching back to the shown page would raise currentChanged again and
        // run this method recursively. The earlier value is restored rather than cleared.
        m_loading = true;
        m_tabs->setCurrentIndex(m_shownPage);
        m_loading = loading;
        return;
    }
    // loadPage runs under m_loading so that changes to the controls while loading are not treated
    // as user edits.
    m_loading = true;
    loadPage(index);
    m_shownPage = index;
    m_loading = false;
}

// Edits only the working copy. The choice reaches settings when storePage runs on the next tab
// change or on close. The old colour and charset are carried over into the new font setup. An
// out-of-range position, or no loaded page, does nothing.
void TPageSetupForm::chooseFont(int position)
{
    if (m_shownPage < 0)
        return;
    PageControls &c = *m_pages[size_t(m_shownPage)];
    const size_t i = size_t(position - 1);
    if (i >= c.fontButtons.size())
        return;
    QFont font;
    ApplyFont(m_workingFonts[i], font);
    QFontDialog dialog(font, this);
    dialog.setOptions(QFontDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_workingFonts[i]
        = FontSetupFrom(dialog.selectedFont(), FontColor(m_workingFonts[i]), m_workingFonts[i].charset);
    c.fontButtons[i]->setText(TSetupForm::fontCaption(m_workingFonts[i]));
}

// Refuses to close while the shown page holds an invalid number. After storing, SaveSettings runs;
// a failure shows a warning, but the dialog still closes.
void TPageSetupForm::done(int result)
{
    if (!storeCurrentPage())
        return;
    if (Status saved = SaveSettings(); !saved)
        QMessageBox::warning(this, windowTitle(), saved.message());
    QDialog::done(result);
}

QLineEdit *TPageSetupForm::marginEdit(int page, int which) const
{
    // at() throws std::out_of_range for a bad page or margin index.
    return m_pages.at(size_t(page))->margins.at(size_t(which));
}

QLineEdit *TPageSetupForm::gutterEdit(int page) const { return m_pages.at(size_t(page))->gutter; }

QLineEdit *TPageSetupForm::columnsEdit(int page) const { return m_pages.at(size_t(page))->columns; }

QLineEdit *TPageSetupForm::copiesPerPageEdit() const { return m_pages.at(size_t(SetLists))->copiesPerPage; }

QPushButton *TPageSetupForm::fontButton(int page, int position) const
{
    const auto &buttons = m_pages.at(size_t(page))->fontButtons;
    // Positions are 1-based, as on the buttons; 0 or a position past the last font gives null.
    return position >= 1 && size_t(position) <= buttons.size() ? buttons[size_t(position - 1)] : nullptr;
}

QCheckBox *TPageSetupForm::checkBox(int page, const QString &caption) const
{
    // The caption must match the check box text exactly.
    for (QCheckBox *check : m_pages.at(size_t(page))->checks) {
        if (check->text() == caption)
            return check;
    }
    return nullptr;
}

QRadioButton *TPageSetupForm::orientationButton(int page, int orientation) const
{
    // Pages without an orientation group return a null button.
    return m_pages.at(size_t(page))->orientation.at(orientation == 1 ? 1 : 0);
}

TDateBox *TPageSetupForm::cclIDate(bool end) const
{
    const auto &c = *m_pages.at(size_t(CCLIReports));
    return end ? c.endDate : c.beginDate;
}

// Opens the dialog modally; a page outside the valid range shows every tab.
void ShowPageSetup(int page, QWidget *parent)
{
    TPageSetupForm form(page, parent);
    form.exec();
}
