#include "udbDateTimeConvert.h"

#include "DbConvert.h"
#include "udbErrors.h"

#include <array>
#include <cctype>
#include <vector>

namespace udb {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// A part of a date: a number, or a month given by name (Value 1-12, IsName).
struct TDatePart {
    int Value = 0;
    int Digits = 0;
    bool IsName = false;
};

int MonthFromName(std::string_view name) {
    static constexpr std::array<const char*, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                            "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    std::string u = Upper(name);
    if (u.size() < 3)
        return 0;
    for (size_t i = 0; i < kMonths.size(); ++i)
        if (u.compare(0, 3, kMonths[i]) == 0)
            return static_cast<int>(i) + 1;
    return 0;
}

// Reads the three parts of a date from the start of text; pos is left after
// them.
bool ReadDateParts(std::string_view text, const TFormatSettings& fs, std::array<TDatePart, 3>& parts,
                   size_t& pos) {
    pos = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (pos >= text.size())
                return false;
            char sep = text[pos];
            if (sep != fs.DateSeparator && sep != '-' && sep != '/' && sep != '.')
                return false;
            ++pos;
        }
        TDatePart part;
        if (pos < text.size() && IsDigit(text[pos])) {
            while (pos < text.size() && IsDigit(text[pos])) {
                if (part.Digits >= 5)
                    return false;
                part.Value = part.Value * 10 + (text[pos] - '0');
                ++part.Digits;
                ++pos;
            }
        } else {
            size_t start = pos;
            while (pos < text.size() && std::isalpha(static_cast<unsigned char>(text[pos])))
                ++pos;
            part.Value = MonthFromName(text.substr(start, pos - start));
            if (part.Value == 0)
                return false;
            part.IsName = true;
        }
        parts[static_cast<size_t>(i)] = part;
    }
    return true;
}

// The order of d, m and y in a date format ("dd/mm/yyyy" gives "DMY").
std::string DateOrder(const std::string& format) {
    std::string order;
    for (char c : format) {
        char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if ((u == 'D' || u == 'M' || u == 'Y') && order.find(u) == std::string::npos)
            order.push_back(u);
    }
    return order.size() == 3 ? order : "DMY";
}

std::optional<double> MakeDate(const std::array<TDatePart, 3>& parts, const std::string& order) {
    int year = 0, month = 0, day = 0;
    for (size_t i = 0; i < 3; ++i) {
        const TDatePart& p = parts[i];
        if (p.IsName && order[i] != 'M')
            return std::nullopt;
        switch (order[i]) {
        case 'D':
            day = p.Value;
            break;
        case 'M':
            month = p.Value;
            break;
        default:
            year = p.Value;
            if (p.Digits <= 2)
                year += year < 50 ? 2000 : 1900;
            break;
        }
    }
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    double value = EncodeDate(year, month, day);
    int y = 0, m = 0, d = 0;
    DecodeDate(value, y, m, d);
    if (y != year || m != month || d != day) // 31 February and the like
        return std::nullopt;
    return value;
}

// Reads a date at the start of text; pos is left after it.
std::optional<double> ReadDate(std::string_view text, const TFormatSettings& fs, size_t& pos) {
    std::array<TDatePart, 3> parts;
    if (!ReadDateParts(text, fs, parts, pos))
        return std::nullopt;
    if (auto v = MakeDate(parts, DateOrder(fs.ShortDateFormat)))
        return v;
    return MakeDate(parts, "YMD");
}

// Removes the first occurrence of word (without case) from text; true when found.
bool RemoveWord(std::string& text, const std::string& word) {
    if (word.empty())
        return false;
    std::string u = Upper(text);
    size_t at = u.find(Upper(word));
    if (at == std::string::npos)
        return false;
    text.erase(at, word.size());
    return true;
}

} // namespace

std::optional<double> TryTextToDate(std::string_view text, const TFormatSettings& fs) {
    text = TrimBlanks(text);
    size_t pos = 0;
    auto v = ReadDate(text, fs, pos);
    if (!v || pos != text.size())
        return std::nullopt;
    return v;
}

std::optional<double> TryTextToTime(std::string_view text, const TFormatSettings& fs) {
    std::string t(TrimBlanks(text));
    bool pm = RemoveWord(t, fs.TimePMString) || RemoveWord(t, "PM");
    bool am = !pm && (RemoveWord(t, fs.TimeAMString) || RemoveWord(t, "AM"));
    std::string_view s = TrimBlanks(t);
    if (s.empty())
        return std::nullopt;
    std::array<int, 4> numbers{};
    size_t count = 0, pos = 0;
    while (true) {
        if (count == numbers.size() || pos >= s.size() || !IsDigit(s[pos]))
            return std::nullopt;
        int n = 0, digits = 0;
        while (pos < s.size() && IsDigit(s[pos])) {
            if (++digits > 3)
                return std::nullopt;
            n = n * 10 + (s[pos++] - '0');
        }
        numbers[count++] = n;
        if (pos == s.size())
            break;
        char sep = s[pos++];
        if (sep != fs.TimeSeparator && sep != ':' && sep != '.')
            return std::nullopt;
    }
    int h = numbers[0], n = numbers[1], sec = numbers[2], ms = numbers[3];
    if ((pm || am) && (h < 1 || h > 12))
        return std::nullopt;
    if (pm && h < 12)
        h += 12;
    if (am && h == 12)
        h = 0;
    if (h > 23 || n > 59 || sec > 59 || ms > 999)
        return std::nullopt;
    return ((h * 60.0 + n) * 60.0 + sec + ms / 1000.0) / 86400.0;
}

std::optional<double> TryTextToDateTime(std::string_view text, const TFormatSettings& fs) {
    text = TrimBlanks(text);
    size_t pos = 0;
    auto date = ReadDate(text, fs, pos);
    if (!date)
        return std::nullopt;
    if (pos == text.size())
        return date;
    if (text[pos] != ' ' && text[pos] != 'T' && text[pos] != '\t')
        return std::nullopt;
    auto time = TryTextToTime(text.substr(pos + 1), fs);
    if (!time)
        return std::nullopt;
    // Before the epoch the fraction still counts forward from midnight.
    return *date >= 0 ? *date + *time : *date - *time;
}

double TextToDateTimeValue(std::string_view text, TFieldType type, const TFormatSettings& fs) {
    const std::string value(text);
    if (type == ftTime) {
        if (auto v = TryTextToTime(text, fs))
            return *v;
        RaiseUdbError(ec::InvalidTime, "TExprEvaluator", "TExprEvaluator.StrToTime",
                      "Value " + value + " was not of the expected format " + fs.LongTimeFormat);
    }
    std::string_view t = TrimBlanks(text);
    size_t pos = 0;
    auto date = ReadDate(t, fs, pos);
    if (!date || (type == ftDate && pos != t.size()))
        RaiseUdbError(ec::InvalidDate, "TExprEvaluator", "TExprEvaluator.StrToDate",
                      "Value " + value + " was not of the expected format yyyy-mmm-dd");
    if (pos == t.size())
        return *date;
    auto v = TryTextToDateTime(t, fs);
    if (!v)
        RaiseUdbError(ec::InvalidTime, "TExprEvaluator", "TExprEvaluator.StrToTime",
                      "Value " + value + " was not of the expected format " + fs.LongTimeFormat);
    return *v;
}

} // namespace udb
