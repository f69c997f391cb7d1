// One open database file: its headers, page map, locks and lock file. The
// layers above read and write the file only through this class and the block
// stores built on it.
#pragma once

#include "udbFile.h"
#include "udbHeaders.h"
#include "udbLockMgrUnit.h"
#include "udbMapPage.h"
#include "udbUserMonitor.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace udb {

// The open-flags word: access in the low bits, share mode above.
namespace fm {
constexpr uint32_t OpenRead = 0x0;
constexpr uint32_t OpenWrite = 0x1;
constexpr uint32_t OpenReadWrite = 0x2;
constexpr uint32_t ShareExclusive = 0x10;
constexpr uint32_t ShareDenyNone = 0x40;
} // namespace fm

// Bytes to request for blocks of `request` bytes so that whole pages are
// wasted as little as possible.
uint32_t GetBestPageRequestSize(uint32_t request, uint32_t pageSize);

class TDiskMgr {
public:
    static constexpr uint32_t kDefaultLockRetryMaximum = 10;
    static constexpr uint32_t kDefaultLockRetryInterval = 200;
    static constexpr uint64_t kTableLockBase = 0x800000;
    static constexpr uint64_t kTableLockRegion = 8192;
    static constexpr uint64_t kRecordLockBase = 0x2000000;
    static constexpr uint64_t kTransactionLockBase = 0x1FFE000;
    static constexpr uint32_t kHeaderLockTable = 0;

    explicit TDiskMgr(TFileSystem& fileSystem = TFileSystem::Default());
    ~TDiskMgr();
    TDiskMgr(const TDiskMgr&) = delete;
    TDiskMgr& operator=(const TDiskMgr&) = delete;

    // Properties, set while closed.
    void SetFileName(std::string fileName) { FFileName = std::move(fileName); }
    const std::string& FileName() const { return FFileName; }
    void SetPageSize(uint32_t pageSize) { FPageSize = pageSize; }
    uint32_t PageSize() const { return FPageSize; }
    void SetOpenFlags(uint32_t flags) { FOpenFlags = flags; }
    uint32_t OpenFlags() const { return FOpenFlags; }
    void SetLockRetryMaximum(uint32_t n);
    uint32_t LockRetryMaximum() const { return FLockRetryMaximum; }
    void SetLockRetryInterval(uint32_t ms);
    uint32_t LockRetryInterval() const { return FLockRetryInterval; }
    // The database password's bytes (empty: none).
    void SetPassword(std::vector<uint8_t> password) { FPassword = std::move(password); }
    // The page ciphers' keys: the weak cipher's key and the strong cipher's key
    // for a database without a password. Empty: the engine's built-in keys.
    void SetWeakKey(std::vector<uint8_t> key) { FWeakKey = std::move(key); }
    void SetDefaultStrongKey(std::vector<uint8_t> key) { FDefaultStrongKey = std::move(key); }
    // Who registers in the lock file; the host and login names unless set.
    void SetIdentity(std::string computerName, std::string userName);
    // Replaces every wait between lock attempts (tests).
    void SetSleep(TSleepFunction sleep);

    // Writes a new, empty file of six pages and leaves the manager closed.
    void CreateNewFile(bool overwrite);
    void Open();
    // Refuses a file shorter than its page map says (8451); the database
    // object asks on connecting unless it salvages (a repair reads what such
    // a file still holds).
    void CheckNotCutShort();
    void Close();
    bool IsOpen() const { return FFile.IsOpen(); }
    // Whether byte-range locks are in use (not for exclusive or read-only files).
    bool Locking() const { return FLocking; }
    bool Exclusive() const { return (FOpenFlags & 0xF0) == fm::ShareExclusive; }

    // The global header, under the header lock (table id 0 of the table locks).
    void LockHeaderForRead();
    void LockHeaderForWrite();
    // Writes the header first when it is dirty.
    void ReleaseHeaderLock();
    bool HeaderLocked() const { return FHeaderLockDepth > 0; }
    void ReadHeader();
    void WriteHeader();
    int32_t GetHeaderItem(uint32_t offset);
    void SetHeaderItem(uint32_t offset, int32_t value);

