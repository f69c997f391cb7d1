// Small text helpers shared across the program: byte sizes for messages,
// file-name and remote-folder tweaks, field splitting and line reading for
// the version list, and the scrambling of the legacy settings file.
//
// Plain C++ over byte strings: no Qt, so any layer can use them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace skylore {

// A byte count for people: "1023 bytes", "1Kb" (whole kilobytes below one
// megabyte), "1Mb" (whole megabytes below one gigabyte), and from one gigabyte
// on the plain count followed by " Bytes".
std::string FormatByteSize(std::int64_t n);

// The part of a file name before its first "."; empty when the name has no dot.
std::string TextBeforeFirstDot(std::string_view name);

// Appends "/" unless the text already ends with one (remote FTP folders).
std::string EnsureTrailingSlash(std::string_view text);

// The n-th field (counting from 1) of `text` split at `separator`. A field
// number below 1 or beyond the last field gives the empty text, as does an
// empty field.
std::string ExtractField(std::string_view text, char separator, int n);

// Reads from `data` at `position` up to and including the next line feed and
// returns the bytes without the line feed and without one carriage return
// before it; `position` moves past the line feed. When the data ends before a
// line feed, the rest is consumed and the result is empty.
std::string ReadStreamLine(std::string_view data, std::size_t& position);

// The reversible scrambling of texts in the legacy settings file: each byte is
// XORed with the top 8 bits of a linear congruential generator seeded with
// 73026 (seed = seed * 134775813 + 1 mod 2^32, advanced before each byte).
// Applying it twice gives back the original; DescrambleText is the same
// operation under the name that says what the caller means.
std::string ScrambleText(std::string_view text);
std::string DescrambleText(std::string_view text);

} // namespace skylore
