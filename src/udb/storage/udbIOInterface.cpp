#include "udbIOInterface.h"

#include "udbDisk.h"
#include "udbEndian.h"
#include "udbErrors.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace udb {

namespace {

[[noreturn]] void StoreCorrupt(const char* context, std::string_view message) {
    RaiseDataCorruption("TDiskIOInterface", context, message);
}

} // namespace

// ---- TBaseIOInterface -------------------------------------------------------

void TBaseIOInterface::SetFirstEmpty(uint64_t address) {
    FFirstEmpty = address;
    FFirstEmptySet = true;
}

void TBaseIOInterface::NotImplemented(const char* operation) const {
    RaiseUdbError(ec::InvalidProcedureName, "TBaseIOInterface", std::string("TBaseIOInterface.") + operation);
}

void TBaseIOInterface::Open() {
    FOpen = true;
}
void TBaseIOInterface::Close() {
    FOpen = false;
}
void TBaseIOInterface::Empty() {
    NotImplemented("Empty");
}
uint64_t TBaseIOInterface::AllocateNewAddress(uint32_t, std::span<const uint8_t>) {
    NotImplemented("AllocateNewAddress");
}
void TBaseIOInterface::ReleaseBlock(uint64_t, uint32_t) {
    NotImplemented("ReleaseBlock");
}
void TBaseIOInterface::WriteBlock(uint64_t, std::span<const uint8_t>) {
    NotImplemented("WriteBlock");
}
void TBaseIOInterface::WriteBlockByRef(uint64_t, uint32_t) {
    NotImplemented("WriteBlock");
}
uint64_t TBaseIOInterface::BlockVersion(uint64_t) {
    return 0;
}

void TBaseIOInterface::ReadBlock(uint64_t, std::span<uint8_t>) {
    NotImplemented("ReadBlock");
}
std::span<uint8_t> TBaseIOInterface::ReadBlockByRef(uint64_t, uint32_t) {
    NotImplemented("ReadBlock");
}
void TBaseIOInterface::WriteBlockHeader(uint64_t, std::span<const uint8_t>) {
    NotImplemented("WriteBlockHeader");
}
void TBaseIOInterface::ReadBlockHeader(uint64_t, std::span<uint8_t>) {
    NotImplemented("ReadBlockHeader");
}
std::vector<uint64_t> TBaseIOInterface::ListAllocatedFixedBlocks() {
    return {};
}
bool TBaseIOInterface::OwnsAddress(uint64_t) {
    return false;
}
void TBaseIOInterface::FlushTablePages() {}

// ---- TDiskIOInterface -------------------------------------------------------

void TDiskIOInterface::Open() {
    if (!FDisk)
        RaiseUdbError(ec::InternalError, "TDiskIOInterface", "TDiskIOInterface.Open",
                      "Unable to open Disk IOInterface - DiskMgr is null");
    if (FUsage == 0)
        RaiseUdbError(ec::InternalError, "TDiskIOInterface", "TDiskIOInterface.Open",
                      "Unable to open Disk IOInterface - Usage is not set");
    if (FBlockSize == 0)
        RaiseUdbError(ec::InternalError, "TDiskIOInterface", "TDiskIOInterface.Open",
                      "Unable to open Disk IOInterface - Block size is 0");
    FScratch.assign(static_cast<size_t>(FBlockSize) * 2, 0);
    FOpen = true;
}

void TDiskIOInterface::Close() {
    FScratch.clear();
    FOpen = false;
}

void TDiskIOInterface::CheckOpen(const char* context) const {
    if (!FOpen || !FDisk)
        RaiseUdbError(ec::NotInitialized, "TDiskIOInterface", context);
}

