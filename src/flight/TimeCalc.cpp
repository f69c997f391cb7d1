#include "TimeCalc.h"

#include "TimeHelpers.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>
#include <algorithm>
#include <functional>
#include <utility>

namespace skylore {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDegToRad = kPi / 180.0;
constexpr double kRadToDeg = 180.0 / kPi;
const double kOfficialZenithCos = std::cos(90.8333 * kDegToRad); // sunrise and sunset
const double kCivilZenithCos = std::cos(96.0 * kDegToRad);        // civil twilight: 6 degrees below

inline double ZenithCos(TNightDefinition rule) {
    return rule == TNightDefinition::CivilTwilight ? kCivilZenithCos : kOfficialZenithCos;
}

// An arithmetic failure (a division by zero, a value that is not a number)
// inside the calculation. It ends the calculation quietly.
struct ArithmeticFailure {};

inline double Checked(double v) {
    if (!std::isfinite(v))
        throw ArithmeticFailure{};
    return v;
}

inline double SinDeg(double d) { return std::sin(d * kDegToRad); }
inline double CosDeg(double d) { return std::cos(d * kDegToRad); }
inline double TanDeg(double d) { return std::tan(d * kDegToRad); }

// Day of the year as the almanac method counts it.
int AlmanacDayOfYear(const CalendarDate& c) {
    const int n1 = static_cast<int>(std::floor(275.0 * c.month / 9.0));
    const int n2 = static_cast<int>(std::floor((c.month + 9) / 12.0));
    const int n3 = 1 + static_cast<int>(std::floor((c.year - 4 * std::floor(c.year / 4.0) + 2) / 3.0));
    return n1 - n2 * n3 + c.day - 30;
}

// One-entry memo of the last calendar day converted: a flight touches at
// most two calendar days, so the conversion runs about twice per flight.
struct DayMemo {
    std::int64_t serial = INT64_MIN;
    int dayOfYear = 0;

    int DayOfYear(std::int64_t s) {
        if (s != serial) {
            serial = s;
            dayOfYear = AlmanacDayOfYear(DecodeDate(static_cast<double>(s)));
        }
        return dayOfYear;
    }
};

thread_local DayMemo g_dayMemo;

// The position's trigonometry, shared by the sunrise and sunset of one sample.
struct Site {
    double sinLat, cosLat, lngHour;

    Site(double latitude, double longitude)
        : sinLat(std::sin(latitude)), cosLat(std::cos(latitude)), lngHour(longitude * kRadToDeg / 15.0) {}
};

SunEvent SunEventForDay(SunEventKind kind, const Site& site, std::int64_t daySerial, int dayOfYear, double zenithCos,
                        double* cosHourAngle = nullptr) {
    SunEvent ev;
    const double lngHour = site.lngHour;
    const double t = dayOfYear + ((kind == SunEventKind::Sunrise ? 6.0 : 18.0) - lngHour) / 24.0;
    const double m = 0.9856 * t - 3.289;

    const double sinM = SinDeg(m), cosM = CosDeg(m);
    double l = m + 1.916 * sinM + 0.020 * (2 * sinM * cosM) + 282.634;
    if (l < 0)
        l += 360;
    if (l > 360)
        l -= 360;

    double ra = std::atan(0.91764 * TanDeg(l)) * kRadToDeg;
    if (ra < 0)
        ra += 360;
    if (ra > 360)
        ra -= 360;
    ra = ra + (std::floor(l / 90) * 90 - std::floor(ra / 90) * 90);
    ra = ra / 15;

    const double sinDec = 0.39782 * SinDeg(l);
    const double cosDec = std::sqrt(1 - sinDec * sinDec); // cos(asin(sinDec)); the declination is below 24 degrees

    const double denominator = cosDec * site.cosLat;
    if (denominator == 0.0)
        throw ArithmeticFailure{};
    const double cosH = Checked((zenithCos - sinDec * site.sinLat) / denominator);
    if (cosHourAngle)
        *cosHourAngle = cosH;

    ev.neverRises = cosH > 1;
    ev.neverSets = cosH < -1;
    if (ev.neverRises || ev.neverSets)
        return ev;

    double h = kind == SunEventKind::Sunrise ? 360 - std::acos(cosH) * kRadToDeg : std::acos(cosH) * kRadToDeg;
    h = h / 15;

    const double tLocal = h + ra - 0.06571 * t - 6.622;
    double ut = tLocal - lngHour;
    if (ut < 0)
        ut += 24;
    if (ut > 24)
        ut -= 24;
    ev.when = static_cast<double>(daySerial) + ut / 24.0;
    return ev;
}

inline std::int64_t DaySerialOf(double instant) { return static_cast<std::int64_t>(std::floor(instant)); }

inline double TimeOfDay(double v) { return v - std::floor(v); }

} // namespace

