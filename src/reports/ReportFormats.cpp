#include "ReportFormats.h"

#include "LocaleFormat.h"
#include "TimeHelpers.h"

#include <QDate>
#include <QTime>

#include <cmath>

namespace skylore::reports {

namespace {

bool Unprintable(double v, bool* failed) {
    if (std::isfinite(v))
        return false;
    if (failed)
        *failed = true;
    return true;
}

QDate DateOf(double value) {
    const CalendarDate d = DecodeDate(value);
    return QDate(d.year, d.month, d.day);
}

} // namespace

QString DecimalText(double hours, bool* failed) {
    if (Unprintable(hours, failed))
        return {};
    QString text = QString::fromStdString(FormatDecimalHours(hours));
    const QChar separator = CurrentLocaleFormat().DecimalSeparator;
    if (separator != QLatin1Char('.'))
        text.replace(QLatin1Char('.'), separator);
    return text;
}

QString DecimalTextOrEmpty(double hours, bool* failed) {
    if (hours == 0.0)
        return {};
    return DecimalText(hours, failed);
}

QString HoursMinutesText(double days, bool* failed) {
    if (Unprintable(days, failed) || std::fabs(days) > 1e12)
        return {};
    return QString::fromStdString(FormatHoursMinutes(days));
}

QString HoursMinutesTextOrEmpty(double days, bool* failed) {
    const QString text = HoursMinutesText(days, failed);
    return text == QLatin1String("00:00") ? QString() : text;
}

QString ShortDateText(double date) {
    if (!std::isfinite(date))
        return {};
    return DateOf(date).toString(CurrentLocaleFormat().ShortDateFormat);
}

QString ClockText(double time) {
    if (!std::isfinite(time))
        return {};
    const double fraction = time - std::floor(time);
    int minutes = static_cast<int>(std::lround(fraction * 1440.0)) % 1440;
    return QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString DateTimeText(double dateTime) {
    const double day = std::floor(dateTime);
    const int seconds = static_cast<int>(std::lround((dateTime - day) * 86400.0)) % 86400;
    return ShortDateText(day) + QLatin1Char(' ') +
           QTime(0, 0).addSecs(seconds).toString(CurrentLocaleFormat().TimeFormat);
}

} // namespace skylore::reports
