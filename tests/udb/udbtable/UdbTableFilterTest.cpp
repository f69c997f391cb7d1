// The table dataset's Filter text over the list of passing records that the
// filter builds from the table's indexes: the same records in the same order
// as testing every record (a second dataset filtering each record through
// OnFilterRecord), navigation, counts and numbers over the list, the list
// following posts, deletes, other datasets' posts, rollbacks, ranges and
// index changes, and proof that an index answers the filter.
#include "DbConvert.h"
#include "DbFields.h"
#include "UdbTestSupport.h"
#include "udbDataSetFilter.h"
#include "udbFilterEvaluator.h"
#include "udbUdbTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace udb;
using namespace udbtest;

namespace {

// Flights: an integer, a case-insensitive and a case-sensitive text and a
// date column, each the first column of an index, and an unindexed number;
// every indexed column has some nulls and repeated values.
class UdbTableFilterTest : public ::testing::Test {
protected:
    // Each test gets a new exclusive database with an empty Flights table whose primary index is
    // named with the empty string; PTo, Name, Code and Flown each lead an index, Hours has none.
    void SetUp() override {
        Db.SetDataBaseName(Dir.File("log.udb"));
        Db.SetSleep([](uint32_t) {});
        Db.SetExclusive(true);
        Db.CreateDatabase();
        Db.Open();
        TUdbTable create;
        create.SetDataBase(&Db);
        create.SetTableName("Flights");
        create.FieldDefs().Add("Flight_ID", ftAutoInc);
        create.FieldDefs().Add("PTo", ftInteger);
        create.FieldDefs().Add("Name", ftString, 20);
        create.FieldDefs().Add("Code", ftString, 8);
        create.FieldDefs().Add("Flown", ftDate);
        create.FieldDefs().Add("Hours", ftFloat);
        create.IndexDefs().Add("", "Flight_ID", ixPrimary);
        create.IndexDefs().Add("ixPTo", "PTo", 0);
        create.IndexDefs().Add("ixName", "Name", ixCaseInsensitive);
        create.IndexDefs().Add("ixCode", "Code", 0);
        create.IndexDefs().Add("ixFlown", "Flown", 0);
        create.CreateTable();
    }

    // The empty index name selects the primary index, which was created under that name.
    std::unique_ptr<TUdbTable> OpenTable(const std::string& index = "") {
        auto table = std::make_unique<TUdbTable>();
        table->SetDataBase(&Db);
        table->SetTableName("Flights");
        table->SetIndexName(index);
        table->Open();
        return table;
    }

    // Nulls and values come from the row number: row 17 gives PTo null (17 % 17 is 0), Name
    // "Smith", Code null (17 % 7 is 3), Flown 2005-01-01 plus 59 days (119 % 60) and Hours 4.0;
    // PTo is (row * 37) % 101, so its values repeat once there are more than 101 rows.
    static void Add(TUdbTable& t, int row) {
        static const char* const names[] = {"smith", "Smith",   "SMYTH", "Jones",
                                            "jones", "O'Brien", "Brown", ""};
        static const char* const codes[] = {"EGLL", "egll", "EDDF", "KJFK", "Ka"};
        t.Append();
        if (row % 17 != 0)
            t.FieldByName("PTo").SetAsInteger((row * 37) % 101);
        if (row % 13 != 0)
            t.FieldByName("Name").SetAsString(names[row % 8]);
        if (row % 7 != 3)
            t.FieldByName("Code").SetAsString(codes[row % 5]);
        if (row % 11 != 0)
            t.FieldByName("Flown").SetAsDateTime(EncodeDate(2005, 1, 1) + (row * 7) % 60);
        t.FieldByName("Hours").SetAsFloat((row % 9) / 2.0);
        t.Post();
    }

    // All rows are appended in one transaction and committed together; rows are numbered from 0,
    // so Fill(240) adds rows 0 to 239.
    void Fill(int rows) {
        auto t = OpenTable();
        Db.StartTransaction();
        for (int row = 0; row < rows; ++row)
            Add(*t, row);
        Db.Commit();
    }

