// The page caches of a database file and the record of a transaction's
// appends.
//
// A TCacheMgr holds whole pages keyed by their page address. It does no file
// I/O of its own: the file gives it a routine that fills a page and one that
// writes a page back. Outside a transaction every write goes through to the
// file at once, so cached pages are always clean; inside a transaction writes
// stay in the cache as dirty pages until commit.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace udb {

enum class TPageState : uint8_t { Empty = 0, Clean = 1, Dirty = 2 };

// One cached page: its buffer, its key, the cipher flags it was read with and
// its state.
struct TCachePage {
    uint8_t* Buffer = nullptr;
    uint64_t Address = 0;
    uint32_t TableId = 0;
    uint32_t Flags = 0;
    TPageState State = TPageState::Empty;
    uint64_t UseStamp = 0;
    // Changes whenever the page's content may have changed (read, written,
    // adopted): a reader that kept a copy can tell it is still current.
    uint64_t Version = 0;
    bool DropAfterCommit = false;
    // The list of clean pages, most recently used first: the tail is the
    // page to replace, found without scanning the cache.
    TCachePage* LruPrev = nullptr;
    TCachePage* LruNext = nullptr;
    bool InLru = false;
};

class TCacheMgr {
public:
    // Fills a page from the file for (address, flags, table id).
    using TReadIO =
        std::function<void(uint64_t address, std::span<uint8_t> page, uint32_t flags, uint32_t tableId)>;
    // Writes a page back to the file with the flags it carries.
    using TWriteIO = std::function<void(const TCachePage& page)>;
    // Turns the content of a dirty page kept under one (flags, table id) into
    // the content the same file bytes have under another.
    using TRekeyIO = std::function<void(std::span<uint8_t> page, uint32_t oldFlags, uint32_t oldTableId,
                                        uint32_t newFlags, uint32_t newTableId)>;

    explicit TCacheMgr(std::string name);
    ~TCacheMgr();
    TCacheMgr(const TCacheMgr&) = delete;
    TCacheMgr& operator=(const TCacheMgr&) = delete;

    void SetReadIO(TReadIO io) { FReadIO = std::move(io); }
    void SetWriteIO(TWriteIO io) { FWriteIO = std::move(io); }
    void SetRekeyIO(TRekeyIO io) { FRekeyIO = std::move(io); }

    // Capacity for a file of the given size: a quarter of its pages, at least
    // 50 and at most 1000.
    static size_t CapacityForFile(uint64_t fileSize, uint32_t pageSize);

    // Allocates all pages at once.
    void Open(uint32_t pageSize, size_t capacity);
    void Close();
    bool IsOpen() const { return FPageSize != 0; }
    uint32_t PageSize() const { return FPageSize; }

    // In a transaction writes become dirty; on a shared file clean pages are
    // then kept too (the cache grows instead of replacing them).
    void SetTransaction(bool active, bool sharedFile);
    bool InTransaction() const { return FInTransaction; }

    // Copies bytes out of one page (the range must lie inside one page).
    void Read(uint64_t address, std::span<uint8_t> out, uint32_t flags, uint32_t tableId);
    // Copies bytes into one page, reading the page first unless the whole page
    // is written; writes through outside a transaction.
    void Write(uint64_t address, std::span<const uint8_t> data, uint32_t flags, uint32_t tableId);

    // The cached page itself, without a copy. Valid until the next call on the
    // cache. A caller that changes it must call WriteByRef afterwards.
    std::span<uint8_t> ReadByRef(uint64_t pageAddress, uint32_t flags, uint32_t tableId);
    // Marks a page changed through ReadByRef as written.
    void WriteByRef(uint64_t pageAddress, size_t length);

