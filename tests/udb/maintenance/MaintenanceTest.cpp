// Restructure, raw row copy, rebuild and file copy on real files: the paths a
// restructure takes and what each keeps, the index validation refusals, the
// progress of a copy, repair of a file with a damaged index and with a
// damaged record block, and the refusals of CopyDatabase.
#include "DbField.h"
#include "UdbTestSupport.h"
#include "udbDatabase.h"
#include "udbDisk.h"
#include "udbLogger.h"
#include "udbMaintenance.h"
#include "udbMapPage.h"
#include "udbTableDefMgr.h"
#include "udbUdbTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace udb;
using namespace udbtest;

namespace {

namespace fs = std::filesystem;

int CodeOf(const std::function<void()>& action, std::string* message = nullptr) {
    try {
        action();
    } catch (const EUdbDatabaseError& e) {
        if (message)
            *message = e.what();
        return e.ErrorCode();
    }
    return 0;
}

class MaintenanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Db.SetDataBaseName(Dir.File("log.udb"));
        Db.SetSleep([](uint32_t) {});
        Db.CreateDatabase();
        Db.SetExclusive(true);
        Db.Open();
        CreateCrew(Db);
    }

    static void CreateCrew(TUdbDataBase& db) {
        TUdbTable create;
        create.SetDataBase(&db);
        create.SetTableName("Crew");
        create.FieldDefs().Add("ID", ftAutoInc);
        create.FieldDefs().Add("Name", ftString, 40);
        create.FieldDefs().Add("Hours", ftInteger);
        create.FieldDefs().Add("Notes", ftMemo);
        create.IndexDefs().Add("", "ID", ixPrimary);
        create.IndexDefs().Add("ixName", "Name", 0);
        create.CreateTable();
    }

    void Fill(int n) { Fill(Db, n); }
    static void Fill(TUdbDataBase& db, int n) {
        TUdbTable t;
        t.SetDataBase(&db);
        t.SetTableName("Crew");
        t.Open();
        db.StartTransaction();
        for (int i = 1; i <= n; ++i) {
            t.Append();
            t.FieldByName("Name").SetAsString("Name" + std::to_string(i % 50));
            t.FieldByName("Hours").SetAsInteger(i);
            t.FieldByName("Notes").SetAsString("note " + std::to_string(i));
            t.Post();
        }
        db.Commit();
    }

    // "ID|Name|Hours|..." of every row in primary order.
    std::vector<std::string> Rows(TUdbDataBase& db, const std::string& table = "Crew") {
        TUdbTable t;
        t.SetDataBase(&db);
        t.SetTableName(table);
        t.Open();
        std::vector<std::string> rows;
        for (t.First(); !t.Eof(); t.Next()) {
            std::string row;
            for (int i = 0; i < t.FieldCount(); ++i)
                row +=
                    (i ? "|" : "") + (t.Fields(i).IsNull() ? std::string("<null>") : t.Fields(i).AsString());
            rows.push_back(row);
        }
        return rows;
    }

    // File offsets of the pages a table uses for the given purpose.
    std::vector<uint64_t> PagesOf(const std::string& table, uint16_t usageCode) {
        const uint32_t id = static_cast<uint32_t>(Db.GetTableDef(table).TableID);
        TDiskMgr& disk = *Db.DiskMgr();
        std::vector<uint64_t> pages;
        for (uint64_t p = 0; p < disk.FileSize() / disk.PageSize(); ++p)
            if (disk.MapEntry(p) == MakePageTag(id, usageCode))
                pages.push_back(p * disk.PageSize());
        return pages;
    }

    TTempDir Dir;
    TUdbDataBase Db;
};

