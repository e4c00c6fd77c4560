/*
 * Builds the presentation setup dialog, moves values between its controls and
 * settings().presentation, and registers the main window's presentation commands. The constructor
 * lays out every control and ends with loadFromSettings, so the dialog opens showing the stored
 * values. Font and colour choices go into the member copies m_lyricFont, m_copyFont and
 * m_backColor, not into the settings. accept first checks the side margins against the projection
 * monitor's width, and only then calls storeToSettings and SaveSettings. InstallPresentationSetup
 * wires three command handlers: two modal dialogs and one non-modal slide viewer reached through a
 * shared guarded pointer.
 */
#include "ui/present/presentsetupform.h"

#include "core/present/presentscreen.h"
#include "core/present/presentsetup.h"
#include "core/reports/reportfonts.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "ui/present/altpresentsettings.h"
#include "ui/present/slideviewer.h"
#include "ui/shell/generalsetup.h"
#include "ui/shell/helpwindow.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/shellservices.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Adds the radio to both the group and the layout. Its group id is the number of buttons already
// in the group, so buttons added in order get ids 0, 1, 2. loadFromSettings and storeToSettings
// rely on those ids matching the stored position and alignment values.
QRadioButton *addRadio(
    QButtonGroup *group, QLayout *layout, const QString &caption, const QString &objectName)
{
    auto *radio = new QRadioButton(caption);
    radio->setObjectName(objectName);
    group->addButton(radio, group->buttons().size());
    layout->addWidget(radio);
    return radio;
}

// Creates a margin entry whose validator accepts at most three digits. Its text is therefore empty
// or a whole number from 0 to 999; a minus sign or any other character is refused.
QLineEdit *marginBox(const QString &objectName, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setMaxLength(3);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(u"\\d{0,3}"_s), edit));
    // Five digit widths plus 12 pixels of padding, so three digits always fit without scrolling.
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(u"00000"_s) + 12);
    return edit;
}

QString swatchStyle(qint32 winColor)
{
    // Colours are kept in the settings' integer form and converted through ColorFromWin for the
    // style sheet. The border keeps very light swatches visible against the dialog.
    return u"background-color: %1; border: 1px solid palette(mid);"_s.arg(ColorFromWin(winColor).name());
}

// Colours are chosen with Qt's own dialog so that every desktop offers the
// same chooser and tests can answer it.
bool pickColor(QWidget *parent, const QString &objectName, qint32 &winColor)
{
    QColorDialog dialog(ColorFromWin(winColor), parent);
    dialog.setObjectName(objectName);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    // Cancel, or an accepted dialog without a valid colour, leaves winColor untouched and returns
    // false. Callers repaint their swatch only when true comes back.
    if (execDialog(&dialog) != QDialog::Accepted || !dialog.selectedColor().isValid())
        return false;
    winColor = ColorToWin(dialog.selectedColor());
    return true;
}

} // namespace

