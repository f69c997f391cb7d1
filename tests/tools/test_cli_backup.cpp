// skylore-cli backup, backups and restore, run in-process on logs made in the
// test: the round trip through a folder and an FTP server, split sets, the
// listing's fields, and refusals that leave the destination as it was.
#include "BackupCatalog.h"
#include "BackupJobs.h"
#include "BackupCommands.h"
#include "CliArgs.h"
#include "CliRun.h"
#include "DataModuleFixture.h"
#include "FtpServer.h"
#include "FtpTransfer.h"
#include "NewLog.h"
#include "udbDatabase.h"
#include "udbUdbTable.h"
#include "SystemValues.h"
#include "ZipArchive.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace skylore;
using namespace skylore::cli;

namespace {

using test::Exec;
using test::TRun;

int Backups(const std::vector<std::string>& a, std::ostream& o, std::ostream& e) {
    return RunBackupsCommand(a, o, e);
}

QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Every file under a folder with its bytes (hidden ones too).
std::map<QString, QByteArray> Snapshot(const QString& folder) {
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        files[p] = Bytes(p);
    }
    return files;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

QStringList Cells(const std::string& line) {
    return QString::fromStdString(line).split(u'\t');
}

class CliBackupTest : public test::DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        ASSERT_TRUE(work.isValid());
        OpenAll();
        const auto aircraft = AddAircraft("G-ABCD");
        AddFlight(aircraft, 45000, 1.5 / 24);
        AddFlight(aircraft, 45010, 2.0 / 24);
        dm.CloseFlightLog();
        log = test::Local(logPath);
        airports = test::Local(dir.filePath("LOCATIONS.UDB"));
        dest = work.filePath("dest");
        QDir().mkpath(dest);
        // The backup's private folders live in this test's own folder.
        QDir().mkpath(work.filePath("tmp"));
        qputenv("TMPDIR", QFile::encodeName(work.filePath("tmp")));
    }

    double LastBackupDate() {
        OpenAll();
        const double d = dm.GetSystemDateTime("LastBackupDate");
        dm.CloseFlightLog();
        return d;
    }

    // No temporary folder of a run is left behind.
    void ExpectTempEmpty() {
        const QStringList left = QDir(work.filePath("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
    }

    TRun Backup(std::vector<std::string> more) {
        std::vector<std::string> args{log, "--to", dest.toStdString(), "--locations", airports};
        args.insert(args.end(), more.begin(), more.end());
        return Exec(RunBackupCommand, args);
    }

    QTemporaryDir work;
    std::string log, airports;
    QString dest;
};

TEST_F(CliBackupTest, BackupListAndRestoreThroughAFolder) {
    ASSERT_EQ(LastBackupDate(), 0);
    const TRun b = Backup({"--name", "b.zip"});
    ASSERT_EQ(b.Code, 0) << b.Error;
    EXPECT_EQ(b.Out, (dest + "/b.zip\n").toStdString());
    EXPECT_EQ(QDir(dest).entryList(QDir::Files | QDir::Hidden), QStringList{"b.zip"});
    EXPECT_EQ(LastBackupDate(), std::floor(backup::ToDateTimeValue(QDateTime::currentDateTime())));
    ExpectTempEmpty();

    // The listing: one tab-separated line with every field.
    const TRun l = Exec(Backups, {dest.toStdString()});
    ASSERT_EQ(l.Code, 0) << l.Error;
    const auto lines = Lines(l.Out);
    ASSERT_EQ(lines.size(), 1u) << l.Out;
    const QStringList cells = Cells(lines[0]);
    ASSERT_EQ(cells.size(), 12) << lines[0];
    EXPECT_TRUE(QDateTime::fromString(cells[0], "yyyy-MM-dd HH:mm:ss").isValid()) << cells[0].toStdString();
    EXPECT_LE(std::abs(QDateTime::fromString(cells[0], "yyyy-MM-dd HH:mm:ss").secsTo(QDateTime::currentDateTime())), 120);
    const QStringList rest = cells.mid(1);
    EXPECT_EQ(rest, (QStringList{"b.zip", QString::number(QFileInfo(dest + "/b.zip").size()), "3", "flights+airports",
                                 "2", "2023-03-25 10:00", "5", "log.udb", "LOCATIONS.UDB", dir.path() + "/",
                                 dir.path() + "/"}));

    const TRun j = Exec(Backups, {dest.toStdString(), "--json"});
    ASSERT_EQ(j.Code, 0) << j.Error;
    const QJsonArray array = QJsonDocument::fromJson(QByteArray::fromStdString(j.Out)).array();
    ASSERT_EQ(array.size(), 1);
    const QJsonObject o = array[0].toObject();
    EXPECT_EQ(o.keys().size(), 14);
    size_t at = 0;
    for (const char* key : {"dateTime", "archive", "location", "size", "files", "flightsIncluded", "airportsIncluded",
                            "flightCount", "latestFlight", "airportCount", "logFileName", "airportFileName",
                            "logFolder", "airportFolder"}) {
        const size_t next = j.Out.find(std::string("\"") + key + "\":");
        EXPECT_TRUE(next != std::string::npos && next >= at) << key << " in the documented order";
        at = next;
    }
    EXPECT_EQ(o["dateTime"].toString(), cells[0]);
    EXPECT_EQ(o["archive"].toString(), "b.zip");
    EXPECT_EQ(o["location"].toString(), dest + "/b.zip");
    EXPECT_EQ(o["size"].toDouble(), QFileInfo(dest + "/b.zip").size());
    EXPECT_EQ(o["files"].toInt(), 3);
    EXPECT_TRUE(o["flightsIncluded"].toBool());
    EXPECT_TRUE(o["airportsIncluded"].toBool());
    EXPECT_EQ(o["flightCount"].toInt(), 2);
    EXPECT_EQ(o["latestFlight"].toString(), "2023-03-25 10:00");
    EXPECT_EQ(o["airportCount"].toInt(), 5);
    EXPECT_EQ(o["logFileName"].toString(), "log.udb");

    // The restore: the archive's copies byte for byte, the log as printed.
    const QString target = work.filePath("restored/deep");
    const TRun r = Exec(RunRestoreCommand, {(dest + "/b.zip").toStdString(), "--to", target.toStdString()});
    ASSERT_EQ(r.Code, 0) << r.Error;
    EXPECT_EQ(r.Out, "Starting restore process...\nCreating folder: " + target.toStdString() +
                         "/\nFolder created successfully.\nDatabase has been restored: log.udb\nDatabase has been "
                         "restored: LOCATIONS.UDB\nA total of 2 files have been restored.\nThe operation completed "
                         "without errors.\n");
    backup::TZipReader archive(dest + "/b.zip");
    EXPECT_EQ(Bytes(target + "/log.udb"), archive.ReadEntry(archive.Find("log.udb"), 1 << 30));
    EXPECT_EQ(Bytes(target + "/LOCATIONS.UDB"), Bytes(dir.filePath("LOCATIONS.UDB")));
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden), (QStringList{"LOCATIONS.UDB", "log.udb"}));

    // Again with --overwrite and only the log: the replaced file is kept.
    const QByteArray before = Bytes(target + "/log.udb");
    const TRun again = Exec(RunRestoreCommand, {(dest + "/b.zip").toStdString(), "--to", target.toStdString(),
                                                "--include", "flights", "--overwrite"});
    ASSERT_EQ(again.Code, 0) << again.Error;
    EXPECT_NE(again.Out.find("The file it replaced was kept as: " + target.toStdString() + "/log.udb.before-restore\n"),
              std::string::npos)
        << again.Out;
    EXPECT_NE(again.Out.find("A total of 1 files have been restored."), std::string::npos);
    EXPECT_EQ(Bytes(target + "/log.udb.before-restore"), before);
    ExpectTempEmpty();
}