TEST_F(MaintenanceTest, RestructurePathsAndWhatTheyKeep) {
    Fill(30);
    const auto before = Rows(Db);
    const int32_t tableId = Db.GetTableDef("Crew").TableID;
    // No change: the copy is still written, nothing else happens.
    {
        TTableRestructure r(Db, "Crew");
        EXPECT_EQ(r.RestructureTable(), 0);
        EXPECT_EQ(r.LastPath(), TTableRestructure::TPath::None);
        EXPECT_TRUE(fs::exists(Dir.File("log.udx")));
    }
    // A rename touches only the definition; the index follows the new name.
    {
        TTableRestructure r(Db, "Crew");
        r.RestructureFieldDefs().Find("Name")->Name = "Crew_Name";
        r.RestructureIndexDefs().RenameField("Name", "Crew_Name");
        EXPECT_EQ(r.RestructureTable(), 0);
        EXPECT_EQ(r.LastPath(), TTableRestructure::TPath::DefinitionOnly);
        EXPECT_EQ(Rows(Db), before);
        TUdbTable t;
        t.SetDataBase(&Db);
        t.SetTableName("Crew");
        t.SetIndexName("ixName");
        t.Open();
        EXPECT_EQ(t.IndexDefs().Find("ixName")->Fields, "Crew_Name");
        EXPECT_TRUE(t.Locate("Crew_Name", {TValue("Name7")}));
        EXPECT_EQ(t.FieldByName("Hours").AsInteger(), 7);
    }
    // Change statuses of type changes.
    {
        TTableRestructure r(Db, "Crew");
        r.RestructureFieldDefs().Find("Crew_Name")->Size = 20;
        r.RestructureFieldDefs().Find("Hours")->DataType = ftFloat;
        TRestructureFieldDefs copy = r.RestructureFieldDefs();
        copy.DetectChanges(r.PriorFieldDefs());
        EXPECT_EQ(copy.Find("Crew_Name")->ChangeStatus, csDataLoss);
        EXPECT_EQ(copy.Find("Hours")->ChangeStatus, csDataRequirements);
        EXPECT_EQ(copy.Find("ID")->ChangeStatus, csUnchanged);
        EXPECT_EQ(r.RestructureTable(), 0);
        EXPECT_EQ(r.LastPath(), TTableRestructure::TPath::FullRebuild);
    }
    // A new field: rows copied with the new field null, keys and blobs kept.
    {
        TTableRestructure r(Db, "Crew");
        r.RestructureFieldDefs().Add("Seat", ftSmallint);
        EXPECT_EQ(r.RestructureTable(), 0);
        auto rows = Rows(Db);
        ASSERT_EQ(rows.size(), 30u);
        EXPECT_EQ(rows[4], "5|Name5|5|note 5|<null>");
    }
    // A new unique index over a column with equal values: the later row is left out.
    {
        TUdbTable t;
        t.SetDataBase(&Db);
        t.SetTableName("Crew");
        t.Open();
        t.Append();
        t.FieldByName("Crew_Name").SetAsString("Name3");
        t.FieldByName("Hours").SetAsInteger(99);
        t.Post();
        t.Close();
        TTableRestructure r(Db, "Crew");
        r.RestructureIndexDefs().Add("ixUnique", "Crew_Name", ixUnique);
        const auto recordPages = PagesOf("Crew", usage::Records);
        EXPECT_EQ(r.RestructureTable(), 0);
        EXPECT_EQ(r.LastPath(), TTableRestructure::TPath::IndexRebuild);
        // The rows stay where they are; only the keys are built again, and
        // the later of the two equal names is left out of every index.
        EXPECT_EQ(PagesOf("Crew", usage::Records), recordPages);
        EXPECT_EQ(r.LeftOutOfIndexes(), 1);
        auto rows = Rows(Db);
        ASSERT_EQ(rows.size(), 30u);
        EXPECT_EQ(rows[2], "3|Name3|3|note 3|<null>");
        TUdbTable byName;
        byName.SetDataBase(&Db);
        byName.SetTableName("Crew");
        byName.SetIndexName("ixName");
        byName.Open();
        EXPECT_EQ(byName.RecordCount(), 30);
    }
    // A new automatic-increment field numbers the rows in block order, going
    // on from the table's counter (31 rows were numbered by the dropped ID).
    {
        TTableRestructure r(Db, "Crew");
        r.RestructureFieldDefs().Delete(r.RestructureFieldDefs().IndexOf("ID"));
        r.RestructureIndexDefs().Delete(0);
        r.RestructureFieldDefs().Add("Row_ID", ftAutoInc);
        // The row left out of the indexes is still in the blocks; copied
        // back, it meets the unique index again and is counted.
        EXPECT_EQ(r.RestructureTable(), 1);
        auto rows = Rows(Db);
        ASSERT_EQ(rows.size(), 30u);
        EXPECT_EQ(rows[0], "Name1|1|note 1|<null>|32");
    }
    // Moving a field puts it in its new place in every row.
    {
        TTableRestructure r(Db, "Crew");
        r.RestructureFieldDefs().Move(r.RestructureFieldDefs().IndexOf("Hours"), 0);
        EXPECT_EQ(r.RestructureTable(), 0);
        EXPECT_EQ(r.LastPath(), TTableRestructure::TPath::FullRebuild);
        auto rows = Rows(Db);
        ASSERT_EQ(rows.size(), 30u);
        EXPECT_EQ(rows[0], "1|Name1|note 1|<null>|32");
    }
    // Every path kept the table's id.
    EXPECT_EQ(Db.GetTableDef("Crew").TableID, tableId);
    EXPECT_EQ(Db.TableNames(), std::vector<std::string>{"Crew"});
    EXPECT_FALSE(Db.InTransaction());
}