// Lays out two columns. The left holds the bitmap, background colour and monitors; the right holds
// fonts, alignment, margins and vertical centring; the buttons sit below. Every interactive
// control and dialog gets an object name, so it can be found by name.
TPresentSetupForm::TPresentSetupForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"TPresentSetupForm"_s);
    setWindowTitle(u"Presentation Setup"_s);

    // Background picture.
    auto *bitmapGroup = new QGroupBox(u"Background Bitmap"_s, this);
    bitmapGroup->setObjectName(u"bitmapGroup"_s);
    m_useBitmap = new QCheckBox(u"Use Bitmap for Background"_s, bitmapGroup);
    m_useBitmap->setObjectName(u"useBitmap"_s);
    m_fileName = new QLineEdit(bitmapGroup);
    m_fileName->setObjectName(u"fileName"_s);
    auto *browse = new QToolButton(bitmapGroup);
    browse->setObjectName(u"fileNameButton"_s);
    browse->setText(u"..."_s);
    connect(browse, &QToolButton::clicked, this, &TPresentSetupForm::chooseBitmap);
    auto *fileRow = new QHBoxLayout;
    auto *fileLabel = new QLabel(u"File Name"_s, bitmapGroup);
    fileLabel->setBuddy(m_fileName);
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(m_fileName, 1);
    fileRow->addWidget(browse);
    auto *positionGroup = new QGroupBox(u"Position"_s, bitmapGroup);
    positionGroup->setObjectName(u"positionGroup"_s);
    auto *positionLayout = new QHBoxLayout(positionGroup);
    // The ids of this group are Stretch 0, Center 1 and Tile 2, in the order added.
    m_position = new QButtonGroup(this);
    addRadio(m_position, positionLayout, u"Stretch"_s, u"positionStretch"_s);
    addRadio(m_position, positionLayout, u"Center"_s, u"positionCenter"_s);
    addRadio(m_position, positionLayout, u"Tile"_s, u"positionTile"_s);
    auto *bitmapLayout = new QVBoxLayout(bitmapGroup);
    bitmapLayout->addWidget(m_useBitmap);
    bitmapLayout->addLayout(fileRow);
    bitmapLayout->addWidget(positionGroup);

    // Background colour.
    m_colorBox = new QFrame(this);
    m_colorBox->setObjectName(u"backColorBox"_s);
    m_colorBox->setMinimumSize(60, 22);
    auto *colorButton = new QToolButton(this);
    colorButton->setObjectName(u"backColorButton"_s);
    colorButton->setText(u"..."_s);
    connect(colorButton, &QToolButton::clicked, this, &TPresentSetupForm::chooseBackColor);
    auto *colorRow = new QHBoxLayout;
    colorRow->addWidget(new QLabel(u"Background  Color"_s, this));
    colorRow->addWidget(m_colorBox, 1);
    colorRow->addWidget(colorButton);

    // Fonts: the button opens the font chooser, the swatch beside it the
    // colour chooser (the platform's font chooser has no colour).
    m_lyricFontButton = new QPushButton(this);
    m_lyricFontButton->setObjectName(u"lyricFontButton"_s);
    m_copyFontButton = new QPushButton(this);
    m_copyFontButton->setObjectName(u"copyFontButton"_s);
    m_lyricColor = new QToolButton(this);
    m_lyricColor->setObjectName(u"lyricColorButton"_s);
    m_lyricColor->setToolTip(u"Lyrics color"_s);
    m_copyColor = new QToolButton(this);
    m_copyColor->setObjectName(u"copyColorButton"_s);
    m_copyColor->setToolTip(u"Copyright color"_s);
    connect(m_lyricFontButton, &QPushButton::clicked, this,
        [this] { chooseFont(m_lyricFont, m_lyricFontButton); });
    connect(
        m_copyFontButton, &QPushButton::clicked, this, [this] { chooseFont(m_copyFont, m_copyFontButton); });
    connect(
        m_lyricColor, &QToolButton::clicked, this, [this] { chooseFontColor(m_lyricFont, m_lyricColor); });
    connect(m_copyColor, &QToolButton::clicked, this, [this] { chooseFontColor(m_copyFont, m_copyColor); });
    auto *fonts = new QGridLayout;
    fonts->addWidget(new QLabel(u"Lyrics Font"_s, this), 0, 0);
    fonts->addWidget(m_lyricFontButton, 0, 1);
    fonts->addWidget(m_lyricColor, 0, 2);
    fonts->addWidget(new QLabel(u"Copyright Font"_s, this), 1, 0);
    fonts->addWidget(m_copyFontButton, 1, 1);
    fonts->addWidget(m_copyColor, 1, 2);
    fonts->setColumnStretch(1, 1);

    // Alignment.
    auto *alignGroup = new QGroupBox(u"Text Alignment"_s, this);
    alignGroup->setObjectName(u"alignmentGroup"_s);
    auto *alignLayout = new QHBoxLayout(alignGroup);
    // The alignment ids are Left 0, Center 1 and Right 2, in the order added.
    m_alignment = new QButtonGroup(this);
    addRadio(m_alignment, alignLayout, u"Left"_s, u"alignLeft"_s);
    addRadio(m_alignment, alignLayout, u"Center"_s, u"alignCenter"_s);
    addRadio(m_alignment, alignLayout, u"Right"_s, u"alignRight"_s);

    // Margins.
    m_topMargin = marginBox(u"topMargin"_s, this);
    m_leftMargin = marginBox(u"leftMargin"_s, this);
    m_rightMargin = marginBox(u"rightMargin"_s, this);
    auto *margins = new QGridLayout;
    const std::pair<QString, QLineEdit *> marginRows[] = { { u"Top Margin (lines)"_s, m_topMargin },
        { u"Left Margin (characters)"_s, m_leftMargin }, { u"Right Margin (characters)"_s, m_rightMargin } };
    // Column 0 holds each label, linked as buddy to its box, and column 1 holds the box. The
    // stretch on the empty column 2 keeps the boxes at their narrow maximum width.
    for (int row = 0; row < 3; ++row) {
        auto *label = new QLabel(marginRows[row].first, this);
        label->setBuddy(marginRows[row].second);
        margins->addWidget(label, row, 0);
        margins->addWidget(marginRows[row].second, row, 1);
    }
    margins->setColumnStretch(2, 1);
    m_centerVertically = new QCheckBox(u"Center Lyrics Vertically"_s, this);
    m_centerVertically->setObjectName(u"centerVertically"_s);

    // Monitors.
    auto *monitorGroup = new QGroupBox(u"Multiple Monitors"_s, this);
    monitorGroup->setObjectName(u"monitorGroup"_s);
    m_useMultiMon = new QCheckBox(u"Enabled"_s, monitorGroup);
    m_useMultiMon->setObjectName(u"useMultiMon"_s);
    m_monitor = new QComboBox(monitorGroup);
    m_monitor->setObjectName(u"monitor"_s);
    // The combo lists screens in QGuiApplication::screens() order, so a combo index is a screen
    // index. projectionWidth and the viewer's projectionScreen index the same list.
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (int i = 0; i < screens.size(); ++i)
        m_monitor->addItem(MonitorCaption(i, screens.at(i) == QGuiApplication::primaryScreen()));
    auto *monitorLayout = new QHBoxLayout(monitorGroup);
    monitorLayout->addWidget(m_useMultiMon);
    monitorLayout->addSpacing(12);
    auto *monitorLabel = new QLabel(u"Monitor"_s, monitorGroup);
    monitorLabel->setBuddy(m_monitor);
    monitorLayout->addWidget(monitorLabel);
    monitorLayout->addWidget(m_monitor, 1);

    auto *buttons = NewOkCancelHelpButtons(this, HelpTopic::PresentationSetup);

    auto *left = new QVBoxLayout;
    left->addWidget(bitmapGroup);
    left->addLayout(colorRow);
    left->addWidget(monitorGroup);
    left->addStretch();
    auto *right = new QVBoxLayout;
    right->addLayout(fonts);
    right->addWidget(alignGroup);
    right->addLayout(margins);
    right->addWidget(m_centerVertically);
    right->addStretch();
    auto *columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addSpacing(8);
    columns->addLayout(right, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(buttons);

    // Must run last, after every control it writes into exists.
    loadFromSettings();
}