SunEvent SunEventAt(SunEventKind kind, double latitude, double longitude, double instant, TNightDefinition rule) {
    const std::int64_t serial = DaySerialOf(Checked(instant));
    return SunEventForDay(kind, Site(latitude, longitude), serial, g_dayMemo.DayOfYear(serial), ZenithCos(rule));
}

// ---------------------------------------------------------------------------
// Setters

void TTimeCalc::SetTime1(double value) {
    if (value > 1)
        value = value - std::trunc(value);
    if (value != time1_) {
        time1_ = value;
        calculated_ = false;
        canCalcDuration_ = true;
    }
}

void TTimeCalc::SetTime2(double value) {
    if (value > 1)
        value = value - std::trunc(value);
    if (value != time2_) {
        time2_ = value;
        calculated_ = false;
        canCalcDuration_ = true;
    }
}

void TTimeCalc::SetLatitude(double& stored, Position& pos, double value) {
    if (value == stored)
        return;
    pos.valid = false;
    pos.latGiven = false;
    if (!(value >= -kPi / 2 && value <= kPi / 2))
        return; // rejected: the old latitude stays, the position stays invalid
    stored = value;
    calculated_ = false;
    pos.latGiven = true;
    pos.valid = pos.lonGiven;
}

void TTimeCalc::SetLongitude(double& stored, Position& pos, double value) {
    if (value == stored)
        return;
    pos.valid = false;
    pos.lonGiven = false;
    if (!(value >= -kPi && value <= kPi))
        return;
    stored = value;
    calculated_ = false;
    pos.lonGiven = true;
    pos.valid = pos.latGiven;
}

void TTimeCalc::SetLat1(double value) { SetLatitude(lat1_, pos1_, value); }
void TTimeCalc::SetLon1(double value) { SetLongitude(lon1_, pos1_, value); }
void TTimeCalc::SetLat2(double value) { SetLatitude(lat2_, pos2_, value); }
void TTimeCalc::SetLon2(double value) { SetLongitude(lon2_, pos2_, value); }

void TTimeCalc::SetDayStartsBeforeSR(int minutes) {
    dayStartsBeforeSR_ = minutes;
    calculated_ = false;
}

void TTimeCalc::SetDayEndsAfterSS(int minutes) {
    dayEndsAfterSS_ = minutes;
    calculated_ = false;
}

void TTimeCalc::SetNightDefinition(TNightDefinition rule) {
    if (rule != nightDefinition_)
        calculated_ = false;
    nightDefinition_ = rule;
}

void TTimeCalc::SetDecimalDigits(int digits) {
    decimalDigits_ = digits;
    calculated_ = false;
}

void TTimeCalc::SetDate(double value) {
    if (value != date_)
        calculated_ = false;
    date_ = std::trunc(value);
}

void TTimeCalc::SetTimeCorrectionMinutesToSubtract(int minutes) {
    if (minutes != correctionMinutes_)
        calculated_ = false;
    correctionMinutes_ = minutes;
}

