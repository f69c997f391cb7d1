#include "CalcCommand.h"

#include "CliArgs.h"
#include "JsonWriter.h"
#include "TimeCalc.h"
#include "TimeHelpers.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <ostream>
#include <regex>

namespace skylore::cli {

namespace {

double ParseDate(const std::string& text) {
    static const std::regex pattern(R"((\d{4})-(\d{2})-(\d{2}))");
    std::smatch m;
    if (std::regex_match(text, m, pattern)) {
        const int y = std::stoi(m[1]), mo = std::stoi(m[2]), d = std::stoi(m[3]);
        if (IsValidDate(y, mo, d))
            return EncodeDate(y, mo, d);
    }
    throw UsageError("--date must be a calendar date YYYY-MM-DD, not \"" + text + "\"");
}

double ParseClock(const std::string& flag, const std::string& text) {
    static const std::regex pattern(R"((\d{1,2}):(\d{2}))");
    std::smatch m;
    if (std::regex_match(text, m, pattern)) {
        const int h = std::stoi(m[1]), mi = std::stoi(m[2]);
        if (h < 24 && mi < 60)
            return EncodeTime(h, mi);
    }
    throw UsageError("--" + flag + " must be a time of day HH:MM, not \"" + text + "\"");
}

struct LatLon {
    double lat, lon; // radians
};

LatLon ParsePosition(const std::string& flag, const std::string& text) {
    const auto comma = text.find(',');
    if (comma == std::string::npos)
        throw UsageError("--" + flag + " must be LAT,LON in decimal degrees, not \"" + text + "\"");
    const double lat = ParseDouble(text.substr(0, comma), "the latitude of --" + flag);
    const double lon = ParseDouble(text.substr(comma + 1), "the longitude of --" + flag);
    if (lat < -90 || lat > 90)
        throw UsageError("the latitude of --" + flag + " must lie between -90 and 90");
    if (lon < -180 || lon > 180)
        throw UsageError("the longitude of --" + flag + " must lie between -180 and 180");
    constexpr double kDeg = std::numbers::pi / 180.0;
    return {lat * kDeg, lon * kDeg};
}

// "YYYY-MM-DDTHH:MM:SS" in UTC to the nearest second, or null for 0.
void WriteInstant(JsonWriter& json, const char* key, double value) {
    if (value == 0 || !std::isfinite(value)) {
        json.Null(key);
        return;
    }
    double day = std::floor(value);
    auto seconds = static_cast<long long>(std::llround((value - day) * 86400.0));
    if (seconds >= 86400) {
        seconds -= 86400;
        day += 1;
    }
    const CalendarDate c = DecodeDate(day);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02lld:%02lld:%02lld", c.year, c.month, c.day, seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
    json.String(key, buf);
}

} // namespace

TNightDefinition ParseNightDefinition(const std::string& text) {
    if (text == "offset")
        return TNightDefinition::Offset;
    if (text == "civil")
        return TNightDefinition::CivilTwilight;
    throw UsageError("--night must be offset or civil, not \"" + text + "\"");
}

int RunCalc(const std::vector<std::string>& args, std::ostream& out) {
    const CliArgs a(args, {"date", "off", "on", "dep", "dest", "before-sunrise", "after-sunset", "digits",
                           "minutes-to-subtract", "factor", "night"});
    if (!a.Positional().empty())
        throw UsageError("unexpected argument \"" + a.Positional().front() + "\"");

    const double date = ParseDate(a.Required("date"));
    const double off = ParseClock("off", a.Required("off"));
    const double on = ParseClock("on", a.Required("on"));
    const LatLon dep = ParsePosition("dep", a.Required("dep"));
    const LatLon dest = ParsePosition("dest", a.Required("dest"));
    const TNightDefinition night = ParseNightDefinition(a.Get("night").value_or("offset"));
    if (night == TNightDefinition::CivilTwilight && (a.Get("before-sunrise") || a.Get("after-sunset")))
        throw UsageError("--before-sunrise and --after-sunset do not apply with --night civil");
    const int before = ParseInt(a.Get("before-sunrise").value_or("30"), "--before-sunrise");
    const int after = ParseInt(a.Get("after-sunset").value_or("30"), "--after-sunset");
    const int digits = ParseInt(a.Get("digits").value_or("1"), "--digits");
    const int subtract = ParseInt(a.Get("minutes-to-subtract").value_or("0"), "--minutes-to-subtract");
    const double factor = ParseDouble(a.Get("factor").value_or("1.0"), "--factor");

    // The order in which the flight form fills a fresh calculator.
    TTimeCalc calc;
    calc.SetDayStartsBeforeSR(before);
    calc.SetDayEndsAfterSS(after);
    calc.SetNightDefinition(night);
    calc.SetDecimalDigits(digits);
    calc.SetTimeCorrectionFactor(factor);
    calc.SetTimeCorrectionMinutesToSubtract(subtract);
    calc.SetDate(date);
    calc.SetLat1(dep.lat);
    calc.SetLon1(dep.lon);
    calc.SetLat2(dest.lat);
    calc.SetLon2(dest.lon);
    calc.SetTime1(off);
    calc.SetTime2(on);

    JsonWriter json(out);
    json.Number("Duration", calc.Duration());
    json.String("DurationHM", FormatHoursMinutes(calc.DurationHM()));
    json.Number("Day", calc.Day());
    json.String("DayHM", FormatHoursMinutes(calc.DayHM()));
    json.Number("Night", calc.Night());
    json.String("NightHM", FormatHoursMinutes(calc.NightHM()));
    json.Number("CorrectedDuration", calc.CorrectedDuration());
    json.String("CorrectedDurationHM", FormatHoursMinutes(calc.CorrectedDurationHM()));
    json.Number("CorrectedDay", calc.CorrectedDay());
    json.String("CorrectedDayHM", FormatHoursMinutes(calc.CorrectedDayHM()));
    json.Number("CorrectedNight", calc.CorrectedNight());
    json.String("CorrectedNightHM", FormatHoursMinutes(calc.CorrectedNightHM()));
    WriteInstant(json, "SunrisePos1", calc.SunrisePos1());
    WriteInstant(json, "SunsetPos1", calc.SunsetPos1());
    WriteInstant(json, "SunrisePos2", calc.SunrisePos2());
    WriteInstant(json, "SunsetPos2", calc.SunsetPos2());
    json.Bool("NeverRisesPos1", calc.NeverRisesPos1());
    json.Bool("NeverSetsPos1", calc.NeverSetsPos1());
    json.Bool("NeverRisesPos2", calc.NeverRisesPos2());
    json.Bool("NeverSetsPos2", calc.NeverSetsPos2());
    json.Bool("CanCalcDayNight", calc.CanCalcDayNight());
    json.End();
    return 0;
}

} // namespace skylore::cli