TEST_F(MaintenanceTest, IndexValidationRefusesBeforeAnythingIsWritten) {
    Fill(5);
    const auto before = ReadAll(Dir.File("log.udb"));
    struct TCase {
        std::function<void(TTableRestructure&)> Change;
        int Code;
        const char* Message;
    };
    const TCase cases[] = {
        {[](TTableRestructure& r) {
             r.RestructureFieldDefs().Delete(r.RestructureFieldDefs().IndexOf("Name"));
         },
         ec::InvalidModifyRequest,
         "The field 'Name' in index 'ixName' was not found in the table field definitions."},
        {[](TTableRestructure& r) { r.RestructureIndexDefs().Add("second", "Hours", ixPrimary); },
         ec::InvalidModifyRequest, "Only one primary index is permitted per table"},
        {[](TTableRestructure& r) {
             r.RestructureFieldDefs().Add("A", ftString, 255);
             r.RestructureFieldDefs().Add("B", ftString, 255);
             r.RestructureIndexDefs().Add("big", "A;B", 0);
         },
         ec::InvalidModifyRequest,
         "The Index 'big' with fields 'A;B' has exceeded the maximum key size of 500"},
        {[](TTableRestructure& r) {
             std::string fields;
             for (int i = 0; i < 33; ++i) {
                 r.RestructureFieldDefs().Add("F" + std::to_string(i), ftBoolean);
                 fields += (i ? ";F" : "F") + std::to_string(i);
             }
             r.RestructureIndexDefs().Add("wide", fields, 0);
         },
         ec::InvalidModifyRequest, "has exceeded the maximum key field count of 32"},
        {[](TTableRestructure& r) { r.RestructureIndexDefs().Add("memo", "Notes", 0); },
         ec::FieldCannotBeIndexed, "Memo"},
    };
    for (const TCase& c : cases) {
        TTableRestructure r(Db, "Crew");
        c.Change(r);
        std::string message;
        EXPECT_EQ(CodeOf([&] { r.RestructureTable(); }, &message), c.Code) << c.Message;
        EXPECT_NE(message.find(c.Message), std::string::npos) << message;
    }
    EXPECT_FALSE(fs::exists(Dir.File("log.udx")));
    Db.Close();
    EXPECT_EQ(ReadAll(Dir.File("log.udb")), before);
}

TEST_F(MaintenanceTest, RestructureFailingDuringTheCopyLeavesTheTableAsItWas) {
    Fill(500);
    const auto before = Rows(Db);
    const auto tables = Db.TableNames();
    TTableRestructure r(Db, "Crew");
    r.RestructureFieldDefs().Add("Seat", ftSmallint);
    r.OnUpdateProgress = [](int percent, bool&) {
        if (percent == 50)
            throw std::runtime_error("disk gone");
    };
    EXPECT_THROW(r.RestructureTable(), std::runtime_error);
    EXPECT_FALSE(Db.InTransaction());
    EXPECT_EQ(Db.TableNames(), tables);
    EXPECT_EQ(Rows(Db), before);
    // Cancelling stops the copy; a table with only some of its rows would
    // lose the rest, so it stays as it was.
    for (bool indexOnly : {false, true}) {
        TTableRestructure again(Db, "Crew");
        if (indexOnly)
            again.RestructureIndexDefs().Add("ixHours", "Hours", 0);
        else
            again.RestructureFieldDefs().Add("Seat", ftSmallint);
        again.OnUpdateProgress = [](int percent, bool& cancel) { cancel = percent == 50; };
        EXPECT_EQ(again.RestructureTable(), 0);
        EXPECT_TRUE(again.Cancelled());
        EXPECT_EQ(again.LastPath(), TTableRestructure::TPath::None);
        EXPECT_EQ(Rows(Db), before);
        EXPECT_EQ(Db.TableNames(), tables);
        TUdbTable t;
        t.SetDataBase(&Db);
        t.SetTableName("Crew");
        t.Open();
        EXPECT_EQ(t.FieldCount(), 4);
        EXPECT_EQ(t.IndexDefs().Count(), 2);
    }
}

