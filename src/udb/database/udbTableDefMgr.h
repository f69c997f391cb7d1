// The table-definition managers: one open definition per table, shared by
// every dataset that has the table open, connected to its table header and
// its three block stores (records, blobs, index nodes).
#pragma once

#include "udbIOInterface.h"
#include "udbTableDef.h"
#include "udbTableHeader.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace udb {

class TBaseIOInterface;
class TDiskMgr;

// What restructuring a table does to its storage besides taking the new
// definition. The table keeps its id either way.
struct TStorageReset {
    enum TKind {
        // Every page of the table is released; the header starts again with
        // only the id, the automatic-increment counter and the restructure
        // items carried over, and every index gets an empty root.
        AllStorage,
        // Only the index pages are released: rows, counters and free chains
        // stay, and every index gets an empty root (to be filled again).
        IndexesOnly
    };
    TKind Kind = AllStorage;
    bool SetAutoIncValue = false;
    int32_t AutoIncValue = 0;
};

// One open table: its definition, header and stores, and how many datasets
// use it.
struct TOpenTableDef {
    TTableDef Def;
    TTableHeader* Header = nullptr;
    std::unique_ptr<TBaseIOInterface> Records;
    std::unique_ptr<TBaseIOInterface> Blobs;
    std::unique_ptr<TBaseIOInterface> Indexes;
    int UseCount = 0;
    // Increased by every change made through this process, so that the other
    // datasets of the table know to re-read their index roots and cursor.
    uint64_t ChangeSerial = 0;
};

class TBaseTableDefMgr {
public:
    virtual ~TBaseTableDefMgr();

    // Creates the empty index roots of a new table.
    virtual void InitTableDef(TOpenTableDef& open);
    // Allocates the header of a new table, sets its TableID and OwnerFlag and
    // creates its empty indexes.
    virtual void CreateTableDef(const std::string& name, TTableDef& def);
    virtual void CloseTableDefConnection(int32_t tableId);
    // The open definition of a table; the first opener loads it.
    virtual TOpenTableDef& OpenTableDefConnection(const std::string& name, const TTableDef& def);
    // Releases the header (refused with 8578 while the table is open).
    virtual void DeleteTableDef(const std::string& name, const TTableDef& def);
    // Resets the storage of a closed table for its changed definition (see
    // TStorageReset); changed gets the table's id.
    virtual void RestructureTableDef(const TTableDef& def, TTableDef& changed, const TStorageReset& reset);
    // Forgets the in-memory state (after a rollback the headers are re-read).
    virtual void Reset();
    virtual void CloseAll();

    void Open(TBaseIOInterface* headerStore, uint64_t mapAddress, int32_t idBase);
    TTableHeaderMgr& Headers() { return FHeaders; }
    // The open definition of a table id, nullptr when not open.
    TOpenTableDef* FindOpen(int32_t tableId);
    int UseCount(int32_t tableId);

protected:
    virtual std::unique_ptr<TBaseIOInterface> NewStore() = 0;
    void SetupStores(TOpenTableDef& open);
    void CloseOne(int32_t tableId);

    TTableHeaderMgr FHeaders;
    std::map<int32_t, std::unique_ptr<TOpenTableDef>> FOpen;
    TDiskMgr* FDisk = nullptr;
    bool FHeadersOpen = false;
};

// Tables in the database file; one manager per table-header map.
class TDiskTableDefMgr : public TBaseTableDefMgr {
public:
    explicit TDiskTableDefMgr(TDiskMgr& disk) { FDisk = &disk; }

protected:
    std::unique_ptr<TBaseIOInterface> NewStore() override;
};

// Tables held in memory only.
class TMemoryTableDefMgr : public TBaseTableDefMgr {
public:
    TMemoryTableDefMgr();
    ~TMemoryTableDefMgr() override;

protected:
    std::unique_ptr<TBaseIOInterface> NewStore() override;

private:
    std::unique_ptr<TBaseIOInterface> FHeaderStore;
};

} // namespace udb
