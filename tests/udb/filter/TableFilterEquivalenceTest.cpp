// The optimizer over a real table's B+-trees: random rows in a database file
// under both sort orders, with case-sensitive and case-insensitive name
// indexes and a descending index, against random filters. The records the
// indexes give must be exactly those a full scan passes, in the same order.
#include "DbConvert.h"
#include "FilterGenerator.h"
#include "UdbTestSupport.h"
#include "udbCursorIndexData.h"
#include "udbFilterEvaluator.h"
#include "udbNativeValue.h"
#include "udbTableCursor.h"
#include "udbUdbTable.h"

#include <gtest/gtest.h>

namespace udb {
namespace {

using test::kNames;
using test::TGenerator;

void CreateFlights(TUdbDataBase& db, bool nameCaseInsensitive, TGenerator& gen) {
    TUdbTable t;
    t.SetDataBase(&db);
    t.SetTableName("Flights");
    t.FieldDefs().Add("ID", ftInteger);
    t.FieldDefs().Add("Name", ftString, 20);
    t.FieldDefs().Add("Flown", ftDate);
    t.FieldDefs().Add("Hours", ftFloat);
    t.FieldDefs().Add("Night", ftBoolean);
    t.FieldDefs().Add("PTo", ftInteger);
    t.IndexDefs().Add("ixID", "ID", 0);
    t.IndexDefs().Add("ixName", "Name",
                      nameCaseInsensitive ? TIndexOptions(ixCaseInsensitive) : TIndexOptions(0));
    t.IndexDefs().Add("ixFlown", "Flown", 0);
    t.IndexDefs().Add("ixHours", "Hours", ixDescending);
    t.IndexDefs().Add("ixNight", "Night", 0);
    t.CreateTable();
    t.Open();
    for (int i = 0; i < 150; ++i) {
        t.Append();
        auto set = [&](const char* name, auto assign) {
            if (gen.Chance(88))
                assign(t.FieldByName(name));
        };
        set("ID", [&](TField& f) { f.SetAsInteger(gen.Int(0, 50)); });
        set("Name", [&](TField& f) { f.SetAsString(gen.Pick(kNames)); });
        set("Flown", [&](TField& f) { f.SetAsDateTime(EncodeDate(2004, 1, 1) + gen.Int(0, 1000)); });
        set("Hours", [&](TField& f) { f.SetAsFloat(gen.Int(0, 20) / 4.0); });
        set("Night", [&](TField& f) { f.SetAsBoolean(gen.Chance(50)); });
        set("PTo", [&](TField& f) { f.SetAsInteger(gen.Int(0, 50)); });
        t.Post();
    }
    t.Close();
}

TEST(TableFilterEquivalenceTest, IndexesOfATableGiveTheRecordsAFullScanPasses) {
    TGenerator gen(19750601);
    int fromIndexes = 0;
    for (int round = 0; round < 4; ++round) {
        udbtest::TTempDir dir;
        TUdbDataBase db;
        db.SetDataBaseName(dir.File("log.udb"));
        db.SetSleep([](uint32_t) {});
        db.SetExclusive(true);
        db.SetDefaultSortOrder(round % 2 ? TSortOrder::soASCII : TSortOrder::soANSI);
        db.CreateDatabase();
        db.Open();
        CreateFlights(db, round >= 2, gen);

        TTableCursor cursor(db);
        cursor.Open("Flights");
        cursor.SetIndex(gen.Int(0, cursor.IndexCount() - 1));
        TCursorIndexData data(cursor, db.DefaultSortOrder());
        ASSERT_EQ(data.Indexes().size(), 4u); // the descending one is left out
        TCursorFieldResolver resolver(cursor);
        TUdbFilterEvaluator optimised(data), scan(data);
        scan.SetUseIndexes(false);
        for (int e = 0; e < 120; ++e) {
            TExprOptions options;
            options.CaseInsensitive = gen.Chance(50);
            const std::string filter = gen.Condition(3);
            optimised.AssignExpr(filter, resolver, options);
            scan.AssignExpr(filter, resolver, options);
            const TRecordList expected = scan.Evaluate();
            ASSERT_EQ(optimised.Evaluate(), expected) << filter << " (round " << round << ")";
            if (optimised.LastMethod() != TFilterMethod::fmFullScan)
                ++fromIndexes;
        }
        cursor.Close();
    }
    EXPECT_GT(fromIndexes, 100);
}

TEST(TableFilterEquivalenceTest, BoundsTheColumnCannotHoldAreAnsweredToo) {
    TGenerator gen(7);
    udbtest::TTempDir dir;
    TUdbDataBase db;
    db.SetDataBaseName(dir.File("log.udb"));
    db.SetSleep([](uint32_t) {});
    db.SetExclusive(true);
    db.CreateDatabase();
    db.Open();
    CreateFlights(db, false, gen);
    TTableCursor cursor(db);
    cursor.Open("Flights");
    TCursorIndexData data(cursor, db.DefaultSortOrder());
    TCursorFieldResolver resolver(cursor);
    TUdbFilterEvaluator optimised(data), scan(data);
    scan.SetUseIndexes(false);
    for (const char* filter : {"ID < 99999999999", "ID > 99999999999", "ID >= -99999999999",
                               "ID = 99999999999", "Name < 'Smith and a text longer than the column'",
                               "Name >= 'Smith and a text longer than the column'",
                               "Name between 'S' and 'Smith and a text longer than the column'"}) {
        optimised.AssignExpr(filter, resolver, {});
        scan.AssignExpr(filter, resolver, {});
        EXPECT_EQ(optimised.Evaluate(), scan.Evaluate()) << filter;
        EXPECT_NE(optimised.LastMethod(), TFilterMethod::fmFullScan) << filter;
    }
    cursor.Close();
}

} // namespace
} // namespace udb
