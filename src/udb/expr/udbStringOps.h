// String operations of the expression language on Windows-1252 text: case
// mapping, comparison in the database's sort order, and LIKE matching.
#pragma once

#include "udbCollation.h"

#include <optional>
#include <string>
#include <string_view>

namespace udb {

// Upper and lower case of Windows-1252 text (ASCII letters, the accented
// letters, š/Š, œ/Œ, ž/Ž, ÿ/Ÿ). ß, µ and the signs keep their form.
std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);

// Compares two strings with the sort order. partialLength >= 0 compares only
// that many leading characters of a with b (b is the constant that carries it).
int CompareExprStrings(TSortOrder order, std::string_view a, std::string_view b, bool caseInsensitive,
                       int partialLength = -1);

// "%" matches any run of characters (also none), "_" any single character,
// the escape character (when given) makes the next pattern character literal,
// every other character matches itself exactly. Works without recursion in
// O(text * pattern) at worst; texts of any length are matched in full.
bool LikeMatch(std::string_view text, std::string_view pattern, std::optional<char> escape = std::nullopt);

// The fixed characters a LIKE pattern starts with (up to the first wildcard,
// escapes resolved), and whether the pattern is that prefix followed by "%"
// alone.
struct TLikePrefix {
    std::string Prefix;
    bool PrefixThenPercent = false;
};
TLikePrefix LikePatternPrefix(std::string_view pattern, std::optional<char> escape = std::nullopt);

} // namespace udb
