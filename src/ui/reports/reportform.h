#pragma once

#include "core/reports/reportcanvas.h"
#include "ui/reports/outputoptions.h"
#include "ui/reports/reportpreview.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QPrinter;
class QWidget;

// One run of a report: the output dialog, the generation with the status
// window, then the preview, the printer or a file. A caller creates the
// report, sets its inputs, calls RunReport and deletes it.
class TVFReportForm : public QObject
{
    Q_OBJECT

public:
    explicit TVFReportForm(QWidget *parentWindow);
    ~TVFReportForm() override;

    QString HeaderLine1;
    QString ReportCaption;
    QString HeaderLine3;
    bool EmailAfterPrint = false;

    ReportRunOptions &options() { return m_options; }
    // Off: RunReport takes options() as they stand instead of asking.
    void setAskForOptions(bool ask) { m_ask = ask; }

    // Runs the report; false when it was cancelled or failed (a failure has
    // been shown to the user).
    bool RunReport();
    // The pages the last run generated.
    const reports::ReportSnapshot &snapshot() const { return m_snapshot; }
    // The preview while it is open (for tests and callers that watch it).
    TVFPreviewForm *preview() const { return m_preview; }

    // Prints snapshot on the report printer with the copies, collation,
    // duplex and page range of options; asks nothing.
    static Status PrintSnapshot(QPrinter &printer, const reports::ReportSnapshot &snapshot,
        const ReportRunOptions &options, const std::function<bool(int page)> &progress = {});

signals:
    // The preview window is about to be shown.
    void previewOpened(TVFPreviewForm *preview);

protected:
    // The layout of one run: a new one each time, after the output dialog
    // (a page setup made from there applies).
    virtual std::unique_ptr<reports::ReportLayout> createLayout() = 0;
    virtual TVFSetupForm *createSetupForm(TVFSetupForm::Mode mode, int pageCount, QWidget *parent);
    QWidget *parentWindow() const { return m_parentWindow; }

private:
    bool output();
    void printFromPreview(QWidget *parent, const reports::ReportSnapshot &snapshot);
    void showError(const QString &message) const;

    QPointer<QWidget> m_parentWindow;
    ReportRunOptions m_options;
    bool m_ask = true;
    reports::ReportSnapshot m_snapshot;
    QPointer<TVFPreviewForm> m_preview;
};

// The program's reports: their output dialog also opens the page settings
// of their kind (PageSetupPage).
class TKLReportForm : public TVFReportForm
{
    Q_OBJECT

public:
    TKLReportForm(QWidget *parentWindow, int pageSetupPage);

    int pageSetupPage() const { return m_pageSetupPage; }

protected:
    TVFSetupForm *createSetupForm(TVFSetupForm::Mode mode, int pageCount, QWidget *parent) override;

private:
    int m_pageSetupPage;
};
