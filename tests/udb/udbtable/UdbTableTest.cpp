// The table dataset the way the application uses it: appending, editing and
// deleting under each index with bookmarks, key searches and ranges over a
// non-unique index, locate and lookup, events, two datasets on one table,
// blobs, filters, transactions.
#include "DbFields.h"
#include "UdbTestSupport.h"
#include "udbUdbTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace udb;
using namespace udbtest;

namespace {

// Runs the action and returns the code of an EUdbDatabaseError it throws, or 0 when it returns
// normally; any other exception passes through to the test.
int CodeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EUdbDatabaseError& e) {
        return e.ErrorCode();
    }
    return 0;
}

// Pilots: an automatic key, a name with a case-insensitive non-unique index,
// a descending date index, a memo.
class UdbTableTest : public ::testing::Test {
protected:
    // Each test starts with an empty Pilots table in a new exclusive database; the primary index
    // is the one named with the empty string.
    void SetUp() override {
        Db.SetDataBaseName(Dir.File("log.udb"));
        Db.SetSleep([](uint32_t) {});
        Db.SetExclusive(true);
        Db.CreateDatabase();
        Db.Open();
        TUdbTable create;
        create.SetDataBase(&Db);
        create.SetTableName("Pilots");
        create.FieldDefs().Add("Pilot_ID", ftAutoInc);
        create.FieldDefs().Add("Name", ftString, 30, true);
        create.FieldDefs().Add("Born", ftDate);
        create.FieldDefs().Add("Hours", ftFloat);
        create.FieldDefs().Add("Notes", ftMemo);
        create.IndexDefs().Add("", "Pilot_ID", ixPrimary);
        create.IndexDefs().Add("ixName", "Name", ixCaseInsensitive);
        create.IndexDefs().Add("ixBorn", "Born", ixDescending);
        create.CreateTable();
    }

    std::unique_ptr<TUdbTable> OpenTable(const std::string& index = "") {
        auto table = std::make_unique<TUdbTable>();
        table->SetDataBase(&Db);
        table->SetTableName("Pilots");
        table->SetIndexName(index);
        table->Open();
        return table;
    }

    // Born takes a plain day number passed to SetAsDateTime; Hours is 0 unless given.
    static void Add(TUdbTable& t, const std::string& name, double born, double hours = 0) {
        t.Append();
        t.FieldByName("Name").SetAsString(name);
        t.FieldByName("Born").SetAsDateTime(born);
        t.FieldByName("Hours").SetAsFloat(hours);
        t.Post();
    }

    // Reads the names in the current order and leaves the cursor at Eof.
    static std::vector<std::string> Names(TUdbTable& t) {
        std::vector<std::string> names;
        for (t.First(); !t.Eof(); t.Next())
            names.push_back(t.FieldByName("Name").AsString());
        return names;
    }

    // Five pilots in this append order, so Pilot_ID runs 1 to 5 and Hours 10 to 50; three
    // spellings of smith make a run of equal keys in the case-insensitive index, and Born runs
    // from SMITH at 28000 to brown at 32000.
    void Fill(TUdbTable& t) {
        Add(t, "smith", 30000, 10);
        Add(t, "Jones", 31000, 20);
        Add(t, "Smith", 29000, 30);
        Add(t, "brown", 32000, 40);
        Add(t, "SMITH", 28000, 50);
    }

    TTempDir Dir;
    TUdbDataBase Db;
};

} // namespace

