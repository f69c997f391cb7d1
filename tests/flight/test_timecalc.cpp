#include "TimeCalc.h"
#include "TimeHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

using namespace skylore;

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;
constexpr double kMinute = 1.0 / 1440.0;

struct Airport {
    double latDeg, lonDeg;
};
constexpr Airport kHeathrow{51.4706, -0.4619};
constexpr Airport kSchiphol{52.3086, 4.7639};
constexpr Airport kSydney{-33.9461, 151.1772};
constexpr Airport kTromso{69.6833, 18.9189};
constexpr Airport kJfk{40.6398, -73.7789};

// A calculator set up the way the flight form sets up a fresh one.
TTimeCalc MakeCalc(double date, double off, double on, Airport dep, Airport dest, int digits = 1) {
    TTimeCalc c;
    c.SetDayStartsBeforeSR(30);
    c.SetDayEndsAfterSS(30);
    c.SetDecimalDigits(digits);
    c.SetTimeCorrectionFactor(1.0);
    c.SetTimeCorrectionMinutesToSubtract(0);
    c.SetDate(date);
    c.SetLat1(dep.latDeg * kDeg);
    c.SetLon1(dep.lonDeg * kDeg);
    c.SetLat2(dest.latDeg * kDeg);
    c.SetLon2(dest.lonDeg * kDeg);
    c.SetTime1(off);
    c.SetTime2(on);
    return c;
}

double Hm(int h, int m) { return EncodeTime(h, m); }

double MinutesOfDay(double dateTime) { return (dateTime - std::floor(dateTime)) * 1440.0; }

} // namespace

