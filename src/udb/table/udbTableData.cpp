/*
 * Keeps the record blocks, blob chains, index entries and table-header counters of one table in
 * step as records are added, updated, deleted, read and reindexed. Each changing method runs
 * inside a TChange. The outermost BeginChange takes the table write lock, re-reads the header and
 * loads the FreeRun heads and index roots from it. The matching EndChange writes them back and
 * unlocks. Adds and updates first ask every unique index, then write blobs, then the record, then
 * the keys, and undo what they wrote when a step fails. ReIndex builds every key from the blocks
 * and fills each tree bottom up from sorted keys.
 */
#include "udbTableData.h"

#include "udbDisk.h"
#include "udbEndian.h"
#include "udbErrors.h"
#include "udbIOInterface.h"

#include <algorithm>
#include <set>

namespace udb {

// Brackets one change: takes the table write lock and re-reads the header
// first; at the end writes the FreeRun heads, counters and index roots back
// and releases the lock, also when the change failed.
class TTableData::TChange {
public:
    explicit TChange(TTableData& table) : FTable(table) { FTable.BeginChange(); }
    ~TChange() {
        try {
            FTable.EndChange();
        } catch (...) {
        }
    }
    // Calls EndChange outside the destructor's catch-all, so a failure while writing the header
    // reaches the caller instead of being swallowed.
    void Finish() {
        FFinished = true;
        FTable.EndChange();
    }
    TChange(const TChange&) = delete;
    TChange& operator=(const TChange&) = delete;

private:
    TTableData& FTable;
    bool FFinished = false;
};

TTableData::TTableData(TTableHeader& header, TInternalFields& fields, TInternalIndexDefs& indexDefs,
                       TSortOrder order, TTableStores stores, bool blobCompression)
    : FHeader(header), FFields(fields), FIndexDefs(indexDefs), FSortOrder(order), FStores(stores),
      FBlobCompression(blobCompression) {}

void TTableData::InitIndexes(TTableHeader& header, const TInternalIndexDefs& indexDefs,
                             TBaseIOInterface& indexStore) {
    // The header holds a root and depth per index; its slot count is brought to the definition
    // count before the roots are set.
    if (header.IndexCount() != static_cast<int>(indexDefs.size()))
        header.Resize(static_cast<int>(indexDefs.size()), true);
    for (size_t i = 0; i < indexDefs.size(); ++i) {
        // An index page size of zero means the default node size.
        uint32_t nodeSize = indexDefs[i].IndexPageSize ? indexDefs[i].IndexPageSize : kDefaultIndexPageSize;
        header.SetIndexRoot(static_cast<int>(i),
                            static_cast<uint32_t>(TBTree::CreateEmpty(indexStore, nodeSize)));
        header.SetIndexDepth(static_cast<int>(i), 1);
    }
    header.WriteHeader();
}

void TTableData::Open() {
    // Record and index stores are required; the blob store may be null unless a field uses blobs.
    if (!FStores.Records || !FStores.Indexes)
        RaiseUdbError(ec::NotInitialized, "TTableData", "TTableData.Open");
    // Field offsets are set first; the record manager then gets the table id and record size
    // before it opens its store.
    FFields.SetDefaultOffsets();
    FRecords.SetTableId(static_cast<uint32_t>(FHeader.TableId()));
    FRecords.SetRecordSize(FFields.RecordSize());
    FRecords.Open(*FStores.Records);
    // The store's free-block chain starts at the head that the header saved.
    FStores.Records->SetFirstEmpty(static_cast<uint32_t>(FHeader.GetItem(th::RecordFreeRun)));
    if (FStores.Blobs) {
        FBlobs.Open(FStores.Blobs);
        FStores.Blobs->SetFirstEmpty(static_cast<uint32_t>(FHeader.GetItem(th::BlobFreeRun)));
    } else if (FFields.UsesBlobs()) {
        RaiseUdbError(ec::InternalError, "TTableData", "TTableData.Open",
                      "Unable to create blob interface - IOInterface is null");
    }
    // FKeyFields may still be null here, in which case the indexes take their columns from the
    // definitions.
    FIndexes.Open(*FStores.Indexes, FIndexDefs, FFields, FHeader, FSortOrder, FKeyFields);
    FOpen = true;
}

void TTableData::Resync() {
    if (!FOpen)
        RaiseUdbError(ec::NotInitialized, "TTableData", "TTableData.Resync");
    // Inside a change the write lock is already held and the header is current; re-reading it
    // would drop the FreeRun heads and counters of the change in progress.
    if (FChangeDepth > 0)
        return;
    TDiskMgr* disk = FStores.Records->DiskMgr();
    if (disk)
        disk->LockTable(TableId(), TLockMode::Read);
    // The lock is released on every path; a failed read still unlocks before rethrowing.
    try {
        FHeader.ReadHeader();
        FStores.Records->SetFirstEmpty(static_cast<uint32_t>(FHeader.GetItem(th::RecordFreeRun)));
        if (FStores.Blobs)
            FStores.Blobs->SetFirstEmpty(static_cast<uint32_t>(FHeader.GetItem(th::BlobFreeRun)));
        FIndexes.Reload(FHeader);
        // Cached records may belong to an older state of the table, so they are dropped.
        FReadAhead.Clear();
    } catch (...) {
        if (disk)
            disk->UnlockTable(TableId());
        throw;
    }
    if (disk)
        disk->UnlockTable(TableId());
}

void TTableData::Close() {
    if (!FOpen)
        return;
    // Closing ends any open change: the depth is zeroed and the header is written here without
    // taking the lock.
    FChangeDepth = 0;
    FHeader.SetItem(th::RecordFreeRun, static_cast<int32_t>(FStores.Records->FirstEmpty()));
    if (FStores.Blobs)
        FHeader.SetItem(th::BlobFreeRun, static_cast<int32_t>(FStores.Blobs->FirstEmpty()));
    FIndexes.WriteBack(FHeader);
    if (FHeader.Dirty())
        FHeader.WriteHeader();
    FIndexes.Close();
    FBlobs.Close();
    FRecords.Close();
    FReadAhead.Clear();
    FOpen = false;
}

void TTableData::BeginChange() {
    if (!FOpen)
        RaiseUdbError(ec::NotInitialized, "TTableData", "TTableData.BeginChange");
    // Only the outermost call locks and re-reads; nested calls only count. For example, a change
    // started while depth is 1 raises it to 2 and returns at once.
    if (FChangeDepth++ > 0)
        return;
    TDiskMgr* disk = FStores.Records->DiskMgr();
    if (disk)
        disk->LockTable(TableId(), TLockMode::Write);
    try {
        // Another process may have changed the table since our last change.
        FHeader.ReadHeader();
        FStores.Records->SetFirstEmpty(static_cast<uint32_t>(FHeader.GetItem(th::RecordFreeRun)));
        if (FStores.Blobs)
            FStores.Blobs->SetFirstEmpty(static_cast<uint32_t>(FHeader.GetItem(th::BlobFreeRun)));
        FIndexes.Reload(FHeader);
    } catch (...) {
        // A failed start leaves no open change behind: the depth is undone and the lock released.
        --FChangeDepth;
        if (disk)
            disk->UnlockTable(TableId());
        throw;
    }
}

void TTableData::EndChange() {
    // At depth 0 the call does nothing, so extra calls are harmless; at depth 2 it only drops to
    // 1. The write-back and unlock happen when the depth reaches 0.
    if (FChangeDepth == 0 || --FChangeDepth > 0)
        return;
    TDiskMgr* disk = FStores.Records->DiskMgr();
    try {
        FHeader.SetItem(th::RecordFreeRun, static_cast<int32_t>(FStores.Records->FirstEmpty()));
        if (FStores.Blobs)
            FHeader.SetItem(th::BlobFreeRun, static_cast<int32_t>(FStores.Blobs->FirstEmpty()));
        FIndexes.WriteBack(FHeader);
        // The header is written only when a counter, FreeRun head or root actually changed.
        if (FHeader.Dirty())
            FHeader.WriteHeader();
    } catch (...) {
        // The lock is released even when the write-back fails, and the error is rethrown.
        if (disk)
            disk->UnlockTable(TableId());
        throw;
    }
    if (disk)
        disk->UnlockTable(TableId());
}

bool TTableData::CompressBlobs() const {
    if (!FBlobCompression)
        return false;
    for (int i = 0; i < FFields.Count(); ++i) {
        const auto& f = FFields.Item(i);
        // A single blob field too small to hold a full reference turns compression off for every
        // blob field of the table.
        if (IsBlobType(f.DataType) && f.FieldSize < kBlobRefSize)
            return false;
    }
    return true;
}

void TTableData::WriteBlobs(std::vector<uint8_t>& record, const std::vector<uint8_t>* old,
                            const TBlobMgr* blobs, std::vector<TBlobRef>& written) {
    TRecordAccess buffer(record, FFields);
    const bool compress = CompressBlobs();
    for (int i = 0; i < FFields.Count(); ++i) {
        const auto& field = FFields.Item(i);
        if (!IsBlobType(field.DataType))
            continue;
        // A default reference is kept for a new record, so a fresh record starts with no chain.
        TBlobRef oldRef;
        if (old) {
            // TRecordAccess takes a mutable buffer, so the stored image is read through a copy.
            std::vector<uint8_t> copy = *old;
            oldRef = TRecordAccess(copy, FFields).GetBlobRef(field);
        }
        // A null manager means that no blob field has a new value.
        const TBlob* blob = blobs ? blobs->Changed(field.FieldNo) : nullptr;
        if (!blob) {
            // No new value: an update keeps the stored chain, a new record
            // has none (a reference copied from another record would share
            // its chain).
            buffer.SetBlobRef(field, oldRef);
            continue;
        }
        // The blob store is needed only when a value is actually written.
        if (!FStores.Blobs)
            RaiseUdbError(ec::InternalError, "TTableData", "TTableData.WriteBlobs",
                          "Unable to create blob interface - IOInterface is null");
        TBlobRef ref = FBlobs.WriteValue(field.FieldNo, blob->Data, compress);
        // Every new chain is listed so that the caller can free it if a later step fails.
        written.push_back(ref);
        buffer.SetBlobRef(field, ref);
    }
}

void TTableData::DeleteBlobs(std::span<const uint8_t> record) {
    // Copied because TRecordAccess needs a mutable buffer. Without a blob store no chain is freed.
    std::vector<uint8_t> copy(record.begin(), record.end());
    TRecordAccess buffer(copy, FFields);
    for (int i = 0; i < FFields.Count(); ++i) {
        const auto& field = FFields.Item(i);
        if (IsBlobType(field.DataType) && FStores.Blobs)
            FBlobs.DeleteChain(buffer.GetBlobRef(field));
    }
}

namespace {

// The entries of one index for every record read, kept end to end.
struct TEntryList {
    // Entry bytes, stored one after another.
    std::vector<uint8_t> Bytes;
    // Start offset of each entry in Bytes, in the order added.
    std::vector<size_t> Offsets;
    void Add(std::span<const uint8_t> entry) {
        Offsets.push_back(Bytes.size());
        Bytes.insert(Bytes.end(), entry.begin(), entry.end());
    }
    std::span<const uint8_t> At(size_t i) const {
        // An entry ends where the next one starts, or at the end of Bytes. For example, with
        // entries of 3 and 5 bytes, Offsets is {0,3}, Bytes has 8 bytes, and At(1) is
        // subspan(3,5).
        const size_t end = i + 1 < Offsets.size() ? Offsets[i + 1] : Bytes.size();
        return std::span<const uint8_t>(Bytes).subspan(Offsets[i], end - Offsets[i]);
    }
};

} // namespace

int TTableData::ReIndex(const std::function<bool(int)>& progress) {
    // The write lock is held for the whole rebuild; the new roots reach the header when the change
    // ends.
    TChange change(*this);
    // Records are taken in block order; that order decides which record wins a duplicate key.
    const std::vector<uint64_t> blocks = FRecords.ListRecords();
    const size_t count = blocks.size();
    const size_t indexCount = static_cast<size_t>(FIndexes.Count());
    int lastPercent = 0;
    // Every key is built first; the trees are then filled bottom up from the
    // sorted keys, not key by key.
    std::vector<TEntryList> keys(indexCount);
    std::vector<TEntryList> groups(indexCount); // unique indexes: texts cut to 254 characters
    size_t read = 0;
    for (; read < count; ++read) {
        if (progress) {
            // For example, with 200 records, record 2 gives 1%. Percent 0 is never reported
            // because lastPercent starts at 0. After a stop, only the records read so far get
            // entries.
            const int percent = static_cast<int>(read * 100 / count);
            if (percent != lastPercent) {
                lastPercent = percent;
                if (!progress(percent))
                    break;
            }
        }
        const uint64_t address = blocks[read];
        const std::vector<uint8_t> record = FRecords.Read(address);
        for (size_t x = 0; x < indexCount; ++x) {
            auto& index = FIndexes.Item(static_cast<int>(x));
            // The full key carries the record address, as the tree entries do.
            const TKeyBuffer key = index.BuildKey(record, static_cast<uint32_t>(address));
            keys[x].Add(key);
            if (index.Unique()) {
                int columns = 0;
                // A non-empty result is the key's cut form (see the groups comment). The column
                // count it returns is not used here.
                const TKeyBuffer cut = index.Layout().Probe254(key, columns);
                // At the first key that has a cut form, the uncut keys of all earlier records are
                // copied in. For example, a first cut at record 5 copies keys 0 to 4, so groups
                // then holds one entry per record.
                if (!cut.empty() && groups[x].Offsets.size() < read)
                    for (size_t earlier = groups[x].Offsets.size(); earlier < read; ++earlier)
                        groups[x].Add(keys[x].At(earlier)); // from here on every key needs its cut form
                // Until some key has a cut form, groups stays empty; after that, each record adds
                // its cut form or else its full key.
                if (!cut.empty() || !groups[x].Offsets.empty())
                    groups[x].Add(cut.empty() ? std::span<const uint8_t>(key) : std::span<const uint8_t>(cut));
            }
        }
    }
    // A record whose key a unique index holds already for an earlier record
    // (in block order) goes into no index at all.
    std::vector<uint8_t> excluded(read, 0);
    // For each unique index, a group number for each record read; records with keys that compare
    // equal share a group.
    std::vector<std::vector<uint32_t>> groupOf(indexCount);
    // A sorted order kept from the grouping pass, so that the build pass need not sort again.
    std::vector<std::vector<size_t>> sortedOf(indexCount);
    std::vector<size_t> order(read);
    for (size_t x = 0; x < indexCount; ++x) {
        auto& index = FIndexes.Item(static_cast<int>(x));
        if (!index.Unique())
            continue;
        const TKeyLayout& layout = index.Layout();
        // Without texts of 254 characters or more the keys are their own
        // groups (no cut forms were kept).
        const TEntryList& groupKeys = groups[x].Offsets.empty() ? keys[x] : groups[x];
        for (size_t i = 0; i < read; ++i)
            order[i] = i;
        // The stable sort keeps block order among equal keys.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return layout.CompareKeys(groupKeys.At(a), groupKeys.At(b)) < 0;
        });
        groupOf[x].assign(read, 0);
        uint32_t group = 0;
        // Groups are numbered by runs of equal keys in sorted order. For example, keys B,A,B give
        // the order 1,0,2 and groupOf {1,0,1}.
        for (size_t k = 0; k < read; ++k) {
            if (k > 0 && layout.CompareKeys(groupKeys.At(order[k - 1]), groupKeys.At(order[k])) != 0)
                ++group;
            groupOf[x][order[k]] = group;
        }
        // With cut forms, the grouping order can differ from the full-key order, so such an index
        // is sorted again later.
        if (groups[x].Offsets.empty())
            sortedOf[x] = order; // the keys' own order: used again below
        // Frees the cut forms once the groups are known.
        groups[x] = {};
    }
    // For each unique index, one flag per group, set by the first record that takes it.
    std::vector<std::vector<uint8_t>> taken(indexCount);
    for (size_t x = 0; x < indexCount; ++x)
        if (!groupOf[x].empty())
            taken[x].assign(read, 0);
    int leftOut = 0;
    // The first record in block order wins. With groupOf {1,0,1}, record 0 takes group 1, record 1
    // takes group 0, and record 2 is excluded, so leftOut is 1. An excluded record takes no group
    // in any index.
    for (size_t i = 0; i < read; ++i) {
        bool conflict = false;
        for (size_t x = 0; x < indexCount && !conflict; ++x)
            conflict = !groupOf[x].empty() && taken[x][groupOf[x][i]];
        if (conflict) {
            excluded[i] = 1;
            ++leftOut;
            continue;
        }
        for (size_t x = 0; x < indexCount; ++x)
            if (!groupOf[x].empty())
                taken[x][groupOf[x][i]] = 1;
    }
    for (size_t x = 0; x < indexCount; ++x) {
        auto& index = FIndexes.Item(static_cast<int>(x));
        const TKeyLayout& layout = index.Layout();
        order.clear();
        // The saved order is reused with excluded records filtered out; the remaining records stay
        // sorted.
        if (sortedOf[x].size() == read) {
            for (size_t i : sortedOf[x])
                if (!excluded[i])
                    order.push_back(i);
            sortedOf[x] = {};
        } else {
            for (size_t i = 0; i < read; ++i)
                if (!excluded[i])
                    order.push_back(i);
            std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
                return layout.CompareKeys(keys[x].At(a), keys[x].At(b)) < 0;
            });
        }
        // The spans point into keys[x].Bytes, so they stay valid until keys[x] is released below.
        std::vector<std::span<const uint8_t>> sorted;
        sorted.reserve(order.size());
        for (size_t i : order)
            sorted.push_back(keys[x].At(i));
        try {
            // The tree is filled in one pass from the keys, which are already in order.
            index.Tree().BuildFromSorted(sorted);
        } catch (const EUdbDatabaseError& e) {
            RaiseUdbError(ec::InternalError, "TUdbDataSet", "TUdbDataSet.ReIndex",
                          "Failed to add key to Index " + index.Name() + " (" + e.CustomMessage() + ")");
        }
        // Releases this index's keys before the next index is built.
        keys[x] = {};
    }
    FReadAhead.Clear();
    change.Finish();
    // Returns the number of records left out of every index.
    return leftOut;
}

