// How the reports write numbers, times and dates. Everything goes through
// the settings module's helpers and the locale formats in force.
#pragma once

#include <QString>

namespace skylore::reports {

// Decimal hours as "0.0#" with the locale's separator; a negative value keeps
// its sign. A value that is not finite gives the empty text and sets `failed`.
QString DecimalText(double hours, bool* failed = nullptr);
// The same, but a value of zero is written as nothing (the detail lines and
// the total-time sum).
QString DecimalTextOrEmpty(double hours, bool* failed = nullptr);
// A clock value (days) as hours:minutes ("152:35", "-00:30").
QString HoursMinutesText(double days, bool* failed = nullptr);
// The same, but "00:00" is written as nothing (the detail lines).
QString HoursMinutesTextOrEmpty(double days, bool* failed = nullptr);

// A date value in the short date format; a time of day as "hh:mm".
QString ShortDateText(double date);
QString ClockText(double time);
// A date and time for the page footers (short date format and time format).
QString DateTimeText(double dateTime);

} // namespace skylore::reports
