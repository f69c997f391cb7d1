// The string orders of the engine, for keys and for anything else that must
// sort text the way indexes do.
//
// soASCII compares bytes (unsigned); a case-insensitive column compares the
// ASCII upper case of each byte.
//
// soANSI is the engine's own fixed order for Windows-1252 text, close to the
// word sort of a Western European Windows locale and identical on every
// machine:
//   1. Primary weights, compared character by character: control characters,
//      blank, punctuation and symbols (in their code order), then the digits
//      0-9, then the letters a-z. An accented letter, a ligature or a sharp s
//      takes the weight of its base letter (e, é, È are all "e"; æ is "a",
//      œ is "o", ß is "s", ð is "d", þ is "t", ø is "o"). Every character has
//      exactly one weight: ligatures and ß do not expand to two letters.
//   2. When the primary weights of both texts are equal, the accents decide:
//      none < grave < acute < circumflex < tilde < diaeresis < ring <
//      ligature < cedilla < stroke < caron < eth/thorn < sharp s < hook.
//   3. When those are equal too, case decides (lower case first), unless the
//      column is case-insensitive: then the texts are equal.
// At every level a text sorts after its own prefixes.
//
// Both orders read a value as a C string of at most 255 bytes (it ends at the
// first zero byte). A partial comparison (prefix search) of a stored value a
// with a search text b returns 0 when a starts with b, and orders a before b
// when a is shorter and a prefix of b, so that it stays monotone along the
// index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace udb {

enum class TSortOrder : int32_t { soANSI = 0, soASCII = 1 };

using TSortFunction = int (*)(std::string_view a, std::string_view b, bool caseInsensitive, bool partial);

// < 0, 0 or > 0.
int CompareAnsi(std::string_view a, std::string_view b, bool caseInsensitive, bool partial);
int CompareAscii(std::string_view a, std::string_view b, bool caseInsensitive, bool partial);

TSortFunction SortFunctionFor(TSortOrder order);

// The text with every letter replaced by its lower-case base letter as soANSI
// weighs it at the first level ("Zürich" -> "zurich", "Æ" -> "a", "ß" -> "s");
// every other byte stays. Two texts have the same soANSI first-level weights
// exactly when their base texts are equal, and a base text sorts (by soANSI)
// before every other text with the same first-level weights.
std::string AnsiBaseText(std::string_view text);

// A UTF-16 text as Windows-1252 bytes; characters without a Windows-1252
// form become '?' (only used to compare wide strings).
std::string WideToAnsi(std::u16string_view text);

} // namespace udb