TEST_F(CliBackupTest, SplitSetsAreWrittenListedAndRestored) {
    const TRun b = Backup({"--name", "s.zip", "--store", "--split", "64", "--include", "flights"});
    ASSERT_EQ(b.Code, 0) << b.Error;
    const auto printed = Lines(b.Out);
    ASSERT_GE(printed.size(), 3u) << b.Out;
    EXPECT_EQ(printed[0], (dest + "/s.zip").toStdString()) << "the archive first";
    qint64 total = 0;
    for (size_t i = 0; i < printed.size(); ++i) {
        if (i > 0) {
            EXPECT_EQ(printed[i], QString("%1/s.z%2").arg(dest).arg(i, 2, 10, QChar('0')).toStdString());
        }
        EXPECT_LE(QFileInfo(QString::fromStdString(printed[i])).size(), 64 * 1024);
        total += QFileInfo(QString::fromStdString(printed[i])).size();
    }
    EXPECT_EQ(QDir(dest).entryList(QDir::Files | QDir::Hidden).size(), qsizetype(printed.size()));

    const TRun l = Exec(Backups, {dest.toStdString()});
    ASSERT_EQ(l.Code, 0) << l.Error;
    const QStringList cells = Cells(Lines(l.Out).at(0));
    EXPECT_EQ(cells[1], "s.zip");
    EXPECT_EQ(cells[2], QString::number(total)) << "every part counts";
    EXPECT_EQ(cells[4], "flights");
    EXPECT_EQ(cells[7], "0");

    const QString target = work.filePath("r");
    const TRun r = Exec(RunRestoreCommand, {(dest + "/s.zip").toStdString(), "--to", target.toStdString()});
    ASSERT_EQ(r.Code, 0) << r.Error;
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden), QStringList{"log.udb"});

    // A missing part is named, in the listing and by the restore.
    QFile::remove(dest + "/s.z02");
    const TRun l2 = Exec(Backups, {dest.toStdString()});
    EXPECT_EQ(l2.Code, 0);
    EXPECT_EQ(l2.Out, "");
    EXPECT_NE(l2.Err.find("s.z02"), std::string::npos) << l2.Err;
    const TRun r2 = Exec(RunRestoreCommand, {(dest + "/s.zip").toStdString(), "--to", work.filePath("r2").toStdString()});
    EXPECT_EQ(r2.Code, 1);
    EXPECT_NE(r2.Error.find("z02"), std::string::npos) << r2.Error;
    EXPECT_FALSE(QFileInfo::exists(work.filePath("r2")));
}

