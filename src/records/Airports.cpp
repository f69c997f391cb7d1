#include "Airports.h"

#include "AirportLookup.h"
#include "RecordsMessages.h"
#include "TimeCalc.h"
#include "TimeHelpers.h"

#include <cmath>

namespace skylore {

std::optional<TSearchProblem> SearchLocation(TAirportLookup& lookup, const QString& code, const QString& name) {
    if (code.size() == 3) {
        if (lookup.LocateAirportIATA(code))
            return std::nullopt;
        return TSearchProblem{QString::fromUtf8(recmsg::CannotFindIATA) + code, false};
    }
    if (code.size() == 4) {
        if (lookup.LocateAirportICAO(code))
            return std::nullopt;
        return TSearchProblem{QString::fromUtf8(recmsg::CannotFindICAO) + code, false};
    }
    if (!name.isEmpty()) {
        if (lookup.LocateAirportName(name))
            return std::nullopt;
        return TSearchProblem{QString::fromUtf8(recmsg::CannotFindName) + name, true};
    }
    return TSearchProblem{QString::fromUtf8(recmsg::EnterCode), false};
}

namespace {

QString HoursMinutes(double dateTime) {
    // The clock time of day cut to whole minutes, as a clock shows it.
    const double fraction = dateTime - std::floor(dateTime);
    const double minutes = std::floor(fraction * 1440.0 + 1e-7);
    return QString::fromStdString(FormatHoursMinutes(std::fmod(minutes, 1440.0) / 1440.0));
}

} // namespace

TDaylightTexts DaylightTexts(TTimeCalc& calc, std::optional<double> lat, std::optional<double> lon, double date) {
    TDaylightTexts out{QStringLiteral("N/A"), QStringLiteral("N/A"), QString(), QString()};
    const TNightDefinition rule = calc.NightDefinition();
    if (rule == TNightDefinition::CivilTwilight)
        out.CivilDawn = out.CivilDusk = QStringLiteral("N/A");
    calc.SetDate(date);
    if (!lat || !lon)
        return out;
    calc.SetLat1(*lat);
    calc.SetLon1(*lon);
    // Sunrise and sunset always; civil dawn and dusk beside them when that
    // rule is in force.
    const auto events = [&](QString& first, QString& second) {
        if (calc.NeverRisesPos1() || calc.NeverSetsPos1()) {
            first = second = QStringLiteral("Never");
        } else {
            first = HoursMinutes(calc.SunrisePos1());
            second = HoursMinutes(calc.SunsetPos1());
        }
    };
    calc.SetNightDefinition(TNightDefinition::Offset);
    events(out.Sunrise, out.Sunset);
    if (rule == TNightDefinition::CivilTwilight) {
        calc.SetNightDefinition(TNightDefinition::CivilTwilight);
        events(out.CivilDawn, out.CivilDusk);
    }
    calc.SetNightDefinition(rule);
    return out;
}

} // namespace skylore
