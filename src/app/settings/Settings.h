// The program's preferences: the record every part of the program reads and
// changes while it runs, its defaults, and reading and writing it from and to
// the per-user store.
#pragma once

#include <QString>

#include <vector>

namespace skylore {

class SettingsStore;

// One backup job: what to back up, where to, how often, and when it last ran.
struct TBackupJob {
    int Action = 0;       // 0 remind me; 1 back up without asking
    int Selection = 0;    // 0 all data; 1 flights; 2 airports
    int Destination = 0;  // 0 local folder; 1 removable media; 2 FTP server
    int Interval = 0;     // 0 daily; 1 weekly; 2 monthly
    double LastRun = 0.0; // date-time of the last run; 0 for a new job
    bool operator==(const TBackupJob&) const = default;
};

// Every preference with its default. The two stored paths are held as stored
// (with macros such as "[mydocuments]") and expanded (used by the program).
// Start from DefaultSettings(), which also strips and expands the paths.
struct TSettings {
    QString DatabaseDirectory = QStringLiteral("[mydocuments]\\My Skylore\\");
    QString DatabaseDirectoryExpanded; // the database folder
    QString AutoOpenFilename = QStringLiteral("[mydocuments]\\My Skylore\\log.udb");
    QString AutoOpenFilenameExpanded;
    bool AutoOpen = true;
    bool UseDecimalHours = true;
    bool AutoCopy = true;
    bool SwapToFrom = true;
    bool SwapP1P2 = false;
    bool CopyAircraftAfterLongTurnaround = false;
    bool SmartSectors = false;
    int DayMinutesAfterSunset = 30;
    int DayMinutesBeforeSunrise = 30;
    QString DefaultP1; // up to 100 characters
    QString DefaultP2; // up to 100 characters
    bool CheckRemindersOnStartup = true;
    bool AppQuitConfirmation = true;
    int StoreDecimalDigits = 1;
    bool SmartSectorsUseN = false;
    int SmartSectorMinN = 1;
    bool IFRToDurationByRatio = true;
    bool IFRToDurationByFixedAmount = false;
    double IFRToDurationRatio = 1.0;
    int IFRToDurationAmountMinutes = 0;
    double IFRToDurationAmountDecimalHours = 0.0;
    QString BU_FTPHost;      // up to 255 characters
    QString BU_FTPUser;      // up to 255 characters
    QString BU_FTPPass;      // up to 255 characters, in the clear while the program runs
    QString BU_FTPRemoteDir; // up to 255 characters
    bool BU_FTPPassiveMode = true;
    bool BU_FTPSplit = false;
    int BU_FTPChunkSize = 1024;
    bool BU_FTPCompress = true;
    // Explicit FTPS (AUTH TLS) for the FTP backups, and a certificate to
    // trust beside the system's (empty: none).
    bool BU_FTPUseTLS = false;
    QString BU_FTPCAFile;
    QString BU_LocalBackupDir = QStringLiteral("C:\\"); // up to 255 characters
    bool BU_LocalSplit = false;
    int BU_LocalChunkSize = 1024;
    bool BU_LocalCompress = false;
    QString BU_RemoveableMediaBackupDir = QStringLiteral("C:\\"); // up to 255 characters
    bool BU_RemoveableMediaSplit = false;
    int BU_RemoveableMediaChunkSize = 1024;
    bool BU_RemoveableMediaCompress = true;
    // BU_Jobcount is the length of BackupJobList (stored as BU_Jobcount).
    std::vector<TBackupJob> BackupJobList;
    QString DefaultFrom; // up to 64 characters
    QString DefaultTo;   // up to 64 characters
    QString AirportHomebase;
    bool AutoAdvanceToNextField = false;
    bool AutoAdvanceOnlyWhenEnteringNewRecord = false;
    bool SkipFieldWhenDefaultPresent = true;
    int AirportIDFieldCapacity = 3;
    QString GridStyleFontNameEven = QStringLiteral("Arial");
    int GridStyleFontSizeEven = 8;
    bool GridStyleFontBoldEven = false;
    bool GridStyleFontItalicEven = false;
    int GridStyleTextColorEven = 0;
    int GridStyleBackgroundColorEven = 16578543;
    QString GridStyleFontNameOdd = QStringLiteral("Arial");
    int GridStyleFontSizeOdd = 8;
    bool GridStyleFontBoldOdd = false;
    bool GridStyleFontItalicOdd = false;
    int GridStyleTextColorOdd = 0;
    int GridStyleBackgroundColorOdd = 16247513;
    QString GridStyleFontNameSelected = QStringLiteral("Arial");
    int GridStyleFontSizeSelected = 8;
    bool GridStyleFontBoldSelected = false;
    bool GridStyleFontItalicSelected = false;
    int GridStyleTextColorSelected = 16777215;
    int GridStyleBackgroundColorSelected = 12937777;
    QString GridStyleFontNameInactive = QStringLiteral("Arial");
    int GridStyleFontSizeInactive = 8;
    bool GridStyleFontBoldInactive = false;
    bool GridStyleFontItalicInactive = false;
    int GridStyleTextColorInactive = 16777215;
    int GridStyleBackgroundColorInactive = 15451300;
    int RollingTotalsDaysBack = 365;
    int RollingTotalsBucketSize = 28;
    bool FiltersFormVisible = false;
    int PreviewReportLandscapeW = 680;
    int PreviewReportLandscapeH = 560;
    int PreviewReportLandscapeLeft = 50;
    int PreviewReportLandscapeTop = 50;
    int PreviewReportPortraitW = 380;
    int PreviewReportPortraitH = 600;
    int PreviewReportPortraitLeft = 50;
    int PreviewReportPortraitTop = 50;
    // Where night begins: 0 sunrise and sunset with the minutes above, 1 civil
    // twilight (the sun 6 degrees below the horizon).
    int NightDefinition = 0;
    // The version list's address for "Check for updates..."; empty: the
    // program's own default.
    QString UpdateListURL;
    // Whose recent-experience rules the reminders show: 0 none, 1 EASA, 2 FAA.
    int CurrencyAuthority = 1;
    // Reports: the paper ("A4" or "Letter"; DefaultSettings picks it from the
    // system's measurement system), the logbook's lines per page (10 to 30)
    // and layout ("JAR" or "EASA"), and the rolling totals' limit line in
    // hours (0: none).
    QString ReportPaperSize = QStringLiteral("A4");
    int ReportLinesPerPage = 20;
    QString ReportLogbookLayout = QStringLiteral("JAR");
    int RollingTotalsLimitHours = 0;
    // The dated reports' From and To of the preview (date values; 0: not
    // limited).
    double ReportFromDate = 0;
    double ReportToDate = 0;
};

// The group of the preferences and the group of the backup jobs in the store.
inline const QString kSettingsGroup = QStringLiteral("Settings");
inline const QString kBackupJobsGroup = QStringLiteral("BU_Jobs");
// "BU_Jobs/<n>"
QString BackupJobGroup(int n);

// The defaults, with the stored paths stripped of a trailing backslash and
// expanded. Throws EPathError when the documents folder cannot be found.
TSettings DefaultSettings();

// Reads the values of the store's "Settings" group into `settings` in the
// order of the settings table. Absent texts read as empty; the first integer,
// boolean or float that is absent or of another type (and any text of another
// type) ends the reading, leaving it and all later values as they were. Then
// reads BU_Jobcount backup jobs. The stored paths are expanded as read.
void LoadSettings(TSettings& settings, const SettingsStore& store);

// Writes every value (plus AppDir, the program's folder) into the store,
// replaces the backup jobs and saves the store to its file. False when the
// file could not be written (the store's LastError says why).
bool SaveSettings(const TSettings& settings, SettingsStore& store);

// The record the running program uses; LoadStartupSettings fills it before any window exists.
TSettings& GlobalSettings();

} // namespace skylore
