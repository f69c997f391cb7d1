// String orders, key comparison rules and the limits of index definitions.
#include "TableTestSupport.h"
#include "udbCollation.h"
#include "udbErrors.h"
#include "udbIndexDefs.h"

#include <gtest/gtest.h>

using namespace udb;
using namespace udbtest;

TEST(CollationTest, OrdersOfBothSortOrders) {
    struct Case {
        const char* A;
        const char* B;
        TSortOrder Order;
        bool CaseInsensitive;
        int Expected; // sign
    };
    const Case cases[] = {
        {"B", "a", TSortOrder::soASCII, false, -1},
        {"a", "B", TSortOrder::soANSI, false, -1},
        {"B", "a", TSortOrder::soASCII, true, 1},
        {"abc", "abcd", TSortOrder::soASCII, false, -1},
        {"abc", "abcd", TSortOrder::soANSI, false, -1},
        {"ABC", "abc", TSortOrder::soANSI, true, 0},
        {"ABC", "abc", TSortOrder::soASCII, true, 0},
        {"abc", "ABC", TSortOrder::soANSI, false, -1}, // lower case first
        {"ABC", "abd", TSortOrder::soANSI, false, -1}, // letters before case
        {"e", "\xE9", TSortOrder::soANSI, false, -1},  // e < é
        {"\xE9", "f", TSortOrder::soANSI, false, -1},  // é < f
        {"\xC9", "\xE9", TSortOrder::soANSI, true, 0}, // É = é without case
        {"\xE9", "e", TSortOrder::soANSI, true, 1},    // accents still count
        {"9", "a", TSortOrder::soANSI, false, -1},     // digits before letters
        {"-", "0", TSortOrder::soANSI, false, -1},     // punctuation before digits
        {"Zurich", "\xC4rzte", TSortOrder::soANSI, false, 1},
        {"stra\xDF"
         "e",
         "strase", TSortOrder::soANSI, false, 1}, // ß weighs as one s, then by accent
        {"stra\xDF"
         "e",
         "strasse", TSortOrder::soANSI, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.A) + " vs " + c.B);
        TSortFunction sort = SortFunctionFor(c.Order);
        int r = sort(c.A, c.B, c.CaseInsensitive, false);
        EXPECT_EQ((r > 0) - (r < 0), c.Expected);
    }
    // Values are read as C strings.
    EXPECT_EQ(CompareAscii(std::string_view("x\0yz", 4), "x", false, false), 0);
    // Prefix search: a stored value matches when it starts with the text.
    EXPECT_EQ(CompareAnsi("abcd", "abc", false, true), 0);
    EXPECT_LT(CompareAnsi("ab", "abc", false, true), 0);
    EXPECT_EQ(CompareAscii("ABcd", "abc", true, true), 0);
    EXPECT_EQ(WideToAnsi(u"\u20ac\u00e9\u4e00"), std::string("\x80\xE9?"));
}

TEST(CollationTest, BaseTextHasTheFirstLevelWeightsAndSortsFirstAmongThem) {
    EXPECT_EQ(AnsiBaseText("Z\xFCrich A\xC9ROPORT-2"), "zurich aeroport-2");
    EXPECT_EQ(AnsiBaseText("\xC6\xDF\xF0\xFE\xD8\x9C\x8A"), "asdtoos");
    // Every pair of characters: the same base exactly when soANSI gives them
    // the same first-level weight (then the next character decides), and the
    // base never sorts after the character.
    for (int c = 1; c < 256; ++c) {
        const std::string a(1, static_cast<char>(c));
        EXPECT_LE(CompareAnsi(AnsiBaseText(a), a, false, false), 0) << c;
        for (int d = 1; d < 256; ++d) {
            const std::string b(1, static_cast<char>(d));
            const bool sameWeight = CompareAnsi(a + "b", b + "a", false, false) > 0 &&
                                    CompareAnsi(b + "b", a + "a", false, false) > 0;
            ASSERT_EQ(AnsiBaseText(a) == AnsiBaseText(b), sameWeight) << c << " " << d;
        }
    }
}