TEST_F(MaintenanceTest, RestructureOptionsRebuildWithTheNewSettings) {
    Fill(10);
    struct TCase {
        const char* What;
        std::function<void(TRestructureOptions&)> Set;
        int32_t NextId;
        uint32_t BlobSize;
    };
    const TCase cases[] = {
        {"counter raised", [](TRestructureOptions& o) { o.SetAutoIncValue = true, o.AutoIncValue = 500; }, 501,
         kDefaultBlobBlockSize},
        // A counter below the rows' values is raised by the rows copied back,
        // so no used number is handed out again.
        {"counter below the rows", [](TRestructureOptions& o) { o.SetAutoIncValue = true, o.AutoIncValue = 3; },
         11, kDefaultBlobBlockSize},
        {"blob blocks", [](TRestructureOptions& o) { o.SetBlobBlockSize = true, o.BlobBlockSize = 2048; }, 12,
         2048},
    };
    for (const TCase& c : cases) {
        const auto before = Rows(Db);
        TTableRestructure r(Db, "Crew");
        TRestructureOptions options;
        c.Set(options);
        EXPECT_EQ(r.RestructureTable(options), 0) << c.What;
        EXPECT_EQ(r.LastPath(), TTableRestructure::TPath::FullRebuild) << c.What;
        EXPECT_EQ(Rows(Db), before) << c.What;
        EXPECT_EQ(Db.GetTableDef("Crew").DefaultBlobSize, c.BlobSize) << c.What;
        TUdbTable t;
        t.SetDataBase(&Db);
        t.SetTableName("Crew");
        t.Open();
        t.Append();
        t.FieldByName("Name").SetAsString("new");
        t.Post();
        EXPECT_EQ(t.FieldByName("ID").AsInteger(), c.NextId) << c.What;
        t.Delete();
    }
    {
        // The table's stored sort order is replaced; the rows stay.
        const auto before = Rows(Db);
        TRestructureOptions order;
        order.SetSortOrder = true;
        order.SortOrder = static_cast<int32_t>(TSortOrder::soASCII);
        TTableRestructure r(Db, "Crew");
        EXPECT_EQ(r.RestructureTable(order), 0);
        EXPECT_EQ(r.LastPath(), TTableRestructure::TPath::FullRebuild);
        EXPECT_EQ(Db.GetTableDef("Crew").SortOrder, static_cast<int32_t>(TSortOrder::soASCII));
        EXPECT_EQ(Rows(Db), before);
    }
    TRestructureOptions bad;
    bad.SetBlobBlockSize = true;
    bad.BlobBlockSize = 63;
    std::string message;
    EXPECT_EQ(CodeOf([&] { TTableRestructure(Db, "Crew").RestructureTable(bad); }, &message),
              ec::InvalidBlobLength);
    EXPECT_NE(message.find("63 is not a valid value (min. length 64, max. length 65536) bytes"), std::string::npos)
        << message;
}

TEST_F(MaintenanceTest, RestructureRefusals) {
    {
        TUdbTable memory;
        memory.SetDataBase(&Db);
        memory.SetTableName("Scratch");
        memory.SetMemory(true);
        memory.FieldDefs().Add("A", ftInteger);
        memory.CreateTable();
    }
    EXPECT_EQ(CodeOf([&] { TTableRestructure(Db, "Scratch").RestructureTable(); }), ec::WrongTableType);
    Db.StartTransaction();
    EXPECT_EQ(CodeOf([&] { TTableRestructure(Db, "Crew").RestructureTable(); }), ec::TransactionIsActive);
    Db.Rollback();
    {
        TUdbTable open;
        open.SetDataBase(&Db);
        open.SetTableName("Crew");
        open.Open();
        EXPECT_EQ(CodeOf([&] { TTableRestructure(Db, "Crew").RestructureTable(); }), ec::TableIsOpen);
    }
    EXPECT_FALSE(fs::exists(Dir.File("log.udx")));
    Db.Close();
    Db.SetExclusive(false);
    Db.Open();
    EXPECT_EQ(CodeOf([&] { TTableRestructure(Db, "Crew").RestructureTable(); }), ec::ExclusiveRequired);
}

