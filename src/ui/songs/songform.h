#pragma once

#include "ui/framework/vfbaseentry2.h"

#include <QHash>
#include <QImage>
#include <QUrl>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class TDateBox;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class THistoryCombo;
class TMainForm;

namespace engine {
class Table;
}
namespace songform_detail {
class ChordGridModel;
}

// The Song Manager: the songs of the dataset (KLSongs), one at a time, with
// their catalogue data, chord lyrics, presentation lyrics, notes, attached
// chord diagrams and their use in worship sets.
//
// Besides the manager commands it offers spell checking, transposition,
// copying chord lyrics to presentation lyrics, attaching chord diagrams by
// hand or from the chord lines, export to a chord file and linked files.
// With the ShowChangeButton setting on, the song's editing buttons ("Spell",
// "Transpose", "Copy Lyrics", "Add Chord", "Delete Chord", "Fill Chords")
// are locked, and do nothing, until the song is being edited or inserted.
//
// The Theme and Time Signature boxes start from the program-wide history
// lists and give them back when the window closes (the settings file is
// written then). Needs an open dataset (dmSongs(), dmChords()); without one
// OpenData fails.
class TSongForm : public TVFBaseEntry2
{
    Q_OBJECT

public:
    explicit TSongForm(QWidget *parent = nullptr);
    ~TSongForm() override;

    // Controls, by their captions.
    QTabWidget *pages() const { return m_pages; }
    QLineEdit *songNumber() const { return m_songNr; }
    QCheckBox *activeBox() const { return m_active; }
    QLineEdit *titleEdit() const { return m_title; }
    QLineEdit *authorEdit() const { return m_author; }
    QComboBox *keyBox() const { return m_key; }
    QComboBox *altKeyBox() const { return m_altKey; }
    QCheckBox *songbookBox() const { return m_songbook; }
    QLineEdit *firstLineEdit() const { return m_firstLine; }
    QLineEdit *copyrightEdit() const { return m_copyright; }
    QLineEdit *ccliEdit() const { return m_ccli; }
    QComboBox *focusBox() const { return m_focus; }
    THistoryCombo *themeBox() const { return m_theme; }
    QLineEdit *scriptureEdit() const { return m_scripture; }
    QComboBox *tempoBox() const { return m_tempo; }
    THistoryCombo *timeSigBox() const { return m_timeSig; }
    QLineEdit *userEdit(int i) const { return m_user[i]; } // 0..4
    QLineEdit *fileLinkEdit(int i) const { return m_fileLink[i]; } // 0..1
    QPlainTextEdit *lyricsMemo() const { return m_lyrics; }
    QPlainTextEdit *presentationMemo() const { return m_lyrics2; }
    QPlainTextEdit *notesMemo() const { return m_notes; }
    QLineEdit *roadmapEdit() const { return m_roadmap; }
    QLineEdit *overmapEdit() const { return m_overmap; }
    QLineEdit *backgroundEdit() const { return m_background; }
    TDateBox *introducedEdit() const { return m_introduced; }
    TDateBox *lastUsedEdit() const { return m_lastUsed; }
    QLineEdit *timesUsedEdit() const { return m_timesUsed; }
    QTableView *allChordsGrid() const { return m_allChordsGrid; }
    QTableView *songChordsGrid() const { return m_songChordsGrid; }
    QTableView *usageGrid() const { return m_usageGrid; }
    // The song's buttons by object name ("btnSpellLyrics", "btnTranspose",
    // "btnSpellPresentation", "btnCopyLyrics", "btnAddChord", "btnDeleteChord",
    // "btnFillChords", "btnSpellNotes", "btnFileLink1", "btnOpenLink1", ...).
    QPushButton *button(const QString &name) const;
    QAction *presentAction() const { return m_present; }
    QAction *exportAction() const { return m_export; }

    void StateChange() override;
    void DataChange() override;
    // A song without title and number is refused: it would be posted
    // nameless and sort before every other.
    Status BeforePostRecord() override;
    QString IndexCaption(const QString &indexName) const override;
    std::unique_ptr<engine::Table> NewReaderTable() override;
    // "Print" (Overhead, Lead Sheet) needs a song to print.
    bool commandEnabled(const QString &name) override;

    // The commands of the window's buttons.
    void spellCheck(QPlainTextEdit *memo);
    void transposeSong();
    void copyLyrics();
    void addChord();
    void deleteChord();
    void fillChords();
    void exportSong();
    // "Present": the shown song goes to the presentation.
    void presentSong();
    void chooseFileLink(int i);
    void openFileLink(int i);
    void chooseBackground();

