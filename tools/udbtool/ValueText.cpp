/*
 * Converts field values to and from the tool's text form, chosen by field type. Integers are
 * decimal and floats use the shortest round-trip form. Dates are a day count spelled YYYY-MM-DD,
 * with the fraction as the time of day. Bytes are lowercase hex, and 8-bit text is translated
 * between Windows-1252 and UTF-8. FormatFieldValue and ParseFieldValue are the two directions and
 * share TypeName, FormatFloat and FormatDateTime. Every check in ParseFieldValue runs before the
 * field is set, and a failed check throws std::runtime_error with a message about the value.
 */
#include "ValueText.h"

#include "TextCodec.h"
#include "DbConvert.h"
#include "DbFields.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <strings.h>

namespace udbtool {

using namespace udb;

namespace {

[[noreturn]] void Bad(const std::string& what) {
    throw std::runtime_error(what);
}

// Each byte gives two lowercase digits, high nibble first: 0x3A gives "3a".
std::string Hex(const TBytes& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Accepts either letter case, and an empty string gives no bytes. An odd length, or any pair that
// is not hex, throws a message naming the pair.
TBytes FromHex(const std::string& text) {
    if (text.size() % 2 != 0)
        Bad("hexadecimal value has an odd number of digits");
    TBytes out;
    out.reserve(text.size() / 2);
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = digit(text[i]), lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0)
            Bad("'" + text.substr(i, 2) + "' is not hexadecimal");
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return out;
}

// Reads exactly `digits` decimal digits at text[pos].
bool ReadNumber(const std::string& text, size_t pos, size_t digits, int& value) {
    // Fails before reading if fewer than digits characters remain. On a non-digit it returns false
    // after value has been partly overwritten.
    if (pos + digits > text.size())
        return false;
    value = 0;
    for (size_t i = pos; i < pos + digits; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// Only the exact shape YYYY-MM-DD passes. The day is then checked against its month using
// Gregorian leap years: 2024-02-29 passes, while 1900-02-29 fails because 1900 divides by 100 but
// not 400. Year 0000 is refused.
bool ParseDate(const std::string& text, double& value) {
    int y = 0, m = 0, d = 0;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !ReadNumber(text, 0, 4, y) ||
        !ReadNumber(text, 5, 2, m) || !ReadNumber(text, 8, 2, d))
        return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > days[m - 1] + (m == 2 && leap ? 1 : 0))
        return false;
    value = EncodeDate(y, m, d);
    return true;
}

bool ParseTime(const std::string& text, double& value) {
    int h = 0, n = 0, s = 0;
    if (text.size() != 8 || text[2] != ':' || text[5] != ':' || !ReadNumber(text, 0, 2, h) ||
        !ReadNumber(text, 3, 2, n) || !ReadNumber(text, 6, 2, s) || h > 23 || n > 59 || s > 59)
        return false;
    // The time is a fraction of a day: 12:00:00 gives 43200/86400 = 0.5.
    value = (h * 3600.0 + n * 60.0 + s) / 86400.0;
    return true;
}

} // namespace

// Any type not listed returns "unknown".
std::string TypeName(TFieldType type) {
    switch (type) {
    case ftString:
        return "string";
    case ftSmallint:
        return "smallint";
    case ftInteger:
        return "integer";
    case ftWord:
        return "word";
    case ftBoolean:
        return "boolean";
    case ftFloat:
        return "float";
    case ftCurrency:
        return "currency";
    case ftDate:
        return "date";
    case ftTime:
        return "time";
    case ftDateTime:
        return "datetime";
    case ftBytes:
        return "bytes";
    case ftAutoInc:
        return "autoinc";
    case ftBlob:
        return "blob";
    case ftMemo:
        return "memo";
    case ftGraphic:
        return "graphic";
    case ftFmtMemo:
        return "fmtmemo";
    case ftWideString:
        return "widestring";
    default:
        return "unknown";
    }
}

// NaN and the infinities get fixed words. to_chars without a precision writes the shortest text
// that parses back to the same double, so 0.1 gives "0.1".
std::string FormatFloat(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string FormatDateTime(double value, TFieldType type) {
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6)
        return FormatFloat(value); // not a date this tool can spell; kept as a number
    // The integer part is the day and the fraction's absolute value is the time, rounded to
    // milliseconds and then to whole seconds. For example, 1.75 gives day 1, 64800000 ms, 64800 s
    // and 18:00:00.
    double day = std::trunc(value);
    long long ms = std::llround(std::fabs(value - day) * 86400000.0);
    long long seconds = (ms + 500) / 1000;
    // Rounding can reach a full day: a fraction of 0.999999 gives 86399914 ms and then 86400 s.
    // The time then wraps to 00:00:00 and the day moves one step away from zero.
    if (seconds >= 86400) {
        seconds -= 86400;
        day += value < 0 ? -1 : 1;
    }
    int y = 0, m = 0, d = 0;
    DecodeDate(day, y, m, d);
    char date[32], time[48];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", y, m, d);
    std::snprintf(time, sizeof time, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    // Date and time types print only their own part, while datetime joins both with a space.
    if (type == ftDate)
        return date;
    if (type == ftTime)
        return time;
    return std::string(date) + " " + time;
}

// Null fields and unlisted types both give nullopt. Narrow text types are converted from
// Windows-1252, and wide strings are returned as stored.
std::optional<std::string> FormatFieldValue(const TField& field) {
    if (field.IsNull())
        return std::nullopt;
    switch (field.DataType()) {
    case ftString:
    case ftMemo:
    case ftFmtMemo:
        return skylore::Windows1252ToUtf8(field.AsString());
    case ftWideString:
        return field.AsString();
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return std::to_string(field.AsInteger());
    case ftBoolean:
        return field.AsBoolean() ? "true" : "false";
    case ftFloat:
    case ftCurrency:
        return FormatFloat(field.AsFloat());
    case ftDate:
    case ftTime:
    case ftDateTime:
        return FormatDateTime(field.AsDateTime(), field.DataType());
    case ftBytes:
    case ftBlob:
    case ftGraphic:
        return Hex(field.AsBytes());
    default:
        return std::nullopt;
    }
}

// nullopt clears the field to null rather than storing an empty value.
void ParseFieldValue(TField& field, const std::optional<std::string>& text) {
    if (!text) {
        field.Clear();
        return;
    }
    const std::string& s = *text;
    switch (field.DataType()) {
    case ftString:
    case ftMemo:
    case ftFmtMemo: {
        std::string bad;
        auto converted = skylore::Utf8ToWindows1252(s, &bad);
        if (!converted)
            Bad(bad == "invalid UTF-8" ? "the text is not valid UTF-8"
                                       : "the character '" + bad + "' has no Windows-1252 form");
        // The limit applies only to ftString with a positive Size. It counts bytes after
        // conversion, so each non-ASCII character counts as one.
        if (field.DataType() == ftString && field.Size() > 0 &&
            converted->size() > static_cast<size_t>(field.Size()))
            Bad("the text is longer than " + std::to_string(field.Size()) + " characters");
        // Memo types that are blobs take the converted bytes through SetAsBytes; other text uses
        // SetAsString.
        if (field.IsBlob())
            field.SetAsBytes(TBytes(converted->begin(), converted->end()));
        else
            field.SetAsString(*converted);
        return;
    }
    case ftWideString:
        field.SetAsString(s);
        return;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc: {
        int64_t v = 0;
        // from_chars must consume the whole text, so "12x", " 12" and "+12" are refused. The value
        // is read as 64-bit so that overlarge numbers reach the range check below.
        auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size())
            Bad("'" + s + "' is not a whole number");
        // Smallint allows -32768 to 32767 and word allows 0 to 65535; integer and autoinc keep the
        // signed 32-bit range. For example, 70000 into a word fails.
        int64_t lo = INT32_MIN, hi = INT32_MAX;
        if (field.DataType() == ftSmallint)
            lo = INT16_MIN, hi = INT16_MAX;
        if (field.DataType() == ftWord)
            lo = 0, hi = UINT16_MAX;
        if (v < lo || v > hi)
            Bad(s + " is out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
        field.SetAsInteger(static_cast<int32_t>(v));
        return;
    }
    case ftBoolean:
        // The comparison ignores case, so "TRUE" and "False" are both accepted.
        if (strcasecmp(s.c_str(), "true") == 0)
            field.SetAsBoolean(true);
        else if (strcasecmp(s.c_str(), "false") == 0)
            field.SetAsBoolean(false);
        else
            Bad("'" + s + "' is not true or false");
        return;
    case ftFloat:
    case ftCurrency: {
        double v = 0;
        // The same whole-text rule holds for floats. from_chars also reads "1e3", "inf" and "nan",
        // so FormatFloat's words read back.
        auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size())
            Bad("'" + s + "' is not a number");
        field.SetAsFloat(v);
        return;
    }
    case ftDate:
    case ftTime:
    case ftDateTime: {
        double date = 0, time = 0;
        bool ok = false;
        // A datetime field also accepts a bare 10-character date, which gives midnight.
        if (field.DataType() == ftDate)
            ok = ParseDate(s, date);
        else if (field.DataType() == ftTime)
            ok = ParseTime(s, time);
        else
            ok = (s.size() == 19 && s[10] == ' ' && ParseDate(s.substr(0, 10), date) &&
                  ParseTime(s.substr(11), time)) ||
                 (s.size() == 10 && ParseDate(s, date));
        if (!ok) {
            const char* format = field.DataType() == ftDate   ? "YYYY-MM-DD"
                                 : field.DataType() == ftTime ? "HH:MM:SS"
                                                              : "YYYY-MM-DD HH:MM:SS";
            Bad("'" + s + "' is not a " + TypeName(field.DataType()) + " (" + format + ")");
        }
        // For a negative date the time is subtracted, matching FormatDateTime's use of the
        // fraction's absolute value. For example, -1 with 06:00:00 gives -1.25, which formats back
        // to 06:00:00.
        field.SetAsDateTime(date < 0 ? date - time : date + time);
        return;
    }
    case ftBytes:
    case ftBlob:
    case ftGraphic: {
        TBytes bytes = FromHex(s);
        // Only ftBytes has a size limit; blob and graphic values can have any length.
        if (field.DataType() == ftBytes && bytes.size() > static_cast<size_t>(field.Size()))
            Bad("the value is longer than " + std::to_string(field.Size()) + " bytes");
        field.SetAsBytes(bytes);
        return;
    }
    default:
        // Any other field type throws here, so it cannot be set from text.
        Bad("fields of this type cannot be imported");
    }
}

} // namespace udbtool