TPresentSetupForm::~TPresentSetupForm() = default;

// Starts with fixed filters for bitmap and JPEG files, then adds one filter built from every
// format QImageReader reports, then all files. For example, reported formats png, PNG and jpg
// become "*.png *.png *.jpg" after lower-casing, and "*.png *.jpg" once duplicates are removed.
QStringList TPresentSetupForm::bitmapFilters()
{
    QStringList readable;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        readable << u"*."_s + QString::fromLatin1(format).toLower();
    readable.removeDuplicates();
    return { u"All image files (*.bmp *.jpg *.jpeg)"_s, u"Bitmap image files (*.bmp)"_s,
        u"JPEG image files (*.jpg *.jpeg)"_s, u"All readable image files (%1)"_s.arg(readable.join(u' ')),
        u"All files (*)"_s };
}

void TPresentSetupForm::loadFromSettings()
{
    const Settings::Presentation &p = settings().presentation;
    m_useBitmap->setChecked(p.useBitmap);
    m_fileName->setText(p.background);
    // button() returns null when no radio has the stored id, for example a stored 5. The group
    // then stays unchecked, and storeToSettings will store -1 for it.
    if (QAbstractButton *b = m_position->button(p.bitmapPosition))
        b->setChecked(true);
    m_backColor = p.backColor;
    showBackColor();
    m_lyricFont = p.lyricFont;
    m_copyFont = p.copyFont;
    // The font buttons show fontCaption of the member copies and the swatches show each font's
    // colour. Both must be refreshed whenever those copies change, as chooseFont and
    // chooseFontColor do.
    m_lyricFontButton->setText(TSetupForm::fontCaption(m_lyricFont));
    m_copyFontButton->setText(TSetupForm::fontCaption(m_copyFont));
    m_lyricColor->setStyleSheet(swatchStyle(m_lyricFont.color));
    m_copyColor->setStyleSheet(swatchStyle(m_copyFont.color));
    if (QAbstractButton *b = m_alignment->button(p.textAlign))
        b->setChecked(true);
    m_topMargin->setText(QString::number(p.topMargin));
    m_leftMargin->setText(QString::number(p.leftMargin));
    m_rightMargin->setText(QString::number(p.rightMargin));
    m_centerVertically->setChecked(p.centerVertically);
    m_useMultiMon->setChecked(p.useMultiMon);
    m_monitor->setCurrentIndex(MonitorListIndex(p.monitorNr, m_monitor->count()));
}

