// Text at the tool's edge: the engine keeps 8-bit text as Windows-1252
// bytes; the terminal and CSV files use UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace udbtool {

std::string Cp1252ToUtf8(std::string_view text);
// nullopt when a character has no Windows-1252 form (or the UTF-8 is invalid);
// `bad` then holds that character.
std::optional<std::string> Utf8ToCp1252(std::string_view text, std::string* bad = nullptr);

} // namespace udbtool