void TDiskIOInterface::CheckRange(uint64_t address, uint64_t length, const char* context) {
    // Blocks never live in the fixed first pages, and a write must not make
    // the file longer behind the map's back.
    uint64_t first = static_cast<uint64_t>(layout::kInitialPageCount) * FDisk->PageSize();
    if (address < first || address + length > FDisk->FileSize())
        StoreCorrupt(context, "The block address is out of range");
}

uint64_t TDiskIOInterface::LoadHead() {
    if (IsGlobal())
        return static_cast<uint32_t>(FDisk->GetHeaderItem(FGlobalItem));
    if (!FFirstEmptySet)
        RaiseUdbError(ec::InternalError, "TDiskIOInterface", "TDiskIOInterface.AllocateNewAddress",
                      "DiskIOInterface - non global first empty not set");
    return FFirstEmpty;
}

void TDiskIOInterface::StoreHead(uint64_t head) {
    if (IsGlobal())
        FDisk->SetHeaderItem(FGlobalItem, static_cast<int32_t>(head));
    else
        SetFirstEmpty(head);
}

uint64_t TDiskIOInterface::AllocateNewPages(std::span<const uint8_t> data, uint64_t& newHead) {
    const uint32_t ps = FDisk->PageSize();
    const uint16_t tag = MakePageTag(FTableId, FUsage);
    newHead = 0;
    if (FBlockSize == ps)
        return FDisk->AllocatePages(1, tag, data, FFlags, FTableId);
    uint32_t bytes = GetBestPageRequestSize(FBlockSize, ps);
    uint32_t pages = bytes / ps;
    uint32_t rest = (bytes - FBlockSize) / FBlockSize; // whole spare blocks after the one handed out
    std::vector<uint8_t> buffer(bytes, 0);
    std::copy(data.begin(), data.end(), buffer.begin());
    if (rest > 0)
        PutI32(buffer, static_cast<size_t>(FBlockSize) + kFreeRunCount, static_cast<int32_t>(rest));
    uint64_t address = FDisk->AllocatePages(pages, tag, buffer, FFlags, FTableId);
    if (rest > 0)
        newHead = address + FBlockSize;
    return address;
}

uint64_t TDiskIOInterface::AllocateNewAddress(uint32_t size, std::span<const uint8_t> data) {
    CheckOpen("TDiskIOInterface.AllocateNewAddress");
    if (size > FBlockSize || data.size() > FBlockSize)
        RaiseUdbError(ec::InternalError, "TDiskIOInterface", "TDiskIOInterface.AllocateNewAddress",
                      "Block request sizes < block size");
    std::optional<THeaderLock> lock;
    if (IsGlobal())
        lock.emplace(*FDisk, TLockMode::Write);
    uint64_t head = LoadHead();
    uint64_t result;
    uint64_t newHead;
    if (head != 0) {
        CheckRange(head, FBlockSize, "TDiskIOInterface.AllocateNewAddress");
        std::span<uint8_t> block(FScratch.data(), FBlockSize);
        ReadBlock(head, block);
        uint64_t next = GetU32(block, kFreeRunNext);
        int32_t count = GetI32(block, kFreeRunCount);
        bool clean =
            std::all_of(block.begin(), block.begin() + kFreeRunNext, [](uint8_t b) { return b == 0; });
        uint64_t runEnd = head + static_cast<uint64_t>(count > 0 ? count : 0) * FBlockSize;
        // A free run starts with a zero block that counts itself; its next
        // run lies outside it and inside the file.
        if (!clean || count < 1 || runEnd > FDisk->FileSize() || (next != 0 && next >= head && next < runEnd))
            StoreCorrupt("TDiskIOInterface.AllocateNewAddress", "The FreeRun chain is damaged");
        std::fill(block.begin(), block.end(), 0);
        std::copy(data.begin(), data.end(), block.begin());
        WriteBlock(head, block);
        if (count > 1) {
            std::array<uint8_t, 16> runHeader{};
            PutU32(runHeader, kFreeRunNext, static_cast<uint32_t>(next));
            PutI32(runHeader, kFreeRunCount, count - 1);
            newHead = head + FBlockSize;
            WriteBlockHeader(newHead,
                             std::span<const uint8_t>(runHeader).first(std::min<size_t>(16, FBlockSize)));
        } else {
            newHead = next;
        }
        result = head;
    } else {
        result = AllocateNewPages(data, newHead);
    }
    StoreHead(newHead);
    if (lock)
        lock->Release();
    return result;
}

