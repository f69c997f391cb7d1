#include "TimeHelpers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace skylore {

double RoundToDigits(int digits, double x) {
    const double scale = std::pow(10.0, digits);
    const double scaled = x * scale;
    const double whole = std::trunc(scaled);
    if (scaled - whole < 0.49999999)
        return whole / scale;
    return (whole + 1.0) / scale;
}

std::string FormatHoursMinutes(double v) {
    // A negative value (an IFR time after subtracting a fixed amount) would
    // otherwise give a negative minutes part such as "00:-30".
    if (v < 0.0) {
        const std::string magnitude = FormatHoursMinutes(-v);
        return magnitude == "00:00" ? magnitude : "-" + magnitude;
    }
    const double days = std::trunc(v);
    const double minutes = std::nearbyint((v - days) * 1440.0); // default rounding mode: half to even
    const auto m = static_cast<std::int64_t>(minutes);
    const std::int64_t hours = static_cast<std::int64_t>(days) * 24 + m / 60;
    const std::int64_t mins = m % 60;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld", static_cast<long long>(hours),
                  static_cast<long long>(mins));
    return buf;
}

std::string FormatDecimalHours(double v) {
    // The shortest decimal text that reads back as v: the value the user
    // typed, so its digits decide the rounding rather than binary noise.
    char buf[512];
    const auto written = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::fixed);
    std::string digits(buf, written.ptr);
    std::string whole = digits, fraction;
    if (const auto dot = digits.find('.'); dot != std::string::npos) {
        whole = digits.substr(0, dot);
        fraction = digits.substr(dot + 1);
    }
    const bool roundUp = fraction.size() > 2 && fraction[2] >= '5';
    fraction.resize(2, '0');
    std::string number = whole + fraction; // hundredths, as decimal digits
    if (roundUp) {
        int i = static_cast<int>(number.size()) - 1;
        for (; i >= 0 && number[static_cast<std::size_t>(i)] == '9'; --i)
            number[static_cast<std::size_t>(i)] = '0';
        if (i < 0)
            number.insert(number.begin(), '1');
        else
            ++number[static_cast<std::size_t>(i)];
    }
    std::string text = number.substr(0, number.size() - 2) + "." + number.substr(number.size() - 2);
    if (text.back() == '0')
        text.pop_back();
    const bool zero = text.find_first_not_of("0.") == std::string::npos;
    return v < 0 && !zero ? "-" + text : text;
}

namespace {

// An integer as the platform's string-to-integer conversion reads it; any
// other text (empty, letters, a sign alone) counts 0.
long long IntegerOrZero(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (text.empty())
        return 0;
    bool negative = false;
    std::size_t i = 0;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        i = 1;
    }
    if (i == text.size())
        return 0;
    long long value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
        if (value > 0x7fffffffLL)
            return 0; // beyond a 32-bit integer: not a valid number
    }
    return negative ? -value : value;
}

} // namespace

double ParseHoursMinutes(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return static_cast<double>(IntegerOrZero(text)) / 24.0;
    const long long hours = IntegerOrZero(text.substr(0, colon));
    const long long minutes = IntegerOrZero(text.substr(colon + 1));
    return static_cast<double>(hours) / 24.0 + static_cast<double>(minutes) / 1440.0;
}

namespace {

// Days from 1970-01-01 to a civil date and back, in 400-year eras of the
// proleptic Gregorian calendar (a well-known public-domain method).
constexpr std::int64_t kUnixEpochSerial = 25569; // 1970-01-01 as a date-time serial

std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

} // namespace

bool IsValidDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    return day <= last;
}

double EncodeDate(int year, int month, int day) {
    return static_cast<double>(DaysFromCivil(year, month, day) + kUnixEpochSerial);
}

CalendarDate DecodeDate(double dateTime) {
    const std::int64_t z = static_cast<std::int64_t>(std::floor(dateTime)) - kUnixEpochSerial + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    CalendarDate c;
    c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    c.year = static_cast<int>(yoe + era * 400 + (c.month <= 2 ? 1 : 0));
    return c;
}

double EncodeTime(int hours, int minutes, int seconds) {
    return (hours * 3600.0 + minutes * 60.0 + seconds) / 86400.0;
}

} // namespace skylore