TEST_F(MaintenanceTest, CopyReportsEachPercentOnceAndCommitsAsItGoes) {
    Fill(1000);
    TUdbTable target;
    {
        TUdbTable t;
        t.SetDataBase(&Db);
        t.SetTableName("Copy");
        t.FieldDefs().Add("ID", ftAutoInc);
        t.FieldDefs().Add("Name", ftString, 10); // shorter: some values do not fit
        t.FieldDefs().Add("Hours", ftString, 3);
        t.FieldDefs().Add("Notes", ftMemo);
        t.CreateTable();
    }
    target.SetDataBase(&Db);
    target.SetTableName("Copy");
    target.Open();
    std::vector<int> reported;
    TCopyRawOptions options;
    options.OnUpdateProgress = [&](int percent, bool&) { reported.push_back(percent); };
    TDBLogger::Instance().Clear();
    const int errors = CopyRawTableData(Db, "Crew", target, options);
    // Hours 1000 does not fit a three-character text: one conversion error.
    EXPECT_EQ(errors, 1);
    ASSERT_EQ(reported.size(), 100u);
    for (int i = 0; i < 99; ++i)
        EXPECT_EQ(reported[static_cast<size_t>(i)], i + 1);
    EXPECT_EQ(reported.back(), 100);
    EXPECT_EQ(target.RecordCount(), 1000);
    EXPECT_FALSE(Db.InTransaction());
    EXPECT_TRUE(fs::exists(Dir.File("dblog.txt")));
    auto lines = TDBLogger::Instance().Lines();
    bool sawDone = false, sawError = false;
    for (const auto& line : lines) {
        sawDone = sawDone || line.find("Copying record data - Done") != std::string::npos;
        sawError = sawError || line.find("Record 999: Error converting Hours (1000) to Hours (String)") !=
                                   std::string::npos;
    }
    EXPECT_TRUE(sawDone);
    EXPECT_TRUE(sawError);
}

TEST_F(MaintenanceTest, RepairRebuildsDamagedIndexAndDamagedRecordBlock) {
    Fill(200);
    const auto before = Rows(Db);
    const auto indexPages = PagesOf("Crew", usage::IndexNodes);
    const auto recordPages = PagesOf("Crew", usage::Records);
    ASSERT_FALSE(indexPages.empty());
    ASSERT_GE(recordPages.size(), 2u);
    Db.Close();
    // Every index page of the table overwritten; the first record block of the
    // second record page smashed.
    for (uint64_t page : indexPages)
        Patch(Dir.File("log.udb"), page + 8, std::vector<uint8_t>(64, 0xA5));
    Patch(Dir.File("log.udb"), recordPages[1], std::vector<uint8_t>(16, 0xEE));

    // Refused while connected; nothing happens without a folder.
    Db.Open();
    EXPECT_EQ(CodeOf([&] { RebuildDatabase(Db); }), ec::DatabaseConnected);
    Db.Close();
    TUdbDataBase empty;
    EXPECT_NO_THROW(RebuildDatabase(empty));

    // A generator of the file goes on from where it was.
    Db.Open();
    for (int i = 0; i < 7; ++i)
        Db.GetGeneratorValue("FlightNo", true);
    Db.Close();

    Db.SetExclusive(false);
    RebuildDatabase(Db);
    EXPECT_FALSE(Db.Exclusive());
    EXPECT_FALSE(Db.Connected());
    EXPECT_TRUE(fs::exists(Dir.File("log.udx")));
    EXPECT_TRUE(fs::exists(Dir.File("dblog.txt")));
    Db.Open();
    auto after = Rows(Db);
    // One record lost with its block; every other row back, with its blob, in key order.
    EXPECT_EQ(after.size(), before.size() - 1);
    size_t matched = 0;
    for (const auto& row : after)
        matched += std::count(before.begin(), before.end(), row);
    EXPECT_EQ(matched, after.size());
    // The rebuilt indexes find rows again.
    TUdbTable t;
    t.SetDataBase(&Db);
    t.SetTableName("Crew");
    t.SetIndexName("ixName");
    t.Open();
    EXPECT_TRUE(t.Locate("Name", {TValue("Name7")}));
    EXPECT_EQ(t.RecordCount(), static_cast<int>(after.size()));
    EXPECT_EQ(Db.GetGeneratorValue("FlightNo"), 8);
}

