/*
 * Edits the presentation part of the program settings: the font effect, the shadow and outline
 * depths, a hidden anti-alias flag and a video background file. The constructor builds the
 * controls and fills them from settings().presentation. accept writes them back into the same
 * structure, and Cancel leaves it untouched. The effect radios carry ids 0 to 4, and
 * updateDepthBoxes enables only the depth box the checked effect uses. chooseVideo picks a file,
 * starting in the current dataset's media folder, and offers to copy a file from elsewhere into
 * that folder.
 */
#include "ui/present/altpresentsettings.h"

#include "core/present/presentsetup.h"
#include "core/shell/appglobals.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "ui/shell/shellservices.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QLineEdit *depthBox(const QString &objectName, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setMaxLength(3);
    // The validator allows zero to three digits while typing, so an empty box is the only
    // non-number that accept can receive.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(u"\\d{0,3}"_s), edit));
    // The box is wide enough for five digits plus a fixed 12 pixels.
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(u"00000"_s) + 12);
    return edit;
}

} // namespace

TAltPresentationSettings::TAltPresentationSettings(QWidget *parent)
    : QDialog(parent)
    , m_mediaFolder(MediaFolder(appGlobals().currentDataset))
{
    setObjectName(u"TAltPresentationSettings"_s);
    setWindowTitle(u"Experimental Presentation Settings"_s);

    auto *styleGroup = new QGroupBox(u"Font Style (with no video background)"_s, this);
    styleGroup->setObjectName(u"fontStyleGroup"_s);
    auto *styleLayout = new QVBoxLayout(styleGroup);
    m_fontStyle = new QButtonGroup(this);
    const QString styles[] = { u"None"_s, u"Shadow"_s, u"Emboss"_s, u"Engrave"_s, u"Outline"_s };
    // Each button's id is its position, from 0 for None to 4 for Outline. loadFromSettings looks
    // these ids up, updateDepthBoxes compares them and accept stores them as fontStyle.
    for (int i = 0; i < 5; ++i) {
        auto *radio = new QRadioButton(styles[i], styleGroup);
        radio->setObjectName(u"fontStyle"_s + styles[i]);
        m_fontStyle->addButton(radio, i);
        styleLayout->addWidget(radio);
    }
    // In an exclusive group one click toggles two buttons; reacting only to the checked one
    // updates the boxes once.
    connect(m_fontStyle, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            updateDepthBoxes();
    });

    m_shadowDepth = depthBox(u"shadowDepth"_s, this);
    m_outlineDepth = depthBox(u"outlineDepth"_s, this);
    auto *depths = new QGridLayout;
    depths->addWidget(new QLabel(u"Shadow Depth"_s, this), 0, 0);
    depths->addWidget(m_shadowDepth, 0, 1);
    depths->addWidget(new QLabel(u"Outline Depth"_s, this), 1, 0);
    depths->addWidget(m_outlineDepth, 1, 1);
    depths->setColumnStretch(2, 1);

    // Kept in the settings file, but it changes nothing on the screen.
    m_antiAlias = new QCheckBox(u"Anti-alias"_s, this);
    m_antiAlias->setObjectName(u"antiAlias"_s);
    m_antiAlias->setVisible(false);

    m_useVideo = new QCheckBox(u"Use Video background"_s, this);
    m_useVideo->setObjectName(u"useVideoBackground"_s);
    m_videoFile = new QLineEdit(this);
    m_videoFile->setObjectName(u"videoBackgroundFile"_s);
    m_videoFile->setMinimumWidth(260);
    auto *browse = new QToolButton(this);
    browse->setObjectName(u"videoBackgroundButton"_s);
    browse->setText(u"..."_s);
    connect(browse, &QToolButton::clicked, this, &TAltPresentationSettings::chooseVideo);
    auto *videoRow = new QHBoxLayout;
    videoRow->addWidget(m_videoFile, 1);
    videoRow->addWidget(browse);

    auto *buttons = new QDialogButtonBox(this);
    auto *ok = buttons->addButton(u"OK"_s, QDialogButtonBox::AcceptRole);
    ok->setObjectName(u"okButton"_s);
    // As the default button, OK is pressed when Enter is hit in a line edit.
    ok->setDefault(true);
    auto *cancel = buttons->addButton(u"Cancel"_s, QDialogButtonBox::RejectRole);
    cancel->setObjectName(u"cancelButton"_s);
    connect(buttons, &QDialogButtonBox::accepted, this, &TAltPresentationSettings::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TAltPresentationSettings::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(styleGroup);
    layout->addLayout(depths);
    layout->addWidget(m_antiAlias);
    layout->addSpacing(8);
    layout->addWidget(m_useVideo);
    layout->addWidget(new QLabel(u"Video background file"_s, this));
    layout->addLayout(videoRow);
    layout->addStretch();
    layout->addWidget(buttons);

    // This runs last, after every control it fills exists.
    loadFromSettings();
}

