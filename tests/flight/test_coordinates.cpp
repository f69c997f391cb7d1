// Coordinates as degrees, minutes and hemisphere, and back.
#include "Coordinates.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace skylore;

TEST(Coordinates, DegreesAndRoundedMinutes) {
    const double k = std::numbers::pi / 180.0;
    const struct {
        double radians;
        TDegreesMinutes expected;
    } cases[] = {
        {0.9, {51, 34, false}},                  // 51.566°: 33.95 minutes round to 34
        {(51 + 59.7 / 60) * k, {52, 0, false}},  // would round to 60 minutes
        {(51 + 59.4 / 60) * k, {51, 59, false}},
        {-(33 + 56.6 / 60) * k, {33, 57, true}}, // south
        {-0.4619 * k, {0, 28, true}},            // just west of Greenwich
        {(179 + 59.9 / 60) * k, {180, 0, false}},
        {-(89 + 59.8 / 60) * k, {90, 0, true}},
        {0.0, {0, 0, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radians);
        EXPECT_EQ(ToDegreesMinutes(c.radians), c.expected);
    }
}

TEST(Coordinates, BackToRadiansWithTheHemisphere) {
    const double k = std::numbers::pi / 180.0;
    EXPECT_DOUBLE_EQ(FromDegreesMinutes({51, 34, false}), (51 + 34.0 / 60) * k);
    EXPECT_DOUBLE_EQ(FromDegreesMinutes({0, 28, true}), -(28.0 / 60) * k);
    EXPECT_DOUBLE_EQ(FromDegreesMinutes({0, 0, true}), 0.0);
    // Shown and stored again, a position keeps its whole minutes.
    const TDegreesMinutes shown = ToDegreesMinutes(-(12 + 7.0 / 60) * k);
    EXPECT_EQ(ToDegreesMinutes(FromDegreesMinutes(shown)), shown);
}