void TTableData::CheckIndexOrders(const char* context) {
    for (int i = 0; i < FIndexes.Count(); ++i) {
        auto& index = FIndexes.Item(i);
        // The first index in another sort order aborts the call before any lock is taken or
        // anything is written.
        if (!index.Tree().InOurOrder())
            RaiseUdbError(ec::InvalidOperation, "TTableData", context,
                          "Index " + index.Name() +
                              " is in another sort order; repair the database to rebuild its indexes "
                              "before changing the table");
    }
}

uint64_t TTableData::AddRecord(std::vector<uint8_t>& record, const TBlobMgr* blobs) {
    // The buffer must be exactly one record long; the header fields and keys are written at fixed
    // offsets.
    if (record.size() != FFields.RecordSize())
        RaiseUdbError(ec::InternalError, "TTableData", "TTableData.AddRecord", "Invalid record size");
    CheckIndexOrders("TTableData.AddRecord");
    TChange change(*this);
    TRecordAccess buffer(record, FFields);

    // A null automatic field gets last + 1; a given value only raises the counter. For example,
    // with last at 10, null gives 11, 7 leaves it at 10, and 15 raises it to 15.
    int32_t lastAutoInc = FHeader.GetItem(th::LastAutoInc);
    const int autoField = FFields.AutoIncField();
    if (autoField >= 0) {
        const auto& field = FFields.Item(autoField);
        if (buffer.IsNull(field)) {
            buffer.SetInt32(field, lastAutoInc + 1);
            lastAutoInc += 1;
        } else {
            lastAutoInc = std::max(lastAutoInc, buffer.GetInt32(field));
        }
    }
    const int32_t recordNo = FHeader.GetItem(th::LastRecordNo) + 1;
    // The record header fields are always set by the engine, whatever the caller put there.
    record[rec::Status] = rec::InUse;
    record[1] = 0;
    PutI32(record, rec::Tag, RecordTag(TableId()));
    PutI32(record, rec::RecordNo, recordNo);
    PutI32(record, rec::UpdateCount, 0);

    // Every unique index is asked before anything is written.
    for (int i = 0; i < FIndexes.Count(); ++i) {
        auto& index = FIndexes.Item(i);
        // Texts equal in their first 254 characters count as equal keys, so
        // that the index is valid for readers that compare only that far.
        const TKeyBuffer key = index.BuildKey(record);
        // The key is built without an address, so any existing entry with the same key columns
        // counts.
        if (index.Unique() && (index.Tree().ContainsKey(key) || index.Tree().ContainsKeyIn254(key)))
            RaiseUdbError(ec::KeyViolation, "TTableData", "TTableData.AddRecord", "Index " + index.Name());
    }

    std::vector<TBlobRef> written;
    // An address of 0 means that no block was added, so the rollback deletes no record.
    uint64_t address = 0;
    int added = 0;
    try {
        WriteBlobs(record, nullptr, blobs, written);
        address = FRecords.Add(record);
        // Index entries hold 32-bit addresses, so a block beyond that range is refused and undone.
        if (address > 0xFFFFFFFFu)
            RaiseUdbError(ec::InternalError, "TTableData", "TTableData.AddRecord", "Add record. RecAddr = 0");
        // added counts the indexes that already hold the key, so the rollback removes only those.
        for (; added < FIndexes.Count(); ++added) {
            auto& index = FIndexes.Item(added);
            try {
                index.Tree().Insert(index.BuildKey(record, static_cast<uint32_t>(address)));
            } catch (const EUdbDatabaseError&) {
                RaiseUdbError(ec::InternalError, "TTableData", "TTableData.AddRecord",
                              "Failed to add key to Index " + index.Name());
            }
        }
    } catch (...) {
        // Undo what was written, so that no half-added record remains.
        try {
            // Rollback in reverse of the write: keys, then the block, then the new blob chains.
            for (int i = 0; i < added; ++i) {
                auto& index = FIndexes.Item(i);
                index.Tree().Delete(index.BuildKey(record, static_cast<uint32_t>(address)));
            }
            if (address != 0)
                FRecords.Delete(address);
            for (const auto& ref : written)
                FBlobs.DeleteChain(ref);
        } catch (...) {
        }
        // Errors during the rollback are swallowed so that the original error is the one rethrown.
        throw;
    }

    // The counters change only after every write has succeeded; EndChange writes them to disk.
    FHeader.SetItem(th::LastAutoInc, lastAutoInc);
    FHeader.SetItem(th::LastRecordNo, recordNo);
    FReadAhead.Clear();
    change.Finish();
    return address;
}

