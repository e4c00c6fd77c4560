/*
 * Prints lead sheets and overheads for one song or for every song of a set. TSongPrintBase keeps
 * the id and whether it names a set; setSong or setSet is called before RunReport, which asks the
 * subclass's createLayout for the page layout. Both createLayout versions read the songs through
 * loadSongs and build their layout from the matching settings group. The four Print functions each
 * build a form, name the song or set, and run it.
 */
#include "ui/reports/leadsheetform.h"

#include "core/reports/leadsheet.h"
#include "core/reports/overhead.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "ui/reports/songprinting.h"

namespace {

// Page setup page numbers handed to TKLReportForm: overheads use page 0, lead sheets page 1.
constexpr int kOverheadPageSetupPage = 0;
constexpr int kLeadSheetPageSetupPage = 1;

// The form lives on the stack, so it exists only for the duration of RunReport.
template <typename Form> void runSongPrint(QWidget *parent, qint64 id, bool setMode)
{
    Form report(parent);
    if (setMode)
        report.setSet(id);
    else
        report.setSong(id);
    report.RunReport();
}

} // namespace

TSongPrintBase::TSongPrintBase(QWidget *parentWindow, int pageSetupPage)
    : TKLReportForm(parentWindow, pageSetupPage)
{
}

void TSongPrintBase::setSong(qint64 songId)
{
    m_id = songId;
    m_setMode = false;
}

void TSongPrintBase::setSet(qint64 setId)
{
    m_id = setId;
    m_setMode = true;
}

std::vector<reports::PrintSong> TSongPrintBase::loadSongs() const
{
    TdmDatabase *dm = TdmDatabase::instance();
    // Without a connected database the list is empty and no message is shown.
    if (!dm || !dm->IsConnected())
        return {};
    engine::Database &db = *dm->connection();
    if (m_setMode) {
        // The useHChord setting is passed only when reading a set's songs.
        auto songs = reports::LoadSetPrintSongs(db, m_id, settings().general.useHChord);
        if (!songs) {
            ::showError(songs.message());
            return {};
        }
        return std::move(*songs);
    }
    auto song = reports::LoadPrintSong(db, m_id);
    if (!song) {
        ::showError(song.message());
        return {};
    }
    // A single song is wrapped in a one-element list so both layouts take the same input.
    std::vector<reports::PrintSong> songs;
    songs.push_back(std::move(*song));
    return songs;
}

TSongPrintForm::TSongPrintForm(QWidget *parentWindow)
    : TSongPrintBase(parentWindow, kLeadSheetPageSetupPage)
{
    ReportCaption = QStringLiteral("Lead Sheet");
}

std::unique_ptr<reports::ReportLayout> TSongPrintForm::createLayout()
{
    std::vector<reports::PrintSong> songs = loadSongs();
    // With no songs, no layout is built and a null pointer is returned.
    if (songs.empty())
        return nullptr;
    return std::make_unique<reports::LeadSheetLayout>(
        settings().leadSheets, settings().general, std::move(songs));
}

TOverPrintForm::TOverPrintForm(QWidget *parentWindow)
    : TSongPrintBase(parentWindow, kOverheadPageSetupPage)
{
    ReportCaption = QStringLiteral("Overhead");
}

std::unique_ptr<reports::ReportLayout> TOverPrintForm::createLayout()
{
    std::vector<reports::PrintSong> songs = loadSongs();
    if (songs.empty())
        return nullptr;
    return std::make_unique<reports::OverheadLayout>(
        settings().overheads, settings().general, std::move(songs));
}

void PrintLeadSheet(QWidget *parent, qint64 songId) { runSongPrint<TSongPrintForm>(parent, songId, false); }

void PrintSetLeadSheets(QWidget *parent, qint64 setId) { runSongPrint<TSongPrintForm>(parent, setId, true); }

void PrintOverhead(QWidget *parent, qint64 songId) { runSongPrint<TOverPrintForm>(parent, songId, false); }

void PrintSetOverheads(QWidget *parent, qint64 setId) { runSongPrint<TOverPrintForm>(parent, setId, true); }
