#include "core/shell/settings.h"

#include "core/shell/appglobals.h"
#include "core/shell/helpers.h"
#include "core/shell/inifileupdate.h"
#include "core/shell/log.h"
#include "core/shell/messages.h"
#include "engine/filereplace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>

#include <optional>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

ScreenCountProvider &screenCountProvider()
{
    static ScreenCountProvider provider;
    return provider;
}

// Reads into or writes from the members, so the list of keys is written
// once and loading and saving cannot drift apart. While reading, a member's
// current value is the default for its key.
class Io
{
public:
    Io(IniFile &ini, bool reading)
        : m_ini(ini)
        , m_reading(reading)
    {
    }

    bool reading() const { return m_reading; }
    IniFile &ini() { return m_ini; }

    void text(const QString &section, const QString &key, QString &value)
    {
        if (m_reading)
            value = m_ini.readString(section, key, value);
        else
            m_ini.writeString(section, key, value);
    }
    void boolean(const QString &section, const QString &key, bool &value)
    {
        if (m_reading)
            value = m_ini.readBool(section, key, value);
        else
            m_ini.writeBool(section, key, value);
    }
    void integer(const QString &section, const QString &key, int &value)
    {
        if (m_reading)
            value = m_ini.readInteger(section, key, value);
        else
            m_ini.writeInteger(section, key, value);
    }
    void number(const QString &section, const QString &key, double &value)
    {
        if (m_reading)
            value = m_ini.readFloat(section, key, value);
        else
            m_ini.writeFloat(section, key, value);
    }
    void date(const QString &section, const QString &key, QDate &value)
    {
        if (m_reading)
            value = m_ini.readDate(section, key, value);
        else
            m_ini.writeDate(section, key, value);
    }
    void font(const QString &section, const QString &prefix, TFontSetup &value)
    {
        if (m_reading)
            value = m_ini.readFont(section, prefix, value);
        else
            m_ini.writeFont(section, prefix, value);
    }
    void margins(const QString &section, TMarginSetup &value)
    {
        if (m_reading)
            value = m_ini.readMargins(section, value);
        else
            m_ini.writeMargins(section, value);
    }
    void list(const QString &section, QStringList &value)
    {
        if (m_reading)
            value = m_ini.readList(section);
        else
            m_ini.writeList(section, value);
    }
    // Keys the program reads but never writes, so a hand-made value stays.
    void readOnly(const QString &section, const QString &key, bool &value)
    {
        if (m_reading)
            value = m_ini.readBool(section, key, value);
    }
    void readOnly(const QString &section, const QString &key, int &value)
    {
        if (m_reading)
            value = m_ini.readInteger(section, key, value);
    }

private:
    IniFile &m_ini;
    bool m_reading;
};

const QString kGeneral = u"General"_s;
const QString kPresentation = u"Presentation"_s;

void transferGeneral(Io &io, Settings::General &g)
{
    io.text(kGeneral, u"ChurchName"_s, g.churchName);
    io.text(kGeneral, u"CCLINumber"_s, g.ccliNumber);
    io.boolean(kGeneral, u"AutoMarkNew"_s, g.autoMarkNew);
    io.boolean(kGeneral, u"AutoMarkUsed"_s, g.autoMarkUsed);
    io.boolean(kGeneral, u"AutoNumberSongs"_s, g.autoNumberSongs);
    io.boolean(kGeneral, u"LoadAllRecords"_s, g.loadAllRecords);
    io.text(kGeneral, u"MergeLocation"_s, g.mergeLocation);
    io.boolean(kGeneral, u"ShowStartChoices"_s, g.showStartChoices);
    io.boolean(kGeneral, u"UseHChord"_s, g.useHChord);
    io.boolean(kGeneral, u"HideNavigationBar"_s, g.hideNavigationBar);
    io.boolean(kGeneral, u"EnableLogFile"_s, g.enableLogFile);
    io.text(kGeneral, u"PrinterDevice"_s, g.printerDevice);
    io.text(kGeneral, u"PrinterPort"_s, g.printerPort);
    io.boolean(kGeneral, u"ShowMediaViewers"_s, g.showMediaViewers);
}

