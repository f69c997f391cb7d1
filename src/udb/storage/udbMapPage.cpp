#include "udbMapPage.h"

#include "udbEndian.h"
#include "udbErrors.h"
#include "udbFile.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace udb {

namespace {

constexpr const char* kCaller = "TMapPageMgr";
constexpr uint64_t kMaxFileSize = 0x7FFFFFFF;

[[noreturn]] void MapError(std::string_view context, std::string_view message) {
    RaiseUdbError(ec::InternalError, kCaller, context, message);
}

// The map as read from disk is damaged.
[[noreturn]] void MapDamage(std::string_view context, std::string_view message, uint64_t address = kNoAddress) {
    RaiseDataCorruption(kCaller, context, message, address);
}

} // namespace

std::vector<uint8_t> TMapPage::Encode(uint32_t pageSize) const {
    std::vector<uint8_t> bytes(pageSize, 0);
    PutI32(bytes, 0, Ordinal);
    PutI32(bytes, 4, Next);
    PutU16(bytes, 8, FreeHead);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(bytes.data() + kHeaderSize, Entries.data(),
                    std::min(Entries.size() * 2, bytes.size() - kHeaderSize));
    } else {
        for (size_t i = 0; i < Entries.size(); ++i)
            PutU16(bytes, kHeaderSize + 2 * i, Entries[i]);
    }
    return bytes;
}

TMapPage TMapPage::Decode(std::span<const uint8_t> bytes) {
    TMapPage page;
    page.Ordinal = GetI32(bytes, 0);
    page.Next = GetI32(bytes, 4);
    page.FreeHead = GetU16(bytes, 8);
    page.Entries.resize((bytes.size() - kHeaderSize) / 2);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(page.Entries.data(), bytes.data() + kHeaderSize, page.Entries.size() * 2);
    } else {
        for (size_t i = 0; i < page.Entries.size(); ++i)
            page.Entries[i] = GetU16(bytes, kHeaderSize + 2 * i);
    }
    return page;
}

void TMapPage::RelinkFreeChain() {
    uint16_t* previous = nullptr;
    FreeHead = 0;
    for (uint32_t i = 0; i < Entries.size(); ++i) {
        if (!(Entries[i] & kFreeEntryBit))
            continue;
        uint16_t offset = EntryOffset(i);
        if (previous)
            *previous = static_cast<uint16_t>(kFreeEntryBit | offset);
        else
            FreeHead = offset;
        previous = &Entries[i];
    }
    if (previous)
        *previous = kFreeEntryBit;
}

TMapPageMgr::TMapPageMgr(TUdbFile& file, TGlobalHdr& header) : FFile(file), FHeader(header) {}

uint32_t TMapPageMgr::PageSize() const {
    return FFile.PageSize();
}
uint32_t TMapPageMgr::PerPage() const {
    return TMapPage::EntriesPerPage(FFile.PageSize());
}

void TMapPageMgr::InitializeNewFile() {
    const uint32_t ps = PageSize();
    TMapPage page;
    page.Entries.assign(PerPage(), 0);
    for (uint32_t i = 0; i < layout::kFirstMapPageNo; ++i)
        page.Entries[i] = usage::System;
    page.Entries[layout::kFirstMapPageNo] = usage::MapPage;
    uint64_t address = static_cast<uint64_t>(layout::kFirstMapPageNo) * ps;
    FFile.Write(address, page.Encode(ps), 0, 0);
    FHeader.SetItem(gh::FirstMapPage, static_cast<int32_t>(address));
    FHeader.SetItem(gh::FirstFreeMapPage, static_cast<int32_t>(address));
    FHeader.SetItem(gh::MapPageCount, 1);
    FChain.assign(1, address);
}

