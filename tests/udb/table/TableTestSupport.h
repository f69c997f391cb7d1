// A database file with one table, opened the way the database object opens
// tables: the user table-header store and map, the table's three block
// stores and a TTableData on them.
#pragma once

#include "UdbTestSupport.h"
#include "udbDisk.h"
#include "udbHeaders.h"
#include "udbIOInterface.h"
#include "udbMapPage.h"
#include "udbTableData.h"
#include "udbTableHeader.h"

#include <memory>
#include <string>

namespace udbtest {

// Creates a fresh database file in a temporary directory, opens the system store that holds user
// table headers and the header map on it; each TTestTable keeps a reference to this object and
// opens its stores on its disk manager and header manager.
class TTestDatabase {
public:
    explicit TTestDatabase(const std::string& name = "table.udb") {
        Path = Dir.File(name);
        Disk.SetFileName(Path);
        // A sleep that does nothing, so any wait made through this callback returns at once.
        Disk.SetSleep([](uint32_t) {});
        Disk.CreateNewFile(true);
        Disk.Open();
        HeaderStore.SetDiskMgr(&Disk);
        HeaderStore.SetBlockSize(udb::th::BlockSize);
        HeaderStore.SetTableId(0);
        HeaderStore.SetUsage(udb::usage::System);
        HeaderStore.SetFlags(0);
        HeaderStore.SetGlobalFreeRunItem(udb::gh::UserHeaderFreeRun);
        HeaderStore.Open();
        Headers.Open(&HeaderStore, udb::layout::kUserTableMapOffset, 1);
    }
    // The header map is closed before the disk it works through.
    ~TTestDatabase() {
        Headers.Close();
        Disk.Close();
    }

    TTempDir Dir;
    std::string Path;
    udb::TDiskMgr Disk;
    udb::TDiskIOInterface HeaderStore;
    udb::TTableHeaderMgr Headers;
};

// Per-table settings handed to TTableData: the sort order, whether compression is on and the blob
// block size in bytes, 512 unless set.
struct TTableOptions {
    udb::TSortOrder Order = udb::TSortOrder::soANSI;
    bool Compression = false;
    uint32_t BlobSize = 512;
};

class TTestTable {
public:
    // The steps run in a fixed order: a table is added to the header manager with the number of
    // index definitions, the three stores are opened under the new table id, TTableData
    // initialises the index store from the header and definitions, and only then is the data
    // object opened.
    TTestTable(TTestDatabase& db, udb::TInternalFields fields, udb::TInternalIndexDefs defs,
               TTableOptions options = {})
        : Db(db), Fields(std::move(fields)), Defs(std::move(defs)), Options(options) {
        udb::TKeyFields keys;
        keys.Build(Defs, Fields);
        TableId = Db.Headers.AddTable(static_cast<int>(Defs.size()));
        Header = &Db.Headers.OpenTable(TableId);
        SetupStores();
        udb::TTableData::InitIndexes(*Header, Defs, Indexes);
        OpenData();
    }
    // Data is empty if Reopen failed after resetting it and before OpenData replaced it.
    ~TTestTable() {
        if (Data)
            Data->Close();
    }

    // Closes the table and opens it again from what is on disk.
    void Reopen() {
        // The old data object is closed and dropped before the header is read again, so the new
        // one starts from the stored header rather than the in-memory one.
        Data->Close();
        Data.reset();
        Header->ReadHeader();
        OpenData();
    }

    udb::TRecordAccess Buffer(std::vector<uint8_t>& record) const {
        return udb::TRecordAccess(record, Fields);
    }
    // A zero-filled buffer exactly one record long.
    std::vector<uint8_t> NewRecord() const { return std::vector<uint8_t>(Fields.RecordSize(), 0); }
    // Find's result is dereferenced without a check, so name must be a field of this table.
    const udb::TInternalFieldItem& Field(const std::string& name) const { return *Fields.Find(name); }

    TTestDatabase& Db;
    udb::TInternalFields Fields;
    udb::TInternalIndexDefs Defs;
    TTableOptions Options;
    int32_t TableId = 0;
    udb::TTableHeader* Header = nullptr;
    udb::TDiskIOInterface Records;
    udb::TDiskIOInterface Blobs;
    udb::TDiskIOInterface Indexes;
    std::unique_ptr<udb::TTableData> Data;

private:
    // Opens one store of this table on the shared disk with the given block size and usage code;
    // globalItem is handed to SetGlobalFreeRunItem, 0 for the record and blob stores.
    void Setup(udb::TDiskIOInterface& store, uint32_t blockSize, uint16_t usageCode, uint32_t globalItem) {
        store.SetDiskMgr(&Db.Disk);
        store.SetBlockSize(blockSize);
        store.SetTableId(static_cast<uint32_t>(TableId));
        store.SetUsage(usageCode);
        store.SetFlags(udb::storeflags::None);
        store.SetGlobalFreeRunItem(globalItem);
        store.Open();
    }
    void SetupStores() {
        // Index nodes take the first definition's page size; a table with no index definitions
        // falls back to the default size.
        uint32_t nodeSize = Defs.empty() ? udb::kDefaultIndexPageSize : Defs.front().IndexPageSize;
        Setup(Indexes, nodeSize, udb::usage::IndexNodes, udb::gh::IndexFreeRun);
        // Record blocks are one record long, so a 40-byte record layout gives 40-byte blocks.
        Setup(Records, Fields.RecordSize(), udb::usage::Records, 0);
        Setup(Blobs, Options.BlobSize, udb::usage::BlobBlocks, 0);
        Records.SetFirstEmpty(0);
        Blobs.SetFirstEmpty(0);
    }
    // The stores are passed by address; they are declared before Data, so they are destroyed after
    // it.
    void OpenData() {
        Data = std::make_unique<udb::TTableData>(*Header, Fields, Defs, Options.Order,
                                                 udb::TTableStores{&Records, &Blobs, &Indexes},
                                                 Options.Compression);
        Data->Open();
    }
};

// Fills in only name, field list and the three flags; every other member of the definition keeps
// its default.
inline udb::TInternalIndexDef IndexDef(const std::string& name, const std::string& fields,
                                       bool unique = false, bool descending = false,
                                       bool caseInsensitive = false) {
    udb::TInternalIndexDef def;
    def.IndexName = name;
    def.Fields = fields;
    def.Unique = unique;
    def.Descending = descending;
    def.CaseInsensitive = caseInsensitive;
    return def;
}

} // namespace udbtest
