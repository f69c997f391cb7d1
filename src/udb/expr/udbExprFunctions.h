// The functions of the expression language on values that are not null.
#pragma once

#include "udbExprNode.h"

#include <optional>
#include <string>
#include <string_view>

namespace udb {

// SUBSTRING(text FROM start FOR count): 1-based; positions before 1 count
// against count as in SQL; a negative count gives an empty text.
std::string ExprSubstring(std::string_view text, int64_t start, std::optional<int64_t> count);

// TRIM: side 0 both, 1 leading, 2 trailing.
std::string ExprTrim(std::string_view text, char ch, int side);

// POSITION(needle IN haystack): 1-based, 0 when absent, 1 for an empty needle.
int64_t ExprPosition(std::string_view needle, std::string_view haystack);

// Whether a date-time double lies in the years 1 to 9999.
bool IsDateInRange(double dateTime);

// EXTRACT of a part of a date-time double; nullopt outside the years 1 to 9999.
std::optional<int64_t> ExprExtract(double dateTime, TExtractPart part);

// CAST to a type; null when the value cannot be converted.
TValue ExprCast(const TValue& value, TFieldType from, TFieldType to, int size, const TFormatSettings& fs);

// The local date-time now as a date-time double.
double ExprNow();

} // namespace udb