TEST(IndexDefTest, LimitsAndTheirMessages) {
    TInternalFields fields;
    for (int i = 0; i < 33; ++i)
        fields.AddField("F" + std::to_string(i), TFieldType::ftBoolean);
    fields.AddField("Long", TFieldType::ftString, 240);
    fields.AddField("Long2", TFieldType::ftString, 255);
    fields.AddField("Memo", TFieldType::ftMemo);
    fields.AddField("Raw", TFieldType::ftBytes, 10);

    std::string names;
    for (int i = 0; i < 32; ++i)
        names += (i ? ";F" : "F") + std::to_string(i);
    TInternalIndexDef ok = IndexDef("Wide", names);
    auto columns = TKeyFields::ColumnsFor(ok, fields);
    EXPECT_EQ(columns.size(), 33u); // with the hidden record number
    EXPECT_TRUE(columns.back().Hidden);
    EXPECT_EQ(ok.KeyDataOffset, 33u / 8 + 1);

    TInternalIndexDef tooMany = IndexDef("TooMany", names + ";F32");
    EXPECT_UDB_ERROR(TKeyFields::ColumnsFor(tooMany, fields), ec::InvalidModifyRequest,
                     "The Index 'TooMany' with fields '" + names +
                         ";F32' has exceeded the maximum key field count of 32");

    // 2 + 240 + 2 + 255 = 499 bytes, plus one boolean = 500: the limit.
    TInternalIndexDef atLimit = IndexDef("AtLimit", "Long;Long2;F0", true);
    EXPECT_NO_THROW(TKeyFields::ColumnsFor(atLimit, fields));
    TInternalIndexDef over = IndexDef("Over", "Long;Long2;F0;F1");
    EXPECT_UDB_ERROR(
        TKeyFields::ColumnsFor(over, fields), ec::InvalidModifyRequest,
        "The Index 'Over' with fields 'Long;Long2;F0;F1' has exceeded the maximum key size of 500");

    TInternalIndexDef memo = IndexDef("M", "Memo");
    EXPECT_UDB_ERROR(TKeyFields::ColumnsFor(memo, fields), ec::FieldCannotBeIndexed, "ftMemo");
    TInternalIndexDef raw = IndexDef("R", "Raw");
    EXPECT_UDB_ERROR(TKeyFields::ColumnsFor(raw, fields), ec::FieldCannotBeIndexed, "ftBytes");
    TInternalIndexDef missing = IndexDef("X", "Nope");
    EXPECT_UDB_ERROR(TKeyFields::ColumnsFor(missing, fields), ec::InvalidModifyRequest,
                     "The field 'Nope' in index 'X' was not found in the table field definitions.");

    TInternalIndexDefs many(33, IndexDef("I", "F0"));
    EXPECT_UDB_ERROR(CheckIndexDefs(many), ec::TooManyIndexes, "Maximum allowed is 32");
}

namespace {

TInternalFields KeyFields() {
    TInternalFields f;
    f.AddField("Name", TFieldType::ftString, 20);
    f.AddField("Score", TFieldType::ftFloat);
    f.AddField("Small", TFieldType::ftSmallint);
    f.AddField("Wide", TFieldType::ftWideString, 10);
    return f;
}

// Record numbers in the index's order.
std::vector<int32_t> Order(TTestTable& t, const std::string& index) {
    std::vector<int32_t> numbers;
    auto* item = t.Data->Indexes().Find(index);
    if (item->Tree().First()) {
        do {
            auto rec = t.Data->ReadCurrentRecord(*item);
            numbers.push_back(t.Buffer(rec).RecordNo());
        } while (item->Tree().Next());
    }
    return numbers;
}

} // namespace

TEST(KeyOrderTest, NullsDescendingDuplicatesAndCase) {
    TTestDatabase db;
    TInternalIndexDefs defs = {IndexDef("ByName", "Name"),
                               IndexDef("ByNameDesc", "Name", false, true),
                               IndexDef("ByNameCI", "Name", false, false, true),
                               IndexDef("ByScore", "Score"),
                               IndexDef("BySmall", "Small"),
                               IndexDef("ByWide", "Wide", false, false, true)};
    TTestTable t(db, KeyFields(), defs);
    struct Row {
        const char* Name; // nullptr: null
        double Score;
        int16_t Small;
        const char16_t* Wide;
    };
    const Row rows[] = {
        {"bob", 2.5, -3, u"b"},            // 1
        {nullptr, -1.0, 7, nullptr},       // 2
        {"Bob", 2.5, 300, u"B"},           // 3
        {"alice", -7.25, -300, u"\u00e9"}, // 4
        {"bob", 0.0, 0, u"a"},             // 5
    };
    for (const auto& r : rows) {
        auto rec = t.NewRecord();
        auto b = t.Buffer(rec);
        if (r.Name)
            b.SetString(t.Field("Name"), r.Name);
        b.SetDouble(t.Field("Score"), r.Score);
        b.SetInt16(t.Field("Small"), r.Small);
        if (r.Wide)
            b.SetWideString(t.Field("Wide"), r.Wide);
        t.Data->AddRecord(rec);
    }
    // Nulls first; lower case before upper; equal keys by record number.
    EXPECT_EQ(Order(t, "ByName"), (std::vector<int32_t>{2, 4, 1, 5, 3}));
    // Descending inverts everything, the null rule and the tie-break too.
    EXPECT_EQ(Order(t, "ByNameDesc"), (std::vector<int32_t>{3, 5, 1, 4, 2}));
    // Without case "bob" and "Bob" are equal: record-number order.
    EXPECT_EQ(Order(t, "ByNameCI"), (std::vector<int32_t>{2, 4, 1, 3, 5}));
    EXPECT_EQ(Order(t, "ByScore"), (std::vector<int32_t>{4, 2, 5, 1, 3}));
    EXPECT_EQ(Order(t, "BySmall"), (std::vector<int32_t>{4, 1, 5, 2, 3}));
    EXPECT_EQ(Order(t, "ByWide"), (std::vector<int32_t>{2, 5, 1, 3, 4}));
    EXPECT_TRUE(t.Data->CheckIntegrity().Ok());
}

