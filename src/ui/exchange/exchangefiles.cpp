#include "ui/exchange/exchangefiles.h"

#include "ui/shell/shellservices.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

ExchangeFileChooser &chooser()
{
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
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // An existing export file is replaced without a question.
    if (save)
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setNameFilter(request.filter);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.fileName.isEmpty()) {
        const QFileInfo info(request.fileName);
        dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
    }
    if (execDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}
