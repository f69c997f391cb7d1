#include "LocaleFormat.h"

#include <QLocale>

#include <optional>

namespace skylore {

namespace {

DateOrder OrderOf(const QString& pattern) {
    const qsizetype day = pattern.indexOf(QLatin1Char('d'));
    const qsizetype month = pattern.indexOf(QLatin1Char('M'));
    const qsizetype year = pattern.indexOf(QLatin1Char('y'));
    if (day < 0 || month < 0 || year < 0)
        return DateOrder::YearMonthDay;
    if (year < month && month < day)
        return DateOrder::YearMonthDay;
    if (month < day)
        return DateOrder::MonthDayYear;
    return DateOrder::DayMonthYear;
}

std::optional<LocaleFormat>& Override() {
    static std::optional<LocaleFormat> format;
    return format;
}

} // namespace

LocaleFormat SystemLocaleFormat() {
    const QLocale locale = QLocale::system();
    LocaleFormat format;
    if (locale.language() == QLocale::C)
        return format;
    const QString decimal = locale.decimalPoint();
    if (decimal.size() == 1)
        format.DecimalSeparator = decimal.front();
    format.ShortDateFormat = locale.dateFormat(QLocale::ShortFormat);
    format.ShortDateOrder = OrderOf(format.ShortDateFormat);
    format.TimeFormat = locale.timeFormat(QLocale::ShortFormat);
    return format;
}

const LocaleFormat& CurrentLocaleFormat() {
    auto& current = Override();
    if (!current)
        current = SystemLocaleFormat();
    return *current;
}

void SetLocaleFormat(const LocaleFormat& format) {
    Override() = format;
}

} // namespace skylore
