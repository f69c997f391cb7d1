// The data module on real files: opening and closing, the System accessors,
// the triggers that mirror posts and deletes into the memory tables, the
// airport lookup and the bulk operations.
#include "DataModuleFixture.h"

#include "ColumnIDs.h"
#include "GridSync.h"
#include "Settings.h"
#include "udbErrors.h"

using namespace skylore;
using skylore::test::DataModuleTest;
using skylore::test::Local;

namespace {

bool HasMessage(const RecordingPrompt& prompt, MessageKind kind, const QString& text) {
    for (const auto& m : prompt.Messages)
        if (m.Kind == kind && m.Text == text)
            return true;
    return false;
}

void SetVersion(const QString& path, int version) {
    udb::TUdbDataBase db;
    db.SetDataBaseName(Local(path));
    udb::TUdbTable system;
    system.SetDataBase(&db);
    system.SetTableName("System");
    system.Open();
    system.Edit();
    system.FieldByName("ValueAsInt").SetAsInteger(version);
    system.Post();
}

} // namespace

// ---------------------------------------------------------------------------
// Opening and closing

TEST_F(DataModuleTest, OpensANewLogWithEveryTableAndTheMemoryTablesLoaded) {
    OpenAll();
    EXPECT_TRUE(dm.DatabaseOpen);
    EXPECT_TRUE(dm.LocationsOpen);
    EXPECT_FALSE(dm.PasswordProtected);
    EXPECT_TRUE(dm.PilotsChanged);
    EXPECT_TRUE(dm.AircraftChanged);
    EXPECT_TRUE(dm.TableTimeFieldHandling.Active());
    EXPECT_TRUE(dm.TableFlights.Active());
    for (TMemTable* t : mem.InLoadingOrder())
        EXPECT_TRUE(t->IsOpen()) << t->TableName().toStdString();
    EXPECT_EQ(mem.MTHoc.RecordCount(), 5u);
    EXPECT_EQ(mem.MTApproachTypes.RecordCount(), 27u);
    EXPECT_EQ(mem.MTFlights.RecordCount(), 0u);
    EXPECT_TRUE(prompt.Messages.empty()) << Dump();

    dm.CloseFlightLog();
    EXPECT_FALSE(dm.DatabaseOpen);
    EXPECT_FALSE(dm.TableFlights.Active());
    EXPECT_FALSE(mem.MTFlights.IsOpen());
    EXPECT_FALSE(dm.UdbDatabaseMain.Connected());

    // Opening again brings the airport table back too.
    ASSERT_TRUE(dm.OpenFlightLog(logPath));
    EXPECT_TRUE(dm.LocationsOpen);
    EXPECT_TRUE(dm.LocateAirport(QStringLiteral("LHR")));
}

TEST_F(DataModuleTest, RefusesAFileOfANewerVersionAndOpensNothing) {
    SetVersion(logPath, 22);
    ASSERT_TRUE(dm.OpenLocations(dir.path() + QDir::separator()));
    EXPECT_FALSE(dm.OpenFlightLog(logPath));
    EXPECT_TRUE(
        HasMessage(prompt, MessageKind::Error,
                   QStringLiteral("The database you are trying to open (%1) was created by a newer version "
                                  "of Skylore; please contact Brantwick to obtain a new version that is "
                                  "compatible with this database.")
                       .arg(logPath)))
        << Dump();
    EXPECT_FALSE(dm.DatabaseOpen);
    EXPECT_FALSE(dm.UdbDatabaseMain.Connected());
    EXPECT_FALSE(dm.TableSystem.Active());
    EXPECT_FALSE(dm.TableFlights.Active());
    EXPECT_FALSE(mem.MTFlights.IsOpen());
    // The airport file stays usable.
    EXPECT_TRUE(dm.LocateAirport(QStringLiteral("EDDF")));
}

