#include "udbStringOps.h"

#include <vector>

namespace udb {

namespace {

unsigned char UpperChar(unsigned char c) {
    if (c >= 'a' && c <= 'z')
        return static_cast<unsigned char>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<unsigned char>(c - 32);
    switch (c) {
    case 0x9A:
        return 0x8A;
    case 0x9C:
        return 0x8C;
    case 0x9E:
        return 0x8E;
    case 0xFF:
        return 0x9F;
    default:
        return c;
    }
}

unsigned char LowerChar(unsigned char c) {
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<unsigned char>(c + 32);
    switch (c) {
    case 0x8A:
        return 0x9A;
    case 0x8C:
        return 0x9C;
    case 0x8E:
        return 0x9E;
    case 0x9F:
        return 0xFF;
    default:
        return c;
    }
}

// One pattern element: a literal character, "_" or "%".
struct TPatternItem {
    enum TKind { Literal, AnyOne, AnyRun } Kind;
    char Ch;
};

std::vector<TPatternItem> CompilePattern(std::string_view pattern, std::optional<char> escape) {
    std::vector<TPatternItem> items;
    items.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (escape && c == *escape && i + 1 < pattern.size()) {
            items.push_back({TPatternItem::Literal, pattern[++i]});
        } else if (c == '%') {
            if (items.empty() || items.back().Kind != TPatternItem::AnyRun)
                items.push_back({TPatternItem::AnyRun, c});
        } else if (c == '_') {
            items.push_back({TPatternItem::AnyOne, c});
        } else {
            items.push_back({TPatternItem::Literal, c});
        }
    }
    return items;
}

} // namespace

std::string AnsiUpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(UpperChar(static_cast<unsigned char>(c)));
    return out;
}

std::string AnsiLowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(LowerChar(static_cast<unsigned char>(c)));
    return out;
}

int CompareExprStrings(TSortOrder order, std::string_view a, std::string_view b, bool caseInsensitive,
                       int partialLength) {
    if (partialLength >= 0 && a.size() > static_cast<size_t>(partialLength))
        a = a.substr(0, static_cast<size_t>(partialLength));
    return SortFunctionFor(order)(a, b, caseInsensitive, false);
}

bool LikeMatch(std::string_view text, std::string_view pattern, std::optional<char> escape) {
    const std::vector<TPatternItem> items = CompilePattern(pattern, escape);
    // Greedy matching with one back-tracking point: the last "%" seen. This
    // is exact for patterns made of literals, "_" and "%".
    size_t t = 0, p = 0;
    size_t starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < items.size() && items[p].Kind == TPatternItem::AnyRun) {
            starP = p++;
            starT = t;
        } else if (p < items.size() && (items[p].Kind == TPatternItem::AnyOne || items[p].Ch == text[t])) {
            ++p;
            ++t;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < items.size() && items[p].Kind == TPatternItem::AnyRun)
        ++p;
    return p == items.size();
}

TLikePrefix LikePatternPrefix(std::string_view pattern, std::optional<char> escape) {
    TLikePrefix result;
    size_t i = 0;
    for (; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (escape && c == *escape && i + 1 < pattern.size()) {
            result.Prefix.push_back(pattern[++i]);
            continue;
        }
        if (c == '%' || c == '_')
            break;
        result.Prefix.push_back(c);
    }
    result.PrefixThenPercent = i + 1 == pattern.size() && pattern[i] == '%';
    return result;
}

} // namespace udb