void TTimeCalc::SetTimeCorrectionFactor(double factor) {
    if (factor != correctionFactor_)
        calculated_ = false;
    correctionFactor_ = factor;
}

// ---------------------------------------------------------------------------
// Output getters

void TTimeCalc::EnsureCalculated() {
    if (!calculated_)
        Calculate();
}

#define SKYLORE_OUTPUT(Type, Name, member)                                                                   \
    Type TTimeCalc::Name() {                                                                                 \
        EnsureCalculated();                                                                                  \
        return member;                                                                                       \
    }
SKYLORE_OUTPUT(double, Duration, duration_)
SKYLORE_OUTPUT(double, DurationHM, durationHM_)
SKYLORE_OUTPUT(double, Day, day_)
SKYLORE_OUTPUT(double, DayHM, dayHM_)
SKYLORE_OUTPUT(double, Night, night_)
SKYLORE_OUTPUT(double, NightHM, nightHM_)
SKYLORE_OUTPUT(double, CorrectedDuration, corrDuration_)
SKYLORE_OUTPUT(double, CorrectedDurationHM, corrDurationHM_)
SKYLORE_OUTPUT(double, CorrectedDay, corrDay_)
SKYLORE_OUTPUT(double, CorrectedDayHM, corrDayHM_)
SKYLORE_OUTPUT(double, CorrectedNight, corrNight_)
SKYLORE_OUTPUT(double, CorrectedNightHM, corrNightHM_)
SKYLORE_OUTPUT(double, SunrisePos1, sunrise1_)
SKYLORE_OUTPUT(double, SunrisePos2, sunrise2_)
SKYLORE_OUTPUT(double, SunsetPos1, sunset1_)
SKYLORE_OUTPUT(double, SunsetPos2, sunset2_)
SKYLORE_OUTPUT(bool, NeverRisesPos1, neverRises1_)
SKYLORE_OUTPUT(bool, NeverRisesPos2, neverRises2_)
SKYLORE_OUTPUT(bool, NeverSetsPos1, neverSets1_)
SKYLORE_OUTPUT(bool, NeverSetsPos2, neverSets2_)
SKYLORE_OUTPUT(double, DayStartPos1, dayStart1_)
SKYLORE_OUTPUT(double, DayStartPos2, dayStart2_)
SKYLORE_OUTPUT(double, DayEndPos1, dayEnd1_)
SKYLORE_OUTPUT(double, DayEndPos2, dayEnd2_)
#undef SKYLORE_OUTPUT

bool TTimeCalc::DayPos1Time1() const {
    try {
        return IsDaylight(lat1_, lon1_, date_, time1_);
    } catch (const ArithmeticFailure&) {
        return false;
    }
}

bool TTimeCalc::DayPos2Time2() const {
    try {
        return IsDaylight(lat2_, lon2_, date_, time2_);
    } catch (const ArithmeticFailure&) {
        return false;
    }
}

// ---------------------------------------------------------------------------
// The calculation

namespace {

// Forward distance from a to b on the clock, both times of day, in days.
inline double ForwardOnClock(double a, double b) {
    const double d = b - a;
    return d < 0 ? d + 1 : d;
}

inline double ClockDistance(double a, double b) {
    const double d = ForwardOnClock(a, b);
    return d < 0.5 ? d : 1 - d;
}

} // namespace