    // Walks forward from First and leaves the dataset at Eof.
    static std::vector<int> Ids(TUdbTable& t) {
        std::vector<int> ids;
        for (t.First(); !t.Eof(); t.Next())
            ids.push_back(t.FieldByName("Flight_ID").AsInteger());
        return ids;
    }

    // Walks back from Last, inserting at the front, so the result is in forward order and can be
    // compared with Ids directly.
    static std::vector<int> IdsBackwards(TUdbTable& t) {
        std::vector<int> ids;
        for (t.Last(); !t.Bof(); t.Prior())
            ids.insert(ids.begin(), t.FieldByName("Flight_ID").AsInteger());
        return ids;
    }

    static int Id(TUdbTable& t) { return t.FieldByName("Flight_ID").AsInteger(); }

    TTempDir Dir;
    TUdbDataBase Db;
};

// Each filter runs under four orders and both case options; the reference dataset tests every
// record through a TDataSetFilter handler while t uses the Filter text, and both must give the
// same ids forwards, backwards and in RecordCount.
TEST_F(UdbTableFilterTest, IndexedFiltersGiveTheRecordsOfTestingEveryRecordInOrder) {
    Fill(240);
    const char* const filters[] = {
        "PTo = 5",
        "PTo > 90",
        "5 > PTo",
        "PTo <> 50",
        "PTo between 10 and 20",
        "PTo not between 10 and 90",
        "PTo in (1, 5, 99)",
        "PTo is null",
        "PTo is not null",
        "Name = 'smith'",
        "Name >= 'S'",
        "Name like 'Sm%'",
        "Name like 'sm%'",
        "Name like '_mith'",
        "Name like '%'",
        "Name is null",
        "Name = 'O''Brien'",
        "Code = 'egll'",
        "Code like 'E%'",
        "Code in ('EGLL', 'KJFK')",
        "Flown = '2005-01-08'",
        "Flown between '2005-01-10' and '2005-01-20'",
        "Flown < '2005-01-05' or Flown is null",
        "PTo < 10 and Hours > 2",
        "PTo < 10 or Name = 'Jones'",
        "(PTo between 10 and 40 or Code = 'EDDF') and not (Name like 'S%')",
        "Name = 'smith' and Flown > '2005-01-30'",
        "Hours >= 3",
    };
    auto t = OpenTable();
    auto reference = OpenTable();
    int fromIndexes = 0, cases = 0;
    for (const char* index : {"", "ixName", "ixFlown", "ixCode"}) {
        t->SetIndexName(index);
        reference->SetIndexName(index);
        for (const TFilterOptions options : {TFilterOptions(0), TFilterOptions(foCaseInsensitive)}) {
            for (const char* filter : filters) {
                SCOPED_TRACE(std::string(filter) + " ordered by " + index +
                             (options ? " without case" : " with case"));
                // The reference's filtering is off while its handler is replaced, then turned on
                // to read the expected ids.
                reference->SetFiltered(false);
                TDataSetFilter everyRecord(*reference, filter, options, Db.SortOrder());
                reference->SetOnFilterRecord(everyRecord.Handler());
                reference->SetFiltered(true);
                const std::vector<int> expected = Ids(*reference);

                // Filtering is off while the options and the text change and is turned on with
                // both in place.
                t->SetFiltered(false);
                t->SetFilterOptions(options);
                t->SetFilter(filter);
                t->SetFiltered(true);
                EXPECT_EQ(Ids(*t), expected);
                EXPECT_EQ(IdsBackwards(*t), expected);
                EXPECT_EQ(t->RecordCount(), static_cast<int>(expected.size()));
                // Counts the cases answered by any index method rather than a full scan.
                fromIndexes += t->FilterMethod() != TFilterMethod::fmFullScan;
                ++cases;
                // The handler is cleared before everyRecord goes out of scope at the end of this
                // pass, so the dataset keeps no handler from a destroyed filter object.
                reference->SetFiltered(false);
                reference->SetOnFilterRecord(nullptr);
            }
        }
    }
    // Left to a full scan: the unindexed column, and text comparisons whose
    // case sensitivity differs from their index's.
    EXPECT_GT(fromIndexes, cases / 2);
}

// With the ixPTo order and PTo between 20 and 60, RecNo, MoveBy, SetRecNo, bookmarks and Locate
// count positions within the filtered list, not the whole table.
TEST_F(UdbTableFilterTest, NavigationCountsAndNumbersRunOverTheList) {
    Fill(60);
    auto t = OpenTable("ixPTo");
    t->SetFilter("PTo between 20 and 60");
    t->SetFiltered(true);
    const std::vector<int> ids = Ids(*t);
    ASSERT_GE(ids.size(), 10u);
    const int count = static_cast<int>(ids.size());
    EXPECT_EQ(t->RecordCount(), count);

    t->First();
    EXPECT_EQ(t->RecNo(), 1);
    EXPECT_EQ(Id(*t), ids.front());
    t->Next();
    EXPECT_EQ(t->RecNo(), 2);
    EXPECT_EQ(Id(*t), ids[1]);
    t->Prior();
    EXPECT_EQ(Id(*t), ids[0]);
    t->Prior();
    EXPECT_TRUE(t->Bof());
    t->Last();
    EXPECT_EQ(t->RecNo(), count);
    EXPECT_EQ(Id(*t), ids.back());
    t->Next();
    EXPECT_TRUE(t->Eof());
    // Next past the last record leaves the cursor on it, at index count-1, so moving back three
    // reaches ids[count-4]; with 12 listed records that is ids[8].
    EXPECT_EQ(t->MoveBy(-3), -3);
    EXPECT_EQ(Id(*t), ids[static_cast<size_t>(count - 4)]);

    for (int recNo : {1, 5, count}) {
        t->SetRecNo(recNo);
        EXPECT_EQ(t->RecNo(), recNo);
        EXPECT_EQ(Id(*t), ids[static_cast<size_t>(recNo - 1)]);
    }
    // One past the end of the list throws rather than clamping.
    EXPECT_THROW(t->SetRecNo(count + 1), EDatabaseError);

    t->SetRecNo(4);
    const TBookmark bookmark = t->GetBookmark();
    t->First();
    t->GotoBookmark(bookmark);
    EXPECT_EQ(t->RecNo(), 4);
    t->Next();
    EXPECT_EQ(Id(*t), ids[4]);

    // Locate through an index and through a scan finds only listed records.
    EXPECT_TRUE(t->Locate("Flight_ID", {TValue(ids[6])}));
    EXPECT_EQ(t->RecNo(), 7);
    t->Next();
    EXPECT_EQ(Id(*t), ids[7]);
    EXPECT_TRUE(t->Locate("Hours", {TValue(t->FieldByName("Hours").AsFloat())}));
    // PTo 5 lies outside 20..60, so no listed record matches.
    EXPECT_FALSE(t->Locate("PTo", {TValue(5)}));
    EXPECT_FALSE(t->Locate("Flight_ID", {TValue(1)})); // PTo is null

    // OnFilterRecord is still asked, for the listed records only.
    int asked = 0;
    // The event filter works on top of the Filter text: it is called once for each listed record,
    // so asked ends equal to count while only even ids pass.
    t->SetOnFilterRecord([&](TDataSet& d, bool& accept) {
        ++asked;
        accept = d.FieldByName("Flight_ID").AsInteger() % 2 == 0;
    });
    std::vector<int> even;
    for (int id : ids)
        if (id % 2 == 0)
            even.push_back(id);
    // Reset just before RecordCount so asked counts only the calls made while counting.
    asked = 0;
    EXPECT_EQ(t->RecordCount(), static_cast<int>(even.size()));
    EXPECT_EQ(asked, count);
    EXPECT_EQ(Ids(*t), even);
    t->Last();
    EXPECT_EQ(t->RecNo(), static_cast<int>(even.size()));
    t->SetRecNo(2);
    EXPECT_EQ(Id(*t), even[1]);
}

// In ixPTo order with PTo >= 50, the list is kept up to date through this dataset's appends, edits
// and deletes, another dataset's posts and deletes, a rollback and EmptyTable.
TEST_F(UdbTableFilterTest, TheListFollowsPostsDeletesAndOtherDatasets) {
    Fill(40);
    auto t = OpenTable("ixPTo");
    auto other = OpenTable();
    t->SetFilter("PTo >= 50");
    t->SetFiltered(true);
    const int before = t->RecordCount();

    // A new passing record takes its place in the index order.
    t->Append();
    t->FieldByName("PTo").SetAsInteger(75);
    t->Post();
    // Post leaves the cursor on the new record.
    const int added = Id(*t);
    EXPECT_EQ(t->RecordCount(), before + 1);
    // Prior then Next come back to the same record and RecNo, so the record sits in PTo order
    // among the listed ones.
    const int recNo = t->RecNo();
    t->Prior();
    EXPECT_LE(t->FieldByName("PTo").AsInteger(), 75);
    t->Next();
    EXPECT_EQ(Id(*t), added);
    EXPECT_EQ(t->RecNo(), recNo);

    // A record edited out of the filter leaves the list; the dataset moves on.
    t->Edit();
    t->FieldByName("PTo").SetAsInteger(3);
    t->Post();
    // The cursor moves to another listed record, which still passes PTo >= 50.
    EXPECT_EQ(t->RecordCount(), before);
    EXPECT_NE(Id(*t), added);
    EXPECT_GE(t->FieldByName("PTo").AsInteger(), 50);

    // A record that never passes is posted but not shown.
    t->Append();
    t->FieldByName("PTo").SetAsInteger(1);
    t->Post();
    EXPECT_EQ(t->RecordCount(), before);
    EXPECT_GE(t->FieldByName("PTo").AsInteger(), 50);

    // Deleting goes to the next listed record.
    t->SetRecNo(2);
    const std::vector<int> ids = Ids(*t);
    t->SetRecNo(2);
    t->Delete();
    EXPECT_EQ(t->RecordCount(), before - 1);
    // ids[1] was deleted, so ids[2] now holds position 2.
    EXPECT_EQ(Id(*t), ids[2]);
    EXPECT_EQ(t->RecNo(), 2);

    // Another dataset's post and delete are seen at the next read.
    other->Append();
    other->FieldByName("PTo").SetAsInteger(1000);
    other->Post();
    EXPECT_EQ(t->RecordCount(), before);
    t->Last();
    EXPECT_EQ(Id(*t), Id(*other));
    // Deleting ids[0] through other leaves ids[2] first in t's list and the count at before-1.
    EXPECT_TRUE(other->Locate("Flight_ID", {TValue(ids[0])}));
    other->Delete();
    t->First();
    EXPECT_EQ(Id(*t), ids[2]);
    EXPECT_EQ(t->RecordCount(), before - 1);

    // A rolled-back post leaves the list.
    Db.StartTransaction();
    t->Append();
    t->FieldByName("PTo").SetAsInteger(80);
    t->Post();
    EXPECT_EQ(t->RecordCount(), before);
    Db.Rollback();
    EXPECT_EQ(t->RecordCount(), before - 1);

    // Emptying the table empties the list.
    t->EmptyTable();
    EXPECT_EQ(t->RecordCount(), 0);
    EXPECT_TRUE(t->Eof());
}

// A range on ixPTo and the filter apply together; changing the range, the filter text or the index
// rebuilds the list, checked against a reference dataset that tests every record.
TEST_F(UdbTableFilterTest, RangesAndIndexChangesRebuildTheList) {
    Fill(120);
    auto t = OpenTable("ixPTo");
    auto reference = OpenTable("ixPTo");
    const char* const filter = "Name like 'S%' or Flown < '2005-01-20'";
    TDataSetFilter everyRecord(*reference, filter, foCaseInsensitive, Db.SortOrder());
    reference->SetOnFilterRecord(everyRecord.Handler());
    reference->SetFiltered(true);
    t->SetFilter(filter);
    t->SetFilterOptions(foCaseInsensitive);
    t->SetFiltered(true);

    // The same range on both datasets; the reference gives the expected ids.
    t->SetRange({TValue(20)}, {TValue(60)});
    reference->SetRange({TValue(20)}, {TValue(60)});
    const std::vector<int> inRange = Ids(*reference);
    ASSERT_FALSE(inRange.empty());
    EXPECT_EQ(Ids(*t), inRange);
    EXPECT_EQ(t->RecordCount(), static_cast<int>(inRange.size()));
    t->Last();
    EXPECT_EQ(t->RecNo(), static_cast<int>(inRange.size()));

    // A few records are placed in the index one by one; the range still holds.
    t->SetFilter("PTo = 70 or PTo = 30");
    EXPECT_EQ(t->RecordCount(), 2);
    for (t->First(); !t->Eof(); t->Next())
        EXPECT_EQ(t->FieldByName("PTo").AsInteger(), 30);
    t->CancelRange();
    EXPECT_EQ(t->RecordCount(), 3);
    t->Last();
    EXPECT_EQ(t->FieldByName("PTo").AsInteger(), 70);
    // The original filter is restored so the following checks use it again.
    t->SetFilter(filter);

    reference->CancelRange();
    EXPECT_EQ(Ids(*t), Ids(*reference));
    EXPECT_GT(t->RecordCount(), static_cast<int>(inRange.size()));

    // Changing the index keeps the filter; both datasets now list in case-insensitive name order.
    t->SetIndexName("ixName");
    reference->SetIndexName("ixName");
    EXPECT_EQ(Ids(*t), Ids(*reference));
    t->SetRange({TValue("Jones")}, {TValue("Smith")});
    reference->SetRange({TValue("Jones")}, {TValue("Smith")});
    EXPECT_EQ(Ids(*t), Ids(*reference));
}

// With 2000 rows, an equality or a range on an indexed column is answered exactly from the index,
// a conjunction with an unindexed part tests only the index's candidates, and a filter on the
// unindexed column tests every record.
TEST_F(UdbTableFilterTest, AnIndexAnswersTheFilterWithoutReadingTheTable) {
    Fill(2000);
    auto t = OpenTable();
    int asked = 0;
    t->SetOnFilterRecord([&](TDataSet&, bool&) { ++asked; });
    // MostTested bounds FilterRecordsTested: PTo cycles through 101 values, so about 2000 / 101,
    // roughly 20, rows have PTo 42, within the bound of 25.
    struct TCase {
        const char* Filter;
        TFilterMethod Method;
        size_t MostTested;
    };
    const TCase cases[] = {
        {"PTo = 42", TFilterMethod::fmIndexExact, 0},
        {"Flown between '2005-02-01' and '2005-02-03'", TFilterMethod::fmIndexExact, 0},
        {"PTo = 42 and Hours > 1", TFilterMethod::fmIndexCandidates, 25},
        {"Hours > 1", TFilterMethod::fmFullScan, 2000},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Filter);
        t->SetFilter(c.Filter);
        t->SetFiltered(true);
        // Reset just before RecordCount so asked counts only the calls made while listing this
        // case.
        asked = 0;
        const int count = t->RecordCount();
        EXPECT_EQ(t->FilterMethod(), c.Method);
        EXPECT_LE(t->FilterRecordsTested(), c.MostTested);
        // Only listed records reach OnFilterRecord.
        EXPECT_EQ(asked, count);
        // Filtering is off between cases, and with no filter on FilterMethod reports fmNone.
        t->SetFiltered(false);
    }
    EXPECT_EQ(t->FilterMethod(), TFilterMethod::fmNone);
}

} // namespace