// Writes every control back into settings().presentation without saving the file; accept does the
// save.
void TPresentSetupForm::storeToSettings()
{
    Settings::Presentation &p = settings().presentation;
    p.lyricFont = m_lyricFont;
    p.copyFont = m_copyFont;
    p.backColor = m_backColor;
    // checkedId is -1 when no radio in the group is checked, and that -1 is stored as it is. The
    // same holds for bitmapPosition below.
    p.textAlign = m_alignment->checkedId();
    p.background = m_fileName->text();
    p.topMargin = NumberFromText(m_topMargin->text(), 0);
    p.leftMargin = NumberFromText(m_leftMargin->text(), 1);
    p.rightMargin = NumberFromText(m_rightMargin->text(), 1);
    p.useMultiMon = m_useMultiMon->isChecked();
    // currentIndex is -1 when the combo lists no screens; max keeps the stored monitor number at 0
    // or above.
    p.monitorNr = std::max(0, m_monitor->currentIndex());
    p.useBitmap = m_useBitmap->isChecked();
    p.bitmapPosition = m_position->checkedId();
    p.centerVertically = m_centerVertically->isChecked();
}

int TPresentSetupForm::projectionWidth() const
{
    // The monitor the presentation would open on with these choices.
    const QList<QScreen *> screens = QGuiApplication::screens();
    const int index = m_monitor->currentIndex();
    // The chosen entry counts only while multiple monitors are enabled and the index is inside the
    // screen list. Otherwise the primary screen is used, and with no screen at all the width falls
    // back to 1024 pixels.
    QScreen *screen = m_useMultiMon->isChecked() && index >= 0 && index < screens.size()
        ? screens.at(index)
        : QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 1024;
}

bool TPresentSetupForm::marginsLeaveRoom()
{
    const int width = projectionWidth();
    // The margin unit is measured from the lyrics font as the presentation screen would build it,
    // so the check matches what the projection would draw.
    const int unit = TPresentScreen::MarginUnit(TPresentScreen::ScreenQFont(m_lyricFont));
    // Negative results are raised to 0 before the check, using the same fallback of 1 that
    // storeToSettings uses for the side margins.
    const int left = std::max(0, NumberFromText(m_leftMargin->text(), 1));
    const int right = std::max(0, NumberFromText(m_rightMargin->text(), 1));
    // Only a needed reduction rejects the input. The message quotes MaxSideMargins for the same
    // width and unit.
    if (!TPresentScreen::FitSideMargins(width, unit, left, right).reduced)
        return true;
    showError(u"The left and right margins leave too little room for the words: with this lyrics font on "
              "the projection monitor (%1 pixels wide) they may take at most %2 characters together."_s.arg(
                  QString::number(width), QString::number(TPresentScreen::MaxSideMargins(width, unit))));
    // Focus and a full selection go to the left box, so the margins can be retyped straight away.
    m_leftMargin->setFocus();
    m_leftMargin->selectAll();
    return false;
}

