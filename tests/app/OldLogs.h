// Flight logs of older schema versions, made the way the program of that
// version had them: a version-0 file built from the current tables with
// every later table and column taken away (and the columns a step renames or
// retypes in their old form), then brought to a later version by the
// upgrade's own statements, with the rows the program of that version kept.
#pragma once

#include "LogSchema.h"
#include "LogUpgrade.h"
#include "NewLog.h"
#include "udbDatabase.h"
#include "udbQuery.h"
#include "udbUdbTable.h"

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

namespace skylore::oldlogs {

// The tables of a version-0 file besides ColumnTitles.
inline bool InVersion0(const std::string& table) {
    static const std::set<std::string> tables = {"Flights",  "Aircraft",         "Aircraft_Types",
                                                 "Aircraft_Categories", "HOC", "Pilots",
                                                 "FlightCategories",    "Routes", "System",
                                                 "PersonalDetails",     "Reminders"};
    return tables.count(table) > 0;
}

// Columns the steps add to the version-0 tables.
inline bool AddedLater(const std::string& column) {
    static const std::set<std::string> columns = {
        "Visible@Pilots", "Notes@Pilots", "P1@Pilots", "P2@Pilots", "licenceNumber@Pilots", "TRITRE@Pilots",
        "DefaultFlightCategory@Aircraft_Types", "DefaultPrecisionApproach@Aircraft_Types",
        "defaultApproachType@Aircraft_Types", "CruiseSpeedKnots@Aircraft_Types", "GC_Dist_NM@Flights",
        "Departure_IATA@Flights", "Destination_IATA@Flights", "AutoLand@Flights", "User1Bool@Flights",
        "User2Bool@Flights", "User3Bool@Flights", "User4Bool@Flights", "User1Double@Flights",
        "User2Double@Flights", "User3Double@Flights", "User4Double@Flights", "User1Int@Flights",
        "User2Int@Flights", "User3Int@Flights", "User4Int@Flights", "App1_Type_ID@Flights",
        "App2_Type_ID@Flights", "Status_Code@Flights", "minutesToSubtract@HOC", "timeFactor@HOC",
        "stopWarningAboutToExpire@Reminders", "stopWarningHasExpired@Reminders"};
    return columns.count(column) > 0;
}

inline void Run(udb::TUdbDataBase& db, const std::string& sql) {
    udb::TUdbQuery q;
    q.SetDataBase(&db);
    q.SetSQL(sql);
    q.ExecSQL();
}

// Creates the version-0 tables in a connected database. `leaveOut` names
// tables ("Table") or columns ("Column@Table") to leave out.
inline void CreateVersion0Tables(udb::TUdbDataBase& db, const std::set<std::string>& leaveOut = {}) {
    for (const schema::TTableSpec& spec : schema::FlightLogTables()) {
        if (!InVersion0(spec.Name) || leaveOut.count(spec.Name))
            continue;
        schema::TTableSpec old = spec;
        old.Columns.clear();
        for (schema::TColumnSpec column : spec.Columns) {
            const std::string key = std::string(column.Name) + "@" + spec.Name;
            if (AddedLater(key) || leaveOut.count(key))
                continue;
            if (key == "App1_Count@Flights")
                column.Name = "PrecisionApproaches";
            if (key == "App2_Count@Flights")
                column.Name = "NonPrecisionApproaches";
            if (std::string(spec.Name) == "Flights" && column.Type == udb::ftDateTime)
                column.Type = udb::ftFloat; // the HM columns before version 3
            if (leaveOut.count(std::string(column.Name) + "@" + spec.Name))
                continue;
            old.Columns.push_back(column);
        }
        schema::CreateTableFromSpec(db, old);
    }
    if (!leaveOut.count("ColumnTitles"))
        Run(db, "CREATE TABLE ColumnTitles (ColumnID INTEGER, Title CHAR(50))");
}

struct TOldFlight {
    const char* Departure;
    const char* Destination;
    int Precision, NonPrecision;
    int P1, P2;
};

// The flights every fixture log holds.
inline const std::vector<TOldFlight>& OldFlights() {
    static const std::vector<TOldFlight> flights = {
        {"EGLL", "LFPG", 2, 3, 1, 2}, // both kinds of approach
        {"LHR", "EDDF", 0, 3, 1, 0},  // only non-precision ones; IATA code
        {"EGKK", "ZZZZ", 1, 0, 1, 2}, // unknown destination
        {"Nowhere Strip", "FRA", 0, 0, 2, 1}, // by name, without a position
        {nullptr, nullptr, 0, 0, 1, 0},
    };
    return flights;
}

// Fills the version-0 tables with rows.
inline void FillVersion0(udb::TUdbDataBase& db, bool personalDetails = true) {
    Run(db, "INSERT INTO Pilots (Name) VALUES ('Self'); INSERT INTO Pilots (Name) VALUES ('Jones');"
            "INSERT INTO Pilots (Name) VALUES ('Smith');"
            "INSERT INTO Aircraft_Types (Aircraft_ICAO_Type) VALUES ('B737');"
            "INSERT INTO HOC (HOC) VALUES ('PIC'); INSERT INTO HOC (HOC) VALUES ('Co-pilot')");
    if (db.TableExists("Reminders"))
        Run(db, "INSERT INTO Reminders (Description) VALUES ('Medical')");
    if (db.TableExists("ColumnTitles"))
        Run(db, "INSERT INTO ColumnTitles (ColumnID, Title) VALUES (1, 'Night vision')");
    if (personalDetails && db.TableExists("PersonalDetails"))
        Run(db, "INSERT INTO PersonalDetails (Name, EmployerName, EmployerAddress1, StaffNumber, DateOfJoining) "
                "VALUES ('A. Pilot', 'Brant Air', '1 Runway Road', 'S123', '2001-04-01')");
    udb::TUdbTable flights;
    flights.SetDataBase(&db);
    flights.SetTableName("Flights");
    flights.Open();
    int n = 0;
    for (const TOldFlight& f : OldFlights()) {
        ++n;
        flights.Append();
        flights.FieldByName("Date_Of_Flight").SetAsDateTime(38000 + n);
        if (f.Departure)
            flights.FieldByName("Departure").SetAsString(f.Departure);
        if (f.Destination)
            flights.FieldByName("Destination").SetAsString(f.Destination);
        if (flights.FindField("PrecisionApproaches"))
            flights.FieldByName("PrecisionApproaches").SetAsInteger(f.Precision);
        if (flights.FindField("NonPrecisionApproaches"))
            flights.FieldByName("NonPrecisionApproaches").SetAsInteger(f.NonPrecision);
        flights.FieldByName("P1_ID").SetAsInteger(f.P1);
        flights.FieldByName("P2_ID").SetAsInteger(f.P2);
        flights.FieldByName("DurationHM").SetAsFloat(n * 0.0625);
        flights.FieldByName("Duration").SetAsFloat(n * 1.5);
        flights.FieldByName("Remarks").SetAsString("Flight " + std::to_string(n));
        flights.Post();
    }
}

// What the program of `version` had written besides the structure.
inline void FillLaterRows(udb::TUdbDataBase& db, int version) {
    auto table = [&](const char* name, const std::function<void(udb::TUdbTable&)>& fill) {
        udb::TUdbTable t;
        t.SetDataBase(&db);
        t.SetTableName(name);
        t.Open();
        fill(t);
    };
    if (version >= 9 && version <= 10) {
        table("Approach_Types", [](udb::TUdbTable& t) {
            int id = 1;
            for (const char* name : FirstApproachList()) {
                t.Append();
                if (t.FieldByName("Approach_Type_ID").DataType() == udb::ftInteger)
                    t.FieldByName("Approach_Type_ID").SetAsInteger(id);
                ++id;
                t.FieldByName("Approach_Type_Name").SetAsString(name);
                t.Post();
            }
        });
        // Flight 1 flew a "VOR" and a "GPS" approach, flight 3 an "ILS C2".
        table("Flights", [](udb::TUdbTable& t) {
            for (t.First(); !t.Eof(); t.Next()) {
                const int id = t.FieldByName("Flight_ID").AsInteger();
                if (id != 1 && id != 2 && id != 3)
                    continue;
                t.Edit();
                t.FieldByName("App1_Type_ID").SetAsInteger(id == 1 ? 12 : id == 2 ? 1 : 17);
                t.FieldByName("App2_Type_ID").SetAsInteger(id == 1 ? 3 : id == 2 ? 2 : 0);
                t.Post();
            }
        });
    }
    if (version >= 11)
        table("Approach_Types", [](udb::TUdbTable& t) {
            for (const auto& row : schema::DefaultApproachTypes()) {
                t.Append();
                t.FieldByName("Approach_Type_ID").SetAsInteger(row.Id);
                t.FieldByName("Approach_Type_Name").SetAsString(row.Name);
                t.Post();
            }
        });
    if (version >= 14)
        table("Sim_Session_Types", [](udb::TUdbTable& t) {
            for (const char* name : {"Stand-in", "Training", "Practice", "LST", "LPC", "OPC",
                                     "Command Evaluation", "Command Check"}) {
                t.Append();
                t.FieldByName("Session_Type").SetAsString(name);
                t.Post();
            }
        });
    if (version >= 17)
        table("timeFieldHandling", [](udb::TUdbTable& t) {
            for (const auto& row : schema::DefaultTimeFieldHandling()) {
                t.Append();
                t.FieldByName("associatedField").SetAsString(row.AssociatedField);
                t.FieldByName("copyTimeFrom").SetAsInteger(row.CopyTimeFrom);
                t.FieldByName("applyHocCorrection").SetAsBoolean(row.ApplyHocCorrection);
                t.Post();
            }
        });
}

// Writes a flight log of `version` (0, or 2 to 21) at `path`.
inline void MakeOldLog(const std::string& path, int version, const std::set<std::string>& leaveOut = {},
                       bool personalDetails = true) {
    schema::BuildDatabaseFile(path, [&](udb::TUdbDataBase& db) {
        CreateVersion0Tables(db, leaveOut);
        FillVersion0(db, personalDetails);
        if (version > 0)
            UpgradeStructure(db, 0, {}, {}, version);
        FillLaterRows(db, version);
    });
}

} // namespace skylore::oldlogs