// The rebuild says per table what the old file held and what came back, and
// a table's counter never goes back: numbers of deleted rows are not given
// again.
TEST_F(MaintenanceTest, RepairReportsWhatEachTableLostAndKeepsItsCounter) {
    Fill(200);
    {
        TUdbTable t;
        t.SetDataBase(&Db);
        t.SetTableName("Crew");
        t.Open();
        for (int id = 196; id <= 200; ++id) {
            ASSERT_TRUE(t.Locate("ID", {TValue(int32_t{id})}));
            t.Delete();
        }
    }
    const auto recordPages = PagesOf("Crew", usage::Records);
    ASSERT_GE(recordPages.size(), 2u);
    Db.Close();
    Patch(Dir.File("log.udb"), recordPages[1], std::vector<uint8_t>(16, 0xEE));

    const TRebuildReport report = RebuildDatabase(Db);
    ASSERT_EQ(report.Tables.size(), 1u);
    const TRebuildTableReport& crew = report.Tables[0];
    EXPECT_EQ(crew.Table, "Crew");
    EXPECT_EQ(crew.RowsBefore, 195);
    EXPECT_EQ(crew.RowsAfter, 194);
    EXPECT_EQ(crew.RowsFailed, 0);
    EXPECT_EQ(crew.ValuesFailed, 0);
    EXPECT_FALSE(crew.CopyFailed);

    Db.Open();
    TUdbTable t;
    t.SetDataBase(&Db);
    t.SetTableName("Crew");
    t.Open();
    EXPECT_EQ(t.NextAutoIncValue(), 201);
    t.Append();
    t.FieldByName("Name").SetAsString("New");
    t.Post();
    EXPECT_EQ(t.FieldByName("ID").AsInteger(), 201);
}

TEST_F(MaintenanceTest, RepairOfAProtectedFileKeepsItsRowsAndItsPassword) {
    const std::string path = Dir.File("secret.udb");
    {
        TUdbDataBase secret;
        secret.SetDataBaseName(path);
        secret.SetPassword("hunter22");
        secret.SetSleep([](uint32_t) {});
        secret.CreateDatabase();
        secret.SetExclusive(true);
        secret.Open();
        CreateCrew(secret);
        Fill(secret, 40);
    }
    auto login = [](TUdbDataBase&, std::string&, std::string& password) {
        password = "hunter22";
        return true;
    };
    std::vector<std::string> before;
    {
        TUdbDataBase db;
        db.SetDataBaseName(path);
        db.BeforeLogin = login;
        db.Open();
        before = Rows(db);
    }
    ASSERT_EQ(before.size(), 40u);
    // The password is typed at the login, as the program asks for it.
    TUdbDataBase repair;
    repair.SetDataBaseName(path);
    repair.SetSleep([](uint32_t) {});
    repair.BeforeLogin = login;
    RebuildDatabase(repair);
    EXPECT_TRUE(fs::exists(Dir.File("secret.udx")));

    TUdbDataBase without;
    without.SetDataBaseName(path);
    EXPECT_EQ(CodeOf([&] { without.Open(); }), ec::InvalidPasswordUser);
    TUdbDataBase with;
    with.SetDataBaseName(path);
    with.BeforeLogin = login;
    with.Open();
    EXPECT_EQ(Rows(with), before);
}

// The decimal places of a number field are part of its definition: kept by
// the file, by every restructure path and by a repair.
TEST_F(MaintenanceTest, DecimalPlacesAreKeptThroughRestructureAndRepair) {
    {
        TUdbTable t;
        t.SetDataBase(&Db);
        t.SetTableName("Fuel");
        t.FieldDefs().Add("Litres", ftFloat).Precision = 2;
        t.FieldDefs().Add("Note", ftString, 10);
        t.CreateTable();
    }
    auto precision = [&] {
        TUdbTable t;
        t.SetDataBase(&Db);
        t.SetTableName("Fuel");
        t.Open();
        return t.FieldDefs()[t.FieldDefs().IndexOf("Litres")].Precision;
    };
    EXPECT_EQ(precision(), 2);
    TTableRestructure rename(Db, "Fuel");
    rename.RestructureFieldDefs().Find("Note")->Name = "Remark";
    rename.RestructureTable();
    EXPECT_EQ(precision(), 2);
    TTableRestructure add(Db, "Fuel");
    add.RestructureFieldDefs().Add("Density", ftFloat).Precision = 3;
    add.RestructureTable();
    EXPECT_EQ(precision(), 2);
    Db.Close();
    RebuildDatabase(Db);
    Db.Open();
    EXPECT_EQ(precision(), 2);
}

