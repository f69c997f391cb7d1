// The import of the legacy LOG.INI and the start-up choice between the store,
// LOG.INI and the defaults.
#include "LegacySettings.h"
#include "PathHelpers.h"
#include "RecordingPrompt.h"
#include "Settings.h"
#include "SettingsStartup.h"
#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace skylore;

const QString kFixture = QStringLiteral(SKYLORE_TEST_DATA_DIR "/LOG.INI");

QByteArray FixtureBytes() {
    QFile file(kFixture);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << kFixture.toStdString();
    return file.readAll();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The defaults, for comparing what an import must leave alone.
void ExpectDefaults(const TSettings& s) {
    const TSettings d = DefaultSettings();
    EXPECT_EQ(s.DatabaseDirectory, d.DatabaseDirectory);
    EXPECT_EQ(s.DatabaseDirectoryExpanded, d.DatabaseDirectoryExpanded);
    EXPECT_EQ(s.AutoOpenFilenameExpanded, d.AutoOpenFilenameExpanded);
    EXPECT_EQ(s.AutoOpen, d.AutoOpen);
    EXPECT_EQ(s.DefaultP1, d.DefaultP1);
    EXPECT_EQ(s.BU_FTPPass, d.BU_FTPPass);
    EXPECT_EQ(s.BU_LocalBackupDir, d.BU_LocalBackupDir);
    EXPECT_EQ(s.AirportIDFieldCapacity, d.AirportIDFieldCapacity);
    EXPECT_TRUE(s.BackupJobList.empty());
}

TEST(ImportLegacySettings, ReadsEveryFieldAtItsOffset) {
    ASSERT_EQ(FixtureBytes().size(), kLegacyRecordSize + 2 * kLegacyJobRecordSize);
    TSettings s = DefaultSettings();
    s.AirportHomebase = "EGKK"; // not in the record: must survive
    ASSERT_TRUE(ImportLegacySettings(s, kFixture));

    const QString docs = MyDocumentsFolder();
    EXPECT_EQ(s.DatabaseDirectory, "[mydocuments]\\Flying");
    EXPECT_EQ(s.DatabaseDirectoryExpanded, docs + "Flying");
    EXPECT_EQ(s.AutoOpenFilename, "[PROGDIR]\\Data\\pilot.udb");
    EXPECT_EQ(s.AutoOpenFilenameExpanded, ProgramFolder() + "Data/pilot.udb");
    EXPECT_FALSE(s.AutoOpen);
    EXPECT_FALSE(s.UseDecimalHours);
    EXPECT_FALSE(s.AutoCopy);
    EXPECT_FALSE(s.SwapToFrom);
    EXPECT_TRUE(s.SmartSectors);
    EXPECT_TRUE(s.SwapP1P2);
    EXPECT_EQ(s.DayMinutesAfterSunset, 15);
    EXPECT_EQ(s.DayMinutesBeforeSunrise, 45);
    EXPECT_EQ(s.DefaultP1, QString::fromUtf8("Zoë Müller"));
    EXPECT_EQ(s.DefaultP2, "Self");
    EXPECT_FALSE(s.CheckRemindersOnStartup);
    EXPECT_FALSE(s.AppQuitConfirmation);
    EXPECT_EQ(s.StoreDecimalDigits, 2);
    EXPECT_TRUE(s.SmartSectorsUseN);
    EXPECT_EQ(s.SmartSectorMinN, 3);
    EXPECT_FALSE(s.IFRToDurationByRatio);
    EXPECT_TRUE(s.IFRToDurationByFixedAmount);
    EXPECT_DOUBLE_EQ(s.IFRToDurationRatio, 0.85);
    EXPECT_EQ(s.IFRToDurationAmountMinutes, 12);
    EXPECT_DOUBLE_EQ(s.IFRToDurationAmountDecimalHours, 0.2);
    EXPECT_EQ(s.BU_FTPHost, "ftp.example.org");
    EXPECT_EQ(s.BU_FTPUser, "pilot");
    EXPECT_EQ(s.BU_FTPPass, "Secret1");
    EXPECT_EQ(s.BU_FTPRemoteDir, "/backups/skylore");
    EXPECT_FALSE(s.BU_FTPPassiveMode);
    EXPECT_TRUE(s.BU_FTPSplit);
    EXPECT_EQ(s.BU_FTPChunkSize, 2048);
    EXPECT_FALSE(s.BU_FTPCompress);
    EXPECT_EQ(s.BU_LocalBackupDir, "E:\\Backups\\");
    EXPECT_TRUE(s.BU_LocalSplit);
    EXPECT_EQ(s.BU_LocalChunkSize, 512);
    EXPECT_TRUE(s.BU_LocalCompress);
    EXPECT_EQ(s.BU_RemoveableMediaBackupDir, "F:\\");
    EXPECT_FALSE(s.BU_RemoveableMediaSplit);
    EXPECT_EQ(s.BU_RemoveableMediaChunkSize, 700);
    EXPECT_FALSE(s.BU_RemoveableMediaCompress);
    EXPECT_EQ(s.DefaultFrom, "EGLL");
    EXPECT_EQ(s.DefaultTo, "LFPG");
    EXPECT_TRUE(s.AutoAdvanceToNextField);
    EXPECT_TRUE(s.AutoAdvanceOnlyWhenEnteringNewRecord);
    EXPECT_FALSE(s.SkipFieldWhenDefaultPresent);
    EXPECT_EQ(s.AirportIDFieldCapacity, 4);
    const std::vector<TBackupJob> jobs = {{1, 0, 2, 1, 45000.5}, {0, 2, 0, 2, 0.0}};
    EXPECT_EQ(s.BackupJobList, jobs);

    // Values the record does not hold keep what they were.
    EXPECT_EQ(s.AirportHomebase, "EGKK");
    EXPECT_EQ(s.GridStyleFontNameEven, "Arial");
    EXPECT_EQ(s.RollingTotalsDaysBack, 365);
}

TEST(ImportLegacySettings, FailsWithoutChangingAnythingWhenTheFileIsShort) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray bytes = FixtureBytes();
    const struct {
        const char* what;
        qsizetype length;
    } cases[] = {
        {"empty", 0},
        {"record cut", 4000},
        {"record without its last byte", kLegacyRecordSize - 1},
        {"second job cut", kLegacyRecordSize + kLegacyJobRecordSize + 5},
        {"second job missing", kLegacyRecordSize + kLegacyJobRecordSize},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath("LOG.INI");
        WriteFile(path, bytes.left(c.length));
        TSettings s = DefaultSettings();
        EXPECT_FALSE(ImportLegacySettings(s, path)) << c.what;
        ExpectDefaults(s);
    }
    TSettings s = DefaultSettings();
    EXPECT_FALSE(ImportLegacySettings(s, dir.filePath("absent.ini")));
}

