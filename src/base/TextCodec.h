// The one conversion between the text forms of Skylore: Windows-1252 bytes
// (the engine's 8-bit text, files written by the Windows program), UTF-8
// (terminals, CSV and JSON files) and UTF-16 (Qt's text, wide fields,
// database headers). Plain C++, below the engine and everything that uses it.
//
// Windows-1252: every byte has a character. 0x00-0x7F and 0xA0-0xFF are the
// Unicode characters of the same number; 0x80-0x9F are the code page's own
// characters (euro sign, typographic quotes, dashes, Š, Œ, Ÿ ...), except the
// five bytes it leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D), which stand
// for the C1 control of the same number, so that every byte string survives
// the way to Unicode and back. A character outside this set has no
// Windows-1252 form.
//
// UTF-8 is read strictly: an overlong form, a surrogate, a value beyond
// U+10FFFF or a cut-short sequence is invalid. The lossy forms put U+FFFD in
// place of each invalid byte (or lone surrogate) instead of failing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace skylore {

// ---- Windows-1252 ----

// The character of a byte.
char16_t Windows1252Char(unsigned char byte);
// The byte of a character; nothing when it has no Windows-1252 form.
std::optional<unsigned char> Windows1252Byte(char32_t c);

std::u16string Windows1252ToUtf16(std::string_view bytes);
std::string Windows1252ToUtf8(std::string_view bytes);

// Nothing when a character has no Windows-1252 form (or a surrogate is
// unpaired); `badAt` then gets the index of its first code unit.
std::optional<std::string> Utf16ToWindows1252(std::u16string_view text, std::size_t* badAt = nullptr);
// Every character without a Windows-1252 form becomes `replacement`.
std::string Utf16ToWindows1252Or(std::u16string_view text, char replacement);
// Nothing when the UTF-8 is invalid or a character has no Windows-1252
// form; `bad` then gets that character as UTF-8, or "invalid UTF-8".
std::optional<std::string> Utf8ToWindows1252(std::string_view text, std::string* bad = nullptr);

// ---- UTF-8 ----

void AppendUtf8(std::string& out, char32_t c);

std::optional<std::u16string> Utf8ToUtf16(std::string_view text);
std::u16string Utf8ToUtf16Lossy(std::string_view text);
// Nothing for an unpaired surrogate.
std::optional<std::string> Utf16ToUtf8(std::u16string_view text);
std::string Utf16ToUtf8Lossy(std::u16string_view text);

// Whether the bytes are valid UTF-8.
bool IsValidUtf8(std::string_view text);

} // namespace skylore