void TMapPageMgr::LoadChain() {
    const uint32_t ps = PageSize();
    int32_t count = FHeader.GetItem(gh::MapPageCount);
    int32_t first = FHeader.GetItem(gh::FirstMapPage);
    uint64_t fileSize = FFile.Size();
    if (count < 1 || static_cast<uint64_t>(count) > fileSize / ps)
        MapDamage("TMapPageMgr.LoadChain", "Map Page pageno invalid");
    if (!FChain.empty() && FChain.front() != static_cast<uint64_t>(static_cast<uint32_t>(first)))
        FChain.clear();
    if (FChain.size() > static_cast<size_t>(count))
        FChain.resize(static_cast<size_t>(count));
    std::vector<uint8_t> bytes(ps);
    while (FChain.size() < static_cast<size_t>(count)) {
        uint64_t address;
        if (FChain.empty()) {
            if (first == 0)
                MapDamage("TMapPageMgr.LoadChain", "Illegal map page address");
            address = static_cast<uint32_t>(first);
        } else {
            FFile.Read(FChain.back(), bytes, 0, 0);
            int32_t next = GetI32(bytes, 4);
            if (next == 0)
                MapDamage("TMapPageMgr.LoadChain", "Illegal map page address");
            address = static_cast<uint32_t>(next);
        }
        if (address % ps != 0 || address + ps > fileSize || address < ps ||
            std::find(FChain.begin(), FChain.end(), address) != FChain.end())
            MapDamage("TMapPageMgr.LoadChain", "Map Page address invalid");
        FFile.Read(address, bytes, 0, 0);
        if (GetI32(bytes, 0) != static_cast<int32_t>(FChain.size()))
            MapDamage("TMapPageMgr.LoadChain", "Map Page pageno invalid");
        FChain.push_back(address);
    }
}

TMapPage TMapPageMgr::ReadMapPage(uint32_t ordinal) {
    if (ordinal >= FChain.size())
        MapDamage("TMapPageMgr.ReadMapPage", "Map Page pageno invalid");
    std::vector<uint8_t> bytes(PageSize());
    FFile.Read(FChain[ordinal], bytes, 0, 0);
    TMapPage page = TMapPage::Decode(bytes);
    if (page.Ordinal != static_cast<int32_t>(ordinal))
        MapDamage("TMapPageMgr.ReadMapPage", "Map Page pageno invalid");
    return page;
}

void TMapPageMgr::WriteMapPage(uint32_t ordinal, const TMapPage& page) {
    FFile.Write(FChain[ordinal], page.Encode(PageSize()), 0, 0);
}

std::vector<uint16_t> TMapPageMgr::FreeChain(const TMapPage& page) {
    // The chain must start inside the entry area and climb strictly, so a
    // damaged chain can neither loop nor point outside the page.
    std::vector<uint16_t> offsets;
    const uint32_t ps = PageSize();
    if (page.FreeHead == 0)
        return offsets;
    if (page.FreeHead < 8 || page.FreeHead >= ps)
        MapDamage("TMapPageMgr.FindFreeRun", "Empty segment found is invalid");
    uint32_t offset = page.FreeHead;
    uint32_t last = 0;
    while (offset != 0) {
        if (offset < TMapPage::kHeaderSize || offset % 2 != 0 || offset > ps - 2 || offset <= last)
            MapDamage("TMapPageMgr.FindFreeRun", "Empty segment found is invalid");
        uint32_t index = (offset - TMapPage::kHeaderSize) / 2;
        if (index >= page.Entries.size())
            MapDamage("TMapPageMgr.FindFreeRun", "Empty segment found is invalid");
        uint16_t entry = page.Entries[index];
        if (!(entry & kFreeEntryBit))
            MapDamage("TMapPageMgr.FindFreeRun", "Empty segment found is invalid");
        offsets.push_back(static_cast<uint16_t>(offset));
        last = offset;
        offset = entry & 0x7FFF;
    }
    return offsets;
}

bool TMapPageMgr::FindRun(uint32_t ordinal, uint32_t count, uint64_t& pageNo) {
    TMapPage page = ReadMapPage(ordinal);
    std::vector<uint16_t> chain = FreeChain(page);
    size_t runStart = 0;
    for (size_t i = 0; i < chain.size(); ++i) {
        if (i > 0 && chain[i] != chain[i - 1] + 2)
            runStart = i;
        if (i - runStart + 1 == count) {
            uint32_t index = (chain[runStart] - TMapPage::kHeaderSize) / 2;
            pageNo = static_cast<uint64_t>(ordinal) * PerPage() + index;
            return true;
        }
    }
    return false;
}

