#pragma once

#include "core/reports/reportsnapshot.h"

#include <QDialog>
#include <QImage>

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStatusBar;
class TWindowPlacement;

class TPreviewPage;

// "Report Preview": one page of a generated report at a zoom of 10 to 200
// percent, with paging, zooming, Save As into the export formats and Print.
// Placement and zoom are kept under "PreviewForm".
class TVFPreviewForm : public QDialog
{
    Q_OBJECT

public:
    // print prints the shown report (asking for the page range itself);
    // without it Print says that no printer is installed.
    TVFPreviewForm(const QString &caption, reports::ReportSnapshot snapshot,
        std::function<void(QWidget *parent, const reports::ReportSnapshot &)> print = {},
        QWidget *parent = nullptr);
    ~TVFPreviewForm() override;

    int page() const { return m_page; } // 1-based
    int pageCount() const { return int(m_snapshot.pages.size()); }
    double zoom() const { return m_zoom; }
    void setPage(int page);
    void setZoom(double zoom);
    void fitPage();
    void fitWidth();
    const reports::ReportSnapshot &snapshot() const { return m_snapshot; }
    QAction *action(const QString &name) const;
    QLineEdit *pageBox() const { return m_pageBox; }
    QLineEdit *zoomBox() const { return m_zoomBox; }
    QScrollArea *scrollArea() const { return m_scroll; }

    // Opens a snapshot file in place of the shown report; false (after
    // saying why) when it cannot be read.
    bool openSnapshot(const QString &fileName);
    // Writes the shown report to fileName in the format its filter names.
    Status saveAs(const QString &fileName, const QString &filter);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;

private:
    QAction *addCommand(const QString &name, const QString &text, const QList<QKeySequence> &keys,
        const std::function<void()> &run);
    void updateCommands();
    void renderPage();
    void applyPageBox();
    void applyZoomBox();
    void goToPage();
    void openFile();
    void saveFile();
    void print();
    bool scrollKey(int key);
    void savePlacement();

    reports::ReportSnapshot m_snapshot;
    std::function<void(QWidget *, const reports::ReportSnapshot &)> m_print;
    int m_page = 1;
    double m_zoom = 100;
    QScrollArea *m_scroll = nullptr;
    TPreviewPage *m_view = nullptr;
    QLineEdit *m_pageBox = nullptr;
    QLabel *m_pageCountLabel = nullptr;
    QLineEdit *m_zoomBox = nullptr;
    QStatusBar *m_statusBar = nullptr;
    QLabel *m_statusText = nullptr;
    TWindowPlacement *m_placement = nullptr;
    bool m_placementSaved = false;
};
