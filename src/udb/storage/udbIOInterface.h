// Block stores: fixed-size blocks handed out inside pages (records, blob
// blocks, index nodes, table headers), with free blocks kept in a chain of
// runs of consecutive blocks (the FreeRun chain).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace udb {

class TDiskMgr;

// Flags of a store by the table's encryption level.
namespace storeflags {
constexpr uint32_t None = 1;   // cached, no cipher
constexpr uint32_t Weak = 3;   // cached, weak cipher
constexpr uint32_t Strong = 5; // cached, strong cipher
} // namespace storeflags

// Offsets inside the first block of a free run.
constexpr uint32_t kFreeRunNext = 8;
constexpr uint32_t kFreeRunCount = 12;

class TBaseIOInterface {
public:
    virtual ~TBaseIOInterface() = default;

    void SetDiskMgr(TDiskMgr* disk) { FDisk = disk; }
    TDiskMgr* DiskMgr() const { return FDisk; }
    void SetBlockSize(uint32_t size) { FBlockSize = size; }
    uint32_t BlockSize() const { return FBlockSize; }
    void SetTableId(uint32_t id) { FTableId = id; }
    uint32_t TableId() const { return FTableId; }
    void SetUsage(uint16_t usageCode) { FUsage = usageCode; }
    uint16_t Usage() const { return FUsage; }
    // Bit 0 the pages may be cached, bit 1 weak cipher, bit 2 strong cipher.
    void SetFlags(uint32_t flags) { FFlags = flags; }
    uint32_t Flags() const { return FFlags; }
    // A global store keeps the head of its FreeRun chain in a global-header
    // item; any other store in memory, set and saved by the table using it.
    void SetGlobalFreeRunItem(uint32_t item) { FGlobalItem = item; }
    bool IsGlobal() const { return FGlobalItem != 0; }
    void SetFirstEmpty(uint64_t address);
    uint64_t FirstEmpty() const { return FFirstEmpty; }
    bool IsOpen() const { return FOpen; }

    virtual void Open();
    virtual void Close();
    virtual void Empty();
    virtual uint64_t AllocateNewAddress(uint32_t size, std::span<const uint8_t> data);
    virtual void ReleaseBlock(uint64_t address, uint32_t size);
    virtual void WriteBlock(uint64_t address, std::span<const uint8_t> data);
    // After changing a block obtained by ReadBlockByRef.
    virtual void WriteBlockByRef(uint64_t address, uint32_t length);
    virtual void ReadBlock(uint64_t address, std::span<uint8_t> out);
    // The block without a copy, valid until the next call on the store.
    virtual std::span<uint8_t> ReadBlockByRef(uint64_t address, uint32_t length);
    // The first bytes of a block.
    virtual void WriteBlockHeader(uint64_t address, std::span<const uint8_t> data);
    virtual void ReadBlockHeader(uint64_t address, std::span<uint8_t> out);
    // Every block of the store's pages, free ones included.
    virtual std::vector<uint64_t> ListAllocatedFixedBlocks();
    // A number that changes whenever the block's bytes may have changed, so
    // that a reader holding a copy read at that number need not read it
    // again; 0 when the store cannot tell (then read it).
    virtual uint64_t BlockVersion(uint64_t address);
    virtual bool OwnsAddress(uint64_t address);
    // Forgets the cached pages of this table.
    virtual void FlushTablePages();

protected:
    [[noreturn]] void NotImplemented(const char* operation) const;

    TDiskMgr* FDisk = nullptr;
    uint32_t FBlockSize = 0;
    uint32_t FTableId = 0;
    uint16_t FUsage = 0;
    uint32_t FFlags = 0;
    uint32_t FGlobalItem = 0;
    uint64_t FFirstEmpty = 0;
    bool FFirstEmptySet = false;
    bool FOpen = false;
};

// A block store in the database file.
class TDiskIOInterface : public TBaseIOInterface {
public:
    void Open() override;
    void Close() override;
    void Empty() override;
    uint64_t AllocateNewAddress(uint32_t size, std::span<const uint8_t> data) override;
    void ReleaseBlock(uint64_t address, uint32_t size) override;
    void WriteBlock(uint64_t address, std::span<const uint8_t> data) override;
    void WriteBlockByRef(uint64_t address, uint32_t length) override;
    void ReadBlock(uint64_t address, std::span<uint8_t> out) override;
    uint64_t BlockVersion(uint64_t address) override;
    std::span<uint8_t> ReadBlockByRef(uint64_t address, uint32_t length) override;
    void WriteBlockHeader(uint64_t address, std::span<const uint8_t> data) override;
    void ReadBlockHeader(uint64_t address, std::span<uint8_t> out) override;
    std::vector<uint64_t> ListAllocatedFixedBlocks() override;
    void FlushTablePages() override;

    // Walks the whole FreeRun chain and returns the number of free blocks;
    // a chain that loops or leaves the file is refused.
    uint64_t CountFreeBlocks();

private:
    void CheckOpen(const char* context) const;
    void CheckRange(uint64_t address, uint64_t length, const char* context);
    uint64_t LoadHead();
    void StoreHead(uint64_t head);
    uint64_t AllocateNewPages(std::span<const uint8_t> data, uint64_t& newHead);

    std::vector<uint8_t> FScratch;
};

// A block store in memory: every block is a heap buffer of its own and its
// address is the buffer's address.
class TMemoryIOInterface : public TBaseIOInterface {
public:
    void Open() override;
    void Close() override;
    void Empty() override;
    uint64_t AllocateNewAddress(uint32_t size, std::span<const uint8_t> data) override;
    void ReleaseBlock(uint64_t address, uint32_t size) override;
    void WriteBlock(uint64_t address, std::span<const uint8_t> data) override;
    void WriteBlockByRef(uint64_t address, uint32_t length) override;
    void ReadBlock(uint64_t address, std::span<uint8_t> out) override;
    std::span<uint8_t> ReadBlockByRef(uint64_t address, uint32_t length) override;
    void WriteBlockHeader(uint64_t address, std::span<const uint8_t> data) override;
    void ReadBlockHeader(uint64_t address, std::span<uint8_t> out) override;
    std::vector<uint64_t> ListAllocatedFixedBlocks() override;
    bool OwnsAddress(uint64_t address) override;
    void FlushTablePages() override {}

private:
    uint8_t* Find(uint64_t address, const char* notFoundMessage);

    std::map<uint64_t, std::unique_ptr<uint8_t[]>> FBlocks;
};

} // namespace udb
