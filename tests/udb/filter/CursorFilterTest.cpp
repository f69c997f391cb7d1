// A table's filter text over the records of a table cursor (names resolve to
// the table's fields, values come from the stored records, the database's
// sort order and the filter options apply), and over an open table's fields
// as its OnFilterRecord handler.
#include "DbConvert.h"
#include "UdbTestSupport.h"
#include "udbCursorFilter.h"
#include "udbDataSetFilter.h"
#include "udbTableCursor.h"
#include "udbUdbTable.h"

#include <gtest/gtest.h>

namespace udb {
namespace {

// Each test gets a new database file in a temporary directory with a Pilots table of five rows;
// the table is closed again, so every test opens its own cursor or table over the stored records.
class CursorFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        Db.SetDataBaseName(Dir.File("log.udb"));
        // The database gets a sleep function that returns at once.
        Db.SetSleep([](uint32_t) {});
        Db.SetExclusive(true);
        Db.CreateDatabase();
        Db.Open();
        TUdbTable table;
        table.SetDataBase(&Db);
        table.SetTableName("Pilots");
        table.FieldDefs().Add("Pilot_ID", ftAutoInc);
        table.FieldDefs().Add("Name", ftString, 30);
        table.FieldDefs().Add("Born", ftDate);
        table.FieldDefs().Add("Hours", ftFloat);
        table.FieldDefs().Add("Notes", ftMemo);
        table.FieldDefs().Add("Instructor", ftBoolean);
        // The primary index on Pilot_ID gives the record order that Passing and the expected name
        // lists rely on.
        table.IndexDefs().Add("", "Pilot_ID", ixPrimary);
        table.CreateTable();
        table.Open();
        struct {
            const char* Name;
            int Year;
            double Hours;
            bool Instructor;
        } rows[] = {{"smith", 1970, 10, true},
                    {"Jones", 1980, 20, false},
                    {"Smith", 1975, 30, false},
                    {"O'Brien", 1990, 40, true},
                    {"SMITH", 1965, 0, false}};
        for (const auto& r : rows) {
            table.Append();
            table.FieldByName("Name").SetAsString(r.Name);
            table.FieldByName("Born").SetAsDateTime(EncodeDate(r.Year, 6, 1));
            // An Hours of 0 means the field is never set, so SMITH keeps a null Hours. Notes is
            // never set for any row.
            if (r.Hours > 0)
                table.FieldByName("Hours").SetAsFloat(r.Hours);
            table.FieldByName("Instructor").SetAsBoolean(r.Instructor);
            table.Post();
        }
        table.Close();
    }

    // The names of the records that pass, in primary-key order.
    std::vector<std::string> Passing(const std::string& text, TFilterOptions options = 0) {
        // Each call compiles the text anew against its own cursor, with the database's default
        // sort order. A text that cannot be used throws from the TCursorFilter constructor, and
        // the errors test relies on that.
        TTableCursor cursor(Db);
        cursor.Open("Pilots");
        TCursorFilter filter(cursor, text, options, Db.DefaultSortOrder());
        // Name is field 1 in the definition order Pilot_ID, Name, Born, Hours, Notes, Instructor.
        const int name = 1;
        std::vector<std::string> names;
        for (bool ok = cursor.First(); ok && cursor.Valid(); ok = cursor.Next()) {
            std::vector<uint8_t> record = cursor.ReadCurrent();
            if (filter.Passes(cursor, record)) {
                TFieldData data;
                cursor.GetField(record, name, data);
                names.emplace_back(data.begin(), data.end());
            }
        }
        cursor.Close();
        return names;
    }

    udbtest::TTempDir Dir;
    TUdbDataBase Db;
};

TEST_F(CursorFilterTest, FiltersTheStoredRecords) {
    using V = std::vector<std::string>;
    // Without options the comparison is case-sensitive, so only the lower-case row passes.
    EXPECT_EQ(Passing("Name = 'smith'"), (V{"smith"}));
    EXPECT_EQ(Passing("Name = 'smith'", foCaseInsensitive), (V{"smith", "Smith", "SMITH"}));
    // A trailing '*' makes the comparison partial: names that begin with "Sm", in that case, so
    // only "Smith". With foNoPartialCompare the star is taken literally and nothing matches.
    EXPECT_EQ(Passing("Name = 'Sm*'"), (V{"Smith"}));
    EXPECT_EQ(Passing("Name = 'Sm*'", foNoPartialCompare), V{});
    // A doubled quote inside a literal stands for one quote, so the pattern is %'% and only
    // O'Brien contains a quote.
    EXPECT_EQ(Passing("Name like '%''%'"), (V{"O'Brien"}));
    // smith (1970) and SMITH (1965) were born before 1972, but only smith is an instructor.
    EXPECT_EQ(Passing("Born < '1972-01-01' and Instructor"), (V{"smith"}));
    // Jones (20), Smith (30) and O'Brien (40) pass by value, and SMITH passes by its null Hours.
    EXPECT_EQ(Passing("Hours > 15 or Hours is null"), (V{"Jones", "Smith", "O'Brien", "SMITH"}));
    // smith passes with 10, and SMITH's null passes as well.
    EXPECT_EQ(Passing("Hours < 15"), (V{"smith", "SMITH"})); // null sorts below every value
    // A table-qualified name resolves like a plain one; Pilot_IDs 4 and 5 are O'Brien and SMITH.
    EXPECT_EQ(Passing("Notes is null and Pilots.Pilot_ID >= 4"), (V{"O'Brien", "SMITH"}));
    EXPECT_EQ(Passing("extract(year from Born) = 1980"), (V{"Jones"}));
}