TEST_F(CliBackupTest, BadArgumentsExitWithTwo) {
    const std::string d = dest.toStdString();
    const std::vector<std::vector<std::string>> backups = {
        {log},
        {log, "--to", d, "--split", "63"},
        {log, "--to", d, "--split", "x"},
        {log, "--to", d, "--name", "sub/b.zip"},
        {log, "--to", d, "--name", "b.txt"},
        {log, "--to", d, "--include", "pilots"},
        {log, "--to", d, "--tls"},
        {log, "--to", "ftp://pilot:secret@127.0.0.1/backups"},
        {log, "--to", "ftp://pilot:@127.0.0.1/backups"},
        {log, "--to", "http://127.0.0.1/backups"},
        {log, "--to", d, "--bogus"},
    };
    for (const auto& args : backups) {
        const TRun r = Exec(RunBackupCommand, args);
        EXPECT_EQ(r.Code, 2) << args.back();
        EXPECT_EQ(r.Error.find("secret"), std::string::npos) << r.Error;
    }
    EXPECT_EQ(Exec(RunRestoreCommand, {"x.zip"}).Code, 2);
    EXPECT_EQ(Exec(RunRestoreCommand, {"ftp://h/x.txt", "--to", d}).Code, 2);
    EXPECT_EQ(Exec(Backups, {}).Code, 2);
    EXPECT_EQ(Exec(Backups, {d, "--active"}).Code, 2);
    EXPECT_EQ(Exec(RunRestoreCommand, {"x.zip", "--to", d, "--cacert", "/etc/hostname"}).Code, 2);
    EXPECT_TRUE(QDir(dest).isEmpty());
}

