// One database file: positioned reads and writes of any byte range, through
// the page caches and the page ciphers, with transactions that keep every
// change in memory until commit.
#pragma once

#include "udbCache.h"
#include "udbCrypt.h"
#include "udbJournal.h"
#include "udbOsFile.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

namespace udb {

// The bytes of one page as they go to the file at commit.
// Dirty pages a transaction may hold before they are written into the file
// early (16 MB of 4 KB pages).
constexpr size_t kSpillPages = 4096;

struct TPendingPage {
    uint64_t Address = 0;
    std::vector<uint8_t> Bytes;
};

class TUdbFile {
public:
    // Table ids above this are logged as invalid (the call goes on).
    static constexpr uint32_t kMaxTableId = 2048;

    explicit TUdbFile(TFileSystem& fileSystem = TFileSystem::Default());
    ~TUdbFile();
    TUdbFile(const TUdbFile&) = delete;
    TUdbFile& operator=(const TUdbFile&) = delete;

    void SetPageSize(uint32_t pageSize);
    uint32_t PageSize() const { return FPageSize; }
    void SetWriteAllowed(bool allowed) { FWriteAllowed = allowed; }
    bool WriteAllowed() const { return FWriteAllowed; }
    // Exclusive: no other handle may open the file meanwhile.
    void SetExclusive(bool exclusive) { FExclusive = exclusive; }
    bool Exclusive() const { return FExclusive; }
    void SetCaching(bool on);
    bool Caching() const { return FCaching; }
    // Commits go through the rollback journal unless this is switched off
    // (measurements only: without it an interrupted commit damages the file).
    void SetJournaling(bool on) { FJournaling = on; }
    bool Journaling() const { return FJournaling; }
    // Attempts and wait for the journal lock (as for table locks).
    void SetJournalLockRetry(uint32_t maximum, uint32_t intervalMs);

    // Keys: the weak key must be set before opening; the strong key when a
    // table with strong encryption is used.
    void SetWeakKey(std::span<const uint8_t> key);
    void SetStrongKey(std::span<const uint8_t> key);

    // Opens an existing file (read-write when writing is allowed).
    void Open(const std::string& fileName);
    // Creates the file, or truncates it when it exists and overwrite is set,
    // and opens it read-write.
    void Create(const std::string& fileName, bool overwrite);
    void Close();
    bool IsOpen() const { return FFile != nullptr; }
    const std::string& FileName() const { return FFileName; }

    // Reads or writes any byte range. Flags: bit 0 the pages may be cached,
    // bit 1 weak cipher, bit 2 strong cipher.
    void Read(uint64_t address, std::span<uint8_t> out, uint32_t flags, uint32_t tableId);
    void Write(uint64_t address, std::span<const uint8_t> data, uint32_t flags, uint32_t tableId);

    // A cached page without a copy; valid until the next call on this file.
    // Whoever changes it calls WritePageByRef afterwards.
    std::span<uint8_t> ReadPageByRef(uint64_t pageAddress, uint32_t flags, uint32_t tableId);
    void WritePageByRef(uint64_t pageAddress, size_t length, uint32_t flags);

    // Writes at the end of the file (inside a transaction at the logical end)
    // and returns the address.
    uint64_t Append(std::span<const uint8_t> data, uint32_t flags, uint32_t tableId);
    // The file size, or the logical size inside a transaction.
    uint64_t Size();

    // Copies the committed file to a new file in 4096-byte pieces.
    void CopyTo(const std::string& destination);

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return FInTransaction; }

    // Forgets the cached pages of one table (another process changed it).
    void DropTablePages(uint32_t tableId);

    // When a journal left by an interrupted commit lies beside the file, puts
    // the file back as it was before that commit and forgets every cached
    // page. Called on opening and before each lock on the file is taken, so
    // that no reader works on a half-committed file. Returns true when it
    // restored something.
    bool RecoverHotJournal();

    // Byte-range locks on the database file itself (parent lock, open marker).
    bool TryLockRange(uint64_t offset, uint64_t length, TLockKind kind);
    void UnlockRange(uint64_t offset, uint64_t length);

