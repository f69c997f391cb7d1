// Rolling totals: the edge cases of the window, the linear method against
// the direct scan on a random log, the texts and the periods.
#include "LocaleFormat.h"
#include "RollingTotals.h"
#include "TimeHelpers.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace skylore;
using namespace skylore::reports;

const double kToday = EncodeDate(2024, 6, 30);

TEST(RollingTotals, AWindowOfOneDayIsEachDaysOwnHours) {
    const std::vector<TDatedHours> flights = {{kToday - 2 + 0.4, 1.5}, {kToday - 2, 1.0}, {kToday, 2.25}};
    const auto points = RollingTotals(flights, kToday, 1, 3);
    ASSERT_EQ(points.size(), 4u);
    const double expected[] = {0, 2.5, 0, 2.25}; // today − 3 … today
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(points[i].Hours, expected[i]) << i;
        EXPECT_EQ(points[i].First, points[i].Last);
    }
    EXPECT_EQ(points.back().Last, kToday);
}

TEST(RollingTotals, AFlightCountsInTheWindowsThatCoverItsDayOnly) {
    // 28 days before today: in the windows ending on its day and the 27 after,
    // not in the one ending today; a future flight never counts.
    const std::vector<TDatedHours> flights = {{kToday - 28, 3.0}, {kToday + 1, 50.0}};
    const auto points = RollingTotals(flights, kToday, 28, 60);
    ASSERT_EQ(points.size(), 61u);
    for (const TRollingPoint& p : points) {
        const bool covers = p.Last >= kToday - 28 && p.Last <= kToday - 1;
        EXPECT_DOUBLE_EQ(p.Hours, covers ? 3.0 : 0.0) << p.Last - kToday;
        EXPECT_EQ(p.Last - p.First, 27);
    }
}

TEST(RollingTotals, AnEmptyLogGivesZeroPointsWrittenWithoutASign) {
    SetLocaleFormat(LocaleFormat{});
    const auto points = RollingTotals({}, kToday, 28, 365);
    ASSERT_EQ(points.size(), 366u);
    for (const TRollingPoint& p : points)
        EXPECT_EQ(p.Hours, 0.0);
    EXPECT_EQ(RollingLineText(points.back(), true), "2024-06-03 - 2024-06-30 : 0.00");
    EXPECT_EQ(RollingLineText(points.back(), false), "2024-06-03 - 2024-06-30 : 00:00");
    EXPECT_EQ(RollingTotalText(-1e-12, true), "0.00");
    EXPECT_EQ(RollingTotalText(87.5, false), "87:30");
    EXPECT_EQ(RollingTotalText(1.005, true), "1.00"); // two decimals as written by the binary value
}

TEST(RollingTotals, TheLinearMethodAgreesWithTheScanOnARandomLog) {
    std::mt19937 random(17);
    std::uniform_int_distribution<int> day(-5000, 40);
    std::uniform_int_distribution<int> minutes(1, 900);
    std::vector<TDatedHours> flights;
    for (int i = 0; i < 3000; ++i)
        flights.push_back({kToday + day(random) + minutes(random) / 1440.0, minutes(random) / 60.0});
    struct Case {
        int window, days;
    };
    for (const Case c : {Case{1, 0}, Case{28, 365}, Case{365, 3650}, Case{90, 0}, Case{10000, 30}}) {
        const auto fast = RollingTotals(flights, kToday, c.window, c.days);
        const auto slow = RollingTotalsByScan(flights, kToday, c.window, c.days);
        ASSERT_EQ(fast.size(), slow.size());
        for (std::size_t i = 0; i < fast.size(); ++i) {
            ASSERT_EQ(fast[i].First, slow[i].First);
            ASSERT_EQ(fast[i].Last, slow[i].Last);
            ASSERT_NEAR(fast[i].Hours, slow[i].Hours, 1e-7) << "W " << c.window << " N " << c.days << " day " << i;
            ASSERT_EQ(RollingTotalText(fast[i].Hours, true), RollingTotalText(slow[i].Hours, true));
        }
    }
}

TEST(RollingTotals, PeriodsEndOnTheDayAsked) {
    const std::vector<TDatedHours> flights = {{EncodeDate(2023, 7, 1), 1}, {EncodeDate(2023, 12, 31), 2},
                                              {EncodeDate(2024, 1, 1), 4}, {EncodeDate(2024, 6, 1), 8},
                                              {EncodeDate(2024, 6, 30), 16}, {EncodeDate(2024, 7, 1), 32}};
    const auto periods = RollingPeriods(flights, kToday);
    ASSERT_EQ(periods.size(), 6u);
    struct Expected {
        const char* key;
        double first, hours;
    };
    const Expected expected[] = {{"last_28_days", EncodeDate(2024, 6, 3), 16},
                                 {"last_90_days", EncodeDate(2024, 4, 2), 24},
                                 {"last_365_days", EncodeDate(2023, 7, 2), 30},
                                 {"this_month", EncodeDate(2024, 6, 1), 24},
                                 {"last_12_months", EncodeDate(2023, 7, 1), 31},
                                 {"this_year", EncodeDate(2024, 1, 1), 28}};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_STREQ(periods[i].Key, expected[i].key);
        EXPECT_EQ(periods[i].First, expected[i].first) << expected[i].key;
        EXPECT_EQ(periods[i].Last, kToday);
        EXPECT_DOUBLE_EQ(periods[i].Hours, expected[i].hours) << expected[i].key;
    }
}

TEST(ChartSaveName, AKnownPictureExtensionIsKeptAndOtherwiseTheFiltersIsAdded) {
    struct Case {
        const char* name;
        const char* filter;
        const char* expected;
        const char* format;
    };
    const Case cases[] = {
        {"chart.bmp", "pdf", "chart.bmp", "bmp"}, // the name's own format, whatever the filter
        {"chart", "bmp", "chart.bmp", "bmp"},
        {"/tmp/My.Charts/hours", "png", "/tmp/My.Charts/hours.png", "png"}, // a dot in the folder only
        {"hours.PNG", "bmp", "hours.PNG", "png"},
        {"hours.emf", "png", "hours.emf.png", "png"}, // no metafiles here
        {"totals.2024", "pdf", "totals.2024.pdf", "pdf"},
    };
    for (const Case& c : cases) {
        QString format;
        EXPECT_EQ(ChartSaveName(QString::fromUtf8(c.name), QString::fromUtf8(c.filter), &format).toStdString(),
                  c.expected);
        EXPECT_EQ(format.toStdString(), c.format) << c.name;
    }
}

} // namespace
