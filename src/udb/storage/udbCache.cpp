#include "udbCache.h"

#include "udbErrors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace udb {

namespace {

[[noreturn]] void CacheError(std::string_view context, std::string_view message) {
    RaiseUdbError(ec::InternalError, "TCacheMgr", context, message);
}

constexpr size_t kGrowStep = 16;

} // namespace

TCacheMgr::TCacheMgr(std::string name) : FName(std::move(name)) {}

TCacheMgr::~TCacheMgr() = default;

size_t TCacheMgr::CapacityForFile(uint64_t fileSize, uint32_t pageSize) {
    double quarter = std::round(static_cast<double>(fileSize) / pageSize / 4.0);
    return static_cast<size_t>(std::clamp(quarter, 50.0, 1000.0));
}

void TCacheMgr::Open(uint32_t pageSize, size_t capacity) {
    if (pageSize == 0)
        CacheError("TCachePage.Open", "Page size = 0");
    if (IsOpen()) {
        if (pageSize != FPageSize)
            CacheError("TCachePage.Open", "Cannot set page size on opened cache page");
        return;
    }
    FPageSize = pageSize;
    FCounter = 0;
    FHits = FMisses = 0;
    AddPages(std::max<size_t>(capacity, 1));
}

void TCacheMgr::Close() {
    FLruHead = FLruTail = nullptr;
    FIndex.clear();
    FEmpty.clear();
    FPages.clear();
    FBuffers.clear();
    FPageSize = 0;
    FDirty = 0;
    FInTransaction = false;
}

void TCacheMgr::AddPages(size_t count) {
    auto buffer = std::make_unique<uint8_t[]>(count * FPageSize);
    size_t first = FPages.size();
    for (size_t i = 0; i < count; ++i) {
        TCachePage page;
        page.Buffer = buffer.get() + i * FPageSize;
        FPages.push_back(page);
    }
    FBuffers.push_back(std::move(buffer));
    // Pushed in reverse so that the lowest empty page is taken first.
    for (size_t i = FPages.size(); i > first; --i)
        FEmpty.push_back(&FPages[i - 1]);
}

void TCacheMgr::SetTransaction(bool active, bool sharedFile) {
    FInTransaction = active;
    FSharedFile = sharedFile;
}

void TCacheMgr::CheckIO(bool needWrite) const {
    if (!FReadIO)
        RaiseUdbError(ec::InvalidProcedureName, "TCacheMgr", "TCacheMgr." + FName, "ReadIO");
    if (needWrite && !FWriteIO)
        RaiseUdbError(ec::InvalidProcedureName, "TCacheMgr", "TCacheMgr." + FName, "WriteIO");
}

TCachePage& TCacheMgr::TakeSlot() {
    if (!FEmpty.empty()) {
        TCachePage* page = FEmpty.back();
        FEmpty.pop_back();
        return *page;
    }
    // On a shared file a transaction keeps every page it has seen, so that
    // what it read stays what it reads until commit.
    if ((!(FInTransaction && FSharedFile) || FIndex.size() >= FKeepLimit) && FLruTail) {
        TCachePage* victim = FLruTail; // the clean page used least recently
        FIndex.erase(victim->Address);
        SetState(*victim, TPageState::Empty);
        return *victim;
    }
    AddPages(kGrowStep);
    TCachePage* page = FEmpty.back();
    FEmpty.pop_back();
    return *page;
}

void TCacheMgr::LruUnlink(TCachePage& page) {
    if (!page.InLru)
        return;
    (page.LruPrev ? page.LruPrev->LruNext : FLruHead) = page.LruNext;
    (page.LruNext ? page.LruNext->LruPrev : FLruTail) = page.LruPrev;
    page.LruPrev = page.LruNext = nullptr;
    page.InLru = false;
}

void TCacheMgr::LruPushFront(TCachePage& page) {
    page.LruPrev = nullptr;
    page.LruNext = FLruHead;
    (FLruHead ? FLruHead->LruPrev : FLruTail) = &page;
    FLruHead = &page;
    page.InLru = true;
}

void TCacheMgr::Touch(TCachePage& page) {
    page.UseStamp = ++FCounter;
    if (page.InLru && FLruHead != &page) {
        LruUnlink(page);
        LruPushFront(page);
    }
}

void TCacheMgr::SetState(TCachePage& page, TPageState state) {
    if (page.State == TPageState::Dirty && state != TPageState::Dirty)
        --FDirty;
    else if (page.State != TPageState::Dirty && state == TPageState::Dirty)
        ++FDirty;
    page.State = state;
    if (state == TPageState::Clean) {
        if (!page.InLru)
            LruPushFront(page);
    } else {
        LruUnlink(page);
    }
}

void TCacheMgr::Forget(TCachePage& page) {
    FIndex.erase(page.Address);
    SetState(page, TPageState::Empty);
    page.DropAfterCommit = false;
    FEmpty.push_back(&page);
}

