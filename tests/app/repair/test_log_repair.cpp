// Repairing a flight log around the engine's rebuild: the file kept as it
// was, the original put back when the rebuild fails, what each table lost,
// counters that never go back, and a damaged log recognised at opening.
#include "DataModuleFixture.h"
#include "IndexInOtherOrder.h"
#include "DMPassword.h"
#include "LogEncryption.h"
#include "LogPassword.h"
#include "LogRepair.h"

#include "udbDatabase.h"
#include "udbDisk.h"
#include "udbErrors.h"
#include "udbMapPage.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace skylore;

namespace {

QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Patch(const QString& path, qint64 offset, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(offset));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Offset 4100 holds where the catalogue's table header lies: two bytes
// changed there and the file no longer connects, nor can it be rebuilt.
constexpr qint64 kCatalogueHeaderAddress = 4100;

class LogRepairTest : public test::DataModuleTest {
protected:
    // File offsets of the pages of the open log's table that hold rows.
    std::vector<qint64> RecordPages(const char* table) {
        const auto id = static_cast<std::uint32_t>(dm.UdbDatabaseMain.GetTableDef(table).TableID);
        udb::TDiskMgr& disk = *dm.UdbDatabaseMain.DiskMgr();
        std::vector<qint64> pages;
        for (std::uint64_t p = 0; p < disk.FileSize() / disk.PageSize(); ++p)
            if (disk.MapEntry(p) == udb::MakePageTag(id, udb::usage::Records))
                pages.push_back(static_cast<qint64>(p * disk.PageSize()));
        return pages;
    }

    const TRepairTableLoss* Loss(const TRepairResult& r, const char* table) {
        for (const TRepairTableLoss& t : r.Tables)
            if (t.Table == QLatin1String(table))
                return &t;
        return nullptr;
    }

    QStringList Files() { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }
};

} // namespace

TEST_F(LogRepairTest, KeepsTheFileAsItWasSaysWhatWasLostAndGivesNoNumberTwice) {
    OpenAll();
    const std::int32_t aircraft = AddAircraft("G-ABCD");
    std::int32_t last = 0;
    for (int i = 0; i < 60; ++i)
        last = AddFlight(aircraft, EncodeDate(2024, 1, 1) + i, 1.0);
    // The newest five go: their numbers must not come back after the repair.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(dm.TableFlights.Locate("Flight_ID", {udb::TValue(last - i)}));
        dm.TableFlights.Delete();
    }
    const std::vector<qint64> pages = RecordPages("Flights");
    ASSERT_GE(pages.size(), 2u);
    dm.CloseFlightLog();
    dm.TableLocations.Close();
    dm.UdbDataBaseLocations.Close();
    Patch(logPath, pages[1], QByteArray(16, '\xEE')); // one row's block smashed
    const QByteArray damaged = Bytes(logPath);

    std::vector<int> percents;
    const QDateTime when(QDate(2026, 12, 13), QTime(10, 20, 30));
    const TRepairResult r = RepairDatabaseFile(logPath, {}, [&](int p) { percents.push_back(p); }, when);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_FALSE(percents.empty());
    EXPECT_EQ(QFileInfo(r.KeptOriginal).fileName(), QStringLiteral("log.before-repair-20261213-102030.udb"));
    EXPECT_EQ(Bytes(r.KeptOriginal), damaged) << "the copy is the file as it was";

    const TRepairTableLoss* flights = Loss(r, "Flights");
    ASSERT_NE(flights, nullptr);
    EXPECT_EQ(flights->RowsBefore, 55);
    EXPECT_EQ(flights->RowsAfter, 54);
    EXPECT_EQ(r.LossLines(), QStringList{QStringLiteral("lost in Flights: 1 rows, 0 values")});
    EXPECT_EQ(r.RowsLost(), 1);
    EXPECT_FALSE(r.NothingLost());
    EXPECT_EQ(RepairReportLines(r).first(),
              QStringLiteral("The file as it was before the repair is kept as %1.")
                  .arg(QDir::toNativeSeparators(r.KeptOriginal)));

    OpenAll();
    EXPECT_EQ(dm.TableFlights.RecordCount(), 54);
    EXPECT_EQ(mem.MTFlights.RecordCount(), 54u);
    EXPECT_EQ(AddFlight(aircraft, EncodeDate(2024, 6, 1), 1.0), last + 1);
}