TEST_F(UdbTableTest, AppendFillsAutoIncAndEveryIndexOrdersTheRows) {
    auto t = OpenTable();
    // An empty table starts its counter at 1.
    EXPECT_EQ(t->NextAutoIncValue(), 1);
    Fill(*t);
    EXPECT_EQ(t->FieldByName("Pilot_ID").AsInteger(), 5); // visible after Post
    EXPECT_EQ(t->NextAutoIncValue(), 6);
    EXPECT_EQ(t->RecordCount(), 5);
    EXPECT_EQ(Names(*t), (std::vector<std::string>{"smith", "Jones", "Smith", "brown", "SMITH"}));
    t->SetIndexName("ixName");
    // Case-insensitive, equal names in record-number order.
    EXPECT_EQ(Names(*t), (std::vector<std::string>{"brown", "Jones", "smith", "Smith", "SMITH"}));
    // ixBorn is descending, so the latest birth comes first: brown 32000, Jones 31000, smith
    // 30000, Smith 29000, SMITH 28000.
    t->SetIndexName("ixBorn");
    EXPECT_EQ(Names(*t), (std::vector<std::string>{"brown", "Jones", "smith", "Smith", "SMITH"}));
    // Selects the index whose fields are Born, which is ixBorn.
    t->SetIndexFieldNames("Born");
    EXPECT_EQ(t->IndexName(), "ixBorn");
    t->Last();
    EXPECT_EQ(t->FieldByName("Name").AsString(), "SMITH");
    // RecNo counts in the order of the current index.
    EXPECT_EQ(t->RecNo(), 5);
    t->SetRecNo(2);
    EXPECT_EQ(t->FieldByName("Name").AsString(), "Jones");
    // An unknown index name and a field list that no index has both give IndexDoesNotExist.
    EXPECT_EQ(CodeOf([&] { t->SetIndexName("ixNone"); }), ec::IndexDoesNotExist);
    EXPECT_EQ(CodeOf([&] { t->SetIndexFieldNames("Hours"); }), ec::IndexDoesNotExist);
    // Closing and reopening the database shows that rows and index order come from the file.
    t->Close();
    Db.Close();
    Db.Open();
    auto again = OpenTable("ixName");
    EXPECT_EQ(Names(*again), (std::vector<std::string>{"brown", "Jones", "smith", "Smith", "SMITH"}));
}

TEST_F(UdbTableTest, EditAndDeleteKeepBookmarksValid) {
    auto t = OpenTable("ixName");
    Fill(*t);
    ASSERT_TRUE(t->Locate("Name", {TValue("Jones")}));
    const TBookmark jones = t->GetBookmark();
    ASSERT_TRUE(t->Locate("Name", {TValue("brown")}));
    const TBookmark brown = t->GetBookmark();
    // Renaming moves the record in the name order; its bookmark still finds it.
    t->Edit();
    t->FieldByName("Name").SetAsString("Zulu");
    t->Post();
    EXPECT_EQ(Names(*t), (std::vector<std::string>{"Jones", "smith", "Smith", "SMITH", "Zulu"}));
    t->GotoBookmark(brown);
    EXPECT_EQ(t->FieldByName("Name").AsString(), "Zulu");
    // Zulu now sorts last of five, so its RecNo is 5.
    EXPECT_EQ(t->RecNo(), 5);
    t->GotoBookmark(jones);
    EXPECT_EQ(t->FieldByName("Name").AsString(), "Jones");
    // Deleting leaves the cursor on the record that followed.
    t->Delete();
    EXPECT_EQ(t->FieldByName("Name").AsString(), "smith");
    // Jones's bookmark no longer names a live record, so going to it fails with BookmarkMismatch.
    EXPECT_FALSE(t->BookmarkValid(jones));
    EXPECT_EQ(CodeOf([&] { t->GotoBookmark(jones); }), ec::BookmarkMismatch);
    t->GotoBookmark(brown);
    t->Delete(); // the last record: the cursor goes back one
    EXPECT_EQ(t->FieldByName("Name").AsString(), "SMITH");
    EXPECT_EQ(t->RecordCount(), 3);
    // Every index dropped both deleted records: each gives 3 both from RecordCount and from
    // walking it.
    for (const auto& index : {"", "ixName", "ixBorn"}) {
        t->SetIndexName(index);
        EXPECT_EQ(t->RecordCount(), 3) << index;
        EXPECT_EQ(Names(*t).size(), 3u) << index;
    }
}