TTimeCalc::TSample TTimeCalc::Classify(double latitude, double longitude, double date, double timeOfDay) const {
    TSample sample;
    const double instant = Checked(date + timeOfDay);
    const std::int64_t serial = DaySerialOf(instant);
    sample.serial = serial;
    const int dayOfYear = g_dayMemo.DayOfYear(serial);
    const Site site(latitude, longitude);
    // The flags that count are those of the sunset computation; when the sun
    // never rises or never sets, sunrise is not needed.
    double cosSet = 0, cosRise = 0;
    const double zenithCos = ZenithCos(nightDefinition_);
    const SunEvent set = SunEventForDay(SunEventKind::Sunset, site, serial, dayOfYear, zenithCos, &cosSet);
    if (set.neverRises) {
        sample.day = false;
        return sample;
    }
    if (set.neverSets) {
        sample.day = true;
        return sample;
    }
    const SunEvent rise = SunEventForDay(SunEventKind::Sunrise, site, serial, dayOfYear, zenithCos, &cosRise);

    double sunset = set.when;
    if (sunset < rise.when)
        sunset += 1;
    const double t = TimeOfDay(timeOfDay);
    const double s = TimeOfDay(rise.when - MinutesBeforeSunrise() / 1440.0);
    const double e = TimeOfDay(sunset + MinutesAfterSunset() / 1440.0);
    if (e == s)
        sample.day = t == s;
    else if (e > s)
        sample.day = s <= t && t <= e;
    else
        sample.day = t >= s || t <= e; // the window runs through midnight

    // What the sampling needs to know to pass over minutes safely.
    if (!rise.neverRises && !rise.neverSets) {
        sample.regular = true;
        sample.cosHourAngle = std::max(std::fabs(cosSet), std::fabs(cosRise));
        sample.edgeMargin = std::min(ClockDistance(t, s), ClockDistance(t, e)) * 1440.0;
        sample.windowGap = std::min(ForwardOnClock(s, e), ForwardOnClock(e, s)) * 1440.0;
    }
    return sample;
}

bool TTimeCalc::IsDaylight(double latitude, double longitude, double date, double timeOfDay) const {
    return Classify(latitude, longitude, date, timeOfDay).day;
}

namespace {

// Library code run between two calculations (string, memory and file
// routines with AVX forms) can leave the upper halves of the vector
// registers in use. The calculator is built for plain SSE, and in that state
// each of its instructions waits for those halves: measured, a calculation
// then takes about twice as long. Clearing them costs one instruction.
inline void ClearUpperVectorState() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        __asm__ volatile("vzeroupper" ::: "memory");
#endif
}

} // namespace

