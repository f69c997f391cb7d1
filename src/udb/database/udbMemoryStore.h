// A block store in memory whose addresses are small numbers (counting up
// from one block size), so that they fit the 32-bit addresses that records,
// index entries and table headers hold.
#pragma once

#include "udbIOInterface.h"

#include <map>
#include <vector>

namespace udb {

class TMemoryBlockStore : public TBaseIOInterface {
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
    std::vector<uint8_t>& Find(uint64_t address);

    std::map<uint64_t, std::vector<uint8_t>> FBlocks;
    std::vector<uint64_t> FFree;
    uint64_t FNext = 0;
};

} // namespace udb
