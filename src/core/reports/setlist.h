#pragma once

#include "core/reports/reportcanvas.h"
#include "core/shell/settings.h"
#include "engine/result.h"

#include <QDate>
#include <QString>

#include <vector>

namespace engine {
class Database;
}

namespace reports {

// One member serving in the set, in the set's order.
struct SetListMember
{
    QString name;
    QString role;
};

// One row of the order of service. A text item, and a song item whose song
// no longer exists, print in the free-text font with no number, time or
// roadmap; title holds a text item's text.
struct SetListItem
{
    bool song = false; // a song item whose song exists
    int number = 0; // the song's number; 0 prints an empty cell
    QString key; // the key chosen for this set
    QString timeSignature;
    QString title;
    QString roadmap;
};

// What the set list prints of one set.
struct SetListData
{
    qint64 setId = 0;
    QDate date;
    QString description;
    // False when the set names no leader or one that is no longer a member.
    bool hasLeader = false;
    QString leader;
    QString notes;
    std::vector<SetListMember> members;
    std::vector<SetListItem> items;
};

// "There is no set with the number 42."
QString NoSuchSetMessage(qint64 setId);

// The set, its members and its items. An unknown set is an error with
// NoSuchSetMessage (Error::Code::NotFound). An item naming a song that is
// gone is logged and kept as an empty row.
Result<SetListData> LoadSetList(engine::Database &db, qint64 setId);

// The set list: date, description and leader, the team, the order of
// service as a table and the notes, repeated CopiesPerPage times as long as
// it stays on the first page. No page header and no footer.
class SetListLayout : public ReportLayout
{
public:
    SetListLayout(const Settings::SetList &setup, SetListData data);

    void beforePrint(ReportCanvas &canvas) override;
    void print(ReportCanvas &canvas) override;

private:
    // Starts a new page when fewer than lines lines are left on this one.
    static void keepLines(ReportCanvas &canvas, int lines = 1);
    void printHeaderBlock(ReportCanvas &canvas);
    void printMemberBlock(ReportCanvas &canvas);
    void setItemStops(ReportCanvas &canvas) const;
    void printItemTable(ReportCanvas &canvas);
    void printItemRow(ReportCanvas &canvas, const SetListItem &item);
    void printNotesBlock(ReportCanvas &canvas);

    Settings::SetList m_setup;
    SetListData m_data;
};

// The set list of one set on paper of this size, as klcli and the tests make
// it; an unknown set gives NoSuchSetMessage.
Result<ReportSnapshot> MakeSetList(
    engine::Database &db, qint64 setId, const Settings::SetList &setup, const QSizeF &paper);

} // namespace reports