TEST_F(LogRepairTest, AFailedRebuildPutsTheOriginalBackAndOpeningNamesTheDamage) {
    Patch(logPath, kCatalogueHeaderAddress, QByteArray("\x7F\x7F", 2));
    const QByteArray damaged = Bytes(logPath);

    // Opening says the log is damaged, not that another process holds it.
    ASSERT_TRUE(dm.OpenLocations(dir.path() + QDir::separator()));
    EXPECT_FALSE(dm.OpenFlightLog(logPath));
    EXPECT_TRUE(dm.LastOpenFoundDamage);
    ASSERT_FALSE(prompt.Messages.empty());
    EXPECT_EQ(prompt.Messages.back().Text, QString::fromUtf8(dmmsg::Damaged).arg(logPath));
    EXPECT_TRUE(dm.LocationsOpen) << "the airport file stays open";

    const TRepairResult r = RepairDatabaseFile(logPath);
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Error.contains(QStringLiteral("could not be repaired and is as it was before"))) << r.Error.toStdString();
    EXPECT_FALSE(r.Error.contains(QLatin1Char('\n')));
    EXPECT_EQ(Bytes(logPath), damaged) << "the original is back byte for byte";
    EXPECT_EQ(Bytes(r.KeptOriginal), damaged);
    for (const QString& name : Files())
        EXPECT_FALSE(name.endsWith(QStringLiteral(".restoring"))) << name.toStdString();
}

TEST_F(LogRepairTest, ACutShortLogIsRepairedWhenTheUserAgreesAndOpensAsAWholeLog) {
    OpenAll();
    const std::int32_t aircraft = AddAircraft("G-ABCD");
    dm.UdbDatabaseMain.StartTransaction();
    for (int i = 0; i < 150; ++i)
        AddFlight(aircraft, EncodeDate(2024, 1, 1) + i, 1.0);
    dm.UdbDatabaseMain.Commit();
    // Cut in the middle of the flights' pages, inside a page.
    const std::vector<qint64> pages = RecordPages("Flights");
    ASSERT_GE(pages.size(), 4u);
    dm.CloseFlightLog();
    ASSERT_TRUE(QFile::resize(logPath, pages[pages.size() / 2] + 1000));

    InstallRepairOffer(dm);
    prompt.YesNoAnswers = {true};
    ASSERT_TRUE(dm.OpenFlightLog(logPath)) << Dump();
    ASSERT_EQ(prompt.Questions.size(), 1u);
    EXPECT_EQ(prompt.Questions[0], QString::fromUtf8(dmmsg::DamagedQuestion).arg(logPath));
    bool reported = false;
    for (const auto& m : prompt.Messages)
        reported = reported || (m.Kind == MessageKind::Information &&
                                m.Text.startsWith(QStringLiteral("Database repaired\n\nThe file as it was")));
    EXPECT_TRUE(reported) << Dump();
    // The flights whose blocks are still in the file are kept, and the
    // message counts the others.
    const int kept = dm.TableFlights.RecordCount();
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, 150);
    bool counted = false;
    for (const auto& m : prompt.Messages)
        counted = counted || m.Text.contains(QStringLiteral("\nlost in Flights: %1 rows, 0 values").arg(150 - kept));
    EXPECT_TRUE(counted) << Dump();
    // Tables that could not be read at all are there again, with a new log's rows.
    EXPECT_EQ(dm.GetSystemInteger(QStringLiteral("DBVersion")), schema::CurrentDBVersion);
    for (const schema::TTableSpec& spec : schema::FlightLogTables())
        EXPECT_TRUE(dm.UdbDatabaseMain.TableExists(spec.Name)) << spec.Name;

    // Declined: only the message, nothing changed.
    dm.CloseFlightLog();
    ASSERT_TRUE(QFile::resize(logPath, QFileInfo(logPath).size() / 2));
    const QByteArray cut = Bytes(logPath);
    prompt.YesNoAnswers = {false};
    EXPECT_FALSE(dm.OpenFlightLog(logPath));
    EXPECT_EQ(prompt.Messages.back().Text, QString::fromUtf8(dmmsg::Damaged).arg(logPath));
    EXPECT_EQ(Bytes(logPath), cut);
}

