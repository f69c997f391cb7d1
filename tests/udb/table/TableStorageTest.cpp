// Table storage: record layout, table headers and their map, counters,
// records on disk, unique violations and damaged records.
#include "TableTestSupport.h"
#include "udbEndian.h"
#include "udbErrors.h"

#include <gtest/gtest.h>

using namespace udb;
using namespace udbtest;

namespace {

TInternalFields PeopleFields() {
    TInternalFields f;
    f.AddField("ID", TFieldType::ftAutoInc);
    f.AddField("Name", TFieldType::ftString, 30);
    f.AddField("Age", TFieldType::ftInteger);
    f.AddField("Notes", TFieldType::ftMemo);
    return f;
}

} // namespace

// ---- field layout -----------------------------------------------------------

TEST(RecordLayoutTest, FieldsAreLaidOutAfterTheHeaderAndNullFlags) {
    TInternalFields f;
    f.AddField("S", TFieldType::ftString, 10);
    f.AddField("I", TFieldType::ftInteger);
    f.AddField("W", TFieldType::ftWideString, 5);
    f.AddField("B", TFieldType::ftBlob);
    f.AddField("D", TFieldType::ftDateTime);
    // 14 header bytes + 5 null flags = 19.
    EXPECT_EQ(f.Item(0).NullFlagOffset, 14u);
    EXPECT_EQ(f.Item(4).NullFlagOffset, 18u);
    EXPECT_EQ(f.Item(0).SizeMarkerOffset, 19u);
    EXPECT_EQ(f.Item(0).DataOffset, 21u);
    EXPECT_EQ(f.Item(0).FieldSize, 11u);
    EXPECT_EQ(f.Item(0).UsableLength(), 10u);
    EXPECT_EQ(f.Item(1).DataOffset, 32u); // 19 + 2 + 11
    EXPECT_EQ(f.Item(1).SizeMarkerOffset, 0u);
    EXPECT_EQ(f.Item(2).SizeMarkerOffset, 36u);
    EXPECT_EQ(f.Item(2).DataOffset, 38u);
    EXPECT_EQ(f.Item(2).FieldSize, 12u); // 2 * 5 + 2
    EXPECT_EQ(f.Item(2).UsableLength(), 5u);
    EXPECT_EQ(f.Item(3).DataOffset, 50u);
    EXPECT_EQ(f.Item(3).FieldSize, 16u);
    EXPECT_EQ(f.Item(4).DataOffset, 66u);
    EXPECT_EQ(f.RecordSize(), 74u);
    EXPECT_TRUE(f.UsesBlobs());
    EXPECT_EQ(f.AutoIncField(), -1);

    f.SetTableFormat(2); // older tables: 8-byte blob references
    EXPECT_EQ(f.Item(3).FieldSize, 8u);
    EXPECT_EQ(f.RecordSize(), 66u);
    EXPECT_EQ(TableFormatFromVersion("1.50.03"), 3);
    EXPECT_EQ(TableFormatFromVersion("1.50.02"), 2);
}

