// The one way of rounding, writing and reading times in Skylore.
//
// Every duration is held both as decimal hours and as a clock value (a
// fraction of a day). These helpers are shared by the calculator, the forms,
// the import and the reports, so that a value is rounded and formatted the
// same way wherever it appears. Plain C++: no Qt, so the flight
// computations can use them without pulling in the application.
#pragma once

#include <string>
#include <string_view>

namespace skylore {

// Rounds x to `digits` decimal places. The fraction is cut toward zero first;
// a remainder of 0.49999999 or more rounds the magnitude up, so 1.25 gives
// 1.3 and 2.5 gives 3. Negative values are cut toward zero.
double RoundToDigits(int digits, double x);

// Writes a clock value as hours:minutes ("07:05", "123:40"). Minutes are the
// day fraction times 1440, rounded half to even; whole days add 24 hours each.
// A negative value is written as its magnitude after a minus sign ("-01:05").
std::string FormatHoursMinutes(double v);

// Writes decimal hours with one or two decimals ("1.5", "1.25", "100.0"), the
// form the reports print. Ties round away from zero on the value as written
// in decimal (1.005 gives "1.01", not the binary neighbour's "1.00"); a
// negative value keeps its sign ("-0.5"), and a value that rounds to zero is
// "0.0". The separator is "."; callers put the locale's one in its place.
std::string FormatDecimalHours(double v);

// Reads "h:mm", "h" or ":mm" into a clock value (days). Empty or non-numeric
// parts count 0; text without a colon is whole hours.
double ParseHoursMinutes(std::string_view text);

// The platform's date-time value: days since 30 December 1899, time of day
// as fraction. These convert between it and calendar dates (proleptic
// Gregorian) and clock times.
struct CalendarDate {
    int year = 1899;
    int month = 12;
    int day = 30;
};

// Day serial of a calendar date; the date must be valid (see IsValidDate).
double EncodeDate(int year, int month, int day);
// Calendar date of the whole-day part of a date-time value (floor).
CalendarDate DecodeDate(double dateTime);
bool IsValidDate(int year, int month, int day);

// Clock time as a fraction of a day.
double EncodeTime(int hours, int minutes, int seconds = 0);

} // namespace skylore
