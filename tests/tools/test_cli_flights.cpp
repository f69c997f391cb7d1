// skylore-cli add-flight, flights and recalc, run in-process on logs made in
// the test: the worked example on the bundled airport file, refusals that
// leave the file as it was, the options' reactions, the listing formats.
#include "CliArgs.h"
#include "CliRun.h"
#include "DataModuleFixture.h"
#include "DeleteAllCommand.h"
#include "RepairCommand.h"
#include "FlightCommands.h"
#include "LogCommands.h"
#include "Settings.h"
#include "SettingsStore.h"
#include "SystemValues.h"
#include "TimeHelpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sstream>

using namespace skylore;
using namespace skylore::cli;

namespace {

using test::Exec;
using test::TRun;

QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QJsonObject Object(const std::string& json) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
}

class CliFlightTest : public test::DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        log = test::Local(logPath);
        airports = test::Local(dir.filePath(QStringLiteral("LOCATIONS.UDB")));
        QFile::remove(SettingsStore::DefaultFilePath());
    }
    void TearDown() override { QFile::remove(SettingsStore::DefaultFilePath()); }

    // add-flight on the test's log and airport file with these options after
    // the required ones and --locations (which an option given here replaces).
    TRun Add(std::vector<std::string> options) {
        std::vector<std::pair<std::string, std::string>> required = {
            {"--date", "2025-03-02"}, {"--off", "10:00"},     {"--on", "11:10"},
            {"--from", "EGLL"},       {"--to", "LFPG"},       {"--aircraft", "G-ABCD"},
            {"--locations", airports}};
        std::vector<std::string> args{log};
        for (const auto& [flag, value] : required)
            if (std::find(options.begin(), options.end(), flag) == options.end()) {
                args.push_back(flag);
                args.push_back(value);
            }
        args.insert(args.end(), options.begin(), options.end());
        return Exec(RunAddFlight, args);
    }

    // The log with a C172 G-ABCD, closed again.
    void Prepare(const std::function<void()>& more = {}) {
        OpenAll();
        AddAircraft("G-ABCD", "C172");
        if (more)
            more();
        dm.CloseFlightLog();
    }

    int Rows(const char* table) {
        OpenAll();
        udb::TUdbTable* t = nullptr;
        for (auto* candidate : {&dm.TableFlights, &dm.TableAircraft, &dm.TableAircraftTypes, &dm.TablePilots,
                                &dm.TableRoutes})
            if (candidate->TableName() == table)
                t = candidate;
        const int n = t ? t->RecordCount() : -1;
        dm.CloseFlightLog();
        return n;
    }

    std::string log, airports;
};

} // namespace

TEST_F(CliFlightTest, TheWorkedExampleOnTheBundledAirportFile) {
    const TRun r = Exec(RunAddFlight, {log, "--date", "2025-03-02", "--off", "17:40", "--on", "18:55", "--from", "LGW",
                                      "--to", "LFPG", "--aircraft", "G-ABCD", "--type", "PA28", "--capacity", "PIC",
                                      "--locations", SKYLORE_LOCATIONS_UDB});
    ASSERT_EQ(r.Code, 0) << r.Error;
    for (const char* part :
         {"\"Departure\":\"EGKK\"", "\"Departure_IATA\":\"LGW\"", "\"Duration\":1.3", "\"DurationHM\":\"01:15\"",
          "\"DuringDay\":0.5", "\"DuringDayHM\":\"00:29\"", "\"DuringNight\":0.8", "\"DuringNightHM\":\"00:46\"",
          "\"DayTakeOffs\":1", "\"NightTakeOffs\":0", "\"DayLandings\":0", "\"NightLandings\":1",
          "\"GC_Dist_NM\":166", "\"INS\":0", "\"HOC\":\"PIC\"", "\"P1\":null"})
        EXPECT_NE(r.Out.find(part), std::string::npos) << part << " in " << r.Out;
    EXPECT_EQ(r.Out.rfind("{\"Flight_ID\":1,\"Aircraft_ID\":1,", 0), 0u) << "columns in stored order";
    EXPECT_NE(r.Out.find(",\"Status_Code\":null,\"Aircraft_Registration\":\"G-ABCD\",\"Aircraft_Type\":\"PA28\","
                         "\"HOC\":\"PIC\",\"P1\":null,\"P2\":null,\"Flight_Category\":null}\n"),
              std::string::npos)
        << "then the names";
    const TRun listed = Exec(RunFlights, {log, "--json"});
    EXPECT_EQ(listed.Out, "[" + r.Out.substr(0, r.Out.size() - 1) + "]\n") << "the flights --json form";
}