TCachePage& TCacheMgr::Lookup(uint64_t pageAddress, uint32_t flags, uint32_t tableId, bool wholePageWritten) {
    if (!IsOpen())
        CacheError("TCacheMgr.ReadCacheByRef", "ReadCacheByRef failed");
    auto it = FIndex.find(pageAddress);
    if (it != FIndex.end()) {
        TCachePage& page = *it->second;
        if (page.Address != pageAddress)
            CacheError("TCacheMgr.Lookup", "Cache hash incorrect " + std::to_string(page.Address) + " " +
                                               std::to_string(pageAddress));
        Touch(page);
        if (page.TableId == tableId && page.Flags == flags) {
            ++FHits;
            return page;
        }
        if (page.State == TPageState::Dirty) {
            // A changed page asked for under another key: its bytes are what
            // the file will hold, seen through the other key.
            if (!FRekeyIO)
                RaiseUdbError(ec::InvalidProcedureName, "TCacheMgr", "TCacheMgr." + FName, "ReadIO");
            FRekeyIO({page.Buffer, FPageSize}, page.Flags, page.TableId, flags, tableId);
            page.Flags = flags;
            page.TableId = tableId;
            page.Version = ++FVersions;
            ++FHits;
            return page;
        }
        // A clean page of another table or cipher: read it again.
        ++FMisses;
        if (!wholePageWritten) {
            try {
                FReadIO(pageAddress, {page.Buffer, FPageSize}, flags, tableId);
            } catch (...) {
                Forget(page);
                throw;
            }
        }
        page.Flags = flags;
        page.TableId = tableId;
        page.Version = ++FVersions;
        return page;
    }
    ++FMisses;
    TCachePage& page = TakeSlot();
    if (!wholePageWritten) {
        try {
            FReadIO(pageAddress, {page.Buffer, FPageSize}, flags, tableId);
        } catch (...) {
            SetState(page, TPageState::Empty);
            FEmpty.push_back(&page);
            throw;
        }
    }
    page.Address = pageAddress;
    page.TableId = tableId;
    page.Flags = flags;
    page.DropAfterCommit = false;
    page.UseStamp = ++FCounter;
    page.Version = ++FVersions;
    SetState(page, TPageState::Clean);
    FIndex.emplace(pageAddress, &page);
    return page;
}

void TCacheMgr::Read(uint64_t address, std::span<uint8_t> out, uint32_t flags, uint32_t tableId) {
    CheckIO(false);
    uint64_t pageAddress = address & ~static_cast<uint64_t>(FPageSize - 1);
    size_t offset = static_cast<size_t>(address - pageAddress);
    if (offset + out.size() > FPageSize)
        CacheError("TCacheMgr.Read", "ReadCacheByRef failed");
    TCachePage& page = Lookup(pageAddress, flags, tableId, false);
    std::memcpy(out.data(), page.Buffer + offset, out.size());
}

void TCacheMgr::WriteThrough(TCachePage& page) {
    try {
        FWriteIO(page);
    } catch (...) {
        // The page no longer matches the file: forget it rather than keep a
        // copy that was never written.
        Forget(page);
        throw;
    }
}

void TCacheMgr::Write(uint64_t address, std::span<const uint8_t> data, uint32_t flags, uint32_t tableId) {
    CheckIO(true);
    uint64_t pageAddress = address & ~static_cast<uint64_t>(FPageSize - 1);
    size_t offset = static_cast<size_t>(address - pageAddress);
    if (offset + data.size() > FPageSize)
        CacheError("TCacheMgr.Write", "WriteCacheByRef - error in write size");
    bool whole = offset == 0 && data.size() == FPageSize;
    TCachePage& page = Lookup(pageAddress, flags, tableId, whole);
    std::memcpy(page.Buffer + offset, data.data(), data.size());
    page.Version = ++FVersions;
    if (FInTransaction) {
        SetState(page, TPageState::Dirty);
        return;
    }
    WriteThrough(page);
}

std::span<uint8_t> TCacheMgr::ReadByRef(uint64_t pageAddress, uint32_t flags, uint32_t tableId) {
    CheckIO(false);
    if ((pageAddress & (FPageSize - 1)) != 0)
        CacheError("TCacheMgr.ReadCacheByRef", "ReadCacheByRef failed");
    TCachePage& page = Lookup(pageAddress, flags, tableId, false);
    return {page.Buffer, FPageSize};
}

void TCacheMgr::WriteByRef(uint64_t pageAddress, size_t length) {
    CheckIO(true);
    if (length != FPageSize)
        CacheError("TCacheMgr.WriteCacheByRef", "WriteCacheByRef - error in write size");
    auto it = FIndex.find(pageAddress);
    if (it == FIndex.end())
        CacheError("TCacheMgr.WriteCacheByRef", "WriteCacheByRef - page not found");
    TCachePage& page = *it->second;
    Touch(page);
    page.Version = ++FVersions;
    if (FInTransaction) {
        SetState(page, TPageState::Dirty);
        return;
    }
    WriteThrough(page);
}