void TTimeCalc::Calculate() {
    ClearUpperVectorState();
    try {
        sunrise1_ = sunrise2_ = sunset1_ = sunset2_ = 0;

        const double t1 = time1_ - std::trunc(time1_);
        double t2 = time2_ - std::trunc(time2_);
        if (t1 > t2)
            t2 += 1; // the flight crosses midnight

        const double d = t1 == t2 ? 0.0 : std::fabs(t2 - t1) * 24.0;
        double c = d - correctionMinutes_ / 60.0;
        if (c < 0)
            c = 0;
        c *= correctionFactor_;

        canCalcDayNight_ = pos1_.valid && pos2_.valid;

        if (decimalDigits_ >= 0) {
            duration_ = RoundToDigits(decimalDigits_, d);
            corrDuration_ = RoundToDigits(decimalDigits_, c);
        } else {
            duration_ = d;
            corrDuration_ = c;
        }

        durationHM_ = t1 == t2 ? 0.0 : t2 - t1;
        double corrHM = durationHM_ - correctionMinutes_ / 1440.0;
        if (corrHM < 0)
            corrHM = 0;
        corrDurationHM_ = corrHM * correctionFactor_;

        const bool samePlace = lat2_ == lat1_ && lon2_ == lon1_;
        if (pos1_.valid) {
            const SunEvent rise = SunEventAt(SunEventKind::Sunrise, lat1_, lon1_, date_, nightDefinition_);
            const SunEvent set = SunEventAt(SunEventKind::Sunset, lat1_, lon1_, date_, nightDefinition_);
            sunrise1_ = rise.when;
            sunset1_ = set.when;
            neverRises1_ = set.neverRises;
            neverSets1_ = set.neverSets;
        }
        if (samePlace) {
            sunrise2_ = sunrise1_;
            sunset2_ = sunset1_;
            neverRises2_ = neverRises1_;
            neverSets2_ = neverSets1_;
        } else if (pos2_.valid) {
            const SunEvent rise = SunEventAt(SunEventKind::Sunrise, lat2_, lon2_, date_, nightDefinition_);
            const SunEvent set = SunEventAt(SunEventKind::Sunset, lat2_, lon2_, date_, nightDefinition_);
            sunrise2_ = rise.when;
            sunset2_ = set.when;
            neverRises2_ = set.neverRises;
            neverSets2_ = set.neverSets;
        }

        dayStart1_ = sunrise1_ - MinutesBeforeSunrise() / 1440.0;
        dayEnd1_ = sunset1_ + MinutesAfterSunset() / 1440.0;
        if (dayEnd1_ < dayStart1_)
            dayEnd1_ += 1;
        dayStart2_ = sunrise2_ - MinutesBeforeSunrise() / 1440.0;
        dayEnd2_ = sunset2_ + MinutesAfterSunset() / 1440.0;
        if (dayEnd2_ < dayStart2_)
            dayEnd2_ += 1;

        SampleAlongPath(t1, t2);

        double dayShare = 0, nightShare = 0;
        if (duration_ > 0) {
            dayShare = day_ / duration_;
            nightShare = night_ / duration_;
        }
        const double m = correctionMinutes_;
        const double f = correctionFactor_;
        corrDay_ = (day_ - m / 60.0 * dayShare) * f;
        corrDayHM_ = (dayHM_ - m / 1440.0 * dayShare) * f;
        corrNight_ = (night_ - m / 60.0 * nightShare) * f;
        corrNightHM_ = (nightHM_ - m / 1440.0 * nightShare) * f;

        if (decimalDigits_ >= 0) {
            day_ = RoundToDigits(decimalDigits_, day_);
            night_ = RoundToDigits(decimalDigits_, night_);
            corrDay_ = RoundToDigits(decimalDigits_, corrDay_);
            corrNight_ = RoundToDigits(decimalDigits_, corrNight_);
        }

        BalanceDayNight(day_, night_, duration_);
        BalanceDayNight(corrDay_, corrNight_, corrDuration_);
        BalanceDayNightHM(corrDayHM_, corrNightHM_, corrDurationHM_);

        calculated_ = true;
    } catch (const ArithmeticFailure&) {
        // The outputs computed so far stay; the next read tries again.
    }
}

namespace {

// Minutes passed over at once while the sampled minutes stay clear of the
// daylight window's edges.
constexpr std::int64_t kBlock = 128;
constexpr std::int64_t kSmallestBlock = 8;

// Bounds for the edges' speed. Sunrise and sunset move by at most 3.9 hours
// per radian of longitude (4 minutes a degree, plus the slow drift of the
// sun's position with the local time of the event); a hour angle moves with
// latitude by at most (0.39782 + |cos zenith|) / 0.9175 / cos^2(latitude) in its
// cosine (the sine of the declination stays below 0.39782). Past these
// latitudes and hour angles the bounds grow steep: every minute is sampled.
constexpr double kEdgeMinutesPerRadianOfLongitude = 3.9 * 60.0;
constexpr double kHourAngleMinutesPerRadian = 180.0 / kPi / 15.0 * 60.0;
constexpr double kMaxLatitudeForBlocks = 1.2;  // about 68.75 degrees
constexpr double kMaxCosHourAngleForBlocks = 0.98;

} // namespace

