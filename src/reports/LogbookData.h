// The lines of the pilot logbook: each flight's printed values computed in
// one place from its memory record, the EASA layout's simulator sessions,
// the order of the lines, their sums and their pages.
#pragma once

#include "Paginator.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace skylore {
class TFlight;
struct TSettings;
} // namespace skylore

namespace skylore::reports {

// The summed time columns: total, night, IFR and the four pilot functions.
enum TLogbookTime { ltTotal, ltNight, ltIfr, ltPic, ltCopilot, ltDual, ltInstructor, ltCount };

struct TLogbookLine {
    bool Session = false; // an FSTD session (EASA layout only)
    std::int32_t Id = 0;
    double Date = 0, OffBlocks = 0, OnBlocks = 0;
    QString Departure, Destination, Type, Registration, PilotInCommand, Remarks;
    // The marks: single-pilot single-engine (not gliders), single-pilot
    // multi-engine, multi-pilot. All false for an aircraft without a type.
    bool SingleEngine = false, MultiEngine = false, MultiPilot = false;
    std::int32_t DayLandings = 0, NightLandings = 0;
    // Decimal hours and clock values (days); a function column the
    // capacity does not log is not present and prints empty.
    std::array<double, ltCount> Decimal{}, Clock{};
    std::array<bool, ltCount> Present{};
    // A session's simulator type and duration.
    QString FstdType;
    double FstdDecimal = 0, FstdClock = 0;
};

TLogbookLine LogbookLineFromFlight(const TFlight& flight);
TLogbookLine LogbookLineFromSession(std::int32_t id, double date, double timeIn, const QString& simulatorType,
                                    double durationDecimal, double durationClock, const QString& practice);

// Date, then off-blocks time, then id; a day's sessions after its flights.
void SortLogbookLines(std::vector<TLogbookLine>& lines);

struct TLogbookSums {
    std::array<double, ltCount> Decimal{}, Clock{};
    std::int64_t DayLandings = 0, NightLandings = 0;
    // EASA: the total time in the single-pilot SE, ME and multi-pilot columns.
    std::array<double, 3> ClassDecimal{}, ClassClock{};
    double FstdDecimal = 0, FstdClock = 0;

    void Add(const TLogbookLine& line);
    TLogbookSums& operator+=(const TLogbookSums& other);
};

struct TLogbookPage {
    TPageSpan Lines;
    TLogbookSums ThisPage, BroughtForward, Totals;
};

// Pages of `linesPerPage` lines; page 1 brings forward `carried`.
std::vector<TLogbookPage> PaginateLogbook(const std::vector<TLogbookLine>& lines, int linesPerPage,
                                          const TLogbookSums& carried);

// The night rule the night column follows, for the page header:
// "Night: civil twilight" or "Night: sunrise/sunset ±N min".
QString NightRuleText(const TSettings& settings);

} // namespace skylore::reports
