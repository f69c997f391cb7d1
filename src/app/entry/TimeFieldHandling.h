// The rules that fill a flight's time fields from the calculator, the IFR
// time, the take-off and landing counts, and the home-base test.
//
// Every rule here works on the working copy of one flight and the
// calculator it was fed; nothing is read from or written to the log.
#pragma once

#include "FlightFields.h"

#include <QString>

#include <vector>

namespace udb {
class TUdbTable;
}

namespace skylore {

struct TSettings;

// One row of the table timeFieldHandling: where a time field takes its
// value from (0 nothing, 1 duration, 2 day part, 3 night part, 4 IFR time)
// and whether the operating capacity's correction applies.
struct TTimeFieldRule {
    int CopyTimeFrom = 0;
    bool ApplyHocCorrection = false;
    bool operator==(const TTimeFieldRule&) const = default;
};

// The rows of timeFieldHandling in the table's current (index) order. The
// n-th row governs the n-th time field; with fewer than eight rows the last
// one governs the rest (an empty table: every field is left alone).
std::vector<TTimeFieldRule> ReadTimeFieldHandling(udb::TUdbTable& table);
// The rule of the time field at `index` by that positional reading.
TTimeFieldRule TimeFieldRule(const std::vector<TTimeFieldRule>& rules, int index);

// The IFR time of the flight as the settings define it, before (Plain) and
// after (Corrected) the capacity's correction. A ratio and a fixed amount
// both start from the calculator's fresh duration.
struct TIFRTime {
    TTimeValue Plain;
    TTimeValue Corrected;
};
TIFRTime IFRTime(TTimeCalc& calc, const TSettings& settings);

// Fills the time fields of `f` from its calculator as the rules say and
// records whether take-off and landing were by day.
//  - The INS row applies only when `logAsInstrumentTime` (the aircraft's
//    type logs all its time as instrument time); otherwise INS keeps its value.
//  - While an end of the route has no known position the day and night
//    parts cannot be worked out: fields fed by them keep their values, and
//    that end's day mark is left as it was.
//  - No time field becomes negative: a rule that would give less than 0 gives 0.
//  - A landing after midnight is judged on the landing date.
void ApplyTimeFieldHandling(TFlightFields& f, const std::vector<TTimeFieldRule>& rules, const TSettings& settings,
                            bool logAsInstrumentTime);

// Gives a take-off (and a landing) to the day or night count the day marks
// ask for, taking it from the other count. A new flight always gets one; an
// existing flight logged without take-offs (or landings) keeps none. An end
// without a known position leaves its counts as they are.
void AdjustTakeOffsLandings(TFlightFields& f, bool isNewFlight);

// Whether the airport identifier is one of the home bases: the setting holds
// codes separated by spaces, and the identifier must equal one of them
// (letter case ignored). An empty identifier is never the home base.
bool IsHomebase(const QString& homebaseSetting, const QString& identifier);

} // namespace skylore