TEST_F(UdbTableTest, KeySearchesAndRangesOverANonUniqueIndex) {
    auto t = OpenTable("ixName");
    Fill(*t);
    // The case-insensitive index matches all three smiths and FindKey lands on the first of them.
    ASSERT_TRUE(t->FindKey({TValue("SMITH")}));
    EXPECT_EQ(t->FieldByName("Name").AsString(), "smith"); // first of the equal keys
    EXPECT_FALSE(t->FindKey({TValue("Nobody")}));
    EXPECT_EQ(t->FieldByName("Name").AsString(), "smith"); // unmoved
    // FindNearest goes to the first key at or after the value: k falls between Jones and smith,
    // and zz is past every key, so the last record, SMITH, is taken.
    t->FindNearest({TValue("k")});
    EXPECT_EQ(t->FieldByName("Name").AsString(), "smith");
    t->FindNearest({TValue("zz")});
    EXPECT_EQ(t->FieldByName("Name").AsString(), "SMITH");
    // After SetKey the Name assignment fills the search key for GotoKey rather than changing a
    // record.
    t->SetKey();
    t->FieldByName("Name").SetAsString("jones");
    EXPECT_TRUE(t->GotoKey());
    EXPECT_EQ(t->FieldByName("Name").AsString(), "Jones");

    // Equal bounds keep all three smiths, and RecordCount and RecNo then count only within the
    // range.
    t->SetRange({TValue("smith")}, {TValue("smith")});
    EXPECT_EQ(Names(*t), (std::vector<std::string>{"smith", "Smith", "SMITH"}));
    EXPECT_EQ(t->RecordCount(), 3);
    t->Last();
    EXPECT_EQ(t->RecNo(), 3);
    t->Prior();
    EXPECT_EQ(t->FieldByName("Name").AsString(), "Smith");
    // From b to k the case-insensitive order holds brown and Jones.
    t->SetRange({TValue("b")}, {TValue("k")});
    EXPECT_EQ(Names(*t), (std::vector<std::string>{"brown", "Jones"}));
    // A range with no keys in it gives an empty dataset with a count of 0.
    t->SetRange({TValue("x")}, {TValue("y")});
    EXPECT_TRUE(t->IsEmpty());
    EXPECT_EQ(t->RecordCount(), 0);
    t->CancelRange();
    EXPECT_EQ(t->RecordCount(), 5);
    // Descending dates: a range runs from the later to the earlier date.
    t->SetIndexName("ixBorn");
    // 30500 down to 28500 takes smith at 30000 and Smith at 29000 and leaves SMITH at 28000
    // outside.
    t->SetRange({TValue(30500.0)}, {TValue(28500.0)});
    EXPECT_EQ(Names(*t), (std::vector<std::string>{"smith", "Smith"}));
}

TEST_F(UdbTableTest, LocateAndLookup) {
    auto t = OpenTable();
    Fill(*t);
    // Found says whether Locate must succeed, and Name which record it must land on.
    struct Case {
        std::string Fields;
        std::vector<TValue> Values;
        TLocateOptions Options;
        bool Found;
        std::string Name;
    };
    // With loPartialKey a prefix is enough and case still matters unless loCaseInsensitive is
    // given: Smi finds only Smith, and jo finds Jones only when case is ignored.
    const std::vector<Case> cases = {
        {"Name", {TValue("SMITH")}, 0, true, "SMITH"},
        {"Name", {TValue("sMiTh")}, loCaseInsensitive, true, "smith"},
        {"Name", {TValue("Smi")}, loPartialKey, true, "Smith"},
        {"Name", {TValue("jo")}, loPartialKey | loCaseInsensitive, true, "Jones"},
        {"Name", {TValue("jo")}, loPartialKey, false, ""},
        {"Hours", {TValue(40)}, 0, true, "brown"}, // no index on Hours: a scan
        {"Name;Hours", {TValue("smith"), TValue(30)}, loCaseInsensitive, true, "Smith"},
        {"Born", {TValue(31000.0)}, 0, true, "Jones"},
    };
    for (const auto& c : cases) {
        // Each search starts from the first record.
        t->First();
        EXPECT_EQ(t->Locate(c.Fields, c.Values, c.Options), c.Found)
            << c.Fields << " " << c.Values[0].ToString();
        if (c.Found) {
            EXPECT_EQ(t->FieldByName("Name").AsString(), c.Name) << c.Fields;
        }
    }
    t->First();
    // Lookup returns the Hours value of the matching record, and a null value when none matches.
    auto hours = t->Lookup("Name", {TValue("brown")}, "Hours");
    EXPECT_EQ(hours[0], TValue(40.0));
    EXPECT_TRUE(t->Lookup("Name", {TValue("nobody")}, "Hours")[0].IsNull());
    EXPECT_EQ(t->FieldByName("Name").AsString(), "smith"); // the cursor stayed
    t->Next();
    EXPECT_EQ(t->FieldByName("Name").AsString(), "Jones");
}