void transferManagers(Io &io, Settings::Managers &m)
{
    const QString section = u"Managers"_s;
    io.boolean(section, u"Song"_s, m.song);
    io.boolean(section, u"Set"_s, m.set);
    io.boolean(section, u"TeamMember"_s, m.teamMember);
    io.boolean(section, u"WorshipTeam"_s, m.worshipTeam);
    io.boolean(section, u"Chord"_s, m.chord);
    io.integer(section, u"Active"_s, m.active);
}

void transferListReport(Io &io, const QString &section, Settings::ListReport &r)
{
    io.margins(section, r.margins);
    io.font(section, u"Caption"_s, r.captionFont);
    io.font(section, u"Items"_s, r.itemsFont);
}

void transferLayouts(Io &io, Settings &s)
{
    QString section = u"Overheads"_s;
    Settings::Overheads &o = s.overheads;
    io.margins(section, o.margins);
    io.font(section, u"Title"_s, o.titleFont);
    io.font(section, u"Lyric"_s, o.lyricFont);
    io.font(section, u"Copy"_s, o.copyFont);
    io.boolean(section, u"CenterLyrics"_s, o.centerLyrics);
    io.boolean(section, u"AuthorOnTop"_s, o.authorOnTop);
    io.boolean(section, u"TitleInCaps"_s, o.titleInCaps);
    io.boolean(section, u"DividerLines"_s, o.dividerLines);
    io.boolean(section, u"LeftJustifyTitle"_s, o.leftJustifyTitle);
    io.boolean(section, u"IncludeNumbers"_s, o.includeNumbers);

    section = u"LeadSheets"_s;
    Settings::LeadSheets &l = s.leadSheets;
    io.margins(section, l.margins);
    io.font(section, u"Title"_s, l.titleFont);
    io.font(section, u"Lyric"_s, l.lyricFont);
    io.font(section, u"Chord"_s, l.chordFont);
    io.font(section, u"Copy"_s, l.copyFont);
    io.integer(section, u"NrColumns"_s, l.nrColumns);
    io.number(section, u"Gutter"_s, l.gutter);
    io.boolean(section, u"TitleInCaps"_s, l.titleInCaps);
    io.boolean(section, u"LeftJustifyTitle"_s, l.leftJustifyTitle);
    io.boolean(section, u"AuthorOnTop"_s, l.authorOnTop);
    io.boolean(section, u"DividerLines"_s, l.dividerLines);
    io.boolean(section, u"IncludeNumbers"_s, l.includeNumbers);
    io.boolean(section, u"IncludeNotes"_s, l.includeNotes);
    io.boolean(section, u"IncludeCharts"_s, l.includeCharts);
    io.boolean(section, u"IncludeComments"_s, l.includeComments);
    io.boolean(section, u"IncludeRoadmap"_s, l.includeRoadmap);

    section = u"SetList"_s;
    Settings::SetList &sl = s.setList;
    io.margins(section, sl.margins);
    io.font(section, u"Header"_s, sl.headerFont);
    io.font(section, u"Song"_s, sl.songFont);
    io.font(section, u"FreeText"_s, sl.freeTextFont);
    io.integer(section, u"CopiesPerPage"_s, sl.copiesPerPage);
    io.boolean(section, u"IncludeKey"_s, sl.includeKey);
    io.boolean(section, u"IncludeTime"_s, sl.includeTime);
    io.boolean(section, u"IncludeMembers"_s, sl.includeMembers);
    io.boolean(section, u"IncludeNotes"_s, sl.includeNotes);
    io.boolean(section, u"IncludeNumbers"_s, sl.includeNumbers);
    io.boolean(section, u"IncludeRoadmap"_s, sl.includeRoadmap);
    io.boolean(section, u"IncludeLeader"_s, sl.includeLeader);
    io.boolean(section, u"PrintColumnHeaders"_s, sl.printColumnHeaders);

    section = u"SongSheets"_s;
    Settings::SongSheets &ss = s.songSheets;
    io.margins(section, ss.margins);
    io.font(section, u"Title"_s, ss.titleFont);
    io.font(section, u"Lyric"_s, ss.lyricFont);
    io.font(section, u"Chord"_s, ss.chordFont);
    io.font(section, u"Copy"_s, ss.copyFont);
    io.font(section, u"Foot"_s, ss.footFont);
    io.boolean(section, u"TitleInCaps"_s, ss.titleInCaps);
    io.boolean(section, u"KeepSongsTogether"_s, ss.keepSongsTogether);
    io.boolean(section, u"KeepTogetherPage"_s, ss.keepTogetherPage);
    io.integer(section, u"NrColumns"_s, ss.nrColumns);
    io.number(section, u"Gutter"_s, ss.gutter);
    io.boolean(section, u"StaggerMargins"_s, ss.staggerMargins);
    io.boolean(section, u"IncludeChords"_s, ss.includeChords);
    io.boolean(section, u"IncludeComments"_s, ss.includeComments);
    io.boolean(section, u"IncludeRoadmap"_s, ss.includeRoadmap);
    io.integer(section, u"SortOrder"_s, ss.sortOrder);
    io.integer(section, u"LyricsFrom"_s, ss.lyricsFrom);
    io.boolean(section, u"IncludeNumbers"_s, ss.includeNumbers);
    io.boolean(section, u"ExcludeTitles"_s, ss.excludeTitles);
    io.boolean(section, u"IncludePresent"_s, ss.includePresent);
    io.boolean(section, u"OneSongPerCol"_s, ss.oneSongPerCol);
    io.readOnly(section, u"LineAfterTitle"_s, ss.lineAfterTitle);
    io.readOnly(section, u"PrintCopyright"_s, ss.printCopyright);
    io.readOnly(section, u"PrintFooter"_s, ss.printFooter);

    // Older releases used other section names; they are read while they are
    // there and replaced by the new names at the next write.
    const QString oldSong = u"MasterSongList"_s;
    const QString oldTeam = u"TeamReport"_s;
    const bool oldSongSection = io.reading() && io.ini().sectionExists(oldSong);
    const bool oldTeamSection = io.reading() && io.ini().sectionExists(oldTeam);
    if (!io.reading()) {
        io.ini().eraseSection(oldSong);
        io.ini().eraseSection(oldTeam);
    }
    if (oldTeamSection)
        s.teamReports.margins.orientation = 1;
    transferListReport(io, oldSongSection ? oldSong : u"SongReports"_s, s.songReports);
    transferListReport(io, oldTeamSection ? oldTeam : u"TeamReports"_s, s.teamReports);

    section = u"CCLIReport"_s;
    io.margins(section, s.ccliReport.margins);
    io.font(section, u"Items"_s, s.ccliReport.itemsFont);
    io.date(section, u"BeginDate"_s, s.ccliReport.beginDate);
    io.date(section, u"EndDate"_s, s.ccliReport.endDate);
}

