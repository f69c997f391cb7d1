#include "ReportSources.h"

#include "MemTables.h"
#include "LogbookReport.h"
#include "ReportFormats.h"
#include "ReportMessages.h"
#include "RowSource.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace skylore::reports {

bool TDateRange::Contains(double date) const {
    const double day = std::floor(date);
    return (!From || day >= std::floor(*From)) && (!To || day <= std::floor(*To));
}

bool TDateRange::Before(double date) const { return From && std::floor(date) < std::floor(*From); }

QString RangeFilterText(const TDateRange& range) {
    if (range.From && range.To)
        return QStringLiteral("Dates %1 to %2").arg(ShortDateText(*range.From), ShortDateText(*range.To));
    if (range.From)
        return QStringLiteral("Dates from %1").arg(ShortDateText(*range.From));
    if (range.To)
        return QStringLiteral("Dates up to %1").arg(ShortDateText(*range.To));
    return QStringLiteral("All Records");
}

void CollectLogbookFlights(const std::vector<const TFlight*>& shown, const TDateRange& range,
                           std::vector<TLogbookLine>& lines, TLogbookSums& carried) {
    std::vector<TLogbookLine> before;
    for (const TFlight* flight : shown) {
        if (range.Contains(flight->Date_Of_Flight))
            lines.push_back(LogbookLineFromFlight(*flight));
        else if (range.Before(flight->Date_Of_Flight))
            before.push_back(LogbookLineFromFlight(*flight));
    }
    // Summed in logbook order, as the pages before would have summed them.
    SortLogbookLines(before);
    for (const TLogbookLine& line : before)
        carried.Add(line);
    SortLogbookLines(lines);
}

std::vector<TSimSessionRecord> ReadSimSessions(TRowSource& sessions, TRowSource& simulators,
                                               TMTableAircraftTypes& types) {
    struct TSim {
        QString Code;
        std::int32_t TypeId = 0;
    };
    std::map<std::int32_t, TSim> sims;
    for (simulators.First(); !simulators.Eof(); simulators.Next())
        sims[simulators.AsInteger("Simulator_ID")] = {simulators.AsString("Simulator_Code"),
                                                      simulators.AsInteger("Simulator_Aircraft_Type_ID")};
    std::vector<TSimSessionRecord> result;
    for (sessions.First(); !sessions.Eof(); sessions.Next()) {
        TSimSessionRecord r;
        r.Id = sessions.AsInteger("Sim_Session_ID");
        r.Date = sessions.AsDateTime("Sim_Session_Date");
        r.TimeIn = sessions.AsDateTime("Time_in");
        r.Duration = sessions.AsFloat("Sim_Session_Duration");
        r.DurationHM = sessions.AsDateTime("Sim_Session_Duration_HM");
        r.Practice = sessions.AsString("Sim_Session_Practice");
        r.Remarks = sessions.AsString("Sim_Session_Remarks");
        const auto sim = sims.find(sessions.AsInteger("Sim_Session_Simulator_ID"));
        if (sim != sims.end()) {
            r.SimulatorCode = sim->second.Code;
            if (const TAircraftType* type = types.Find(sim->second.TypeId))
                r.SimulatorType = type->Aircraft_ICAO_Type;
        }
        result.push_back(std::move(r));
    }
    std::stable_sort(result.begin(), result.end(), [](const TSimSessionRecord& a, const TSimSessionRecord& b) {
        const double da = std::floor(a.Date), db = std::floor(b.Date);
        if (da != db)
            return da < db;
        if (a.TimeIn != b.TimeIn)
            return a.TimeIn < b.TimeIn;
        return a.Id < b.Id;
    });
    return result;
}

void CollectLogbookSessions(const std::vector<TSimSessionRecord>& sessions, const TDateRange& range,
                            std::vector<TLogbookLine>& lines, TLogbookSums& carried) {
    for (const TSimSessionRecord& s : sessions) {
        TLogbookLine line = LogbookLineFromSession(s.Id, s.Date, s.TimeIn, s.SimulatorType, s.Duration,
                                                   s.DurationHM, s.Practice);
        if (range.Contains(s.Date))
            lines.push_back(std::move(line));
        else if (range.Before(s.Date))
            carried.Add(line);
    }
    SortLogbookLines(lines);
}

TPilotIdentity ReadPilotIdentity(TRowSource& personalDetails) {
    TPilotIdentity identity;
    personalDetails.First();
    if (!personalDetails.Eof()) {
        identity.Name = personalDetails.AsString("Name").trimmed();
        identity.LicenceNumber = personalDetails.AsString("LicenceNumber").trimmed();
    }
    return identity;
}

std::unique_ptr<TLogbookReport> MakeLogbookReport(const TLogbookInputs& inputs, const TDateRange& range,
                                                  TLogbookOptions options, QString* refusal) {
    std::vector<TLogbookLine> lines;
    options.Carried = {};
    CollectLogbookFlights(inputs.Flights, range, lines, options.Carried);
    if (options.Easa)
        CollectLogbookSessions(inputs.Sessions, range, lines, options.Carried);
    if (lines.empty()) {
        if (refusal)
            *refusal = QString::fromUtf8(msg::NoFlights);
        return nullptr;
    }
    options.PilotName = inputs.Pilot.Name;
    options.LicenceNumber = inputs.Pilot.LicenceNumber;
    const bool dated = range.From || range.To;
    if (inputs.GridFilterText.isEmpty())
        options.FilterText = RangeFilterText(range);
    else
        options.FilterText = dated ? inputs.GridFilterText + QStringLiteral("; ") + RangeFilterText(range)
                                   : inputs.GridFilterText;
    return std::make_unique<TLogbookReport>(std::move(lines), std::move(options));
}

} // namespace skylore::reports