// Logs the order in which events fire for edit, append and delete, then shows that an exception
// from BeforePost stops the post.
TEST_F(UdbTableTest, EventsAndAFailingBeforePost) {
    auto t = OpenTable();
    Fill(*t);
    std::vector<std::string> log;
    // Makes a handler that appends the event's name to log, which is captured by reference and
    // lives through every call.
    auto note = [&](const char* what) { return [&log, what](TDataSet&) { log.push_back(what); }; };
    t->BeforeEdit = note("BeforeEdit");
    t->AfterEdit = note("AfterEdit");
    t->BeforePost = note("BeforePost");
    t->AfterPost = note("AfterPost");
    t->BeforeInsert = note("BeforeInsert");
    t->OnNewRecord = note("OnNewRecord");
    t->AfterInsert = note("AfterInsert");
    t->BeforeDelete = note("BeforeDelete");
    t->AfterDelete = note("AfterDelete");
    t->First();
    t->Edit();
    t->FieldByName("Hours").SetAsFloat(11);
    t->Post();
    t->Append();
    t->FieldByName("Name").SetAsString("new");
    t->Post();
    t->Delete();
    EXPECT_EQ(log, (std::vector<std::string>{"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost",
                                             "BeforeInsert", "OnNewRecord", "AfterInsert", "BeforePost",
                                             "AfterPost", "BeforeDelete", "AfterDelete"}));

    // The exception leaves the dataset in its edit or insert state, so Cancel gets back the stored
    // value 11.
    t->BeforePost = [](TDataSet&) { throw std::runtime_error("refused"); };
    t->First();
    t->Edit();
    t->FieldByName("Hours").SetAsFloat(99);
    EXPECT_THROW(t->Post(), std::runtime_error);
    EXPECT_EQ(t->State(), dsEdit);
    t->Cancel();
    EXPECT_DOUBLE_EQ(t->FieldByName("Hours").AsFloat(), 11);
    t->Append();
    t->FieldByName("Name").SetAsString("never");
    EXPECT_THROW(t->Post(), std::runtime_error);
    EXPECT_EQ(t->State(), dsInsert);
    t->Cancel();
    EXPECT_EQ(t->RecordCount(), 5);
    // Fill used ids 1 to 5 and the posted new row took 6, so the refused append took no number and
    // the next value is 7.
    EXPECT_EQ(t->NextAutoIncValue(), 7); // nothing was written
}