void TTableData::UpdateRecord(uint64_t address, std::vector<uint8_t>& record, const TBlobMgr* blobs) {
    if (record.size() != FFields.RecordSize())
        RaiseUdbError(ec::InternalError, "TTableData", "TTableData.UpdateRecord", "Invalid record size");
    CheckIndexOrders("TTableData.UpdateRecord");
    TChange change(*this);
    const std::vector<uint8_t> old = FRecords.Read(address);
    // The header bytes ahead of the update count are taken from the stored record, so the caller
    // cannot change them; the count goes up by one.
    std::copy_n(old.begin(), rec::UpdateCount, record.begin());
    PutI32(record, rec::UpdateCount, GetI32(old, rec::UpdateCount) + 1);

    const auto addr32 = static_cast<uint32_t>(address);
    std::vector<int> changed;
    for (int i = 0; i < FIndexes.Count(); ++i) {
        auto& index = FIndexes.Item(i);
        // Both keys carry the same address, so equal buffers mean that the index entry stays as it
        // is.
        TKeyBuffer oldKey = index.BuildKey(old, addr32);
        TKeyBuffer newKey = index.BuildKey(record, addr32);
        if (oldKey == newKey)
            continue;
        // A new key that compares equal to the old one is this record's own entry, so only
        // ContainsKeyIn254, given this record's address, is asked then.
        if (index.Unique() && ((index.Layout().CompareKeys(oldKey, newKey) != 0 && index.Tree().ContainsKey(newKey)) ||
                               index.Tree().ContainsKeyIn254(newKey, addr32)))
            RaiseUdbError(ec::KeyViolation, "TTableData", "TTableData.UpdateRecord", "Index " + index.Name());
        changed.push_back(i);
    }

    // New blob values go into new chains; the old chains are released once
    // the record points to the new ones.
    std::vector<TBlobRef> written;
    // Blobs are written before the record. On failure only the new chains are freed; the stored
    // record and its chains stay untouched.
    try {
        WriteBlobs(record, &old, blobs, written);
        FRecords.Write(address, record);
    } catch (...) {
        try {
            for (const auto& ref : written)
                FBlobs.DeleteChain(ref);
        } catch (...) {
        }
        throw;
    }
    // Old chains of changed fields are freed only after the record points to the new ones.
    if (blobs) {
        std::vector<uint8_t> oldCopy = old;
        TRecordAccess oldBuffer(oldCopy, FFields);
        for (int i = 0; i < FFields.Count(); ++i) {
            const auto& field = FFields.Item(i);
            if (IsBlobType(field.DataType) && blobs->Changed(field.FieldNo))
                FBlobs.DeleteChain(oldBuffer.GetBlobRef(field));
        }
    }
    for (int i : changed) {
        auto& index = FIndexes.Item(i);
        // A missing old entry means that the index no longer matches the stored record, which is
        // reported as deleted or modified.
        if (!index.Tree().Delete(index.BuildKey(old, addr32)))
            RaiseUdbError(ec::RecordDeletedKeyModified, "TTableData", "TTableData.UpdateRecord",
                          "Index " + index.Name());
        index.Tree().Insert(index.BuildKey(record, addr32));
    }
    FReadAhead.Clear();
    change.Finish();
}

