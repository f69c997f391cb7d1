// Reading a time the user typed into an edit box, in the form the settings
// say times are shown.
#pragma once

#include <QString>

namespace skylore {

struct TSettings;

// Both forms of a typed duration: decimal hours and the clock value (days).
struct TTimeEditValue {
    double DecimalHours = 0.0;
    double HoursMinutes = 0.0;
};

// With `useDecimalHours` the text is a decimal number h (in the locale's
// decimal separator) giving h and h / 24; otherwise ParseHoursMinutes gives
// the clock value v and RoundToDigits(storeDecimalDigits, 24 v) the decimal
// hours. Text that does not parse gives 0 for both.
TTimeEditValue ReadTimeEdit(const QString& text, bool useDecimalHours, int storeDecimalDigits);
TTimeEditValue ReadTimeEdit(const QString& text, const TSettings& settings);

// Reads a decimal number written with the locale's decimal separator into
// `value`; false (and `value` untouched) when the text is not one.
bool ParseLocaleDecimal(const QString& text, double& value);

} // namespace skylore