int TMapPageMgr::FindOrdinal(uint64_t address) {
    auto it = std::find(FChain.begin(), FChain.end(), address);
    return it == FChain.end() ? -1 : static_cast<int>(it - FChain.begin());
}

void TMapPageMgr::AfterMapPageWrite(uint32_t ordinal, bool hadFree, bool hasFree) {
    if (hadFree && !hasFree) {
        int32_t firstWithFree = 0;
        for (uint32_t i = 0; i < FChain.size(); ++i) {
            if (ReadMapPage(i).FreeHead != 0) {
                firstWithFree = static_cast<int32_t>(FChain[i]);
                break;
            }
        }
        FHeader.SetItem(gh::FirstFreeMapPage, firstWithFree);
    } else if (hasFree && FHeader.GetItem(gh::FirstFreeMapPage) == 0) {
        FHeader.SetItem(gh::FirstFreeMapPage, static_cast<int32_t>(FChain[ordinal]));
    }
}

void TMapPageMgr::AppendMapPage() {
    const uint32_t ps = PageSize();
    uint64_t end = FFile.Size();
    uint64_t address = (end + ps - 1) / ps * ps;
    if (address + ps > kMaxFileSize)
        RaiseUdbError(ec::FileSizeLimit, kCaller, "TMapPageMgr.AppendMapPage");
    uint32_t ordinal = static_cast<uint32_t>(FChain.size());
    TMapPage page;
    page.Ordinal = static_cast<int32_t>(ordinal);
    page.Entries.assign(PerPage(), 0);
    FFile.Write(address, page.Encode(ps), 0, 0);
    TMapPage previous = ReadMapPage(ordinal - 1);
    previous.Next = static_cast<int32_t>(address);
    WriteMapPage(ordinal - 1, previous);
    FChain.push_back(address);
    FHeader.SetItem(gh::MapPageCount, static_cast<int32_t>(FChain.size()));
    SetEntries(address / ps, 1, usage::MapPage);
}

void TMapPageMgr::CheckTakeable(uint64_t firstPage, uint32_t count) {
    // Checked before any data is written, so a damaged map never leads to a
    // write over a page that belongs to someone.
    const uint32_t per = PerPage();
    for (uint64_t p = firstPage; p < firstPage + count;) {
        uint64_t ordinal = p / per;
        if (ordinal >= FChain.size())
            return; // described by a map page still to be made
        TMapPage page = ReadMapPage(static_cast<uint32_t>(ordinal));
        for (; p < firstPage + count && p / per == ordinal; ++p) {
            uint16_t entry = page.Entries[p % per];
            if (entry != 0 && !(entry & kFreeEntryBit))
                MapError("TMapPageMgr.SetMapFlags", "Error in setting map flags - mapping corrupted");
        }
    }
}

void TMapPageMgr::SetEntries(uint64_t firstPage, uint32_t count, uint16_t value) {
    const uint32_t per = PerPage();
    uint64_t pageNo = firstPage;
    uint32_t remaining = count;
    while (remaining > 0) {
        uint64_t ordinal = pageNo / per;
        uint32_t index = static_cast<uint32_t>(pageNo % per);
        uint32_t n = std::min(remaining, per - index);
        if (ordinal > FChain.size())
            MapError("TMapPageMgr.SetMapFlags", "Error in setting map flags - mapping corrupted");
        if (ordinal == FChain.size())
            AppendMapPage();
        TMapPage page = ReadMapPage(static_cast<uint32_t>(ordinal));
        FreeChain(page); // refuses a damaged chain before it is rewritten
        bool hadFree = page.FreeHead != 0;
        for (uint32_t i = index; i < index + n; ++i) {
            uint16_t entry = page.Entries[i];
            // Only free pages and pages beyond the end may be taken.
            if (entry != 0 && !(entry & kFreeEntryBit))
                MapError("TMapPageMgr.SetMapFlags", "Error in setting map flags - mapping corrupted");
            page.Entries[i] = value;
        }
        page.RelinkFreeChain();
        WriteMapPage(static_cast<uint32_t>(ordinal), page);
        AfterMapPageWrite(static_cast<uint32_t>(ordinal), hadFree, page.FreeHead != 0);
        pageNo += n;
        remaining -= n;
    }
}