// Two datasets on the same table in name order: b sees a's posts after a refresh, keeps its place
// through many inserts, and a post from b fails once a has changed the record b is editing.
TEST_F(UdbTableTest, TwoDatasetsOnOneTableSeeEachOthersPosts) {
    auto a = OpenTable("ixName");
    auto b = OpenTable("ixName");
    Fill(*a);
    // b was opened before a's appends and sees them after Refresh.
    b->Refresh();
    EXPECT_EQ(b->RecordCount(), 5);
    b->First();
    EXPECT_EQ(b->FieldByName("Name").AsString(), "brown");
    // Enough rows from a to split index nodes under b's cursor.
    for (int i = 0; i < 300; ++i)
        Add(*a, "a" + std::to_string(i), 20000 + i);
    // The 300 names a0 to a299 all sort before brown, so b's cursor on brown still moves on to
    // Jones.
    b->Next();
    EXPECT_EQ(b->FieldByName("Name").AsString(), "Jones");
    EXPECT_EQ(b->RecordCount(), 305);
    EXPECT_EQ(Names(*b).size(), 305u);
    // An edit from b conflicts with a's later change of the same record.
    ASSERT_TRUE(b->Locate("Name", {TValue("Jones")}));
    ASSERT_TRUE(a->Locate("Name", {TValue("Jones")}));
    b->Edit();
    b->FieldByName("Hours").SetAsFloat(1);
    a->Edit();
    a->FieldByName("Hours").SetAsFloat(2);
    a->Post();
    // a posted the record after b began editing it, so b's post fails and b stays in edit state;
    // after Cancel and Refresh b shows a's value 2.
    EXPECT_EQ(CodeOf([&] { b->Post(); }), ec::RecordDeletedKeyModified);
    EXPECT_EQ(b->State(), dsEdit);
    b->Cancel();
    b->Refresh();
    EXPECT_DOUBLE_EQ(b->FieldByName("Hours").AsFloat(), 2);
}

TEST_F(UdbTableTest, UniqueKeyViolationWritesNothing) {
    auto t = OpenTable();
    Fill(*t);
    t->Append();
    // Pilot_ID 3 already exists from Fill, so the primary index refuses it.
    t->FieldByName("Pilot_ID").SetAsInteger(3);
    t->FieldByName("Name").SetAsString("dup");
    try {
        t->Post();
        FAIL() << "posted a duplicate key";
    } catch (const EUdbDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), ec::KeyViolation);
        EXPECT_EQ(e.CustomMessage(), "Index ");
    }
    // The failed post leaves the append open, and Cancel leaves five records.
    EXPECT_EQ(t->State(), dsInsert);
    t->Cancel();
    EXPECT_EQ(t->RecordCount(), 5);
    // A value above the counter moves it.
    t->Append();
    t->FieldByName("Pilot_ID").SetAsInteger(100);
    t->FieldByName("Name").SetAsString("hundred");
    t->Post();
    // 100 is above the counter, so the next automatic value is 101.
    EXPECT_EQ(t->NextAutoIncValue(), 101);
}

TEST_F(UdbTableTest, MemoThroughFieldsAndBlobStreams) {
    auto t = OpenTable();
    Fill(*t);
    t->First();
    t->Edit();
    t->FieldByName("Notes").SetAsString(std::string(2000, 'x'));
    t->Post();
    EXPECT_EQ(t->FieldByName("Notes").AsString().size(), 2000u);
    {
        // A read stream gives the stored memo; a write stream outside edit state throws.
        auto read = t->CreateBlobStream(t->FieldByName("Notes"), bmRead);
        char head[3] = {};
        EXPECT_EQ(read->Read(head, 3), 3u);
        EXPECT_EQ(std::string(head, 3), "xxx");
        EXPECT_THROW(t->CreateBlobStream(t->FieldByName("Notes"), bmWrite), EDatabaseError);
    }
    t->Edit();
    {
        // Scoped so the stream is gone before the field is read.
        auto write = t->CreateBlobStream(t->FieldByName("Notes"), bmWrite);
        write->Write("hello", 5);
    }
    EXPECT_EQ(t->FieldByName("Notes").AsString(), "hello"); // in memory until Post
    // Cancel brings back the stored 2000-character memo.
    t->Cancel();
    EXPECT_EQ(t->FieldByName("Notes").AsString().size(), 2000u);
    t->Edit();
    // A cleared memo is stored as null.
    t->FieldByName("Notes").Clear();
    t->Post();
    EXPECT_TRUE(t->FieldByName("Notes").IsNull());
    t->Edit();
    // Name holds 30 characters, so 31 throws.
    EXPECT_THROW(t->FieldByName("Name").SetAsString(std::string(31, 'n')), EDatabaseError);
    t->Cancel();
}

