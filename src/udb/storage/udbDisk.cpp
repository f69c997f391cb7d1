#include "udbDisk.h"

#include "udbCrypt.h"
#include "udbEndian.h"
#include "udbErrors.h"
#include "udbSystemInfo.h"

#include <algorithm>

namespace udb {

namespace {

constexpr const char* kCaller = "TDiskMgr";

bool IsPowerOfTwo(uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

} // namespace

uint32_t GetBestPageRequestSize(uint32_t request, uint32_t pageSize) {
    if (request == 0 || pageSize == 0)
        return 0;
    uint64_t d = (static_cast<uint64_t>(request) + pageSize - 1) / pageSize * pageSize;
    if (request <= pageSize && d % request <= pageSize / 4)
        return static_cast<uint32_t>(d);
    uint64_t best = d;
    uint64_t bestRest = d % request;
    for (uint64_t m = d; m < 10 * d; m += pageSize) {
        uint64_t rest = m % request;
        if (rest < bestRest) {
            best = m;
            bestRest = rest;
        }
    }
    return static_cast<uint32_t>(best);
}

TDiskMgr::TDiskMgr(TFileSystem& fileSystem)
    : FFileSystem(fileSystem), FSleep(SleepMilliseconds), FFile(fileSystem), FMonitor(fileSystem) {}

TDiskMgr::~TDiskMgr() {
    try {
        Close();
    } catch (...) {
    }
}

void TDiskMgr::SetLockRetryMaximum(uint32_t n) {
    FLockRetryMaximum = n;
    if (FTableLocks)
        FTableLocks->SetRetries(FLockRetryMaximum, FLockRetryInterval);
    if (FRecordLocks)
        FRecordLocks->SetRetries(FLockRetryMaximum, FLockRetryInterval);
}

void TDiskMgr::SetLockRetryInterval(uint32_t ms) {
    FLockRetryInterval = ms;
    SetLockRetryMaximum(FLockRetryMaximum);
}

void TDiskMgr::SetIdentity(std::string computerName, std::string userName) {
    FComputerName = std::move(computerName);
    FUserName = std::move(userName);
}

void TDiskMgr::SetSleep(TSleepFunction sleep) {
    FSleep = std::move(sleep);
    FMonitor.SetSleep(FSleep);
    for (auto* mgr : {FTableLocks.get(), FRecordLocks.get(), FTransactionLocks.get()})
        if (mgr)
            mgr->SetSleep(FSleep);
}

void TDiskMgr::CheckOpen(std::string_view context) const {
    if (!FFile.IsOpen())
        RaiseUdbError(ec::NotInitialized, kCaller, context, "The database file is not open");
}

void TDiskMgr::CheckPageSize(std::string_view context) const {
    if (FPageSize < layout::kMinPageSize || FPageSize > layout::kMaxPageSize || !IsPowerOfTwo(FPageSize))
        RaiseUdbError(ec::InternalError, kCaller, context, "Invalid database page size");
}

void TDiskMgr::CreateNewFile(bool overwrite) {
    Close();
    CheckPageSize("TDiskMgr.CreateNewFile");
    if (!overwrite && FFileSystem.Exists(FFileName))
        RaiseUdbError(ec::FileAlreadyExists, kCaller, "TDiskMgr.CreateNewFile", FFileName);
    FFile.SetPageSize(FPageSize);
    FFile.SetWriteAllowed(true);
    FFile.SetExclusive(false);
    try {
        FFile.Create(FFileName, overwrite);
    } catch (const EUdbDatabaseError& e) {
        RaiseUdbError(ec::DatabaseNotCreated, kCaller, "TDiskMgr.CreateNewFile", e.CustomMessage());
    }
    try {
        std::vector<uint8_t> zeros(static_cast<size_t>(layout::kInitialPageCount) * FPageSize, 0);
        FFile.Write(0, zeros, 0, 0);
        FHeader = TGlobalHdr();
        FMap.Reset();
        FMap.InitializeNewFile();
        FFile.Write(layout::kGlobalHeaderOffset, FHeader.Bytes(), 0, 0);
        FHeader.ClearDirty();
        FFile.Close();
    } catch (...) {
        FFile.Close();
        throw;
    }
}

void TDiskMgr::Open() {
    Close();
    if (FPageSize == 0)
        RaiseUdbError(ec::InternalError, kCaller, "TDiskMgr.Open", "PageSize is 0");
    CheckPageSize("TDiskMgr.Open");
    if (!FFileSystem.Exists(FFileName))
        RaiseUdbError(ec::NoSuchFileOrDirectory, kCaller, "TDiskMgr.Open", FFileName);
    bool readOnlyAttribute = FFileSystem.IsReadOnly(FFileName);
    uint32_t access = FOpenFlags & 0x3;
    FLocking = !readOnlyAttribute && !Exclusive();
    try {
        FFile.SetPageSize(FPageSize);
        FFile.SetWeakKey(FWeakKey.empty() ? BuiltInWeakKey() : std::span<const uint8_t>(FWeakKey));
        FFile.SetExclusive(Exclusive());
        FFile.SetWriteAllowed(access == fm::OpenWrite || access == fm::OpenReadWrite);
        FFile.SetJournalLockRetry(FLockRetryMaximum, FLockRetryInterval);
        FFile.Open(FFileName);
        if (FLocking) {
            std::string computer = FComputerName.empty() ? ComputerName() : FComputerName;
            std::string user = FUserName.empty() ? LoginUserName() : FUserName;
            FMonitor.SetSleep(FSleep);
            FMonitor.Open(TDBUserMonitor::LockFileNameFor(FFileName), FFile, computer, user);
            TOsFile& lockFile = FMonitor.LockFile();
            FTableLocks = std::make_unique<TFileLockMgr>(
                lockFile,
                TLockSettings{kTableLockBase, kTableLockRegion, FLockRetryMaximum, FLockRetryInterval, 0,
                              "A read lock could not be obtained on the table",
                              "A write lock could not be obtained on the table"});
            FRecordLocks = std::make_unique<TFileLockMgr>(
                lockFile, TLockSettings{kRecordLockBase, 1, FLockRetryMaximum, FLockRetryInterval, 0,
                                        "A lock could not be obtained on the record",
                                        "A lock could not be obtained on the record"});
            FTransactionLocks = std::make_unique<TFileLockMgr>(
                lockFile,
                TLockSettings{kTransactionLockBase, 1, 20, 80, 40, "A transaction lock could not be obtained",
                              "A transaction lock could not be obtained"});
            for (auto* mgr : {FTableLocks.get(), FRecordLocks.get(), FTransactionLocks.get()})
                mgr->SetSleep(FSleep);
        }
        FFile.SetCaching(true);
        FHeader = TGlobalHdr();
        FMap.Reset();
        THeaderLock lock(*this, TLockMode::Read);
        lock.Release();
    } catch (...) {
        Close();
        throw;
    }
}

// A file cut short (a copy that stopped, a full disk) still opens: its first
// pages are whole. What gives it away is its length: not a whole number of
// pages, or pages the page map holds that are no longer in the file. Found
// here, the opener learns at once that the file is damaged instead of
// meeting a read failure later in some table.
void TDiskMgr::CheckNotCutShort() {
    CheckOpen("TDiskMgr.CheckNotCutShort");
    THeaderLock lock(*this, TLockMode::Read);
    const uint64_t size = FileSize();
    if (size % FPageSize != 0)
        RaiseDataCorruption(kCaller, "TDiskMgr.CheckNotCutShort", "The file is not a whole number of pages: it was cut short");
    const uint64_t pages = size / FPageSize;
    const int32_t mapPages = FHeader.GetItem(gh::MapPageCount);
    if (mapPages <= 0)
        return;
    // Map pages themselves beyond the end are reported by the reads below.
    const uint64_t described = static_cast<uint64_t>(mapPages) * TMapPage::EntriesPerPage(FPageSize);
    for (uint64_t page = pages; page < described; ++page)
        if (FMap.GetEntry(page) != 0)
            RaiseDataCorruption(kCaller, "TDiskMgr.CheckNotCutShort",
                                "Page " + std::to_string(page) +
                                    " of the page map lies beyond the end of the file: it was cut short");
    lock.Release();
}

void TDiskMgr::CloseLocks() {
    for (auto* mgr : {FTableLocks.get(), FRecordLocks.get(), FTransactionLocks.get()})
        if (mgr)
            mgr->ReleaseAll();
    FTableLocks.reset();
    FRecordLocks.reset();
    FTransactionLocks.reset();
}

void TDiskMgr::Close() {
    if (!FFile.IsOpen()) {
        CloseLocks();
        FMonitor.Close();
        return;
    }
    bool headerFailed = false;
    if (FFile.InTransaction()) {
        // An unfinished transaction is abandoned: its changes never reach the file.
        FFile.Rollback();
    } else if (FHeader.Dirty() && FFile.WriteAllowed()) {
        try {
            WriteHeader();
        } catch (const EUdbDatabaseError&) {
            headerFailed = true;
        }
    }
    FHeaderLockDepth = 0;
    CloseLocks();
    try {
        FMonitor.Close();
    } catch (...) {
        FFile.Close();
        FMap.Reset();
        throw;
    }
    FFile.Close();
    FMap.Reset();
    if (headerFailed)
        RaiseUdbError(ec::DiskReadFailure, kCaller, "TDiskMgr.Close",
                      "Unable to complete file write operation");
}

void TDiskMgr::ReadHeaderRaw() {
    std::array<uint8_t, TGlobalHdr::kSize> bytes{};
    FFile.Read(layout::kGlobalHeaderOffset, bytes, 0, 0);
    FHeader.Load(bytes);
}

void TDiskMgr::LockHeaderForRead() {
    CheckOpen("TDiskMgr.LockHeader");
    if (FHeaderLockDepth > 0) {
        ++FHeaderLockDepth;
        return;
    }
    if (FLocking)
        LockTable(kHeaderLockTable, TLockMode::Read);
    try {
        ReadHeaderRaw();
    } catch (...) {
        if (FLocking)
            UnlockTable(kHeaderLockTable);
        throw;
    }
    FHeaderLockMode = TLockMode::Read;
    FHeaderLockDepth = 1;
}

void TDiskMgr::LockHeaderForWrite() {
    CheckOpen("TDiskMgr.LockHeader");
    if (FHeaderLockDepth > 0) {
        if (FHeaderLockMode == TLockMode::Read) {
            if (FLocking)
                LockTable(kHeaderLockTable, TLockMode::Write);
            ReadHeaderRaw();
            FHeaderLockMode = TLockMode::Write;
        }
        ++FHeaderLockDepth;
        return;
    }
    if (FLocking)
        LockTable(kHeaderLockTable, TLockMode::Write);
    try {
        ReadHeaderRaw();
    } catch (...) {
        if (FLocking)
            UnlockTable(kHeaderLockTable);
        throw;
    }
    FHeaderLockMode = TLockMode::Write;
    FHeaderLockDepth = 1;
}

void TDiskMgr::ReleaseHeaderLock() {
    if (FHeaderLockDepth <= 0)
        RaiseUdbError(ec::NoPriorLock, kCaller, "TDiskMgr.ReleaseHeaderLock");
    if (--FHeaderLockDepth > 0)
        return;
    struct TUnlock {
        TDiskMgr& Disk;
        ~TUnlock() {
            if (Disk.FLocking)
                Disk.UnlockTable(kHeaderLockTable);
        }
    } unlock{*this};
    if (FHeader.Dirty())
        WriteHeader();
}

void TDiskMgr::ReadHeader() {
    CheckOpen("TDiskMgr.ReadHeader");
    if (FHeaderLockDepth <= 0)
        RaiseUdbError(ec::NoPriorLock, kCaller, "TDiskMgr.ReadHeader");
    ReadHeaderRaw();
}

void TDiskMgr::WriteHeader() {
    CheckOpen("TDiskMgr.WriteHeader");
    FFile.Write(layout::kGlobalHeaderOffset, FHeader.Bytes(), 0, 0);
    FHeader.ClearDirty();
}

int32_t TDiskMgr::GetHeaderItem(uint32_t offset) {
    if (FHeaderLockDepth <= 0)
        RaiseUdbError(ec::NoPriorLock, kCaller, "TDiskMgr.ReadHeader");
    return FHeader.GetItem(offset);
}

void TDiskMgr::SetHeaderItem(uint32_t offset, int32_t value) {
    if (FHeaderLockDepth <= 0 || FHeaderLockMode != TLockMode::Write)
        RaiseUdbError(ec::NoPriorLock, kCaller, "TDiskMgr.WriteHeader");
    FHeader.SetItem(offset, value);
}

uint64_t TDiskMgr::AllocatePages(uint32_t count, uint16_t pageTag, std::span<const uint8_t> data,
                                 uint32_t flags, uint32_t tableId) {
    CheckOpen("TDiskMgr.AllocatePages");
    THeaderLock lock(*this, TLockMode::Write);
    uint64_t address = FMap.AllocatePages(count, pageTag, data, flags, tableId);
    lock.Release();
    return address;
}

void TDiskMgr::ReleasePages(uint64_t address, uint32_t count) {
    CheckOpen("TDiskMgr.ReleasePages");
    THeaderLock lock(*this, TLockMode::Write);
    FMap.ReleasePages(address, count);
    lock.Release();
}

void TDiskMgr::ReleaseTablePages(uint32_t tableId, int usageCode) {
    CheckOpen("TDiskMgr.ReleaseTablePages");
    THeaderLock lock(*this, TLockMode::Write);
    FMap.ReleaseTablePages(tableId, usageCode);
    lock.Release();
}

uint16_t TDiskMgr::MapEntry(uint64_t pageNo) {
    CheckOpen("TDiskMgr.MapEntry");
    THeaderLock lock(*this, TLockMode::Read);
    uint16_t entry = FMap.GetEntry(pageNo);
    lock.Release();
    return entry;
}

std::vector<uint64_t> TDiskMgr::ListAllocatedFixedBlocks(uint32_t blockSize, uint32_t tableId,
                                                         uint16_t usageCode) {
    CheckOpen("TDiskMgr.ListAllocatedFixedBlocks");
    if (blockSize == 0)
        RaiseUdbError(ec::InternalError, kCaller, "TDiskMgr.ListAllocatedFixedBlocks",
                      "Invalid block size of 0 in ListAllocatedFixedBlocks");
    uint32_t unit = GetBestPageRequestSize(blockSize, FPageSize);
    if (unit < FPageSize)
        RaiseUdbError(ec::InternalError, kCaller, "TDiskMgr.ListAllocatedFixedBlocks",
                      "Invalid request size returned from GetBestPageRequestSize");
    const uint64_t unitPages = unit / FPageSize;
    const uint64_t blocksPerUnit = unit / blockSize;
    std::vector<uint64_t> pages;
    {
        THeaderLock lock(*this, TLockMode::Read);
        pages = FMap.PagesWithTag(MakePageTag(tableId, usageCode));
        lock.Release();
    }
    std::vector<uint64_t> blocks;
    for (size_t i = 0; i < pages.size();) {
        size_t j = i + 1;
        while (j < pages.size() && pages[j] == pages[j - 1] + 1)
            ++j;
        // Consecutive pages hold whole allocation units, one after the other.
        if ((j - i) % unitPages != 0)
            RaiseUdbError(ec::InternalError, kCaller, "TDiskMgr.ListAllocatedFixedBlocks",
                          "Invalid requestpage/pagelist sequence");
        for (size_t u = i; u < j; u += unitPages) {
            uint64_t start = pages[u] * FPageSize;
            for (uint64_t b = 0; b < blocksPerUnit; ++b)
                blocks.push_back(start + b * blockSize);
        }
        i = j;
    }
    return blocks;
}

void TDiskMgr::Read(uint64_t address, std::span<uint8_t> out, uint32_t flags, uint32_t tableId) {
    CheckOpen("TDiskMgr.Read");
    FFile.Read(address, out, flags, tableId);
}

void TDiskMgr::Write(uint64_t address, std::span<const uint8_t> data, uint32_t flags, uint32_t tableId) {
    CheckOpen("TDiskMgr.Write");
    FFile.Write(address, data, flags, tableId);
}

void TDiskMgr::ReadPage(uint64_t pageNo, std::span<uint8_t> out, uint32_t flags, uint32_t tableId) {
    Read(pageNo * FPageSize, out, flags, tableId);
}

void TDiskMgr::WritePage(uint64_t pageNo, std::span<const uint8_t> data, uint32_t flags, uint32_t tableId) {
    Write(pageNo * FPageSize, data, flags, tableId);
}

std::span<uint8_t> TDiskMgr::ReadByRef(uint64_t pageAddress, uint32_t flags, uint32_t tableId) {
    CheckOpen("TDiskMgr.ReadByRef");
    return FFile.ReadPageByRef(pageAddress, flags, tableId);
}

void TDiskMgr::WriteByRef(uint64_t pageAddress, size_t length, uint32_t flags) {
    CheckOpen("TDiskMgr.WriteByRef");
    FFile.WritePageByRef(pageAddress, length, flags);
}

uint64_t TDiskMgr::FileSize() {
    CheckOpen("TDiskMgr.FileSize");
    return FFile.Size();
}

void TDiskMgr::DropTablePages(uint32_t tableId) {
    FFile.DropTablePages(tableId);
}

void TDiskMgr::LockTable(uint32_t tableId, TLockMode mode) {
    CheckOpen("TDiskMgr.LockTable");
    if (!FLocking)
        return;
    if (FFile.InTransaction())
        FTransactionLocks->SetWriteLock(0);
    FTableLocks->Lock(tableId, mode);
    // A writer that died in the middle of a commit leaves its journal behind;
    // put the file back before this process reads anything under the lock.
    if (!FFile.InTransaction()) {
        try {
            FFile.RecoverHotJournal();
        } catch (...) {
            FTableLocks->Unlock(tableId);
            throw;
        }
    }
}

void TDiskMgr::UnlockTable(uint32_t tableId) {
    if (!FLocking || !FTableLocks)
        return;
    // Locks taken inside a transaction are held until it ends, so no other
    // process sees (or changes) what the transaction has not yet committed.
    if (FFile.InTransaction())
        return;
    FTableLocks->Unlock(tableId);
}

bool TDiskMgr::TableLocked(uint32_t tableId) const {
    return FTableLocks && FTableLocks->IsLocked(tableId);
}

void TDiskMgr::LockRecord(uint64_t recordAddress) {
    CheckOpen("TDiskMgr.LockRecord");
    if (!FLocking)
        return;
    FRecordLocks->SetWriteLock(static_cast<uint32_t>(recordAddress));
}

void TDiskMgr::UnlockRecord(uint64_t recordAddress) {
    if (!FLocking || !FRecordLocks)
        return;
    FRecordLocks->Unlock(static_cast<uint32_t>(recordAddress));
}

void TDiskMgr::ReleaseAllLocks() {
    for (auto* mgr : {FTableLocks.get(), FRecordLocks.get(), FTransactionLocks.get()})
        if (mgr)
            mgr->ReleaseAll();
}

void TDiskMgr::StartTransaction() {
    CheckOpen("TDiskMgr.StartTransaction");
    FFile.StartTransaction();
}

void TDiskMgr::Commit() {
    CheckOpen("TDiskMgr.Commit");
    if (!FFile.InTransaction())
        RaiseUdbError(ec::NoActiveTransaction, kCaller, "TDiskMgr.Commit");
    if (FLocking)
        for (uint32_t item : FTableLocks->HeldItems())
            FTableLocks->SetWriteLock(item);
    if (FHeader.Dirty())
        WriteHeader();
    FFile.Commit();
    FHeaderLockDepth = 0;
    ReleaseAllLocks();
}

void TDiskMgr::Rollback() {
    CheckOpen("TDiskMgr.Rollback");
    FFile.Rollback();
    FMap.Reset();
    FHeaderLockDepth = 0;
    try {
        ReadHeaderRaw();
    } catch (...) {
        ReleaseAllLocks();
        throw;
    }
    ReleaseAllLocks();
}

void TDiskMgr::CopyFile(const std::string& destination) {
    CheckOpen("TDiskMgr.CopyFile");
    FFile.CopyTo(destination);
}

TDatabaseHeader TDiskMgr::ReadDatabaseHeader() {
    CheckOpen("TDiskMgr.ReadDatabaseHeader");
    std::array<uint8_t, TDatabaseHeader::kSize> bytes{};
    FFile.Read(layout::kDatabaseHeaderOffset, bytes, 0, 0);
    return TDatabaseHeader::DecodeChecked(bytes, "TDiskMgr.ReadDatabaseHeader");
}

void TDiskMgr::WriteDatabaseHeader(const TDatabaseHeader& header) {
    CheckOpen("TDiskMgr.WriteDatabaseHeader");
    FFile.Write(layout::kDatabaseHeaderOffset, header.Encode(), 0, 0);
}

TSecurityHeader TDiskMgr::ReadSecurityHeader() {
    CheckOpen("TDiskMgr.ReadSecurityHeader");
    std::array<uint8_t, TSecurityHeader::kSize> bytes{};
    FFile.Read(layout::kSecurityHeaderOffset, bytes, 0, 0);
    return TSecurityHeader::DecodeChecked(bytes, FPassword);
}

void TDiskMgr::WriteSecurityHeader() {
    CheckOpen("TDiskMgr.WriteSecurityHeader");
    TSecurityHeader header;
    header.WrittenAt = NowAsDateTime();
    header.PasswordDigest = PasswordDigest(FPassword);
    FFile.Write(layout::kSecurityHeaderOffset, header.Encode(), 0, 0);
}

void TDiskMgr::SetStrongKeyFromPassword() {
    if (FPassword.empty())
        FFile.SetStrongKey(FDefaultStrongKey.empty() ? DefaultStrongKey()
                                                     : std::span<const uint8_t>(FDefaultStrongKey));
    else
        FFile.SetStrongKey(std::span<const uint8_t>(FPassword.data(),
                                                    std::min(FPassword.size(), TStrongCipher::kMaxKeyBytes)));
}

} // namespace udb