TEST_F(CliBackupTest, FailedBackupsLeaveTheDestinationAlone) {
    Write(dest + "/b.zip", "older");
    const QString junk = work.filePath("junk.udb");
    Write(junk, QByteArray(8192, 'j'));
    struct Case {
        const char* Name;
        std::vector<std::string> Args;
        const char* Says;
    };
    const std::string d = dest.toStdString();
    const std::vector<Case> cases = {
        {"missing folder", {log, "--to", d + "/none", "--locations", airports}, "the destination folder does not exist"},
        {"missing log", {work.filePath("none.udb").toStdString(), "--to", d, "--locations", airports, "--name", "b.zip"},
         "does not exist"},
        {"log that does not open", {junk.toStdString(), "--to", d, "--locations", airports, "--name", "b.zip"},
         "cannot be opened"},
        {"no airport file", {log, "--to", d, "--name", "b.zip"}, "--locations"},
    };
    for (const Case& k : cases) {
        const TRun r = Exec(RunBackupCommand, k.Args);
        EXPECT_EQ(r.Code, 1) << k.Name;
        EXPECT_NE(r.Error.find(k.Says), std::string::npos) << k.Name << ": " << r.Error;
        EXPECT_EQ(r.Error.find('\n'), std::string::npos) << k.Name;
        EXPECT_EQ(r.Out, "") << k.Name;
        EXPECT_EQ(QDir(dest).entryList(QDir::Files | QDir::Hidden), QStringList{"b.zip"}) << k.Name;
        EXPECT_EQ(Bytes(dest + "/b.zip"), "older") << k.Name;
    }
    EXPECT_EQ(LastBackupDate(), 0);
    ExpectTempEmpty();
}