TEST(RecordLayoutTest, SizeAndTypeLimits) {
    struct Case {
        TFieldType Type;
        uint32_t Size;
        int Error; // 0: accepted
        uint32_t SlotBytes;
    };
    const Case cases[] = {
        {TFieldType::ftString, 255, 0, 2 + 256},
        {TFieldType::ftString, 256, ec::FieldLengthInvalid, 0},
        {TFieldType::ftString, 1, 0, 2 + 2},
        {TFieldType::ftString, 0, ec::FieldLengthInvalid, 0},
        {TFieldType::ftWideString, 127, 0, 2 + 256},
        {TFieldType::ftWideString, 128, ec::FieldLengthInvalid, 0},
        {TFieldType::ftBytes, 2, 0, 2},
        {TFieldType::ftBytes, 256, 0, 256},
        {TFieldType::ftBytes, 1, ec::FieldLengthInvalid, 0},
        {TFieldType::ftBytes, 257, ec::FieldLengthInvalid, 0},
        {TFieldType::ftSmallint, 0, 0, 2},
        {TFieldType::ftBoolean, 0, 0, 1},
        {TFieldType::ftCurrency, 0, 0, 8},
        {static_cast<TFieldType>(8), 0, ec::InvalidFieldType, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(FieldTypeText(c.Type) + " " + std::to_string(c.Size));
        TInternalFields f;
        if (c.Error) {
            EXPECT_UDB_ERROR(f.AddField("F", c.Type, c.Size), c.Error, "");
        } else {
            f.AddField("F", c.Type, c.Size);
            EXPECT_EQ(f.Item(0).SlotSize(), c.SlotBytes);
            EXPECT_EQ(f.RecordSize(), 15 + c.SlotBytes);
        }
    }
    TInternalFields f;
    EXPECT_UDB_ERROR(f.AddField("F", TFieldType::ftString, 256), ec::FieldLengthInvalid,
                     "F is not a valid value (min. length 1, max. length 255)");
    EXPECT_UDB_ERROR(f.AddField("ALL", TFieldType::ftInteger), ec::NameReserved, "Field: ALL");
    EXPECT_UDB_ERROR(f.AddField(std::string(41, 'x'), TFieldType::ftInteger), ec::InvalidFieldName, "");
    for (int i = 0; i < 255; ++i)
        f.AddField("F" + std::to_string(i), TFieldType::ftBoolean);
    EXPECT_UDB_ERROR(f.AddField("One more", TFieldType::ftBoolean), ec::FieldCountInvalid,
                     "256 is not a valid value (min. 1, max. 255)");
}

TEST(RecordLayoutTest, FieldIndexMustBeAPermutation) {
    TInternalFields f;
    TInternalFieldItem a;
    a.FieldName = "A";
    a.DataType = TFieldType::ftInteger;
    a.FieldSize = 4;
    a.FieldIndex = 1;
    TInternalFieldItem b = a;
    b.FieldName = "B";
    b.FieldIndex = 0;
    f.AddItem(a);
    f.AddItem(b);
    f.SetDefaultOffsets();
    EXPECT_EQ(f.Item(1).DataOffset, 16u); // B comes first in the record
    EXPECT_EQ(f.Item(0).DataOffset, 20u);
    f.Item(0).FieldIndex = 0;
    EXPECT_UDB_ERROR(f.SetDefaultOffsets(), ec::InternalError, "Field indexes degenerate");
    f.Item(0).FieldIndex = 7;
    EXPECT_UDB_ERROR(f.SetDefaultOffsets(), ec::InternalError, "Invalid field index");
}

TEST(RecordLayoutTest, ValuesRoundTripThroughARecordBuffer) {
    TInternalFields f;
    f.AddField("S", TFieldType::ftString, 5);
    f.AddField("W", TFieldType::ftWideString, 3);
    f.AddField("I", TFieldType::ftSmallint);
    f.AddField("D", TFieldType::ftFloat);
    std::vector<uint8_t> rec(f.RecordSize(), 0);
    TRecordAccess b(rec, f);
    EXPECT_TRUE(b.IsNull(f.Item(0)));
    EXPECT_FALSE(b.SetString(f.Item(0), "abcdefg")); // cut to 5
    EXPECT_EQ(b.GetString(f.Item(0)), "abcde");
    EXPECT_EQ(GetU16(rec, f.Item(0).SizeMarkerOffset), 5u);
    EXPECT_EQ(rec[f.Item(0).DataOffset + 5], 0u); // zero-terminated
    EXPECT_TRUE(b.SetWideString(f.Item(1), u"\u00e9t\u00e9"));
    EXPECT_EQ(b.GetWideString(f.Item(1)), u"\u00e9t\u00e9");
    b.SetInt16(f.Item(2), -7);
    b.SetDouble(f.Item(3), 2.5);
    EXPECT_EQ(b.GetInt16(f.Item(2)), -7);
    EXPECT_EQ(b.GetDouble(f.Item(3)), 2.5);
    EXPECT_EQ(rec[f.Item(2).NullFlagOffset], 1u);
    b.SetNull(f.Item(2));
    EXPECT_TRUE(b.IsNull(f.Item(2)));
    EXPECT_EQ(b.GetInt16(f.Item(2)), 0);
}

// ---- table headers and the map ----------------------------------------------

TEST(TableHeaderTest, AddTableWritesHeaderAndMapPair) {
    TTestDatabase db;
    int32_t first = db.Headers.AddTable(3);
    int32_t second = db.Headers.AddTable(0);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    auto pairs = db.Headers.Pairs();
    ASSERT_EQ(pairs.size(), 2u);
    auto bytes = ReadAll(db.Path);
    EXPECT_EQ(ReadLE32(bytes, layout::kUserTableMapOffset), 1u);
    EXPECT_EQ(ReadLE32(bytes, layout::kUserTableMapOffset + 4), pairs[0].second);
    const uint32_t h = pairs[0].second;
    EXPECT_EQ(ReadLE32(bytes, h + th::TableId), 1u);
    EXPECT_EQ(ReadLE32(bytes, h + th::HeaderSize), 48u + 18u);
    EXPECT_EQ(ReadLE32(bytes, h + th::IndexCount), 3u);

    // Deleting the first moves the second pair down; the freed id is reused.
    db.Headers.DeleteTable(first);
    pairs = db.Headers.Pairs();
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].first, 2);
    EXPECT_EQ(db.Headers.AddTable(1), 1);
    EXPECT_UDB_ERROR(db.Headers.DeleteTable(77), ec::ObjectNotFound, "Delete table");
    EXPECT_UDB_ERROR(db.Headers.OpenTable(77), ec::InternalError, "The TableID could not be found: 77");
}