void TDiskIOInterface::ReleaseBlock(uint64_t address, uint32_t size) {
    CheckOpen("TDiskIOInterface.ReleaseBlock");
    const uint32_t ps = FDisk->PageSize();
    if (size == 0)
        size = FBlockSize;
    if (size >= ps && address % ps == 0 && size % ps == 0) {
        FDisk->ReleasePages(address, size / ps);
        return;
    }
    const uint64_t n = (static_cast<uint64_t>(size) + FBlockSize - 1) / FBlockSize;
    CheckRange(address, n * FBlockSize, "TDiskIOInterface.ReleaseBlock");
    std::optional<THeaderLock> lock;
    if (IsGlobal())
        lock.emplace(*FDisk, TLockMode::Write);
    uint64_t head = LoadHead();
    if (head == address)
        StoreCorrupt("TDiskIOInterface.ReleaseBlock", "The block is already free");
    std::vector<uint8_t> blocks(n * FBlockSize, 0);
    PutU32(blocks, kFreeRunNext, static_cast<uint32_t>(head));
    PutI32(blocks, kFreeRunCount, static_cast<int32_t>(n));
    FDisk->Write(address, blocks, FFlags, FTableId);
    StoreHead(address);
    if (lock)
        lock->Release();
}

uint64_t TDiskIOInterface::CountFreeBlocks() {
    CheckOpen("TDiskIOInterface.CountFreeBlocks");
    std::optional<THeaderLock> lock;
    if (IsGlobal())
        lock.emplace(*FDisk, TLockMode::Read);
    uint64_t run = LoadHead();
    const uint64_t fileSize = FDisk->FileSize();
    const uint64_t maxBlocks = fileSize / FBlockSize;
    uint64_t total = 0;
    uint64_t runs = 0;
    std::array<uint8_t, 16> header{};
    while (run != 0) {
        // More runs or blocks than the file can hold means the chain loops.
        if (++runs > maxBlocks)
            StoreCorrupt("TDiskIOInterface.CountFreeBlocks", "The FreeRun chain is damaged");
        CheckRange(run, FBlockSize, "TDiskIOInterface.CountFreeBlocks");
        ReadBlockHeader(run, std::span<uint8_t>(header).first(std::min<size_t>(16, FBlockSize)));
        int32_t count = GetI32(header, kFreeRunCount);
        if (count < 1 || run + static_cast<uint64_t>(count) * FBlockSize > fileSize)
            StoreCorrupt("TDiskIOInterface.CountFreeBlocks", "The FreeRun chain is damaged");
        total += static_cast<uint64_t>(count);
        if (total > maxBlocks)
            StoreCorrupt("TDiskIOInterface.CountFreeBlocks", "The FreeRun chain is damaged");
        run = GetU32(header, kFreeRunNext);
    }
    if (lock)
        lock->Release();
    return total;
}

void TDiskIOInterface::Empty() {
    CheckOpen("TDiskIOInterface.Empty");
    if (IsGlobal())
        RaiseUdbError(ec::InvalidOperation, "TDiskIOInterface", "TDiskIOInterface.Empty",
                      "A store shared by all tables cannot be emptied");
    FDisk->ReleaseTablePages(FTableId, FUsage);
    SetFirstEmpty(0);
}

