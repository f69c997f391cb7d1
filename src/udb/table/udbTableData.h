// The rows of one open table with everything that has to change with them:
// the record block, its blob chains, its entry in every index, and the
// counters and FreeRun heads kept in the table header. This is what the
// dataset layer drives to add, change, delete, find and scan records.
#pragma once

#include "udbBlob.h"
#include "udbIndexCheck.h"
#include "udbIndexManager.h"
#include "udbReadAhead.h"
#include "udbRecord.h"
#include "udbTableHeader.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace udb {

class TBaseIOInterface;

// The stores of one table (Part of the database object's job to create).
struct TTableStores {
    TBaseIOInterface* Records = nullptr;
    TBaseIOInterface* Blobs = nullptr; // may be null for a table without blob fields
    TBaseIOInterface* Indexes = nullptr;
};

// What CheckIntegrity found.
struct TTableCheckResult {
    std::vector<std::string> Problems; // each prefixed with the index name
    // What is not damage but worth knowing, such as an index in another
    // text order ("note: index X is in another sort order; repair rebuilds it").
    std::vector<std::string> Notes;
    bool Ok() const { return Problems.empty(); }
};

class TTableData {
public:
    TTableData(TTableHeader& header, TInternalFields& fields, TInternalIndexDefs& indexDefs, TSortOrder order,
               TTableStores stores, bool blobCompression);
    TTableData(const TTableData&) = delete;
    TTableData& operator=(const TTableData&) = delete;

    // Creates the empty root of every index of a new table (depth 1) and
    // enters them in its header.
    static void InitIndexes(TTableHeader& header, const TInternalIndexDefs& indexDefs,
                            TBaseIOInterface& indexStore);

    // The prepared key columns of the table definition, which the indexes
    // take their columns from (set before Open; without it they are built
    // from the index definitions' column lists).
    void SetKeyFields(const std::vector<TKeyFieldItem>* keyFields) { FKeyFields = keyFields; }

    void Open();
    // Re-reads the table header under a read lock, for a reader that wants
    // to see what other processes have committed (index roots and depths,
    // counters); stale cached pages of the table are dropped on the way.
    void Resync();
    // Writes the FreeRun heads, counters and index roots back when changed.
    void Close();

    // Adds a record. The buffer gets the record header, the record number, an
    // engine-assigned automatic value (when the field is null) and the blob
    // references of the values in `blobs`. A unique key that exists already
    // is 9729 and nothing is written. Returns the record's address.
    uint64_t AddRecord(std::vector<uint8_t>& record, const TBlobMgr* blobs = nullptr);
    // Replaces the record at an address; the buffer gets the update count
    // and blob references. Blob fields without a new value keep theirs.
    void UpdateRecord(uint64_t address, std::vector<uint8_t>& record, const TBlobMgr* blobs = nullptr);
    // Deletes a record with its keys and blob chains. With an expected image,
    // a record changed in the meantime (status, tag, record number or update
    // count differ) is left alone and the result is -1; else 0.
    int DeleteRecord(uint64_t address, const std::vector<uint8_t>* expected = nullptr);

    // A record of this table (8451 for a block that is not one).
    std::vector<uint8_t> ReadRecord(uint64_t address);
    // The record under an index's cursor, checked against the cursor's key
    // so that a damaged index never hands out another record's data.
    std::vector<uint8_t> ReadCurrentRecord(TIndexItem& index);
    // The value of a blob field of a record.
    std::vector<uint8_t> ReadBlob(std::span<const uint8_t> record, const TInternalFieldItem& field);

    // Finds a record by key: the search values are in a record buffer, the
    // first `columns` key columns are compared. Positions the index's cursor.
    bool FindKey(TIndexItem& index, std::span<const uint8_t> searchRecord, int columns,
                 TSearchMode mode = TSearchMode::Exact, bool partial = false);

    // Reads up to `count` records from the index's cursor on (the cursor
    // included) into the read-ahead buffer; the cursor ends on the last one
    // read. Returns how many were read.
    int FillReadAhead(TIndexItem& index, int count);

    int64_t RecordCount();
    TIndexManager& Indexes() { return FIndexes; }
    TRecordMgr& Records() { return FRecords; }
    TBlobInterface& BlobInterface() { return FBlobs; }
    TReadAheadBuffer& ReadAhead() { return FReadAhead; }
    TTableHeader& Header() { return FHeader; }
    const TInternalFields& Fields() const { return FFields; }
    uint32_t TableId() const { return static_cast<uint32_t>(FHeader.TableId()); }

    // Checks every index and that each live record is in each index exactly
    // once with the key its record gives.
    TTableCheckResult CheckIntegrity();

    // Builds every key again from the record blocks, into indexes that start
    // empty (a restructure gives them new roots). Records are taken in block
    // order; a record whose key is already taken in a unique index is added
    // to no index at all and counted. progress(percent) is called whenever
    // the whole percentage changes and stops the loop when it returns false.
    int ReIndex(const std::function<bool(int)>& progress = {});
    // Raises the automatic-increment counter to `last` when it is below it
    // (the next value given is then last + 1).
    void KeepAutoIncAtLeast(int32_t last);

private:
    class TChange;
    friend class TChange;

    // Nothing is written into an index whose order is not ours: 8577 with
    // the index's name, until a repair has rebuilt it.
    void CheckIndexOrders(const char* context);
    void BeginChange();
    void EndChange();
    void WriteBlobs(std::vector<uint8_t>& record, const std::vector<uint8_t>* old, const TBlobMgr* blobs,
                    std::vector<TBlobRef>& written);
    bool CompressBlobs() const;
    void DeleteBlobs(std::span<const uint8_t> record);

    TTableHeader& FHeader;
    TInternalFields& FFields;
    TInternalIndexDefs& FIndexDefs;
    TSortOrder FSortOrder;
    TTableStores FStores;
    bool FBlobCompression;
    const std::vector<TKeyFieldItem>* FKeyFields = nullptr;

    TRecordMgr FRecords;
    TBlobInterface FBlobs;
    TIndexManager FIndexes;
    TReadAheadBuffer FReadAhead;
    bool FOpen = false;
    int FChangeDepth = 0;
};

} // namespace udb
