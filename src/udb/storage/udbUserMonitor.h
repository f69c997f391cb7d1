// The lock file beside a database: one 4096-byte slot per registered user
// (computer and user name), and the byte space on which every table, record
// and transaction lock is taken.
#pragma once

#include "udbLockMgrUnit.h"
#include "udbOsFile.h"

#include <cstdint>
#include <memory>
#include <string>

namespace udb {

class TUdbFile;

class TDBUserMonitor {
public:
    static constexpr uint64_t kSlotSize = 4096;
    static constexpr uint64_t kMaxLockFileSize = 4194303; // a larger lock file is refused
    static constexpr uint64_t kAliveBase = 0x400000;      // alive region of a slot: base + slot offset
    static constexpr uint64_t kParentLockOffset = 8192;   // on the database file
    static constexpr uint32_t kGuardAttempts = 20;
    static constexpr uint32_t kGuardInterval = 100;

    explicit TDBUserMonitor(TFileSystem& fileSystem = TFileSystem::Default());
    ~TDBUserMonitor();
    TDBUserMonitor(const TDBUserMonitor&) = delete;
    TDBUserMonitor& operator=(const TDBUserMonitor&) = delete;

    // The lock file of a database: the extension becomes ".lck"; when it was
    // not ".udb", the dots of the name become "_" first (data.dat gives
    // data_dat.lck).
    static std::string LockFileNameFor(const std::string& databaseFileName);

    void SetSleep(TSleepFunction sleep) { FSleep = std::move(sleep); }

    // Registers this user: creates the lock file when missing, finds or adds
    // the user's slot and holds one byte of its alive region.
    void Open(const std::string& lockFileName, TUdbFile& databaseFile, const std::string& computerName,
              const std::string& userName);
    // Unregisters; the last user deletes the lock file.
    void Close();
    bool IsOpen() const { return FFile != nullptr; }

    // The open lock file, on which the lock managers work.
    TOsFile& LockFile() { return *FFile; }
    uint64_t SlotOffset() const { return FSlotOffset; }
    const std::string& FileName() const { return FFileName; }

    // The number of slots whose alive region is held by some process.
    int CountLiveUsers();

private:
    bool Retry(const std::function<bool()>& attempt, uint32_t attempts, uint32_t interval);
    void TakeGuard();
    void ReleaseGuard();
    bool TakeParentLock();
    void ReleaseParentLock();
    void CreateLockFile();
    uint64_t FindOrAddSlot(const std::string& text);
    std::string SlotText(uint64_t offset);
    void ZeroSlot(uint64_t offset);
    int SweepSlots();

    TFileSystem& FFileSystem;
    std::unique_ptr<TOsFile> FFile;
    TUdbFile* FDatabase = nullptr;
    std::string FFileName;
    uint64_t FSlotOffset = 0;
    uint64_t FAliveByte = 0;
    TSleepFunction FSleep;
};

} // namespace udb