TEST_F(DataModuleTest, AnOlderFileIsConvertedOnlyWhenTheUserAgreesAndTheUpgradeSucceeds) {
    SetVersion(logPath, 20);
    const QString question = QString::fromUtf8(dmmsg::OlderVersionQuestion).arg(logPath);

    prompt.YesNoAnswers = {false};
    EXPECT_FALSE(dm.OpenFlightLog(logPath));
    EXPECT_EQ(prompt.Questions, std::vector<QString>{question});
    EXPECT_TRUE(HasMessage(prompt, MessageKind::Error, QString::fromUtf8(dmmsg::NotConverted).arg(logPath)));
    EXPECT_FALSE(dm.DatabaseOpen);

    prompt.YesNoAnswers = {true};
    EXPECT_FALSE(dm.OpenFlightLog(logPath)) << "no upgrade available";
    EXPECT_TRUE(
        HasMessage(prompt, MessageKind::Error, QString::fromUtf8(dmmsg::CouldNotConvert).arg(logPath)));

    int upgradedFrom = -1;
    dm.UpgradeDatabase = [&](const QString& path, int version, QString&, QString&) {
        upgradedFrom = version;
        SetVersion(path, schema::CurrentDBVersion);
        return true;
    };
    prompt.YesNoAnswers = {true};
    EXPECT_TRUE(dm.OpenFlightLog(logPath)) << Dump();
    EXPECT_EQ(upgradedFrom, 20);
    EXPECT_TRUE(
        HasMessage(prompt, MessageKind::Information, QString::fromUtf8(dmmsg::Converted).arg(logPath)));
    EXPECT_EQ(dm.GetSystemInteger(kSysDBVersion), 21);
}