TEST_F(MaintenanceTest, RebuildTableCopiesTheRowsOfAnotherFile) {
    Fill(20);
    const auto before = Rows(Db);
    const std::string other = Dir.File("other.udb");
    CopyDatabase(Db, other, true);
    Fill(5);
    ASSERT_EQ(Rows(Db).size(), 25u);
    {
        // Another dataset has the table open: refused, with or without a
        // destination of its own.
        TUdbTable open;
        open.SetDataBase(&Db);
        open.SetTableName("Crew");
        open.Open();
        std::string message;
        EXPECT_EQ(CodeOf([&] { RebuildTable(Db, "Crew", other); }, &message), ec::TableIsOpen);
        EXPECT_NE(message.find("The table Crew is in use"), std::string::npos) << message;
        TUdbTable destination;
        destination.SetDataBase(&Db);
        destination.SetTableName("Crew");
        destination.Open();
        EXPECT_EQ(CodeOf([&] { RebuildTable(Db, "Crew", other, &destination); }), ec::TableIsOpen);
    }
    // Without a destination the table is emptied and filled from the other file.
    EXPECT_EQ(RebuildTable(Db, "Crew", other), 0);
    EXPECT_EQ(Rows(Db), before);
    Db.Close();
    Db.SetExclusive(false);
    EXPECT_EQ(CodeOf([&] { RebuildTable(Db, "Crew", other); }), ec::DatabaseNotConnected);
    Db.Open();
    EXPECT_EQ(CodeOf([&] { RebuildTable(Db, "Crew", other); }), ec::ExclusiveRequired);
}

TEST_F(MaintenanceTest, CopyDatabaseRefusals) {
    Fill(3);
    std::string message;
    EXPECT_EQ(CodeOf([&] { CopyDatabase(Db, Db.FilePath(), true); }, &message), ec::FileCopyFailed);
    WriteAll(Dir.File("exists.udb"), {1, 2, 3});
    EXPECT_EQ(CodeOf([&] { CopyDatabase(Db, Dir.File("exists.udb"), false); }, &message), 1);
    EXPECT_NE(message.find("Error code unknown"), std::string::npos) << message;
    EXPECT_EQ(ReadAll(Dir.File("exists.udb")).size(), 3u);
    // Open and exclusive: the file copies itself; the copy opens with every row.
    CopyDatabase(Db, Dir.File("exists.udb"), true);
    Db.Close();
    // Closed: the operating system's copy.
    CopyDatabase(Db, Dir.File("second.udb"), false);
    for (const char* name : {"exists.udb", "second.udb"}) {
        TUdbDataBase copy;
        copy.SetDataBaseName(Dir.File(name));
        copy.Open();
        EXPECT_EQ(Rows(copy).size(), 3u);
    }
    TUdbDataBase missing;
    missing.SetDataBaseName(Dir.File("missing.udb"));
    EXPECT_EQ(CodeOf([&] { CopyDatabase(missing, Dir.File("x.udb"), true); }), ec::FileNotFound);
}

// Resetting a table's storage inside a transaction that is then rolled back
// leaves the table readable as it was, in the same connection (the header
// must not be kept from inside the transaction).
TEST_F(MaintenanceTest, RolledBackStorageResetLeavesTheTableAsItWas) {
    Fill(500);
    const auto before = Rows(Db);
    for (auto kind : {TStorageReset::IndexesOnly, TStorageReset::AllStorage}) {
        Db.StartTransaction();
        TStorageReset reset;
        reset.Kind = kind;
        Db.RestructureTableDef("Crew", Db.GetTableDef("Crew"), reset);
        Db.Rollback();
        EXPECT_EQ(Rows(Db), before) << kind;
    }
}

} // namespace

