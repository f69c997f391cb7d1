// The shared rounding, writing and reading of times.
#include "TimeHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using skylore::FormatHoursMinutes;
using skylore::ParseHoursMinutes;
using skylore::RoundToDigits;

struct RoundCase {
    int digits;
    double x;
    double expected;
};

TEST(RoundToDigits, RoundsHalvesUpAndCutsTheRest) {
    const RoundCase cases[] =
        {
            {1, 1.25, 1.3},   {1, 1.24, 1.2},   {0, 2.5, 3.0},   {0, 2.49, 2.0},
            {2, 1.005, 1.01}, // 100.4999..: tolerance
            {2, 7.125, 7.13}, {0, 0.0, 0.0},    {1, 3.0, 3.0},   {2, 0.994, 0.99},
            {1, 0.05, 0.1},   {1, -1.25, -1.2}, {0, -2.7, -2.0}, // negative values are cut toward zero
        };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(RoundToDigits(c.digits, c.x), c.expected) << c.digits << " digits of " << c.x;
}

struct FormatCase {
    double value;
    const char* expected;
};

TEST(FormatHoursMinutes, WritesHoursAndMinutesWithTwoDigitsAtLeast) {
    const FormatCase cases[] = {
        {1.5, "36:00"},
        {5.0 / 1440.0, "00:05"},
        {(7 * 60 + 5) / 1440.0, "07:05"},
        {(123 * 60 + 40) / 1440.0, "123:40"},
        {0.0, "00:00"},
        {1.0 / 64.0, "00:22"},          // 22.5 minutes: half to even
        {3.0 / 64.0, "01:08"},          // 67.5 minutes: half to even
        {1.0 - 0.2 / 1440.0, "24:00"},  // the last minute rounds up into the next hour
        {2.0 + 59.6 / 1440.0, "49:00"}, // minutes carry into the hours
        {(9 * 60 + 59) / 1440.0, "09:59"},
        {-30.0 / 1440.0, "-00:30"}, // negative times keep one sign in front
        {-65.0 / 1440.0, "-01:05"},
        {-1.5, "-36:00"},
        {-0.2 / 1440.0, "00:00"}, // rounds to nothing: no sign
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatHoursMinutes(c.value), c.expected) << c.value;
}

TEST(FormatDecimalHours, WritesOneOrTwoDecimalsRoundingTiesAwayFromZero) {
    const FormatCase cases[] = {
        {1.5, "1.5"},     {1.25, "1.25"},   {100.0, "100.0"}, {0.0, "0.0"},
        {1.005, "1.01"},  // the decimal value's tie, although 1.005 is stored as 1.00499...
        {2.675, "2.68"},  {1.004, "1.0"},   {9.995, "10.0"},  {99.999, "100.0"},
        {-0.5, "-0.5"},   {-1.005, "-1.01"}, // negatives keep their sign
        {-0.001, "0.0"},  // rounds to nothing: no sign
        {12345.67, "12345.67"}, {0.1 + 0.2, "0.3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(skylore::FormatDecimalHours(c.value), c.expected) << c.value;
}

struct ParseCase {
    const char* text;
    double expected;
};

TEST(ParseHoursMinutes, ReadsHoursAndMinutesAndCountsJunkAsZero) {
    const ParseCase cases[] = {
        {"1:30", 0.0625},
        {"2", 2.0 / 24.0},
        {":45", 45.0 / 1440.0},
        {"x:10", 10.0 / 1440.0},
        {"1:", 1.0 / 24.0},
        {"", 0.0},
        {"abc", 0.0},
        {"1:3x", 1.0 / 24.0},
        {"123:40", (123 * 60 + 40) / 1440.0},
        {"0:90", 90.0 / 1440.0}, // minutes beyond the hour are not refused
        {"1:30:00", 1.0 / 24.0}, // split at the first colon only: "30:00" is not a number
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ParseHoursMinutes(c.text), c.expected) << '"' << c.text << '"';
}

TEST(TimeHelpers, FormattingThenParsingGivesTheMinuteBack) {
    for (int minutes : {0, 1, 59, 60, 61, 599, 1439, 1440, 1441, 7385, 60000}) {
        const double clock = minutes / 1440.0;
        const std::string text = FormatHoursMinutes(clock);
        EXPECT_NEAR(ParseHoursMinutes(text), clock, 1e-12) << text;
    }
}

} // namespace
