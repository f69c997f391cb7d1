#include "TimeFieldHandling.h"

#include "Settings.h"
#include "TimeCalc.h"
#include "TimeHelpers.h"
#include "udbUdbTable.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace skylore {

std::vector<TTimeFieldRule> ReadTimeFieldHandling(udb::TUdbTable& table) {
    std::vector<TTimeFieldRule> rules;
    udb::TField& copyFrom = table.FieldByName("copyTimeFrom");
    udb::TField& correction = table.FieldByName("applyHocCorrection");
    for (table.First(); !table.Eof() && rules.size() < kTimeFieldCount; table.Next())
        rules.push_back({copyFrom.AsInteger(), correction.AsBoolean()});
    return rules;
}

TTimeFieldRule TimeFieldRule(const std::vector<TTimeFieldRule>& rules, int index) {
    if (rules.empty())
        return {};
    return rules[std::min<std::size_t>(static_cast<std::size_t>(index), rules.size() - 1)];
}

TIFRTime IFRTime(TTimeCalc& calc, const TSettings& s) {
    TIFRTime ifr;
    TTimeValue& p = ifr.Plain;
    if (s.IFRToDurationByRatio) {
        p.Decimal = RoundToDigits(s.StoreDecimalDigits, calc.Duration() * s.IFRToDurationRatio);
        p.HM = calc.DurationHM() * s.IFRToDurationRatio;
    }
    if (s.IFRToDurationByFixedAmount) {
        p.Decimal = RoundToDigits(s.StoreDecimalDigits, calc.Duration() - s.IFRToDurationAmountDecimalHours);
        p.HM = calc.DurationHM() - s.IFRToDurationAmountMinutes / 1440.0;
        if (p.Decimal < 0)
            p.Decimal = 0;
    }
    const double m = calc.TimeCorrectionMinutesToSubtract();
    const double f = calc.TimeCorrectionFactor();
    ifr.Corrected = {(p.Decimal - m / 60.0) * f, (p.HM - m / 1440.0) * f};
    return ifr;
}

namespace {

// Whether the sun is up, by the calculator's daylight window, at the
// destination when the flight lands: a landing earlier in the day than the
// take-off is on the next date.
bool LandingByDay(TTimeCalc& calc) {
    const double t1 = calc.Time1() - std::floor(calc.Time1());
    const double t2 = calc.Time2() - std::floor(calc.Time2());
    if (t2 >= t1)
        return calc.DayPos2Time2();
    try {
        return calc.IsDaylight(calc.Lat2(), calc.Lon2(), calc.Date(), t2 + 1.0);
    } catch (...) {
        return false;
    }
}

} // namespace

void ApplyTimeFieldHandling(TFlightFields& f, const std::vector<TTimeFieldRule>& rules, const TSettings& settings,
                            bool logAsInstrumentTime) {
    TTimeCalc& calc = *f.Calc;
    const bool dayNightKnown = f.DepartureEnd.Known() && f.DestinationEnd.Known();
    const TIFRTime ifr = IFRTime(calc, settings);
    const TTimeValue sources[2][5] = {
        {{}, {calc.Duration(), calc.DurationHM()}, {calc.Day(), calc.DayHM()}, {calc.Night(), calc.NightHM()},
         ifr.Plain},
        {{},
         {calc.CorrectedDuration(), calc.CorrectedDurationHM()},
         {calc.CorrectedDay(), calc.CorrectedDayHM()},
         {calc.CorrectedNight(), calc.CorrectedNightHM()},
         ifr.Corrected}};
    for (int i = 0; i < kTimeFieldCount; ++i) {
        const TTimeFieldRule rule = TimeFieldRule(rules, i);
        const int k = rule.CopyTimeFrom;
        if (k < 1 || k > 4)
            continue;
        if (i == tfINS && !logAsInstrumentTime)
            continue;
        if ((k == 2 || k == 3) && !dayNightKnown)
            continue;
        const TTimeValue& v = sources[rule.ApplyHocCorrection ? 1 : 0][k];
        f.Times[i] = {std::max(0.0, v.Decimal), std::max(0.0, v.HM)};
    }
    if (f.DepartureEnd.Known())
        f.TakeOffByDay = calc.DayPos1Time1();
    if (f.DestinationEnd.Known())
        f.LandingByDay = LandingByDay(calc);
}

namespace {

// One side of the rule: the count of the side the event belongs to gets one
// when it has none, and the other side gives one up.
void Adjust(bool byDay, std::int32_t& day, std::int32_t& night) {
    std::int32_t& gets = byDay ? day : night;
    std::int32_t& gives = byDay ? night : day;
    if (gets != 0)
        return;
    gets = 1;
    gives = gives <= 1 ? 0 : gives - 1;
}

} // namespace

void AdjustTakeOffsLandings(TFlightFields& f, bool isNewFlight) {
    if (f.DepartureEnd.Known() && (isNewFlight || f.DayTakeOffs != 0 || f.NightTakeOffs != 0))
        Adjust(f.TakeOffByDay, f.DayTakeOffs, f.NightTakeOffs);
    if (f.DestinationEnd.Known() && (isNewFlight || f.DayLandings != 0 || f.NightLandings != 0))
        Adjust(f.LandingByDay, f.DayLandings, f.NightLandings);
}

bool IsHomebase(const QString& homebaseSetting, const QString& identifier) {
    const QString id = identifier.trimmed();
    if (id.isEmpty())
        return false;
    const QStringList codes = homebaseSetting.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return std::any_of(codes.begin(), codes.end(),
                       [&](const QString& code) { return code.compare(id, Qt::CaseInsensitive) == 0; });
}

} // namespace skylore
