// Rolling totals: for each day of a period, the hours flown in the window of
// W days that ends on it. Computed in linear time from day sums with a
// sliding window; the direct scan of every flight for every day is kept as
// the reference the tests compare against.
#pragma once

#include <QString>

#include <vector>

namespace skylore {
class TFlight;
}

namespace skylore::reports {

struct TDatedHours {
    double Date = 0; // only the day counts
    double Hours = 0;
};

// The quantity summed: Duration, or DurationHM × 24 without decimal hours.
std::vector<TDatedHours> RollingTotalsInput(const std::vector<const TFlight*>& flights, bool decimal);

struct TRollingPoint {
    double First = 0, Last = 0; // the window's first and last day
    double Hours = 0;
};

// The N + 1 windows of W days ending on at − N … at, ascending.
std::vector<TRollingPoint> RollingTotals(const std::vector<TDatedHours>& flights, double at, int window, int days);
std::vector<TRollingPoint> RollingTotalsByScan(const std::vector<TDatedHours>& flights, double at, int window,
                                               int days);
// The hours of the flights dated from `first` to `last`, both included.
double RollingWindowHours(const std::vector<TDatedHours>& flights, double first, double last);

// A total as the list writes it: "0.00" in decimal hours, otherwise
// hours:minutes ("87:30"); never "-0.00".
QString RollingTotalText(double hours, bool decimal);
// "first - last : total" with dates in the short date format.
QString RollingLineText(const TRollingPoint& point, bool decimal);

struct TRollingPeriod {
    const char* Key; // last_28_days, last_90_days, last_365_days, this_month, last_12_months, this_year
    double First = 0, Last = 0;
    double Hours = 0;
};
// The periods ending on `at`.
std::vector<TRollingPeriod> RollingPeriods(const std::vector<TDatedHours>& flights, double at);

// The file the chart's Save writes: a name ending in a picture extension
// the chart can be saved as (png, bmp, pdf; any letter case) keeps it and
// is saved in that format; any other name gets the chosen filter's extension.
// `format` receives the format ("png", "bmp" or "pdf").
QString ChartSaveName(const QString& name, const QString& filterExtension, QString* format);

// Limits of the window's fields.
inline constexpr int kMinWindow = 1, kMaxWindow = 10000, kMinDaysBack = 0, kMaxDaysBack = 36500;

} // namespace skylore::reports
