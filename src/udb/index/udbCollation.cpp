#include "udbCollation.h"

#include "TextCodec.h"

#include <array>

namespace udb {

namespace {

constexpr size_t kMaxCompared = 255;

// Accent classes of the secondary level.
enum Accent : uint8_t {
    None = 0,
    Grave,
    Acute,
    Circumflex,
    Tilde,
    Diaeresis,
    Ring,
    Ligature,
    Cedilla,
    Stroke,
    Caron,
    EthThorn,
    SharpS,
    Hook
};

struct TWeights {
    uint16_t Primary = 0;
    uint8_t Secondary = 0;
    uint8_t Tertiary = 0; // 0 lower case or no case, 1 upper case
};

constexpr uint16_t kDigitBase = 300;
constexpr uint16_t kLetterBase = 400;

struct TLetter {
    uint8_t Code;
    char Base;
    Accent Mark;
    bool Upper;
};

// The Windows-1252 letters above 0x7F.
constexpr TLetter kLetters[] = {
    {0x83, 'f', Hook, false},      {0x8A, 's', Caron, true},       {0x8C, 'o', Ligature, true},
    {0x8E, 'z', Caron, true},      {0x9A, 's', Caron, false},      {0x9C, 'o', Ligature, false},
    {0x9E, 'z', Caron, false},     {0x9F, 'y', Diaeresis, true},   {0xC0, 'a', Grave, true},
    {0xC1, 'a', Acute, true},      {0xC2, 'a', Circumflex, true},  {0xC3, 'a', Tilde, true},
    {0xC4, 'a', Diaeresis, true},  {0xC5, 'a', Ring, true},        {0xC6, 'a', Ligature, true},
    {0xC7, 'c', Cedilla, true},    {0xC8, 'e', Grave, true},       {0xC9, 'e', Acute, true},
    {0xCA, 'e', Circumflex, true}, {0xCB, 'e', Diaeresis, true},   {0xCC, 'i', Grave, true},
    {0xCD, 'i', Acute, true},      {0xCE, 'i', Circumflex, true},  {0xCF, 'i', Diaeresis, true},
    {0xD0, 'd', EthThorn, true},   {0xD1, 'n', Tilde, true},       {0xD2, 'o', Grave, true},
    {0xD3, 'o', Acute, true},      {0xD4, 'o', Circumflex, true},  {0xD5, 'o', Tilde, true},
    {0xD6, 'o', Diaeresis, true},  {0xD8, 'o', Stroke, true},      {0xD9, 'u', Grave, true},
    {0xDA, 'u', Acute, true},      {0xDB, 'u', Circumflex, true},  {0xDC, 'u', Diaeresis, true},
    {0xDD, 'y', Acute, true},      {0xDE, 't', EthThorn, true},    {0xDF, 's', SharpS, false},
    {0xE0, 'a', Grave, false},     {0xE1, 'a', Acute, false},      {0xE2, 'a', Circumflex, false},
    {0xE3, 'a', Tilde, false},     {0xE4, 'a', Diaeresis, false},  {0xE5, 'a', Ring, false},
    {0xE6, 'a', Ligature, false},  {0xE7, 'c', Cedilla, false},    {0xE8, 'e', Grave, false},
    {0xE9, 'e', Acute, false},     {0xEA, 'e', Circumflex, false}, {0xEB, 'e', Diaeresis, false},
    {0xEC, 'i', Grave, false},     {0xED, 'i', Acute, false},      {0xEE, 'i', Circumflex, false},
    {0xEF, 'i', Diaeresis, false}, {0xF0, 'd', EthThorn, false},   {0xF1, 'n', Tilde, false},
    {0xF2, 'o', Grave, false},     {0xF3, 'o', Acute, false},      {0xF4, 'o', Circumflex, false},
    {0xF5, 'o', Tilde, false},     {0xF6, 'o', Diaeresis, false},  {0xF8, 'o', Stroke, false},
    {0xF9, 'u', Grave, false},     {0xFA, 'u', Acute, false},      {0xFB, 'u', Circumflex, false},
    {0xFC, 'u', Diaeresis, false}, {0xFD, 'y', Acute, false},      {0xFE, 't', EthThorn, false},
    {0xFF, 'y', Diaeresis, false},
};

std::array<TWeights, 256> BuildWeights() {
    std::array<TWeights, 256> w{};
    std::array<bool, 256> isLetter{};
    for (int c = 'a'; c <= 'z'; ++c) {
        w[static_cast<size_t>(c)] = {static_cast<uint16_t>(kLetterBase + 2 * (c - 'a')), None, 0};
        w[static_cast<size_t>(c - 32)] = {static_cast<uint16_t>(kLetterBase + 2 * (c - 'a')), None, 1};
        isLetter[static_cast<size_t>(c)] = isLetter[static_cast<size_t>(c - 32)] = true;
    }
    for (const auto& l : kLetters) {
        w[l.Code] = {static_cast<uint16_t>(kLetterBase + 2 * (l.Base - 'a')), static_cast<uint8_t>(l.Mark),
                     static_cast<uint8_t>(l.Upper ? 1 : 0)};
        isLetter[l.Code] = true;
    }
    for (int d = 0; d <= 9; ++d) {
        w[static_cast<size_t>('0' + d)] = {static_cast<uint16_t>(kDigitBase + d), None, 0};
        isLetter['0' + d] = true;
    }
    uint16_t rank = 1;
    for (size_t c = 0; c < 256; ++c)
        if (!isLetter[c])
            w[c] = {rank++, None, 0};
    return w;
}

const std::array<TWeights, 256>& Weights() {
    static const std::array<TWeights, 256> weights = BuildWeights();
    return weights;
}

// The part of a value the comparison sees.
std::string_view AsCString(std::string_view s) {
    size_t n = 0;
    while (n < s.size() && n < kMaxCompared && s[n] != '\0')
        ++n;
    return s.substr(0, n);
}

int LengthOrder(size_t a, size_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

template <typename Level>
int CompareLevel(std::string_view a, std::string_view b, bool partial, Level level) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int wa = level(static_cast<uint8_t>(a[i]));
        int wb = level(static_cast<uint8_t>(b[i]));
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    // A partial comparison asks whether a (the stored value) starts with b
    // (the search text): a shorter a still sorts before b.
    if (partial)
        return a.size() < b.size() ? -1 : 0;
    return LengthOrder(a.size(), b.size());
}

uint8_t AsciiUpper(uint8_t c) {
    return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c;
}

} // namespace

int CompareAnsi(std::string_view a, std::string_view b, bool caseInsensitive, bool partial) {
    a = AsCString(a);
    b = AsCString(b);
    const auto& w = Weights();
    if (int r = CompareLevel(a, b, partial, [&](uint8_t c) { return int(w[c].Primary); }))
        return r;
    if (int r = CompareLevel(a, b, partial, [&](uint8_t c) { return int(w[c].Secondary); }))
        return r;
    if (caseInsensitive)
        return 0;
    return CompareLevel(a, b, partial, [&](uint8_t c) { return int(w[c].Tertiary); });
}

int CompareAscii(std::string_view a, std::string_view b, bool caseInsensitive, bool partial) {
    a = AsCString(a);
    b = AsCString(b);
    if (caseInsensitive)
        return CompareLevel(a, b, partial, [](uint8_t c) { return int(AsciiUpper(c)); });
    return CompareLevel(a, b, partial, [](uint8_t c) { return int(c); });
}

TSortFunction SortFunctionFor(TSortOrder order) {
    return order == TSortOrder::soASCII ? &CompareAscii : &CompareAnsi;
}

std::string AnsiBaseText(std::string_view text) {
    static const std::array<char, 256> base = [] {
        std::array<char, 256> b{};
        for (size_t c = 0; c < 256; ++c)
            b[c] = static_cast<char>(c);
        for (int c = 'A'; c <= 'Z'; ++c)
            b[static_cast<size_t>(c)] = static_cast<char>(c + 32);
        for (const auto& l : kLetters)
            b[l.Code] = l.Base;
        return b;
    }();
    std::string out(text);
    for (char& c : out)
        c = base[static_cast<uint8_t>(c)];
    return out;
}

std::string WideToAnsi(std::u16string_view text) {
    return skylore::Utf16ToWindows1252Or(text, '?');
}

} // namespace udb