TEST(KeyOrderTest, IndexWithoutColumnsOrdersByRecordNumber) {
    TTestDatabase db;
    TTestTable t(db, KeyFields(), {IndexDef("_LogicalRecNo", ""), IndexDef("Desc", "", false, true)});
    for (const char* name : {"c", "a", "b"}) {
        auto rec = t.NewRecord();
        t.Buffer(rec).SetString(t.Field("Name"), name);
        t.Data->AddRecord(rec);
    }
    EXPECT_EQ(Order(t, "_LogicalRecNo"), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(Order(t, "Desc"), (std::vector<int32_t>{3, 2, 1}));
}

TEST(KeyOrderTest, SearchModesAndPartialKeys) {
    TTestDatabase db;
    TTestTable t(db, KeyFields(), {IndexDef("ByName", "Name", true)}, TTableOptions{TSortOrder::soASCII});
    for (const char* name : {"delta", "alpha", "charlie", "bravo", "echo", "alpine"}) {
        auto rec = t.NewRecord();
        t.Buffer(rec).SetString(t.Field("Name"), name);
        t.Data->AddRecord(rec);
    }
    auto& index = t.Data->Indexes().Item(0);
    auto nameAt = [&] {
        auto rec = t.Data->ReadCurrentRecord(index);
        return t.Buffer(rec).GetString(t.Field("Name"));
    };
    auto find = [&](const char* text, TSearchMode mode, bool partial = false) {
        auto key = t.NewRecord();
        t.Buffer(key).SetString(t.Field("Name"), text);
        return t.Data->FindKey(index, key, 1, mode, partial);
    };
    ASSERT_TRUE(find("charlie", TSearchMode::Exact));
    EXPECT_EQ(nameAt(), "charlie");
    EXPECT_EQ(index.Tree().Position(), 3);
    EXPECT_FALSE(find("cat", TSearchMode::Exact));
    ASSERT_TRUE(find("cat", TSearchMode::GreaterOrEqual));
    EXPECT_EQ(nameAt(), "charlie");
    ASSERT_TRUE(find("charlie", TSearchMode::Greater));
    EXPECT_EQ(nameAt(), "delta");
    ASSERT_TRUE(find("cat", TSearchMode::LessOrEqual));
    EXPECT_EQ(nameAt(), "bravo");
    ASSERT_TRUE(find("bravo", TSearchMode::Less));
    EXPECT_EQ(nameAt(), "alpine");
    EXPECT_FALSE(find("alpha", TSearchMode::Less));
    EXPECT_FALSE(find("zulu", TSearchMode::GreaterOrEqual));
    ASSERT_TRUE(find("zulu", TSearchMode::LessOrEqual));
    EXPECT_EQ(nameAt(), "echo");
    ASSERT_TRUE(find("alp", TSearchMode::Exact, true));
    EXPECT_EQ(nameAt(), "alpha");
    ASSERT_TRUE(find("alpi", TSearchMode::Exact, true));
    EXPECT_EQ(nameAt(), "alpine");
    EXPECT_FALSE(find("alx", TSearchMode::Exact, true));

    // A unique index refuses an equal key.
    auto dup = t.NewRecord();
    t.Buffer(dup).SetString(t.Field("Name"), "echo");
    EXPECT_UDB_ERROR(t.Data->AddRecord(dup), ec::KeyViolation, "Index ByName");
}