void TDiskIOInterface::WriteBlock(uint64_t address, std::span<const uint8_t> data) {
    CheckOpen("TDiskIOInterface.WriteBlock");
    if (data.size() > FBlockSize)
        RaiseUdbError(ec::InternalError, "TDiskIOInterface", "TDiskIOInterface.WriteBlock",
                      "Block request sizes < block size");
    CheckRange(address, data.size(), "TDiskIOInterface.WriteBlock");
    FDisk->Write(address, data, FFlags, FTableId);
}

void TDiskIOInterface::ReadBlock(uint64_t address, std::span<uint8_t> out) {
    CheckOpen("TDiskIOInterface.ReadBlock");
    if (out.size() > FBlockSize)
        RaiseUdbError(ec::InternalError, "TDiskIOInterface", "TDiskIOInterface.ReadBlock",
                      "Block request sizes < block size");
    // The upper end is checked by the file against its size.
    if (address < static_cast<uint64_t>(layout::kInitialPageCount) * FDisk->PageSize())
        StoreCorrupt("TDiskIOInterface.ReadBlock", "The block address is out of range");
    FDisk->Read(address, out, FFlags, FTableId);
}

uint64_t TDiskIOInterface::BlockVersion(uint64_t address) {
    if (!FDisk || !FDisk->IsOpen())
        return 0;
    const uint64_t pageSize = FDisk->PageSize();
    const uint64_t page = address & ~(pageSize - 1);
    if (FBlockSize > pageSize || address + FBlockSize > page + pageSize)
        return 0;
    return FDisk->File().PageVersion(page, FFlags, FTableId);
}

std::span<uint8_t> TDiskIOInterface::ReadBlockByRef(uint64_t address, uint32_t length) {
    CheckOpen("TDiskIOInterface.ReadBlockByRef");
    const uint64_t ps = FDisk->PageSize();
    uint64_t page = address & ~(ps - 1);
    if (length > FBlockSize || address - page + length > ps ||
        address < static_cast<uint64_t>(layout::kInitialPageCount) * ps)
        RaiseUdbError(ec::InternalError, "TDiskIOInterface", "TDiskIOInterface.ReadBlockByRef",
                      "SeekAndReadUdbFileByRef failed to access cache");
    return FDisk->ReadByRef(page, FFlags, FTableId).subspan(address - page, length);
}

void TDiskIOInterface::WriteBlockByRef(uint64_t address, uint32_t) {
    CheckOpen("TDiskIOInterface.WriteBlockByRef");
    const uint64_t ps = FDisk->PageSize();
    FDisk->WriteByRef(address & ~(ps - 1), ps, FFlags);
}

void TDiskIOInterface::WriteBlockHeader(uint64_t address, std::span<const uint8_t> data) {
    WriteBlock(address, data);
}

void TDiskIOInterface::ReadBlockHeader(uint64_t address, std::span<uint8_t> out) {
    ReadBlock(address, out);
}

std::vector<uint64_t> TDiskIOInterface::ListAllocatedFixedBlocks() {
    CheckOpen("TDiskIOInterface.ListAllocatedFixedBlocks");
    return FDisk->ListAllocatedFixedBlocks(FBlockSize, FTableId, FUsage);
}

void TDiskIOInterface::FlushTablePages() {
    if (FDisk)
        FDisk->DropTablePages(FTableId);
}

// ---- TMemoryIOInterface -----------------------------------------------------

void TMemoryIOInterface::Open() {
    if (FBlockSize == 0)
        RaiseUdbError(ec::InternalError, "TMemoryIOInterface", "TMemoryIOInterface.Open",
                      "Unable to open Disk IOInterface - Block size is 0");
    FOpen = true;
}

void TMemoryIOInterface::Close() {
    FBlocks.clear();
    FOpen = false;
}

void TMemoryIOInterface::Empty() {
    FBlocks.clear();
}

