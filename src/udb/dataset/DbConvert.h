// Text conversions of the field classes. They are fixed and independent of any
// locale: a point as decimal separator, dates as yyyy-mm-dd and times as
// hh:nn:ss. Formatting for the user in the locale is done where text meets the
// user interface, not here.
#pragma once

#include "TextCodec.h"

#include <cstdint>
#include <optional>
#include <string>

namespace udb {

// Up to 15 significant digits, the shortest form that shows them ("2.5", "1e+20").
std::string FloatToText(double value);

// Whole text, blanks around it allowed; nullopt when it is not a number.
std::optional<double> TextToFloat(const std::string& text);
std::optional<int64_t> TextToInteger(const std::string& text);

// "True", "T", "Yes", "Y", "1" and "False", "F", "No", "N", "0", without case.
std::optional<bool> TextToBoolean(const std::string& text);

// UTF-8 and UTF-16 for wide-string fields; nullopt for malformed input.
using skylore::Utf16ToUtf8;
using skylore::Utf8ToUtf16;

// Date-time values count days since 30 December 1899, the time of day as the
// fraction. Before that day the fraction still counts forward from midnight.
double EncodeDate(int year, int month, int day);
void DecodeDate(double dateTime, int& year, int& month, int& day);

enum class TDateTimeText { Date, Time, DateTime };

// "yyyy-mm-dd", "hh:nn:ss", or "yyyy-mm-dd hh:nn:ss" (the time left out when it is midnight).
std::string DateTimeToText(double dateTime, TDateTimeText kind);

// Reads "yyyy-mm-dd", "hh:nn[:ss[.zzz]]" or both separated by a blank or "T".
std::optional<double> TextToDateTime(const std::string& text);

} // namespace udb
