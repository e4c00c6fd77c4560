#pragma once

#include "core/reports/songprint.h"
#include "ui/reports/reportform.h"

// The report windows of one song or of every song of a set: the lead sheet
// and the overhead. The caller names the song or the set, then runs it.
class TSongPrintBase : public TKLReportForm
{
    Q_OBJECT

public:
    // One song, by its SONGID.
    void setSong(qint64 songId);
    // Every song of a set, by its SETID, each in its item's key.
    void setSet(qint64 setId);

protected:
    TSongPrintBase(QWidget *parentWindow, int pageSetupPage);
    // The songs to print; an empty list when they cannot be read (said to
    // the user).
    std::vector<reports::PrintSong> loadSongs() const;

private:
    qint64 m_id = 0;
    bool m_setMode = false;
};

// "Lead Sheet": chords over the words, roadmap, notes and chord diagrams.
class TSongPrintForm : public TSongPrintBase
{
    Q_OBJECT

public:
    explicit TSongPrintForm(QWidget *parentWindow);

protected:
    std::unique_ptr<reports::ReportLayout> createLayout() override;
};

// "Overhead": the presentation words in large type.
class TOverPrintForm : public TSongPrintBase
{
    Q_OBJECT

public:
    explicit TOverPrintForm(QWidget *parentWindow);

protected:
    std::unique_ptr<reports::ReportLayout> createLayout() override;
};