    // Moves to the song with this SONGID (posting an edit first); false
    // when it is not there or the edit could not be posted.
    bool locateSong(qint64 songId);

    // The Theme and Time Signature boxes give their entries to the
    // program-wide lists, or take them from there again.
    void handBackHistoryLists() override;
    void reloadHistoryLists() override;

    // Pictures of chord diagrams drawn so far (one per chord UID).
    int thumbnailCount() const { return m_thumbnails.size(); }
    QImage thumbnail(qint64 chordId);

    // The factory for the main window's manager registry.
    static QMdiSubWindow *create(QMdiArea *area);
    // A song that sets use says how many and when the next (or last) is.
    QString DeleteQuestion() override;

    // Opens a linked file with the desktop's program; tests replace it. An
    // empty function restores QDesktopServices::openUrl.
    using OpenUrlFunction = std::function<bool(const QUrl &url)>;
    static void setOpenUrlFunction(OpenUrlFunction function);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildInfoPage();
    QWidget *buildLyricsPage();
    QWidget *buildPresentationPage();
    QWidget *buildChordsPage();
    QWidget *buildUsagePage();
    QWidget *buildNotesPage();
    QPushButton *addButton(const QString &caption, const QString &name, bool locked, QWidget *parent);
    void bindControls();
    void buildToolBar();

    bool isLocked() const;
    bool hasRecord() const;
    bool ensureEditing();
    qint64 currentSongId() const;
    void updateLocks();
    void syncDetails(bool force);
    void reloadAllChords();
    void reloadSongChords();
    void reloadUsage();
    void scheduleReload();
    void updateMinimumHeight();

    QTabWidget *m_pages = nullptr;
    QWidget *m_infoPage = nullptr;
    QLineEdit *m_songNr = nullptr;
    QCheckBox *m_active = nullptr;
    QLineEdit *m_title = nullptr;
    QLineEdit *m_author = nullptr;
    QComboBox *m_key = nullptr;
    QComboBox *m_altKey = nullptr;
    QCheckBox *m_songbook = nullptr;
    QLineEdit *m_firstLine = nullptr;
    QLineEdit *m_copyright = nullptr;
    QLineEdit *m_ccli = nullptr;
    QComboBox *m_focus = nullptr;
    THistoryCombo *m_theme = nullptr;
    QLineEdit *m_scripture = nullptr;
    QComboBox *m_tempo = nullptr;
    THistoryCombo *m_timeSig = nullptr;
    QLineEdit *m_user[5] = {};
    QLineEdit *m_fileLink[2] = {};
    QPlainTextEdit *m_lyrics = nullptr;
    QPlainTextEdit *m_lyrics2 = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QLineEdit *m_roadmap = nullptr;
    QLineEdit *m_overmap = nullptr;
    QLineEdit *m_background = nullptr;
    TDateBox *m_introduced = nullptr;
    TDateBox *m_lastUsed = nullptr;
    QLineEdit *m_timesUsed = nullptr;
    QTableView *m_allChordsGrid = nullptr;
    QTableView *m_songChordsGrid = nullptr;
    QTableView *m_usageGrid = nullptr;
    songform_detail::ChordGridModel *m_allChords = nullptr;
    songform_detail::ChordGridModel *m_songChordRows = nullptr;
    QStandardItemModel *m_usage = nullptr;
    QList<QPushButton *> m_lockedButtons;
    QAction *m_present = nullptr;
    QAction *m_export = nullptr;

    std::unique_ptr<engine::Table> m_songChords; // KLSngCrd, ranged on the current song
    qint64 m_detailSongId = -1;
    bool m_reloadPending = false;
    bool m_chordsStale = false;
    bool m_historyHandedBack = false;
    QHash<qint64, QImage> m_thumbnails;
};

// Where the Song Manager's "Present" goes: the presentation sets it when
// it is built. Until then the command stays unavailable.
std::function<void(QWidget *songManager, qint64 songId)> &songManagerPresentHook();

// Makes the main window's Song Manager command create this window, and lets
// other windows open it on a song (shellServices().viewSongInManager).
void installSongManager(TMainForm *mainForm);
// Brings the Song Manager to the front (creating it when needed) and moves
// it to the song with this SONGID.
void openSongManagerAt(TMainForm *mainForm, qint64 songId);
