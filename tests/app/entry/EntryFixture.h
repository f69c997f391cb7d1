// A data module on a new log and a small airport file, with the settings,
// calculator and flight entry the flight form would use, and helpers that
// store reference rows and flights directly.
#pragma once

#include "DataModuleFixture.h"
#include "FlightEntry.h"
#include "Settings.h"
#include "TimeCalc.h"
#include "TimeHelpers.h"
#include "Windows1252.h"

namespace skylore::test {

inline double D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}
inline double T(int h, int m) {
    return EncodeTime(h, m);
}

// Airport identifiers of the fixture's airport file.
inline const QString kGatwick = QStringLiteral("EGKK");
inline const QString kHeathrow = QStringLiteral("EGLL");
inline const QString kParis = QStringLiteral("LFPG");
inline const QString kFrankfurt = QStringLiteral("EDDF");

class EntryTest : public DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        OpenAll();
    }

    struct TTypeSpec {
        const char* Icao = "PA28";
        std::int32_t DefaultHoc = 0, DefaultCategory = 0, DefaultApproach = 0, Cruise = 0;
        bool Instrument = false;
    };
    std::int32_t AddType(const TTypeSpec& s) {
        auto& t = dm.TableAircraftTypes;
        t.Append();
        t.FieldByName("Aircraft_ICAO_Type").SetAsString(s.Icao);
        t.FieldByName("Aircraft_Category_ID").SetAsInteger(1);
        t.FieldByName("DefaultHOC").SetAsInteger(s.DefaultHoc);
        t.FieldByName("DefaultFlightCategory").SetAsInteger(s.DefaultCategory);
        t.FieldByName("defaultApproachType").SetAsInteger(s.DefaultApproach);
        t.FieldByName("CruiseSpeedKnots").SetAsInteger(s.Cruise);
        t.FieldByName("LogAsInstrumentTime").SetAsBoolean(s.Instrument);
        t.Post();
        return t.FieldByName("Aircraft_Type_ID").AsInteger();
    }
    std::int32_t AddPlane(const char* registration, std::int32_t type, bool visible = true) {
        auto& t = dm.TableAircraft;
        t.Append();
        t.FieldByName("Aircraft_Type_ID").SetAsInteger(type);
        t.FieldByName("Aircraft_Registration").SetAsString(registration);
        t.FieldByName("Visible").SetAsBoolean(visible);
        t.Post();
        return t.FieldByName("Aircraft_ID").AsInteger();
    }
    std::int32_t AddCrew(const char* name, bool p1, bool p2, bool visible = true) {
        auto& t = dm.TablePilots;
        t.Append();
        t.FieldByName("Name").SetAsString(name);
        t.FieldByName("Visible").SetAsBoolean(visible);
        t.FieldByName("P1").SetAsBoolean(p1);
        t.FieldByName("P2").SetAsBoolean(p2);
        t.Post();
        return t.FieldByName("PilotID").AsInteger();
    }
    void SetHocCorrection(std::int32_t hocId, int minutes, double factor) {
        ASSERT_TRUE(dm.TableHOC.Locate("HOC_ID", {udb::TValue(hocId)}));
        dm.TableHOC.Edit();
        dm.TableHOC.FieldByName("minutesToSubtract").SetAsInteger(minutes);
        dm.TableHOC.FieldByName("timeFactor").SetAsFloat(factor);
        dm.TableHOC.Post();
    }

    struct TStored {
        double Date = 0, Off = 0, On = 0;
        QString From, To;
        std::int32_t Aircraft = 0, Hoc = 0, P1 = 0, P2 = 0, Category = 0, Distance = 0;
        double Duration = 0, Day = 0, Night = 0;
        std::int32_t DayTakeOffs = 0, NightTakeOffs = 0, DayLandings = 0, NightLandings = 0;
    };
    // Appends a flight as stored by an earlier program run.
    std::int32_t Store(const TStored& s) {
        auto& t = dm.TableFlights;
        t.Append();
        t.FieldByName("Date_Of_Flight").SetAsDateTime(s.Date);
        t.FieldByName("Off_Blocks").SetAsDateTime(s.Off);
        t.FieldByName("On_Blocks").SetAsDateTime(s.On);
        if (!s.From.isEmpty())
            t.FieldByName("Departure").SetAsString(*EncodeWindows1252(s.From));
        if (!s.To.isEmpty())
            t.FieldByName("Destination").SetAsString(*EncodeWindows1252(s.To));
        t.FieldByName("Departure_IATA").SetAsString("---");
        t.FieldByName("Destination_IATA").SetAsString("---");
        t.FieldByName("Aircraft_ID").SetAsInteger(s.Aircraft);
        t.FieldByName("HOC_ID").SetAsInteger(s.Hoc);
        t.FieldByName("P1_ID").SetAsInteger(s.P1);
        t.FieldByName("P2_ID").SetAsInteger(s.P2);
        t.FieldByName("Flight_Category_ID").SetAsInteger(s.Category);
        t.FieldByName("GC_Dist_NM").SetAsInteger(s.Distance);
        t.FieldByName("Duration").SetAsFloat(s.Duration);
        t.FieldByName("DuringDay").SetAsFloat(s.Day);
        t.FieldByName("DuringNight").SetAsFloat(s.Night);
        t.FieldByName("DayTakeOffs").SetAsInteger(s.DayTakeOffs);
        t.FieldByName("NightTakeOffs").SetAsInteger(s.NightTakeOffs);
        t.FieldByName("DayLandings").SetAsInteger(s.DayLandings);
        t.FieldByName("NightLandings").SetAsInteger(s.NightLandings);
        t.Post();
        return t.FieldByName("Flight_ID").AsInteger();
    }

    // The form opened on a new flight, or on a stored one.
    void StartNew() {
        dm.TableFlights.Append();
        entry.Show();
    }
    void StartEdit(std::int32_t flightId) {
        ASSERT_TRUE(dm.TableFlights.Locate("Flight_ID", {udb::TValue(flightId)}));
        entry.Show();
    }
    // A new flight typed in the form's entry order and saved with "&Ok".
    std::int32_t Enter(double date, const QString& from, const QString& to, double off, double on) {
        StartNew();
        entry.LeaveDate(date);
        entry.RouteEndValidated(TRouteEnd::Departure, from);
        entry.RouteEndValidated(TRouteEnd::Destination, to);
        entry.BlockTimesChanged(off, on);
        EXPECT_TRUE(entry.Ok());
        return entry.Fields().FlightID;
    }

    int Count(udb::TUdbTable& t) { return t.RecordCount(); }

    TSettings settings;
    TTimeCalc calc;
    TFlightEntry entry{dm, settings, calc, prompt};
};

} // namespace skylore::test