// The list sections, in the order of a new file: a save replaces each one
// whole or not at all.
const QStringList &historySections()
{
    static const QStringList names { u"SetDescHistory"_s, u"ThemeHistory"_s, u"TimeHistory"_s,
        u"RoleHistory"_s, u"ChurchHistory"_s, u"SetTextHistory"_s, u"CityHistory"_s, u"StateHistory"_s,
        u"ZipHistory"_s };
    return names;
}

void transferHistories(Io &io, AppGlobals &g)
{
    QStringList *lists[] = { &g.setDescHistory, &g.themeHistory, &g.timeHistory, &g.roleHistory,
        &g.churchHistory, &g.setTextHistory, &g.cityHistory, &g.stateHistory, &g.zipHistory };
    for (qsizetype i = 0; i < historySections().size(); ++i)
        io.list(historySections().at(i), *lists[i]);
}

void transferBackup(Io &io, Settings &s)
{
    const QString section = u"Backup"_s;
    Settings::Backup &b = s.backup;
    if (io.reading()) {
        // The old place, read while it is there; the new key wins when both are.
        b.restoreName = io.ini().readString(kGeneral, u"RestoreName"_s, b.restoreName);
    } else {
        io.ini().deleteKey(kGeneral, u"RestoreName"_s);
        io.ini().deleteKey(kGeneral, u"RestoreDest"_s);
        io.ini().deleteKey(section, u"BackupArchive"_s);
        io.ini().deleteKey(section, u"BackupFormat"_s);
    }
    io.text(section, u"BackupDest"_s, b.backupDest);
    io.boolean(section, u"BackupData"_s, b.backupData);
    io.boolean(section, u"BackupLocal"_s, b.backupLocal);
    io.text(section, u"RestoreName"_s, b.restoreName);
    io.boolean(section, u"RestoreData"_s, b.restoreData);
    io.boolean(section, u"RestoreLocal"_s, b.restoreLocal);
}