    const TCacheMgr& TableCache() const { return FTableCache; }
    // The version of the cached page a read of (flags, table id) would use,
    // 0 when the read would not come from the table cache as it stands.
    uint64_t PageVersion(uint64_t pageAddress, uint32_t flags, uint32_t tableId) const;
    const TCacheMgr& HeaderCache() const { return FHeaderCache; }

    // The region locked while the file is open: shared by all ordinary
    // openers, taken exclusively by an exclusive one.
    static constexpr uint64_t kOpenMarkerOffset = 0x0FF10000;
    static constexpr uint64_t kOpenMarkerLength = 1000;

private:
    void CheckOpen(std::string_view context) const;
    void CheckTableId(uint32_t tableId) const;
    void OpenHandle(const std::string& fileName, const TOpenOptions& options, bool truncateAfterLock);
    void SetupCaches();
    bool CachedPath(uint32_t flags) const { return (flags & kFlagCached) && (FCaching || FInTransaction); }
    static bool Ciphered(uint32_t flags) { return (flags & (kFlagWeakCipher | kFlagStrongCipher)) != 0; }

    void Encipher(std::span<uint8_t> page, uint32_t flags, uint32_t tableId);
    void Decipher(std::span<uint8_t> page, uint32_t flags, uint32_t tableId);

    void EnsureInFile(uint64_t address, uint64_t length, std::string_view context);
    void DirectRead(uint64_t address, std::span<uint8_t> out, std::string_view context);
    void DirectWrite(uint64_t address, std::span<const uint8_t> data, std::string_view context);
    // A page as the file holds it; bytes beyond the end read as zeros.
    void ReadPageImage(uint64_t pageAddress, std::span<uint8_t> page);

    void MoveToTableCache(uint64_t pageAddress, uint32_t flags, uint32_t tableId);
    void MoveToHeaderCache(uint64_t pageAddress);

    // Writes the pages of a commit, in address order, and makes them durable.
    void WriteCommitPages(const std::vector<TPendingPage>& pages, uint64_t logicalEnd);

    // Takes the journal lock region exclusively, retrying; false on time-out.
    bool LockJournalRegion();

    // A transaction whose dirty pages pass the bound writes them into the
    // file early (their originals go into the growing journal first), so
    // that memory does not grow with the transaction.
    void SpillIfNeeded();
    void Spill();
    // The originals of the pages not yet journaled that lie inside the file
    // as it was when the transaction began.
    std::vector<TJournalPage> OriginalsToJournal(const std::vector<TPendingPage>& pages);
    // Puts the file back from the growing journal (rollback, failed commit).
    void RestoreSpilled();
    std::vector<TPendingPage> CollectDirtyPages();

    TFileSystem& FFileSystem;
    std::unique_ptr<TOsFile> FFile;
    std::unique_ptr<TRollbackJournal> FJournal;
    bool FJournaling = true;
    uint32_t FJournalLockRetryMaximum = 10;
    uint32_t FJournalLockRetryInterval = 200;
    std::string FFileName;
    uint32_t FPageSize = 0;
    bool FWriteAllowed = true;
    bool FExclusive = false;
    bool FCaching = true;
    bool FInTransaction = false;
    uint64_t FPhysicalSize = 0;
    // Pages spilled in the current transaction: the journal grows and is
    // locked until commit or rollback.
    bool FSpilled = false;
    bool FSpillUndone = false; // a spilled commit failed and was undone
    uint64_t FSpillOriginalSize = 0;
    std::unordered_set<uint64_t> FJournaledPages;
    TWeakCipher FWeak;
    TStrongCipher FStrong;
    TCacheMgr FTableCache{"TableCache"};
    TCacheMgr FHeaderCache{"HeaderCache"};
    TCacheBlockMgr FBlockCache;
    std::vector<uint8_t> FScratch;
    std::vector<uint8_t> FScratch2;
};

} // namespace udb
