// The backup archive and its catalog, split sets, the verified backup into a
// folder and the checked restore, on logs and archives made by each test.
#include "Backup.h"
#include "BackupJobs.h"
#include "LocaleFormat.h"
#include "FtpTransfer.h"
#include "FtpServer.h"
#include "BackupCatalog.h"
#include "DataModuleFixture.h"
#include "Restore.h"
#include "PathHelpers.h"
#include "Settings.h"
#include "SplitZip.h"
#include "ZipArchive.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>

namespace skylore::backup {
namespace {

using test::DataModuleTest;
using test::FtpServer;

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Every file under a folder with its bytes, to prove a folder unchanged.
std::map<QString, QByteArray> Snapshot(const QString& folder) {
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        files[p] = ReadFile(p);
    }
    return files;
}

QByteArray TextField(const char* text) {
    QByteArray f(256, '\0');
    f[0] = static_cast<char>(std::strlen(text));
    std::memcpy(f.data() + 1, text, std::strlen(text));
    return f;
}

template <class T> QByteArray Le(T v) {
    return QByteArray(reinterpret_cast<const char*>(&v), sizeof v);
}

// ---- catalog -----------------------------------------------------------------------

TEST(BackupCatalog, MatchesTheLayoutWrittenByHand) {
    QByteArray expected = TextField("BRANTWICK BACKUP CATALOG");
    expected += Le<std::int32_t>(1) + Le<double>(45000.5);
    expected += QByteArray("\x01\x00", 2);
    expected += TextField("log.udb") + TextField("LOCATIONS.UDB") + TextField("/home/p/") + TextField("/srv/a/");
    expected += Le<double>(44999.25) + Le<std::int32_t>(1234) + Le<std::int32_t>(-1);
    ASSERT_EQ(expected.size(), kCatalogSize);

    TBackupCatalog c{45000.5, true, false, "log.udb", "LOCATIONS.UDB", "/home/p/", "/srv/a/", 44999.25, 1234, -1};
    EXPECT_EQ(CatalogBytes(c), expected);
    TBackupCatalog read;
    ASSERT_EQ(ReadCatalog(expected, read), TCatalogRead::Ok);
    EXPECT_EQ(read, c);
}

TEST(BackupCatalog, RefusesWhatItCannotHoldAndNeverHalfReads) {
    TBackupCatalog c{1, true, true, "log.udb", "L.UDB", "/a/", "/b/", 0, 1, 2};
    const QByteArray good = CatalogBytes(c);
    struct Case {
        const char* Name;
        QByteArray Bytes;
        TCatalogRead Expected;
    };
    QByteArray otherMagic = good;
    otherMagic[5] = 'X';
    QByteArray version2 = good;
    version2[256] = 2;
    const Case cases[] = {
        {"short by one byte", good.left(kCatalogSize - 1), TCatalogRead::Damaged},
        {"empty", QByteArray(), TCatalogRead::Damaged},
        {"other magic", otherMagic, TCatalogRead::NotACatalog},
        {"version 2", version2, TCatalogRead::NotACatalog},
    };
    for (const Case& k : cases) {
        TBackupCatalog read = c;
        EXPECT_EQ(ReadCatalog(k.Bytes, read), k.Expected) << k.Name;
        EXPECT_EQ(read, TBackupCatalog()) << k.Name;
    }
    for (const QString& bad : {QStringLiteral("log\u4e00.udb"), QString(256, u'a')}) {
        TBackupCatalog n = c;
        n.FlightsFileName = bad;
        EXPECT_THROW(CatalogBytes(n), ECatalogError);
    }
    TBackupCatalog longFolder = c;
    longFolder.FlightsFolder = QString(400, u'f');
    TBackupCatalog read;
    ASSERT_EQ(ReadCatalog(CatalogBytes(longFolder), read), TCatalogRead::Ok);
    EXPECT_EQ(read.FlightsFolder, QString(255, u'f'));
}

// ---- split sets --------------------------------------------------------------------

class SplitZipTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QByteArray noise(300 * 1024, '\0');
        QRandomGenerator rng(7);
        for (auto& b : noise)
            b = static_cast<char>(rng.bounded(256));
        WriteFile(dir.filePath("scan.bin"), noise);
        WriteFile(dir.filePath("notes.txt"), QByteArray(90000, 'n'));
        WriteFile(dir.filePath("CATALOG.DAT"), QByteArray("catalog"));
        files = {dir.filePath("scan.bin"), dir.filePath("notes.txt"), dir.filePath("CATALOG.DAT")};
    }
    QTemporaryDir dir;
    std::vector<QString> files;
};

