#include "ui/exchange/importcrdform.h"

#include "ui/exchange/exchangefiles.h"
#include "ui/shell/helpwindow.h"

#include "core/exchange/chordfile.h"
#include "core/exchange/crdimport.h"
#include "core/shell/inifile.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "core/storage/datasetmodules.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TImportCRDForm::TImportCRDForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TImportCRDForm"));
    setWindowTitle(QStringLiteral("Import CRD File"));

    m_file = new QLineEdit;
    m_file->setObjectName(QStringLiteral("crdFile"));
    m_browse = new QToolButton;
    m_browse->setObjectName(QStringLiteral("browse"));
    m_browse->setText(QStringLiteral("..."));
    connect(m_browse, &QToolButton::clicked, this, &TImportCRDForm::browseFile);
    // A name typed into the box is read on Enter, as a chosen one is.
    connect(m_file, &QLineEdit::returnPressed, this, [this] { readFile(m_file->text()); });
    m_title = new QLineEdit;
    m_title->setObjectName(QStringLiteral("title"));
    m_contents = new QPlainTextEdit;
    m_contents->setObjectName(QStringLiteral("contents"));
    m_contents->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font = m_contents->font();
    // The contents box uses the lyrics font from the settings.
    ApplyFont(settings().lyricsFont, font);
    m_contents->setFont(font);

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(m_browse);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("CRD File"), fileRow);
    form->addRow(QStringLiteral("Title"), m_title);
    form->addRow(new QLabel(QStringLiteral("Contents")));

    auto *import = new QPushButton(QStringLiteral("Import"));
    import->setObjectName(QStringLiteral("import"));
    auto *close = new QPushButton(QStringLiteral("&Close"));
    close->setObjectName(QStringLiteral("close"));
    auto *help = new QPushButton(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("help"));
    import->setAutoDefault(false);
    close->setAutoDefault(false);
    help->setAutoDefault(false);
    connect(import, &QPushButton::clicked, this, [this] { importSong(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] { showHelpTopic(HelpTopic::ImportCrd, this); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(import);
    buttons->addWidget(close);
    buttons->addWidget(help);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_contents, 1);
    layout->addLayout(buttons);
    resize(560, 520);
}

void TImportCRDForm::browseFile()
{
    ExchangeFileRequest request;
    request.mode = ExchangeFileRequest::Mode::Open;
    request.title = QStringLiteral("Open CRD File");
    request.fileName = m_file->text();
    request.filter = QStringLiteral("CRD Files (*.crd *.txt);;All Files (*)");
    const QString chosen = chooseExchangeFile(this, request);
    // A cancelled dialog leaves the file box and the other boxes as they were.
    if (chosen.isEmpty())
        return;
    m_file->setText(chosen);
    readFile(chosen);
}

void TImportCRDForm::readFile(const QString &path)
{
    m_title->clear();
    m_author.clear();
    m_copyright.clear();
    auto song = ChordFile::read(path);
    if (!song) {
        showError(song.message());
        return;
    }
    m_title->setText(song->title);
    m_author = song->author;
    m_copyright = song->copyright;
    // The lines are shown one per line and split back on import, so the edited text is what gets
    // imported.
    m_contents->setPlainText(song->lines.join(QLatin1Char('\n')));
}

bool TImportCRDForm::importSong()
{
    TdmSongs *songs = dmSongs();
    if (!songs)
        return false;
    ChordFileSong song;
    song.title = m_title->text();
    song.author = m_author;
    song.copyright = m_copyright;
    const QString text = m_contents->toPlainText();
    // Splitting an empty text would give one empty line; the check leaves the song with no lines
    // instead.
    if (!text.isEmpty())
        song.lines = text.split(QLatin1Char('\n'));
    auto id = ImportChordFileSong(*songs, song);
    // A failed import is reported and the boxes are kept, so the user can change them and try
    // again.
    if (!id) {
        showError(id.message());
        return false;
    }
    showInformation(QStringLiteral("CRD file successfully imported"));
    return true;
}