void TPresentSetupForm::accept()
{
    // Returning without QDialog::accept keeps the dialog open with the user's entries, and nothing
    // is stored.
    if (!marginsLeaveRoom())
        return;
    storeToSettings();
    if (const Status saved = SaveSettings(); !saved.ok())
        showError(saved.message());
    QDialog::accept();
}

void TPresentSetupForm::chooseBitmap()
{
    // When a name is already typed, the chooser opens in that file's folder with the file
    // preselected. QFileInfo resolves a relative name against the working directory.
    const QString current = m_fileName->text().trimmed();
    QFileDialog dialog(this, u"Select Bitmap File"_s);
    dialog.setObjectName(u"selectBitmapFile"_s);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(bitmapFilters());
    if (!current.isEmpty()) {
        dialog.setDirectory(QFileInfo(current).absolutePath());
        dialog.selectFile(current);
    }
    if (execDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Only an accepted choice replaces the text, written with native separators.
    m_fileName->setText(QDir::toNativeSeparators(dialog.selectedFiles().constFirst()));
}

void TPresentSetupForm::chooseBackColor()
{
    if (pickColor(this, u"backColorDialog"_s, m_backColor))
        showBackColor();
}

void TPresentSetupForm::showBackColor() { m_colorBox->setStyleSheet(swatchStyle(m_backColor)); }

void TPresentSetupForm::chooseFont(TFontSetup &setup, QPushButton *button)
{
    QFontDialog dialog(this);
    dialog.setObjectName(u"presentFontDialog"_s);
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    // ChooserFont turns the stored setup into the dialog's starting font. ChosenFontSetup receives
    // the previous setup together with the selected font.
    dialog.setCurrentFont(reports::ChooserFont(setup));
    if (execDialog(&dialog) != QDialog::Accepted)
        return;
    setup = reports::ChosenFontSetup(dialog.selectedFont(), setup);
    // Only the member copy and the caption change here; nothing reaches the settings before
    // accept.
    button->setText(TSetupForm::fontCaption(setup));
}

void TPresentSetupForm::chooseFontColor(TFontSetup &setup, QToolButton *swatch)
{
    // Works on a local copy, so a cancelled dialog leaves the setup's colour and the swatch as
    // they were.
    qint32 color = setup.color;
    if (!pickColor(this, u"fontColorDialog"_s, color))
        return;
    setup.color = color;
    swatch->setStyleSheet(swatchStyle(color));
}

void InstallPresentationSetup(TMainForm &mainForm)
{
    TMainForm *form = &mainForm;
    // The handlers capture the main window's address, so they must not outlive it. The setup
    // dialog saves by itself in accept, while the video settings dialog is saved here only after
    // OK.
    mainForm.setCommandHandler(Command::PresentationSetup, [form] {
        TPresentSetupForm dialog(form);
        execDialog(&dialog);
    });
    mainForm.setCommandHandler(Command::VideoPresentationSettings, [form] {
        TAltPresentationSettings dialog(form);
        if (execDialog(&dialog) != QDialog::Accepted)
            return;
        if (const Status saved = SaveSettings(); !saved.ok())
            showError(saved.message());
    });
    // One viewer at a time: the command brings an open one to the front.
    auto viewer = std::make_shared<QPointer<TPowerPointViewer>>();
    // The shared pointer makes every call of this handler see the same QPointer. Because the
    // viewer is deleted on close, the QPointer turns null and the next command builds a fresh
    // viewer.
    mainForm.setCommandHandler(Command::PowerPointViewer, [form, viewer] {
        if (!*viewer) {
            *viewer = new TPowerPointViewer(form);
            (*viewer)->setAttribute(Qt::WA_DeleteOnClose);
        }
        (*viewer)->show();
        (*viewer)->raise();
        (*viewer)->activateWindow();
    });
}