TEST_F(SplitZipTest, OurSetIsStandardAndJoinsBack) {
    const QString zip = dir.filePath("x.zip");
    WriteZip(zip, files, false);
    const QStringList set = SplitZipArchive(zip, 64 * 1024);
    ASSERT_GE(set.size(), 6);
    EXPECT_EQ(set.front(), zip);
    EXPECT_EQ(set[1], dir.filePath("x.z01"));
    for (const QString& f : set)
        EXPECT_LE(QFileInfo(f).size(), 64 * 1024) << f.toStdString();
    EXPECT_TRUE(IsSplitArchive(zip));

    if (!QStandardPaths::findExecutable("7zz").isEmpty()) {
        QProcess sevenZip;
        sevenZip.start("7zz", {"t", zip});
        ASSERT_TRUE(sevenZip.waitForFinished(60000));
        EXPECT_EQ(sevenZip.exitCode(), 0) << sevenZip.readAllStandardOutput().toStdString();
    }
    const QString joined = dir.filePath("joined.zip");
    JoinSplitArchive(zip, joined);
    TZipReader reader(joined);
    reader.VerifyAll();
    ASSERT_EQ(reader.Entries().size(), 3u);
    EXPECT_EQ(reader.ReadEntry(reader.Find("notes.txt"), 1 << 20), QByteArray(90000, 'n'));

    // A missing part is named.
    QFile::remove(dir.filePath("x.z03"));
    try {
        JoinSplitArchive(zip, dir.filePath("again.zip"));
        FAIL() << "joined without a part";
    } catch (const EZipError& e) {
        EXPECT_TRUE(QString(e.what()).contains("x.z03")) << e.what();
    }
    EXPECT_THROW(SplitZipArchive(dir.filePath("joined.zip"), 64 * 1024 - 1), EZipError);
    EXPECT_EQ(SplitPartName("/a/B.ZIP", 2), QString("/a/B.Z02"));
}

TEST_F(SplitZipTest, JoinsASetWrittenByZip) {
    if (QStandardPaths::findExecutable("zip").isEmpty())
        GTEST_SKIP() << "zip is not installed";
    QProcess zip;
    zip.setWorkingDirectory(dir.path());
    zip.start("zip", {"-q", "-0", "-s", "64k", "set.zip", "scan.bin", "notes.txt", "CATALOG.DAT"});
    ASSERT_TRUE(zip.waitForFinished(60000));
    ASSERT_EQ(zip.exitCode(), 0) << zip.readAllStandardError().toStdString();
    ASSERT_TRUE(QFileInfo::exists(dir.filePath("set.z01")));
    const QString joined = dir.filePath("joined.zip");
    JoinSplitArchive(dir.filePath("set.zip"), joined);
    TZipReader reader(joined);
    reader.VerifyAll();
    EXPECT_EQ(reader.ReadEntry(reader.Find("scan.bin"), 1 << 20), ReadFile(dir.filePath("scan.bin")));
}

// ---- backup and restore ------------------------------------------------------------

class BackupTest : public DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        OpenAll();
        const auto aircraft = AddAircraft("G-ABCD");
        AddFlight(aircraft, 45000, 1.5 / 24);
        AddFlight(aircraft, 45010, 2.0 / 24);
        ASSERT_TRUE(out.isValid());
        // A temporary folder of this test's own, so that tests running side
        // by side never see each other's backup folders.
        ASSERT_TRUE(QDir().mkpath(out.filePath("tmp")));
        qputenv("TMPDIR", QFile::encodeName(out.filePath("tmp")));
        destination = out.filePath("dest");
        ASSERT_TRUE(QDir().mkpath(destination));
    }

    TBackupChoices Choices(const QString& name = "b.zip") {
        TBackupChoices c;
        c.Folder = destination;
        c.ArchiveName = name;
        return c;
    }

    // Leaves no backup temporary folder behind.
    void ExpectNoTempLeft() {
        const QStringList left = QDir(TempFolder()).entryList({"Temporary folder for Brantwick Skylore*"}, QDir::Dirs);
        EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
    }

    QTemporaryDir out;
    QString destination;
};

TEST_F(BackupTest, BacksUpAndRestoresByteForByte) {
    ASSERT_TRUE(RunBackup(dm, prompt, Choices())) << Dump();
    EXPECT_EQ(QDir(destination).entryList(QDir::Files | QDir::Hidden), QStringList{"b.zip"});
    EXPECT_GT(dm.GetSystemDateTime("LastBackupDate"), 40000);
    ExpectNoTempLeft();

    dm.CloseFlightLog();
    // LastBackupDate was written into the log after the copy was taken: the
    // archive holds the log as it stood when the backup began.
    TZipReader archive(destination + "/b.zip");
    const QByteArray log = archive.ReadEntry(archive.Find("log.udb"), 1 << 30);
    TRestore restore(prompt);
    ASSERT_TRUE(restore.OpenBackupArchive(destination + "/b.zip")) << Dump();
    const TBackupCatalog& c = restore.Catalog();
    EXPECT_TRUE(c.FlightsIncluded && c.LocationsIncluded);
    EXPECT_EQ(c.FlightsFileName, "log.udb");
    EXPECT_EQ(c.LocationsFileName, "LOCATIONS.UDB");
    EXPECT_EQ(c.FlightCount, 2);
    EXPECT_EQ(c.LocationCount, 5);
    EXPECT_NEAR(c.LatestFlight, 45010 + 10.0 / 24, 1e-9);

    const QString target = out.filePath("restored/deep");
    restore.FlightsFolder = target;
    restore.LocationsFolder = target;
    restore.RestoreFlights = restore.RestoreLocations = true;
    TSettings settings;
    restore.Settings = &settings;
    restore.OpenInFuture = true;
    int closed = 0;
    restore.CloseLog = [&] { ++closed; };
    ASSERT_TRUE(restore.CheckRestoreTargets());
    EXPECT_EQ(closed, 1);
    const QStringList expected{
        "Starting restore process...",
        "Creating folder: " + target,
        "Folder created successfully.",
        "Database has been restored: log.udb",
        "The following database will be opened the next time you start the program: " + target + "/log.udb.",
        "Database has been restored: LOCATIONS.UDB",
        "The database folder has been set to: " + target + "/",
        "A total of 2 files have been restored.",
        "The operation completed without errors."};
    EXPECT_EQ(restore.RestoreLog, expected);
    EXPECT_EQ(ReadFile(target + "/log.udb"), log);
    TDatabaseFacts facts;
    ReadFlightFacts(target + "/log.udb", facts);
    EXPECT_EQ(facts.FlightCount, 2);
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden), (QStringList{"LOCATIONS.UDB", "log.udb"}));
    EXPECT_TRUE(settings.AutoOpen);
    EXPECT_EQ(settings.AutoOpenFilename, target + "/log.udb");
}

