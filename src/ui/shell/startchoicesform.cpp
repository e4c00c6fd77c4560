/*
 * Builds the start choices dialog: four radio buttons whose group ids equal the Choice values, a
 * check box showing the inverse of showStartChoices, and OK and Help buttons. The caller reads
 * choice() and dontShowAgain() after exec(); setChoice and setDontShowAgain let it preset them.
 */
#include "ui/shell/startchoicesform.h"

#include "core/shell/appglobals.h"
#include "ui/shell/shellservices.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TStartChoicesForm::TStartChoicesForm(const QString &currentFolder, bool showStartChoices, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(appGlobals().productName);
    setObjectName(QStringLiteral("TStartChoicesForm"));

    auto *title = new QLabel(appGlobals().productName, this);
    title->setObjectName(QStringLiteral("productName"));
    QFont big = title->font();
    // The product name is drawn bold at 2.4 times the default point size, in the red set on its
    // palette.
    big.setPointSizeF(big.pointSizeF() * 2.4);
    big.setBold(true);
    title->setFont(big);
    QPalette red = title->palette();
    red.setColor(QPalette::WindowText, QColor(0xc0, 0x10, 0x10));
    title->setPalette(red);

    auto *locationCaption = new QLabel(QStringLiteral("Current dataset location:"), this);
    auto *location = new QLabel(currentFolder, this);
    location->setObjectName(QStringLiteral("currentFolder"));
    location->setTextInteractionFlags(Qt::TextSelectableByMouse);
    location->setWordWrap(true);
    location->setMinimumWidth(360);

    auto *group = new QGroupBox(QStringLiteral("Would you like to "), this);
    auto *groupLayout = new QVBoxLayout(group);
    m_choices = new QButtonGroup(this);
    const QString items[]
        = { QStringLiteral("Open the current dataset"), QStringLiteral("Open the Sample dataset"),
              QStringLiteral("Open a dataset in another location"), QStringLiteral("Close the program") };
    // Id i matches items[i] and the Choice enum, so id 2 is OpenOther.
    for (int i = 0; i < 4; ++i) {
        auto *radio = new QRadioButton(items[i], group);
        m_choices->addButton(radio, i);
        groupLayout->addWidget(radio);
    }
    // The group is exclusive, so from here on one button stays checked and choice() does not give
    // -1.
    m_choices->button(0)->setChecked(true);

    m_dontShow = new QCheckBox(QStringLiteral("Don't show this dialog again"), this);
    m_dontShow->setChecked(!showStartChoices);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    m_help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    // Help is enabled from the hook as it is now; a hook set later does not enable it.
    m_help->setEnabled(shellHelpAvailable());
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [this] { showShellHelp(helpContext, this); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addSpacing(6);
    layout->addWidget(locationCaption);
    layout->addWidget(location);
    layout->addSpacing(6);
    layout->addWidget(group);
    layout->addWidget(m_dontShow);
    layout->addWidget(buttons);
    // The fixed size constraint holds the dialog at its layout's size hint; the location wraps
    // within at least 360 pixels of width.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

int TStartChoicesForm::choice() const { return m_choices->checkedId(); }

void TStartChoicesForm::setChoice(int choice)
{
    // Ids outside 0 to 3 have no button, so they leave the current choice unchanged.
    if (QAbstractButton *b = m_choices->button(choice))
        b->setChecked(true);
}

bool TStartChoicesForm::dontShowAgain() const { return m_dontShow->isChecked(); }

void TStartChoicesForm::setDontShowAgain(bool on) { m_dontShow->setChecked(on); }
