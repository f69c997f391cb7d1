#include "Settings.h"

#include <QLocale>

#include "PathHelpers.h"
#include "SettingsStore.h"
#include "SettingsValues.h"
#include "TextHelpers.h"
#include "Windows1252.h"

#include <QtEndian>

#include <cstring>

namespace skylore {

namespace {

template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

SettingsValue Text(const char* name, QString TSettings::*member, int maxLength = 0) {
    return {name, TextValue{member, maxLength}};
}
SettingsValue Boolean(const char* name, bool TSettings::*member) {
    return {name, BooleanValue{member}};
}
SettingsValue Integer(const char* name, int TSettings::*member) {
    return {name, IntegerValue{member}};
}
SettingsValue Float(const char* name, double TSettings::*member) {
    return {name, FloatValue{member}};
}
SettingsValue Preview(const char* name, int TSettings::*member) {
    return {name, IntegerValue{member}, true};
}

std::vector<SettingsValue> BuildTable() {
    using S = TSettings;
    return {
        Text("DatabaseDirectory", &S::DatabaseDirectory),
        Text("AutoOpenFilename", &S::AutoOpenFilename),
        Boolean("AutoOpen", &S::AutoOpen),
        Boolean("UseDecimalHours", &S::UseDecimalHours),
        Boolean("AutoCopy", &S::AutoCopy),
        Boolean("SwapToFrom", &S::SwapToFrom),
        Boolean("SwapP1P2", &S::SwapP1P2),
        Boolean("CopyAircraftAfterLongTurnaround", &S::CopyAircraftAfterLongTurnaround),
        Boolean("SmartSectors", &S::SmartSectors),
        Integer("DayMinutesAfterSunset", &S::DayMinutesAfterSunset),
        Integer("DayMinutesBeforeSunrise", &S::DayMinutesBeforeSunrise),
        Text("DefaultP1", &S::DefaultP1, 100),
        Text("DefaultP2", &S::DefaultP2, 100),
        Boolean("CheckRemindersOnStartup", &S::CheckRemindersOnStartup),
        Boolean("AppQuitConfirmation", &S::AppQuitConfirmation),
        Integer("StoreDecimalDigits", &S::StoreDecimalDigits),
        Boolean("SmartSectorsUseN", &S::SmartSectorsUseN),
        Integer("SmartSectorMinN", &S::SmartSectorMinN),
        Boolean("IFRToDurationByRatio", &S::IFRToDurationByRatio),
        Boolean("IFRToDurationByFixedAmount", &S::IFRToDurationByFixedAmount),
        Float("IFRToDurationRatio", &S::IFRToDurationRatio),
        Integer("IFRToDurationAmountMinutes", &S::IFRToDurationAmountMinutes),
        Float("IFRToDurationAmountDecimalHours", &S::IFRToDurationAmountDecimalHours),
        Text("BU_FTPHost", &S::BU_FTPHost, 255),
        Text("BU_FTPUser", &S::BU_FTPUser, 255),
        Text("BU_FTPPass", &S::BU_FTPPass, 255),
        Text("BU_FTPRemoteDir", &S::BU_FTPRemoteDir, 255),
        Boolean("BU_FTPPassiveMode", &S::BU_FTPPassiveMode),
        Boolean("BU_FTPSplit", &S::BU_FTPSplit),
        Integer("BU_FTPChunkSize", &S::BU_FTPChunkSize),
        Boolean("BU_FTPCompress", &S::BU_FTPCompress),
        Text("BU_LocalBackupDir", &S::BU_LocalBackupDir, 255),
        Boolean("BU_LocalSplit", &S::BU_LocalSplit),
        Integer("BU_LocalChunkSize", &S::BU_LocalChunkSize),
        Boolean("BU_LocalCompress", &S::BU_LocalCompress),
        Text("BU_RemoveableMediaBackupDir", &S::BU_RemoveableMediaBackupDir, 255),
        Boolean("BU_RemoveableMediaSplit", &S::BU_RemoveableMediaSplit),
        Integer("BU_RemoveableMediaChunkSize", &S::BU_RemoveableMediaChunkSize),
        Boolean("BU_RemoveableMediaCompress", &S::BU_RemoveableMediaCompress),
        {"BU_Jobcount", JobCountValue{}},
        Text("DefaultFrom", &S::DefaultFrom, 64),
        Text("DefaultTo", &S::DefaultTo, 64),
        Text("AirportHomebase", &S::AirportHomebase),
        Boolean("AutoAdvanceToNextField", &S::AutoAdvanceToNextField),
        Boolean("AutoAdvanceOnlyWhenEnteringNewRecord", &S::AutoAdvanceOnlyWhenEnteringNewRecord),
        Boolean("SkipFieldWhenDefaultPresent", &S::SkipFieldWhenDefaultPresent),
        Integer("AirportIDFieldCapacity", &S::AirportIDFieldCapacity),
        Text("GridStyleFontNameEven", &S::GridStyleFontNameEven),
        Integer("GridStyleFontSizeEven", &S::GridStyleFontSizeEven),
        Boolean("GridStyleFontBoldEven", &S::GridStyleFontBoldEven),
        Boolean("GridStyleFontItalicEven", &S::GridStyleFontItalicEven),
        Integer("GridStyleTextColorEven", &S::GridStyleTextColorEven),
        Integer("GridStyleBackgroundColorEven", &S::GridStyleBackgroundColorEven),
        Text("GridStyleFontNameOdd", &S::GridStyleFontNameOdd),
        Integer("GridStyleFontSizeOdd", &S::GridStyleFontSizeOdd),
        Boolean("GridStyleFontBoldOdd", &S::GridStyleFontBoldOdd),
        Boolean("GridStyleFontItalicOdd", &S::GridStyleFontItalicOdd),
        Integer("GridStyleTextColorOdd", &S::GridStyleTextColorOdd),
        Integer("GridStyleBackgroundColorOdd", &S::GridStyleBackgroundColorOdd),
        Text("GridStyleFontNameSelected", &S::GridStyleFontNameSelected),
        Integer("GridStyleFontSizeSelected", &S::GridStyleFontSizeSelected),
        Boolean("GridStyleFontBoldSelected", &S::GridStyleFontBoldSelected),
        Boolean("GridStyleFontItalicSelected", &S::GridStyleFontItalicSelected),
        Integer("GridStyleTextColorSelected", &S::GridStyleTextColorSelected),
        Integer("GridStyleBackgroundColorSelected", &S::GridStyleBackgroundColorSelected),
        Text("GridStyleFontNameInactive", &S::GridStyleFontNameInactive),
        Integer("GridStyleFontSizeInactive", &S::GridStyleFontSizeInactive),
        Boolean("GridStyleFontBoldInactive", &S::GridStyleFontBoldInactive),
        Boolean("GridStyleFontItalicInactive", &S::GridStyleFontItalicInactive),
        Integer("GridStyleTextColorInactive", &S::GridStyleTextColorInactive),
        Integer("GridStyleBackgroundColorInactive", &S::GridStyleBackgroundColorInactive),
        Integer("RollingTotalsDaysBack", &S::RollingTotalsDaysBack),
        Integer("RollingTotalsBucketSize", &S::RollingTotalsBucketSize),
        Boolean("FiltersFormVisible", &S::FiltersFormVisible),
        Preview("PreviewReportLandscapeW", &S::PreviewReportLandscapeW),
        Preview("PreviewReportLandscapeH", &S::PreviewReportLandscapeH),
        Preview("PreviewReportLandscapeLeft", &S::PreviewReportLandscapeLeft),
        Preview("PreviewReportLandscapeTop", &S::PreviewReportLandscapeTop),
        Preview("PreviewReportPortraitW", &S::PreviewReportPortraitW),
        Preview("PreviewReportPortraitH", &S::PreviewReportPortraitH),
        Preview("PreviewReportPortraitLeft", &S::PreviewReportPortraitLeft),
        Preview("PreviewReportPortraitTop", &S::PreviewReportPortraitTop),
        // Added later: last, so that a store written before them (where the
        // first missing value ends the reading) still reads everything else.
        Boolean("BU_FTPUseTLS", &S::BU_FTPUseTLS),
        Text("BU_FTPCAFile", &S::BU_FTPCAFile, 1024),
        Integer("NightDefinition", &S::NightDefinition),
        Text("UpdateListURL", &S::UpdateListURL, 1024),
        Integer("CurrencyAuthority", &S::CurrencyAuthority),
        Integer("ReportLinesPerPage", &S::ReportLinesPerPage),
        Text("ReportPaperSize", &S::ReportPaperSize, 30),
        Text("ReportLogbookLayout", &S::ReportLogbookLayout, 30),
        Integer("RollingTotalsLimitHours", &S::RollingTotalsLimitHours),
        Float("ReportFromDate", &S::ReportFromDate),
        Float("ReportToDate", &S::ReportToDate),
    };
}

QByteArray DoubleBytes(double value) {
    QByteArray bytes(8, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

bool DoubleFromBytes(const QByteArray& bytes, double& value) {
    if (bytes.size() != 8)
        return false;
    value = qFromLittleEndian<double>(bytes.constData());
    return true;
}

const std::int32_t* IntegerIn(const StoredValue* value) {
    return value == nullptr ? nullptr : std::get_if<std::int32_t>(value);
}

// A password stored by an older version: each character one scrambled byte.
QString DescrambleStoredPassword(const QString& stored) {
    const QByteArray bytes = stored.toLatin1();
    return DecodeWindows1252(DescrambleText(std::string_view(bytes.constData(), bytes.size())));
}

// Reads BU_Jobcount jobs; a missing job or job value ends the list there.
std::vector<TBackupJob> LoadBackupJobs(const SettingsStore& store, int count) {
    std::vector<TBackupJob> jobs;
    for (int n = 0; n < count; ++n) {
        const QString group = BackupJobGroup(n);
        if (!store.HasGroup(group))
            break;
        TBackupJob job;
        const auto* action = IntegerIn(store.Value(group, QStringLiteral("Action")));
        const auto* selection = IntegerIn(store.Value(group, QStringLiteral("Selection")));
        const auto* destination = IntegerIn(store.Value(group, QStringLiteral("Destination")));
        const auto* interval = IntegerIn(store.Value(group, QStringLiteral("Interval")));
        const StoredValue* lastRun = store.Value(group, QStringLiteral("LastRun"));
        const auto* lastRunBytes = lastRun == nullptr ? nullptr : std::get_if<QByteArray>(lastRun);
        if (!action || !selection || !destination || !interval || !lastRunBytes ||
            !DoubleFromBytes(*lastRunBytes, job.LastRun))
            break;
        job.Action = *action;
        job.Selection = *selection;
        job.Destination = *destination;
        job.Interval = *interval;
        jobs.push_back(job);
    }
    return jobs;
}

} // namespace

const std::vector<SettingsValue>& SettingsValueTable() {
    static const std::vector<SettingsValue> table = BuildTable();
    return table;
}

QString CutText(const QString& text, int maxLength) {
    return maxLength > 0 && text.size() > maxLength ? text.left(maxLength) : text;
}

QString BackupJobGroup(int n) {
    return kBackupJobsGroup + QLatin1Char('/') + QString::number(n);
}

TSettings DefaultSettings() {
    TSettings settings;
    settings.DatabaseDirectory = StripTrailingBackslash(settings.DatabaseDirectory);
    settings.AutoOpenFilename = StripTrailingBackslash(settings.AutoOpenFilename);
    settings.DatabaseDirectoryExpanded = ExpandPathMacros(settings.DatabaseDirectory);
    settings.AutoOpenFilenameExpanded = ExpandPathMacros(settings.AutoOpenFilename);
    settings.ReportPaperSize = QLocale::system().measurementSystem() == QLocale::ImperialUSSystem
                                   ? QStringLiteral("Letter")
                                   : QStringLiteral("A4");
    return settings;
}

void LoadSettings(TSettings& settings, const SettingsStore& store) {
    const bool previewStored =
        store.Value(kSettingsGroup, QStringLiteral("PreviewReportLandscapeW")) != nullptr;
    bool passwordRead = false;
    std::optional<int> jobCount;
    for (const SettingsValue& entry : SettingsValueTable()) {
        if (entry.PreviewPlacement && !previewStored)
            continue;
        const StoredValue* stored = store.Value(kSettingsGroup, QString::fromLatin1(entry.Name));
        const auto* integer = IntegerIn(stored);
        const bool read = std::visit(Overloaded{
                                         [&](const TextValue& text) {
                                             if (stored == nullptr) {
                                                 settings.*text.Member = QString();
                                                 return true;
                                             }
                                             const auto* value = std::get_if<QString>(stored);
                                             if (value == nullptr)
                                                 return false;
                                             settings.*text.Member = CutText(*value, text.MaxLength);
                                             return true;
                                         },
                                         [&](const BooleanValue& boolean) {
                                             if (integer == nullptr)
                                                 return false;
                                             settings.*boolean.Member = *integer != 0;
                                             return true;
                                         },
                                         [&](const IntegerValue& value) {
                                             if (integer == nullptr)
                                                 return false;
                                             settings.*value.Member = *integer;
                                             return true;
                                         },
                                         [&](const FloatValue& value) {
                                             const auto* bytes = stored == nullptr
                                                                     ? nullptr
                                                                     : std::get_if<QByteArray>(stored);
                                             double read = 0.0;
                                             if (bytes == nullptr || !DoubleFromBytes(*bytes, read))
                                                 return false;
                                             settings.*value.Member = read;
                                             return true;
                                         },
                                         [&](const JobCountValue&) {
                                             if (integer == nullptr)
                                                 return false;
                                             jobCount = *integer;
                                             return true;
                                         },
                                     },
                                     entry.Target);
        if (!read)
            break;
        if (std::strcmp(entry.Name, "BU_FTPPass") == 0)
            passwordRead = true;
    }

    if (passwordRead) {
        const auto* scrambled = IntegerIn(store.Value(kSettingsGroup, kFtpPasswordScrambledName));
        if (scrambled == nullptr || *scrambled != 0)
            settings.BU_FTPPass = CutText(DescrambleStoredPassword(settings.BU_FTPPass), 255);
    }
    settings.DatabaseDirectoryExpanded = ExpandPathMacros(settings.DatabaseDirectory);
    settings.AutoOpenFilenameExpanded = ExpandPathMacros(settings.AutoOpenFilename);
    if (jobCount)
        settings.BackupJobList = LoadBackupJobs(store, *jobCount);
}

bool SaveSettings(const TSettings& settings, SettingsStore& store) {
    store.CreateGroup(kSettingsGroup);
    for (const SettingsValue& entry : SettingsValueTable()) {
        const QString name = QString::fromLatin1(entry.Name);
        std::visit(
            Overloaded{
                [&](const TextValue& text) {
                    store.SetValue(kSettingsGroup, name, CutText(settings.*text.Member, text.MaxLength));
                },
                [&](const BooleanValue& boolean) {
                    store.SetValue(kSettingsGroup, name, std::int32_t{settings.*boolean.Member ? 1 : 0});
                },
                [&](const IntegerValue& value) {
                    store.SetValue(kSettingsGroup, name, std::int32_t{settings.*value.Member});
                },
                [&](const FloatValue& value) {
                    store.SetValue(kSettingsGroup, name, DoubleBytes(settings.*value.Member));
                },
                [&](const JobCountValue&) {
                    store.SetValue(kSettingsGroup, name,
                                   static_cast<std::int32_t>(settings.BackupJobList.size()));
                },
            },
            entry.Target);
    }
    // The password goes into the owner-only file as typed, marked so that it is not descrambled.
    store.SetValue(kSettingsGroup, kFtpPasswordScrambledName, std::int32_t{0});
    store.SetValue(kSettingsGroup, QStringLiteral("AppDir"), ProgramFolder());

    store.RemoveGroup(kBackupJobsGroup);
    store.CreateGroup(kBackupJobsGroup);
    for (std::size_t n = 0; n < settings.BackupJobList.size(); ++n) {
        const TBackupJob& job = settings.BackupJobList[n];
        const QString group = BackupJobGroup(static_cast<int>(n));
        store.SetValue(group, QStringLiteral("Action"), std::int32_t{job.Action});
        store.SetValue(group, QStringLiteral("Selection"), std::int32_t{job.Selection});
        store.SetValue(group, QStringLiteral("Destination"), std::int32_t{job.Destination});
        store.SetValue(group, QStringLiteral("Interval"), std::int32_t{job.Interval});
        store.SetValue(group, QStringLiteral("LastRun"), DoubleBytes(job.LastRun));
    }
    return store.Save();
}

TSettings& GlobalSettings() {
    static TSettings settings;
    return settings;
}

} // namespace skylore