TEST_F(BackupTest, RestoreKeepsTheReplacedFileAndAsksFirst) {
    ASSERT_TRUE(RunBackup(dm, prompt, Choices())) << Dump();
    dm.CloseFlightLog();
    const QString target = out.filePath("t");
    QDir().mkpath(target);
    WriteFile(target + "/log.udb", "older log");
    WriteFile(target + "/log.udb.before-restore", "kept earlier");
    WriteFile(target + "/LOCATIONS.UDB", "my airports");

    TRestore restore(prompt);
    ASSERT_TRUE(restore.OpenBackupArchive(destination + "/b.zip")) << Dump();
    restore.FlightsFolder = restore.LocationsFolder = target + "/";
    restore.RestoreFlights = restore.RestoreLocations = true;
    prompt.YesNoAnswers = {true, false}; // replace the log, keep the airports
    ASSERT_TRUE(restore.RunRestore());
    EXPECT_EQ(prompt.Questions.size(), 2u);
    EXPECT_TRUE(restore.RestoreLog.contains("User chose to overwrite existing file: log.udb"));
    EXPECT_TRUE(restore.RestoreLog.contains("The file it replaced was kept as: " + target + "/log.udb.before-restore-2"));
    EXPECT_EQ(restore.RestoreLog.at(restore.RestoreLog.size() - 2), "A total of 1 files have been restored.");
    EXPECT_EQ(ReadFile(target + "/log.udb.before-restore-2"), "older log");
    EXPECT_EQ(ReadFile(target + "/log.udb.before-restore"), "kept earlier");
    EXPECT_EQ(ReadFile(target + "/LOCATIONS.UDB"), "my airports");
}

TEST_F(BackupTest, RestoreRefusesATargetWithAnUnfinishedCommit) {
    ASSERT_TRUE(RunBackup(dm, prompt, Choices())) << Dump();
    dm.CloseFlightLog();
    const QString target = out.filePath("t");
    QDir().mkpath(target);
    WriteFile(target + "/log.udb", "live log");
    WriteFile(target + "/log.udb-journal", "journal");
    const auto before = Snapshot(target);
    TRestore restore(prompt);
    ASSERT_TRUE(restore.OpenBackupArchive(destination + "/b.zip"));
    restore.FlightsFolder = target;
    restore.RestoreFlights = true;
    int closed = 0;
    restore.CloseLog = [&] { ++closed; };
    EXPECT_FALSE(restore.RunRestore());
    EXPECT_EQ(closed, 0) << "the open log is closed only after every check";
    EXPECT_EQ(restore.RestoreLog.back(), "Errors occured during the restore process.");
    EXPECT_EQ(Snapshot(target), before);
}

TEST_F(BackupTest, RestoreRefusesATargetOpenElsewhere) {
    ASSERT_TRUE(RunBackup(dm, prompt, Choices())) << Dump();
    // The fixture's log stays open, as in another program.
    const auto before = Snapshot(dir.path());
    TRestore restore(prompt);
    ASSERT_TRUE(restore.OpenBackupArchive(destination + "/b.zip"));
    restore.FlightsFolder = dir.path();
    restore.RestoreFlights = true;
    prompt.YesNoAnswers = {true};
    EXPECT_FALSE(restore.RunRestore());
    EXPECT_TRUE(restore.RestoreLog.at(restore.RestoreLog.size() - 2).contains("is open in another program"))
        << restore.RestoreLog.join("\n").toStdString();
    EXPECT_EQ(Snapshot(dir.path()), before);
}

TEST_F(BackupTest, SplitBackupRestores) {
    TBackupChoices c = Choices();
    c.Compress = false;
    c.SplitBytes = 64 * 1024;
    ASSERT_TRUE(RunBackup(dm, prompt, c)) << Dump();
    const QStringList written = QDir(destination).entryList(QDir::Files | QDir::Hidden);
    ASSERT_GT(written.size(), 1) << "the log should need more than one part";
    EXPECT_TRUE(written.contains("b.z01"));
    dm.CloseFlightLog();
    TRestore restore(prompt);
    ASSERT_TRUE(restore.OpenBackupArchive(destination + "/b.zip")) << Dump();
    EXPECT_EQ(restore.Catalog().FlightCount, 2);
}

