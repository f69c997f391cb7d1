#include "udbMemoryStore.h"

#include "udbErrors.h"

#include <algorithm>
#include <cstring>

namespace udb {

namespace {
[[noreturn]] void Fail(const char* context, const char* message) {
    RaiseUdbError(ec::InternalError, "TMemoryBlockStore", context, message);
}
} // namespace

void TMemoryBlockStore::Open() {
    if (FBlockSize == 0)
        Fail("TMemoryBlockStore.Open", "Unable to open IOInterface - Block size is 0");
    if (FNext == 0)
        FNext = FBlockSize;
    FOpen = true;
}

void TMemoryBlockStore::Close() {
    FOpen = false;
}

void TMemoryBlockStore::Empty() {
    FBlocks.clear();
    FFree.clear();
    FNext = FBlockSize;
}

std::vector<uint8_t>& TMemoryBlockStore::Find(uint64_t address) {
    auto it = FBlocks.find(address);
    if (it == FBlocks.end())
        Fail("TMemoryBlockStore.Find", "Read page error - block address not found");
    return it->second;
}

uint64_t TMemoryBlockStore::AllocateNewAddress(uint32_t size, std::span<const uint8_t> data) {
    if (size > FBlockSize || data.size() > FBlockSize)
        Fail("TMemoryBlockStore.AllocateNewAddress", "Block request sizes < block size");
    uint64_t address;
    if (!FFree.empty()) {
        address = FFree.back();
        FFree.pop_back();
    } else {
        address = FNext;
        FNext += FBlockSize;
        if (FNext > 0xFFFFFFFFull)
            Fail("TMemoryBlockStore.AllocateNewAddress", "The memory table is full");
    }
    std::vector<uint8_t> block(FBlockSize, 0);
    std::copy(data.begin(), data.end(), block.begin());
    FBlocks[address] = std::move(block);
    return address;
}

void TMemoryBlockStore::ReleaseBlock(uint64_t address, uint32_t) {
    Find(address);
    FBlocks.erase(address);
    FFree.push_back(address);
}

void TMemoryBlockStore::WriteBlock(uint64_t address, std::span<const uint8_t> data) {
    auto& block = Find(address);
    if (data.size() > FBlockSize)
        Fail("TMemoryBlockStore.WriteBlock", "Block request sizes < block size");
    if (data.data() != block.data())
        std::memmove(block.data(), data.data(), data.size());
}

void TMemoryBlockStore::WriteBlockByRef(uint64_t address, uint32_t) {
    Find(address);
}

void TMemoryBlockStore::ReadBlock(uint64_t address, std::span<uint8_t> out) {
    auto& block = Find(address);
    if (out.size() > FBlockSize)
        Fail("TMemoryBlockStore.ReadBlock", "Block request sizes < block size");
    std::memcpy(out.data(), block.data(), out.size());
}

std::span<uint8_t> TMemoryBlockStore::ReadBlockByRef(uint64_t address, uint32_t length) {
    auto& block = Find(address);
    return {block.data(), std::min<size_t>(length, block.size())};
}

void TMemoryBlockStore::WriteBlockHeader(uint64_t address, std::span<const uint8_t> data) {
    WriteBlock(address, data);
}

void TMemoryBlockStore::ReadBlockHeader(uint64_t address, std::span<uint8_t> out) {
    ReadBlock(address, out);
}

std::vector<uint64_t> TMemoryBlockStore::ListAllocatedFixedBlocks() {
    std::vector<uint64_t> addresses;
    for (const auto& [address, block] : FBlocks)
        addresses.push_back(address);
    return addresses;
}

bool TMemoryBlockStore::OwnsAddress(uint64_t address) {
    return FBlocks.count(address) != 0;
}

} // namespace udb