uint8_t* TMemoryIOInterface::Find(uint64_t address, const char* notFoundMessage) {
    if (address == 0)
        RaiseUdbError(ec::InternalError, "TMemoryIOInterface", "TMemoryIOInterface.Find",
                      "Unassigned memory pointer");
    auto it = FBlocks.find(address);
    if (it == FBlocks.end())
        RaiseUdbError(ec::InternalError, "TMemoryIOInterface", "TMemoryIOInterface.Find", notFoundMessage);
    return it->second.get();
}

uint64_t TMemoryIOInterface::AllocateNewAddress(uint32_t size, std::span<const uint8_t> data) {
    if (size > FBlockSize || data.size() > FBlockSize)
        RaiseUdbError(ec::InternalError, "TMemoryIOInterface", "TMemoryIOInterface.AllocateNewAddress",
                      "Block request sizes < block size");
    auto block = std::make_unique<uint8_t[]>(FBlockSize);
    std::copy(data.begin(), data.end(), block.get());
    uint64_t address = reinterpret_cast<uintptr_t>(block.get());
    FBlocks.emplace(address, std::move(block));
    return address;
}

void TMemoryIOInterface::ReleaseBlock(uint64_t address, uint32_t) {
    Find(address, "Read page error - block address not found");
    FBlocks.erase(address);
}

void TMemoryIOInterface::WriteBlock(uint64_t address, std::span<const uint8_t> data) {
    if (data.data() == nullptr && !data.empty())
        RaiseUdbError(ec::InternalError, "TMemoryIOInterface", "TMemoryIOInterface.WriteBlock",
                      "Write page error - nil pointer");
    uint8_t* block = Find(address, "Read page error - block address not found");
    if (data.size() > FBlockSize)
        RaiseUdbError(ec::InternalError, "TMemoryIOInterface", "TMemoryIOInterface.WriteBlock",
                      "Block request sizes < block size");
    if (data.data() != block)
        std::memmove(block, data.data(), data.size());
}

void TMemoryIOInterface::WriteBlockByRef(uint64_t address, uint32_t) {
    Find(address, "Read page error - block address not found");
}

void TMemoryIOInterface::ReadBlock(uint64_t address, std::span<uint8_t> out) {
    uint8_t* block = Find(address, "Read page error - block address not found");
    if (out.data() == block)
        RaiseUdbError(ec::InternalError, "TMemoryIOInterface", "TMemoryIOInterface.ReadBlock",
                      "Read page error - buffers equal");
    if (out.size() > FBlockSize)
        RaiseUdbError(ec::InternalError, "TMemoryIOInterface", "TMemoryIOInterface.ReadBlock",
                      "Block request sizes < block size");
    std::memcpy(out.data(), block, out.size());
}

std::span<uint8_t> TMemoryIOInterface::ReadBlockByRef(uint64_t address, uint32_t length) {
    uint8_t* block = Find(address, "Read page error - block address not found");
    return {block, std::min(length, FBlockSize)};
}

void TMemoryIOInterface::WriteBlockHeader(uint64_t address, std::span<const uint8_t> data) {
    if (data.data() == nullptr)
        RaiseUdbError(ec::InternalError, "TMemoryIOInterface", "TMemoryIOInterface.WriteBlockHeader",
                      "Write header error - nil pointer");
    WriteBlock(address, data);
}

void TMemoryIOInterface::ReadBlockHeader(uint64_t address, std::span<uint8_t> out) {
    if (out.data() == nullptr)
        RaiseUdbError(ec::InternalError, "TMemoryIOInterface", "TMemoryIOInterface.ReadBlockHeader",
                      "Read header error - nil pointer");
    ReadBlock(address, out);
}

std::vector<uint64_t> TMemoryIOInterface::ListAllocatedFixedBlocks() {
    std::vector<uint64_t> addresses;
    for (const auto& [address, block] : FBlocks)
        addresses.push_back(address);
    return addresses;
}

bool TMemoryIOInterface::OwnsAddress(uint64_t address) {
    return FBlocks.count(address) != 0;
}

} // namespace udb
