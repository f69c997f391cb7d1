// A data module on a new, empty flight log and a small airport file, both
// made by the test in a temporary folder.
#pragma once

#include "DM.h"
#include "DataProvider.h"
#include "LocationsFile.h"
#include "LogSchema.h"
#include "MemTables.h"
#include "NewLog.h"
#include "RecordingPrompt.h"
#include "TimeHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace skylore::test {

inline std::string Local(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

inline locations::TAirportRow Airport(const char* icao, const char* iata, const char* name,
                                      const char* country, double latDeg, double lonDeg) {
    const double k = std::numbers::pi / 180.0;
    return {icao, iata, name, country, latDeg * k, lonDeg * k};
}

class DataModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        logPath = dir.filePath(QStringLiteral("log.udb"));
        schema::CreateEmptyFlightLog(Local(logPath));
        locations::WriteLocationsFile(
            Local(dir.filePath(QStringLiteral("LOCATIONS.UDB"))),
            {Airport("EGLL", "LHR", "London Heathrow Airport", "GB", 51.4706, -0.461941),
             Airport("EDDF", "FRA", "Frankfurt am Main Airport", "DE", 50.0333, 8.5706),
             Airport("LFPG", "CDG", "Charles de Gaulle Intl Airport", "FR", 49.0128, 2.55),
             Airport("EGKK", "LGW", "London Gatwick Airport", "GB", 51.1481, -0.190278),
             {"", "XYZ", "Nowhere Strip", "", std::nullopt, std::nullopt}});
        source.Subscribe([this] { ++refreshes; });
    }

    // Opens the airport file and the log; fails the test when either fails.
    void OpenAll() {
        ASSERT_TRUE(dm.OpenLocations(dir.path() + QDir::separator()));
        ASSERT_TRUE(dm.OpenFlightLog(logPath)) << Dump();
    }

    std::string Dump() const {
        std::string s;
        for (const auto& m : prompt.Messages)
            s += m.Text.toStdString() + "\n";
        return s;
    }

    // Appends an aircraft (and its type) and answers the aircraft's key.
    std::int32_t AddAircraft(const char* registration, const char* icaoType = "C172") {
        dm.TableAircraftTypes.Append();
        dm.TableAircraftTypes.FieldByName("Aircraft_ICAO_Type").SetAsString(icaoType);
        dm.TableAircraftTypes.FieldByName("Aircraft_Category_ID").SetAsInteger(1);
        dm.TableAircraftTypes.Post();
        const std::int32_t type = dm.TableAircraftTypes.FieldByName("Aircraft_Type_ID").AsInteger();
        dm.TableAircraft.Append();
        dm.TableAircraft.FieldByName("Aircraft_Type_ID").SetAsInteger(type);
        dm.TableAircraft.FieldByName("Aircraft_Registration").SetAsString(registration);
        dm.TableAircraft.FieldByName("Visible").SetAsBoolean(true);
        dm.TableAircraft.Post();
        return dm.TableAircraft.FieldByName("Aircraft_ID").AsInteger();
    }

    std::int32_t AddPilot(const char* name) {
        dm.TablePilots.Append();
        dm.TablePilots.FieldByName("Name").SetAsString(name);
        dm.TablePilots.FieldByName("Visible").SetAsBoolean(true);
        dm.TablePilots.Post();
        return dm.TablePilots.FieldByName("PilotID").AsInteger();
    }

    std::int32_t AddFlight(std::int32_t aircraft, double date, double duration, std::int32_t p1 = 0) {
        dm.TableFlights.Append();
        dm.TableFlights.FieldByName("Aircraft_ID").SetAsInteger(aircraft);
        dm.TableFlights.FieldByName("HOC_ID").SetAsInteger(1);
        dm.TableFlights.FieldByName("P1_ID").SetAsInteger(p1);
        dm.TableFlights.FieldByName("Date_Of_Flight").SetAsDateTime(date);
        dm.TableFlights.FieldByName("Off_Blocks").SetAsDateTime(10.0 / 24);
        dm.TableFlights.FieldByName("Duration").SetAsFloat(duration);
        dm.TableFlights.FieldByName("Departure").SetAsString("EGLL");
        dm.TableFlights.Post();
        return dm.TableFlights.FieldByName("Flight_ID").AsInteger();
    }

    QTemporaryDir dir;
    QString logPath;
    TMemTables mem;
    TFlightsDataSource source{mem};
    RecordingPrompt prompt;
    TDataModule1 dm{mem, source, prompt};
    int refreshes = 0;
};

} // namespace skylore::test