void transferPresentation(Io &io, Settings::Presentation &p)
{
    const QString &section = kPresentation;
    io.font(section, u"Lyric"_s, p.lyricFont);
    io.font(section, u"Copy"_s, p.copyFont);
    io.integer(section, u"BackColor"_s, p.backColor);
    io.integer(section, u"TextAlign"_s, p.textAlign);
    io.boolean(section, u"UseBitmap"_s, p.useBitmap);
    io.integer(section, u"BitmapPosition"_s, p.bitmapPosition);
    io.text(section, u"Background"_s, p.background);
    io.integer(section, u"TopMargin"_s, p.topMargin);
    io.integer(section, u"LeftMargin"_s, p.leftMargin);
    io.integer(section, u"RightMargin"_s, p.rightMargin);
    io.integer(section, u"MonitorNr"_s, p.monitorNr);
    io.readOnly(section, u"LineHeight"_s, p.lineHeight);
    io.boolean(section, u"CenterVertically"_s, p.centerVertically);
    io.boolean(section, u"UseMultiMon"_s, p.useMultiMon);
    io.boolean(section, u"UseVideoBackground"_s, p.useVideoBackground);
    io.text(section, u"VideoBackgroundFile"_s, p.videoBackgroundFile);
    io.boolean(section, u"AntiAlias"_s, p.antiAlias);
    io.integer(section, u"FontStyle"_s, p.fontStyle);
    io.integer(section, u"OutlineDepth"_s, p.outlineDepth);
    io.integer(section, u"ShadowDepth"_s, p.shadowDepth);
}

void transferEmail(Io &io, Settings::EMail &e)
{
    // "EMail" and "Email" name one section: names match without regard to case.
    QString section = u"EMail"_s;
    io.text(section, u"SMTPServer"_s, e.smtpServer);
    io.integer(section, u"SMTPPort"_s, e.smtpPort);
    io.text(section, u"FromAddress"_s, e.fromAddress);
    io.boolean(section, u"CopyEmailToFrom"_s, e.copyEmailToFrom);
    io.boolean(section, u"UseAuthentication"_s, e.useAuthentication);
    io.text(section, u"SMTPUsername"_s, e.smtpUsername);
    io.text(section, u"SMTPPassword"_s, e.smtpPassword);
    io.text(section, u"TrustedCertificates"_s, e.trustedCertificates);
    section = u"Email"_s;
    io.boolean(section, u"SSLRequired"_s, e.sslRequired);
    io.integer(section, u"SSLPort"_s, e.sslPort);
}

void transferPdf(Io &io, Settings::PdfOutput &p)
{
    const QString section = u"PDF Output"_s;
    if (io.reading())
        p.fontEncoding = io.ini().readInteger(kGeneral, u"PDFFontEncoding"_s, p.fontEncoding);
    else
        io.ini().deleteKey(kGeneral, u"PDFFontEncoding"_s);
    io.integer(section, u"FontEncoding"_s, p.fontEncoding);
    io.text(section, u"BackgroundImage"_s, p.backgroundImage);
    io.integer(section, u"BackgroundDisplayType"_s, p.backgroundDisplayType);
}