// A copy into a new file with other protection: every row, blob, counter and
// generator kept; with the tables encrypted no row text is in the clear and
// only the password opens the file.
TEST_F(MaintenanceTest, CopyWithOtherProtectionKeepsEverythingAndHidesTheRows) {
    Fill(30);
    {
        TUdbTable t;
        t.SetDataBase(&Db);
        t.SetTableName("Crew");
        t.Open();
        t.Append();
        t.FieldByName("Name").SetAsString("Needle Name");
        t.FieldByName("Notes").SetAsString(std::string(3000, 'x') + " needle in a blob");
        t.Post();
        t.Last();
        t.Append();
        t.FieldByName("Name").SetAsString("Deleted");
        t.Post();
        t.Delete(); // the counter stays above the last row
    }
    Db.GetGeneratorValue("GEN_TEST", true);
    Db.GetGeneratorValue("GEN_TEST");
    const auto before = Rows(Db);
    TUdbTable counter;
    auto nextId = [&](TUdbDataBase& db) {
        counter.SetDataBase(&db);
        counter.SetTableName("Crew");
        counter.Open();
        const int32_t next = counter.NextAutoIncValue();
        counter.Close();
        return next;
    };
    const int32_t nextBefore = nextId(Db);
    auto login = [](const std::string& given) {
        return [given](TUdbDataBase&, std::string&, std::string& password) {
            password = given;
            return true;
        };
    };
    auto contains = [](const std::vector<uint8_t>& bytes, const std::string& text) {
        return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
    };

    struct TCase {
        const char* File;
        TDatabaseProtection Protection;
    };
    const TCase cases[] = {{"plain.udb", {"", false}},
                           {"gate.udb", {"hunter22", false}},
                           {"sealed.udb", {"hunter22", true}}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string path = Dir.File(c.File);
        const TRebuildReport report = CopyDatabaseProtected(Db, path, c.Protection);
        ASSERT_EQ(report.Tables.size(), 1u);
        EXPECT_EQ(report.Tables[0].RowsBefore, 31);
        EXPECT_EQ(report.Tables[0].RowsAfter, 31);
        const auto bytes = ReadAll(path);
        EXPECT_EQ(contains(bytes, "Needle Name"), !c.Protection.EncryptTables);
        EXPECT_EQ(contains(bytes, "needle in a blob"), !c.Protection.EncryptTables);

        TUdbDataBase copy;
        copy.SetDataBaseName(path);
        copy.SetExclusive(true);
        if (!c.Protection.Password.empty()) {
            EXPECT_TRUE(DatabaseFileNeedsPassword(path));
            EXPECT_EQ(CodeOf([&] { copy.Open(); }), ec::InvalidPasswordUser);
            copy.BeforeLogin = login("hunter23");
            EXPECT_EQ(CodeOf([&] { copy.Open(); }), ec::DataCorruption);
            EXPECT_FALSE(copy.HasPassword());
            copy.BeforeLogin = login(c.Protection.Password);
        } else {
            EXPECT_FALSE(DatabaseFileNeedsPassword(path));
        }
        copy.Open();
        EXPECT_EQ(copy.GetTableDef("Crew").EncryptionLevel,
                  c.Protection.EncryptTables ? TEncryptionLevel::encStrong : TEncryptionLevel::encNone);
        EXPECT_EQ(Rows(copy), before);
        EXPECT_EQ(nextId(copy), nextBefore);
        EXPECT_EQ(copy.GetGeneratorValue("GEN_TEST"), 3);
    }

    // Back from the encrypted file to a plain one.
    {
        TUdbDataBase sealed;
        sealed.SetDataBaseName(Dir.File("sealed.udb"));
        sealed.SetPassword("hunter22");
        sealed.Open();
        CopyDatabaseProtected(sealed, Dir.File("opened.udb"), {});
        TUdbDataBase opened;
        opened.SetDataBaseName(Dir.File("opened.udb"));
        opened.Open();
        EXPECT_EQ(Rows(opened), before);
        EXPECT_TRUE(contains(ReadAll(Dir.File("opened.udb")), "needle in a blob"));
    }

    // Refusals leave everything as it was.
    const auto plain = ReadAll(Dir.File("plain.udb"));
    EXPECT_EQ(CodeOf([&] { CopyDatabaseProtected(Db, Dir.File("plain.udb"), {}); }), 1);
    EXPECT_EQ(ReadAll(Dir.File("plain.udb")), plain);
    EXPECT_THROW(CopyDatabaseProtected(Db, Dir.File("keyless.udb"), {"", true}), std::invalid_argument);
    EXPECT_FALSE(fs::exists(Dir.File("keyless.udb")));
}
