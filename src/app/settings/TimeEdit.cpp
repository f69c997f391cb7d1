#include "TimeEdit.h"

#include "LocaleFormat.h"
#include "Settings.h"
#include "TimeHelpers.h"

#include <charconv>
#include <cmath>
#include <string>

namespace skylore {

bool ParseLocaleDecimal(const QString& text, double& value) {
    QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1Char('+')))
        trimmed.remove(0, 1);
    const QChar separator = CurrentLocaleFormat().DecimalSeparator;
    if (separator != QLatin1Char('.')) {
        if (trimmed.contains(QLatin1Char('.')))
            return false;
        trimmed.replace(separator, QLatin1Char('.'));
    }
    if (trimmed.isEmpty())
        return false;
    for (const QChar c : trimmed) // digits, sign, point and exponent only: no "inf", "nan" or hex
        if (!c.isDigit() && c != QLatin1Char('.') && c != QLatin1Char('-') && c != QLatin1Char('e') &&
            c != QLatin1Char('E') && c != QLatin1Char('+'))
            return false;
    const std::string bytes = trimmed.toStdString();
    double parsed = 0.0;
    const auto [end, error] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), parsed);
    if (error != std::errc() || end != bytes.data() + bytes.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

TTimeEditValue ReadTimeEdit(const QString& text, bool useDecimalHours, int storeDecimalDigits) {
    TTimeEditValue result;
    if (useDecimalHours) {
        double hours = 0.0;
        if (!ParseLocaleDecimal(text, hours))
            return result;
        result.DecimalHours = hours;
        result.HoursMinutes = hours / 24.0;
        return result;
    }
    const double clock = ParseHoursMinutes(text.toStdString());
    result.HoursMinutes = clock;
    result.DecimalHours = RoundToDigits(storeDecimalDigits, 24.0 * clock);
    return result;
}

TTimeEditValue ReadTimeEdit(const QString& text, const TSettings& settings) {
    return ReadTimeEdit(text, settings.UseDecimalHours, settings.StoreDecimalDigits);
}

} // namespace skylore
