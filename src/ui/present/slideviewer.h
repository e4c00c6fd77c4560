#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPdfDocument;
class QPushButton;
class QScreen;
class QTemporaryDir;

// A slide show on the projection monitor: a borderless window covering the
// screen that draws one page of a PDF scaled to fit, black around it.
// Right, Space and Page Down go to the next page, Left and Page Up to the
// previous one (the first and last pages stay put); Escape ends the show,
// which closes and deletes the window. The document belongs to the caller
// and must outlive the window.
class TSlideShowWindow : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(TSlideShowWindow)

public:
    TSlideShowWindow(QPdfDocument *document, QScreen *screen, QWidget *parent = nullptr);
    ~TSlideShowWindow() override;

    int page() const { return m_page; }
    int pageCount() const;
    void setPage(int page);
    void next() { setPage(m_page + 1); }
    void previous() { setPage(m_page - 1); }

signals:
    void pageChanged(int page);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPdfDocument *m_document = nullptr;
    int m_page = 0;
};

// The slide-show viewer ("PowerPoint Viewer"): two file slots, each with a
// path box, "Browse", "File 1"/"File 2" (start that slot's show, or bring it
// to the front) and "Close"; "Previous"/"Next" step the active show, and a
// preview shows its current page with "Slide N of M".
//
// PDF files are shown as they are. Presentation files (.ppt, .pptx, .pps,
// .ppsx, .odp) are converted to PDF by LibreOffice ("soffice") into a
// private temporary folder when it is found on the search path; without it
// the user is told that LibreOffice is needed for that kind of file. Shows
// open on the monitor MonitorNr names (the primary one when that monitor is
// gone). Closing the viewer ends every show it started.
class TPowerPointViewer : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(TPowerPointViewer)

public:
    explicit TPowerPointViewer(QWidget *parent = nullptr);
    ~TPowerPointViewer() override;

    // The folders searched for soffice, in PATH form; the process's PATH
    // unless set.
    void setSofficeSearchPath(const QString &pathValue) { m_searchPath = pathValue; }

    // Opens file into slot 0 or 1 as "Browse" does after the chooser; false
    // (after telling the user why) when it cannot be shown.
    bool openFile(int slot, const QString &file);
    // "File 1"/"File 2", "Close", "Previous", "Next".
    void startShow(int slot);
    void closeSlot(int slot);
    void previousSlide();
    void nextSlide();

    // The running show of a slot, or nullptr; the slot the preview follows
    // (-1 while no show runs).
    TSlideShowWindow *showWindow(int slot) const;
    int activeSlot() const { return m_active; }
    // The screen shows open on.
    static QScreen *projectionScreen();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct Slot
    {
        QLineEdit *path = nullptr;
        QPushButton *browse = nullptr;
        QPushButton *file = nullptr;
        QPushButton *close = nullptr;
        std::unique_ptr<QPdfDocument> document;
        std::unique_ptr<QTemporaryDir> converted;
        QPointer<TSlideShowWindow> show;
    };

    void browse(int slot);
    void onShowEnded(int slot);
    void updatePreview();
    void updateButtons();
    bool isLoaded(int slot) const;

    Slot m_slots[2];
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
    QLabel *m_preview = nullptr;
    QLabel *m_caption = nullptr;
    QString m_searchPath;
    int m_active = -1;
};