TEST(TableHeaderTest, ItemsCountersAndLimits) {
    TTestDatabase db;
    int32_t id = db.Headers.AddTable(2);
    TTableHeader& header = db.Headers.OpenTable(id);
    EXPECT_EQ(header.RefCount, 2);
    EXPECT_FALSE(header.Dirty());
    header.SetItem(th::LastAutoInc, 0); // unchanged value: not dirty
    EXPECT_FALSE(header.Dirty());
    header.SetItem(th::LastAutoInc, 5);
    EXPECT_TRUE(header.Dirty());
    int32_t counter = header.GetItem(th::ChangeCounter);
    header.WriteHeader();
    EXPECT_EQ(header.GetItem(th::ChangeCounter), counter + 1);
    EXPECT_FALSE(header.Dirty());

    header.SetIndexRoot(1, 40960);
    header.SetIndexDepth(1, 3);
    EXPECT_EQ(header.IndexRoot(1), 40960u);
    EXPECT_EQ(header.IndexDepth(1), 3);
    EXPECT_UDB_ERROR(header.GetItem(60), ec::InternalError, "Table header: The offset value is out of range");
    EXPECT_UDB_ERROR(header.SetWordItem(60, 1), ec::InternalError,
                     "Table header: The offset value is out of range");
    EXPECT_UDB_ERROR(header.IndexRoot(2), ec::InternalError,
                     "Table header: The offset value is out of range");

    // 34 indexes fit in 256 bytes, 35 do not.
    header.Resize(34, true);
    EXPECT_EQ(header.IndexRoot(1), 40960u);
    EXPECT_UDB_ERROR(header.Resize(35, true), ec::InternalError, "Debug check -  header size <> 256");
    EXPECT_UDB_ERROR(db.Headers.AddTable(35), ec::InternalError, "Debug check -  header size <> 256");
    db.Headers.CloseTable(&header);
    EXPECT_UDB_ERROR(db.Headers.CloseTable(nullptr), ec::InternalError,
                     "The requested object has not been assigned");
}

