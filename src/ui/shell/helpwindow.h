#pragma once

#include <QList>
#include <QUrl>
#include <QWidget>

class QPushButton;
class QDialog;
class QDialogButtonBox;
class QTextBrowser;

// Help topic numbers of the program's windows and dialogs. Each number has a
// page "help-<number>.html" in the program folder; helpTopics() lists them all.
namespace HelpTopic {
constexpr int Support = 40;
constexpr int Tutorial = 50;
constexpr int StartChoices = 60;
constexpr int Dataset = 105; // New Dataset, Open Dataset, Save Dataset As
constexpr int Filter = 114;
constexpr int SongManager = 120;
constexpr int SetManager = 130;
constexpr int TeamMemberManager = 140;
constexpr int PresentationControl = 250;
constexpr int ChordManager = 260;
constexpr int CalculateUsage = 270;
constexpr int ImportCrd = 280;
constexpr int MergeSongs = 290;
constexpr int ImportText = 300;
constexpr int BackupRestore = 310; // Backup and Restore
constexpr int GeneralSetup = 320;
constexpr int PageSetup = 322;
constexpr int PresentationSetup = 325;
constexpr int SelectionLists = 340;
constexpr int SongReports = 345;
constexpr int TeamReports = 350;
constexpr int Transpose = 370;
constexpr int WorshipTeamManager = 380;
constexpr int ExportSongs = 400;
constexpr int SendEmail = 420;
} // namespace HelpTopic

// Every topic number the program opens, in ascending order.
const QList<int> &helpTopics();

// File names of the pages in the program folder.
QString helpPageFileName(int topic); // "help-<topic>.html"
QString helpContentsFileName(); // "help-contents.html"

// Shows the program's one help window at the page of the topic, or at the
// contents page when the topic has no page (no message box either way). The
// window is not modal; it is created on first use and reused afterwards. A
// parent inside a modal dialog keeps the window usable while that dialog is
// open. Never fails: a missing contents page shows a short note instead.
void showHelpTopic(int topic, QWidget *parent = nullptr);
void showHelpContents(QWidget *parent = nullptr);

// The "OK" (default), "Cancel" and "&Help" row of a setup dialog, named
// okButton, cancelButton and helpButton: OK accepts, Cancel rejects, Help
// shows topic.
QDialogButtonBox *NewOkCancelHelpButtons(QDialog *dialog, int topic);

// The help window, captioned "Cantora Help": a browser over the help pages
// with Back, Forward, Contents and Home. Links between pages open inside the
// window; web links (http, https, mailto) go to the desktop's own programs.
class HelpWindow : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(HelpWindow)

public:
    // The existing window, or nullptr before the first showHelpTopic and after
    // the window was destroyed.
    static HelpWindow *instance();
    // The window, created when needed. While a modal dialog is open the window
    // becomes that dialog's child window (a window outside it would not take
    // input) and goes back to standing alone when the dialog closes.
    static HelpWindow *instanceFor(QWidget *parent);

    // Opens page (a file name in the program folder) and makes it the page
    // Home returns to.
    void openPage(const QString &fileName);

    QTextBrowser *browser() const { return m_browser; }
    QUrl homePage() const { return m_home; }

    void goContents();
    void goHome();

private:
    explicit HelpWindow(QWidget *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void onAnchorClicked(const QUrl &url);
    void attachTo(QWidget *owner);
    void showPageOrNote(const QString &path);

    QTextBrowser *m_browser = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_forward = nullptr;
    QUrl m_home;
    QWidget *m_owner = nullptr; // the modal dialog the window currently belongs to
};