// The event passes Hours of 30 or more: Smith 30, brown 40 and SMITH 50, listed in name order as
// brown, Smith, SMITH.
TEST_F(UdbTableTest, FilterByEventCountsAndNumbersPassingRecords) {
    auto t = OpenTable("ixName");
    Fill(*t);
    t->SetOnFilterRecord([](TDataSet& d, bool& accept) { accept = d.FieldByName("Hours").AsFloat() >= 30; });
    t->SetFiltered(true);
    EXPECT_EQ(t->RecordCount(), 3);
    EXPECT_EQ(Names(*t), (std::vector<std::string>{"brown", "Smith", "SMITH"}));
    t->First();
    EXPECT_EQ(t->RecNo(), 1);
    // Jones has 20 hours and is filtered out, so Locate does not find it.
    EXPECT_FALSE(t->Locate("Name", {TValue("Jones")}));
    // A filter text that cannot be parsed leaves the previous one in force.
    EXPECT_EQ(CodeOf([&] { t->SetFilter("Hours >"); }), ec::InvalidFilter);
    // The rejected text was not stored, so Filter is still empty.
    EXPECT_EQ(t->Filter(), "");
    EXPECT_EQ(t->RecordCount(), 3);
    t->SetFiltered(false);
    EXPECT_EQ(t->RecordCount(), 5);
}

TEST_F(UdbTableTest, TransactionsRollbackAndEmptyTable) {
    auto t = OpenTable();
    Fill(*t);
    Db.StartTransaction();
    // EmptyTable is refused while a transaction is active.
    EXPECT_EQ(CodeOf([&] { t->EmptyTable(); }), ec::TransactionIsActive);
    Add(*t, "inside", 1);
    // This append is still pending when Rollback runs, and the dataset returns to browse state.
    t->Append();
    t->FieldByName("Name").SetAsString("pending");
    Db.Rollback();
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(t->RecordCount(), 5);
    // The rolled-back row had taken 6, yet the counter is back at 6.
    EXPECT_EQ(t->NextAutoIncValue(), 6);
    Db.StartTransaction();
    // The committed row takes 6, so after EmptyTable the next value stays 7.
    Add(*t, "kept", 1);
    Db.Commit();
    EXPECT_EQ(t->RecordCount(), 6);
    t->EmptyTable();
    EXPECT_TRUE(t->IsEmpty());
    EXPECT_EQ(t->RecordCount(), 0);
    EXPECT_EQ(t->NextAutoIncValue(), 7); // numbers are not reused
}

TEST_F(UdbTableTest, TablesWithoutIndexesAndTableErrors) {
    TUdbTable log;
    log.SetDataBase(&Db);
    log.SetTableName("Log");
    log.FieldDefs().Add("Line", ftString, 20);
    log.CreateTable();
    log.Open();
    EXPECT_EQ(log.IndexName(), "");
    EXPECT_EQ(log.IndexDefs().Count(), 0);
    for (const char* line : {"c", "a", "b"}) {
        log.Append();
        log.FieldByName("Line").SetAsString(line);
        log.Post();
    }
    std::vector<std::string> lines;
    for (log.First(); !log.Eof(); log.Next())
        lines.push_back(log.FieldByName("Line").AsString());
    // Without an index the rows come back in append order: c, a, b.
    EXPECT_EQ(lines, (std::vector<std::string>{"c", "a", "b"}));
    // The table is still open, so deleting it is refused with InvalidTableDelete; the name is
    // given in lower case here.
    EXPECT_EQ(CodeOf([&] { Db.DeleteTable("log"); }), ec::InvalidTableDelete);
    log.Close();
    Db.DeleteTable("Log");
    EXPECT_EQ(CodeOf([&] { log.Open(); }), ec::NoSuchTable);
    // A table with no database set cannot open and reports NoEngineConnection.
    TUdbTable orphan;
    orphan.SetTableName("Pilots");
    EXPECT_EQ(CodeOf([&] { orphan.Open(); }), ec::NoEngineConnection);
}

