#pragma once

#include "core/reports/songprint.h"

namespace reports {

// The overhead: the presentation words of one song in large type for a
// transparency, its sections in the order of the song's overhead roadmap
// (whose "[PAGE]" entries break the page), one song per page group.
class OverheadLayout : public SongPrintLayout
{
public:
    OverheadLayout(
        const Settings::Overheads &setup, const Settings::General &general, std::vector<PrintSong> songs);

    void header(ReportCanvas &canvas) override;
    bool printPage(ReportCanvas &canvas) override;

protected:
    QStringList songLines(const PrintSong &song) const override;
    bool printsSomething(const QString &line) const override;

private:
    Settings::Overheads m_setup;
};

} // namespace reports