TEST_F(CliFlightTest, ARefusedFlightLeavesTheLogByteForByte) {
    Prepare();
    const QByteArray before = Bytes(logPath);
    struct Case {
        std::vector<std::string> options;
        int code;
        const char* message;
    };
    const std::string tooLong(26, 'x');
    const std::vector<Case> cases = {
        {{"--to", "QQQQ"}, 1, "no airport found for \"QQQQ\""},
        {{"--aircraft", "G-NEWW"}, 1, "no aircraft with the registration \"G-NEWW\""},
        {{"--capacity", "Boss"}, 1, "no operating capacity \"Boss\""},
        {{"--aircraft", "G-NEWW", "--type", "PA28", "--p1", "New Pilot", "--category", "Airshow"},
         1,
         "no flight category \"Airshow\""},
        {{"--locations", test::Local(dir.filePath("none.udb"))}, 1, "Cannot find the location database"},
        {{"--date", "2025-02-29"}, 2, "--date must be a date YYYY-MM-DD"},
        {{"--off", "24:00"}, 2, "--off must be a time HH:MM"},
        {{"--day-landings", "10001"}, 2, "--day-landings must be a count from 0 to 10000"},
        {{"--p2", tooLong}, 2, "at most 25 characters"},
        {{"--from", "EGLLX-EGLLX-EGLLX"}, 2, "at most 15 characters"},
        {{"--remarks", "\xCE\xA9 sector"}, 2, "cannot store"},
        {{"--ifr", "1:75"}, 2, "--ifr must be hours:minutes"},
        {{"--colour", "red"}, 2, "unknown option --colour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const TRun r = Add(c.options);
        EXPECT_EQ(r.Code, c.code);
        EXPECT_NE(r.Error.find(c.message), std::string::npos) << r.Error;
        EXPECT_EQ(r.Error.find('\n'), std::string::npos);
        EXPECT_EQ(r.Out, "");
        EXPECT_TRUE(Bytes(logPath) == before) << "the log is untouched";
    }
    EXPECT_EQ(Exec(RunAddFlight, {log, "--date", "2025-03-02"}).Code, 2) << "required options";
    EXPECT_EQ(Exec(RunAddFlight, {test::Local(dir.filePath("none.udb")), "--date", "2025-03-02", "--off", "10:00",
                                 "--on", "11:00", "--from", "EGLL", "--to", "LFPG", "--aircraft", "G-ABCD",
                                 "--locations", airports})
                  .Code,
              1);
}

TEST_F(CliFlightTest, EachOptionGoesThroughItsFieldsReaction) {
    Prepare([this] {
        dm.TableAircraftTypes.Append();
        dm.TableAircraftTypes.FieldByName("Aircraft_ICAO_Type").SetAsString("PA28");
        dm.TableAircraftTypes.FieldByName("DefaultHOC").SetAsInteger(3);
        dm.TableAircraftTypes.Post();
        AddPilot("Smith");
    });
    const int types = Rows("Aircraft_Types");
    // An unknown registration with --type: the type exists, with its default capacity.
    TRun r = Add({"--aircraft", "G-NEWW", "--type", "pa28", "--p1", "SMITH", "--ifr", "1:30", "--night-landings", "3"});
    ASSERT_EQ(r.Code, 0) << r.Error;
    QJsonObject f = Object(r.Out);
    EXPECT_EQ(f["Aircraft_Registration"].toString(), QStringLiteral("G-NEWW"));
    EXPECT_EQ(f["Aircraft_Type"].toString(), QStringLiteral("PA28"));
    EXPECT_EQ(f["HOC"].toString(), QStringLiteral("Dual")) << "the type's default capacity";
    EXPECT_EQ(f["P1"].toString(), QStringLiteral("Smith")) << "an existing pilot, case ignored";
    EXPECT_EQ(f["INS"].toDouble(), 1.5);
    EXPECT_EQ(f["INSHM"].toString(), QStringLiteral("01:30"));
    EXPECT_EQ(f["NightLandings"].toInt(), 3);
    EXPECT_EQ(f["DayLandings"].toInt(), 1) << "the computed count stays where none is given";
    EXPECT_EQ(Rows("Aircraft_Types"), types);
    EXPECT_EQ(Rows("Pilots"), 1);

    // A new type; the same registration in another case is the known aircraft
    // and --type is ignored; the copy from the previous flight gave P1, which
    // an empty --p1 clears.
    r = Add({"--aircraft", "G-NEW2", "--type", "DA42"});
    ASSERT_EQ(r.Code, 0) << r.Error;
    EXPECT_EQ(Rows("Aircraft_Types"), types + 1);
    r = Add({"--aircraft", "g-neww", "--type", "B738", "--off", "12:00", "--on", "13:00", "--p1", "",
             "--to", "Farm Strip", "--allow-unknown-airport", "--ifr", "0.75"});
    ASSERT_EQ(r.Code, 0) << r.Error;
    f = Object(r.Out);
    EXPECT_EQ(f["Aircraft_Type"].toString(), QStringLiteral("PA28"));
    EXPECT_EQ(Rows("Aircraft_Types"), types + 1);
    EXPECT_TRUE(f["P1"].isNull());
    EXPECT_EQ(f["P1_ID"].toInt(), 0);
    EXPECT_EQ(f["Destination"].toString(), QStringLiteral("Farm Strip"));
    EXPECT_EQ(f["Destination_IATA"].toString(), QStringLiteral("---"));
    EXPECT_EQ(f["INS"].toDouble(), 0.75);
    EXPECT_EQ(f["INSHM"].toString(), QStringLiteral("00:45"));
    EXPECT_EQ(Rows("Flights"), 3);
}

TEST_F(CliFlightTest, TheStoredPreferencesApply) {
    Prepare();
    TSettings stored;
    stored.DefaultP2 = QStringLiteral("Jones");
    stored.SmartSectors = true;
    stored.StoreDecimalDigits = 2;
    SettingsStore store;
    ASSERT_TRUE(SaveSettings(stored, store)) << store.LastError().toStdString();
    TRun r = Add({"--off", "10:00", "--on", "11:10"});
    ASSERT_EQ(r.Code, 0) << r.Error;
    QJsonObject f = Object(r.Out);
    EXPECT_EQ(f["P2"].toString(), QStringLiteral("Jones"));
    EXPECT_EQ(f["Duration"].toDouble(), 1.17);
    r = Add({"--off", "12:00", "--on", "13:00", "--from", "LFPG", "--to", "EGLL"});
    ASSERT_EQ(r.Code, 0) << r.Error;
    EXPECT_EQ(Rows("Routes"), 1) << "SmartSectors counts the second sector";
}

TEST_F(CliFlightTest, FlightsAreListedByDateAndTimeWithinTheRange) {
    OpenAll();
    const std::int32_t aircraft = AddAircraft("G-ABCD", "C172");
    auto store = [&](double date, double off, const char* from, const char* remarks) {
        dm.TableFlights.Append();
        dm.TableFlights.FieldByName("Aircraft_ID").SetAsInteger(aircraft);
        dm.TableFlights.FieldByName("Date_Of_Flight").SetAsDateTime(date);
        dm.TableFlights.FieldByName("Off_Blocks").SetAsDateTime(off);
        if (from)
            dm.TableFlights.FieldByName("Departure").SetAsString(from);
        if (remarks)
            dm.TableFlights.FieldByName("Remarks").SetAsString(remarks);
        dm.TableFlights.Post();
        return dm.TableFlights.FieldByName("Flight_ID").AsInteger();
    };
    const double day = EncodeDate(2025, 3, 2);
    const int late = store(day, EncodeTime(14, 0), "EGLL", nullptr);
    const int early = store(day, EncodeTime(8, 0, 30), nullptr, "Gusty, \"rough\"\nlanding");
    const int before = store(day - 1, EncodeTime(20, 0), "EGKK", nullptr);
    store(day + 1, EncodeTime(6, 0), "LFPG", nullptr);
    dm.CloseFlightLog();

    const TRun json = Exec(RunFlights, {log, "--json", "--from", "2025-03-01", "--to", "2025-03-02"});
    ASSERT_EQ(json.Code, 0) << json.Error;
    const QJsonArray a = QJsonDocument::fromJson(QByteArray::fromStdString(json.Out)).array();
    ASSERT_EQ(a.size(), 3);
    EXPECT_EQ(a[0].toObject()["Flight_ID"].toInt(), before);
    EXPECT_EQ(a[1].toObject()["Flight_ID"].toInt(), early);
    EXPECT_EQ(a[2].toObject()["Flight_ID"].toInt(), late);
    EXPECT_EQ(a[1].toObject()["Off_Blocks"].toString(), QStringLiteral("08:00:30"));
    EXPECT_TRUE(a[1].toObject()["Departure"].isNull());
    EXPECT_EQ(a[1].toObject()["Remarks"].toString(), QStringLiteral("Gusty, \"rough\"\nlanding"));
    EXPECT_EQ(a[0].toObject()["Date_Of_Flight"].toString(), QStringLiteral("2025-03-01"));

    const TRun csv = Exec(RunFlights, {log, "--csv", "--from", "2025-03-02", "--to", "2025-03-02"});
    ASSERT_EQ(csv.Code, 0) << csv.Error;
    EXPECT_EQ(csv.Out.rfind("Flight_ID,Aircraft_ID,HOC_ID,", 0), 0u);
    EXPECT_NE(csv.Out.find(",\"Gusty, \"\"rough\"\"\nlanding\","), std::string::npos) << csv.Out;
    EXPECT_NE(csv.Out.find("," + std::to_string(late) + ","), 0u);
    std::size_t records = 0;
    for (std::size_t at = csv.Out.find("\r\n"); at != std::string::npos; at = csv.Out.find("\r\n", at + 2))
        ++records;
    EXPECT_EQ(records, 3u) << "a header and two flights, each ended by CRLF";
    EXPECT_NE(csv.Out.find(",G-ABCD,C172,,,,\r\n"), std::string::npos) << "nulls are empty fields";

    const TRun table = Exec(RunFlights, {log});
    EXPECT_NE(table.Out.find("4 flights\n"), std::string::npos) << table.Out;
    EXPECT_EQ(Exec(RunFlights, {log, "--json", "--csv"}).Code, 2);
    EXPECT_EQ(Exec(RunFlights, {log, "--from", "2025-3-1"}).Code, 2);
}

TEST_F(CliFlightTest, RecalcCountsTheFlightsItChanged) {
    OpenAll();
    for (int i = 0; i < 3; ++i) {
        dm.TableFlights.Append();
        dm.TableFlights.FieldByName("Date_Of_Flight").SetAsDateTime(EncodeDate(2025, 3, 2));
        dm.TableFlights.FieldByName("Off_Blocks").SetAsDateTime(EncodeTime(10, 0));
        dm.TableFlights.FieldByName("On_Blocks").SetAsDateTime(EncodeTime(11, 0));
        dm.TableFlights.FieldByName("Departure").SetAsString("EGLL");
        dm.TableFlights.FieldByName("Destination").SetAsString("LFPG");
        dm.TableFlights.FieldByName("Duration").SetAsFloat(i == 0 ? 1.0 : 2.0);
        dm.TableFlights.Post();
    }
    dm.CloseFlightLog();
    TRun r = Exec(RunRecalc, {log, "--locations", airports});
    ASSERT_EQ(r.Code, 0) << r.Error;
    EXPECT_EQ(r.Out, "3 of 3 flights changed\n") << "day and night were not stored";
    r = Exec(RunRecalc, {log, "--locations", airports});
    EXPECT_EQ(r.Out, "0 of 3 flights changed\n");
    EXPECT_EQ(Exec(RunRecalc, {log, "--locations", test::Local(dir.filePath("none.udb"))}).Code, 1);
    EXPECT_EQ(Exec(RunRecalc, {}).Code, 2);
}

TEST_F(CliFlightTest, AProtectedLogIsRefusedWithOneLine) {
    OpenAll();
    ASSERT_TRUE(dm.SetSystemString(kSysPassword, QStringLiteral("check-value")));
    ASSERT_TRUE(dm.SetSystemString(kSysPasswordBackup, QStringLiteral("check-value")));
    dm.CloseFlightLog();
    const QByteArray before = Bytes(logPath);
    const std::string password = test::Local(dir.filePath("password.txt"));
    {
        QFile f(dir.filePath("password.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not the password\n");
    }
    for (const TRun& r : {Add({"--password-file", password}), Exec(RunFlights, {log, "--password-file", password}),
                          Exec(RunRecalc, {log, "--locations", airports, "--password-file", password}),
                          Exec(RunDeleteAll, {log, "--yes", "--password-file", password}),
                          Exec(RunRepair, {log, "--password-file", password})}) {
        EXPECT_EQ(r.Code, 1);
        EXPECT_NE(r.Error.find("The password you entered is incorrect."), std::string::npos) << r.Error;
        EXPECT_EQ(r.Error.find('\n'), std::string::npos);
    }
    EXPECT_TRUE(Bytes(logPath) == before);
}

// recalc --night recalculates under the rule given and keeps it as the
// preference; add-flight then follows it.
TEST_F(CliFlightTest, RecalcUnderANightDefinitionStoresIt) {
    OpenAll();
    dm.TableFlights.Append();
    dm.TableFlights.FieldByName("Date_Of_Flight").SetAsDateTime(EncodeDate(2025, 6, 21));
    dm.TableFlights.FieldByName("Off_Blocks").SetAsDateTime(EncodeTime(20, 30));
    dm.TableFlights.FieldByName("On_Blocks").SetAsDateTime(EncodeTime(21, 30));
    dm.TableFlights.FieldByName("Departure").SetAsString("EGLL");
    dm.TableFlights.FieldByName("Destination").SetAsString("LFPG");
    dm.TableFlights.Post();
    dm.CloseFlightLog();
    const auto dayMinutes = [&] {
        const TRun r = Exec(RunFlights, {log, "--json"});
        const QJsonArray flights = QJsonDocument::fromJson(QByteArray::fromStdString(r.Out)).array();
        return flights.isEmpty() ? -1.0 : flights[0].toObject()["DuringDay"].toDouble();
    };
    const auto stored = [] {
        TSettings s = DefaultSettings();
        LoadSettings(s, SettingsStore());
        return s.NightDefinition;
    };

    ASSERT_EQ(Exec(RunRecalc, {log, "--locations", airports}).Code, 0);
    const double offset = dayMinutes();
    TRun r = Exec(RunRecalc, {log, "--locations", airports, "--night", "civil"});
    ASSERT_EQ(r.Code, 0) << r.Error;
    EXPECT_EQ(r.Out, "1 of 1 flights changed\n");
    EXPECT_GT(dayMinutes(), offset) << "civil twilight ends after sunset + 30 minutes at midsummer in London";
    EXPECT_EQ(stored(), 1);
    EXPECT_NE(Exec(RunInfo, {log}).Out.find("night: civil twilight"), std::string::npos);

    r = Exec(RunRecalc, {log, "--locations", airports});
    EXPECT_EQ(r.Out, "0 of 1 flights changed\n") << "the stored rule applies";
    r = Exec(RunRecalc, {log, "--locations", airports, "--night", "offset"});
    EXPECT_EQ(r.Out, "1 of 1 flights changed\n");
    EXPECT_EQ(dayMinutes(), offset);
    EXPECT_EQ(stored(), 0);
    EXPECT_NE(Exec(RunInfo, {log}).Out.find("night: sunrise and sunset, day from 30 minutes before sunrise"),
              std::string::npos);
    EXPECT_EQ(Exec(RunRecalc, {log, "--night", "dusk"}).Code, 2);
}

TEST_F(CliFlightTest, DeleteAllKeepsASafetyCopyAndSaysWhatWent) {
    OpenAll();
    const std::int32_t aircraft = AddAircraft("G-ABCD");
    AddFlight(aircraft, EncodeDate(2025, 3, 2), 1.0);
    AddFlight(aircraft, EncodeDate(2025, 3, 3), 1.5);
    dm.CloseFlightLog();
    TRun r = Exec(RunDeleteAll, {log, "--yes"});
    ASSERT_EQ(r.Code, 0) << r.Error;
    const std::string copyLine = "safety copy: " + QFileInfo(logPath).absolutePath().toStdString() + "/log.before-delete-all-";
    EXPECT_EQ(r.Out.rfind(copyLine, 0), 0u) << r.Out;
    EXPECT_NE(r.Out.find(".udb\ndeleted 2 flights and 0 attachments\n"), std::string::npos) << r.Out;
    EXPECT_EQ(Rows("Flights"), 0);
    EXPECT_EQ(Rows("Aircraft"), 1);
    r = Exec(RunDeleteAll, {log, "--yes"});
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Out, "nothing to delete\n");
    EXPECT_EQ(Exec(RunDeleteAll, {}).Code, 2);
    EXPECT_EQ(Exec(RunDeleteAll, {test::Local(dir.filePath("none.udb")), "--yes"}).Code, 1);
}

// repair: the file as it was kept beside it, what was lost, the original put
// back when the rebuild fails; a damaged log names the command that repairs it.
TEST_F(CliFlightTest, RepairKeepsTheOriginalAndSaysWhatWasLost) {
    Prepare([&] { AddFlight(dm.TableAircraft.FieldByName("Aircraft_ID").AsInteger(), EncodeDate(2025, 3, 2), 1.0); });
    const std::string folder = QFileInfo(logPath).absolutePath().toStdString();
    TRun r = Exec(RunRepair, {log});
    ASSERT_EQ(r.Code, 0) << r.Error;
    EXPECT_EQ(r.Out.rfind("original kept as " + folder + "/log.before-repair-", 0), 0u) << r.Out;
    EXPECT_NE(r.Out.find(".udb\nrepair: nothing lost\n"), std::string::npos) << r.Out;
    EXPECT_EQ(Rows("Flights"), 1);

    ASSERT_TRUE(QFile::resize(logPath, QFileInfo(logPath).size() / 2));
    const std::string damaged = "the flight log " + log + " is damaged and cannot be opened; run: skylore-cli repair " + log;
    for (const TRun& refused : {Exec(RunInfo, {log}), Add({})}) {
        EXPECT_EQ(refused.Code, 1);
        EXPECT_EQ(refused.Error, damaged);
    }
    r = Exec(RunRepair, {log});
    ASSERT_EQ(r.Code, 0) << r.Error;
    EXPECT_NE(r.Out.find("\nlost in System: unknown rows, 0 values\n"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("\nrepair: "), std::string::npos);
    EXPECT_NE(r.Out.find(" rows and 0 values lost\n"), std::string::npos) << r.Out;
    EXPECT_EQ(Exec(RunInfo, {log}).Code, 0) << "the repaired log opens";

    // Not repairable: the original comes back as it was.
    {
        QFile f(logPath);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(4100);
        f.write("\x7F\x7F", 2);
    }
    const QByteArray before = Bytes(logPath);
    r = Exec(RunRepair, {log});
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(r.Error.find('\n'), std::string::npos) << r.Error;
    EXPECT_TRUE(Bytes(logPath) == before);

    EXPECT_EQ(Exec(RunRepair, {}).Code, 2);
    EXPECT_EQ(Exec(RunRepair, {log, log}).Code, 2);
    EXPECT_EQ(Exec(RunRepair, {test::Local(dir.filePath("none.udb"))}).Code, 1);
}
