// A flight log of 50,000 flights (200 aircraft of 40 types, 500 pilots,
// remarks on every fifth flight) made once per benchmark run in a
// temporary folder.
#pragma once

#include "NewLog.h"
#include "udbDatabase.h"
#include "udbUdbTable.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <random>
#include <string>

namespace skylore::bench {

inline constexpr int kFlights = 50000;
inline constexpr int kAircraft = 200;
inline constexpr int kTypes = 40;
inline constexpr int kPilots = 500;

inline const char* const kAirports[] = {"EGLL", "EDDF", "LFPG", "EHAM", "LEMD", "LIRF", "LSZH",
                                 "EKCH", "ESSA", "ENGM", "EIDW", "EBBR", "LOWW", "EPWA",
                                 "LPPT", "LGAV", "EGKK", "EGCC", "EDDM", "LEBL"};

// The log, made once per run in a temporary folder.
struct TGeneratedLog {
    QTemporaryDir Dir;
    QString Path;

    TGeneratedLog() {
        Path = Dir.filePath(QStringLiteral("log.udb"));
        const std::string local = QFile::encodeName(Path).toStdString();
        schema::CreateEmptyFlightLog(local);
        udb::TUdbDataBase db;
        db.SetDataBaseName(local);
        db.Open();
        auto open = [&db](const char* name) {
            auto t = std::make_unique<udb::TUdbTable>();
            t->SetDataBase(&db);
            t->SetTableName(name);
            t->Open();
            return t;
        };
        std::mt19937 rng(7);
        db.StartTransaction();
        {
            auto types = open("Aircraft_Types");
            for (int i = 0; i < kTypes; ++i) {
                types->Append();
                types->FieldByName("Aircraft_ICAO_Type").SetAsString("T" + std::to_string(100 + i));
                types->FieldByName("Aircraft_Type_Description").SetAsString("Type " + std::to_string(i));
                types->FieldByName("Aircraft_Category_ID").SetAsInteger(1 + i % 6);
                types->FieldByName("MTOW").SetAsInteger(1000 + 500 * i);
                types->FieldByName("Multicrew").SetAsBoolean(i % 2 == 0);
                types->Post();
            }
            auto aircraft = open("Aircraft");
            for (int i = 0; i < kAircraft; ++i) {
                aircraft->Append();
                aircraft->FieldByName("Aircraft_Type_ID").SetAsInteger(1 + i % kTypes);
                aircraft->FieldByName("Aircraft_Registration").SetAsString("G-" + std::to_string(1000 + i));
                aircraft->FieldByName("Visible").SetAsBoolean(true);
                aircraft->Post();
            }
            auto pilots = open("Pilots");
            for (int i = 0; i < kPilots; ++i) {
                pilots->Append();
                pilots->FieldByName("Name").SetAsString("Pilot " + std::to_string(i));
                pilots->FieldByName("Visible").SetAsBoolean(true);
                pilots->FieldByName("P1").SetAsBoolean(true);
                pilots->Post();
            }
        }
        auto flights = open("Flights");
        std::uniform_int_distribution<int> airport(0, 19), ac(1, kAircraft), pilot(1, kPilots),
            minutes(30, 600);
        double date = 40000; // 2009
        for (int i = 0; i < kFlights; ++i) {
            if (i % 8 == 0)
                date += 1;
            const double duration = minutes(rng) / 60.0;
            flights->Append();
            flights->FieldByName("Aircraft_ID").SetAsInteger(ac(rng));
            flights->FieldByName("HOC_ID").SetAsInteger(1 + i % 4);
            flights->FieldByName("P1_ID").SetAsInteger(pilot(rng));
            flights->FieldByName("P2_ID").SetAsInteger(pilot(rng));
            flights->FieldByName("Flight_Category_ID").SetAsInteger(1 + i % 5);
            flights->FieldByName("Date_Of_Flight").SetAsDateTime(date);
            flights->FieldByName("Off_Blocks").SetAsDateTime((i % 8) * 2.0 / 24);
            flights->FieldByName("On_Blocks").SetAsDateTime((i % 8) * 2.0 / 24 + duration / 24);
            flights->FieldByName("Departure").SetAsString(kAirports[airport(rng)]);
            flights->FieldByName("Destination").SetAsString(kAirports[airport(rng)]);
            flights->FieldByName("Departure_IATA").SetAsString("---");
            flights->FieldByName("Destination_IATA").SetAsString("---");
            flights->FieldByName("Duration").SetAsFloat(duration);
            flights->FieldByName("DuringDay").SetAsFloat(duration * 0.75);
            flights->FieldByName("DuringNight").SetAsFloat(duration * 0.25);
            flights->FieldByName("DurationHM").SetAsDateTime(duration / 24);
            flights->FieldByName("DuringDayHM").SetAsDateTime(duration * 0.75 / 24);
            flights->FieldByName("DuringNightHM").SetAsDateTime(duration * 0.25 / 24);
            flights->FieldByName("DayTakeOffs").SetAsInteger(1);
            flights->FieldByName("DayLandings").SetAsInteger(1);
            flights->FieldByName("App1_Count").SetAsInteger(1);
            flights->FieldByName("App1_Type_ID").SetAsInteger(120);
            flights->FieldByName("GC_Dist_NM").SetAsInteger(minutes(rng));
            if (i % 5 == 0)
                flights->FieldByName("Remarks").SetAsString("Line check, crosswind landing " +
                                                            std::to_string(i));
            flights->Post();
        }
        db.Commit();
    }
};

inline TGeneratedLog& Log() {
    static TGeneratedLog log;
    return log;
}

} // namespace skylore::bench