TEST_F(BackupTest, FailedOrCancelledBackupLeavesTheOlderArchiveAndTheDate) {
    WriteFile(destination + "/b.zip", "older backup");
    struct Case {
        const char* Name;
        std::function<void(TBackup&)> Arrange;
        bool ExpectMessage;
    };
    const Case cases[] = {
        {"damaged before verification",
         [](TBackup& b) {
             b.BeforeVerify = [](const QString& archive) {
                 QFile f(archive);
                 ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                 f.seek(200);
                 const char flip = static_cast<char>(f.peek(1).at(0) ^ 0x55);
                 f.write(&flip, 1);
             };
         },
         true},
        {"cancelled", [this](TBackup&) { prompt.CancelAfterPolls = 0; }, false},
    };
    for (const Case& k : cases) {
        prompt.Messages.clear();
        prompt.CancelAfterPolls = -1;
        TBackup backup(prompt);
        k.Arrange(backup);
        ASSERT_TRUE(backup.PrepareBackup(&dm.UdbDatabaseMain, &dm.UdbDataBaseLocations)) << k.Name;
        EXPECT_FALSE(backup.BackupFiles(backup.FileList(), destination, false, true, true, true, 0, "b.zip")) << k.Name;
        backup.CleanupBackupTemp();
        EXPECT_EQ(!prompt.Messages.empty(), k.ExpectMessage) << k.Name << Dump();
        EXPECT_EQ(QDir(destination).entryList(QDir::Files | QDir::Hidden), QStringList{"b.zip"}) << k.Name;
        EXPECT_EQ(ReadFile(destination + "/b.zip"), "older backup") << k.Name;
    }
    ExpectNoTempLeft();
    // The whole run: a missing destination is reported and the date stays.
    TBackupChoices c = Choices();
    c.Folder = out.filePath("missing");
    EXPECT_FALSE(RunBackup(dm, prompt, c));
    EXPECT_TRUE(prompt.Messages.back().Text.startsWith("Cannot create a backup of your files because the destination folder does not exist."));
    EXPECT_EQ(dm.GetSystemDateTime("LastBackupDate"), 0);
    ExpectNoTempLeft();
}

// Bad archives, each refused before anything is written to the target.
TEST_F(BackupTest, BadArchivesAreRefusedAndLeaveTheTargetAlone) {
    ASSERT_TRUE(RunBackup(dm, prompt, Choices())) << Dump();
    const QString good = destination + "/b.zip";
    QTemporaryDir parts;
    TZipReader reader(good);
    for (const auto& e : reader.Entries())
        WriteFile(parts.filePath(e.Name), reader.ReadEntry(reader.Find(e.Name), 1 << 30));
    TBackupCatalog catalog;
    ASSERT_EQ(ReadCatalog(ReadFile(parts.filePath("CATALOG.DAT")), catalog), TCatalogRead::Ok);
    auto catalogWith = [&](auto change) {
        TBackupCatalog c = catalog;
        change(c);
        QDir().mkpath(parts.filePath("alt"));
        WriteFile(parts.filePath("alt/CATALOG.DAT"), CatalogBytes(c));
        return parts.filePath("alt/CATALOG.DAT");
    };
    const QString log = parts.filePath("log.udb");
    const QString loc = parts.filePath("LOCATIONS.UDB");
    const QString cat = parts.filePath("CATALOG.DAT");
    struct Case {
        const char* Name;
        std::function<QString()> Make; // answers the archive
        const char* Why;
    };
    int n = 0;
    auto zipOf = [&](std::vector<QString> files) {
        const QString path = out.filePath(QString("bad%1.zip").arg(++n));
        WriteZip(path, files, true);
        return path;
    };
    auto pythonZip = [&](const QString& entryName) {
        const QString path = out.filePath(QString("bad%1.zip").arg(++n));
        QProcess py;
        py.start("/usr/bin/python3",
                 {"-c", "import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1],'w')\nz.write(sys.argv[2],sys.argv[3])\n"
                        "z.write(sys.argv[4],'CATALOG.DAT')\nz.close()",
                  path, log, entryName, cat});
        py.waitForFinished(30000);
        return path;
    };
    const Case cases[] = {
        {"no catalog", [&] { return zipOf({log, loc}); }, "No catalog present"},
        {"lower-case catalog", [&] {
             QFile::copy(cat, parts.filePath("catalog.dat"));
             return zipOf({log, loc, parts.filePath("catalog.dat")});
         }, "No catalog present"},
        {"named file missing", [&] { return zipOf({log, cat}); }, "does not hold"},
        {"entry not named", [&] {
             return zipOf({log, catalogWith([](TBackupCatalog& c) { c.LocationsIncluded = false; }), loc});
         }, "does not name"},
        {"count differs", [&] {
             return zipOf({log, loc, catalogWith([](TBackupCatalog& c) { c.FlightCount = 3; })});
         }, "counts 3 flights"},
        {"latest flight off", [&] {
             return zipOf({log, loc, catalogWith([](TBackupCatalog& c) { c.LatestFlight += 2.0 / 86400; })});
         }, "latest flight"},
        {"catalog file name with a folder", [&] {
             return zipOf({log, loc, catalogWith([](TBackupCatalog& c) { c.FlightsFileName = "../log.udb"; })});
         }, "not a plain file name"},
        {"short catalog", [&] {
             QDir().mkpath(parts.filePath("short"));
             WriteFile(parts.filePath("short/CATALOG.DAT"), ReadFile(cat).left(kCatalogSize - 10));
             return zipOf({log, loc, parts.filePath("short/CATALOG.DAT")});
         }, "damaged"},
        {"entry with a folder", [&] { return pythonZip("../log.udb"); }, "folder or drive"},
        {"absolute entry", [&] { return pythonZip("/tmp/log.udb"); }, "folder or drive"},
        {"database that does not open", [&] {
             QDir().mkpath(parts.filePath("junk"));
             WriteFile(parts.filePath("junk/log.udb"), QByteArray(4096, 'j'));
             return zipOf({parts.filePath("junk/log.udb"), loc, cat});
         }, "does not open"},
        {"damaged data", [&] {
             QString path = out.filePath("crc.zip");
             WriteZip(path, {log, loc, cat}, false);
             QByteArray bytes = ReadFile(path);
             bytes[bytes.indexOf("log.udb") + 200] ^= 0x40;
             WriteFile(path, bytes);
             return path;
         }, "damaged"},
        {"not a zip", [&] {
             WriteFile(out.filePath("plain.zip"), "hello");
             return out.filePath("plain.zip");
         }, "not a readable zip"},
    };
    const QString target = out.filePath("target");
    QDir().mkpath(target);
    WriteFile(target + "/log.udb", "the pilot's log");
    const auto before = Snapshot(target);
    for (const Case& k : cases) {
        prompt.Messages.clear();
        TRestore restore(prompt);
        const QString archive = k.Make();
        EXPECT_FALSE(restore.OpenBackupArchive(archive)) << k.Name;
        ASSERT_EQ(prompt.Messages.size(), 1u) << k.Name;
        EXPECT_TRUE(prompt.Messages[0].Text.startsWith("The file you have selected does not appear to be a valid Skylore backup file."));
        EXPECT_TRUE(prompt.Messages[0].Text.contains(k.Why)) << k.Name << ": " << prompt.Messages[0].Text.toStdString();
        restore.FlightsFolder = restore.LocationsFolder = target;
        restore.RestoreFlights = restore.RestoreLocations = true;
        prompt.YesNoAnswers = {true, true};
        restore.RunRestore();
        EXPECT_EQ(Snapshot(target), before) << k.Name;
    }
}

