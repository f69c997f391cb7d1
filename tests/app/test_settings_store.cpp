// The typed per-user store, the settings defaults, and reading and writing
// the settings through the store.
#include "PathHelpers.h"
#include "Settings.h"
#include "SettingsStore.h"
#include "SettingsValues.h"
#include "TextHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

namespace {

using namespace skylore;

template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

int FileMode(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return st.st_mode & 0777;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Every value of the table compared by name, then the jobs.
void ExpectSameValues(const TSettings& actual, const TSettings& expected) {
    for (const SettingsValue& entry : SettingsValueTable()) {
        std::visit(
            Overloaded{
                [&](const TextValue& v) { EXPECT_EQ(actual.*v.Member, expected.*v.Member) << entry.Name; },
                [&](const BooleanValue& v) { EXPECT_EQ(actual.*v.Member, expected.*v.Member) << entry.Name; },
                [&](const IntegerValue& v) { EXPECT_EQ(actual.*v.Member, expected.*v.Member) << entry.Name; },
                [&](const FloatValue& v) { EXPECT_EQ(actual.*v.Member, expected.*v.Member) << entry.Name; },
                [&](const JobCountValue&) {},
            },
            entry.Target);
    }
    EXPECT_EQ(actual.BackupJobList, expected.BackupJobList);
}

// A record in which every value differs from its default.
TSettings NonDefaultSettings() {
    TSettings s = DefaultSettings();
    int i = 0;
    for (const SettingsValue& entry : SettingsValueTable()) {
        ++i;
        std::visit(Overloaded{
                       [&](const TextValue& v) { s.*v.Member = QStringLiteral("value %1").arg(entry.Name); },
                       [&](const BooleanValue& v) { s.*v.Member = !(s.*v.Member); },
                       [&](const IntegerValue& v) { s.*v.Member = 1000 + i; },
                       [&](const FloatValue& v) { s.*v.Member = i + 0.25; },
                       [&](const JobCountValue&) {},
                   },
                   entry.Target);
    }
    s.DatabaseDirectory = "[MYDOCUMENTS]\\Elsewhere\\";
    s.BU_FTPPass = QString::fromUtf8("pässwörd Ω %41 = \\");
    s.BackupJobList = {{1, 2, 2, 1, 45123.75}, {0, 0, 1, 2, 0.0}};
    return s;
}

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString StorePath() const { return dir_.filePath("Brantwick/Skylore2.conf"); }
    QTemporaryDir dir_;
};

TEST_F(SettingsStoreTest, KeepsValuesAndTheirTypesAcrossSaveAndLoad) {
    const QString awkward = QString::fromUtf8("  lead\nline\r%25=[x]\\tab\t€ end ");
    const QByteArray binary("\x00\x01\xFF\x7F", 4);
    {
        SettingsStore store(StorePath());
        EXPECT_FALSE(store.HasGroup("Settings"));
        store.SetValue("Settings", "Number", std::int32_t{-2147483647 - 1});
        store.SetValue("Settings", "Text", awkward);
        store.SetValue("Settings", "Empty", QString());
        store.SetValue("Settings", "Bytes", binary);
        store.SetValue("Settings", "Odd=name[1]", std::int32_t{7});
        store.SetValue("BU_Jobs/0", "Action", std::int32_t{1});
        store.CreateGroup("Empty group");
        ASSERT_TRUE(store.Save()) << store.LastError().toStdString();
    }
    const SettingsStore store(StorePath());
    EXPECT_TRUE(store.HasGroup("Settings"));
    EXPECT_TRUE(store.HasGroup("Empty group"));
    EXPECT_EQ(*store.Value("Settings", "Number"), StoredValue(std::int32_t{-2147483647 - 1}));
    EXPECT_EQ(*store.Value("Settings", "Text"), StoredValue(awkward));
    EXPECT_EQ(*store.Value("Settings", "Empty"), StoredValue(QString()));
    EXPECT_EQ(*store.Value("Settings", "Bytes"), StoredValue(binary));
    EXPECT_EQ(*store.Value("Settings", "Odd=name[1]"), StoredValue(std::int32_t{7}));
    EXPECT_EQ(*store.Value("BU_Jobs/0", "Action"), StoredValue(std::int32_t{1}));
    EXPECT_EQ(store.Value("Settings", "Missing"), nullptr);
    EXPECT_EQ(store.Value("Missing", "Number"), nullptr);
}

TEST_F(SettingsStoreTest, WritesAtomicallyAFileOnlyItsOwnerCanRead) {
    SettingsStore store(StorePath());
    store.SetValue("Settings", "BU_FTPPass", QString("secret"));
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(FileMode(StorePath()), 0600);

    // An existing file readable by others is replaced by an owner-only one.
    ASSERT_EQ(::chmod(QFile::encodeName(StorePath()).constData(), 0644), 0);
    store.SetValue("Settings", "BU_FTPUser", QString("pilot"));
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(FileMode(StorePath()), 0600);
    // Nothing is left beside the file.
    EXPECT_EQ(QDir(QFileInfo(StorePath()).path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"Skylore2.conf"});
}

TEST_F(SettingsStoreTest, AFailedSaveKeepsTheOldFile) {
    SettingsStore store(StorePath());
    store.SetValue("Settings", "A", std::int32_t{1});
    ASSERT_TRUE(store.Save());
    // A folder where the temporary file would go cannot be written to once it is a file.
    SettingsStore blocked(dir_.filePath("blocker/Skylore2.conf"));
    WriteFile(dir_.filePath("blocker"), "not a folder");
    blocked.SetValue("Settings", "A", std::int32_t{2});
    EXPECT_FALSE(blocked.Save());
    EXPECT_FALSE(blocked.LastError().isEmpty());

    const SettingsStore again(StorePath());
    EXPECT_EQ(*again.Value("Settings", "A"), StoredValue(std::int32_t{1}));
}

TEST_F(SettingsStoreTest, ReadsAHandWrittenFileAndSkipsWhatItCannotRead) {
    QDir().mkpath(QFileInfo(StorePath()).path());
    WriteFile(StorePath(), "# comment\r\n"
                           "orphan=int:1\n"
                           "[Settings]\r\n"
                           "Good=int:30\r\n"
                           "Bad=int:thirty\n"
                           "Huge=int:99999999999\n"
                           "Untyped=30\n"
                           "Odd=bin:abc\n"
                           "Hex=bin:0A0b\n"
                           "Name=str:caf%C3%A9 100%25\n"
                           "=str:no name\n"
                           "[damaged\n"
                           "Lost=int:1\n"
                           "[BU_Jobs/0]\n");
    const SettingsStore store(StorePath());
    EXPECT_EQ(*store.Value("Settings", "Good"), StoredValue(std::int32_t{30}));
    for (const char* absent : {"Bad", "Huge", "Untyped", "Odd", "Lost", "orphan"})
        EXPECT_EQ(store.Value("Settings", absent), nullptr) << absent;
    EXPECT_EQ(*store.Value("Settings", "Hex"), StoredValue(QByteArray("\x0A\x0B")));
    EXPECT_EQ(*store.Value("Settings", "Name"), StoredValue(QString::fromUtf8("café 100%")));
    EXPECT_TRUE(store.HasGroup("BU_Jobs/0"));
}

TEST_F(SettingsStoreTest, RemovingAGroupRemovesTheGroupsBelowIt) {
    SettingsStore store(StorePath());
    store.SetValue("BU_Jobs/0", "Action", std::int32_t{1});
    store.SetValue("BU_Jobs/1", "Action", std::int32_t{1});
    store.SetValue("BU_JobsOther", "Keep", std::int32_t{1});
    store.SetValue("Settings", "Keep", std::int32_t{1});
    store.RemoveGroup("BU_Jobs");
    EXPECT_FALSE(store.HasGroup("BU_Jobs/0"));
    EXPECT_FALSE(store.HasGroup("BU_Jobs/1"));
    EXPECT_TRUE(store.HasGroup("BU_JobsOther"));
    EXPECT_TRUE(store.HasGroup("Settings"));
}

TEST(SettingsStoreLocation, IsTheUsersBrantwickConfiguration) {
    EXPECT_TRUE(SettingsStore::DefaultFilePath().endsWith("/Brantwick/Skylore2.conf"));
}

TEST(SettingsTable, HoldsEveryValueOnceInReadingOrder) {
    const std::vector<std::string> expected = {"DatabaseDirectory",
                                               "AutoOpenFilename",
                                               "AutoOpen",
                                               "UseDecimalHours",
                                               "AutoCopy",
                                               "SwapToFrom",
                                               "SwapP1P2",
                                               "CopyAircraftAfterLongTurnaround",
                                               "SmartSectors",
                                               "DayMinutesAfterSunset",
                                               "DayMinutesBeforeSunrise",
                                               "DefaultP1",
                                               "DefaultP2",
                                               "CheckRemindersOnStartup",
                                               "AppQuitConfirmation",
                                               "StoreDecimalDigits",
                                               "SmartSectorsUseN",
                                               "SmartSectorMinN",
                                               "IFRToDurationByRatio",
                                               "IFRToDurationByFixedAmount",
                                               "IFRToDurationRatio",
                                               "IFRToDurationAmountMinutes",
                                               "IFRToDurationAmountDecimalHours",
                                               "BU_FTPHost",
                                               "BU_FTPUser",
                                               "BU_FTPPass",
                                               "BU_FTPRemoteDir",
                                               "BU_FTPPassiveMode",
                                               "BU_FTPSplit",
                                               "BU_FTPChunkSize",
                                               "BU_FTPCompress",
                                               "BU_LocalBackupDir",
                                               "BU_LocalSplit",
                                               "BU_LocalChunkSize",
                                               "BU_LocalCompress",
                                               "BU_RemoveableMediaBackupDir",
                                               "BU_RemoveableMediaSplit",
                                               "BU_RemoveableMediaChunkSize",
                                               "BU_RemoveableMediaCompress",
                                               "BU_Jobcount",
                                               "DefaultFrom",
                                               "DefaultTo",
                                               "AirportHomebase",
                                               "AutoAdvanceToNextField",
                                               "AutoAdvanceOnlyWhenEnteringNewRecord",
                                               "SkipFieldWhenDefaultPresent",
                                               "AirportIDFieldCapacity",
                                               "GridStyleFontNameEven",
                                               "GridStyleFontSizeEven",
                                               "GridStyleFontBoldEven",
                                               "GridStyleFontItalicEven",
                                               "GridStyleTextColorEven",
                                               "GridStyleBackgroundColorEven",
                                               "GridStyleFontNameOdd",
                                               "GridStyleFontSizeOdd",
                                               "GridStyleFontBoldOdd",
                                               "GridStyleFontItalicOdd",
                                               "GridStyleTextColorOdd",
                                               "GridStyleBackgroundColorOdd",
                                               "GridStyleFontNameSelected",
                                               "GridStyleFontSizeSelected",
                                               "GridStyleFontBoldSelected",
                                               "GridStyleFontItalicSelected",
                                               "GridStyleTextColorSelected",
                                               "GridStyleBackgroundColorSelected",
                                               "GridStyleFontNameInactive",
                                               "GridStyleFontSizeInactive",
                                               "GridStyleFontBoldInactive",
                                               "GridStyleFontItalicInactive",
                                               "GridStyleTextColorInactive",
                                               "GridStyleBackgroundColorInactive",
                                               "RollingTotalsDaysBack",
                                               "RollingTotalsBucketSize",
                                               "FiltersFormVisible",
                                               "PreviewReportLandscapeW",
                                               "PreviewReportLandscapeH",
                                               "PreviewReportLandscapeLeft",
                                               "PreviewReportLandscapeTop",
                                               "PreviewReportPortraitW",
                                               "PreviewReportPortraitH",
                                               "PreviewReportPortraitLeft",
                                               "PreviewReportPortraitTop",
                                               "BU_FTPUseTLS",
                                               "BU_FTPCAFile",
                                               "NightDefinition",
                                               "UpdateListURL",
                                               "CurrencyAuthority",
                                               "ReportLinesPerPage",
                                               "ReportPaperSize",
                                               "ReportLogbookLayout",
                                               "RollingTotalsLimitHours",
                                               "ReportFromDate",
                                               "ReportToDate"};
    std::vector<std::string> names;
    for (const SettingsValue& entry : SettingsValueTable())
        names.emplace_back(entry.Name);
    EXPECT_EQ(names, expected);
}

TEST(DefaultSettings, HoldTheDocumentedDefaults) {
    const TSettings s = DefaultSettings();
    const QString docs = MyDocumentsFolder();
    EXPECT_EQ(s.DatabaseDirectory, "[mydocuments]\\My Skylore");
    EXPECT_EQ(s.DatabaseDirectoryExpanded, docs + "My Skylore");
    EXPECT_EQ(s.AutoOpenFilename, "[mydocuments]\\My Skylore\\log.udb");
    EXPECT_EQ(s.AutoOpenFilenameExpanded, docs + "My Skylore/log.udb");
    EXPECT_TRUE(s.AutoOpen && s.UseDecimalHours && s.AutoCopy && s.SwapToFrom);
    EXPECT_FALSE(s.SwapP1P2 || s.CopyAircraftAfterLongTurnaround || s.SmartSectors);
    EXPECT_EQ(s.DayMinutesAfterSunset, 30);
    EXPECT_EQ(s.StoreDecimalDigits, 1);
    EXPECT_DOUBLE_EQ(s.IFRToDurationRatio, 1.0);
    EXPECT_EQ(s.BU_FTPChunkSize, 1024);
    EXPECT_EQ(s.BU_LocalBackupDir, "C:\\");
    EXPECT_EQ(s.AirportIDFieldCapacity, 3);
    EXPECT_EQ(s.GridStyleFontNameInactive, "Arial");
    EXPECT_EQ(s.GridStyleBackgroundColorEven, 0xFCF7EF);
    EXPECT_EQ(s.GridStyleBackgroundColorOdd, 0xF7EAD9);
    EXPECT_EQ(s.GridStyleBackgroundColorSelected, 0xC56A31);
    EXPECT_EQ(s.GridStyleBackgroundColorInactive, 0xEBC4A4);
    EXPECT_EQ(s.GridStyleTextColorSelected, 16777215);
    EXPECT_EQ(s.RollingTotalsDaysBack, 365);
    EXPECT_EQ(s.PreviewReportLandscapeW, 680);
    EXPECT_EQ(s.PreviewReportPortraitH, 600);
    EXPECT_TRUE(s.BackupJobList.empty());
}

class LoadSettingsTest : public SettingsStoreTest {
protected:
    // A store holding every value of `settings`, as SaveSettings writes it.
    SettingsStore SavedStore(const TSettings& settings) {
        SettingsStore store(StorePath());
        EXPECT_TRUE(SaveSettings(settings, store)) << store.LastError().toStdString();
        return SettingsStore(StorePath());
    }
};

TEST_F(LoadSettingsTest, SaveThenLoadGivesBackEveryValueAndJob) {
    const TSettings saved = NonDefaultSettings();
    const SettingsStore store = SavedStore(saved);
    EXPECT_EQ(FileMode(StorePath()), 0600);
    EXPECT_EQ(*store.Value("Settings", "BU_Jobcount"), StoredValue(std::int32_t{2}));
    EXPECT_EQ(*store.Value("Settings", "AppDir"), StoredValue(ProgramFolder()));
    EXPECT_EQ(*store.Value("BU_Jobs/0", "LastRun"), StoredValue(QByteArray::fromHex("000000007808e640")));

    TSettings loaded = DefaultSettings();
    LoadSettings(loaded, store);
    ExpectSameValues(loaded, saved);
    EXPECT_EQ(loaded.DatabaseDirectoryExpanded, MyDocumentsFolder() + "Elsewhere");
    EXPECT_EQ(loaded.AutoOpenFilenameExpanded, "value AutoOpenFilename");
}

// A store written before the FTP TLS settings existed: everything else is
// read, the two keep their defaults.
TEST_F(LoadSettingsTest, AStoreWithoutTheTlsSettingsReadsEverythingElse) {
    const TSettings saved = NonDefaultSettings();
    SettingsStore store = SavedStore(saved);
    store.RemoveValue("Settings", "BU_FTPUseTLS");
    store.RemoveValue("Settings", "BU_FTPCAFile");
    store.RemoveValue("Settings", "NightDefinition"); // added after them
    store.RemoveValue("Settings", "UpdateListURL");
    store.RemoveValue("Settings", "CurrencyAuthority");
    TSettings loaded = DefaultSettings();
    LoadSettings(loaded, store);
    TSettings expected = saved;
    expected.BU_FTPUseTLS = false;
    expected.BU_FTPCAFile.clear();
    expected.NightDefinition = 0;
    expected.UpdateListURL.clear();
    expected.CurrencyAuthority = 1;
    // The report settings come after it and are not read either.
    const TSettings defaults = DefaultSettings();
    expected.ReportLinesPerPage = defaults.ReportLinesPerPage;
    expected.ReportPaperSize = defaults.ReportPaperSize;
    expected.ReportLogbookLayout = defaults.ReportLogbookLayout;
    expected.RollingTotalsLimitHours = defaults.RollingTotalsLimitHours;
    expected.ReportFromDate = defaults.ReportFromDate;
    expected.ReportToDate = defaults.ReportToDate;
    ExpectSameValues(loaded, expected);
}

TEST_F(LoadSettingsTest, SavingFewerJobsRemovesTheOthers) {
    TSettings s = NonDefaultSettings();
    s.BackupJobList = {{1, 1, 1, 1, 1.0}, {0, 0, 0, 0, 2.0}, {1, 2, 2, 2, 3.0}};
    SettingsStore store(StorePath());
    ASSERT_TRUE(SaveSettings(s, store));
    s.BackupJobList = {{0, 1, 2, 0, 4.0}};
    ASSERT_TRUE(SaveSettings(s, store));
    const SettingsStore reread(StorePath());
    EXPECT_TRUE(reread.HasGroup("BU_Jobs/0"));
    EXPECT_FALSE(reread.HasGroup("BU_Jobs/1"));
    EXPECT_FALSE(reread.HasGroup("BU_Jobs/2"));
    TSettings loaded = DefaultSettings();
    LoadSettings(loaded, reread);
    EXPECT_EQ(loaded.BackupJobList, s.BackupJobList);
}

TEST_F(LoadSettingsTest, AStoreWithOnlyThePathsReadsThemAndKeepsEveryDefaultAfter) {
    SettingsStore store(StorePath());
    store.SetValue("Settings", "DatabaseDirectory", QString("c:\\logs\\"));
    store.SetValue("Settings", "AutoOpenFilename", QString("[mydocuments]\\Flying\\my.udb"));
    TSettings s = DefaultSettings();
    LoadSettings(s, store);
    EXPECT_EQ(s.DatabaseDirectory, "c:\\logs\\"); // taken as read: no backslash stripped
    EXPECT_EQ(s.DatabaseDirectoryExpanded, "c:\\logs\\");
    EXPECT_EQ(s.AutoOpenFilename, "[mydocuments]\\Flying\\my.udb");
    EXPECT_EQ(s.AutoOpenFilenameExpanded, MyDocumentsFolder() + "Flying/my.udb");
    TSettings expected = DefaultSettings();
    expected.DatabaseDirectory = s.DatabaseDirectory;
    expected.AutoOpenFilename = s.AutoOpenFilename;
    ExpectSameValues(s, expected);
}

struct EndOfReadingCase {
    const char* name;
    StoredValue replacement; // std::monostate-free: an absent value is written by removing it
    bool remove;
};

TEST_F(LoadSettingsTest, TheFirstAbsentOrMistypedNonTextValueEndsTheReading) {
    const TSettings saved = NonDefaultSettings();
    const EndOfReadingCase cases[] = {
        {"DayMinutesAfterSunset", QString("30"), false},      // an integer stored as text
        {"AutoOpen", QByteArray(8, '\0'), false},             // a boolean stored as binary
        {"IFRToDurationRatio", std::int32_t{1}, false},       // a float stored as an integer
        {"IFRToDurationRatio", QByteArray(4, '\0'), false},   // a float of the wrong size
        {"BU_Jobcount", QString("2"), false},                 // the job count as text
        {"GridStyleFontSizeOdd", std::int32_t{0}, true},      // an absent integer
        {"DefaultFrom", std::int32_t{5}, false},              // a text stored as an integer
        {"PreviewReportPortraitLeft", std::int32_t{0}, true}, // absent after LandscapeW
    };
    const auto& table = SettingsValueTable();
    for (const auto& c : cases) {
        SettingsStore store = SavedStore(saved);
        if (c.remove)
            store.RemoveValue("Settings", c.name);
        else
            store.SetValue("Settings", c.name, c.replacement);
        TSettings loaded = DefaultSettings();
        LoadSettings(loaded, store);

        // Values before the broken one are read; it and every later one keep their defaults.
        TSettings expected = DefaultSettings();
        bool reached = false;
        for (const SettingsValue& entry : table) {
            reached = reached || std::strcmp(entry.Name, c.name) == 0;
            if (reached)
                break;
            std::visit(Overloaded{
                           [&](const TextValue& v) { expected.*v.Member = saved.*v.Member; },
                           [&](const BooleanValue& v) { expected.*v.Member = saved.*v.Member; },
                           [&](const IntegerValue& v) { expected.*v.Member = saved.*v.Member; },
                           [&](const FloatValue& v) { expected.*v.Member = saved.*v.Member; },
                           [&](const JobCountValue&) { expected.BackupJobList = saved.BackupJobList; },
                       },
                       entry.Target);
        }
        SCOPED_TRACE(c.name);
        ExpectSameValues(loaded, expected);
    }
}

TEST_F(LoadSettingsTest, AbsentTextsReadEmptyAndTheReadingGoesOn) {
    const TSettings saved = NonDefaultSettings();
    SettingsStore store = SavedStore(saved);
    store.RemoveValue("Settings", "GridStyleFontNameEven");
    store.RemoveValue("Settings", "DefaultP1");
    TSettings loaded = DefaultSettings();
    LoadSettings(loaded, store);
    EXPECT_EQ(loaded.GridStyleFontNameEven, ""); // not the default "Arial"
    EXPECT_EQ(loaded.DefaultP1, "");
    EXPECT_EQ(loaded.GridStyleFontSizeEven, saved.GridStyleFontSizeEven);
    EXPECT_EQ(loaded.PreviewReportPortraitTop, saved.PreviewReportPortraitTop);
}

TEST_F(LoadSettingsTest, ThePreviewPlacementIsReadOnlyWithItsFirstValue) {
    const TSettings saved = NonDefaultSettings();
    SettingsStore store = SavedStore(saved);
    store.RemoveValue("Settings", "PreviewReportLandscapeW");
    TSettings loaded = DefaultSettings();
    LoadSettings(loaded, store);
    const TSettings defaults = DefaultSettings();
    EXPECT_EQ(loaded.PreviewReportLandscapeH, defaults.PreviewReportLandscapeH);
    EXPECT_EQ(loaded.PreviewReportPortraitTop, defaults.PreviewReportPortraitTop);
    EXPECT_EQ(loaded.FiltersFormVisible, saved.FiltersFormVisible);
    EXPECT_EQ(loaded.BackupJobList, saved.BackupJobList); // the jobs are still read
}

TEST_F(LoadSettingsTest, BooleansReadAnyNonZeroAsTrueAndTextsAreCut) {
    SettingsStore store = SavedStore(DefaultSettings());
    store.SetValue("Settings", "SwapP1P2", std::int32_t{7});
    store.SetValue("Settings", "AutoOpen", std::int32_t{-1});
    store.SetValue("Settings", "DefaultP1", QString(150, 'p'));
    store.SetValue("Settings", "BU_FTPHost", QString(300, 'h'));
    store.SetValue("Settings", "DefaultFrom", QString(70, 'f'));
    store.SetValue("Settings", "AirportHomebase", QString(400, 'a'));
    TSettings loaded = DefaultSettings();
    LoadSettings(loaded, store);
    EXPECT_TRUE(loaded.SwapP1P2);
    EXPECT_TRUE(loaded.AutoOpen);
    EXPECT_EQ(loaded.DefaultP1.size(), 100);
    EXPECT_EQ(loaded.BU_FTPHost.size(), 255);
    EXPECT_EQ(loaded.DefaultFrom.size(), 64);
    EXPECT_EQ(loaded.AirportHomebase.size(), 400); // no limit
}

TEST_F(LoadSettingsTest, ThePasswordIsStoredAsTypedAndAnOlderScrambledOneIsStillRead) {
    TSettings s = DefaultSettings();
    s.BU_FTPPass = "Secret1";
    SettingsStore store = SavedStore(s);
    EXPECT_EQ(*store.Value("Settings", "BU_FTPPass"), StoredValue(QString("Secret1")));
    EXPECT_EQ(*store.Value("Settings", "BU_FTPPassScrambled"), StoredValue(std::int32_t{0}));

    // A store written by an older version: scrambled, without the marker.
    store.RemoveValue("Settings", "BU_FTPPassScrambled");
    const std::string scrambled = ScrambleText("p\xE4ss");
    store.SetValue("Settings", "BU_FTPPass",
                   QString::fromLatin1(scrambled.data(), qsizetype(scrambled.size())));
    TSettings loaded = DefaultSettings();
    LoadSettings(loaded, store);
    EXPECT_EQ(loaded.BU_FTPPass, QString::fromUtf8("päss"));
}

TEST_F(LoadSettingsTest, AMissingOrDamagedJobEndsTheJobList) {
    TSettings s = DefaultSettings();
    s.BackupJobList = {{1, 1, 1, 1, 1.0}, {0, 0, 0, 0, 2.0}, {1, 2, 2, 2, 3.0}};
    {
        SettingsStore store = SavedStore(s);
        store.SetValue("BU_Jobs/1", "LastRun", QByteArray(7, '\0'));
        TSettings loaded = DefaultSettings();
        LoadSettings(loaded, store);
        EXPECT_EQ(loaded.BackupJobList, std::vector<TBackupJob>{s.BackupJobList[0]});
    }
    {
        SettingsStore store = SavedStore(s);
        store.RemoveGroup("BU_Jobs/2");
        TSettings loaded = DefaultSettings();
        LoadSettings(loaded, store);
        EXPECT_EQ(loaded.BackupJobList.size(), 2u);
    }
}

} // namespace