TEST_F(UdbTableTest, DetailFollowsItsMaster) {
    TUdbTable create;
    create.SetDataBase(&Db);
    create.SetTableName("Attachments");
    create.FieldDefs().Add("Attachment_ID", ftAutoInc);
    create.FieldDefs().Add("Pilot_ID", ftInteger);
    create.FieldDefs().Add("File", ftString, 20);
    create.IndexDefs().Add("", "Attachment_ID", ixPrimary);
    create.IndexDefs().Add("ixPilot", "Pilot_ID");
    create.CreateTable();

    auto pilots = OpenTable();
    Fill(*pilots);
    pilots->First();
    TDataSource source;
    source.SetDataSet(pilots.get());
    TUdbTable files;
    files.SetDataBase(&Db);
    files.SetTableName("Attachments");
    files.SetIndexName("ixPilot");
    // The detail shows only rows whose Pilot_ID equals the master's current Pilot_ID, matched
    // through ixPilot.
    files.SetMasterFields("Pilot_ID");
    files.SetMasterSource(&source);
    files.Open();
    EXPECT_TRUE(files.IsEmpty());
    for (const char* name : {"a.pdf", "b.pdf"}) {
        files.Append(); // takes the master's key
        files.FieldByName("File").SetAsString(name);
        files.Post();
    }
    // The first pilot has Pilot_ID 1, which both appended files took.
    EXPECT_EQ(files.FieldByName("Pilot_ID").AsInteger(), 1);
    // Moving the master to pilot 2 empties the detail, and c.pdf is then added under pilot 2.
    pilots->Next();
    EXPECT_TRUE(files.IsEmpty());
    files.Append();
    files.FieldByName("File").SetAsString("c.pdf");
    files.Post();
    EXPECT_EQ(files.RecordCount(), 1);
    // Back on pilot 1, a.pdf and b.pdf are listed again with a.pdf first.
    pilots->First();
    EXPECT_EQ(files.RecordCount(), 2);
    EXPECT_EQ(files.FieldByName("File").AsString(), "a.pdf");

    TDataSource back;
    back.SetDataSet(&files);
    EXPECT_THROW(pilots->SetMasterSource(&back), EDatabaseError); // circular
    files.Close();
    files.SetMasterFields("Pilot_ID;File;Attachment_ID");
    EXPECT_THROW(files.Open(), EDatabaseError); // more master fields than index columns
}

// Two database objects on one file share rows through locks; with at most two lock retries and a
// sleep that returns at once, a conflicting edit fails quickly with LockTimeout.
TEST(UdbTableSharedTest, TwoDatabaseObjectsShareAFileThroughLocks) {
    TTempDir dir;
    auto openDb = [&](TUdbDataBase& db) {
        db.SetDataBaseName(dir.File("shared.udb"));
        db.SetSleep([](uint32_t) {});
        db.SetLockRetryMaximum(2);
    };
    TUdbDataBase first, second;
    openDb(first);
    first.CreateDatabase();
    first.Open();
    TUdbTable create;
    create.SetDataBase(&first);
    create.SetTableName("Notes");
    create.FieldDefs().Add("ID", ftAutoInc);
    create.FieldDefs().Add("Text", ftString, 20);
    create.IndexDefs().Add("", "ID", ixPrimary);
    create.CreateTable();
    openDb(second);
    second.Open();

    TUdbTable a, b;
    // a is opened through first and b through second.
    for (auto [table, db] : {std::pair{&a, &first}, std::pair{&b, &second}}) {
        table->SetDataBase(db);
        table->SetTableName("Notes");
        table->Open();
    }
    a.Append();
    a.FieldByName("Text").SetAsString("one");
    a.Post();
    b.Refresh();
    ASSERT_EQ(b.RecordCount(), 1);
    EXPECT_EQ(b.FieldByName("Text").AsString(), "one");
    // A record being edited through one object is locked for the other.
    a.Edit();
    EXPECT_EQ(CodeOf([&] { b.Edit(); }), ec::LockTimeout);
    // The refused edit leaves b in browse state.
    EXPECT_EQ(b.State(), dsBrowse);
    a.FieldByName("Text").SetAsString("two");
    a.Post();
    b.Refresh();
    EXPECT_EQ(b.FieldByName("Text").AsString(), "two");
    b.Edit();
    b.FieldByName("Text").SetAsString("three");
    b.Post();
    a.Refresh();
    EXPECT_EQ(a.FieldByName("Text").AsString(), "three");
}