TEST(BackupNames, DatedNameAndEntryNames) {
    // 1 March 2005 09:30
    EXPECT_EQ(DatedArchiveName(38412 + 9.5 / 24), "05-03-01 0930 logbook backup.zip");
    for (const char* bad : {"../x", "a/b", "/abs", "C:x", "a\\b", "..", ""})
        EXPECT_FALSE(IsSafeEntryName(bad)) << bad;
    EXPECT_TRUE(IsSafeEntryName("log.udb"));
}

// ---- FTP ---------------------------------------------------------------------------

TEST(FtpTransfer, DurationTextAndProgressTable) {
    const std::pair<qint64, const char*> durations[] = {
        {0, ""}, {1, "1 second"}, {59, "59 seconds"}, {60, "60 seconds"}, {61, "1 minute1 second"},
        {125, "2 minutes5 seconds"}, {3600, "1 hour"}, {3725, "1 hour2 minutes5 seconds"}, {7200, "2 hours"},
        {7260, "2 hours60 seconds"}};
    for (const auto& [seconds, text] : durations)
        EXPECT_EQ(FormatDurationText(seconds), QString(text)) << seconds;

    struct Case {
        qint64 Size, Previous, Bytes, ElapsedMs;
        int Percent;
        const char* Text;
    };
    const Case cases[] = {
        // 2 MiB reported before, 20 s since the start: 102.4 Kb / second.
        {4194304, 2097152, 2228224, 20000, 53, "2176 Kb sent at 102.4 Kb / second. Remaining time: 20 seconds"},
        // Below 100 bytes per second the remaining time stays 1 second.
        {100000, 900, 1000, 10000, 1, "0 Kb sent at 0.1 Kb / second. Remaining time: 1 second"},
        // Nothing elapsed yet: no rate.
        {1000, 0, 500, 0, 50, "0 Kb sent at 0.0 Kb / second. Remaining time: 1 second"},
        // Halves round to even: 12.5 % -> 12.
        {8192, 0, 1024, 0, 12, "1 Kb sent at 0.0 Kb / second. Remaining time: 1 second"},
    };
    for (const Case& k : cases) {
        TUploadProgress p;
        p.FileSize = k.Size;
        p.PreviousBytes = k.Previous;
        p.Work(k.Bytes, k.ElapsedMs);
        EXPECT_EQ(p.Percent, k.Percent) << k.Text;
        EXPECT_EQ(p.Text, QString(k.Text));
        EXPECT_EQ(p.PreviousBytes, k.Bytes);
    }
}

