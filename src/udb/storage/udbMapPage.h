// The page allocation map: a chain of map pages, each describing the pages of
// a stretch of the file with one 16-bit entry per page.
#pragma once

#include "udbHeaders.h"

#include <cstdint>
#include <span>
#include <vector>

namespace udb {

class TUdbFile;

// Usage codes of a page (the low four bits of its map entry).
namespace usage {
constexpr uint16_t System = 1; // fixed pages and table-header blocks
constexpr uint16_t MapPage = 2;
constexpr uint16_t IndexNodes = 8;
constexpr uint16_t Records = 9;
constexpr uint16_t BlobBlocks = 10;
} // namespace usage

// A page tag: (table id shl 4) or usage code.
constexpr uint16_t MakePageTag(uint32_t tableId, uint16_t usageCode) {
    return static_cast<uint16_t>((tableId << 4) | (usageCode & 0xF));
}

constexpr uint16_t kFreeEntryBit = 0x8000;

// One map page, decoded.
struct TMapPage {
    static constexpr size_t kHeaderSize = 20;

    int32_t Ordinal = 0;
    int32_t Next = 0;      // address of the next map page, 0 for the last
    uint16_t FreeHead = 0; // byte offset of the first free entry, 0 when none
    std::vector<uint16_t> Entries;

    static uint32_t EntriesPerPage(uint32_t pageSize) { return (pageSize - kHeaderSize) / 2; }
    static uint16_t EntryOffset(uint32_t index) { return static_cast<uint16_t>(kHeaderSize + 2 * index); }

    std::vector<uint8_t> Encode(uint32_t pageSize) const;
    static TMapPage Decode(std::span<const uint8_t> bytes);

    // Links every free entry into the chain in ascending order (the last one
    // holds 0x8000) and sets the head.
    void RelinkFreeChain();
};

// Reads and changes the map. The caller holds the header lock and writes the
// global header afterwards; map pages are always read and written uncached.
class TMapPageMgr {
public:
    TMapPageMgr(TUdbFile& file, TGlobalHdr& header);

    // Writes the first map page of a new file (entries 0..4 = 1, 5 = 2) and
    // sets the global items 16, 20 and 24.
    void InitializeNewFile();

    // Finds (or appends) n consecutive pages, writes the data there (zero
    // padded to whole pages, with the cipher flags) and tags them.
    uint64_t AllocatePages(uint32_t count, uint16_t pageTag, std::span<const uint8_t> data, uint32_t flags,
                           uint32_t tableId);
    // Frees n pages starting at a page address and zeroes them.
    void ReleasePages(uint64_t address, uint32_t count);
    // Frees every page of a table: those with the exact tag, or (usageCode < 0)
    // every page of the table id.
    void ReleaseTablePages(uint32_t tableId, int usageCode);

    // The page numbers whose entry equals the tag, ascending.
    std::vector<uint64_t> PagesWithTag(uint16_t pageTag);
    uint16_t GetEntry(uint64_t pageNo);

    // Forgets what is remembered of the map chain (after a rollback).
    void Reset() { FChain.clear(); }

private:
    uint32_t PageSize() const;
    uint32_t PerPage() const;
    void LoadChain();
    TMapPage ReadMapPage(uint32_t ordinal);
    void WriteMapPage(uint32_t ordinal, const TMapPage& page);
    std::vector<uint16_t> FreeChain(const TMapPage& page);
    bool FindRun(uint32_t ordinal, uint32_t count, uint64_t& pageNo);
    void CheckTakeable(uint64_t firstPage, uint32_t count);
    void SetEntries(uint64_t firstPage, uint32_t count, uint16_t value);
    void AppendMapPage();
    void AfterMapPageWrite(uint32_t ordinal, bool hadFree, bool hasFree);
    int FindOrdinal(uint64_t address);

    TUdbFile& FFile;
    TGlobalHdr& FHeader;
    std::vector<uint64_t> FChain; // addresses of the map pages known so far, by ordinal
    std::vector<uint8_t> FScratch; // one map page, for reading single entries
};

} // namespace udb