TEST_F(LogRepairTest, IndexesInAnotherSortOrderAreReadRefuseChangesAndAreRebuiltWhenTheUserAgrees) {
    OpenAll();
    // Byte order puts upper case first: Brown, Zed, adams, emma.
    for (const char* name : {"emma", "Zed", "adams", "Brown"})
        AddPilot(name);
    const int pilots = dm.TablePilots.RecordCount();
    dm.CloseFlightLog();
    {
        udb::TUdbDataBase db;
        db.SetDataBaseName(test::Local(logPath));
        db.SetExclusive(true);
        db.Open();
        udbtest::RebuildIndexInOrder(db, "Pilots", "IndexOnName", &udbtest::CompareBytes);
        EXPECT_EQ(db.IndexesInAnotherOrder(), std::vector<std::string>{"Pilots.IndexOnName"});
    }
    const QByteArray foreign = Bytes(logPath);
    const QString question = QString::fromUtf8(dmmsg::OtherOrderQuestion).arg(logPath);

    // Declined: the log opens and reads, but nothing is written into that tree.
    InstallRepairOffer(dm);
    prompt.YesNoAnswers = {false};
    ASSERT_TRUE(dm.OpenFlightLog(logPath)) << Dump();
    ASSERT_EQ(prompt.Questions, std::vector<QString>{question});
    EXPECT_EQ(prompt.Messages.back().Text, QString::fromUtf8(dmmsg::OtherOrderKept).arg(logPath)) << Dump();
    EXPECT_EQ(dm.TablePilots.RecordCount(), pilots);
    EXPECT_THROW(AddPilot("Cole"), udb::EUdbDatabaseError);
    dm.TablePilots.Cancel();
    dm.CloseFlightLog();
    EXPECT_EQ(Bytes(logPath), foreign);

    // Accepted: the repair rebuilds the indexes in this program's order,
    // keeps the file as it was beside it, and changes go through.
    prompt.Questions.clear();
    prompt.YesNoAnswers = {true};
    ASSERT_TRUE(dm.OpenFlightLog(logPath)) << Dump();
    ASSERT_EQ(prompt.Questions, std::vector<QString>{question}) << "asked once";
    EXPECT_TRUE(prompt.Messages.back().Text.startsWith(QStringLiteral("Database repaired\n\nThe file as it was")))
        << Dump();
    EXPECT_TRUE(dm.UdbDatabaseMain.IndexesInAnotherOrder().empty());
    EXPECT_EQ(dm.TablePilots.RecordCount(), pilots);
    AddPilot("Cole");
    EXPECT_EQ(dm.TablePilots.RecordCount(), pilots + 1);
    ASSERT_EQ(Files().filter(QStringLiteral("before-repair")).size(), 1);
    EXPECT_EQ(Bytes(dir.filePath(Files().filter(QStringLiteral("before-repair")).first())), foreign);
}

// An encrypted log that turns out damaged: the repair asks for the
// password the file opens with (two attempts), keeps the file encrypted,
// and a cancelled prompt repairs nothing.
TEST_F(LogRepairTest, AnEncryptedLogIsRepairedWithItsPassword) {
    OpenAll();
    AddFlight(AddAircraft("G-ABCD"), EncodeDate(2024, 1, 1), 1.0);
    dm.CloseFlightLog();
    TProtectionChange change;
    change.NewPassword = QStringLiteral("Secret1");
    change.Encrypt = true;
    ASSERT_TRUE(RewriteLogProtection(logPath, change).Ok);
    ASSERT_TRUE(QFile::resize(logPath, QFileInfo(logPath).size() / 2));
    const QByteArray cut = Bytes(logPath);

    InstallPasswordCheck(dm);
    InstallRepairOffer(dm);
    prompt.YesNoAnswers = {true};
    prompt.TextAnswers = {QStringLiteral("Secret1"), std::nullopt};
    EXPECT_FALSE(dm.OpenFlightLog(logPath));
    EXPECT_EQ(Bytes(logPath), cut) << "no password for the repair: nothing changed";

    prompt.Messages.clear();
    prompt.YesNoAnswers = {true};
    prompt.TextAnswers = {QStringLiteral("Secret1"), QStringLiteral("Wrong22"), QStringLiteral("Secret1"),
                          QStringLiteral("Secret1")};
    ASSERT_TRUE(dm.OpenFlightLog(logPath)) << Dump();
    int incorrect = 0;
    for (const auto& m : prompt.Messages)
        incorrect += m.Text == QString::fromUtf8(pwmsg::Incorrect);
    EXPECT_EQ(incorrect, 1);
    EXPECT_TRUE(OpenLogEncrypted(dm));
    EXPECT_TRUE(LogIsEncrypted(logPath));
    EXPECT_EQ(dm.GetSystemInteger(QStringLiteral("DBVersion")), schema::CurrentDBVersion);
}

TEST_F(LogRepairTest, AFileInUseIsLeftAlone) {
    OpenAll();
    const QStringList before = Files();
    const TRepairResult r = RepairDatabaseFile(logPath);
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.InUse) << r.Error.toStdString();
    EXPECT_EQ(Files(), before) << "no copy is made";
}

TEST_F(LogRepairTest, OnlyTheAirportFileFailingShowsItsErrorAndNotDatabaseRepaired) {
    OpenAll();
    const QString airports = dir.filePath(QStringLiteral("LOCATIONS.UDB"));
    Patch(airports, kCatalogueHeaderAddress, QByteArray("\x7F\x7F", 2));

    const TRepairRun run = RepairOpenDatabases(dm, prompt, true, true, {});
    EXPECT_TRUE(run.MainRepaired);
    EXPECT_TRUE(run.LocationsFailed);
    EXPECT_TRUE(dm.DatabaseOpen) << "the log is open again";
    bool locationsError = false, repaired = false;
    for (const auto& m : prompt.Messages) {
        locationsError = locationsError || (m.Kind == MessageKind::Error &&
                                            m.Text.startsWith(QString::fromUtf8(repairmsg::CannotRepairLocations)));
        repaired = repaired || m.Text.startsWith(QString::fromUtf8(repairmsg::Repaired));
    }
    EXPECT_TRUE(locationsError) << Dump();
    EXPECT_FALSE(repaired) << Dump();
}
