// Case mapping, comparison in the sort orders and LIKE matching.
#include "udbStringOps.h"

#include <gtest/gtest.h>

namespace udb {
namespace {

TEST(StringOpsTest, CaseMappingOfWindows1252) {
    // Bytes above 0x7F are mapped as well as ASCII letters. Bytes with no counterpart in the other
    // case come back unchanged, as the last two bytes here and the last byte in the next line
    // show.
    EXPECT_EQ(AnsiUpperCase("abc\xE9\xFF\x9A\xDF\xF7"), "ABC\xC9\x9F\x8A\xDF\xF7");
    EXPECT_EQ(AnsiLowerCase("ABC\xC9\x9F\x8A\xD7"), "abc\xE9\xFF\x9A\xD7");
}

TEST(StringOpsTest, ComparisonUsesTheSortOrderAndPartialLength) {
    // The ANSI order sorts 'a' before 'B' despite the case difference. The ASCII order compares
    // codes, and 'a' (97) is above 'B' (66).
    EXPECT_LT(CompareExprStrings(TSortOrder::soANSI, "a", "B", false), 0);
    EXPECT_GT(CompareExprStrings(TSortOrder::soASCII, "a", "B", false), 0);
    EXPECT_LT(CompareExprStrings(TSortOrder::soANSI, "abc", "abcd", false), 0);
    EXPECT_EQ(CompareExprStrings(TSortOrder::soANSI, "ABC", "abc", true), 0);
    // The trailing 2 limits the comparison to two characters: "Smith" and "Sm" agree on "Sm"; "S"
    // is shorter than the limit and so sorts first; "Sn" and "Sm" differ at the second character.
    EXPECT_EQ(CompareExprStrings(TSortOrder::soANSI, "Smith", "Sm", false, 2), 0);
    EXPECT_LT(CompareExprStrings(TSortOrder::soANSI, "S", "Sm", false, 2), 0);
    EXPECT_GT(CompareExprStrings(TSortOrder::soANSI, "Sn", "Sm", false, 2), 0);
}

TEST(StringOpsTest, LikeMatchesWildcardsAndEscapes) {
    struct {
        const char* Text;
        const char* Pattern;
        char Escape;
        bool Match;
    } cases[] = {{"Smith", "Sm%", 0, true},   {"Smyth", "Sm%", 0, true},   {"Smith", "_mith", 0, true},
                 {"", "%", 0, true},          {"", "", 0, true},           {"a", "", 0, false},
                 {"", "_", 0, false},         {"abc", "a%c", 0, true},     {"abcbc", "a%bc", 0, true},
                 {"abcbd", "a%bc", 0, false}, {"aaa", "%a%a%a%", 0, true}, {"aa", "%a%a%a%", 0, false},
                 {"10%", "10!%", '!', true},  {"100", "10!%", '!', false}, {"a_b", "a!_b", '!', true},
                 {"axb", "a!_b", '!', false}, {"a!", "a!!", '!', true},    {"a!", "a!", '!', true},
                 {"Smith", "sm%", 0, false},  {"x%y", "x%y", 0, true}};
    for (const auto& c : cases) {
        // A 0 in the table means no escape, so the optional stays empty rather than carrying '\0'.
        std::optional<char> escape;
        if (c.Escape)
            escape = c.Escape;
        EXPECT_EQ(LikeMatch(c.Text, c.Pattern, escape), c.Match) << c.Text << " LIKE " << c.Pattern;
    }
    // Texts longer than 255 characters are matched in full.
    std::string longText(1000, 'a');
    EXPECT_TRUE(LikeMatch(longText + "b", "%b"));
    EXPECT_FALSE(LikeMatch(longText, "%b"));
    // A pathological pattern is still quick and exact.
    EXPECT_FALSE(LikeMatch(std::string(5000, 'a'), std::string(200, '%') + "b"));
}

// Prefix is the literal text before the first wildcard, with escapes resolved ("10!%%" gives
// "10%"). PrefixThenPercent is true for a prefix followed by a single final '%', false when text
// follows the '%' or when there is no '%' at all.
TEST(StringOpsTest, FixedPrefixOfAPattern) {
    EXPECT_EQ(LikePatternPrefix("Sm%").Prefix, "Sm");
    EXPECT_TRUE(LikePatternPrefix("Sm%").PrefixThenPercent);
    EXPECT_FALSE(LikePatternPrefix("Sm%h").PrefixThenPercent);
    EXPECT_EQ(LikePatternPrefix("_x").Prefix, "");
    EXPECT_EQ(LikePatternPrefix("10!%%", '!').Prefix, "10%");
    EXPECT_TRUE(LikePatternPrefix("10!%%", '!').PrefixThenPercent);
    EXPECT_FALSE(LikePatternPrefix("abc").PrefixThenPercent);
}

} // namespace
} // namespace udb