TAltPresentationSettings::~TAltPresentationSettings() = default;

void TAltPresentationSettings::loadFromSettings()
{
    const Settings::Presentation &p = settings().presentation;
    // Effect 5 is drawn but not offered: no radio is checked for it.
    if (QAbstractButton *b = m_fontStyle->button(p.fontStyle))
        b->setChecked(true);
    m_shadowDepth->setText(QString::number(p.shadowDepth));
    m_outlineDepth->setText(QString::number(p.outlineDepth));
    m_antiAlias->setChecked(p.antiAlias);
    m_useVideo->setChecked(p.useVideoBackground);
    m_videoFile->setText(p.videoBackgroundFile);
    // This call is needed because a stored style with no button checks nothing and emits no
    // toggle. With style 5, for example, checkedId is -1 and both depth boxes end up disabled.
    updateDepthBoxes();
}

void TAltPresentationSettings::updateDepthBoxes()
{
    const int style = m_fontStyle->checkedId();
    // Shadow (1) uses the shadow depth, and Emboss, Engrave and Outline (2 to 4) use the outline
    // depth. None (0) or no checked button (-1) disables both.
    m_shadowDepth->setEnabled(style == 1);
    m_outlineDepth->setEnabled(style >= 2 && style <= 4);
}

void TAltPresentationSettings::accept()
{
    Settings::Presentation &p = settings().presentation;
    // An effect the dialog does not offer stays as stored.
    if (const int style = m_fontStyle->checkedId(); style >= 0)
        p.fontStyle = style;
    p.antiAlias = m_antiAlias->isChecked();
    // Both depths are stored even when their box is disabled, so the value kept for the other
    // effect is not lost.
    p.shadowDepth = NumberFromText(m_shadowDepth->text(), 4);
    p.outlineDepth = NumberFromText(m_outlineDepth->text(), 2);
    p.useVideoBackground = m_useVideo->isChecked();
    p.videoBackgroundFile = m_videoFile->text();
    QDialog::accept();
}

void TAltPresentationSettings::chooseVideo()
{
    const QString current = m_videoFile->text().trimmed();
    QFileDialog dialog(this, u"Video background file"_s);
    dialog.setObjectName(u"selectVideoFile"_s);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(
        { u"MPEG files (*.mpg *.mpeg)"_s, u"Windows Media files (*.wmv *.avi)"_s, u"All files (*)"_s });
    // The media folder first; the current file is preselected when it lies
    // there, and gives the folder when the media folder does not exist yet.
    if (!m_mediaFolder.isEmpty() && QFileInfo(m_mediaFolder).isDir()) {
        dialog.setDirectory(m_mediaFolder);
        if (FileLiesInFolder(current, m_mediaFolder))
            dialog.selectFile(QFileInfo(current).fileName());
    } else if (!current.isEmpty()) {
        dialog.setDirectory(QFileInfo(current).absolutePath());
        dialog.selectFile(QFileInfo(current).fileName());
    }
    // Cancel, or a dialog that returns no file, leaves the box as it was.
    if (execDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The path is shown with the platform's separators, for example backslashes on Windows.
    const QString chosen = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
    m_videoFile->setText(chosen);
    // Without an open dataset there is no media folder to copy into.
    if (m_mediaFolder.isEmpty() || FileLiesInFolder(chosen, m_mediaFolder))
        return;
    // The box already holds the chosen path, so declining the copy keeps that path outside the
    // media folder.
    if (!ConfirmYesNo(u"Do you want to copy this file to the Media folder for this dataset?"_s))
        return;
    // The box keeps the chosen path whether or not the copy succeeds; only a failure is reported.
    if (const Result<QString> copied = CopyFileIntoFolder(chosen, m_mediaFolder); !copied.ok())
        showError(copied.message());
}
