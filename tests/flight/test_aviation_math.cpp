#include "AviationMath.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace skylore;

namespace {
constexpr double kDeg = std::numbers::pi / 180.0;
}

TEST(AviationMath, GreatCircleKm) {
    // Heathrow to JFK is about 5540 km; a degree of latitude is 111.19 km.
    EXPECT_NEAR(GreatCircleKm(51.4706 * kDeg, -0.4619 * kDeg, 40.6398 * kDeg, -73.7789 * kDeg), 5540, 10);
    EXPECT_NEAR(GreatCircleKm(0, 0, 1 * kDeg, 0), 111.195, 0.001);
    EXPECT_DOUBLE_EQ(GreatCircleKm(0.3, 0.2, 0.3, 0.2), 0);
    EXPECT_NEAR(GreatCircleKm(0, 0, 0, std::numbers::pi), 6371 * std::numbers::pi, 1e-6);
}

TEST(AviationMath, KilometresToWholeNauticalMiles) {
    struct Case {
        double km;
        int nm;
    } cases[] = {
        {0, 0}, {100, 54}, {1.852 * 2.5, 2}, {1.852 * 3.5, 4}, {1.852 * 0.4999, 0}, {5540, 2991},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KmToNauticalMiles(c.km), c.nm) << c.km;
}

TEST(AviationMath, FlightDistanceRules) {
    const double latFor100Km = 100.0 / 6371.0; // radians of arc for 100 km
    const FlightEnd a{0.0, 0.0}, b{latFor100Km, 0.0}, unknown{std::nullopt, 0.1};
    struct Case {
        const char* name;
        FlightEnd dep, dest;
        double cruise, duration;
        int present, want;
    } cases[] = {
        {"100 km apart", a, b, 0, 0, 7, 54},
        {"same airport: time and cruise speed", a, a, 100, 1.5, 7, 150},
        {"unknown departure position", unknown, b, 120, 2.0, 7, 240},
        {"no estimate possible keeps the value", unknown, b, 0, 2.0, 7, 7},
        {"no duration keeps the value", a, a, 100, 0, 7, 7},
        {"halves round to even", a, a, 100, 0.125, 0, 12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FlightDistanceNM(c.dep, c.dest, c.cruise, c.duration, c.present), c.want) << c.name;
}