TEST_F(CursorFilterTest, ErrorsOfTheFilterText) {
    struct {
        const char* Text;
        int Code;
        const char* Message;
    } cases[] = {
        {"Nobody = 1", 10051, "Field not found Character 1. Token 'Nobody'"},
        {"Notes = 'x'", 10051, "Field type is not allowed in expression Character 7. Token '='"},
        {"Name = 'x' )", 10051, "Missing Left Parenthesis Character 12. Token ')'"},
        {"Born = '31.02.2005'", 10059, "Value 31.02.2005 was not of the expected format yyyy-mmm-dd"}};
    for (const auto& c : cases) {
        try {
            Passing(c.Text);
            // Reached only when the text was accepted.
            ADD_FAILURE() << c.Text;
        } catch (const EUdbDatabaseError& e) {
            EXPECT_EQ(e.ErrorCode(), c.Code) << c.Text;
            EXPECT_EQ(e.CustomMessage(), c.Message) << c.Text;
        }
    }
}

TEST_F(CursorFilterTest, DataSetFilterFiltersAnOpenTableThroughOnFilterRecord) {
    TUdbTable table;
    table.SetDataBase(&Db);
    table.SetTableName("Pilots");
    table.Open();
    // SMITH passes because its null Hours counts as below 20; Smith fails on both Hours (30) and
    // Instructor.
    TDataSetFilter filter(table, "Name = 'smith' and (Hours < 20 or Instructor)", foCaseInsensitive,
                          Db.DefaultSortOrder());
    table.SetOnFilterRecord(filter.Handler());
    table.SetFiltered(true);
    std::vector<std::string> names;
    for (table.First(); !table.Eof(); table.Next())
        names.push_back(table.FieldByName("Name").AsString());
    EXPECT_EQ(names, (std::vector<std::string>{"smith", "SMITH"}));
    // RecordCount counts only the records the handler lets through.
    EXPECT_EQ(table.RecordCount(), 2);
    // A memo field cannot be compared, but it can be tested for null.
    EXPECT_THROW(TDataSetFilter(table, "Notes = 1", 0, Db.DefaultSortOrder()), EUdbDatabaseError);
    EXPECT_NO_THROW(TDataSetFilter(table, "Notes is null", 0, Db.DefaultSortOrder()));
}

TEST_F(CursorFilterTest, FilterPropertyOfATable) {
    TUdbTable table;
    table.SetDataBase(&Db);
    table.SetTableName("Pilots");
    // The filter is set before Open and takes effect when the table opens.
    table.SetFilter("Name = 'smith'");
    table.SetFilterOptions(foCaseInsensitive);
    table.SetFiltered(true);
    table.Open();
    auto names = [&] {
        std::vector<std::string> out;
        for (table.First(); !table.Eof(); table.Next())
            out.push_back(table.FieldByName("Name").AsString());
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names(), (V{"smith", "Smith", "SMITH"}));
    EXPECT_EQ(table.RecordCount(), 3);
    table.Last();
    // RecNo counts within the filtered records, so the last of three is 3.
    EXPECT_EQ(table.RecNo(), 3);
    EXPECT_FALSE(table.Locate("Name", {TValue("Jones")}, 0)); // filtered out
    EXPECT_TRUE(table.Locate("Name", {TValue("SMITH")}, 0));

    // A text that cannot be used leaves the previous one in force.
    try {
        // The text ends after "= ", so the error points at character 8, one past its seven
        // characters, with an empty token.
        table.SetFilter("Name = ");
        FAIL();
    } catch (const EUdbDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), 10051);
        EXPECT_EQ(e.CustomMessage(), "Expression incorrectly terminated Character 8. Token ''");
    }
    EXPECT_EQ(table.Filter(), "Name = 'smith'");
    EXPECT_EQ(table.RecordCount(), 3);

    // Born from 1975 gives Jones, Smith and O'Brien; Hours above 25 drops Jones (20).
    table.SetFilter("Born >= '1975-01-01' and Hours > 25");
    EXPECT_EQ(names(), (V{"Smith", "O'Brien"}));
    // A record posted that does not pass is not visible; one that passes is.
    table.Append();
    table.FieldByName("Name").SetAsString("New");
    table.FieldByName("Born").SetAsDateTime(EncodeDate(2000, 1, 1));
    table.FieldByName("Hours").SetAsFloat(5);
    // The new row has Hours 5, which fails Hours > 25, so the count stays 2.
    table.Post();
    EXPECT_EQ(table.RecordCount(), 2);
    table.SetFilter("Born >= '1975-01-01'");
    // With the Hours condition dropped, the new row (born 2000) appears last in primary-key order.
    EXPECT_EQ(names(), (V{"Jones", "Smith", "O'Brien", "New"}));
    table.SetFiltered(false);
    // Five original rows plus the appended one.
    EXPECT_EQ(table.RecordCount(), 6);
}

} // namespace
} // namespace udb