void TTableData::KeepAutoIncAtLeast(int32_t last) {
    // The change re-reads the header under the write lock, so the comparison sees the current
    // counter.
    TChange change(*this);
    if (FHeader.GetItem(th::LastAutoInc) < last)
        FHeader.SetItem(th::LastAutoInc, last);
    change.Finish();
}

int TTableData::DeleteRecord(uint64_t address, const std::vector<uint8_t>* expected) {
    CheckIndexOrders("TTableData.DeleteRecord");
    TChange change(*this);
    const std::vector<uint8_t> current = FRecords.Read(address);
    if (expected) {
        // Only the record header is compared: status, tag, record number and update count. A
        // mismatch returns -1 with nothing changed.
        if (expected->size() < kRecordHeaderSize ||
            !std::equal(current.begin(), current.begin() + kRecordHeaderSize, expected->begin()))
            return -1;
    }
    const auto addr32 = static_cast<uint32_t>(address);
    // Every index is checked before any key is deleted, so a mismatch leaves the record whole.
    for (int i = 0; i < FIndexes.Count(); ++i) {
        auto& index = FIndexes.Item(i);
        if (!index.Tree().ContainsKey(index.BuildKey(current, addr32)))
            RaiseUdbError(ec::RecordDeletedKeyModified, "TTableData", "TTableData.DeleteRecord",
                          "Index " + index.Name());
    }
    for (int i = 0; i < FIndexes.Count(); ++i) {
        auto& index = FIndexes.Item(i);
        if (!index.Tree().Delete(index.BuildKey(current, addr32)))
            RaiseUdbError(ec::InternalError, "TTableData", "TTableData.DeleteRecord",
                          "Failed to delete key from Index " + index.Name());
    }
    // The keys go first, then the block, then the blob chains read from the deleted image.
    FRecords.Delete(address);
    DeleteBlobs(current);
    FReadAhead.Clear();
    change.Finish();
    return 0;
}