// No text shown or reported holds the password.
void ExpectNoPassword(const RecordingPrompt& prompt, const QString& password) {
    for (const auto& m : prompt.Messages)
        EXPECT_FALSE(m.Text.contains(password)) << m.Text.toStdString();
    for (const auto& p : prompt.ProgressReports)
        EXPECT_FALSE(p.Caption.contains(password)) << p.Caption.toStdString();
}

TEST(FtpServerTest, ConnectionFailuresSayWhy) {
    FtpServer server;
    ASSERT_TRUE(server.ready) << server.process.readAll().toStdString();
    const QString common = QLatin1String(fmsg::TestError);
    struct Case {
        const char* Name;
        TFtpSettings Settings;
        QString Message;
    };
    TFtpSettings wrongPassword = server.Settings();
    wrongPassword.Password = "se-cret 9";
    TFtpSettings closedPort = server.Settings();
    closedPort.Host = "127.0.0.1:1";
    TFtpSettings injected = server.Settings();
    injected.Host = "127.0.0.1/x@evil";
    const Case cases[] = {
        {"wrong password", wrongPassword, common + QLatin1String(fmsg::CannotConnect)},
        {"no server", closedPort, common + QLatin1String(fmsg::CannotConnect)},
        {"host that is no host", injected, common + QLatin1String(fmsg::CannotConnect)},
        {"missing folder", server.Settings("no such folder"), common + QLatin1String(fmsg::NoRemoteDirectory)},
    };
    for (const Case& k : cases) {
        RecordingPrompt prompt;
        TFtpClient client(prompt, k.Settings);
        EXPECT_FALSE(client.FtpConnect()) << k.Name;
        EXPECT_FALSE(client.Connected()) << k.Name;
        ASSERT_EQ(prompt.Messages.size(), 1u) << k.Name;
        EXPECT_EQ(prompt.Messages[0].Kind, MessageKind::Error);
        EXPECT_EQ(prompt.Messages[0].Text, k.Message) << k.Name;
        ExpectNoPassword(prompt, server.password);
    }
    RecordingPrompt prompt;
    EXPECT_TRUE(TestFtpSettings(prompt, server.Settings()));
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_EQ(prompt.Messages[0].Text, QLatin1String(fmsg::SettingsCorrect));
    EXPECT_THROW(TFtpClient(prompt, wrongPassword).FtpUploadFile(server.dir.filePath("x"), "x"), EFTPNotConnected);
}

TEST_F(BackupTest, FtpBackupOfThreePartsOverOneConnection) {
    FtpServer server;
    ASSERT_TRUE(server.ready) << server.process.readAll().toStdString();
    // An older archive of the same name stays until the new one is whole.
    WriteFile(server.root + "/backups/b.zip", "older");
    const auto sessionsBefore = server.Log().count("FTP session opened"); // the readiness probe
    TFtpClient client(prompt, server.Settings());
    TBackupChoices c = Choices();
    c.Ftp = true;
    c.Folder.clear();
    c.Compress = false;
    c.SplitBytes = 64 * 1024;
    ASSERT_TRUE(RunBackup(dm, prompt, c, [&](const QStringList& files) { return client.UploadBackup(files); }))
        << Dump();
    const QStringList onServer = server.Files();
    ASSERT_GE(onServer.size(), 3) << onServer.join(", ").toStdString();
    EXPECT_TRUE(onServer.contains("b.zip") && onServer.contains("b.z01") && onServer.contains("b.z02"))
        << onServer.join(", ").toStdString();
    for (const QString& f : onServer)
        EXPECT_FALSE(f.endsWith("skylore-partial")) << f.toStdString();
    // One login for the whole set, as the server saw it.
    EXPECT_EQ(server.Log().count("FTP session opened") - sessionsBefore, 1);
    EXPECT_GT(dm.GetSystemDateTime("LastBackupDate"), 40000);
    ExpectNoTempLeft();
    bool sawRate = false;
    for (const auto& p : prompt.ProgressReports)
        sawRate = sawRate || (p.Caption.startsWith("Uploading file\n") && p.Caption.contains(" Kb sent at "));
    EXPECT_TRUE(sawRate);
    ExpectNoPassword(prompt, server.password);

    // What landed on the server restores.
    dm.CloseFlightLog();
    TRestore restore(prompt);
    EXPECT_TRUE(restore.OpenBackupArchive(server.root + "/backups/b.zip")) << Dump();
}

