// "Recalculate Times": duration and day and night time of every stored
// flight worked out again from its block times and airports, with the
// current decimal places and daylight window.
#pragma once

#include "DaylightSettings.h"

namespace skylore {

class Prompt;
class TDataModule1;
class TTimeCalc;
struct TSettings;

struct TRecalculation {
    bool Succeeded = false;
    bool Cancelled = false;
    int Changed = 0; // flights of which one of the six fields got a new value
    int Total = 0;
};

// Runs over every flight in one transaction:
//  - with both block times (00:00 and 00:00 count as none) the flight gets
//    Duration and DurationHM from the calculator;
//  - when moreover its date is set and both its airports are found with a
//    position, DuringDay, DuringNight and their clock values too.
// Each flight is judged by its own airports only. Nothing else changes (no
// capacity correction, IFR, user field, count or distance); a flight whose
// six values are unchanged is not written. Progress and cancel go through
// `prompt`; a failure is reported there, and a failure or a cancel leaves
// every flight (in the file and in MTFlights) as it was. The table's
// position, its controls and SuppressGridRefresh are restored in any case.
TRecalculation RecalculateAllFlights(TDataModule1& dm, TTimeCalc& calc, const TSettings& settings, Prompt& prompt);

} // namespace skylore