std::vector<uint8_t> TTableData::ReadRecord(uint64_t address) {
    return FRecords.Read(address);
}

std::vector<uint8_t> TTableData::ReadCurrentRecord(TIndexItem& index) {
    // The address comes from the cursor's entry. The key rebuilt from that block must compare
    // equal to the entry's key.
    const uint32_t address = index.Tree().RecordAddress();
    std::vector<uint8_t> record = FRecords.Read(address);
    if (index.Layout().CompareKeys(index.BuildKey(record, address), index.Tree().CurrentKey()) != 0)
        RaiseDataCorruption("TTableData", "TTableData.ReadCurrentRecord",
                      "The index entry does not match its record: Index " + index.Name());
    return record;
}

std::vector<uint8_t> TTableData::ReadBlob(std::span<const uint8_t> record, const TInternalFieldItem& field) {
    if (!IsBlobType(field.DataType))
        RaiseUdbError(ec::FieldNotBlob, "TTableData", "TTableData.ReadBlob", field.FieldName);
    std::vector<uint8_t> copy(record.begin(), record.end());
    TRecordAccess buffer(copy, FFields);
    TBlobRef ref = buffer.GetBlobRef(field);
    // A null blob field must carry an empty reference. A non-null one needs a non-zero address; a
    // length of 0 is accepted.
    if (buffer.IsNull(field)) {
        if (ref.Address != 0 || ref.Length != 0)
            RaiseDataCorruption("TTableData", "TTableData.ReadBlob",
                          "The blob reference of a null field is not empty");
        return {};
    }
    if (ref.Address == 0)
        RaiseDataCorruption("TTableData", "TTableData.ReadBlob", "GetFieldStream. Blob address = 0");
    return FBlobs.ReadValue(ref, field.FieldNo);
}