void transferDefaultReport(Io &io, Settings::DefaultReport &d)
{
    IniFile &ini = io.ini();
    const QString page = u"DefaultReport"_s;
    struct Margin
    {
        QString key;
        double *value;
    };
    const Margin margins[] = { { u"LeftMargin"_s, &d.leftMargin }, { u"RightMargin"_s, &d.rightMargin },
        { u"TopMargin"_s, &d.topMargin }, { u"BottomMargin"_s, &d.bottomMargin } };
    for (const Margin &m : margins) {
        if (io.reading())
            *m.value = ini.readFloat(page, m.key, 0.5);
        else // decimal text with a point, whatever the locale
            ini.writeString(
                page, m.key, QLocale::c().toString(*m.value, 'g', QLocale::FloatingPointShortest));
    }

    struct Font
    {
        QString section;
        TFontSetup *font;
        int sizeForZero;
        bool boldForZero;
    };
    const Font fonts[] = { { u"DefaultReportTitle1"_s, &d.title1, 14, true },
        { u"DefaultReportTitle2"_s, &d.title2, 12, true },
        { u"DefaultReportCaption"_s, &d.caption, 10, true }, { u"DefaultReportItem"_s, &d.item, 10, false },
        { u"DefaultReportFooter"_s, &d.footer, 8, false } };
    for (const Font &f : fonts) {
        TFontSetup &font = *f.font;
        if (io.reading()) {
            font = TFontSetup();
            font.face = ini.readString(f.section, u"Name"_s, u"Arial"_s);
            font.size = ini.readInteger(f.section, u"Size"_s, 0);
            font.color = ini.readInteger(f.section, u"Color"_s, 0);
            font.bold = ini.readBool(f.section, u"Bold"_s, false);
            font.italic = ini.readBool(f.section, u"Italic"_s, false);
            // No usable size: the report's standard size (and weight).
            if (font.size <= 0) {
                font.size = f.sizeForZero;
                font.bold = font.bold || f.boldForZero;
            }
        } else {
            ini.writeString(f.section, u"Name"_s, font.face);
            ini.writeInteger(f.section, u"Size"_s, font.size);
            ini.writeInteger(f.section, u"Color"_s, font.color);
            ini.writeBool(f.section, u"Bold"_s, font.bold);
            ini.writeBool(f.section, u"Italic"_s, font.italic);
        }
    }
}

// Everything but CurrentDataset and Version, in the order of a new file.
void transferAll(Io &io, Settings &s, AppGlobals &g)
{
    transferGeneral(io, s.general);
    transferManagers(io, s.managers);
    transferLayouts(io, s);

    io.font(u"LyricsFont"_s, QString(), s.lyricsFont);
    io.font(u"NotesFont"_s, QString(), s.notesFont);
    if (!io.reading())
        io.ini().eraseSection(u"LyricEditor"_s);

    transferHistories(io, g);

    for (int i = 0; i < 5; ++i)
        io.text(kGeneral, u"UserLabel"_s + QString::number(i + 1), s.general.userLabels[i]);
    io.boolean(kGeneral, u"AllowBrowseEdit"_s, s.general.allowBrowseEdit);
    io.boolean(kGeneral, u"ShowChangeButton"_s, s.general.showChangeButton);

    transferBackup(io, s);
    io.integer(u"SetManager"_s, u"SplitterHeight"_s, s.setManager.splitterHeight);
    transferPresentation(io, s.presentation);
    io.boolean(kGeneral, u"UseLicence"_s, s.general.useLicence);
    io.boolean(kGeneral, u"AutoCaps"_s, s.general.autoCaps);

    const QString preview = u"Preview"_s;
    io.integer(preview, u"State"_s, s.preview.state);
    io.integer(preview, u"Width"_s, s.preview.width);
    io.integer(preview, u"Height"_s, s.preview.height);

    transferEmail(io, s.email);
    transferPdf(io, s.pdfOutput);

    const QString mysql = u"MySQL"_s;
    io.boolean(mysql, u"JournalChanges"_s, s.mysql.journalChanges);
    io.integer(mysql, u"StationID"_s, s.mysql.stationId);

    transferDefaultReport(io, s.defaultReport);
}