TEST_F(CliBackupTest, RefusedRestoresLeaveTheFolderAsItWas) {
    ASSERT_EQ(Backup({"--name", "b.zip"}).Code, 0);
    ASSERT_EQ(Backup({"--name", "airports.zip", "--include", "airports"}).Code, 0);
    Write(dest + "/junk.zip", "not a zip at all");
    backup::WriteZip(dest + "/plain.zip", {dir.filePath("LOCATIONS.UDB")}, true);
    // A catalog that counts a flight too many.
    const QDir parts(work.filePath("parts"));
    QDir().mkpath(parts.path());
    {
        backup::TZipReader reader(dest + "/b.zip");
        for (const auto& e : reader.Entries())
            Write(parts.filePath(e.Name), reader.ReadEntry(reader.Find(e.Name), 1 << 30));
        backup::TBackupCatalog c;
        ASSERT_EQ(backup::ReadCatalog(Bytes(parts.filePath("CATALOG.DAT")), c), backup::TCatalogRead::Ok);
        c.FlightCount = 3;
        Write(parts.filePath("CATALOG.DAT"), backup::CatalogBytes(c));
        backup::WriteZip(dest + "/counts.zip",
                         {parts.filePath("log.udb"), parts.filePath("LOCATIONS.UDB"), parts.filePath("CATALOG.DAT")},
                         true);
    }
    // The listing names what is no backup and leaves it out.
    const TRun l = Exec(Backups, {dest.toStdString()});
    EXPECT_EQ(l.Code, 0);
    const auto listed = Lines(l.Out);
    ASSERT_EQ(listed.size(), 3u) << l.Out;
    // Oldest first: counts.zip holds b.zip's catalog, airports.zip came later.
    EXPECT_EQ((QStringList{Cells(listed[0])[1], Cells(listed[1])[1], Cells(listed[2])[1]}),
              (QStringList{"b.zip", "counts.zip", "airports.zip"}));
    EXPECT_EQ(Lines(l.Err).size(), 2u) << l.Err;
    EXPECT_NE(l.Err.find("junk.zip"), std::string::npos);
    EXPECT_NE(l.Err.find("plain.zip"), std::string::npos);

    const QString target = work.filePath("target");
    QDir().mkpath(target);
    Write(target + "/log.udb", "mine");
    struct Case {
        const char* Archive;
        std::vector<std::string> More;
        QString Folder;
        const char* Says;
    };
    const QString fresh = work.filePath("fresh/sub");
    const std::vector<Case> cases = {
        {"junk.zip", {}, fresh, "does not appear to be a valid Skylore backup"},
        {"plain.zip", {}, fresh, "No catalog present"},
        {"counts.zip", {}, fresh, "counts 3 flights"},
        {"missing.zip", {}, fresh, "does not exist"},
        {"b.zip", {}, target, "--overwrite"},
        {"airports.zip", {"--include", "flights"}, fresh, "does not contain a copy of the flights database"},
        {"airports.zip", {"--include", "all"}, fresh, "does not contain a copy of the flights database"},
    };
    const auto before = Snapshot(target);
    for (const Case& k : cases) {
        std::vector<std::string> args{(dest + "/" + k.Archive).toStdString(), "--to", k.Folder.toStdString()};
        args.insert(args.end(), k.More.begin(), k.More.end());
        const TRun r = Exec(RunRestoreCommand, args);
        EXPECT_EQ(r.Code, 1) << k.Archive;
        EXPECT_NE(r.Error.find(k.Says), std::string::npos) << k.Archive << ": " << r.Error;
        EXPECT_EQ(r.Error.find('\n'), std::string::npos) << k.Archive;
        EXPECT_EQ(r.Out, "") << k.Archive;
        EXPECT_EQ(Snapshot(target), before) << k.Archive;
        EXPECT_FALSE(QFileInfo::exists(work.filePath("fresh"))) << k.Archive;
    }
    ExpectTempEmpty();
}

// ---- FTP ---------------------------------------------------------------------------

class CliFtpTest : public CliBackupTest {
protected:
    void SetUp() override {
        CliBackupTest::SetUp();
        ASSERT_TRUE(server.ready) << server.process.readAll().toStdString();
        passwordFile = work.filePath("ftp-password");
        Write(passwordFile, (server.password + "\n").toUtf8());
        url = QString("ftp://pilot@127.0.0.1:%1/backups").arg(server.port).toStdString();
    }
    std::vector<std::string> Ftp(std::vector<std::string> args) {
        args.push_back("--ftp-password-file");
        args.push_back(passwordFile.toStdString());
        return args;
    }

    test::FtpServer server;
    QString passwordFile;
    std::string url;
};

