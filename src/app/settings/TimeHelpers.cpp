#include "TimeHelpers.h"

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
    const double days = std::trunc(v);
    const double minutes = std::nearbyint((v - days) * 1440.0); // default rounding mode: half to even
    const auto m = static_cast<std::int64_t>(minutes);
    const std::int64_t hours = static_cast<std::int64_t>(days) * 24 + m / 60;
    const std::int64_t mins = m % 60;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld", static_cast<long long>(hours), static_cast<long long>(mins));
    return buf;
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

} // namespace skylore