uint64_t TMapPageMgr::AllocatePages(uint32_t count, uint16_t pageTag, std::span<const uint8_t> data,
                                    uint32_t flags, uint32_t tableId) {
    const uint32_t ps = PageSize();
    if (count == 0 || pageTag == 0 || (pageTag & kFreeEntryBit) ||
        data.size() > static_cast<uint64_t>(count) * ps)
        MapError("TMapPageMgr.AllocatePages", "Error in setting map flags - mapping corrupted");
    LoadChain();
    uint64_t pageNo = 0;
    bool found = false;
    int32_t hint = FHeader.GetItem(gh::FirstFreeMapPage);
    // A hint of 0 says that no map page has free entries.
    if (hint != 0) {
        int hinted = FindOrdinal(static_cast<uint32_t>(hint));
        if (hinted < 0) // the global header read from disk names no map page
            MapDamage("TMapPageMgr.AllocatePages", "Map Page address invalid", static_cast<uint32_t>(hint));
        found = FindRun(static_cast<uint32_t>(hinted), count, pageNo);
        for (uint32_t ordinal = 0; !found && ordinal < FChain.size(); ++ordinal)
            if (static_cast<int>(ordinal) != hinted)
                found = FindRun(ordinal, count, pageNo);
    }
    uint64_t fileSize = FFile.Size();
    uint64_t address;
    if (found) {
        address = pageNo * ps;
        if (address + static_cast<uint64_t>(count) * ps > fileSize)
            RaiseDataCorruption(kCaller, "TMapPageMgr.AllocatePages",
                          "A free map entry points past the end of the file");
    } else {
        address = (fileSize + ps - 1) / ps * ps;
        if (address + static_cast<uint64_t>(count) * ps > kMaxFileSize)
            RaiseUdbError(ec::FileSizeLimit, kCaller, "TMapPageMgr.AllocatePages");
    }
    CheckTakeable(address / ps, count);
    std::vector<uint8_t> pages(static_cast<size_t>(count) * ps, 0);
    std::copy(data.begin(), data.end(), pages.begin());
    FFile.Write(address, pages, flags, tableId);
    SetEntries(address / ps, count, pageTag);
    return address;
}

void TMapPageMgr::ReleasePages(uint64_t address, uint32_t count) {
    const uint32_t ps = PageSize();
    LoadChain();
    uint64_t firstPage = address / ps;
    if (count == 0 || address % ps != 0 || firstPage < layout::kInitialPageCount ||
        address + static_cast<uint64_t>(count) * ps > FFile.Size())
        MapError("TMapPageMgr.ReleasePages", "Map Page address invalid");
    const uint32_t per = PerPage();
    // Check every entry first, so a bad request changes nothing.
    for (uint64_t p = firstPage; p < firstPage + count;) {
        uint64_t ordinal = p / per;
        if (ordinal >= FChain.size())
            MapError("TMapPageMgr.ReleasePages", "Map Page pageno invalid");
        TMapPage page = ReadMapPage(static_cast<uint32_t>(ordinal));
        for (; p < firstPage + count && p / per == ordinal; ++p) {
            uint16_t entry = page.Entries[p % per];
            if (entry == 0 || (entry & kFreeEntryBit) || (entry & 0xF) == usage::MapPage)
                MapError("TMapPageMgr.ReleasePages", "Error in setting map flags - mapping corrupted");
        }
    }
    std::vector<uint8_t> zeros(static_cast<size_t>(count) * ps, 0);
    FFile.Write(address, zeros, 0, 0);
    for (uint64_t p = firstPage; p < firstPage + count;) {
        uint32_t ordinal = static_cast<uint32_t>(p / per);
        TMapPage page = ReadMapPage(ordinal);
        bool hadFree = page.FreeHead != 0;
        for (; p < firstPage + count && p / per == ordinal; ++p)
            page.Entries[p % per] = kFreeEntryBit;
        page.RelinkFreeChain();
        WriteMapPage(ordinal, page);
        AfterMapPageWrite(ordinal, hadFree, page.FreeHead != 0);
    }
}