void readCurrentDataset(const IniFile &ini, AppGlobals &g)
{
    QString folder = ini.readString(kGeneral, u"CurrentDataset"_s).trimmed();
    if (folder.isEmpty()) {
        LogMessage(u"No dataset in INI, setting to "_s + g.defaultDataFolder);
        folder = g.defaultDataFolder;
    } else if (const QString problem = DatasetFolderProblem(folder); !problem.isEmpty()) {
        // A relative folder would be taken from the program folder, the
        // current one at start-up, and the program folder is never written.
        LogMessage(problem + u", setting to "_s + g.defaultDataFolder);
        showWarning(u"The dataset location "_s + folder + u" is invalid."_s + QLatin1Char('\n')
            + u"The dataset location is being reset to the default data folder."_s);
        folder = g.defaultDataFolder;
    } else if (QFileInfo(folder).isDir()) {
        LogMessage(u"Current dataset = "_s + folder);
    } else {
        // What stat says about the path: -1 when nothing is there, else the
        // kind and mode bits of whatever is there instead of a folder.
        struct stat info;
        const int code = ::stat(QFile::encodeName(folder).constData(), &info) == 0 ? int(info.st_mode) : -1;
        LogFormatted(u"%s does not exist, code=%d, setting to %s"_s, folder, code, g.defaultDataFolder);
        showWarning(u"The dataset location "_s + folder + u" is invalid."_s + QLatin1Char('\n')
            + u"The dataset location is being reset to the default data folder."_s);
        folder = g.defaultDataFolder;
    }
    g.currentDataset = WithoutTrailingDelimiter(folder);
}

void adjustAfterReading(Settings &s, AppGlobals &g)
{
    Settings::Presentation &p = s.presentation;
    if (g.firstRun) {
        // Dark blue background: the first projection must be readable.
        p.lyricFont.color = 16777215;
        p.copyFont.color = 16777215;
    }
    if (p.background.isEmpty())
        p.useBitmap = false;
    if (p.leftMargin == 8 && p.rightMargin == 8) {
        p.leftMargin = 0;
        p.rightMargin = 0;
    }
    if (p.monitorNr < 0 || p.monitorNr >= ScreenCount())
        p.monitorNr = 0;

    if (g.themeHistory.isEmpty() || g.timeHistory.isEmpty()) {
        IniFile defaults;
        const QString path = pathNoCase(g.programFolder, u"defaults.ini"_s);
        if (Status st = defaults.load(path); !st.ok())
            LogError(u"Unable to read "_s + path, st.message());
        if (g.themeHistory.isEmpty())
            g.themeHistory = defaults.readList(u"Themes"_s);
        if (g.timeHistory.isEmpty())
            g.timeHistory = defaults.readList(u"Times"_s);
    }
}

// Every setting of this run written into ini.
void writeForm(IniFile &ini)
{
    AppGlobals &g = appGlobals();
    ini.writeString(kGeneral, u"CurrentDataset"_s, g.currentDataset);
    ini.writeString(kGeneral, u"Version"_s, g.programVersion);
    Io io(ini, false);
    transferAll(io, settings(), g);
}

// The settings as this run read them or last wrote them, in the file's
// form: a save writes only what differs from it, so a value another process
// wrote meanwhile (a restore, another copy of the program) stays unless
// this run changed that very key. None until the file has been written once.
std::optional<IniFile> &savedForm()
{
    static std::optional<IniFile> form;
    return form;
}