// Explicit FTPS: with the server's certificate trusted the upload goes over
// TLS; an untrusted certificate and a server without TLS are refused before
// the password is sent.
TEST(FtpTlsTest, TrustedCertificateOnlyAndNeverThePasswordInTheClear) {
    FtpServer tls(FtpServer::Mode::Tls);
    ASSERT_TRUE(tls.ready) << tls.process.readAll().toStdString();
    QTemporaryDir local;
    WriteFile(local.filePath("b.zip"), QByteArray(300 * 1024, 'b'));

    // The settings as stored carry TLS and the certificate to the client.
    TSettings stored = DefaultSettings();
    stored.BU_FTPHost = tls.Settings().Host;
    stored.BU_FTPUser = "pilot";
    stored.BU_FTPPass = tls.password;
    stored.BU_FTPRemoteDir = "backups";
    stored.BU_FTPUseTLS = true;
    stored.BU_FTPCAFile = tls.certificate;
    TFtpSettings trusted = FtpSettingsFrom(stored);
    trusted.ConnectTimeoutSeconds = 5;
    EXPECT_TRUE(trusted.UseTls);
    EXPECT_EQ(trusted.CaFile, tls.certificate);
    {
        RecordingPrompt prompt;
        TFtpClient client(prompt, trusted);
        ASSERT_TRUE(client.UploadBackup({local.filePath("b.zip")})) << (prompt.Messages.empty() ? std::string()
                                                                         : prompt.Messages[0].Text.toStdString());
        EXPECT_EQ(tls.Files(), QStringList{"b.zip"});
        EXPECT_EQ(QFileInfo(tls.root + "/backups/b.zip").size(), 300 * 1024);
        EXPECT_EQ(client.DownloadRange("b.zip", 1000, 10), QByteArray(10, 'b'));
    }
    const QByteArray afterTrusted = tls.Log();
    EXPECT_TRUE(afterTrusted.contains("<- AUTH ")) << afterTrusted.toStdString();
    EXPECT_TRUE(afterTrusted.contains("<- PROT P"));
    const auto passwordsSent = afterTrusted.count("<- PASS");
    EXPECT_GE(passwordsSent, 1);

    struct Case {
        const char* Name;
        FtpServer* Server;
        QString CaFile;
        const char* Why;
    };
    FtpServer plain(FtpServer::Mode::PlainLoggingCommands);
    ASSERT_TRUE(plain.ready) << plain.process.readAll().toStdString();
    const Case cases[] = {
        {"untrusted certificate", &tls, QString(), fmsg::UntrustedServer},
        {"another certificate", &tls, QString(), fmsg::UntrustedServer},
        {"server without TLS", &plain, QString(), fmsg::NoTls},
    };
    // "another certificate": a self-signed certificate of its own for the same address.
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                              "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", local.filePath("k.pem"), "-out",
                              local.filePath("other.pem")});
    ASSERT_TRUE(openssl.waitForFinished(60000));
    for (const Case& k : cases) {
        const QByteArray before = k.Server->Log();
        TFtpSettings f = k.Server->Settings();
        f.UseTls = true;
        f.CaFile = std::string(k.Name) == "another certificate" ? local.filePath("other.pem") : k.CaFile;
        RecordingPrompt prompt;
        EXPECT_FALSE(TestFtpSettings(prompt, f)) << k.Name;
        ASSERT_EQ(prompt.Messages.size(), 1u) << k.Name;
        EXPECT_EQ(prompt.Messages[0].Text, QLatin1String(fmsg::TestError) + QLatin1String(k.Why)) << k.Name;
        const QByteArray seen = k.Server->Log().mid(before.size());
        EXPECT_TRUE(seen.contains("AUTH")) << k.Name << ": " << seen.toStdString();
        EXPECT_FALSE(seen.contains("<- USER")) << k.Name << ": " << seen.toStdString();
        EXPECT_FALSE(seen.contains("<- PASS")) << k.Name << ": " << seen.toStdString();
    }
    EXPECT_TRUE(plain.Files().isEmpty());
}

TEST(FtpServerTest, CancelRemovesWhatWasSentAndKeepsTheOlderFile) {
    FtpServer server;
    ASSERT_TRUE(server.ready) << server.process.readAll().toStdString();
    WriteFile(server.root + "/backups/big.zip", "older");
    QByteArray big(24 * 1024 * 1024, 'x');
    WriteFile(server.dir.filePath("big.zip"), big);
    RecordingPrompt prompt;
    prompt.CancelAfterPolls = 3;
    TFtpClient client(prompt, server.Settings());
    EXPECT_FALSE(client.UploadBackup({server.dir.filePath("big.zip")}));
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(server.Files(), QStringList{"big.zip"});
    EXPECT_EQ(ReadFile(server.root + "/backups/big.zip"), QByteArray("older"));
    // The next upload connects again.
    prompt.CancelAfterPolls = -1;
    EXPECT_TRUE(client.UploadBackup({server.dir.filePath("big.zip")})) << prompt.Messages.size();
    EXPECT_EQ(QFileInfo(server.root + "/backups/big.zip").size(), big.size());
}

// The server dies in the middle of an upload: the run fails at once with the
// send error instead of hanging, and the older archive stays as it was.
TEST(FtpServerTest, AServerKilledMidTransferFailsTheUploadPromptly) {
    FtpServer server;
    ASSERT_TRUE(server.ready) << server.process.readAll().toStdString();
    WriteFile(server.root + "/backups/big.zip", "older");
    WriteFile(server.dir.filePath("big.zip"), QByteArray(48 * 1024 * 1024, 'x'));
    struct KillingPrompt : RecordingPrompt {
        QProcess* Server = nullptr;
        int Polls = 0;
        bool CancelRequested() override {
            if (++Polls == 5) {
                Server->kill();
                Server->waitForFinished(5000);
            }
            return false;
        }
    } prompt;
    prompt.Server = &server.process;
    TFtpClient client(prompt, server.Settings());
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(client.UploadBackup({server.dir.filePath("big.zip")}));
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_GE(prompt.Polls, 5);
    ASSERT_FALSE(prompt.Messages.empty());
    EXPECT_EQ(prompt.Messages[0].Text, QLatin1String(fmsg::SendError));
    EXPECT_EQ(ReadFile(server.root + "/backups/big.zip"), QByteArray("older"));
}

