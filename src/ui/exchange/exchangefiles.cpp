/*
 * Shows the open, save, several-files or folder dialog that an import or export window asks for.
 * When a chooser has been installed with setExchangeFileChooser, it answers every request instead.
 */
#include "ui/exchange/exchangefiles.h"

#include "ui/shell/shellservices.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

ExchangeFileChooser &chooser()
{
    // A function-local static, built on first use, holds the program's single chooser.
    static ExchangeFileChooser instance;
    return instance;
}

} // namespace

void setExchangeFileChooser(ExchangeFileChooser c) { chooser() = std::move(c); }

QString chooseExchangeFile(QWidget *parent, const ExchangeFileRequest &request)
{
    if (chooser())
        return chooser()(parent, request);
    QFileDialog dialog(parent, request.title);
    const bool save = request.mode == ExchangeFileRequest::Mode::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    switch (request.mode) {
    case ExchangeFileRequest::Mode::Save:
        dialog.setFileMode(QFileDialog::AnyFile);
        break;
    case ExchangeFileRequest::Mode::Open:
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case ExchangeFileRequest::Mode::OpenMany:
        dialog.setFileMode(QFileDialog::ExistingFiles);
        break;
    case ExchangeFileRequest::Mode::Folder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        break;
    }
    // An existing export file is replaced without a question.
    if (save)
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!request.filter.isEmpty())
        dialog.setNameFilter(request.filter);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    // A preset name opens the dialog in that file's folder with the file already selected; a
    // relative name is resolved against the current directory.
    if (!request.fileName.isEmpty()) {
        const QFileInfo info(request.fileName);
        dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
    }
    // A cancel, or an accept with nothing selected, gives the empty text that callers treat as
    // cancelled.
    if (execDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    // Several chosen files come back as one text with one name per line; every other mode gives
    // only the first selection.
    if (request.mode == ExchangeFileRequest::Mode::OpenMany)
        return dialog.selectedFiles().join(QLatin1Char('\n'));
    return dialog.selectedFiles().constFirst();
}
