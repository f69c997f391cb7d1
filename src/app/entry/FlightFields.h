// The working copy of one flight while it is entered or edited: every value
// the flight form shows, with the marks the recompute chain needs (which
// ends of the route have a known position, whether take-off and landing
// were by day).
#pragma once

#include "AviationMath.h"

#include <QString>

#include <array>
#include <cstdint>

namespace udb {
class TDataSet;
}

namespace skylore {

class TAircraft;
class TTimeCalc;

// The eight time fields in the order the time-field handling rules govern
// them.
enum TTimeField : int {
    tfDuration = 0,
    tfDuringDay,
    tfDuringNight,
    tfINS,
    tfUser1,
    tfUser2,
    tfUser3,
    tfUser4,
};
inline constexpr int kTimeFieldCount = 8;

// The columns of the decimal and of the hours:minutes form of each time field.
extern const char* const kTimeFieldColumns[kTimeFieldCount];
extern const char* const kTimeFieldHMColumns[kTimeFieldCount];

// A duration in both forms: decimal hours and a clock value (days).
struct TTimeValue {
    double Decimal = 0.0;
    double HM = 0.0;
    bool operator==(const TTimeValue&) const = default;
};

class TFlightFields {
public:
    explicit TFlightFields(TTimeCalc& calc) : Calc(&calc) {}

    std::int32_t FlightID = 0;
    // -1 while the registration typed matches no aircraft; 0 for none.
    std::int32_t AircraftID = 0;
    TAircraft* Aircraft = nullptr;
    std::int32_t HocID = 0;
    std::int32_t CategoryID = 0;
    QString Departure, Destination;
    QString DepartureIATA = QStringLiteral("---"), DestinationIATA = QStringLiteral("---");
    double Date = 0.0, OffBlocks = 0.0, OnBlocks = 0.0;
    std::int32_t P1ID = 0, P2ID = 0;
    // The positions of the two ends as the airport lookup found them.
    FlightEnd DepartureEnd, DestinationEnd;
    std::int32_t Distance = 0;
    QString Remarks;
    std::array<TTimeValue, kTimeFieldCount> Times{};
    std::array<bool, 4> UserBool{};
    std::array<std::int32_t, 4> UserInt{};
    std::array<double, 4> UserDouble{};
    std::int32_t DayTakeOffs = 0, NightTakeOffs = 0, DayLandings = 0, NightLandings = 0;
    std::int32_t App1Type = 0, App2Type = 0, App1Count = 0, App2Count = 0;
    // As the calculator judged them at the last recompute.
    bool TakeOffByDay = false, LandingByDay = false;
    bool AutoLand = false;
    // The shared calculator; not owned.
    TTimeCalc* Calc;
    bool FlightModified = false;

    // Reads the stored values of the current record (nulls read as 0, false
    // or empty text). Positions, the aircraft link and the two day marks are
    // left for the caller to work out.
    void LoadFromRecord(const udb::TDataSet& table);
    // Writes every member to the record, which must be in edit or insert
    // state. Empty texts are written as null. Throws EFlightEntryError when
    // a text has no Windows-1252 form or is too long for its column.
    void WriteToRecord(udb::TDataSet& table) const;
};

} // namespace skylore
