// The textual object form in which the catalogue stores a table definition:
// one "Name = value" line per property, collections as "< item ... end>"
// lists, strings in single quotes, booleans True/False, dates as numbers
// with a decimal point.
#pragma once

#include "udbTableDef.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace udb {

// A text that is not a well-formed table definition.
class ETableDefText : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string WriteTableDefText(const TTableDef& def);

// Parses the text written by WriteTableDefText (unknown properties are
// skipped). Throws ETableDefText for malformed text.
TTableDef ParseTableDefText(std::string_view text);

} // namespace udb