uint64_t TCacheMgr::VersionOf(uint64_t pageAddress, uint32_t tableId) const {
    auto it = FIndex.find(pageAddress);
    if (it == FIndex.end() || it->second->State == TPageState::Empty || it->second->TableId != tableId)
        return 0;
    return it->second->Version;
}

const TCachePage* TCacheMgr::Find(uint64_t pageAddress) const {
    auto it = FIndex.find(pageAddress);
    return it == FIndex.end() ? nullptr : it->second;
}

bool TCacheMgr::Remove(uint64_t pageAddress, TCachePage& key, std::span<uint8_t> content) {
    auto it = FIndex.find(pageAddress);
    if (it == FIndex.end())
        return false;
    TCachePage& page = *it->second;
    key = page;
    key.Buffer = nullptr;
    std::memcpy(content.data(), page.Buffer, std::min<size_t>(content.size(), FPageSize));
    Forget(page);
    return true;
}

void TCacheMgr::Adopt(uint64_t pageAddress, uint32_t flags, uint32_t tableId,
                      std::span<const uint8_t> content, TPageState state) {
    auto it = FIndex.find(pageAddress);
    TCachePage* page;
    if (it != FIndex.end()) {
        page = it->second;
    } else {
        page = &TakeSlot();
        page->Address = pageAddress;
        page->DropAfterCommit = false;
        FIndex.emplace(pageAddress, page);
    }
    std::memcpy(page->Buffer, content.data(), std::min<size_t>(content.size(), FPageSize));
    page->TableId = tableId;
    page->Flags = flags;
    page->UseStamp = ++FCounter;
    page->Version = ++FVersions;
    SetState(*page, state);
    Touch(*page);
}

void TCacheMgr::Invalidate(uint64_t pageAddress) {
    auto it = FIndex.find(pageAddress);
    if (it != FIndex.end() && it->second->State != TPageState::Dirty)
        Forget(*it->second);
}

void TCacheMgr::InvalidateFrom(uint64_t address) {
    for (auto& page : FPages)
        if (page.State != TPageState::Empty && page.Address >= address)
            Forget(page);
}

void TCacheMgr::DropTable(uint32_t tableId) {
    for (auto& page : FPages) {
        if (page.State == TPageState::Empty || page.TableId != tableId)
            continue;
        if (page.State == TPageState::Dirty)
            page.DropAfterCommit = true;
        else
            Forget(page);
    }
}

void TCacheMgr::DropClean() {
    for (auto& page : FPages)
        if (page.State == TPageState::Clean)
            Forget(page);
}

std::vector<const TCachePage*> TCacheMgr::DirtyPages() const {
    std::vector<const TCachePage*> dirty;
    for (const auto& page : FPages)
        if (page.State == TPageState::Dirty)
            dirty.push_back(&page);
    std::sort(dirty.begin(), dirty.end(),
              [](const TCachePage* a, const TCachePage* b) { return a->Address < b->Address; });
    return dirty;
}

void TCacheMgr::CommitDone() {
    std::vector<TCachePage*> cleaned;
    for (auto& page : FPages) {
        if (page.State != TPageState::Dirty)
            continue;
        if (page.DropAfterCommit) {
            Forget(page);
        } else {
            page.State = TPageState::Clean;
            --FDirty;
            cleaned.push_back(&page);
        }
    }
    // The committed pages join the clean list at the places their last use
    // gives them, so replacement stays in order of use.
    std::sort(cleaned.begin(), cleaned.end(),
              [](const TCachePage* a, const TCachePage* b) { return a->UseStamp > b->UseStamp; });
    TCachePage* at = FLruHead;
    for (TCachePage* page : cleaned) {
        while (at && at->UseStamp > page->UseStamp)
            at = at->LruNext;
        if (!at) {
            page->LruNext = nullptr;
            page->LruPrev = FLruTail;
            (FLruTail ? FLruTail->LruNext : FLruHead) = page;
            FLruTail = page;
        } else {
            page->LruNext = at;
            page->LruPrev = at->LruPrev;
            (at->LruPrev ? at->LruPrev->LruNext : FLruHead) = page;
            at->LruPrev = page;
        }
        page->InLru = true;
    }
}

void TCacheMgr::DiscardDirty() {
    for (auto& page : FPages)
        if (page.State == TPageState::Dirty)
            Forget(page);
}

void TCacheBlockMgr::Start(uint64_t physicalEnd) {
    FActive = true;
    FPhysicalEnd = physicalEnd;
    FLogicalEnd = physicalEnd;
    FBlocks.clear();
}

void TCacheBlockMgr::End() {
    FActive = false;
    FBlocks.clear();
}

uint64_t TCacheBlockMgr::Append(uint64_t length) {
    uint64_t address = FLogicalEnd;
    FBlocks.push_back({address, length});
    FLogicalEnd += length;
    return address;
}

void TCacheBlockMgr::NoteWrite(uint64_t address, uint64_t length) {
    if (address + length <= FLogicalEnd)
        return;
    uint64_t start = std::max(address, FLogicalEnd);
    FBlocks.push_back({start, address + length - start});
    FLogicalEnd = address + length;
}

} // namespace udb
