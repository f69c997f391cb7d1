#include "RollingTotals.h"

#include "LocaleFormat.h"
#include "MemTables.h"
#include "ReportFormats.h"
#include "TimeHelpers.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace skylore::reports {

std::vector<TDatedHours> RollingTotalsInput(const std::vector<const TFlight*>& flights, bool decimal) {
    std::vector<TDatedHours> result;
    result.reserve(flights.size());
    for (const TFlight* f : flights)
        result.push_back({f->Date_Of_Flight, decimal ? f->Duration : f->DurationHM * 24.0});
    return result;
}

std::vector<TRollingPoint> RollingTotals(const std::vector<TDatedHours>& flights, double at, int window, int days) {
    const long long last = static_cast<long long>(std::floor(at));
    const long long first = last - days - (window - 1); // the first day any window covers
    const std::size_t span = static_cast<std::size_t>(last - first + 1);
    // Day sums over the days any window covers, then a running sum of them.
    std::vector<long double> daySums(span, 0.0L);
    for (const TDatedHours& f : flights) {
        if (!std::isfinite(f.Date))
            continue;
        const long long day = static_cast<long long>(std::floor(f.Date));
        if (day >= first && day <= last)
            daySums[static_cast<std::size_t>(day - first)] += f.Hours;
    }
    std::vector<long double> prefix(span + 1, 0.0L);
    for (std::size_t i = 0; i < span; ++i)
        prefix[i + 1] = prefix[i] + daySums[i];
    std::vector<TRollingPoint> points;
    points.reserve(static_cast<std::size_t>(days) + 1);
    for (long long end = last - days; end <= last; ++end) {
        const std::size_t to = static_cast<std::size_t>(end - first) + 1;
        const std::size_t from = to - static_cast<std::size_t>(window);
        double total = static_cast<double>(prefix[to] - prefix[from]);
        if (std::fabs(total) < 1e-9)
            total = 0; // no "-0.00" from what the subtraction leaves over
        points.push_back({static_cast<double>(end - (window - 1)), static_cast<double>(end), total});
    }
    return points;
}

double RollingWindowHours(const std::vector<TDatedHours>& flights, double first, double last) {
    double total = 0;
    for (const TDatedHours& f : flights) {
        const double day = std::floor(f.Date);
        if (day >= first && day <= last)
            total += f.Hours;
    }
    return total;
}

std::vector<TRollingPoint> RollingTotalsByScan(const std::vector<TDatedHours>& flights, double at, int window,
                                               int days) {
    std::vector<TRollingPoint> points;
    const double today = std::floor(at);
    for (double d = today - days; d <= today; d += 1)
        points.push_back({d - (window - 1), d, RollingWindowHours(flights, d - (window - 1), d)});
    return points;
}

QString RollingTotalText(double hours, bool decimal) {
    if (!decimal)
        return HoursMinutesText(hours / 24.0);
    QString text = QString::number(hours, 'f', 2);
    if (text == QLatin1String("-0.00"))
        text = QStringLiteral("0.00");
    const QChar separator = CurrentLocaleFormat().DecimalSeparator;
    if (separator != QLatin1Char('.'))
        text.replace(QLatin1Char('.'), separator);
    return text;
}

QString RollingLineText(const TRollingPoint& point, bool decimal) {
    return ShortDateText(point.First) + QStringLiteral(" - ") + ShortDateText(point.Last) + QStringLiteral(" : ") +
           RollingTotalText(point.Hours, decimal);
}

std::vector<TRollingPeriod> RollingPeriods(const std::vector<TDatedHours>& flights, double at) {
    const double last = std::floor(at);
    const CalendarDate d = DecodeDate(last);
    int year = d.year, month = d.month - 11;
    if (month < 1) {
        month += 12;
        --year;
    }
    std::vector<TRollingPeriod> periods = {
        {"last_28_days", last - 27, last, 0},
        {"last_90_days", last - 89, last, 0},
        {"last_365_days", last - 364, last, 0},
        {"this_month", EncodeDate(d.year, d.month, 1), last, 0},
        {"last_12_months", EncodeDate(year, month, 1), last, 0},
        {"this_year", EncodeDate(d.year, 1, 1), last, 0},
    };
    for (TRollingPeriod& p : periods)
        p.Hours = RollingWindowHours(flights, p.First, p.Last);
    return periods;
}

QString ChartSaveName(const QString& name, const QString& filterExtension, QString* format) {
    static const QStringList known = {QStringLiteral("png"), QStringLiteral("bmp"), QStringLiteral("pdf")};
    const int dot = static_cast<int>(name.lastIndexOf(QLatin1Char('.')));
    const int slash = static_cast<int>(std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))));
    const QString extension = dot > slash ? name.mid(dot + 1).toLower() : QString();
    if (known.contains(extension)) {
        if (format)
            *format = extension;
        return name;
    }
    const QString chosen = filterExtension.toLower();
    if (format)
        *format = chosen;
    return name + QLatin1Char('.') + chosen;
}

} // namespace skylore::reports