// ---- jobs --------------------------------------------------------------------------

TEST(BackupJobs, DueRuleTable) {
    const QDate monday(2024, 3, 4);
    const double mondayLate = ToDateTimeValue(QDateTime(monday, QTime(23, 59)));
    struct Case {
        const char* Name;
        int Interval;
        double LastRun;
        QDate Today;
        bool Due;
    };
    const Case cases[] = {
        {"new job", 1, 0, monday, true},
        {"daily, same day", 0, mondayLate, monday, false},
        {"daily, next day just after midnight", 0, mondayLate, monday.addDays(1), true},
        {"weekly, Sunday after", 1, mondayLate, monday.addDays(6), false},
        {"weekly, next Monday", 1, mondayLate, monday.addDays(7), true},
        {"monthly, 27 days", 2, mondayLate, monday.addDays(27), false},
        {"monthly, 28 days, not a calendar month", 2, mondayLate, monday.addDays(28), true},
    };
    for (const Case& k : cases) {
        TBackupJob job;
        job.Interval = k.Interval;
        job.LastRun = k.LastRun;
        EXPECT_EQ(IsJobDue(job, k.Today), k.Due) << k.Name;
    }
    std::vector<TBackupJob> jobs(3);
    jobs[1].LastRun = mondayLate;
    EXPECT_EQ(FindBackupJobsToRun(jobs, monday), (std::vector<size_t>{0, 2}));

    EXPECT_EQ(ReminderQuestion(0), QLatin1String(jmsg::AskNeverBackedUp));
    EXPECT_TRUE(ReminderQuestion(mondayLate).startsWith("Do you want to backup your database? (The last time"));
    EXPECT_TRUE(ReminderQuestion(mondayLate).endsWith(monday.toString(CurrentLocaleFormat().ShortDateFormat) + ".)"));
}

TEST_F(BackupTest, JobsRemindAndBackUpInListOrder) {
    TSettings settings = DefaultSettings();
    settings.BU_LocalBackupDir = destination;
    settings.BU_LocalCompress = true;
    WriteFile(destination + "/logbook backup.zip", "older");
    TBackupJob remindAirports;
    remindAirports.Selection = 2;
    TBackupJob remindDeclined;
    TBackupJob automatic;
    automatic.Action = 1;
    automatic.Interval = 1;
    settings.BackupJobList = {remindAirports, remindDeclined, automatic};

    prompt.YesNoAnswers = {true, false};
    std::vector<std::pair<bool, bool>> dialogs;
    TJobHooks hooks;
    hooks.ShowBackupDialog = [&](TBackupChoices& c, int destinationShortcut) {
        EXPECT_EQ(destinationShortcut, 0);
        dialogs.emplace_back(c.Flights, c.Locations);
        c.ArchiveName = "reminded.zip";
        return true;
    };
    const double now = ToDateTimeValue(QDateTime::currentDateTime());
    RunBackupJobs(dm, settings, prompt, {0, 1, 2}, hooks, now);

    EXPECT_EQ(prompt.Questions, (std::vector<QString>{ReminderQuestion(0), ReminderQuestion(0)})) << Dump();
    EXPECT_EQ(dialogs, (std::vector<std::pair<bool, bool>>{{false, true}}));
    // The airports reminder was answered by a backup: it does not ask again tonight.
    EXPECT_EQ(settings.BackupJobList[0].LastRun, std::floor(now));
    EXPECT_EQ(settings.BackupJobList[1].LastRun, 0);
    EXPECT_EQ(settings.BackupJobList[2].LastRun, now);
    EXPECT_TRUE(QFileInfo::exists(destination + "/reminded.zip"));
    EXPECT_GT(QFileInfo(destination + "/logbook backup.zip").size(), 100) << "the automatic job replaces its last archive";
    EXPECT_EQ(std::floor(dm.GetSystemDateTime("LastBackupDate")), std::floor(now));
    ExpectNoTempLeft();

    // The next reminder names that day as the last backup.
    settings.BackupJobList = {TBackupJob{}};
    prompt.Questions.clear();
    RunBackupJobs(dm, settings, prompt, {0}, hooks, now);
    EXPECT_EQ(prompt.Questions, std::vector<QString>{ReminderQuestion(std::floor(now))});
}

TEST_F(BackupTest, ExitDutiesRunOnlyWithALogOpenAndCloseIt) {
    TSettings settings = DefaultSettings();
    settings.BackupJobList = {TBackupJob{}};
    RunExitBackupDuties(dm, settings, prompt, {});
    EXPECT_EQ(prompt.Questions.size(), 1u);
    EXPECT_FALSE(dm.DatabaseOpen);
    RunExitBackupDuties(dm, settings, prompt, {});
    EXPECT_EQ(prompt.Questions.size(), 1u) << "no log open: no job runs";
}

} // namespace
} // namespace skylore::backup
