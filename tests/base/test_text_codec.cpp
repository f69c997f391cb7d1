// The one Windows-1252 and UTF-8 codec: the code page's own characters,
// its five undefined bytes, round trips and texts it cannot store.
#include "TextCodec.h"

#include <gtest/gtest.h>

#include <string>

namespace skylore {
namespace {

// The characters of 0x80-0x9F as the code page defines them; the undefined
// five stand for the C1 control of their own number.
constexpr char16_t kCodePage[32] = {
    u'\u20AC', 0x81,      u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', 0x8D,      u'\u017D', 0x8F,
    0x90,      u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', 0x9D,      u'\u017E', u'\u0178'};

std::string AllBytes() {
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes.push_back(static_cast<char>(b));
    return bytes;
}

TEST(TextCodecTest, EveryByteHasOneCharacterAndComesBackFromIt) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const char16_t expected = b >= 0x80 && b <= 0x9F ? kCodePage[b - 0x80] : static_cast<char16_t>(b);
        EXPECT_EQ(Windows1252Char(static_cast<unsigned char>(b)), expected);
        EXPECT_EQ(Windows1252Byte(expected), std::optional<unsigned char>(static_cast<unsigned char>(b)));
    }
    for (const unsigned char undefined : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(Windows1252Char(undefined), static_cast<char16_t>(undefined));

    // Whole strings: bytes to UTF-16 and UTF-8 and back, byte for byte.
    const std::string bytes = AllBytes();
    const std::u16string wide = Windows1252ToUtf16(bytes);
    ASSERT_EQ(wide.size(), 256u);
    EXPECT_EQ(Utf16ToWindows1252(wide), bytes);
    const std::string utf8 = Windows1252ToUtf8(bytes);
    EXPECT_TRUE(IsValidUtf8(utf8));
    EXPECT_EQ(Utf8ToWindows1252(utf8), bytes);
    EXPECT_EQ(Utf8ToUtf16(utf8), wide);
    EXPECT_EQ(Utf16ToUtf8(wide), utf8);
    EXPECT_EQ(Windows1252ToUtf8("\x80 \xE9\x9C\xFF"), "\u20AC \u00E9\u0153\u00FF");
}

TEST(TextCodecTest, CharactersWithoutAWindows1252FormAreRefusedOrReplaced) {
    struct TCase {
        const char* Utf8;
        std::size_t BadAt;    // UTF-16 index of the first character without a form
        const char* Replaced; // each such character as '?'
    };
    const TCase cases[] = {
        {"\u0100", 0, "?"},                     // A with macron: beyond the code page
        {"ab\u0141c", 2, "ab?c"},               // L with stroke
        {"\u20AC\u20AD", 1, "\x80?"},           // the euro sign has a form, the kip sign none
        {"x\u0080", 1, "x?"},                   // C1 control 0x80: its byte is the euro sign
        {"\u4E2D", 0, "?"},                     // CJK
        {"-\U0001F600!", 1, "-?!"},             // outside the BMP: one '?' for the pair
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Utf8);
        const std::u16string wide = *Utf8ToUtf16(c.Utf8);
        std::size_t badAt = 99;
        EXPECT_EQ(Utf16ToWindows1252(wide, &badAt), std::nullopt);
        EXPECT_EQ(badAt, c.BadAt);
        std::string bad;
        EXPECT_EQ(Utf8ToWindows1252(c.Utf8, &bad), std::nullopt);
        EXPECT_EQ(*Utf8ToUtf16(bad), wide.substr(c.BadAt, bad.size() == 4 ? 2 : 1));
        EXPECT_EQ(Utf16ToWindows1252Or(wide, '?'), c.Replaced);
    }
}

TEST(TextCodecTest, Utf8IsReadStrictlyOrWithReplacements) {
    struct TCase {
        std::string Bytes;
        std::u16string Lossy;
    };
    const TCase invalid[] = {
        {"\xC3", u"\uFFFD"},                     // cut short
        {"a\xE2\x82", u"a\uFFFD\uFFFD"},         // cut short in the middle of three
        {"\xC0\xAF", u"\uFFFD\uFFFD"},           // overlong '/'
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"}, // overlong, three bytes
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // beyond U+10FFFF
        {"\x80x", u"\uFFFDx"},                   // a lone continuation byte
        {"\xFF", u"\uFFFD"},
    };
    for (const TCase& c : invalid) {
        SCOPED_TRACE(testing::PrintToString(c.Bytes));
        EXPECT_FALSE(IsValidUtf8(c.Bytes));
        EXPECT_EQ(Utf8ToUtf16(c.Bytes), std::nullopt);
        EXPECT_EQ(Utf8ToUtf16Lossy(c.Bytes), c.Lossy);
        std::string bad;
        EXPECT_EQ(Utf8ToWindows1252(c.Bytes, &bad), std::nullopt);
        EXPECT_EQ(bad, "invalid UTF-8");
    }
    // Every length of sequence, the largest code point included.
    const std::string valid = "A\u00E9\u20AC\U0001F600\U0010FFFF";
    EXPECT_EQ(Utf8ToUtf16(valid), std::u16string(u"A\u00E9\u20AC\U0001F600\U0010FFFF"));
    EXPECT_EQ(Utf16ToUtf8(*Utf8ToUtf16(valid)), valid);
    // Unpaired surrogates.
    for (const std::u16string& lone : {std::u16string(1, char16_t(0xD800)), std::u16string(u"a") + char16_t(0xDC00)}) {
        EXPECT_EQ(Utf16ToUtf8(lone), std::nullopt);
        EXPECT_EQ(Utf16ToUtf8Lossy(lone), Utf16ToUtf8Lossy(lone.substr(0, lone.size() - 1)) + "\uFFFD");
        EXPECT_EQ(Utf16ToWindows1252(lone), std::nullopt);
    }
}

} // namespace
} // namespace skylore
