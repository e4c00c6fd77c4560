/*
 * Shows the diagnostics lines in a read-only, unwrapped text box sized to fit its longest line.
 * Its buttons copy the whole text and open the application data folder. The log file switch starts
 * from settings().general.enableLogFile. done, which both accept and reject reach, stores the
 * switch in the in-memory settings and in the settings file.
 */
#include "ui/shell/diagnosticsdialog.h"

#include "core/shell/appglobals.h"
#include "core/shell/diagnostics.h"
#include "core/shell/inifile.h"
#include "core/shell/inifileupdate.h"
#include "core/shell/log.h"
#include "core/shell/settings.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

TDiagnosticsForm::TDiagnosticsForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DiagnosticsForm"));
    setWindowTitle(QStringLiteral("Diagnostics"));

    m_memo = new QPlainTextEdit(this);
    m_memo->setReadOnly(true);
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Kept as a list so the width loop below can measure each line separately.
    const QStringList lines = DiagnosticsLines();
    m_memo->setPlainText(lines.join(QLatin1Char('\n')));

    m_enableLogFile = new QCheckBox(QStringLiteral("Enable Log File"), this);
    m_enableLogFile->setChecked(settings().general.enableLogFile);
    m_clipboard = new QPushButton(QStringLiteral("Clipboard"), this);
    m_openAppData = new QPushButton(QStringLiteral("Open App Data"), this);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_enableLogFile);
    buttons->addStretch(1);
    buttons->addWidget(m_clipboard);
    buttons->addWidget(m_openAppData);
    buttons->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_memo, 1);
    layout->addLayout(buttons);
    // Wide enough for the longest line (lines are not wrapped), as far as
    // the screen allows.
    int widest = 0;
    for (const QString &line : lines)
        widest = qMax(widest, m_memo->fontMetrics().horizontalAdvance(line));
    const QMargins margins = layout->contentsMargins();
    // Covers everything beside the text: layout margins, the frame and document margin on both
    // sides, a vertical scroll bar and 8 pixels of slack. With margins of 11 and 11, a frame of 1,
    // a document margin of 4 and a 16-pixel bar, it is 22+2+8+16+8 = 56.
    const int chrome = margins.left() + margins.right() + m_memo->frameWidth() * 2
        + static_cast<int>(m_memo->document()->documentMargin() * 2)
        + m_memo->verticalScrollBar()->sizeHint().width() + 8;
    // The width is at least 640 and at most nine tenths of the screen. On a screen 1366 wide the
    // cap is 1229, so a widest line of 1400 gives 1456, cut to 1229.
    int width = qMax(640, widest + chrome);
    if (const QScreen *s = screen())
        width = qMin(width, s->availableGeometry().width() * 9 / 10);
    resize(width, 480);

    connect(m_clipboard, &QPushButton::clicked, this, &TDiagnosticsForm::onClipboardClicked);
    connect(m_openAppData, &QPushButton::clicked, this, &TDiagnosticsForm::onOpenAppDataClicked);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
}

// The Close button's accept and Escape's reject both pass through done, so the switch is stored
// either way.
void TDiagnosticsForm::done(int result)
{
    storeEnableLogFile();
    QDialog::done(result);
}

void TDiagnosticsForm::onClipboardClicked()
{
    // Selecting all first makes copy() take the full text rather than whatever the user had
    // selected.
    m_memo->selectAll();
    m_memo->copy();
}

void TDiagnosticsForm::onOpenAppDataClicked()
{
    // openUrl returns false when the folder could not be opened, and only that case is reported.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(appGlobals().appDataFolder)))
        QMessageBox::critical(
            this, appGlobals().productName, QStringLiteral("Unable to open App Data folder!"));
}

void TDiagnosticsForm::storeEnableLogFile()
{
    const bool enabled = m_enableLogFile->isChecked();
    settings().general.enableLogFile = enabled;
    // The caller reloads the settings file after the dialog, so the new
    // state must be in the file to survive; only this key is touched.
    const QString path = appGlobals().settingsPath;
    // Without a settings file path, only the in-memory setting changes.
    if (path.isEmpty())
        return;
    const Status status = UpdateIniFile(path, [enabled](IniFile &ini) {
        ini.writeBool(QStringLiteral("General"), QStringLiteral("EnableLogFile"), enabled);
        return Status();
    });
    // A failed write is both logged and shown, but the dialog still closes.
    if (!status.ok()) {
        LogError(QStringLiteral("Saving the log file setting"), status.message());
        QMessageBox::critical(this, appGlobals().productName, status.message());
    }
}

void showDiagnosticsDialog(QWidget *parent)
{
    // exec runs the dialog modally, and the form is destroyed when the function returns.
    TDiagnosticsForm form(parent);
    form.exec();
}
