#pragma once

#include "core/shell/inifile.h"

#include "engine/result.h"

#include <QDate>
#include <QString>

#include <functional>

// Every setting kept in KL.INI, grouped by section. The member initialisers
// are the defaults used for a missing key. The current dataset folder and
// the history lists are in appGlobals().
struct Settings
{
    struct General
    {
        QString churchName;
        QString ccliNumber;
        bool autoMarkNew = true;
        bool autoMarkUsed = false;
        bool autoNumberSongs = false;
        bool loadAllRecords = false;
        bool allowBrowseEdit = false;
        bool showChangeButton = false;
        QString mergeLocation;
        bool showStartChoices = true;
        bool useHChord = false;
        bool hideNavigationBar = false;
        bool enableLogFile = false;
        QString printerDevice; // report printer by name; empty: the system default
        QString printerPort;
        QString userLabels[5] = { QStringLiteral("User Defined 1"), QStringLiteral("User Defined 2"),
            QStringLiteral("User Defined 3"), QStringLiteral("User Defined 4"),
            QStringLiteral("User Defined 5") };
        bool useLicence = false;
        bool autoCaps = true;
        bool showMediaViewers = false; // the media commands of the View menu
    } general;

    // The manager windows open when the last dataset was closed.
    struct Managers
    {
        bool song = false;
        bool set = false;
        bool teamMember = false;
        bool worshipTeam = false;
        bool chord = false;
        int active = 0; // 0 none, 1 Song, 2 Set, 3 Team Member, 4 Chord, 5 Worship Team
    } managers;

    struct Overheads
    {
        TMarginSetup margins { 0.75, 0.75, 0.75, 0.75, 0 };
        TFontSetup titleFont = MakeFontSetup(QStringLiteral("Arial"), 22, true);
        TFontSetup lyricFont = MakeFontSetup(QStringLiteral("Arial"), 20, true);
        TFontSetup copyFont = MakeFontSetup(QStringLiteral("Times New Roman"), 18);
        bool centerLyrics = false;
        bool authorOnTop = true;
        bool titleInCaps = false;
        bool dividerLines = true;
        bool leftJustifyTitle = true;
        bool includeNumbers = false;
    } overheads;

    struct LeadSheets
    {
        TMarginSetup margins;
        TFontSetup titleFont = MakeFontSetup(QStringLiteral("Arial"), 13, true);
        TFontSetup lyricFont = MakeFontSetup(QStringLiteral("Arial"), 12);
        TFontSetup chordFont = MakeFontSetup(QStringLiteral("Arial"), 11, true);
        TFontSetup copyFont = MakeFontSetup(QStringLiteral("Arial"), 9);
        int nrColumns = 1;
        double gutter = 0.25;
        bool titleInCaps = false;
        bool leftJustifyTitle = true;
        bool authorOnTop = true;
        bool dividerLines = true;
        bool includeNumbers = false;
        bool includeNotes = false;
        bool includeCharts = true;
        bool includeComments = false;
        bool includeRoadmap = false;
    } leadSheets;

    struct SetList
    {
        TMarginSetup margins;
        TFontSetup headerFont = MakeFontSetup(QStringLiteral("Arial"), 14, true);
        TFontSetup songFont = MakeFontSetup(QStringLiteral("Arial"), 12);
        TFontSetup freeTextFont = MakeFontSetup(QStringLiteral("Arial"), 12);
        int copiesPerPage = 1;
        bool includeKey = true;
        bool includeTime = false;
        bool includeMembers = false;
        bool includeNotes = false;
        bool includeNumbers = false;
        bool includeRoadmap = false;
        bool includeLeader = true;
        bool printColumnHeaders = true;
    } setList;

    struct SongSheets
    {
        TMarginSetup margins;
        TFontSetup titleFont = MakeFontSetup(QStringLiteral("Arial"), 13, true);
        TFontSetup lyricFont = MakeFontSetup(QStringLiteral("Arial"), 12);
        TFontSetup chordFont = MakeFontSetup(QStringLiteral("Arial"), 11, true);
        TFontSetup copyFont = MakeFontSetup(QStringLiteral("Arial"), 9);
        TFontSetup footFont = MakeFontSetup(QStringLiteral("Arial"), 9, true);
        bool titleInCaps = false;
        bool keepSongsTogether = true;
        bool keepTogetherPage = true;
        int nrColumns = 2;
        double gutter = 0.25;
        bool staggerMargins = false;
        bool includeChords = false;
        bool includeComments = false;
        bool includeRoadmap = false;
        int sortOrder = 0;
        int lyricsFrom = 0;
        bool includeNumbers = false;
        bool excludeTitles = false;
        bool includePresent = false;
        bool oneSongPerCol = false;
        // read only
        bool lineAfterTitle = true;
        bool printCopyright = true;
        bool printFooter = true;
    } songSheets;

