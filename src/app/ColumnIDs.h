// The columns of the flights grid: a fixed numeric identifier and a value
// type each. The identifiers are stored in log files (bucket definitions
// refer to them), so they never change.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace skylore {

enum class TColumnValueType { Integer, DateTime, Text, Boolean, Float, HoursMinutes };

enum TColumnID : std::int32_t {
    colFlightID = 0,
    colAircraftID = 1,
    colHOCID = 2,
    colFlightCategoryID = 3,
    colAircraftCategoryID = 4,
    colDate = 5,
    colOffBlocks = 6,
    colOnBlocks = 7,
    colAircraftReg = 8,
    colAircraftICAOType = 9,
    colFrom = 10,
    colTo = 11,
    colP1 = 12,
    colP2 = 13,
    colHOC = 14,
    colACTMultiCrew = 15,
    colACTMultiEngine = 16,
    colACTComplex = 17,
    colACTTaildragger = 18,
    colACTRetractable = 19,
    colACTtypeDescription = 20,
    colACTEngineType = 21,
    colACTMTOM = 22,
    colACTCategory = 23,
    colDurationTotal = 24,
    colDurationDay = 25,
    colDurationNight = 26,
    colDurationIFR = 27,
    colDurationTotalHM = 28,
    colDurationDayHM = 29,
    colDurationNightHM = 30,
    colDurationIFRHM = 31,
    colUser1 = 32, // to colUser1 + 3
    colUser1HM = 36, // to colUser1HM + 3
    colDayTakeoffs = 40,
    colNightTakeoffs = 41,
    colApp1 = 42,
    colApp2 = 43,
    colDayLandings = 44,
    colNightLandings = 45,
    colFlightCategory = 46,
    colRemarks = 47,
    colYear = 48,
    colMonth = 49,
    colHasAttachment = 50,
    colGC_Distance_NM = 51,
    colAutoland = 52,
    colDeparture_IATA = 53,
    colDestination_IATA = 54,
    colUser1Float = 55, // to colUser1Float + 3
    colUser1Bool = 59,  // to colUser1Bool + 3
    colUser1Int = 63,   // to colUser1Int + 3
    colApp1Count = 67,
    colApp2Count = 68,
};

inline constexpr int kColumnCount = 69;

struct TColumnInfo {
    TColumnID Id;
    std::string_view Suffix; // the grid column is "GridLogbookFlights" + suffix
    TColumnValueType Type;
};

// Every column, indexed by its identifier.
const std::array<TColumnInfo, kColumnCount>& FlightsGridColumns();

} // namespace skylore