// Sunrise and sunset against an independent solar-position computation
// (UTC, to within the almanac method's accuracy of a couple of minutes).
TEST(SunEvents, MatchPublishedTimes) {
    struct Case {
        const char* place;
        Airport where;
        int y, m, d;
        int riseH, riseM, setH, setM;
    } cases[] = {
        {"London midsummer", kHeathrow, 2024, 6, 21, 3, 43, 20, 21},
        {"London midwinter", kHeathrow, 2024, 12, 21, 8, 6, 15, 54},
        {"Sydney midwinter", kSydney, 2024, 6, 21, 20, 59, 6, 54},
        {"New York equinox", kJfk, 2024, 3, 20, 10, 57, 23, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        const double date = EncodeDate(c.y, c.m, c.d);
        const SunEvent rise = SunEventAt(SunEventKind::Sunrise, c.where.latDeg * kDeg, c.where.lonDeg * kDeg, date);
        const SunEvent set = SunEventAt(SunEventKind::Sunset, c.where.latDeg * kDeg, c.where.lonDeg * kDeg, date);
        EXPECT_FALSE(rise.neverRises || rise.neverSets);
        EXPECT_EQ(std::floor(rise.when), date) << "the event is dated on the day asked for";
        EXPECT_NEAR(MinutesOfDay(rise.when), c.riseH * 60 + c.riseM, 3.0);
        EXPECT_NEAR(MinutesOfDay(set.when), c.setH * 60 + c.setM, 3.0);
    }
}

TEST(TimeCalc, EqualBlockTimesGiveNothing) {
    auto c = MakeCalc(EncodeDate(2024, 5, 1), Hm(10, 0), Hm(10, 0), kHeathrow, kSchiphol);
    EXPECT_EQ(c.Duration(), 0);
    EXPECT_EQ(c.DurationHM(), 0);
    EXPECT_EQ(c.Day(), 0);
    EXPECT_EQ(c.Night(), 0);
    EXPECT_EQ(c.DayHM(), 0);
    EXPECT_EQ(c.NightHM(), 0);
    EXPECT_EQ(c.CorrectedDuration(), 0);
    EXPECT_TRUE(c.IsCalculated());
}

TEST(TimeCalc, FlightAcrossMidnightUtc) {
    // 23:30 to 00:45 in midwinter over the North Sea: all night, 75 minutes.
    auto c = MakeCalc(EncodeDate(2024, 1, 10), Hm(23, 30), Hm(0, 45), kHeathrow, kSchiphol);
    EXPECT_DOUBLE_EQ(c.Duration(), 1.3); // 1.25 hours; the half rounds up
    EXPECT_NEAR(c.DurationHM(), 75 * kMinute, 1e-12);
    EXPECT_DOUBLE_EQ(c.Night(), 1.3);
    EXPECT_DOUBLE_EQ(c.Day(), 0);
    EXPECT_NEAR(c.NightHM(), 75 * kMinute, 1e-12);
    EXPECT_TRUE(c.CanCalcDayNight());
}

TEST(TimeCalc, MinutesAfterMidnightUseTheNextDaysSun) {
    // A sample after midnight UTC is judged with the next calendar day's
    // sunrise and sunset.
    TTimeCalc c;
    c.SetDayStartsBeforeSR(0);
    c.SetDayEndsAfterSS(0);
    const double lat = kSydney.latDeg * kDeg, lon = kSydney.lonDeg * kDeg;
    const double date = EncodeDate(2024, 6, 20);
    for (int minute = 0; minute < 1440; minute += 7) {
        const double t = minute * kMinute;
        EXPECT_EQ(c.IsDaylight(lat, lon, date, 1.0 + t), c.IsDaylight(lat, lon, date + 1, t)) << minute;
    }
}

TEST(TimeCalc, IdenticalAirportsJudgeEveryMinuteAtDeparture) {
    const double date = EncodeDate(2024, 3, 20);
    // A 14-hour local flight from Heathrow back to Heathrow, across sunset.
    auto c = MakeCalc(date, Hm(8, 0), Hm(22, 0), kHeathrow, kHeathrow, -1);
    c.Duration();
    ASSERT_TRUE(c.CanCalcDayNight());
    EXPECT_EQ(c.SunrisePos2(), c.SunrisePos1());
    EXPECT_EQ(c.SunsetPos2(), c.SunsetPos1());
    // Day ends 30 minutes after sunset; the minutes up to then are day.
    const double dayEnd = MinutesOfDay(c.SunsetPos1()) + 30;
    int expectedDay = 0;
    for (int i = 1; i <= 14 * 60; ++i)
        expectedDay += (8 * 60 + i) <= dayEnd ? 1 : 0;
    EXPECT_NEAR(c.Day() * 60, expectedDay, 1.0);
    EXPECT_DOUBLE_EQ(c.Day() + c.Night(), 14.0);
}

TEST(TimeCalc, PolarSummerAndWinter) {
    struct Case {
        const char* name;
        int month;
        bool expectDay;
    } cases[] = {{"midsummer", 6, true}, {"midwinter", 12, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = MakeCalc(EncodeDate(2024, k.month, 21), Hm(1, 0), Hm(3, 0), kTromso, kTromso);
        EXPECT_EQ(c.NeverSetsPos1(), k.expectDay);
        EXPECT_EQ(c.NeverRisesPos1(), !k.expectDay);
        EXPECT_EQ(c.SunrisePos1(), 0);
        EXPECT_EQ(c.SunsetPos1(), 0);
        EXPECT_DOUBLE_EQ(c.Day(), k.expectDay ? 2.0 : 0.0);
        EXPECT_DOUBLE_EQ(c.Night(), k.expectDay ? 0.0 : 2.0);
    }
}

TEST(TimeCalc, DaylightWindowOffsets) {
    const double date = EncodeDate(2024, 4, 15);
    const double lat = kHeathrow.latDeg * kDeg, lon = kHeathrow.lonDeg * kDeg;
    const double sunrise = SunEventAt(SunEventKind::Sunrise, lat, lon, date).when - date;
    const double twentyBefore = sunrise - 20 * kMinute;
    TTimeCalc c;
    c.SetDayStartsBeforeSR(30);
    c.SetDayEndsAfterSS(30);
    EXPECT_TRUE(c.IsDaylight(lat, lon, date, twentyBefore));
    EXPECT_FALSE(c.IsDaylight(lat, lon, date, sunrise - 40 * kMinute));
    c.SetDayStartsBeforeSR(0);
    EXPECT_FALSE(c.IsDaylight(lat, lon, date, twentyBefore));
    EXPECT_TRUE(c.IsDaylight(lat, lon, date, sunrise + kMinute));
}

TEST(TimeCalc, DepartureAndArrivalDaylightFlags) {
    // Off-blocks at noon in London, on-blocks at 23:00 in Amsterdam in June.
    auto c = MakeCalc(EncodeDate(2024, 6, 1), Hm(12, 0), Hm(23, 0), kHeathrow, kSchiphol);
    EXPECT_TRUE(c.DayPos1Time1());
    EXPECT_FALSE(c.DayPos2Time2());
}

TEST(TimeCalc, CorrectionsFollowDayShare) {
    // A 60-minute flight all by day, 15 minutes deducted, factor 1.
    auto c = MakeCalc(EncodeDate(2024, 6, 1), Hm(12, 0), Hm(13, 0), kHeathrow, kSchiphol, 2);
    c.SetTimeCorrectionMinutesToSubtract(15);
    EXPECT_DOUBLE_EQ(c.CorrectedDuration(), 0.75);
    EXPECT_DOUBLE_EQ(c.CorrectedDay(), 0.75);
    EXPECT_DOUBLE_EQ(c.CorrectedNight(), 0);
    EXPECT_NEAR(c.CorrectedDurationHM(), 45 * kMinute, 1e-12);
    EXPECT_NEAR(c.CorrectedDayHM(), 45 * kMinute, 1e-12);
    c.SetDecimalDigits(1);
    EXPECT_DOUBLE_EQ(c.CorrectedDuration(), 0.8);
    EXPECT_DOUBLE_EQ(c.CorrectedDay(), 0.8);
    // A factor halves every corrected value.
    c.SetTimeCorrectionMinutesToSubtract(0);
    c.SetTimeCorrectionFactor(0.5);
    EXPECT_DOUBLE_EQ(c.CorrectedDuration(), 0.5);
    EXPECT_DOUBLE_EQ(c.CorrectedDay(), 0.5);
    EXPECT_NEAR(c.CorrectedDurationHM(), 30 * kMinute, 1e-12);
}

TEST(TimeCalc, ANewCalculatorHasNoCorrectionFactor) {
    TTimeCalc c;
    c.SetTime1(Hm(10, 0));
    c.SetTime2(Hm(11, 0));
    EXPECT_TRUE(c.CancalcDuration());
    EXPECT_DOUBLE_EQ(c.Duration(), 1.0);
    EXPECT_DOUBLE_EQ(c.CorrectedDuration(), 0.0);
}

TEST(Balance, DecimalHours) {
    struct Case {
        double day, night, total, wantDay, wantNight;
    } cases[] = {
        {0.7, 0.7, 1.3, 0.6, 0.7},   // tie: the excess comes off day
        {0.4, 0.8, 1.3, 0.4, 0.9},   // shortfall goes to the larger part
        {0.8, 0.4, 1.3, 0.9, 0.4},   //
        {-0.2, 1.5, 1.3, 0.0, 1.3},  // a negative part is folded into the other
        {1.5, -0.2, 1.3, 1.3, 0.0},  //
        {0.5, 0.5, 1.0, 0.5, 0.5},   // already balanced
    };
    for (const auto& k : cases) {
        double day = k.day, night = k.night;
        BalanceDayNight(day, night, k.total);
        EXPECT_NEAR(day, k.wantDay, 1e-12) << k.day << " " << k.night;
        EXPECT_NEAR(night, k.wantNight, 1e-12) << k.day << " " << k.night;
    }
}

TEST(Balance, ClockValuesTieGoesToNight) {
    struct Case {
        int day, night, total, wantDay, wantNight;
    } cases[] = {
        {45, 45, 89, 45, 44}, // tie: night loses the minute
        {45, 45, 91, 45, 46}, // tie: night gains the minute
        {50, 40, 89, 49, 40}, // larger part takes it
        {40, 50, 91, 40, 51},
    };
    for (const auto& k : cases) {
        double day = k.day * kMinute, night = k.night * kMinute, total = k.total * kMinute;
        BalanceDayNightHM(day, night, total);
        EXPECT_DOUBLE_EQ(day, k.wantDay * kMinute);
        EXPECT_DOUBLE_EQ(night, k.wantNight * kMinute);
        EXPECT_DOUBLE_EQ(total, k.total * kMinute);
    }
    // Values just off a whole minute are taken to the nearest millisecond first.
    double day = 45 * kMinute - 1e-12, night = 15 * kMinute + 1e-12, total = 60 * kMinute;
    BalanceDayNightHM(day, night, total);
    EXPECT_DOUBLE_EQ(day, 45 * kMinute);
    EXPECT_DOUBLE_EQ(night, 15 * kMinute);
}

TEST(TimeCalc, RoundedDayAndNightAreBalancedToDuration) {
    // With one digit the rounded parts always add up to the rounded duration,
    // and without rounding the raw parts do.
    const double date = EncodeDate(2024, 10, 3);
    for (int digits : {-1, 0, 1, 2}) {
        for (int length = 1; length < 600; length += 37) {
            auto c = MakeCalc(date, Hm(16, 0), Hm(16, 0) + length * kMinute, kHeathrow, kJfk, digits);
            EXPECT_NEAR(c.Day() + c.Night(), c.Duration(), 1e-9) << digits << " " << length;
            EXPECT_NEAR(c.CorrectedDay() + c.CorrectedNight(), c.CorrectedDuration(), 1e-9);
            EXPECT_NEAR(c.DayHM() + c.NightHM(), c.DurationHM(), 1e-9);
        }
    }
}

TEST(TimeCalc, OutOfRangeCoordinatesAreRejected) {
    TTimeCalc c;
    c.SetLat1(2.0); // beyond the pole
    c.SetLon1(0.3);
    c.SetLat2(0.5);
    c.SetLon2(0.2);
    c.SetTime1(Hm(10, 0));
    c.SetTime2(Hm(11, 0));
    c.Duration();
    EXPECT_FALSE(c.CanCalcDayNight());
    EXPECT_EQ(c.Lat1(), 0.0) << "the rejected value is not stored";
    c.SetLat1(0.4);
    c.Duration();
    EXPECT_TRUE(c.CanCalcDayNight());
    c.SetLon2(4.0); // beyond the date line
    c.SetTime2(Hm(12, 0));
    c.Duration();
    EXPECT_FALSE(c.CanCalcDayNight());
}

TEST(TimeCalc, ZeroOnAFreshCalculatorIsNotAGivenCoordinate) {
    TTimeCalc c;
    c.SetLat1(0.0);
    c.SetLon1(0.5);
    c.SetLat2(0.1);
    c.SetLon2(0.1);
    c.SetTime2(Hm(1, 0));
    c.Duration();
    EXPECT_FALSE(c.CanCalcDayNight());
}

TEST(TimeCalc, CacheIsKeptForUnchangedInputs) {
    auto c = MakeCalc(EncodeDate(2024, 6, 1), Hm(12, 0), Hm(13, 0), kHeathrow, kSchiphol);
    c.Duration();
    ASSERT_TRUE(c.IsCalculated());
    c.SetTime1(Hm(12, 0));
    c.SetLat1(kHeathrow.latDeg * kDeg);
    c.SetTimeCorrectionFactor(1.0);
    c.SetDate(EncodeDate(2024, 6, 1));
    EXPECT_TRUE(c.IsCalculated());
    c.SetTime1(1.0 + Hm(12, 0)); // reduced to its fraction: the same value
    EXPECT_TRUE(c.IsCalculated());
    c.SetDecimalDigits(1); // always clears
    EXPECT_FALSE(c.IsCalculated());
    c.Duration();
    c.SetTime2(Hm(13, 30));
    EXPECT_FALSE(c.IsCalculated());
    EXPECT_DOUBLE_EQ(c.Duration(), 1.5);
}

TEST(TimeCalc, AntipodalPointsNeverCrash) {
    // Antipodes make the great circle undefined. The calculation either
    // completes with balanced values or stops quietly, keeping what it had.
    for (double lat = -1.5; lat <= 1.5; lat += 0.25) {
        for (double lon = -3.0; lon <= 0.0; lon += 0.5) {
            TTimeCalc c;
            c.SetDecimalDigits(1);
            c.SetTimeCorrectionFactor(1.0);
            c.SetDate(EncodeDate(2024, 2, 2));
            c.SetLat1(lat);
            c.SetLon1(lon);
            c.SetLat2(-lat);
            c.SetLon2(lon + std::numbers::pi);
            c.SetTime1(Hm(6, 0));
            c.SetTime2(Hm(20, 0));
            EXPECT_DOUBLE_EQ(c.Duration(), 14.0);
            EXPECT_TRUE(std::isfinite(c.Day()));
            EXPECT_TRUE(std::isfinite(c.Night()));
            if (c.IsCalculated()) {
                EXPECT_NEAR(c.Day() + c.Night(), 14.0, 1e-9);
            }
        }
    }
}

TEST(TimeCalc, LongHaulAcrossTheNight) {
    // Thirteen and a half hours from Sydney at local sunset towards London in
    // December, arriving at night: both parts are positive whole minutes.
    auto c = MakeCalc(EncodeDate(2024, 12, 20), Hm(8, 0), Hm(21, 30), kSydney, kHeathrow, -1);
    EXPECT_NEAR(c.Duration(), 13.5, 1e-12);
    const double dayMinutes = c.Day() * 60, nightMinutes = c.Night() * 60;
    EXPECT_NEAR(dayMinutes, std::round(dayMinutes), 1e-9);
    EXPECT_GT(dayMinutes, 0);
    EXPECT_GT(nightMinutes, 0);
    EXPECT_NEAR(dayMinutes + nightMinutes, 810, 1e-9);
}

// The sampling passes over blocks of minutes that lie well inside day or
// night. It must count exactly what sampling every minute counts: random
// flights over the whole globe, polar routes and flights that start or end
// near sunrise and sunset, with several daylight offsets.
TEST(TimeCalc, BlockSamplingCountsWhatEveryMinuteCounts) {
    std::uint32_t seed = 20261213;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (next() % 1000001) / 1000000.0; };
    const int offsets[][2] = {{30, 30}, {0, 0}, {-45, 90}, {720, 0}};
    int compared = 0, differing = 0;
    for (int k = 0; k < 4000; ++k) {
        const auto& offset = offsets[k % 4];
        const double lat1 = uniform(-89, 89), lon1 = uniform(-180, 180);
        double lat2 = lat1, lon2 = lon1;
        switch (k % 5) {
        case 0: // anywhere to anywhere
            lat2 = uniform(-89, 89);
            lon2 = uniform(-180, 180);
            break;
        case 1: // a short hop
            lat2 = std::clamp(lat1 + uniform(-3, 3), -89.0, 89.0);
            lon2 = lon1 + uniform(-3, 3);
            break;
        case 2: // along a parallel, fast in longitude
            lon2 = lon1 + uniform(-170, 170);
            break;
        case 3: // over a pole
            lat2 = std::clamp(lat1 > 0 ? 89 - (lat1 - 60) : -89 - (lat1 + 60), -89.0, 89.0);
            lon2 = lon1 + 180;
            break;
        default: // circuits at the airport
            break;
        }
        if (lon2 > 180)
            lon2 -= 360;
        if (lon2 < -180)
            lon2 += 360;
        const double date = EncodeDate(2020, 1, 1) + static_cast<int>(next() % 1461);
        const double off = static_cast<int>(next() % 1440) * kMinute;
        const int minutes = 1 + static_cast<int>(next() % 1439);
        const double on = std::fmod(off + minutes * kMinute, 1.0);
        TTimeCalc quick = MakeCalc(date, off, on, {lat1, lon1}, {lat2, lon2}, -1);
        TTimeCalc exact = MakeCalc(date, off, on, {lat1, lon1}, {lat2, lon2}, -1);
        for (TTimeCalc* c : {&quick, &exact}) {
            c->SetDayStartsBeforeSR(offset[0]);
            c->SetDayEndsAfterSS(offset[1]);
            if (k % 7 == 3)
                c->SetNightDefinition(TNightDefinition::CivilTwilight);
        }
        exact.SetExactSampling(true);
        ++compared;
        if (quick.DayHM() != exact.DayHM() || quick.NightHM() != exact.NightHM() || quick.Day() != exact.Day()) {
            ++differing;
            ADD_FAILURE() << "flight " << k << ": " << lat1 << "," << lon1 << " -> " << lat2 << "," << lon2
                          << " day " << quick.DayHM() * 1440 << " against " << exact.DayHM() * 1440;
        }
    }
    EXPECT_EQ(differing, 0) << "of " << compared;
}

// Civil twilight (the sun's centre 6 degrees below the horizon) against
// published times, UTC. The tables give whole minutes, so a minute and a few
// seconds is allowed below 60 degrees; Bodo's time was read off the Air
// Almanac's tables by interpolation.
TEST(CivilTwilight, MatchesPublishedTimes) {
    struct Case {
        const char* place;
        Airport where;
        int y, m, d;
        int beginH, beginM, endH, endM; // -1: not listed
        double tolerance;                // minutes
    } cases[] = {
        {"Washington DC, equinox (USNO)", {38.9, -77.0}, 2002, 3, 20, 10, 45, 23, 47, 1.1},
        {"Cape May NJ, equinox (USNO)", {38.9, -74.9}, 2002, 3, 20, 10, 37, 23, 39, 1.1},
        {"Decorah IA, September (USNO)", {43.3033, -91.7857}, 2010, 9, 1, 11, 2, 1, 11, 1.1},
        {"Bodo, October (Air Almanac)", {67.2667, 14.3667}, 2017, 10, 19, -1, -1, 16, 13, 3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        const double date = EncodeDate(c.y, c.m, c.d);
        const double lat = c.where.latDeg * kDeg, lon = c.where.lonDeg * kDeg;
        const SunEvent begin = SunEventAt(SunEventKind::Sunrise, lat, lon, date, TNightDefinition::CivilTwilight);
        const SunEvent end = SunEventAt(SunEventKind::Sunset, lat, lon, date, TNightDefinition::CivilTwilight);
        EXPECT_FALSE(begin.neverRises || begin.neverSets || end.neverRises || end.neverSets);
        if (c.beginH >= 0) {
            EXPECT_NEAR(MinutesOfDay(begin.when), c.beginH * 60 + c.beginM, c.tolerance);
        }
        EXPECT_NEAR(MinutesOfDay(end.when), c.endH * 60 + c.endM, c.tolerance);
        // Civil twilight lies outside sunrise and sunset.
        const SunEvent rise = SunEventAt(SunEventKind::Sunrise, lat, lon, date);
        const SunEvent set = SunEventAt(SunEventKind::Sunset, lat, lon, date);
        EXPECT_LT(MinutesOfDay(begin.when), MinutesOfDay(rise.when));
        EXPECT_GT(std::fmod(MinutesOfDay(end.when) - MinutesOfDay(set.when) + 1440, 1440), 20);
    }
}

TEST(CivilTwilight, DayAndNightFollowTheTwilightNotTheOffsets) {
    constexpr Airport kWashington{38.9, -77.0};
    constexpr Airport kTromsoe{69.6833, 18.9189};
    constexpr Airport kLongyearbyen{78.2461, 15.4656};
    struct Case {
        const char* name;
        int y, m, d;
        double off, on;
        Airport from, to;
        int dayMinutes; // under civil twilight
        int offsetDayMinutes; // under the 30-minute rule
    } cases[] = {
        // Twilight ends at 23:46:24: 23:31 to 23:46 are day, 23:47 to 00:10
        // night; sunset + 30 minutes is about 23:49.
        {"evening, day into night", 2002, 3, 20, Hm(23, 30), Hm(0, 10), kWashington, kWashington, 16, 19},
        // Twilight begins at 10:45:23: 10:31 to 10:45 night, 10:46 to 11:00
        // day; sunrise - 30 minutes is about 10:42.
        {"morning, night into day", 2002, 3, 20, Hm(10, 30), Hm(11, 0), kWashington, kWashington, 15, 19},
        // The sun stays less than 6 degrees below the horizon: white nights.
        {"Tromso to Longyearbyen in June", 2024, 6, 21, Hm(22, 0), Hm(23, 40), kTromsoe, kLongyearbyen, 100, 100},
        // Polar night: twilight never begins.
        {"Longyearbyen circuits in December", 2024, 12, 21, Hm(10, 0), Hm(11, 0), kLongyearbyen, kLongyearbyen, 0,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double date = EncodeDate(c.y, c.m, c.d);
        TTimeCalc civil = MakeCalc(date, c.off, c.on, c.from, c.to, -1);
        civil.SetNightDefinition(TNightDefinition::CivilTwilight);
        EXPECT_NEAR(civil.DayHM() * 1440, c.dayMinutes, 1e-6);
        EXPECT_NEAR((civil.DayHM() + civil.NightHM()) * 1440, civil.DurationHM() * 1440, 1e-6);
        TTimeCalc offset = MakeCalc(date, c.off, c.on, c.from, c.to, -1);
        EXPECT_NEAR(offset.DayHM() * 1440, c.offsetDayMinutes, 1e-6) << "the default rule is unchanged";
        // Minute by minute gives the same under civil twilight.
        civil.SetExactSampling(true);
        EXPECT_NEAR(civil.DayHM() * 1440, c.dayMinutes, 1e-6);
    }
    // The flags of the two polar cases.
    TTimeCalc summer = MakeCalc(EncodeDate(2024, 6, 21), Hm(10, 0), Hm(11, 0), kTromsoe, kTromsoe);
    summer.SetNightDefinition(TNightDefinition::CivilTwilight);
    EXPECT_TRUE(summer.NeverSetsPos1());
    EXPECT_FALSE(summer.NeverRisesPos1());
    TTimeCalc winter = MakeCalc(EncodeDate(2024, 12, 21), Hm(10, 0), Hm(11, 0), kLongyearbyen, kLongyearbyen);
    winter.SetNightDefinition(TNightDefinition::CivilTwilight);
    EXPECT_TRUE(winter.NeverRisesPos1());
    EXPECT_FALSE(winter.NeverSetsPos1());
}
