/*
 * Converts text between Windows-1252 bytes and UTF-8 using one 32-entry table for the bytes 0x80
 * to 0x9F; every other byte equals its code point. Cp1252ToUtf8 cannot fail. Utf8ToCp1252 decodes
 * one UTF-8 sequence at a time and fails at the first malformed sequence or the first character
 * with no byte. Text produced by Cp1252ToUtf8 therefore converts back to the same bytes.
 */
#include "Cp1252.h"

#include <cstdint>

namespace udbtool {

namespace {

// Code points of 0x80..0x9F; 0 where Windows-1252 has no character (those
// bytes are passed through as the C1 control of the same number).
constexpr char32_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Encodes one code point as 1 to 4 UTF-8 bytes, chosen by its range. For example, 0xE9 gives 0xC3
// 0xA9, that is 0xC0 | 3 and then 0x80 | 0x29.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string Cp1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char b : text) {
        char32_t c = b;
        // Only bytes 0x80 to 0x9F with a non-zero table entry change code point; every other byte
        // keeps its own value.
        if (b >= 0x80 && b < 0xA0 && kHigh[b - 0x80] != 0)
            c = kHigh[b - 0x80];
        AppendUtf8(out, c);
    }
    return out;
}

// Returns nullopt on failure. If bad is given, it receives either "invalid UTF-8" or the raw bytes
// of the first character that has no Windows-1252 byte. On success bad is left untouched.
std::optional<std::string> Utf8ToCp1252(std::string_view text, std::string* bad) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        char32_t c = 0;
        size_t n = 0;
        // The lead byte gives the sequence length and its payload bits. A continuation byte (0x80
        // to 0xBF) or a byte of 0xF8 or above in the lead position is rejected.
        if (b < 0x80) {
            c = b;
            n = 1;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            n = 2;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            n = 3;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            n = 4;
        } else {
            if (bad)
                *bad = "invalid UTF-8";
            return std::nullopt;
        }
        // A sequence cut off by the end of the text is rejected before any of its bytes are read.
        if (i + n > text.size()) {
            if (bad)
                *bad = "invalid UTF-8";
            return std::nullopt;
        }
        for (size_t k = 1; k < n; ++k) {
            const auto cont = static_cast<unsigned char>(text[i + k]);
            if ((cont & 0xC0) != 0x80) {
                if (bad)
                    *bad = "invalid UTF-8";
                return std::nullopt;
            }
            c = (c << 6) | (cont & 0x3F);
        }
        // Code points below 0x80 and from 0xA0 to 0xFF are the same byte in Windows-1252, so 0xE9,
        // decoded from C3 A9, becomes the byte 0xE9.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += static_cast<char>(c);
        } else {
            int found = -1;
            // Searches all 32 entries. An empty entry k accepts the C1 code point 0x80 + k,
            // matching how Cp1252ToUtf8 passes such bytes through.
            for (int k = 0; k < 32; ++k)
                if (kHigh[k] == c || (kHigh[k] == 0 && c == static_cast<char32_t>(0x80 + k)))
                    found = k;
            if (found < 0) {
                if (bad)
                    *bad = std::string(text.substr(i, n));
                return std::nullopt;
            }
            out += static_cast<char>(0x80 + found);
        }
        i += n;
    }
    return out;
}

} // namespace udbtool
