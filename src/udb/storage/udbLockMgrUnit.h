// Byte-range locks that let several processes (and several database objects
// in one process) share a database: table, record and transaction locks, all
// taken on the lock file.
#pragma once

#include "udbOsFile.h"

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace udb {

enum class TLockMode : int { Read = 1, Write = 4 };

// Waits between lock attempts; replaceable so tests need not sleep.
using TSleepFunction = std::function<void(uint32_t milliseconds)>;
void SleepMilliseconds(uint32_t milliseconds);

// One held byte range of a locked item.
struct TLockItem {
    uint32_t Item = 0;
    uint64_t Offset = 0;
    TLockMode Mode = TLockMode::Read;
    uint64_t Length = 0;
};

// The ranges a lock manager holds.
class TLockCollection {
public:
    void Add(const TLockItem& lock) { FItems.push_back(lock); }
    // The strongest mode held for the item, or none.
    bool Holds(uint32_t item, TLockMode& mode) const;
    // Removes and returns every range of the item.
    std::vector<TLockItem> Take(uint32_t item);
    std::vector<TLockItem> TakeAll();
    void SetMode(uint32_t item, TLockMode mode);
    const std::vector<TLockItem>& Items() const { return FItems; }
    std::vector<uint32_t> HeldItems() const;

private:
    std::vector<TLockItem> FItems;
};

struct TLockSettings {
    uint64_t Base = 0;
    uint64_t RegionSize = 1;
    uint32_t RetryMaximum = 10;
    uint32_t RetryInterval = 200; // ms
    uint32_t RetryJitter = 0;     // a random 0 .. jitter-1 ms added to each wait
    std::string ReadLockMessage;
    std::string WriteLockMessage;
};

// Locks items, each owning a region of the lock space: base + item x region
// size. A read lock holds one byte of the region, chosen at random; a write
// lock holds the whole region, so it waits for every reader.
class TBaseLockMgr {
public:
    explicit TBaseLockMgr(TLockSettings settings);
    virtual ~TBaseLockMgr() = default;

    void SetSleep(TSleepFunction sleep) { FSleep = std::move(sleep); }
    void SetRetries(uint32_t maximum, uint32_t intervalMs);
    const TLockSettings& Settings() const { return FSettings; }

    // Read and write locks; asking for a lock already held returns at once,
    // and a read lock is upgraded when a write lock is asked for.
    void Lock(uint32_t item, TLockMode mode);
    void SetReadLock(uint32_t item);
    void SetWriteLock(uint32_t item);
    bool IsLocked(uint32_t item) const;
    bool IsWriteLocked(uint32_t item) const;

    void Unlock(uint32_t item);
    void ReleaseAll();
    std::vector<uint32_t> HeldItems() const { return FHeld.HeldItems(); }

    uint64_t RegionStart(uint32_t item) const;

protected:
    virtual bool TryLockRange(uint64_t offset, uint64_t length) = 0;
    virtual void UnlockRange(uint64_t offset, uint64_t length) = 0;

private:
    void Wait();
    void UpgradeReadLockToWriteLock(uint32_t item);
    void CheckLength(uint64_t length) const;

    TLockSettings FSettings;
    TLockCollection FHeld;
    TSleepFunction FSleep;
    std::minstd_rand FRandom;
};

// Lock manager on an open file.
class TFileLockMgr final : public TBaseLockMgr {
public:
    TFileLockMgr(TOsFile& file, TLockSettings settings);
    ~TFileLockMgr() override;

protected:
    bool TryLockRange(uint64_t offset, uint64_t length) override;
    void UnlockRange(uint64_t offset, uint64_t length) override;

private:
    TOsFile& FFile;
};

} // namespace udb