void TMapPageMgr::ReleaseTablePages(uint32_t tableId, int usageCode) {
    if (tableId == 0)
        RaiseUdbError(ec::InvalidOperation, kCaller, "TMapPageMgr.ReleaseTablePages",
                      "The pages of table id 0 cannot be released");
    const uint32_t ps = PageSize();
    const uint32_t per = PerPage();
    LoadChain();
    const uint64_t filePages = FFile.Size() / ps;
    uint16_t tag = MakePageTag(tableId, static_cast<uint16_t>(usageCode < 0 ? 0 : usageCode));
    // First find every page, so that a map naming pages beyond the end of the
    // file is refused before anything changes.
    std::vector<std::pair<uint32_t, TMapPage>> changedPages;
    std::vector<uint64_t> freed;
    for (uint32_t ordinal = 0; ordinal < FChain.size(); ++ordinal) {
        TMapPage page = ReadMapPage(ordinal);
        bool changed = false;
        for (uint32_t i = 0; i < page.Entries.size(); ++i) {
            uint16_t entry = page.Entries[i];
            if (entry == 0 || (entry & kFreeEntryBit))
                continue;
            bool match = usageCode < 0 ? (entry >> 4) == tableId : entry == tag;
            if (!match || (entry & 0xF) == usage::MapPage)
                continue;
            uint64_t pageNo = static_cast<uint64_t>(ordinal) * per + i;
            if (pageNo >= filePages || pageNo < layout::kInitialPageCount)
                RaiseDataCorruption(kCaller, "TMapPageMgr.ReleaseTablePages",
                              "A map entry points past the end of the file");
            page.Entries[i] = kFreeEntryBit;
            freed.push_back(pageNo);
            changed = true;
        }
        if (changed)
            changedPages.emplace_back(ordinal, std::move(page));
    }
    FFile.DropTablePages(tableId);
    // Zero the freed pages, one write per run of consecutive pages.
    for (size_t i = 0; i < freed.size();) {
        size_t j = i + 1;
        while (j < freed.size() && freed[j] == freed[j - 1] + 1)
            ++j;
        std::vector<uint8_t> zeros((j - i) * ps, 0);
        FFile.Write(freed[i] * ps, zeros, 0, 0);
        i = j;
    }
    for (auto& [ordinal, page] : changedPages) {
        page.RelinkFreeChain();
        WriteMapPage(ordinal, page);
    }
    if (!changedPages.empty())
        FHeader.SetItem(gh::FirstFreeMapPage, static_cast<int32_t>(FChain[changedPages.front().first]));
}

std::vector<uint64_t> TMapPageMgr::PagesWithTag(uint16_t pageTag) {
    LoadChain();
    std::vector<uint64_t> pages;
    const uint32_t per = PerPage();
    for (uint32_t ordinal = 0; ordinal < FChain.size(); ++ordinal) {
        TMapPage page = ReadMapPage(ordinal);
        for (uint32_t i = 0; i < page.Entries.size(); ++i)
            if (page.Entries[i] == pageTag)
                pages.push_back(static_cast<uint64_t>(ordinal) * per + i);
    }
    return pages;
}

uint16_t TMapPageMgr::GetEntry(uint64_t pageNo) {
    LoadChain();
    uint64_t ordinal = pageNo / PerPage();
    if (ordinal >= FChain.size())
        return 0;
    // One entry is looked up far more often than a page is changed: read the
    // page into a buffer kept for it and take the entry, without decoding
    // every entry of the page.
    FScratch.resize(PageSize());
    FFile.Read(FChain[ordinal], FScratch, 0, 0);
    if (GetI32(FScratch, 0) != static_cast<int32_t>(ordinal))
        MapDamage("TMapPageMgr.ReadMapPage", "Map Page pageno invalid");
    return GetU16(FScratch, TMapPage::EntryOffset(static_cast<uint32_t>(pageNo % PerPage())));
}

} // namespace udb