TEST(ImportLegacySettings, ReadsDamagedCountsAndLengthsWithinTheirFields) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray bytes = FixtureBytes();
    bytes[1040] = char(0xFF); // DefaultP1 claims 255 characters in a 101-byte field
    bytes[2888] = char(0xFF); // DefaultFrom claims 255 characters in a 65-byte field
    const qint32 negative = -5;
    bytes.replace(2884, 4, QByteArray(reinterpret_cast<const char*>(&negative), 4)); // BU_Jobcount
    const QString path = dir.filePath("LOG.INI");
    WriteFile(path, bytes);
    TSettings s = DefaultSettings();
    ASSERT_TRUE(ImportLegacySettings(s, path));
    EXPECT_EQ(s.DefaultP1.size(), 100);
    EXPECT_TRUE(s.DefaultP1.startsWith(QString::fromUtf8("Zoë Müller")));
    EXPECT_EQ(s.DefaultP2, "Self"); // the neighbouring field is not disturbed
    EXPECT_EQ(s.DefaultFrom.size(), 64);
    EXPECT_TRUE(s.BackupJobList.empty());
}

class StartupSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString StorePath() const { return dir_.filePath("config/Skylore2.conf"); }
    QString Folder() const { return dir_.path(); }
    QTemporaryDir dir_;
    RecordingPrompt prompt_;
};

