// What the reports read from a log: the flights in a date range with the
// sums of those before it, the simulator sessions as trainee, and the
// pilot's name and licence number. Shared by the program and skylore-cli.
#pragma once

#include "LogbookData.h"
#include "LogbookReport.h"
#include "MemTables.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace skylore::reports {

// Whole days, both included; an open end has no limit.
struct TDateRange {
    std::optional<double> From, To;
    bool Contains(double date) const;
    bool Before(double date) const; // dated before From
};

// "All Records" without limits; otherwise the dates, such as
// "Dates 2024-01-01 to 2024-06-30", "Dates from 2024-01-01", "Dates up to 2024-06-30".
QString RangeFilterText(const TDateRange& range);

// The logbook lines of `shown` (the flights the grid shows, in any order)
// dated within `range`; the sums of those dated before its start go to
// `carried`, so that page 1 brings them forward.
void CollectLogbookFlights(const std::vector<const TFlight*>& shown, const TDateRange& range,
                           std::vector<TLogbookLine>& lines, TLogbookSums& carried);

struct TSimSessionRecord {
    std::int32_t Id = 0;
    double Date = 0, TimeIn = 0;
    QString SimulatorCode, SimulatorType;
    double Duration = 0, DurationHM = 0;
    QString Practice, Remarks;
};

// The sessions as trainee in date and time order, each with its simulator's
// code and aircraft type (empty when the simulator or the type is gone).
std::vector<TSimSessionRecord> ReadSimSessions(TRowSource& sessions, TRowSource& simulators,
                                               TMTableAircraftTypes& types);

// The sessions within `range` as logbook lines (EASA layout); those before
// it are added to `carried`.
void CollectLogbookSessions(const std::vector<TSimSessionRecord>& sessions, const TDateRange& range,
                            std::vector<TLogbookLine>& lines, TLogbookSums& carried);

struct TPilotIdentity {
    QString Name, LicenceNumber;
};
TPilotIdentity ReadPilotIdentity(TRowSource& personalDetails);

// Everything the logbook is made from, read by the program from its grid and
// data module and by skylore-cli from a log file.
struct TLogbookInputs {
    std::vector<const TFlight*> Flights; // the flights the grid shows (all, from the command line)
    std::vector<TSimSessionRecord> Sessions;
    TPilotIdentity Pilot;
    QString GridFilterText; // empty when the grid is not filtered
};

// The logbook of `inputs` within `range`, with `options`' layout, paper,
// time form and lines per page; its pilot, filter text and carried sums are
// filled in here. Null with `refusal` set when no line is in the range.
std::unique_ptr<TLogbookReport> MakeLogbookReport(const TLogbookInputs& inputs, const TDateRange& range,
                                                  TLogbookOptions options, QString* refusal);

} // namespace skylore::reports
