#include "LogbookData.h"

#include "MemTables.h"
#include "Settings.h"

#include <algorithm>
#include <cmath>

namespace skylore::reports {

TLogbookLine LogbookLineFromFlight(const TFlight& flight) {
    TLogbookLine line;
    line.Id = flight.ID;
    line.Date = flight.Date_Of_Flight;
    line.OffBlocks = flight.Off_Blocks;
    line.OnBlocks = flight.On_Blocks;
    line.Departure = flight.Departure;
    line.Destination = flight.Destination;
    line.Remarks = flight.Remarks.isNull() ? QString() : flight.Remarks.toString();
    if (flight.P1)
        line.PilotInCommand = flight.P1->Name;
    if (flight.Aircraft) {
        line.Registration = flight.Aircraft->Aircraft_Registration;
        if (const TAircraftType* type = flight.Aircraft->AircraftType) {
            line.Type = type->Aircraft_ICAO_Type;
            const bool glider = type->EngineType.compare(QLatin1String("Glider"), Qt::CaseInsensitive) == 0;
            line.MultiPilot = type->Multicrew;
            line.MultiEngine = !type->Multicrew && type->MultiEngine;
            line.SingleEngine = !type->Multicrew && !type->MultiEngine && !glider;
        }
    }
    line.DayLandings = flight.DayLandings;
    line.NightLandings = flight.NightLandings;
    line.Decimal[ltTotal] = flight.Duration;
    line.Clock[ltTotal] = flight.DurationHM;
    line.Decimal[ltNight] = flight.DuringNight;
    line.Clock[ltNight] = flight.DuringNightHM;
    line.Decimal[ltIfr] = flight.INS;
    line.Clock[ltIfr] = flight.INSHM;
    line.Present[ltTotal] = line.Present[ltNight] = line.Present[ltIfr] = true;
    // Each function the capacity logs gets the whole duration; the flags are
    // independent, so a PIC instructor flight counts in both columns.
    if (const THOC* hoc = flight.Hoc) {
        const std::array<std::pair<bool, TLogbookTime>, 4> functions{{{hoc->LOGASPIC, ltPic},
                                                                      {hoc->LOGASCOPILOT, ltCopilot},
                                                                      {hoc->LOGASDUAL, ltDual},
                                                                      {hoc->LOGASINSTRUCTOR, ltInstructor}}};
        for (const auto& [logged, column] : functions)
            if (logged) {
                line.Present[column] = true;
                line.Decimal[column] = flight.Duration;
                line.Clock[column] = flight.DurationHM;
            }
    }
    return line;
}

TLogbookLine LogbookLineFromSession(std::int32_t id, double date, double timeIn, const QString& simulatorType,
                                    double durationDecimal, double durationClock, const QString& practice) {
    TLogbookLine line;
    line.Session = true;
    line.Id = id;
    line.Date = date;
    line.OffBlocks = timeIn;
    line.FstdType = simulatorType;
    line.FstdDecimal = durationDecimal;
    line.FstdClock = durationClock;
    line.Remarks = practice;
    return line;
}

void SortLogbookLines(std::vector<TLogbookLine>& lines) {
    std::stable_sort(lines.begin(), lines.end(), [](const TLogbookLine& a, const TLogbookLine& b) {
        const double da = std::floor(a.Date), db = std::floor(b.Date);
        if (da != db)
            return da < db;
        if (a.Session != b.Session)
            return b.Session;
        if (a.OffBlocks != b.OffBlocks)
            return a.OffBlocks < b.OffBlocks;
        return a.Id < b.Id;
    });
}

void TLogbookSums::Add(const TLogbookLine& line) {
    if (line.Session) {
        FstdDecimal += line.FstdDecimal;
        FstdClock += line.FstdClock;
        return;
    }
    for (int c = 0; c < ltCount; ++c)
        if (line.Present[static_cast<std::size_t>(c)]) {
            Decimal[static_cast<std::size_t>(c)] += line.Decimal[static_cast<std::size_t>(c)];
            Clock[static_cast<std::size_t>(c)] += line.Clock[static_cast<std::size_t>(c)];
        }
    DayLandings += line.DayLandings;
    NightLandings += line.NightLandings;
    const std::array<bool, 3> classes{line.SingleEngine, line.MultiEngine, line.MultiPilot};
    for (std::size_t c = 0; c < 3; ++c)
        if (classes[c]) {
            ClassDecimal[c] += line.Decimal[ltTotal];
            ClassClock[c] += line.Clock[ltTotal];
        }
}

TLogbookSums& TLogbookSums::operator+=(const TLogbookSums& other) {
    for (std::size_t c = 0; c < ltCount; ++c) {
        Decimal[c] += other.Decimal[c];
        Clock[c] += other.Clock[c];
    }
    for (std::size_t c = 0; c < 3; ++c) {
        ClassDecimal[c] += other.ClassDecimal[c];
        ClassClock[c] += other.ClassClock[c];
    }
    DayLandings += other.DayLandings;
    NightLandings += other.NightLandings;
    FstdDecimal += other.FstdDecimal;
    FstdClock += other.FstdClock;
    return *this;
}

std::vector<TLogbookPage> PaginateLogbook(const std::vector<TLogbookLine>& lines, int linesPerPage,
                                          const TLogbookSums& carried) {
    std::vector<TLogbookPage> pages;
    TLogbookSums running = carried;
    for (const TPageSpan& span : PaginateFixed(lines.size(), linesPerPage)) {
        TLogbookPage page;
        page.Lines = span;
        for (std::size_t i = span.First; i < span.First + span.Count; ++i)
            page.ThisPage.Add(lines[i]);
        page.BroughtForward = running;
        running += page.ThisPage;
        page.Totals = running;
        pages.push_back(std::move(page));
    }
    return pages;
}

QString NightRuleText(const TSettings& settings) {
    if (settings.NightDefinition == 1)
        return QStringLiteral("Night: civil twilight");
    const int before = settings.DayMinutesBeforeSunrise, after = settings.DayMinutesAfterSunset;
    if (before == after)
        return QStringLiteral("Night: sunrise/sunset \u00B1%1 min").arg(before);
    return QStringLiteral("Night: sunrise \u2212%1 min/sunset +%2 min").arg(before).arg(after);
}

} // namespace skylore::reports