// Moves what older releases kept elsewhere to its place, from the file's
// own content: every value the program reads stays what it was.
void moveOldKeys(IniFile &ini)
{
    struct Moved
    {
        QString section, key, newSection, newKey;
    };
    const Moved moved[] = { { kGeneral, u"RestoreName"_s, u"Backup"_s, u"RestoreName"_s },
        { kGeneral, u"PDFFontEncoding"_s, u"PDF Output"_s, u"FontEncoding"_s } };
    for (const Moved &m : moved) {
        if (!ini.valueExists(m.section, m.key))
            continue;
        // The new key wins when both are there, as on reading.
        if (!ini.valueExists(m.newSection, m.newKey))
            ini.writeString(m.newSection, m.newKey, ini.readString(m.section, m.key));
        ini.deleteKey(m.section, m.key);
    }
    ini.deleteKey(kGeneral, u"RestoreDest"_s);
    ini.deleteKey(u"Backup"_s, u"BackupArchive"_s);
    ini.deleteKey(u"Backup"_s, u"BackupFormat"_s);
    ini.eraseSection(u"LyricEditor"_s);

    const Settings defaults;
    const std::pair<QString, QString> reports[]
        = { { u"MasterSongList"_s, u"SongReports"_s }, { u"TeamReport"_s, u"TeamReports"_s } };
    for (const auto &[oldName, newName] : reports) {
        if (!ini.sectionExists(oldName))
            continue;
        Settings::ListReport r = newName == u"SongReports"_s ? defaults.songReports : defaults.teamReports;
        if (oldName == u"TeamReport"_s)
            r.margins.orientation = 1;
        Io reader(ini, true);
        transferListReport(reader, oldName, r);
        Io writer(ini, false);
        transferListReport(writer, newName, r);
        ini.eraseSection(oldName);
    }
    // Lists in their plain form: Count and the items the program reads.
    for (const QString &name : historySections())
        if (ini.sectionExists(name))
            ini.writeList(name, ini.readList(name));
}

// Writes this run's settings into the settings file under its lock: the
// keys that changed since savedForm(), or, on the first write, every key
// the file lacks, taken from first (the settings written over the old
// file's content when migrating). Keys this run did not change keep what
// the file holds now, also when another process (a restore, another copy
// of the program or klcli) wrote them after this run read the file.
Status writeSettings(const IniFile &first)
{
    AppGlobals &g = appGlobals();
    LogMessage(u"Writing current dataset = "_s + g.currentDataset);
    IniFile now;
    writeForm(now);
    std::optional<IniFile> &saved = savedForm();
    const Status written = UpdateIniFile(
        g.settingsPath,
        [&](IniFile &file) {
            moveOldKeys(file);
            if (saved)
                ApplyIniChanges(file, *saved, now, historySections());
            else if (file.toText().isEmpty())
                file = first;
            else
                AddMissingIniKeys(file, first);
            file.writeString(kGeneral, u"Version"_s, g.programVersion);
            return Status();
        },
        true);
    if (written.ok())
        saved = std::move(now);
    return written;
}

} // namespace

void ReadDefaultReport(IniFile &ini, Settings::DefaultReport &setup)
{
    Io io(ini, true);
    transferDefaultReport(io, setup);
}

void WriteDefaultReport(IniFile &ini, Settings::DefaultReport setup)
{
    Io io(ini, false);
    transferDefaultReport(io, setup);
}

Settings &settings()
{
    static Settings s;
    return s;
}

void SetScreenCountProvider(ScreenCountProvider provider) { screenCountProvider() = std::move(provider); }

int ScreenCount()
{
    if (screenCountProvider())
        return screenCountProvider()();
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return qMax(1, int(QGuiApplication::screens().size()));
    return 1;
}

void InitFolders(const QString &productName, const QString &settingsFileName)
{
    AppGlobals &g = appGlobals();
    const QString suffix = u"/Orvando Technologies/"_s + productName + QLatin1Char('/');
    const auto folderUnder = [&](QStandardPaths::StandardLocation location) {
        const QString base = SystemFolder(location);
        return base.isEmpty() ? g.programFolder : WithTrailingDelimiter(QDir::cleanPath(base) + suffix);
    };
    g.appDataFolder = folderUnder(QStandardPaths::GenericDataLocation);
    g.defaultDataFolder = folderUnder(QStandardPaths::DocumentsLocation);
    for (const QString &folder : { g.appDataFolder, g.defaultDataFolder }) {
        if (!folder.isEmpty() && !QFileInfo(folder).isDir() && !QDir().mkpath(folder))
            showError(u"Unable to create "_s + folder);
    }
    // A file carried over from Windows may be spelt "kl.ini".
    g.settingsPath = pathNoCase(g.appDataFolder, settingsFileName);
    g.oldSettingsPath = pathNoCase(g.programFolder, settingsFileName);
}

