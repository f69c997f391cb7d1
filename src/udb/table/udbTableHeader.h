// Table headers (one 256-byte block per table in a table-header store) and
// the map of 1000 (table id, header address) pairs that finds them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace udb {

class TBaseIOInterface;

// Item offsets of a table header.
namespace th {
constexpr uint32_t TableId = 0;
constexpr uint32_t ChangeCounter = 4;
constexpr uint32_t HeaderSize = 8;
constexpr uint32_t RecordFreeRun = 12;
constexpr uint32_t LastAutoInc = 16;
constexpr uint32_t LastRecordNo = 20;
constexpr uint32_t BlobFreeRun = 24;
constexpr uint32_t Restructure1 = 28;
constexpr uint32_t Restructure2 = 32;
constexpr uint32_t IndexCount = 36;
constexpr uint32_t FirstIndexEntry = 48;
constexpr uint32_t IndexEntrySize = 6;
constexpr uint32_t BlockSize = 256;
constexpr int MaxIndexes = 34; // 48 + 6 * 34 = 252
} // namespace th

// Bytes a header with this many indexes needs.
constexpr uint32_t TableHeaderSize(int indexCount) {
    return th::FirstIndexEntry + th::IndexEntrySize * static_cast<uint32_t>(indexCount);
}

class TTableHeader {
public:
    TTableHeader(TBaseIOInterface& store, uint64_t address) : FStore(store), FAddress(address) {}

    uint64_t Address() const { return FAddress; }
    // Sizes the buffer for this many indexes (refused above 34 indexes).
    // keepContent false clears it.
    void Resize(int indexCount, bool keepContent);

    // Reads the header block. When the change counter moved since the last
    // read, another process has written the table: its cached pages go.
    void ReadHeader();
    // Increases the change counter, writes the block, clears the dirty mark.
    void WriteHeader();
    bool Dirty() const { return FDirty; }

    int32_t GetItem(uint32_t offset) const;
    void SetItem(uint32_t offset, int32_t value);
    int16_t GetWordItem(uint32_t offset) const;
    void SetWordItem(uint32_t offset, int16_t value);

    int32_t TableId() const { return GetItem(th::TableId); }
    int IndexCount() const { return GetItem(th::IndexCount); }
    uint32_t IndexRoot(int index) const;
    int16_t IndexDepth(int index) const;
    void SetIndexRoot(int index, uint32_t root);
    void SetIndexDepth(int index, int16_t depth);

    std::span<const uint8_t> Bytes() const { return FBuffer; }
    int RefCount = 0;

private:
    void CheckBuffer(const char* context) const;
    void CheckOffset(uint32_t offset, uint32_t size, const char* context) const;
    uint32_t IndexOffset(int index) const;

    TBaseIOInterface& FStore;
    uint64_t FAddress;
    std::vector<uint8_t> FBuffer;
    bool FDirty = false;
    int32_t FLastCounter = 0;
};

// The table-header map of one id range (system tables from 1024, user tables
// from 1).
class TTableHeaderMgr {
public:
    static constexpr int kMaxPairs = 1000;
    static constexpr uint32_t kMapSize = 8192;

    // The map is read and written through the store's database file; a store
    // without a file (a memory database) keeps the map in memory.
    void Open(TBaseIOInterface* store, uint64_t mapAddress, int32_t idBase);
    void Close();

    // Creates a zeroed header for a new table and returns its id; the header
    // stays open.
    int32_t AddTable(int indexCount);
    TTableHeader& OpenTable(int32_t tableId);
    void CloseTable(TTableHeader* header);
    void DeleteTable(int32_t tableId);
    // Reads every open header again (after a rollback); a header that cannot
    // be read keeps what it had.
    void ReReadOpen();

    // The (table id, header address) pairs in map order.
    std::vector<std::pair<int32_t, uint32_t>> Pairs();
    int32_t IdBase() const { return FIdBase; }

private:
    void ReadMap();
    void WriteMap();
    int FindPair(int32_t tableId) const;
    int PairCount() const;
    uint64_t PairAddress(int i) const;

    TBaseIOInterface* FStore = nullptr;
    uint64_t FMapAddress = 0;
    int32_t FIdBase = 1;
    std::vector<uint8_t> FMap;
    std::map<int32_t, std::unique_ptr<TTableHeader>> FOpen;
    std::map<int32_t, uint64_t> FMemoryAddresses;
};

} // namespace udb