// One table is written at each encryption level under the database's own keys; reopening reads the
// text back only when those same keys are set.
TEST(UdbTableCipherTest, EncryptedTablesNeedTheKeysTheyWereWrittenWith) {
    TTempDir dir;
    const std::vector<uint8_t> weak = {'m', 'y', ' ', 'w', 'e', 'a', 'k', ' ', 'k', 'e', 'y'};
    const std::vector<uint8_t> strong = {'m', 'y', ' ', 's', 't', 'r', 'o', 'n', 'g'};
    auto configure = [&](TUdbDataBase& db, bool ownKeys) {
        db.SetDataBaseName(dir.File("keys.udb"));
        db.SetExclusive(true);
        if (ownKeys) {
            db.SetWeakCipherKey(weak);
            db.SetStrongCipherDefaultKey(strong);
        }
    };
    {
        TUdbDataBase db;
        configure(db, true);
        db.CreateDatabase();
        db.Open();
        for (auto [name, level] : {std::pair{"Weak", TEncryptionLevel::encWeak},
                                   std::pair{"Strong", TEncryptionLevel::encStrong}}) {
            TTableDef def;
            def.TableName = name;
            def.EncryptionLevel = level;
            def.InternalFields.AddField("Text", ftString, 20);
            db.CreateTable(def);
            TUdbTable t;
            t.SetDataBase(&db);
            t.SetTableName(name);
            t.Open();
            t.Append();
            t.FieldByName("Text").SetAsString("secret text");
            t.Post();
        }
    }
    const auto bytes = ReadAll(dir.File("keys.udb"));
    // end minus one leaves out the literal's terminating zero byte.
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), std::begin("secret text"), std::end("secret text") - 1),
              bytes.end()); // nothing in the clear
    for (bool ownKeys : {true, false}) {
        for (const char* name : {"Weak", "Strong"}) {
            TUdbDataBase db;
            configure(db, ownKeys);
            db.Open();
            TUdbTable t;
            t.SetDataBase(&db);
            t.SetTableName(name);
            bool readBack = false;
            // An open that throws counts as not read back, the same as wrong or missing text.
            try {
                t.Open();
                readBack = !t.IsEmpty() && t.FieldByName("Text").AsString() == "secret text";
            } catch (const EUdbDatabaseError&) {
            }
            EXPECT_EQ(readBack, ownKeys) << name;
        }
    }
}

// When the database is destroyed the table is left closed with no database, and opening it again
// reports NoEngineConnection.
TEST(UdbTableLifetimeTest, ATableMayOutliveItsDatabase) {
    TTempDir dir;
    TUdbTable table;
    {
        TUdbDataBase db;
        db.SetDataBaseName(dir.File("short.udb"));
        db.CreateDatabase();
        db.Open();
        TTableDef def;
        def.TableName = "T";
        def.InternalFields.AddField("A", ftInteger);
        db.CreateTable(def);
        table.SetDataBase(&db);
        table.SetTableName("T");
        table.Open();
    }
    EXPECT_FALSE(table.Active());
    EXPECT_EQ(table.DataBase(), nullptr);
    EXPECT_EQ(CodeOf([&] { table.Open(); }), ec::NoEngineConnection);
}
