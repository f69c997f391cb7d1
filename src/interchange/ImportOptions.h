// What the user chooses on the import window: which column of the file
// fills which flight field, the date format, the time mode, the date range
// and where the operating capacity comes from.
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace skylore {

// The targets of the window's column lists, in the order of its tabs.
enum TImportTarget : int {
    itAircraftType = 0,
    itRegistration,
    itPilotInCommand,
    itCoPilot,
    itDeparture,
    itDestination,
    itDayLandings,
    itNightLandings,
    itPrecisionApproaches,
    itNonPrecisionApproaches,
    itRemarks,
    itDayTakeOffs,
    itNightTakeOffs,
    itFlightCategory,
    itAutoLand,
    itDate,
    itOffBlocks,
    itOnBlocks,
    itDuration,
    itDay,
    itNight,
    itIFR,
    itCapacity,
    kImportTargetCount
};

// The captions of the targets without their colon ("Aircraft Type"); the
// capacity column is "Operating capacity".
extern const char* const kImportTargetNames[kImportTargetCount];

// The sixteen user-defined flight fields, in the order User1..User4,
// User1Bool.., User1Int.., User1Double...
inline constexpr int kOwnFieldCount = 16;
extern const char* const kOwnFieldNames[kOwnFieldCount];

// The sub-tabs of the capacity deduction, six lists each.
enum TCapacityList : int { clPilotInCommand = 0, clCoPilot, clDual, clInstructor, clP1UnderSupervision };
inline constexpr int kCapacityListCount = 5;
inline constexpr int kCapacityColumnsPerList = 6;
extern const char* const kCapacityListNames[kCapacityListCount];

enum class TDateFormat : int { None = -1, DdMmYy = 0, DdMmYyyy, MmDdYy, MmDdYyyy, YyMmDd, YyyyMmDd };
inline constexpr int kDateFormatCount = 6;
// "dd-mm-yy", "dd-mm-yyyy", "mm-dd-yy", "mm-dd-yyyy", "yy-mm-dd", "yyyy-mm-dd".
extern const char* const kDateFormatNames[kDateFormatCount];

enum class TTimeMode { Calculate, Durations, Combined };

struct TImportOptions {
    // Column positions counted from 0; -1 for unassigned.
    std::array<int, kImportTargetCount> Columns;
    std::array<int, kOwnFieldCount> OwnFields;
    std::array<std::array<int, kCapacityColumnsPerList>, kCapacityListCount> CapacityColumns;
    TDateFormat DateFormat = TDateFormat::None;
    TTimeMode TimeMode = TTimeMode::Calculate;
    bool CalculateTakeOffsAndLandings = false;
    std::optional<double> SkipBefore, SkipAfter; // inclusive limits (day serials)
    bool CapacityFromColumn = true;

    TImportOptions() {
        Columns.fill(-1);
        OwnFields.fill(-1);
        for (auto& list : CapacityColumns)
            list.fill(-1);
    }
    bool Assigned(TImportTarget target) const { return Columns[target] >= 0; }
};

} // namespace skylore