TEST_F(CliFtpTest, BackupListAndRestoreThroughAServer) {
    const TRun b = Exec(RunBackupCommand, Ftp({log, "--to", url + "/", "--locations", airports, "--name",
                                               "my backup.zip", "--store", "--split", "64"}));
    ASSERT_EQ(b.Code, 0) << b.Error;
    const auto printed = Lines(b.Out);
    ASSERT_GE(printed.size(), 3u);
    EXPECT_EQ(printed[0], url + "/my%20backup.zip");
    EXPECT_EQ(printed[1], url + "/my%20backup.z01");
    QStringList onServer = server.Files();
    EXPECT_EQ(onServer.size(), qsizetype(printed.size())) << onServer.join(", ").toStdString();
    EXPECT_TRUE(onServer.contains("my backup.zip"));
    EXPECT_GT(LastBackupDate(), 40000);

    const TRun l = Exec(Backups, Ftp({url, "--json", "--active"}));
    ASSERT_EQ(l.Code, 0) << l.Error;
    const QJsonArray array = QJsonDocument::fromJson(QByteArray::fromStdString(l.Out)).array();
    ASSERT_EQ(array.size(), 1) << l.Out << l.Err;
    const QJsonObject o = array[0].toObject();
    EXPECT_EQ(o["location"].toString().toStdString(), printed[0]);
    EXPECT_EQ(o["flightCount"].toInt(), 2);
    qint64 total = 0;
    for (const QString& f : onServer)
        total += QFileInfo(server.root + "/backups/" + f).size();
    EXPECT_EQ(o["size"].toDouble(), total);

    // The printed address restores.
    const QString target = work.filePath("from-server");
    const TRun r = Exec(RunRestoreCommand, Ftp({printed[0], "--to", target.toStdString()}));
    ASSERT_EQ(r.Code, 0) << r.Error;
    EXPECT_EQ(Bytes(target + "/LOCATIONS.UDB"), Bytes(dir.filePath("LOCATIONS.UDB")));
    EXPECT_TRUE(QFileInfo(target + "/log.udb").isFile());
    ExpectTempEmpty();
    const QByteArray serverLog = server.Log();
    EXPECT_FALSE(serverLog.contains(server.password.toUtf8()));
}

TEST_F(CliFtpTest, ServerFailuresSayWhyAndLeaveNothing) {
    Write(work.filePath("wrong"), "se-cret 9\n");
    const std::string port = std::to_string(server.port);
    struct Case {
        const char* Name;
        std::vector<std::string> Args;
        const char* Says;
    };
    const std::vector<Case> cases = {
        {"wrong password",
         {log, "--to", url, "--locations", airports, "--ftp-password-file", work.filePath("wrong").toStdString()},
         "Unable to connect to host."},
        {"missing folder", Ftp({log, "--to", "ftp://pilot@127.0.0.1:" + port + "/none", "--locations", airports}),
         "The remote directory is not accessible."},
        {"no server", Ftp({log, "--to", "ftp://pilot@127.0.0.1:1/backups", "--locations", airports}),
         "Unable to connect to host."},
    };
    for (const Case& k : cases) {
        const TRun r = Exec(RunBackupCommand, k.Args);
        EXPECT_EQ(r.Code, 1) << k.Name;
        EXPECT_NE(r.Error.find(k.Says), std::string::npos) << k.Name << ": " << r.Error;
        EXPECT_EQ(r.Out, "") << k.Name;
        EXPECT_TRUE(server.Files().isEmpty()) << k.Name;
    }
    EXPECT_EQ(LastBackupDate(), 0);
    const TRun r = Exec(RunRestoreCommand, Ftp({url + "/none.zip", "--to", work.filePath("x").toStdString()}));
    EXPECT_EQ(r.Code, 1);
    EXPECT_FALSE(QFileInfo::exists(work.filePath("x")));
    ExpectTempEmpty();
}

} // namespace