    // SongReports and TeamReports; their templates are kept by the reports.
    struct ListReport
    {
        TMarginSetup margins;
        TFontSetup captionFont = MakeFontSetup(QStringLiteral("Arial"), 12, true);
        TFontSetup itemsFont = MakeFontSetup(QStringLiteral("Arial"), 10);
    };
    ListReport songReports;
    ListReport teamReports;

    struct CCLIReport
    {
        TMarginSetup margins;
        TFontSetup itemsFont = MakeFontSetup(QStringLiteral("Arial"), 10);
        QDate beginDate; // default: a year before today, set when read
        QDate endDate; // default: today
    } ccliReport;

    TFontSetup lyricsFont = MakeFontSetup(QStringLiteral("Courier New"), 9);
    TFontSetup notesFont = MakeFontSetup(QStringLiteral("MS Sans Serif"), 8);

    struct Backup
    {
        QString backupDest;
        bool backupData = true;
        bool backupLocal = false;
        QString restoreName;
        bool restoreData = true;
        bool restoreLocal = false;
    } backup;

    struct SetManager
    {
        int splitterHeight = 0;
    } setManager;

    struct Presentation
    {
        TFontSetup lyricFont = MakeFontSetup(QStringLiteral("Arial"), 28, true);
        TFontSetup copyFont = MakeFontSetup(QStringLiteral("Arial"), 10);
        qint32 backColor = 8404992; // dark blue
        int textAlign = 1;
        bool useBitmap = true;
        int bitmapPosition = 0;
        QString background;
        int topMargin = 1;
        int leftMargin = 0;
        int rightMargin = 0;
        int monitorNr = 0;
        int lineHeight = 0; // read only
        bool centerVertically = false;
        bool useMultiMon = false;
        bool useVideoBackground = false;
        QString videoBackgroundFile;
        bool antiAlias = false;
        int fontStyle = 0;
        int outlineDepth = 2;
        int shadowDepth = 4;
    } presentation;

    struct Preview
    {
        int state = 0;
        int width = 0;
        int height = 0;
    } preview;

    struct EMail
    {
        QString smtpServer;
        int smtpPort = 25;
        QString fromAddress;
        bool copyEmailToFrom = false;
        bool useAuthentication = false;
        QString smtpUsername;
        QString smtpPassword; // kept in the file readable by its owner only
        bool sslRequired = false;
        int sslPort = 465;
        // A PEM file of extra authorities to trust besides the system's.
        QString trustedCertificates;
    } email;

    struct PdfOutput
    {
        int fontEncoding = -1;
        QString backgroundImage;
        int backgroundDisplayType = -1;
    } pdfOutput;

    struct MySQL
    {
        bool journalChanges = false;
        int stationId = 0;
    } mysql;

    // The page and fonts of reports without a layout of their own.
    struct DefaultReport
    {
        double leftMargin = 0.5;
        double rightMargin = 0.5;
        double topMargin = 0.5;
        double bottomMargin = 0.5;
        // Name, Size, Color, Bold and Italic only; a size of 0 is replaced
        // on reading (see LoadSettings).
        TFontSetup title1 = MakeFontSetup(QStringLiteral("Arial"), 14, true);
        TFontSetup title2 = MakeFontSetup(QStringLiteral("Arial"), 12, true);
        TFontSetup caption = MakeFontSetup(QStringLiteral("Arial"), 10, true);
        TFontSetup item = MakeFontSetup(QStringLiteral("Arial"), 10);
        TFontSetup footer = MakeFontSetup(QStringLiteral("Arial"), 8);
    } defaultReport;
};

Settings &settings();

// Start-up step 2: the application data folder, the default data folder
// (both created when missing; a failure is shown as "Unable to create " +
// folder and start-up goes on) and the two settings file paths. Needs
// InitProgramValues first.
void InitFolders(const QString &productName, const QString &settingsFileName);

// Reads the settings file into settings() and appGlobals() (migrating an old
// one from the program folder), applies the adjustments after reading and,
// on the first run, writes the file. Every value missing or unusable takes
// its default; problems are logged or shown, never returned.
void LoadSettings();

// The default report settings alone, read from or written into a settings
// file's content, for the windows that read and write them themselves.
void ReadDefaultReport(IniFile &ini, Settings::DefaultReport &setup);
void WriteDefaultReport(IniFile &ini, Settings::DefaultReport setup);

// Writes only the settings this run changed since reading them; every other key keeps what the file
// holds now, whoever wrote it since. The file is readable by its owner only (it holds the mail
// password). On failure the old file is left whole and the error says why.
Status SaveSettings();

// The number of monitors, for checking the presentation monitor. Defaults to
// QGuiApplication::screens() when a QGuiApplication runs, else 1; an empty
// function restores that.
using ScreenCountProvider = std::function<int()>;
void SetScreenCountProvider(ScreenCountProvider provider);
int ScreenCount();