TEST_F(StartupSettingsTest, WithoutStoreOrFileTheDefaultsApplyAndTheUserIsTold) {
    const SettingsStore store(StorePath());
    TSettings s;
    s.AutoOpen = false; // whatever was there is replaced by the defaults
    EXPECT_EQ(LoadStartupSettings(s, store, Folder(), prompt_), SettingsSource::Defaults);
    ExpectDefaults(s);
    EXPECT_EQ(s.DatabaseDirectory, "[mydocuments]\\My Skylore");
    EXPECT_EQ(s.DatabaseDirectoryExpanded, MyDocumentsFolder() + "My Skylore");
    EXPECT_EQ(s.AutoOpenFilenameExpanded, MyDocumentsFolder() + "My Skylore/log.udb");
    const std::vector<RecordingPrompt::Message> expected = {
        {MessageKind::Information,
         "Skylore could not find a file containing settings, and no settings are stored in the settings "
         "store. Skylore has applied default settings."}};
    EXPECT_EQ(prompt_.Messages, expected);
}

TEST_F(StartupSettingsTest, ImportsLogIniFromTheCurrentFolderOnce) {
    WriteFile(dir_.filePath("LOG.INI"), FixtureBytes());
    SettingsStore store(StorePath());
    TSettings s;
    EXPECT_EQ(LoadStartupSettings(s, store, Folder(), prompt_), SettingsSource::LegacyFile);
    EXPECT_TRUE(prompt_.Messages.empty());
    EXPECT_EQ(s.BU_FTPPass, "Secret1");
    EXPECT_EQ(s.BackupJobList.size(), 2u);

    // Saved at the end of the run, the store is what the next start reads.
    ASSERT_TRUE(SaveSettings(s, store));
    const SettingsStore next(StorePath());
    TSettings again;
    EXPECT_EQ(LoadStartupSettings(again, next, Folder(), prompt_), SettingsSource::Store);
    EXPECT_EQ(again.BU_FTPPass, "Secret1");
    EXPECT_EQ(again.DefaultP1, QString::fromUtf8("Zoë Müller"));
    EXPECT_EQ(again.BackupJobList, s.BackupJobList);
    EXPECT_TRUE(prompt_.Messages.empty());
}

TEST_F(StartupSettingsTest, FindsTheFileWhateverTheCaseOfItsName) {
    WriteFile(dir_.filePath("log.ini"), FixtureBytes());
    const SettingsStore store(StorePath());
    TSettings s;
    EXPECT_EQ(LoadStartupSettings(s, store, Folder(), prompt_), SettingsSource::LegacyFile);
    EXPECT_EQ(s.DefaultTo, "LFPG");
}

TEST_F(StartupSettingsTest, ATruncatedLogIniGivesTheMessageAndTheDefaults) {
    WriteFile(dir_.filePath("LOG.INI"), FixtureBytes().left(2000));
    const SettingsStore store(StorePath());
    TSettings s;
    EXPECT_EQ(LoadStartupSettings(s, store, Folder(), prompt_), SettingsSource::LegacyFile);
    ExpectDefaults(s);
    const std::vector<RecordingPrompt::Message> expected = {
        {MessageKind::Plain,
         "An error occured whilst trying to read the file containing your preferences. Please select "
         "\"Preferences\" from the \"Tools\" menu and ensure the settings are correct."}};
    EXPECT_EQ(prompt_.Messages, expected);
}

TEST_F(StartupSettingsTest, TheStoreWinsOverLogIni) {
    WriteFile(dir_.filePath("LOG.INI"), FixtureBytes());
    SettingsStore store(StorePath());
    store.SetValue(kSettingsGroup, "DatabaseDirectory", QString("/data/logs"));
    TSettings s;
    EXPECT_EQ(LoadStartupSettings(s, store, Folder(), prompt_), SettingsSource::Store);
    EXPECT_EQ(s.DatabaseDirectoryExpanded, "/data/logs");
    EXPECT_TRUE(s.BU_FTPHost.isEmpty());
    EXPECT_TRUE(prompt_.Messages.empty());
}

} // namespace