TEST(TableHeaderTest, ASecondReaderSeesTheNewChangeCounter) {
    TTestDatabase db;
    int32_t id = db.Headers.AddTable(0);
    TTableHeader& mine = db.Headers.OpenTable(id);
    // Another process's view of the same header block.
    TTableHeader theirs(db.HeaderStore, mine.Address());
    theirs.ReadHeader();
    mine.SetItem(th::LastRecordNo, 9);
    mine.WriteHeader();
    theirs.ReadHeader();
    EXPECT_EQ(theirs.GetItem(th::LastRecordNo), 9);
    EXPECT_EQ(theirs.GetItem(th::ChangeCounter), mine.GetItem(th::ChangeCounter));
    db.Headers.CloseTable(&mine);
}

TEST(TableHeaderTest, FullMapIsRefused) {
    TTestDatabase db;
    for (int i = 0; i < TTableHeaderMgr::kMaxPairs; ++i)
        db.Headers.AddTable(0);
    EXPECT_UDB_ERROR(db.Headers.AddTable(0), ec::TableLimit, "");
}

// ---- records and counters ---------------------------------------------------

TEST(RecordTest, NumbersAutoValuesAndTheRecordOnDisk) {
    TTestDatabase db;
    TTestTable t(db, PeopleFields(), {IndexDef("ByName", "Name")});
    auto rec = t.NewRecord();
    t.Buffer(rec).SetString(t.Field("Name"), "Ann");
    uint64_t a1 = t.Data->AddRecord(rec);
    EXPECT_EQ(t.Buffer(rec).GetInt32(t.Field("ID")), 1);
    EXPECT_EQ(t.Buffer(rec).RecordNo(), 1);

    auto bytes = ReadAll(db.Path);
    EXPECT_EQ(bytes[a1], 1u);
    EXPECT_EQ(bytes[a1 + 1], 0u);
    EXPECT_EQ(ReadLE32(bytes, a1 + 2), static_cast<uint32_t>(t.TableId * 16 + 9));
    EXPECT_EQ(ReadLE32(bytes, a1 + 6), 1u);
    EXPECT_EQ(ReadLE32(bytes, a1 + 10), 0u);

    // An explicit value above the counter moves it.
    auto rec2 = t.NewRecord();
    t.Buffer(rec2).SetString(t.Field("Name"), "Bob");
    t.Buffer(rec2).SetInt32(t.Field("ID"), 100);
    uint64_t a2 = t.Data->AddRecord(rec2);
    EXPECT_EQ(t.Header->GetItem(th::LastAutoInc), 100);
    auto rec3 = t.NewRecord();
    t.Buffer(rec3).SetString(t.Field("Name"), "Cid");
    t.Data->AddRecord(rec3);
    EXPECT_EQ(t.Buffer(rec3).GetInt32(t.Field("ID")), 101);
    EXPECT_EQ(t.Buffer(rec3).RecordNo(), 3);

    // An explicit value below the counter leaves it.
    auto rec4 = t.NewRecord();
    t.Buffer(rec4).SetString(t.Field("Name"), "Dee");
    t.Buffer(rec4).SetInt32(t.Field("ID"), 50);
    t.Data->AddRecord(rec4);
    EXPECT_EQ(t.Header->GetItem(th::LastAutoInc), 101);

    // Deleting the highest record number does not free the number.
    uint64_t a5 = t.Data->AddRecord(rec4 = t.NewRecord());
    t.Data->DeleteRecord(a5);
    auto rec6 = t.NewRecord();
    t.Data->AddRecord(rec6);
    EXPECT_EQ(t.Buffer(rec6).RecordNo(), 6);

    // Updates count up; a stale image does not delete.
    auto stale = t.Data->ReadRecord(a2);
    t.Buffer(rec2).SetInt32(t.Field("Age"), 40);
    t.Data->UpdateRecord(a2, rec2);
    EXPECT_EQ(ReadLE32(ReadAll(db.Path), a2 + 10), 1u);
    EXPECT_EQ(t.Data->DeleteRecord(a2, &stale), -1);
    auto fresh = t.Data->ReadRecord(a2);
    EXPECT_EQ(t.Data->DeleteRecord(a2, &fresh), 0);

    // The counters survive closing and opening the table.
    t.Reopen();
    EXPECT_EQ(t.Header->GetItem(th::LastRecordNo), 6);
    EXPECT_EQ(t.Data->RecordCount(), 4);
    EXPECT_TRUE(t.Data->CheckIntegrity().Ok());
}

