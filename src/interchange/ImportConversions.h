// The conversions of the flight import: field texts of the file into dates,
// durations, yes/no values, numbers and times of day, and the operating
// capacity deduced from the time columns.
#pragma once

#include "ImportOptions.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace skylore {

// The date in the chosen format, split at '-' and '/': a day serial, or
// nothing when it cannot be converted. Years below 1900 are short years:
// 30 and above are 19xx, below 30 20xx.
std::optional<double> ParseImportDate(const QString& text, TDateFormat format);

// Decimal hours of a duration: "h:mm" (any number of hours, seconds
// ignored) rounded to `storeDecimalDigits`, otherwise a decimal number in
// the locale's format taken as it is. Empty or unreadable text gives 0.
double ParseDurationHours(const QString& text, int storeDecimalDigits);
// The same duration as a clock value (days): "h:mm" exactly, decimal hours / 24.
double ParseDurationClock(const QString& text);
// Whether the text reads as a duration at all (empty text does not).
bool IsReadableDuration(const QString& text);

// True when the trimmed text, in upper case, holds a Y or a 1, or is "TRUE".
bool ParseYesNo(const QString& text);

// A time of day "h:mm" or "h:mm:ss" (seconds dropped) or one in the locale
// time format; nothing when it cannot be read.
std::optional<double> ParseBlockTime(const QString& text);

// Whole and decimal numbers from trimmed text; nothing when unreadable.
std::optional<int> ParseWholeNumber(const QString& text);
std::optional<double> ParseDecimalNumber(const QString& text);

// The operating capacity named by the deduction: each list is positive when
// one of its assigned columns holds a duration above 0; "PIC", "Co-Pilot",
// "DUAL", "Instructor", "P1/S" in that order, a later one replacing an
// earlier one; empty when none is positive.
QString DeduceCapacity(const TImportOptions& options, const QStringList& fields, int storeDecimalDigits);

} // namespace skylore
