/*
 * Implements the expression functions that the evaluator applies once their arguments are known to
 * be non-null: 1-based substring, trimming of one character, position search, extraction of date
 * and time parts from a date-time double, CAST between value kinds, and the local clock. The
 * functions do not depend on one another. ExprCast uses ExprValueToText for text targets and the
 * DbConvert text parsers for the other targets. It returns null when a value does not convert
 * instead of failing.
 */
#include "udbExprFunctions.h"

#include "DbConvert.h"
#include "udbDateTimeConvert.h"
#include "udbExprEvaluator.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace udb {

// The text is treated as a half-open range of 1-based positions, [first, last), and last starts
// one past the final character.
std::string ExprSubstring(std::string_view text, int64_t start, std::optional<int64_t> count) {
    int64_t first = start, last = static_cast<int64_t>(text.size()) + 1; // [first, last)
    if (count) {
        if (*count < 0)
            return {};
        // start + count may overflow only for absurd numbers; clamp first.
        last = std::min(last, start > INT64_MAX - *count ? last : start + *count);
    }
    // first is raised to 1 only after last has been taken from the unclamped start, so positions
    // before 1 use up count. For example, text "Hello", start 0, count 3 gives last 3 and first 1,
    // and the result is "He".
    first = std::max<int64_t>(first, 1);
    if (first >= last)
        return {};
    return std::string(text.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first)));
}

// Side 1 skips the trailing loop and side 2 skips the leading loop, so each side value trims only
// the ends it names.
std::string ExprTrim(std::string_view text, char ch, int side) {
    size_t b = 0, e = text.size();
    if (side != 2)
        while (b < e && text[b] == ch)
            ++b;
    if (side != 1)
        while (e > b && text[e - 1] == ch)
            --e;
    return std::string(text.substr(b, e - b));
}

int64_t ExprPosition(std::string_view needle, std::string_view haystack) {
    size_t at = haystack.find(needle);
    return at == std::string_view::npos ? 0 : static_cast<int64_t>(at) + 1;
}

bool IsDateInRange(double dateTime) {
    // 1 January 0001 to 31 December 9999.
    return std::isfinite(dateTime) && dateTime >= -693594.0 && dateTime < 2958466.0;
}

std::optional<int64_t> ExprExtract(double dateTime, TExtractPart part) {
    if (!IsDateInRange(dateTime))
        return std::nullopt;
    // The whole days are truncated toward zero, and the time of day is taken from the absolute
    // fractional part, so negative date-times keep a positive time.
    double days = std::trunc(dateTime);
    int64_t ms = std::llround(std::fabs(dateTime - days) * 86400000.0);
    // Rounding to milliseconds can reach a full day. For example, a fraction of 0.9999999999 gives
    // 86400000. The time then becomes 0 and the day moves one step away from zero.
    if (ms >= 86400000) {
        ms -= 86400000;
        days += dateTime < 0 ? -1 : 1;
    }
    int y = 0, m = 0, d = 0;
    DecodeDate(days, y, m, d);
    switch (part) {
    case epYear:
        return y;
    case epMonth:
        return m;
    case epDay:
        return d;
    case epHour:
        // ms counts milliseconds since midnight, so 13:45:30 gives hour 13, minute 45 and second
        // 30.
        return ms / 3600000;
    case epMinute:
        return ms / 60000 % 60;
    case epSecond:
        return ms / 1000 % 60;
    }
    return 0;
}

namespace {

// A boolean counts as 1 or 0, and a string counts only if it parses as a number. Any other kind
// gives nullopt, which makes the casts below return null.
std::optional<double> AsNumber(const TValue& v) {
    switch (v.Kind()) {
    case TValue::vkInteger:
        return static_cast<double>(v.Integer());
    case TValue::vkFloat:
        return v.Float();
    case TValue::vkBoolean:
        return v.Boolean() ? 1.0 : 0.0;
    case TValue::vkString:
        return TextToFloat(v.String());
    default:
        return std::nullopt;
    }
}

} // namespace

TValue ExprCast(const TValue& value, TFieldType from, TFieldType to, int size, const TFormatSettings& fs) {
    if (value.IsNull())
        return value;
    if (IsStringType(to)) {
        std::string text = ExprValueToText(value, from);
        // A positive size truncates the text. For example, "abcdef" cast to CHAR(3) gives "abc". A
        // size of 0 or less keeps the whole text.
        if (size > 0 && text.size() > static_cast<size_t>(size))
            text.resize(static_cast<size_t>(size));
        return TValue(std::move(text));
    }
    if (to == ftBoolean) {
        if (value.Kind() == TValue::vkString) {
            auto b = TextToBoolean(value.String());
            return b ? TValue(*b) : TValue::Null();
        }
        auto n = AsNumber(value);
        return n ? TValue(*n != 0) : TValue::Null();
    }
    if (IsDateTimeType(to)) {
        std::optional<double> v;
        // Strings are parsed with the parser that matches the target type. A boolean leaves v
        // empty, so a boolean cast to a date-time gives null.
        if (value.Kind() == TValue::vkString)
            v = to == ftDate ? TryTextToDate(value.String(), fs)
                             : (to == ftTime ? TryTextToTime(value.String(), fs)
                                             : TryTextToDateTime(value.String(), fs));
        else if (value.Kind() != TValue::vkBoolean)
            v = AsNumber(value);
        if (!v)
            return TValue::Null();
        // A date keeps the whole days and a time keeps the absolute fraction. For example,
        // 45000.75 gives the date 45000 and the time 0.75.
        if (to == ftDate)
            return TValue(std::trunc(*v));
        if (to == ftTime)
            return TValue(std::fabs(*v - std::trunc(*v)));
        return TValue(*v);
    }
    auto n = AsNumber(value);
    if (!n || !std::isfinite(*n))
        return TValue::Null();
    if (IsIntegerType(to)) {
        double t = std::trunc(*n);
        // The bound stays inside the int64_t range, so the cast below is defined. Truncation is
        // toward zero, so 3.9 gives 3 and -3.9 gives -3.
        if (t < -9.2e18 || t > 9.2e18)
            return TValue::Null();
        return TValue(static_cast<int64_t>(t));
    }
    return TValue(*n);
}

double ExprNow() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    // The milliseconds come from the epoch count, because std::tm holds whole seconds only.
    int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    double date = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    // The time is added to the date as a fraction of a day. For example, 12:00:00.500 adds 43200.5
    // / 86400, which is about 0.500006.
    return date + ((local.tm_hour * 60.0 + local.tm_min) * 60.0 + local.tm_sec + ms / 1000.0) / 86400.0;
}

} // namespace udb