bool TTableData::FindKey(TIndexItem& index, std::span<const uint8_t> searchRecord, int columns,
                         TSearchMode mode, bool partial) {
    // The search key carries no address; columns and partial limit how much of it the tree
    // compares.
    return index.Tree().Search(index.BuildKey(searchRecord), mode, columns, partial);
}

int TTableData::FillReadAhead(TIndexItem& index, int count) {
    // The buffer is cleared first, so a result of 0 leaves it empty.
    FReadAhead.Clear();
    if (!index.Tree().Valid() || count <= 0)
        return 0;
    const int64_t start = index.Tree().Position();
    std::vector<TReadAheadItem> items;
    items.reserve(static_cast<size_t>(count));
    // The cursor's own record is always included. Next returning false stops early; for example,
    // with count 3 on the second-last entry, 2 records are read.
    do {
        TReadAheadItem item;
        item.RecordAddress = index.Tree().RecordAddress();
        // A mismatched entry raises here, leaving the buffer cleared and the cursor where it
        // stopped.
        item.Record = ReadCurrentRecord(index);
        item.Key = index.Tree().CurrentKey();
        items.push_back(std::move(item));
    } while (static_cast<int>(items.size()) < count && index.Tree().Next());
    const int read = static_cast<int>(items.size());
    FReadAhead.Fill(start, std::move(items));
    return read;
}

