#pragma once

#include <QString>

#include <functional>

class QWidget;

// The file dialogs of the import and export windows, replaceable so that
// tests answer them instead of a user.
struct ExchangeFileRequest
{
    // OpenMany gives the chosen files' names separated by "\n"; Folder a folder.
    enum class Mode { Open, Save, OpenMany, Folder };
    Mode mode = Mode::Open;
    QString title;
    QString fileName; // preset
    QString filter; // Qt form: "CSV files (*.csv)"
    QString defaultSuffix;
};

// Gives the chosen file name, or an empty text when the user cancelled.
using ExchangeFileChooser = std::function<QString(QWidget *parent, const ExchangeFileRequest &request)>;

// An empty chooser restores Qt's file dialog.
void setExchangeFileChooser(ExchangeFileChooser chooser);
QString chooseExchangeFile(QWidget *parent, const ExchangeFileRequest &request);