bool TTimeCalc::BlockIsUniform(const TSample& a, const TSample& b, double arcPerMinute, double latA, double latB,
                               std::int64_t minutes) const {
    if (a.day != b.day || !a.regular || !b.regular || a.serial != b.serial)
        return false;
    const double arc = arcPerMinute * static_cast<double>(minutes);
    const double latitude = std::max(std::fabs(latA), std::fabs(latB)) + arc;
    if (latitude >= kMaxLatitudeForBlocks)
        return false;
    const double cosLat = std::cos(latitude);
    const double cosLat2 = cosLat * cosLat;
    const double cosHSlope = (0.39782 + std::fabs(ZenithCos(nightDefinition_))) / 0.9175 / cosLat2;
    const double cosH = std::max(a.cosHourAngle, b.cosHourAngle) + cosHSlope * arc + 0.001;
    if (cosH >= kMaxCosHourAngleForBlocks)
        return false;
    // Edge minutes per minute flown, with a tenth to spare.
    const double rate = arcPerMinute *
                        (kEdgeMinutesPerRadianOfLongitude / cosLat +
                         kHourAngleMinutesPerRadian * cosHSlope / std::sqrt(1 - cosH * cosH)) *
                        1.1;
    // Neither the sample's clock nor an edge can cover this many minutes
    // within the block, so the minute cannot cross an edge and the two edges
    // cannot pass each other.
    const double reach = static_cast<double>(minutes) * (1.0 + rate) + 2.0;
    return a.edgeMargin > reach && b.edgeMargin > reach && a.windowGap > 2 * reach && b.windowGap > 2 * reach;
}

void TTimeCalc::SampleAlongPath(double t1, double t2) {
    const auto n = static_cast<std::int64_t>(std::nearbyint(std::fabs(t2 - t1) * 1440.0));
    if (n == 0) {
        day_ = night_ = dayHM_ = nightHM_ = 0;
        return;
    }

    const double phi1 = lat1_, lambda1 = lon1_, phi2 = lat2_, lambda2 = lon2_;
    const bool samePlace = phi1 == phi2 && lambda1 == lambda2;

    // Constants of the great circle, computed once per flight.
    double delta = 0, sinDelta = 1;
    double ax = 0, ay = 0, az = 0, bx = 0, by = 0, bz = 0;
    if (!samePlace) {
        const double sdp = std::sin((phi2 - phi1) / 2);
        const double sdl = std::sin((lambda2 - lambda1) / 2);
        delta = Checked(2 * std::asin(std::sqrt(sdp * sdp + std::cos(phi1) * std::cos(phi2) * sdl * sdl)));
        sinDelta = std::sin(delta);
        if (sinDelta == 0.0)
            throw ArithmeticFailure{};
        ax = std::cos(phi1) * std::cos(lambda1);
        ay = std::cos(phi1) * std::sin(lambda1);
        az = std::sin(phi1);
        bx = std::cos(phi2) * std::cos(lambda2);
        by = std::cos(phi2) * std::sin(lambda2);
        bz = std::sin(phi2);
    }

    // The fraction of the path flown at each minute, summed step by step.
    thread_local std::vector<double> fractions;
    fractions.resize(static_cast<std::size_t>(n) + 1);
    {
        const double step = 1.0 / static_cast<double>(n);
        double fraction = 0;
        fractions[0] = 0;
        for (std::int64_t i = 1; i <= n; ++i) {
            fraction += step;
            fractions[static_cast<std::size_t>(i)] = fraction;
        }
    }

    struct Point {
        double phi, lambda;
    };
    const auto pointAt = [&](std::int64_t i) -> Point {
        if (samePlace)
            return {phi1, lambda1};
        const double fraction = fractions[static_cast<std::size_t>(i)];
        const double a = std::sin((1 - fraction) * delta) / sinDelta;
        const double b = std::sin(fraction * delta) / sinDelta;
        const double x = a * ax + b * bx;
        const double y = a * ay + b * by;
        const double z = a * az + b * bz;
        return {Checked(std::atan2(z, std::sqrt(x * x + y * y))), Checked(std::atan2(y, x))};
    };
    const auto sampleTime = [&](std::int64_t i) { return t1 + static_cast<double>(i) / 1440.0; };
    const double arcPerMinute = samePlace ? 0.0 : delta / static_cast<double>(n);

    std::int64_t dayCount = 0, nightCount = 0;
    const auto count = [&](bool day, std::int64_t minutes) { (day ? dayCount : nightCount) += minutes; };

    // Every minute is its own sample; a block of minutes whose two ends are
    // well inside the same part of the day, with edges that cannot reach the
    // minutes in between, is counted without sampling them one by one. A
    // block that is not is halved until the halves are, or are small enough
    // to sample minute by minute.
    const auto classifyAt = [&](std::int64_t i) {
        const Point q = pointAt(i);
        return std::pair<TSample, double>(Classify(q.phi, q.lambda, date_, sampleTime(i)), q.phi);
    };
    const std::function<void(std::int64_t, const TSample&, double, std::int64_t, const TSample&, double)> block =
        [&](std::int64_t i, const TSample& first, double firstLat, std::int64_t j, const TSample& last,
            double lastLat) {
            // Minutes i+1 .. j; minute i has been counted, j is known.
            if (j - i > 1 && BlockIsUniform(first, last, arcPerMinute, firstLat, lastLat, j - i)) {
                count(last.day, j - i);
                return;
            }
            if (j - i <= kSmallestBlock) {
                for (std::int64_t m = i + 1; m < j; ++m)
                    count(classifyAt(m).first.day, 1);
                count(last.day, 1);
                return;
            }
            const std::int64_t mid = i + (j - i) / 2;
            const auto [middle, middleLat] = classifyAt(mid);
            block(i, first, firstLat, mid, middle, middleLat);
            block(mid, middle, middleLat, j, last, lastLat);
        };

    auto [current, currentLat] = classifyAt(1);
    count(current.day, 1);
    if (exactSampling_) {
        for (std::int64_t m = 2; m <= n; ++m)
            count(classifyAt(m).first.day, 1);
    } else {
        for (std::int64_t i = 1; i < n;) {
            const std::int64_t j = std::min(i + kBlock, n);
            const auto [last, lastLat] = classifyAt(j);
            block(i, current, currentLat, j, last, lastLat);
            i = j;
            current = last;
            currentLat = lastLat;
        }
    }

    if (dayCount + nightCount == n) {
        day_ = static_cast<double>(dayCount) / 60.0;
        night_ = static_cast<double>(nightCount) / 60.0;
        dayHM_ = static_cast<double>(dayCount) / 1440.0;
        nightHM_ = static_cast<double>(nightCount) / 1440.0;
    }
}

