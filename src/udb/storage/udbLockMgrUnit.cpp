#include "udbLockMgrUnit.h"

#include "udbErrors.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace udb {

void SleepMilliseconds(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool TLockCollection::Holds(uint32_t item, TLockMode& mode) const {
    bool found = false;
    for (const auto& lock : FItems) {
        if (lock.Item != item)
            continue;
        if (!found || lock.Mode == TLockMode::Write)
            mode = lock.Mode;
        found = true;
    }
    return found;
}

std::vector<TLockItem> TLockCollection::Take(uint32_t item) {
    std::vector<TLockItem> taken;
    auto it = std::stable_partition(FItems.begin(), FItems.end(),
                                    [item](const TLockItem& l) { return l.Item != item; });
    taken.assign(it, FItems.end());
    FItems.erase(it, FItems.end());
    return taken;
}

std::vector<TLockItem> TLockCollection::TakeAll() {
    std::vector<TLockItem> taken;
    taken.swap(FItems);
    return taken;
}

void TLockCollection::SetMode(uint32_t item, TLockMode mode) {
    for (auto& lock : FItems)
        if (lock.Item == item)
            lock.Mode = mode;
}

std::vector<uint32_t> TLockCollection::HeldItems() const {
    std::vector<uint32_t> items;
    for (const auto& lock : FItems)
        if (std::find(items.begin(), items.end(), lock.Item) == items.end())
            items.push_back(lock.Item);
    return items;
}

TBaseLockMgr::TBaseLockMgr(TLockSettings settings)
    : FSettings(std::move(settings)), FSleep(SleepMilliseconds), FRandom(std::random_device{}()) {
    if (FSettings.RegionSize == 0)
        FSettings.RegionSize = 1;
}

void TBaseLockMgr::SetRetries(uint32_t maximum, uint32_t intervalMs) {
    FSettings.RetryMaximum = maximum;
    FSettings.RetryInterval = intervalMs;
}

uint64_t TBaseLockMgr::RegionStart(uint32_t item) const {
    return FSettings.Base + static_cast<uint64_t>(item) * FSettings.RegionSize;
}

void TBaseLockMgr::CheckLength(uint64_t length) const {
    if (length == 0)
        RaiseUdbError(ec::InternalError, "TBaseLockMgr", "TBaseLockMgr.LockRegion",
                      "Lock Request size is out of range");
    if (length > FSettings.RegionSize)
        RaiseUdbError(ec::InternalError, "TBaseLockMgr", "TBaseLockMgr.LockRegion",
                      "Lock size is greater than lock region");
}

void TBaseLockMgr::Wait() {
    uint32_t ms = FSettings.RetryInterval;
    if (FSettings.RetryJitter > 0)
        ms += static_cast<uint32_t>(FRandom() % FSettings.RetryJitter);
    if (FSleep)
        FSleep(ms);
}

bool TBaseLockMgr::IsLocked(uint32_t item) const {
    TLockMode mode = TLockMode::Read;
    return FHeld.Holds(item, mode);
}

bool TBaseLockMgr::IsWriteLocked(uint32_t item) const {
    TLockMode mode = TLockMode::Read;
    return FHeld.Holds(item, mode) && mode == TLockMode::Write;
}

void TBaseLockMgr::Lock(uint32_t item, TLockMode mode) {
    if (mode == TLockMode::Write)
        SetWriteLock(item);
    else
        SetReadLock(item);
}

void TBaseLockMgr::SetReadLock(uint32_t item) {
    if (IsLocked(item))
        return;
    const uint64_t start = RegionStart(item);
    CheckLength(1);
    for (uint32_t attempt = 0; attempt < FSettings.RetryMaximum; ++attempt) {
        uint64_t offset = start + (FSettings.RegionSize > 1 ? FRandom() % FSettings.RegionSize : 0);
        if (TryLockRange(offset, 1)) {
            FHeld.Add({item, offset, TLockMode::Read, 1});
            return;
        }
        Wait();
    }
    RaiseUdbError(ec::LockTimeout, "TBaseLockMgr", "TBaseLockMgr.SetReadLock", FSettings.ReadLockMessage);
}

void TBaseLockMgr::SetWriteLock(uint32_t item) {
    TLockMode held = TLockMode::Read;
    if (FHeld.Holds(item, held)) {
        if (held == TLockMode::Read)
            UpgradeReadLockToWriteLock(item);
        return;
    }
    const uint64_t start = RegionStart(item);
    CheckLength(FSettings.RegionSize);
    for (uint32_t attempt = 0; attempt < FSettings.RetryMaximum; ++attempt) {
        if (TryLockRange(start, FSettings.RegionSize)) {
            FHeld.Add({item, start, TLockMode::Write, FSettings.RegionSize});
            return;
        }
        Wait();
    }
    RaiseUdbError(ec::LockTimeout, "TBaseLockMgr", "TBaseLockMgr.SetWriteLock", FSettings.WriteLockMessage);
}

void TBaseLockMgr::UpgradeReadLockToWriteLock(uint32_t item) {
    // The held byte stays locked; the bytes before and after it are added.
    uint64_t byte = 0;
    for (const auto& lock : FHeld.Items())
        if (lock.Item == item)
            byte = lock.Offset;
    const uint64_t start = RegionStart(item);
    const uint64_t end = start + FSettings.RegionSize;
    for (uint32_t attempt = 0; attempt < FSettings.RetryMaximum; ++attempt) {
        bool before = byte == start || TryLockRange(start, byte - start);
        if (before) {
            bool after = byte + 1 == end || TryLockRange(byte + 1, end - byte - 1);
            if (after) {
                if (byte > start)
                    FHeld.Add({item, start, TLockMode::Write, byte - start});
                if (byte + 1 < end)
                    FHeld.Add({item, byte + 1, TLockMode::Write, end - byte - 1});
                FHeld.SetMode(item, TLockMode::Write);
                return;
            }
            if (byte > start)
                UnlockRange(start, byte - start);
        }
        Wait();
    }
    RaiseUdbError(ec::LockTimeout, "TBaseLockMgr", "TBaseLockMgr.UpgradeReadLockToWriteLock",
                  FSettings.WriteLockMessage);
}

void TBaseLockMgr::Unlock(uint32_t item) {
    for (const auto& lock : FHeld.Take(item))
        UnlockRange(lock.Offset, lock.Length);
}

void TBaseLockMgr::ReleaseAll() {
    for (const auto& lock : FHeld.TakeAll())
        UnlockRange(lock.Offset, lock.Length);
}

TFileLockMgr::TFileLockMgr(TOsFile& file, TLockSettings settings)
    : TBaseLockMgr(std::move(settings)), FFile(file) {}

TFileLockMgr::~TFileLockMgr() {
    try {
        ReleaseAll();
    } catch (...) {
    }
}

bool TFileLockMgr::TryLockRange(uint64_t offset, uint64_t length) {
    return FFile.TryLock(offset, length, TLockKind::Exclusive);
}

void TFileLockMgr::UnlockRange(uint64_t offset, uint64_t length) {
    FFile.Unlock(offset, length);
}

} // namespace udb
