/*
 * Converts field values to and from fixed, locale-free text. Every parser trims blanks and tabs
 * first, then accepts only if the whole remaining text is consumed. Otherwise it returns nullopt.
 * Day numbers are turned into calendar dates by the skylore helpers. The time of day is handled
 * here as the fraction of the day, in milliseconds.
 */
#include "DbConvert.h"

#include "TimeHelpers.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace udb {

// Only spaces and tabs count as blanks; a text made only of them yields an empty string, which
// every parser then rejects.
static std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// %.15g drops trailing zeros and switches to exponent form for large values: 2.5 gives "2.5" and
// 1e20 gives "1e+20".
std::string FloatToText(double value) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    return buf;
}

std::optional<double> TextToFloat(const std::string& text) {
    std::string t = Trim(text);
    // std::from_chars does not accept a leading '+', so it is removed here; "+2.5" then reads as
    // 2.5.
    if (!t.empty() && t[0] == '+')
        t.erase(0, 1);
    if (t.empty())
        return std::nullopt;
    double v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The isfinite test also refuses "inf" and "nan", which from_chars would otherwise read.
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
    // The parse must end at the text's end, so "12.0" fails at the point instead of reading 12.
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

double EncodeDate(int year, int month, int day) {
    return skylore::EncodeDate(year, month, day);
}

void DecodeDate(double dateTime, int& year, int& month, int& day) {
    // The whole-day part counts toward zero: before 30 December 1899 the
    // fraction still runs forward from that day's midnight.
    const skylore::CalendarDate date = skylore::DecodeDate(std::trunc(dateTime));
    year = date.year;
    month = date.month;
    day = date.day;
}

std::string DateTimeToText(double dateTime, TDateTimeText kind) {
    double days = std::trunc(dateTime);
    // The fraction is taken as an absolute value: -1.25 gives days -1 and ms 21600000, printed as
    // "06:00:00".
    int64_t ms = std::llround(std::fabs(dateTime - days) * 86400000.0);
    // For example, 0.9999999999 rounds to 86400000 ms, so it becomes the next day at 00:00:00; for
    // negative values the day moves further from zero.
    if (ms >= 86400000) { // rounding reached the next midnight
        ms -= 86400000;
        days += dateTime < 0 ? -1 : 1;
    }
    int y = 0, m = 0, d = 0;
    DecodeDate(days, y, m, d);
    char date[32], time[32];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", y, m, d);
    // The milliseconds are rounded to whole seconds for the hh:nn:ss text.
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
    // maxDigits stops long runs: reading "12345" with 4 takes 1234 and leaves pos on '5', which
    // then fails the following separator check.
    while (pos < t.size() && pos - start < maxDigits && std::isdigit(static_cast<unsigned char>(t[pos])))
        out = out * 10 + (t[pos++] - '0');
    return pos > start;
}

static bool ReadDate(const std::string& t, size_t& pos, double& out) {
    int y = 0, m = 0, d = 0;
    if (!ReadNumber(t, pos, 4, y) || pos >= t.size() || t[pos++] != '-' || !ReadNumber(t, pos, 2, m) ||
        pos >= t.size() || t[pos++] != '-' || !ReadNumber(t, pos, 2, d))
        return false;
    // Only the lower bound of the day is tested here; too-large days are caught by the round trip
    // below.
    if (m < 1 || m > 12 || d < 1)
        return false;
    int cy = 0, cm = 0, cd = 0;
    // out is written even when the check fails; callers discard it on a false result.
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
            // The milliseconds are scaled by the digit count, so ".5" gives 500 and ".05" gives
            // 50.
            for (size_t digits = pos - start; digits < 3; ++digits)
                ms *= 10;
        }
    }
    if (h > 23 || n > 59 || s > 59)
        return false;
    // For example, 12:00 gives 43200000 / 86400000 = 0.5.
    out = (((h * 60.0 + n) * 60.0 + s) * 1000.0 + ms) / 86400000.0;
    return true;
}

std::optional<double> TextToDateTime(const std::string& text) {
    std::string t = Trim(text);
    size_t pos = 0;
    double date = 0, time = 0;
    // A dash after the first character selects the date form; otherwise the text must be a time
    // alone, with date 0.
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
    // Negative days keep the fraction running forward from their midnight, so day -1 plus 0.25 is
    // stored as -1.25, matching DateTimeToText.
    return date < 0 ? date - time : date + time;
}

} // namespace udb