namespace {

TEST_F(CliBackupTest, TlsWithTheTrustedCertificateOnly) {
    test::FtpServer server(test::FtpServer::Mode::Tls);
    ASSERT_TRUE(server.ready) << server.process.readAll().toStdString();
    const QString passwordFile = work.filePath("ftp-password");
    Write(passwordFile, server.password.toUtf8());
    const std::string url = QString("ftp://pilot@127.0.0.1:%1/backups").arg(server.port).toStdString();
    const std::vector<std::string> ftp{"--ftp-password-file", passwordFile.toStdString(), "--tls"};
    auto with = [&](std::vector<std::string> args, std::vector<std::string> more) {
        args.insert(args.end(), ftp.begin(), ftp.end());
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const std::vector<std::string> trust{"--cacert", server.certificate.toStdString()};
    const TRun untrusted = Exec(RunBackupCommand, with({log, "--to", url, "--locations", airports}, {}));
    EXPECT_EQ(untrusted.Code, 1);
    EXPECT_NE(untrusted.Error.find("certificate could not be verified"), std::string::npos) << untrusted.Error;
    EXPECT_TRUE(server.Files().isEmpty());

    const TRun b = Exec(RunBackupCommand, with({log, "--to", url, "--locations", airports, "--name", "t.zip"}, trust));
    ASSERT_EQ(b.Code, 0) << b.Error;
    EXPECT_EQ(b.Out, url + "/t.zip\n");
    const TRun l = Exec(Backups, with({url}, trust));
    ASSERT_EQ(l.Code, 0) << l.Error;
    EXPECT_EQ(Cells(Lines(l.Out).at(0)).at(1), "t.zip");
    const TRun r = Exec(RunRestoreCommand, with({url + "/t.zip", "--to", work.filePath("r").toStdString()}, trust));
    ASSERT_EQ(r.Code, 0) << r.Error;
    EXPECT_TRUE(QFileInfo(work.filePath("r/log.udb")).isFile());
    EXPECT_FALSE(server.Log().contains(server.password.toUtf8()));
}

} // namespace

namespace {

// An encrypted log (the engine's page encryption under a password) with one
// flight: its backup reads the catalog's counts from the encrypted copy, and
// its restore checks the copy, with the password from --password-file.
TEST_F(CliBackupTest, AnEncryptedLogWithItsPassword) {
    const QString secret = work.filePath("secret.udb");
    {
        udb::TUdbDataBase db;
        db.SetDataBaseName(test::Local(secret));
        db.SetPassword("hunter22");
        db.CreateDatabase();
        db.Open();
        for (const schema::TTableSpec& spec : schema::FlightLogTables())
            schema::CreateTableFromSpec(db, spec);
        schema::WriteDefaultRows(db);
        udb::TUdbTable flights;
        flights.SetDataBase(&db);
        flights.SetTableName("Flights");
        flights.Open();
        flights.Append();
        flights.FieldByName("Date_Of_Flight").SetAsDateTime(45000);
        flights.FieldByName("Off_Blocks").SetAsDateTime(0.5);
        flights.Post();
        flights.Close();
        db.Close();
    }
    Write(work.filePath("pw"), "hunter22\n");
    Write(work.filePath("wrong"), "hunter23\n");
    const std::string d = dest.toStdString();
    const TRun wrong = Exec(RunBackupCommand, {secret.toStdString(), "--to", d, "--include", "flights", "--password-file",
                                               work.filePath("wrong").toStdString()});
    EXPECT_EQ(wrong.Code, 1);
    EXPECT_TRUE(QDir(dest).isEmpty());
    const TRun b = Exec(RunBackupCommand, {secret.toStdString(), "--to", d, "--include", "flights", "--name", "s.zip",
                                           "--password-file", work.filePath("pw").toStdString()});
    ASSERT_EQ(b.Code, 0) << b.Error;
    const TRun l = Exec(Backups, {d});
    ASSERT_EQ(l.Code, 0);
    EXPECT_EQ(Cells(Lines(l.Out).at(0)).mid(4, 3), (QStringList{"flights", "1", "2023-03-15 12:00"}));

    const TRun refused = Exec(RunRestoreCommand, {d + "/s.zip", "--to", work.filePath("r1").toStdString(),
                                                  "--password-file", work.filePath("wrong").toStdString()});
    EXPECT_EQ(refused.Code, 1);
    EXPECT_NE(refused.Error.find("does not open"), std::string::npos) << refused.Error;
    EXPECT_FALSE(QFileInfo::exists(work.filePath("r1")));
    const TRun r = Exec(RunRestoreCommand, {d + "/s.zip", "--to", work.filePath("r2").toStdString(), "--password-file",
                                            work.filePath("pw").toStdString()});
    ASSERT_EQ(r.Code, 0) << r.Error;
    EXPECT_TRUE(QFileInfo(work.filePath("r2/secret.udb")).isFile());
}

} // namespace