TEST_F(DataModuleTest, MissingAndDamagedFilesAreReportedWithoutOpeningAnything) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> make; // nullptr: no file at all
        std::vector<const char*> acceptable;      // the message is one of these
    };
    const QByteArray validLog = [&] {
        QFile f(logPath);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const std::vector<Case> cases = {
        {"missing.udb", nullptr, {dmmsg::FileDoesNotExist}},
        {"garbage.udb",
         [&](const QString& p) { write(p, QByteArray(8192, '\x5A')); },
         {dmmsg::CannotOpenFile, dmmsg::SomethingWrong, dmmsg::Damaged}},
        {"empty.udb",
         [&](const QString& p) { write(p, QByteArray()); },
         {dmmsg::CannotOpenFile, dmmsg::SomethingWrong, dmmsg::Damaged}},
        // A log cut short or with scrambled pages is said to be damaged (and
        // the program offers its repair), not held by another process.
        {"truncated.udb",
         [&](const QString& p) { write(p, validLog.left(validLog.size() / 3)); },
         {dmmsg::Damaged}},
        {"scrambled.udb",
         [&](const QString& p) {
             QByteArray bytes = validLog;
             for (qsizetype i = 4096; i < bytes.size(); i += 7)
                 bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
             write(p, bytes);
         },
         {dmmsg::Damaged}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        if (c.make)
            c.make(path);
        prompt.Messages.clear();
        EXPECT_FALSE(dm.OpenFlightLog(path));
        ASSERT_EQ(prompt.Messages.size(), 1u) << Dump();
        EXPECT_EQ(prompt.Messages[0].Kind, MessageKind::Error);
        bool known = false;
        for (const char* pattern : c.acceptable)
            known = known || prompt.Messages[0].Text == QString::fromUtf8(pattern).arg(path);
        EXPECT_TRUE(known) << Dump();
        EXPECT_FALSE(dm.DatabaseOpen);
        EXPECT_FALSE(mem.MTFlights.IsOpen());
    }
    // The data module still opens a good file afterwards.
    EXPECT_TRUE(dm.OpenFlightLog(logPath)) << Dump();
}

TEST_F(DataModuleTest, StartUpOpensTheAirportFileAndTheAutoOpenLog) {
    TSettings settings;
    settings.DatabaseDirectoryExpanded = dir.filePath(QStringLiteral("nowhere"));
    dm.OpenAtStart(settings);
    EXPECT_TRUE(HasMessage(prompt, MessageKind::Warning, QString::fromUtf8(dmmsg::NoDatabaseDirectory)));
    EXPECT_FALSE(dm.LocationsOpen);

    QTemporaryDir other;
    prompt.Messages.clear();
    settings.DatabaseDirectoryExpanded = other.path();
    dm.OpenAtStart(settings);
    EXPECT_TRUE(HasMessage(prompt, MessageKind::Error,
                           QString::fromUtf8(dmmsg::NoLocationsFile)
                               .arg(other.path() + QDir::separator() + QStringLiteral("LOCATIONS.UDB"))))
        << Dump();

    prompt.Messages.clear();
    settings.DatabaseDirectoryExpanded = dir.path();
    settings.AutoOpen = true;
    settings.AutoOpenFilenameExpanded = dir.filePath(QStringLiteral("absent.udb"));
    dm.OpenAtStart(settings);
    EXPECT_TRUE(dm.LocationsOpen);
    EXPECT_TRUE(HasMessage(prompt, MessageKind::Warning, QString::fromUtf8(dmmsg::CannotFindAutoOpen)));
    EXPECT_FALSE(settings.AutoOpen);

    prompt.Messages.clear();
    settings.AutoOpen = true;
    settings.AutoOpenFilenameExpanded = logPath;
    dm.OpenAtStart(settings);
    EXPECT_TRUE(dm.DatabaseOpen) << Dump();
    EXPECT_TRUE(settings.AutoOpen);
    EXPECT_TRUE(prompt.Messages.empty()) << Dump();
}

// ---------------------------------------------------------------------------
// System

TEST_F(DataModuleTest, SystemAccessorsFindKeysInAnyCaseAndLeaveOtherColumnsAlone) {
    OpenAll();
    EXPECT_EQ(dm.GetSystemInteger(QStringLiteral("dbversion")), 21);
    EXPECT_EQ(dm.GetSystemInteger(QStringLiteral("NoSuchKey")), 0);
    EXPECT_EQ(dm.GetSystemString(QStringLiteral("NoSuchKey")), QString());
    EXPECT_EQ(dm.GetSystemDateTime(QStringLiteral("LastBackupDate")), 0.0);

    EXPECT_TRUE(dm.SetSystemString(QStringLiteral("Password"), QStringLiteral("abc123")));
    EXPECT_EQ(dm.GetSystemString(QStringLiteral("password")), QStringLiteral("abc123"));
    EXPECT_TRUE(dm.SetSystemInteger(QStringLiteral("PASSWORD"), 7));
    EXPECT_EQ(dm.GetSystemString(QStringLiteral("Password")), QStringLiteral("abc123")) << "string kept";
    EXPECT_EQ(dm.GetSystemInteger(QStringLiteral("Password")), 7);
    EXPECT_TRUE(dm.SetSystemDateTime(QStringLiteral("LastBackupDate"), 45000.5));
    EXPECT_EQ(dm.GetSystemDateTime(QStringLiteral("lastbackupdate")), 45000.5);
    EXPECT_EQ(dm.TableSystem.RecordCount(), 3) << "one row per key";

    // A value the column cannot hold is refused with false, not an exception.
    EXPECT_FALSE(dm.SetSystemString(QStringLiteral("Salt"), QString(40, QLatin1Char('x'))));
    EXPECT_FALSE(dm.SetSystemString(QStringLiteral("Salt"), QStringLiteral("\u4e2d")));
    EXPECT_EQ(dm.TableSystem.State(), udb::dsBrowse);
    EXPECT_EQ(dm.GetSystemString(QStringLiteral("Salt")), QString());
}

TEST_F(DataModuleTest, AFileWithoutAVersionRowHasVersionZero) {
    OpenAll();
    dm.TableSystem.First();
    dm.TableSystem.Delete();
    EXPECT_EQ(dm.GetSystemInteger(kSysDBVersion), 0);
    EXPECT_TRUE(dm.SetSystemInteger(kSysDBVersion, 2));
    EXPECT_EQ(dm.GetSystemInteger(kSysDBVersion), 2);
}

TEST_F(DataModuleTest, APasswordProtectedFileNeedsThePasswordCheck) {
    OpenAll();
    ASSERT_TRUE(dm.SetSystemString(kSysPassword, QStringLiteral("check-value")));
    dm.CloseFlightLog();
    EXPECT_FALSE(dm.OpenFlightLog(logPath)) << "no password check available";
    EXPECT_FALSE(dm.DatabaseOpen);
    bool asked = false;
    dm.CheckPassword = [&] { return asked = true; };
    EXPECT_TRUE(dm.OpenFlightLog(logPath));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(dm.PasswordProtected);
}

// ---------------------------------------------------------------------------
// Triggers

TEST_F(DataModuleTest, APostedFlightAppearsInTheMemoryTableUnderTheKeyTheEngineAssigns) {
    OpenAll();
    const std::int32_t aircraft = AddAircraft("G-ABCD");
    const std::int32_t pilot = AddPilot("Self");
    const int before = refreshes;
    const std::int32_t id = AddFlight(aircraft, EncodeDate(2024, 3, 1), 1.5, pilot);
    EXPECT_EQ(refreshes, before + 1) << "one refresh per post";
    ASSERT_EQ(mem.MTFlights.RecordCount(), 1u);
    const TFlight* f = mem.MTFlights.Find(id);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(source.Value(0, 0).toInt(), id);
    EXPECT_EQ(source.Value(0, 8).toString(), QStringLiteral("G-ABCD"));
    EXPECT_EQ(source.Value(0, 9).toString(), QStringLiteral("C172"));
    EXPECT_EQ(source.Value(0, 12).toString(), QStringLiteral("Self"));
    EXPECT_EQ(source.Value(0, 14).toString(), QStringLiteral("PIC"));
    EXPECT_EQ(source.Value(0, 24).toDouble(), 1.5);

    // Editing reloads the same record in place.
    dm.TableFlights.Edit();
    dm.TableFlights.FieldByName("Duration").SetAsFloat(2.25);
    dm.TableFlights.Post();
    EXPECT_EQ(mem.MTFlights.RecordCount(), 1u);
    EXPECT_EQ(mem.MTFlights.Find(id), f);
    EXPECT_EQ(f->Duration, 2.25);

    // A renamed aircraft shows in the flight through its link.
    dm.TableAircraft.Edit();
    dm.TableAircraft.FieldByName("Aircraft_Registration").SetAsString("G-WXYZ");
    dm.TableAircraft.Post();
    EXPECT_EQ(source.Value(0, 8).toString(), QStringLiteral("G-WXYZ"));
    EXPECT_TRUE(dm.AircraftChanged);
}

TEST_F(DataModuleTest, SuppressGridRefreshUpdatesMemoryButNotTheGrid) {
    OpenAll();
    const std::int32_t aircraft = AddAircraft("G-ABCD");
    dm.SuppressGridRefresh = true;
    const int before = refreshes;
    AddFlight(aircraft, EncodeDate(2024, 3, 1), 1.0);
    AddFlight(aircraft, EncodeDate(2024, 3, 2), 1.0);
    EXPECT_EQ(refreshes, before);
    EXPECT_EQ(mem.MTFlights.RecordCount(), 2u);
    dm.SuppressGridRefresh = false;
    dm.RefreshFlightsGrid();
    EXPECT_EQ(refreshes, before + 1);
}

TEST_F(DataModuleTest, ARefusedPostLeavesTheMemoryTablesAsTheyWere) {
    OpenAll();
    const std::int32_t aircraft = AddAircraft("G-ABCD");
    const std::int32_t first = AddFlight(aircraft, EncodeDate(2024, 3, 1), 1.0);

    // A second flight with the first one's key: the engine refuses it.
    dm.TableFlights.Append();
    dm.TableFlights.FieldByName("Flight_ID").SetAsInteger(first);
    dm.TableFlights.FieldByName("Duration").SetAsFloat(9.0);
    EXPECT_THROW(dm.TableFlights.Post(), udb::EUdbDatabaseError);
    dm.TableFlights.Cancel();
    EXPECT_EQ(mem.MTFlights.RecordCount(), 1u);
    EXPECT_EQ(mem.MTFlights.Find(first)->Duration, 1.0);
    EXPECT_EQ(mem.MTFlights.Find(first)->Aircraft, mem.MTAircraft.Find(aircraft));

    // An aircraft the engine refuses: one message, a silent abort, the row
    // still being inserted, and no record in memory.
    const std::size_t aircraftBefore = mem.MTAircraft.RecordCount();
    dm.TableAircraft.Append();
    dm.TableAircraft.FieldByName("Aircraft_ID").SetAsInteger(aircraft);
    dm.TableAircraft.FieldByName("Aircraft_Registration").SetAsString("G-DUPE");
    EXPECT_THROW(dm.TableAircraft.Post(), udb::EAbort);
    EXPECT_EQ(dm.TableAircraft.State(), udb::dsInsert);
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_EQ(prompt.Messages[0].Kind, MessageKind::Error);
    EXPECT_EQ(prompt.Messages[0].Text, QString::fromUtf8(dmmsg::AircraftPostError));
    EXPECT_EQ(mem.MTAircraft.RecordCount(), aircraftBefore);
    EXPECT_EQ(mem.MTAircraft.Find(aircraft)->Aircraft_Registration, QStringLiteral("G-ABCD"));
    dm.TableAircraft.Cancel();
}

TEST_F(DataModuleTest, DeletingRowsMirrorsTheDeleteAndClearsLinksToTheDeletedRecord) {
    OpenAll();
    const std::int32_t aircraft = AddAircraft("G-ABCD");
    const std::int32_t pilot = AddPilot("Smith");
    const std::int32_t a = AddFlight(aircraft, EncodeDate(2024, 3, 1), 1.0, pilot);
    const std::int32_t b = AddFlight(aircraft, EncodeDate(2024, 3, 2), 2.0, pilot);

    ASSERT_TRUE(dm.TableAircraft.Locate("Aircraft_ID", {udb::TValue(aircraft)}));
    dm.TableAircraft.Delete();
    EXPECT_EQ(mem.MTAircraft.Find(aircraft), nullptr);
    EXPECT_EQ(mem.MTFlights.Find(a)->Aircraft, nullptr);
    EXPECT_FALSE(source.Value(0, 8).isValid()) << "empty registration cell";

    ASSERT_TRUE(dm.TablePilots.Locate("PilotID", {udb::TValue(pilot)}));
    dm.TablePilots.Delete();
    EXPECT_EQ(mem.MTFlights.Find(b)->P1, nullptr);
    EXPECT_FALSE(source.Value(1, 12).isValid());

    ASSERT_TRUE(dm.TableFlights.Locate("Flight_ID", {udb::TValue(a)}));
    const int before = refreshes;
    dm.TableFlights.Delete();
    EXPECT_EQ(mem.MTFlights.Find(a), nullptr);
    EXPECT_EQ(mem.MTFlights.RecordCount(), 1u);
    EXPECT_EQ(refreshes, before + 1);
}

TEST_F(DataModuleTest, PostsToAReferenceTableNeedItsMemoryTable) {
    // No log loaded: the pilots' memory table is closed, so a post raises;
    // flights and operating capacities are simply not mirrored.
    udb::TUdbDataBase db;
    db.SetDataBaseName(Local(logPath));
    dm.TablePilots.SetDataBase(&db);
    dm.TablePilots.Open();
    dm.TablePilots.Append();
    dm.TablePilots.FieldByName("Name").SetAsString("Nobody");
    EXPECT_THROW(dm.TablePilots.Post(), EMemTableNotOpen);
    dm.TablePilots.Cancel();
    dm.TablePilots.Close();
    dm.TablePilots.SetDataBase(&dm.UdbDatabaseMain);

    dm.TableHOC.SetDataBase(&db);
    dm.TableHOC.Open();
    dm.TableHOC.Append();
    dm.TableHOC.FieldByName("HOC").SetAsString("PICUS");
    EXPECT_NO_THROW(dm.TableHOC.Post());
    dm.TableHOC.Close();
    dm.TableHOC.SetDataBase(&dm.UdbDatabaseMain);
}

// ---------------------------------------------------------------------------
// Bulk operations, attachments and the report dataset

TEST_F(DataModuleTest, HideAircraftAndPilotsUnusedSinceADate) {
    OpenAll();
    const std::int32_t oldPlane = AddAircraft("G-OLDY");
    const std::int32_t newPlane = AddAircraft("G-NEWY");
    const std::int32_t oldPilot = AddPilot("Old");
    const std::int32_t newPilot = AddPilot("New");
    AddFlight(oldPlane, EncodeDate(2020, 1, 1), 1.0, oldPilot);
    AddFlight(newPlane, EncodeDate(2024, 1, 1), 1.0, newPilot);
    const int before = refreshes;
    dm.HideAircraftUnusedSince(EncodeDate(2022, 1, 1));
    dm.HidePilotsUnusedSince(EncodeDate(2022, 1, 1));
    EXPECT_EQ(refreshes, before) << "the grid is not refreshed during the run";
    EXPECT_FALSE(dm.SuppressGridRefresh);
    EXPECT_FALSE(mem.MTAircraft.Find(oldPlane)->Visible);
    EXPECT_TRUE(mem.MTAircraft.Find(newPlane)->Visible);
    EXPECT_FALSE(mem.MTPilots.Find(oldPilot)->Visible);
    EXPECT_TRUE(mem.MTPilots.Find(newPilot)->Visible);

    dm.HideAircraftUnusedSince(EncodeDate(2030, 1, 1));
    for (dm.TableAircraft.First(); !dm.TableAircraft.Eof(); dm.TableAircraft.Next())
        EXPECT_FALSE(dm.TableAircraft.FieldByName("Visible").AsBoolean());
}

TEST_F(DataModuleTest, AttachmentsMarkTheirFlights) {
    OpenAll();
    const std::int32_t aircraft = AddAircraft("G-ABCD");
    const std::int32_t a = AddFlight(aircraft, EncodeDate(2024, 3, 1), 1.0);
    const std::int32_t b = AddFlight(aircraft, EncodeDate(2024, 3, 2), 1.0);
    const QString file = dir.filePath(QStringLiteral("tech log.pdf"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4 test");
    }
    dm.FileIcon = [](const QString&) { return QByteArray("icon"); };
    dm.AddAttachment(b, file);
    EXPECT_TRUE(mem.MTFlights.Find(b)->HasAttachment);
    EXPECT_FALSE(mem.MTFlights.Find(a)->HasAttachment);
    EXPECT_EQ(dm.TableAttachments.FieldByName("Attachment_Filename").AsString(), "tech log.pdf");
    EXPECT_EQ(dm.TableAttachments.FieldByName("Attachment").AsString(), "%PDF-1.4 test");

    // Opening the log again marks it from the stored rows.
    dm.CloseFlightLog();
    ASSERT_TRUE(dm.OpenFlightLog(logPath));
    EXPECT_TRUE(mem.MTFlights.Find(b)->HasAttachment);
    EXPECT_FALSE(mem.MTFlights.Find(a)->HasAttachment);
    EXPECT_EQ(source.Value(1, 50).toBool(), true);
}

TEST_F(DataModuleTest, TheReportDatasetShowsOnlyFlightsTheGridShowsInDateOrder) {
    OpenAll();
    const std::int32_t aircraft = AddAircraft("G-ABCD");
    const std::int32_t late = AddFlight(aircraft, EncodeDate(2024, 5, 1), 1.0);
    const std::int32_t early = AddFlight(aircraft, EncodeDate(2024, 1, 1), 1.0);
    const std::int32_t hidden = AddFlight(aircraft, EncodeDate(2024, 3, 1), 1.0);
    dm.FlightVisibleInGrid = [&](std::int32_t id) { return id != hidden; };
    dm.TableFlightsReport.Open();
    std::vector<std::int32_t> ids;
    for (dm.TableFlightsReport.First(); !dm.TableFlightsReport.Eof(); dm.TableFlightsReport.Next())
        ids.push_back(dm.TableFlightsReport.FieldByName("Flight_ID").AsInteger());
    EXPECT_EQ(ids, (std::vector<std::int32_t>{early, late}));
}

// ---------------------------------------------------------------------------
// Airports

TEST_F(DataModuleTest, LocateAirportByCodeLengthWithoutRegardToCase) {
    OpenAll();
    struct Case {
        const char* text;
        const char* icao; // nullptr: not found
    };
    const Case cases[] = {
        {"LHR", "EGLL"},
        {"lhr", "EGLL"},
        {"EGLL", "EGLL"},
        {"eddf", "EDDF"},
        {"London", "EGKK"}, // the first in ICAO, NAME order whose name begins with it
        {"charles de", "LFPG"},
        {"Fr", "EDDF"},
        {"XYZ", ""},
        {"ZZZ", nullptr},
        {"ZZZZ", nullptr},
        {"", nullptr},
        {"Frankfurt am Main Airport X", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const bool found = dm.LocateAirport(QString::fromUtf8(c.text));
        ASSERT_EQ(found, c.icao != nullptr);
        if (found) {
            EXPECT_EQ(dm.Airports().CurrentAirport().ICAO, QString::fromUtf8(c.icao));
        }
    }
    ASSERT_TRUE(dm.LocateAirport(QStringLiteral("CDG")));
    const TAirport cdg = dm.Airports().CurrentAirport();
    EXPECT_EQ(cdg.CTRY, QStringLiteral("FR"));
    ASSERT_TRUE(cdg.WGS_DLAT.has_value());
    EXPECT_NEAR(*cdg.WGS_DLAT, 49.0128 * std::numbers::pi / 180, 1e-12);
    EXPECT_EQ(dm.Airports().AirportDescription(), QStringLiteral("Charles de Gaulle Intl Airport (CDG)"));
    ASSERT_TRUE(dm.LocateAirport(QStringLiteral("XYZ")));
    EXPECT_FALSE(dm.Airports().CurrentAirport().WGS_DLAT.has_value());

    dm.CloseFlightLog();
    EXPECT_FALSE(dm.LocateAirport(QStringLiteral("LHR"))) << "airport file closed";
}

// ---------------------------------------------------------------------------
// Keeping the grid and the engine table on the same flight

TEST_F(DataModuleTest, GridAndEngineTableFollowEachOther) {
    OpenAll();
    const std::int32_t aircraft = AddAircraft("G-ABCD");
    const std::int32_t a = AddFlight(aircraft, EncodeDate(2024, 3, 1), 1.0);
    const std::int32_t b = AddFlight(aircraft, EncodeDate(2024, 3, 2), 1.0);

    EXPECT_FALSE(SyncDBToGrid(dm, std::nullopt)) << "no focused record";
    EXPECT_TRUE(prompt.Messages.empty());
    ASSERT_TRUE(SyncDBToGrid(dm, a));
    EXPECT_EQ(dm.TableFlights.FieldByName("Flight_ID").AsInteger(), a);
    EXPECT_EQ(mem.MTFlights.RecNo(), 0);
    EXPECT_EQ(CurrentFlightGridRow(dm), std::optional<std::int64_t>(0));

    ASSERT_TRUE(dm.TableFlights.Locate("Flight_ID", {udb::TValue(b)}));
    EXPECT_EQ(CurrentFlightGridRow(dm), std::optional<std::int64_t>(1));

    EXPECT_FALSE(SyncDBToGrid(dm, 999));
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_EQ(prompt.Messages[0].Text, QString::fromUtf8(kSyncNotInSource));
    EXPECT_EQ(prompt.Messages[0].Kind, MessageKind::Warning);

    // A flight in the table but not in memory (posted while the memory
    // table was being reloaded, say).
    ASSERT_TRUE(mem.MTFlights.FindKey(b));
    mem.MTFlights.DeleteCurrent();
    EXPECT_FALSE(SyncDBToGrid(dm, b));
    EXPECT_EQ(prompt.Messages.back().Text, QString::fromUtf8(kSyncNotInMemory));
    EXPECT_EQ(CurrentFlightGridRow(dm), std::nullopt);
}