TEST(RecordTest, UniqueViolationWritesNothing) {
    TTestDatabase db;
    TTestTable t(db, PeopleFields(),
                 {IndexDef("ByAge", "Age"), IndexDef("ByName", "Name", true, false, true)});
    auto rec = t.NewRecord();
    t.Buffer(rec).SetString(t.Field("Name"), "abc");
    t.Data->AddRecord(rec);
    const auto before = ReadAll(db.Path);
    const int32_t recordNo = t.Header->GetItem(th::LastRecordNo);

    auto dup = t.NewRecord();
    t.Buffer(dup).SetString(t.Field("Name"), "ABC");
    TBlobMgr blobs;
    blobs.SetValue(t.Field("Notes").FieldNo, std::vector<uint8_t>(2000, 'x'));
    EXPECT_UDB_ERROR(t.Data->AddRecord(dup, &blobs), ec::KeyViolation, "Index ByName");
    EXPECT_EQ(ReadAll(db.Path), before); // not a byte changed
    EXPECT_EQ(t.Header->GetItem(th::LastRecordNo), recordNo);
    EXPECT_EQ(t.Data->RecordCount(), 1);
    EXPECT_TRUE(t.Data->CheckIntegrity().Ok());

    // An update into an existing key is refused the same way.
    auto other = t.NewRecord();
    t.Buffer(other).SetString(t.Field("Name"), "xyz");
    uint64_t address = t.Data->AddRecord(other);
    t.Buffer(other).SetString(t.Field("Name"), "Abc");
    EXPECT_UDB_ERROR(t.Data->UpdateRecord(address, other), ec::KeyViolation, "Index ByName");
    auto stored = t.Data->ReadRecord(address);
    EXPECT_EQ(t.Buffer(stored).GetString(t.Field("Name")), "xyz");
    EXPECT_TRUE(t.Data->CheckIntegrity().Ok());
}

TEST(RecordTest, DamagedRecordIsReportedNotReturned) {
    TTestDatabase db;
    TTestTable t(db, PeopleFields(), {IndexDef("ByName", "Name")});
    auto rec = t.NewRecord();
    t.Buffer(rec).SetString(t.Field("Name"), "Ann");
    uint64_t address = t.Data->AddRecord(rec);
    auto rec2 = t.NewRecord();
    t.Buffer(rec2).SetString(t.Field("Name"), "Bob");
    uint64_t address2 = t.Data->AddRecord(rec2);
    db.Disk.DropTablePages(static_cast<uint32_t>(t.TableId));

    // A record tag of another table.
    Patch(db.Path, address + 2, LE32(77 * 16 + 9));
    db.Disk.DropTablePages(static_cast<uint32_t>(t.TableId));
    EXPECT_UDB_ERROR(t.Data->ReadRecord(address), ec::DataCorruption, "");
    EXPECT_UDB_ERROR(t.Data->ReadRecord(0), ec::DataCorruption, "");

    // A record whose name no longer matches its index entry.
    Patch(db.Path, address2 + t.Field("Name").DataOffset, {'Z'});
    db.Disk.DropTablePages(static_cast<uint32_t>(t.TableId));
    auto& index = t.Data->Indexes().Item(0);
    ASSERT_TRUE(index.Tree().Last());
    EXPECT_UDB_ERROR(t.Data->ReadCurrentRecord(index), ec::DataCorruption, "");
    EXPECT_FALSE(t.Data->CheckIntegrity().Ok());
}

