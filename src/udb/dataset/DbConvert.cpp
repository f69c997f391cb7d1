#include "DbConvert.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace udb {

static std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::string FloatToText(double value) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    return buf;
}

std::optional<double> TextToFloat(const std::string& text) {
    std::string t = Trim(text);
    if (!t.empty() && t[0] == '+')
        t.erase(0, 1);
    if (t.empty())
        return std::nullopt;
    double v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<int64_t> TextToInteger(const std::string& text) {
    std::string t = Trim(text);
    if (!t.empty() && t[0] == '+')
        t.erase(0, 1);
    if (t.empty())
        return std::nullopt;
    int64_t v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size())
        return std::nullopt;
    return v;
}

std::optional<bool> TextToBoolean(const std::string& text) {
    std::string t = Trim(text);
    for (char& c : t)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (t == "true" || t == "t" || t == "yes" || t == "y" || t == "1")
        return true;
    if (t == "false" || t == "f" || t == "no" || t == "n" || t == "0")
        return false;
    return std::nullopt;
}

std::optional<std::u16string> Utf8ToUtf16(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + static_cast<size_t>(extra) >= text.size())
            return std::nullopt;
        uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((cc & 0xC0) != 0x80)
                return std::nullopt;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt; // overlong forms, out of range, surrogates
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

std::optional<std::string> Utf16ToUtf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return std::nullopt;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return std::nullopt;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Days since 1 January 1970 of a proleptic Gregorian date.
static int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

static void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// 30 December 1899 counted from 1 January 1970.
constexpr int64_t DayZero = -25569;

double EncodeDate(int year, int month, int day) {
    return static_cast<double>(DaysFromCivil(year, month, day) - DayZero);
}

void DecodeDate(double dateTime, int& year, int& month, int& day) {
    CivilFromDays(static_cast<int64_t>(std::trunc(dateTime)) + DayZero, year, month, day);
}

std::string DateTimeToText(double dateTime, TDateTimeText kind) {
    double days = std::trunc(dateTime);
    int64_t ms = std::llround(std::fabs(dateTime - days) * 86400000.0);
    if (ms >= 86400000) { // rounding reached the next midnight
        ms -= 86400000;
        days += dateTime < 0 ? -1 : 1;
    }
    int y = 0, m = 0, d = 0;
    DecodeDate(days, y, m, d);
    char date[32], time[32];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", y, m, d);
    int64_t secs = (ms + 500) / 1000;
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", static_cast<int>(secs / 3600),
                  static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60));
    switch (kind) {
    case TDateTimeText::Date:
        return date;
    case TDateTimeText::Time:
        return time;
    case TDateTimeText::DateTime:
        return ms == 0 ? std::string(date) : std::string(date) + " " + time;
    }
    return {};
}

// Reads an unsigned number of 1 to maxDigits digits at pos.
static bool ReadNumber(const std::string& t, size_t& pos, size_t maxDigits, int& out) {
    size_t start = pos;
    out = 0;
    while (pos < t.size() && pos - start < maxDigits && std::isdigit(static_cast<unsigned char>(t[pos])))
        out = out * 10 + (t[pos++] - '0');
    return pos > start;
}

static bool ReadDate(const std::string& t, size_t& pos, double& out) {
    int y = 0, m = 0, d = 0;
    if (!ReadNumber(t, pos, 4, y) || pos >= t.size() || t[pos++] != '-' || !ReadNumber(t, pos, 2, m) ||
        pos >= t.size() || t[pos++] != '-' || !ReadNumber(t, pos, 2, d))
        return false;
    if (m < 1 || m > 12 || d < 1)
        return false;
    int cy = 0, cm = 0, cd = 0;
    out = EncodeDate(y, m, d);
    DecodeDate(out, cy, cm, cd);
    return cd == d && cm == m; // refuses 31 February and the like
}

static bool ReadTime(const std::string& t, size_t& pos, double& out) {
    int h = 0, n = 0, s = 0, ms = 0;
    if (!ReadNumber(t, pos, 2, h) || pos >= t.size() || t[pos++] != ':' || !ReadNumber(t, pos, 2, n))
        return false;
    if (pos < t.size() && t[pos] == ':') {
        ++pos;
        if (!ReadNumber(t, pos, 2, s))
            return false;
        if (pos < t.size() && t[pos] == '.') {
            ++pos;
            size_t start = pos;
            if (!ReadNumber(t, pos, 3, ms))
                return false;
            for (size_t digits = pos - start; digits < 3; ++digits)
                ms *= 10;
        }
    }
    if (h > 23 || n > 59 || s > 59)
        return false;
    out = (((h * 60.0 + n) * 60.0 + s) * 1000.0 + ms) / 86400000.0;
    return true;
}

std::optional<double> TextToDateTime(const std::string& text) {
    std::string t = Trim(text);
    size_t pos = 0;
    double date = 0, time = 0;
    if (t.find('-', 1) != std::string::npos) {
        if (!ReadDate(t, pos, date))
            return std::nullopt;
        if (pos < t.size()) {
            if (t[pos] != ' ' && t[pos] != 'T')
                return std::nullopt;
            ++pos;
            if (!ReadTime(t, pos, time))
                return std::nullopt;
        }
    } else if (!ReadTime(t, pos, time)) {
        return std::nullopt;
    }
    if (pos != t.size())
        return std::nullopt;
    return date < 0 ? date - time : date + time;
}

} // namespace udb
