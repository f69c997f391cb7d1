// Field values as the udb tool writes and reads them: dates YYYY-MM-DD, times
// HH:MM:SS, date-times "YYYY-MM-DD HH:MM:SS", floats in the shortest form
// that reads back to the same double, booleans true/false, text and memos as
// UTF-8, blobs and byte fields as hexadecimal. Null is no text at all.
#pragma once

#include "DbField.h"

#include <optional>
#include <string>

namespace udbtool {

std::optional<std::string> FormatFieldValue(const udb::TField& field);

// Sets the field from text (nullopt: null). Throws std::runtime_error with a
// message that says what is wrong with the value.
void ParseFieldValue(udb::TField& field, const std::optional<std::string>& text);

std::string FormatFloat(double value);
std::string FormatDateTime(double value, udb::TFieldType type);
std::string TypeName(udb::TFieldType type);

} // namespace udbtool