void LoadSettings()
{
    AppGlobals &g = appGlobals();
    Settings &s = settings();
    s = Settings();
    // A restore of the settings killed while it swapped the files is
    // finished before KL.INI is read.
    if (Status st = engine::FinishInterruptedReplacement(g.appDataFolder); !st.ok())
        LogError(u"Unable to read INI file"_s, st.message());

    IniFile ini;
    bool migrating = false;
    const bool settingsExist = QFileInfo(g.settingsPath).isFile();
    const bool separateOldFile = g.oldSettingsPath.compare(g.settingsPath, Qt::CaseInsensitive) != 0;
    // An old file is only taken over while there is no new one: once the new
    // file exists, it holds the user's later changes.
    if (separateOldFile && !settingsExist && QFileInfo(g.oldSettingsPath).isFile()) {
        LogMessage(u"Reading old INI file at "_s + g.oldSettingsPath);
        g.firstRun = true;
        // An old file that cannot be read is left in place, not deleted.
        if (Status st = ini.load(g.oldSettingsPath); st.ok())
            migrating = true;
        else
            LogError(u"Unable to read old INI file"_s, st.message());
    } else {
        g.firstRun = !settingsExist;
        LogMessage((settingsExist ? u"Opening INI file at "_s : u"Creating INI file at "_s) + g.settingsPath);
        if (Status st = ini.load(g.settingsPath); !st.ok())
            LogError(u"Unable to read INI file"_s, st.message());
    }

    readCurrentDataset(ini, g);
    const QDate today = QDate::currentDate();
    s.ccliReport.beginDate = today.addDays(-365);
    s.ccliReport.endDate = today;
    Io io(ini, true);
    transferAll(io, s, g);

    std::optional<IniFile> &saved = savedForm();
    saved.reset();
    if (!g.firstRun) {
        // What the file says, so that a value put right on reading (a
        // dataset folder that is gone, margins of 8 and 8) is written at the
        // next save like any change.
        saved.emplace();
        writeForm(*saved);
        saved->writeString(
            kGeneral, u"CurrentDataset"_s, ini.readString(kGeneral, u"CurrentDataset"_s).trimmed());
    }
    adjustAfterReading(s, g);
    // A monitor this process does not see (klcli sees one) is not the
    // stored choice put right: it stays in the file for the program.
    if (saved)
        saved->writeInteger(kPresentation, u"MonitorNr"_s, s.presentation.monitorNr);

    if (!g.firstRun)
        return;
    LogMessage(u"Writing INI file for the first time"_s);
    Status st;
    if (migrating) {
        // The old file's content is the base, so that whatever else it holds
        // (report templates, play list) moves along.
        BusyScope busy;
        LogMessage(u"Writing INI file to "_s + g.settingsPath);
        writeForm(ini);
        st = writeSettings(ini);
    } else {
        st = SaveSettings();
    }
    if (!st.ok()) {
        LogError(u"Unable to write INI file"_s, st.message());
        showError(st.message());
        return;
    }
    // Removed only once its content is safe in the new file.
    if (migrating && !QFile::remove(g.oldSettingsPath))
        LogMessage(u"Unable to delete old INI file"_s);
}

Status SaveSettings()
{
    BusyScope busy;
    const QString path = appGlobals().settingsPath;
    LogMessage(u"Writing INI file to "_s + path);
    // A file that exists but cannot be read is left alone: rewriting it from
    // nothing would lose every key this program does not know.
    IniFile first;
    writeForm(first);
    return writeSettings(first);
}
