// Reading dates and times from text for the expression language: a string
// compared with or assigned to a date, time or date-time value.
//
// A date is three numbers (or a three-letter English month name in the month
// place) separated by the settings' date separator, '-', '/' or '.', read in
// the day-month-year order of the short date format and, when that fails, in
// year-month-day order. Two-digit years 00-49 are 2000-2049, 50-99 are
// 1950-1999. A time is up to four numbers (hours, minutes, seconds,
// milliseconds) separated by the time separator, ':' or '.'; the AM/PM texts
// may stand anywhere in it. A date-time is a date, then optionally a blank or
// 'T' and a time.
#pragma once

#include "DbTypes.h"
#include "udbFormatSettings.h"

#include <optional>
#include <string>
#include <string_view>

namespace udb {

std::optional<double> TryTextToDate(std::string_view text, const TFormatSettings& fs);
std::optional<double> TryTextToTime(std::string_view text, const TFormatSettings& fs);
std::optional<double> TryTextToDateTime(std::string_view text, const TFormatSettings& fs);

// The date-time double of a text for a field of type ftDate, ftTime or
// ftDateTime. A date that cannot be read raises 10059, a time 10058, both
// with "Value %s was not of the expected format %s".
double TextToDateTimeValue(std::string_view text, TFieldType type, const TFormatSettings& fs);

} // namespace udb