int64_t TTableData::RecordCount() {
    // Without indexes, the blocks are counted; otherwise the first index's entries are counted,
    // which leaves out records that ReIndex excluded.
    if (FIndexes.Count() == 0)
        return static_cast<int64_t>(FRecords.ListRecords().size());
    return FIndexes.Item(0).Tree().Count();
}

TTableCheckResult TTableData::CheckIntegrity() {
    TTableCheckResult result;
    // Sorted lists, not sets: the bookkeeping of a check stays a few bytes a
    // record at any size.
    std::vector<uint64_t> records = FRecords.ListRecords();
    std::sort(records.begin(), records.end());
    auto isLive = [&](uint64_t address) { return std::binary_search(records.begin(), records.end(), address); };
    for (int i = 0; i < FIndexes.Count(); ++i) {
        auto& index = FIndexes.Item(i);
        const std::string prefix = "Index " + index.Name() + ": ";
        // Checks the tree's structure and collects the record address of each entry.
        TIndexCheckResult check = CheckIndexTree(*FStores.Indexes, index.Layout(), index.Def().IndexPageSize,
                                                 index.Tree().Root(), index.Tree().Depth());
        for (const auto& p : check.Problems)
            result.Problems.push_back(prefix + p);
        if (check.ForeignOrder)
            result.Notes.push_back("note: index " + index.Name() + " is in another sort order; repair rebuilds it");
        std::vector<uint32_t> seen = std::move(check.RecordAddresses);
        std::sort(seen.begin(), seen.end());
        for (size_t k = 0; k < seen.size(); ++k) {
            // An address listed twice is reported once for each extra entry.
            if (k > 0 && seen[k] == seen[k - 1]) {
                result.Problems.push_back(prefix + "record " + std::to_string(seen[k]) + " is listed twice");
                continue;
            }
            if (!isLive(seen[k]))
                result.Problems.push_back(prefix + "entry for " + std::to_string(seen[k]) + " is not a record");
        }
        // A live record is missing when no entry has its address, or when its address does not fit
        // in 32 bits.
        for (uint64_t address : records)
            if (!std::binary_search(seen.begin(), seen.end(), static_cast<uint32_t>(address)) ||
                address > 0xFFFFFFFFu)
                result.Problems.push_back(prefix + "record " + std::to_string(address) + " is missing");
        // Each entry must carry the key its record gives.
        if (check.Ok() && index.Tree().First()) {
            do {
                uint32_t address = index.Tree().RecordAddress();
                if (!isLive(address))
                    continue;
                std::vector<uint8_t> record = FRecords.Read(address);
                // Key and address only: the record count of a leaf entry is
                // not used, and other writers leave any value there.
                const TKeyBuffer built = index.BuildKey(record, address);
                const TKeyBuffer& stored = index.Tree().CurrentKey();
                // Only the address and the key columns are compared, by bytes, not by the sort
                // order.
                if (GetU32(built, ke::Address) != GetU32(stored, ke::Address) ||
                    !std::ranges::equal(index.Layout().KeyPart(built), index.Layout().KeyPart(stored)))
                    result.Problems.push_back(prefix + "the key of record " + std::to_string(address) +
                                              " differs from its record");
            } while (index.Tree().Next());
        }
    }
    return result;
}

} // namespace udb