    // Lookup without I/O or stamping; null when the address is not cached.
    const TCachePage* Find(uint64_t pageAddress) const;
    // The version of a cached page held for this table id, 0 when none.
    uint64_t VersionOf(uint64_t pageAddress, uint32_t tableId) const;
    // Takes a page out of the cache, giving its content and key.
    bool Remove(uint64_t pageAddress, TCachePage& key, std::span<uint8_t> content);
    // Puts a page with the given content and state into the cache.
    void Adopt(uint64_t pageAddress, uint32_t flags, uint32_t tableId, std::span<const uint8_t> content,
               TPageState state);
    // Forgets a clean page (used after the file was written around the cache).
    void Invalidate(uint64_t pageAddress);
    // Forgets every page at or beyond the address.
    void InvalidateFrom(uint64_t address);
    // Forgets the clean pages of a table; dirty ones go after commit.
    void DropTable(uint32_t tableId);
    // Forgets every clean page.
    void DropClean();

    // The dirty pages in address order.
    std::vector<const TCachePage*> DirtyPages() const;
    // After the dirty pages were written: they become clean, or empty when
    // marked to be dropped.
    void CommitDone();
    // Dirty pages become empty.
    void DiscardDirty();

    // Dirty pages held now.
    size_t DirtyCount() const { return FDirty; }
    // In a transaction on a shared file, clean pages are kept only up to this
    // many pages in all; beyond it the least used one is replaced, so that
    // the cache stays bounded however large the transaction.
    void SetKeepLimit(size_t pages) { FKeepLimit = pages; }

    size_t Capacity() const { return FPages.size(); }
    size_t UsedPages() const { return FIndex.size(); }
    uint64_t Hits() const { return FHits; }
    uint64_t Misses() const { return FMisses; }

private:
    TCachePage& Lookup(uint64_t pageAddress, uint32_t flags, uint32_t tableId, bool wholePageWritten);
    TCachePage& TakeSlot();
    void AddPages(size_t count);
    void Forget(TCachePage& page);
    // Keeps the clean-page list in step with a page's state and use.
    void LruUnlink(TCachePage& page);
    void LruPushFront(TCachePage& page);
    void Touch(TCachePage& page);
    void SetState(TCachePage& page, TPageState state);
    void CheckIO(bool needWrite) const;
    void WriteThrough(TCachePage& page);

    std::string FName;
    uint32_t FPageSize = 0;
    std::deque<TCachePage> FPages;
    std::vector<std::unique_ptr<uint8_t[]>> FBuffers;
    std::unordered_map<uint64_t, TCachePage*> FIndex;
    std::vector<TCachePage*> FEmpty;
    TCachePage* FLruHead = nullptr; // most recently used clean page
    TCachePage* FLruTail = nullptr; // least recently used clean page
    uint64_t FCounter = 0;
    size_t FDirty = 0;
    uint64_t FVersions = 0;
    size_t FKeepLimit = ~size_t{0};
    bool FInTransaction = false;
    bool FSharedFile = false;
    uint64_t FHits = 0;
    uint64_t FMisses = 0;
    TReadIO FReadIO;
    TWriteIO FWriteIO;
    TRekeyIO FRekeyIO;
};

// One range appended to the file inside a transaction.
struct TCacheBlock {
    uint64_t Address = 0;
    uint64_t Length = 0;
};

// The appends of a transaction. Inside a transaction the file on disk keeps
// its size; appended pages live as dirty pages in the page caches, and this
// manager keeps the logical end and the list of appended ranges until commit
// (the file is then extended) or rollback (they are forgotten).
class TCacheBlockMgr {
public:
    void Start(uint64_t physicalEnd);
    void End();
    bool Active() const { return FActive; }

    uint64_t PhysicalEnd() const { return FPhysicalEnd; }
    uint64_t LogicalEnd() const { return FLogicalEnd; }
    // Whether a page lies beyond what the file held when the transaction began.
    bool IsAppended(uint64_t address) const { return FActive && address >= FPhysicalEnd; }

    // Records an append of length bytes at the logical end; returns its address.
    uint64_t Append(uint64_t length);
    // Records a write that may reach past the logical end.
    void NoteWrite(uint64_t address, uint64_t length);

    const std::vector<TCacheBlock>& Blocks() const { return FBlocks; }

private:
    bool FActive = false;
    uint64_t FPhysicalEnd = 0;
    uint64_t FLogicalEnd = 0;
    std::vector<TCacheBlock> FBlocks;
};

} // namespace udb