// ---------------------------------------------------------------------------
// Balancing

void BalanceDayNight(double& day, double& night, double total) {
    if (day + night == total) {
        if (day < 0) {
            night = night + day;
            day = 0;
        }
        if (night < 0) {
            day = day + night;
            night = 0;
        }
    }
    if (day + night > total) {
        const double excess = day + night - total;
        if (day >= night)
            day -= excess;
        else
            night -= excess;
    }
    if (day + night < total) {
        const double shortfall = total - (day + night);
        if (day >= night)
            day += shortfall;
        else
            night += shortfall;
    }
}

namespace {

// A clock value as whole minutes of its time of day: the fraction is taken
// to the nearest millisecond, then seconds and whole days are dropped.
std::int64_t ClockMinutes(double v) {
    const double fraction = std::fabs(v - std::trunc(v));
    const auto ms = static_cast<std::int64_t>(std::nearbyint(fraction * 86400000.0));
    return (ms / 60000) % 1440;
}

} // namespace

void BalanceDayNightHM(double& day, double& night, double& total) {
    std::int64_t d = ClockMinutes(day);
    std::int64_t n = ClockMinutes(night);
    const std::int64_t t = ClockMinutes(total);
    const std::int64_t difference = t - (d + n);
    if (difference != 0) {
        if (n >= d)
            n += difference;
        else
            d += difference;
    }
    day = static_cast<double>(d) / 1440.0;
    night = static_cast<double>(n) / 1440.0;
    total = static_cast<double>(t) / 1440.0;
}

} // namespace skylore