TEST(RecordTest, ASecondViewOfTheTableSeesChangesAfterResync) {
    TTestDatabase db;
    TTestTable writer(db, PeopleFields(), {IndexDef("ByName", "Name")});
    // A second open of the same table with its own header and stores, as
    // another dataset (or process) would have it.
    TTableHeader header(db.HeaderStore, writer.Header->Address());
    header.ReadHeader();
    TInternalFields fields = writer.Fields;
    TInternalIndexDefs defs = writer.Defs;
    TDiskIOInterface records, blobs, indexes;
    for (auto* s : {&records, &blobs, &indexes}) {
        s->SetDiskMgr(&db.Disk);
        s->SetTableId(static_cast<uint32_t>(writer.TableId));
        s->SetFlags(storeflags::None);
    }
    records.SetBlockSize(fields.RecordSize());
    records.SetUsage(usage::Records);
    blobs.SetBlockSize(512);
    blobs.SetUsage(usage::BlobBlocks);
    indexes.SetBlockSize(4096);
    indexes.SetUsage(usage::IndexNodes);
    indexes.SetGlobalFreeRunItem(gh::IndexFreeRun);
    for (auto* s : {&records, &blobs, &indexes})
        s->Open();
    TTableData reader(header, fields, defs, TSortOrder::soANSI, TTableStores{&records, &blobs, &indexes},
                      false);
    reader.Open();
    EXPECT_EQ(reader.RecordCount(), 0);

    for (int i = 0; i < 300; ++i) {
        auto rec = writer.NewRecord();
        writer.Buffer(rec).SetString(writer.Field("Name"), "N" + std::to_string(i));
        writer.Data->AddRecord(rec);
    }
    reader.Resync();
    EXPECT_EQ(reader.RecordCount(), 300);
    EXPECT_EQ(reader.Indexes().Item(0).Tree().Depth(), writer.Data->Indexes().Item(0).Tree().Depth());
    // The reader adds a record on top: its change starts from the header.
    auto rec = writer.NewRecord();
    writer.Buffer(rec).SetString(writer.Field("Name"), "from the reader");
    reader.AddRecord(rec);
    EXPECT_EQ(writer.Buffer(rec).RecordNo(), 301);
    reader.Close();
    writer.Data->Resync();
    EXPECT_EQ(writer.Data->RecordCount(), 301);
    EXPECT_TRUE(writer.Data->CheckIntegrity().Ok());
}

TEST(RecordTest, ANewChangeCounterDropsTheTablesCachedPages) {
    TTestDatabase db;
    TTestTable t(db, PeopleFields(), {IndexDef("ByName", "Name")});
    auto rec = t.NewRecord();
    t.Buffer(rec).SetString(t.Field("Name"), "Ann");
    uint64_t address = t.Data->AddRecord(rec);
    ASSERT_EQ(t.Buffer(rec).GetString(t.Field("Name")), "Ann");
    t.Data->ReadRecord(address); // the record's page is now cached

    // Another process changes the record and writes the table header.
    const uint64_t name = address + t.Field("Name").DataOffset;
    Patch(db.Path, name, {'E', 'v', 'a'});
    auto stale = t.Data->ReadRecord(address);
    EXPECT_EQ(t.Buffer(stale).GetString(t.Field("Name")), "Ann"); // still the cached page
    const uint64_t counter = t.Header->Address() + th::ChangeCounter;
    Patch(db.Path, counter, LE32(ReadLE32(ReadAll(db.Path), counter) + 1));

    t.Data->Resync();
    auto fresh = t.Data->ReadRecord(address);
    EXPECT_EQ(t.Buffer(fresh).GetString(t.Field("Name")), "Eva");
}