    // Page allocation.
    uint64_t AllocatePages(uint32_t count, uint16_t pageTag, std::span<const uint8_t> data, uint32_t flags,
                           uint32_t tableId);
    void ReleasePages(uint64_t address, uint32_t count);
    // usageCode < 0: every page of the table.
    void ReleaseTablePages(uint32_t tableId, int usageCode);
    std::vector<uint64_t> ListAllocatedFixedBlocks(uint32_t blockSize, uint32_t tableId, uint16_t usageCode);
    uint16_t MapEntry(uint64_t pageNo);

    // Byte I/O by address or page number.
    void Read(uint64_t address, std::span<uint8_t> out, uint32_t flags, uint32_t tableId);
    void Write(uint64_t address, std::span<const uint8_t> data, uint32_t flags, uint32_t tableId);
    void ReadPage(uint64_t pageNo, std::span<uint8_t> out, uint32_t flags, uint32_t tableId);
    void WritePage(uint64_t pageNo, std::span<const uint8_t> data, uint32_t flags, uint32_t tableId);
    std::span<uint8_t> ReadByRef(uint64_t pageAddress, uint32_t flags, uint32_t tableId);
    void WriteByRef(uint64_t pageAddress, size_t length, uint32_t flags);
    uint64_t FileSize();
    void DropTablePages(uint32_t tableId);

    // Locks.
    void LockTable(uint32_t tableId, TLockMode mode);
    // Inside a transaction the lock is kept until commit or rollback.
    void UnlockTable(uint32_t tableId);
    void LockRecord(uint64_t recordAddress);
    void UnlockRecord(uint64_t recordAddress);
    void ReleaseAllLocks();
    bool TableLocked(uint32_t tableId) const;

    // Transactions.
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return FFile.InTransaction(); }

    void CopyFile(const std::string& destination);

    // The database and security headers.
    TDatabaseHeader ReadDatabaseHeader();
    void WriteDatabaseHeader(const TDatabaseHeader& header);
    TSecurityHeader ReadSecurityHeader();
    void WriteSecurityHeader();

    // The strong cipher's key: the password, or the built-in default.
    void SetStrongKeyFromPassword();

    TUdbFile& File() { return FFile; }
    const TUdbFile& File() const { return FFile; }
    TDBUserMonitor& UserMonitor() { return FMonitor; }

private:
    void CheckOpen(std::string_view context) const;
    void CheckPageSize(std::string_view context) const;
    void ReadHeaderRaw();
    void CloseLocks();

    TFileSystem& FFileSystem;
    std::string FFileName;
    uint32_t FPageSize = layout::kDefaultPageSize;
    uint32_t FOpenFlags = fm::OpenReadWrite | fm::ShareDenyNone;
    uint32_t FLockRetryMaximum = kDefaultLockRetryMaximum;
    uint32_t FLockRetryInterval = kDefaultLockRetryInterval;
    std::vector<uint8_t> FPassword;
    std::vector<uint8_t> FWeakKey;
    std::vector<uint8_t> FDefaultStrongKey;
    std::string FComputerName;
    std::string FUserName;
    TSleepFunction FSleep;

    TUdbFile FFile;
    TGlobalHdr FHeader;
    TMapPageMgr FMap{FFile, FHeader};
    TDBUserMonitor FMonitor;
    std::unique_ptr<TFileLockMgr> FTableLocks;
    std::unique_ptr<TFileLockMgr> FRecordLocks;
    std::unique_ptr<TFileLockMgr> FTransactionLocks;
    bool FLocking = false;
    int FHeaderLockDepth = 0;
    TLockMode FHeaderLockMode = TLockMode::Read;
};

// Holds the header lock for a scope. Release() ends it on the normal path and
// reports a failure to write the header; the destructor ends it quietly when
// the scope is left by an exception.
class THeaderLock {
public:
    THeaderLock(TDiskMgr& disk, TLockMode mode) : FDisk(disk) {
        if (mode == TLockMode::Write)
            disk.LockHeaderForWrite();
        else
            disk.LockHeaderForRead();
    }
    ~THeaderLock() {
        if (!FReleased) {
            try {
                FDisk.ReleaseHeaderLock();
            } catch (...) {
            }
        }
    }
    void Release() {
        FReleased = true;
        FDisk.ReleaseHeaderLock();
    }
    THeaderLock(const THeaderLock&) = delete;
    THeaderLock& operator=(const THeaderLock&) = delete;

private:
    TDiskMgr& FDisk;
    bool FReleased = false;
};

} // namespace udb
