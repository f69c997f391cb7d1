#include "udbUserMonitor.h"

#include "udbErrors.h"
#include "udbFile.h"
#include "udbLogger.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace udb {

namespace {

constexpr const char* kCaller = "TDBUserMonitor";

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

TDBUserMonitor::TDBUserMonitor(TFileSystem& fileSystem)
    : FFileSystem(fileSystem), FSleep(SleepMilliseconds) {}

TDBUserMonitor::~TDBUserMonitor() {
    try {
        Close();
    } catch (...) {
    }
}

std::string TDBUserMonitor::LockFileNameFor(const std::string& databaseFileName) {
    size_t slash = databaseFileName.find_last_of('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string folder = databaseFileName.substr(0, nameStart);
    std::string name = databaseFileName.substr(nameStart);
    size_t dot = name.find_last_of('.');
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    if (SameTextIgnoringCase(extension, ".udb"))
        return folder + name.substr(0, dot) + ".lck";
    std::replace(name.begin(), name.end(), '.', '_');
    return folder + name + ".lck";
}

bool TDBUserMonitor::Retry(const std::function<bool()>& attempt, uint32_t attempts, uint32_t interval) {
    for (uint32_t i = 0; i < attempts; ++i) {
        if (attempt())
            return true;
        if (FSleep)
            FSleep(interval);
    }
    return false;
}

void TDBUserMonitor::TakeGuard() {
    if (!Retry([this] { return FFile->TryLock(0, 1, TLockKind::Exclusive); }, kGuardAttempts, kGuardInterval))
        RaiseUdbError(ec::LockTimeout, kCaller, "TDBUserMonitor.SetGuardLock",
                      "A lock could not be obtained on the lock file");
}

void TDBUserMonitor::ReleaseGuard() {
    FFile->Unlock(0, 1);
}

bool TDBUserMonitor::TakeParentLock() {
    return Retry([this] { return FDatabase->TryLockRange(kParentLockOffset, 1, TLockKind::Exclusive); },
                 kGuardAttempts, kGuardInterval);
}

void TDBUserMonitor::ReleaseParentLock() {
    FDatabase->UnlockRange(kParentLockOffset, 1);
}

void TDBUserMonitor::CreateLockFile() {
    if (!TakeParentLock())
        RaiseUdbError(ec::LockTimeout, kCaller, "TDBUserMonitor.InternalSetParentLock");
    std::string error;
    bool created = true;
    if (!FFileSystem.Exists(FFileName)) {
        TOpenOptions options;
        options.Write = true;
        options.Create = true;
        options.MustNotExist = true;
        std::unique_ptr<TOsFile> file = FFileSystem.Open(FFileName, options, error);
        if (file) {
            std::vector<uint8_t> zeros(kSlotSize, 0);
            created = file->WriteAt(0, zeros) == static_cast<int64_t>(zeros.size()) && file->Flush();
        } else {
            created = FFileSystem.Exists(FFileName); // another process was quicker
        }
    }
    ReleaseParentLock();
    if (!created)
        RaiseUdbError(ec::InternalError, kCaller, "TDBUserMonitor.Open",
                      "Lock File could not be created:" + FFileName);
}

std::string TDBUserMonitor::SlotText(uint64_t offset) {
    std::vector<uint8_t> slot(kSlotSize, 0);
    if (FFile->ReadAt(offset, slot) < 0)
        RaiseUdbError(ec::SystemFileIO, kCaller, "TDBUserMonitor.Open", "The lock file could not be opened");
    auto end = std::find(slot.begin(), slot.end(), 0);
    return std::string(slot.begin(), end);
}

void TDBUserMonitor::ZeroSlot(uint64_t offset) {
    std::vector<uint8_t> zeros(kSlotSize, 0);
    FFile->WriteAt(offset, zeros);
}

uint64_t TDBUserMonitor::FindOrAddSlot(const std::string& text) {
    int64_t size = FFile->Size();
    if (size < 0)
        RaiseUdbError(ec::InternalError, kCaller, "TDBUserMonitor.Open", "The lock file could not be opened");
    if (static_cast<uint64_t>(size) > kMaxLockFileSize)
        RaiseUdbError(ec::TooManyClients, kCaller, "TDBUserMonitor.Open",
                      "The lock file has grown too large");
    uint64_t slots = (static_cast<uint64_t>(size) + kSlotSize - 1) / kSlotSize;
    uint64_t freeSlot = 0;
    for (uint64_t s = 1; s < slots; ++s) {
        std::string slotText = SlotText(s * kSlotSize);
        if (!slotText.empty() && SameTextIgnoringCase(slotText, text))
            return s * kSlotSize;
        if (slotText.empty() && freeSlot == 0)
            freeSlot = s;
    }
    uint64_t slot = freeSlot != 0 ? freeSlot : std::max<uint64_t>(slots, 1);
    uint64_t offset = slot * kSlotSize;
    if (offset + kSlotSize > kMaxLockFileSize)
        RaiseUdbError(ec::TooManyClients, kCaller, "TDBUserMonitor.Open",
                      "The lock file has grown too large");
    std::vector<uint8_t> bytes(kSlotSize, 0);
    std::copy_n(text.begin(), std::min<size_t>(text.size(), kSlotSize - 1), bytes.begin());
    if (FFile->WriteAt(offset, bytes) != static_cast<int64_t>(bytes.size()))
        RaiseUdbError(ec::SystemFileIO, kCaller, "TDBUserMonitor.Open", "The lock file could not be opened");
    return offset;
}

void TDBUserMonitor::Open(const std::string& lockFileName, TUdbFile& databaseFile,
                          const std::string& computerName, const std::string& userName) {
    Close();
    FFileName = lockFileName;
    FDatabase = &databaseFile;
    // A closing process may delete the lock file between our open and our
    // guard lock; the open is then repeated on the new file.
    for (int attempt = 0;; ++attempt) {
        if (!FFileSystem.Exists(FFileName))
            CreateLockFile();
        TOpenOptions options;
        options.Write = true;
        std::string error;
        FFile = FFileSystem.Open(FFileName, options, error);
        if (!FFile) {
            if (attempt < 20 && !FFileSystem.Exists(FFileName))
                continue;
            RaiseUdbError(ec::InternalError, kCaller, "TDBUserMonitor.Open",
                          "The lock file could not be opened");
        }
        int64_t size = FFile->Size();
        if (size < 0 || static_cast<uint64_t>(size) > kMaxLockFileSize) {
            FFile.reset();
            RaiseUdbError(ec::TooManyClients, kCaller, "TDBUserMonitor.Open",
                          "The lock file has grown too large");
        }
        try {
            TakeGuard();
        } catch (...) {
            FFile.reset();
            throw;
        }
        if (FFile->IsSameFileAs(FFileName))
            break;
        ReleaseGuard();
        FFile.reset();
        if (attempt >= 20)
            RaiseUdbError(ec::InternalError, kCaller, "TDBUserMonitor.Open",
                          "The lock file could not be opened");
    }
    try {
        FSlotOffset = FindOrAddSlot(computerName + "," + userName);
        // Several processes of one user on one computer share the slot, each
        // holding its own byte of the alive region.
        const uint64_t alive = kAliveBase + FSlotOffset;
        bool held = false;
        for (uint64_t b = 0; b < kSlotSize && !held; ++b) {
            if (FFile->TryLock(alive + b, 1, TLockKind::Exclusive)) {
                FAliveByte = alive + b;
                held = true;
            }
        }
        if (!held)
            RaiseUdbError(ec::TooManyClients, kCaller, "TDBUserMonitor.Open");
    } catch (...) {
        ReleaseGuard();
        FFile.reset();
        throw;
    }
    ReleaseGuard();
}

int TDBUserMonitor::SweepSlots() {
    int64_t size = FFile->Size();
    uint64_t slots = size > 0 ? (static_cast<uint64_t>(size) + kSlotSize - 1) / kSlotSize : 0;
    slots = std::min<uint64_t>(slots, (kMaxLockFileSize + 1) / kSlotSize);
    int live = 0;
    for (uint64_t s = 1; s < slots; ++s) {
        uint64_t offset = s * kSlotSize;
        if (SlotText(offset).empty())
            continue;
        // While registered, our own slot is live; our handle cannot test it,
        // since a handle never conflicts with its own locks.
        if (FAliveByte != 0 && offset == FSlotOffset) {
            ++live;
            continue;
        }
        if (FFile->TryLock(kAliveBase + offset, kSlotSize, TLockKind::Exclusive)) {
            // Nobody holds a byte of its alive region: a stale registration.
            FFile->Unlock(kAliveBase + offset, kSlotSize);
            ZeroSlot(offset);
        } else {
            ++live;
        }
    }
    return live;
}

int TDBUserMonitor::CountLiveUsers() {
    TakeGuard();
    int live = 0;
    try {
        live = SweepSlots();
    } catch (...) {
        ReleaseGuard();
        throw;
    }
    ReleaseGuard();
    return live;
}

void TDBUserMonitor::Close() {
    if (!FFile)
        return;
    FFile->Unlock(FAliveByte, 1);
    FAliveByte = 0;
    bool parentFailed = false;
    try {
        TakeGuard();
        int live = SweepSlots();
        if (live == 0) {
            // Deleted while the guard is still held, so that no process can
            // register in a file that is about to disappear unnoticed.
            if (TakeParentLock()) {
                FFileSystem.Remove(FFileName);
                ReleaseParentLock();
            } else {
                parentFailed = true;
            }
        }
        ReleaseGuard();
    } catch (const EUdbDatabaseError&) {
        TDBLogger::Instance().AddLine("TDBUserMonitor.Close",
                                      "The lock file could not be tidied: " + FFileName);
    }
    FFile.reset();
    FDatabase = nullptr;
    if (parentFailed)
        RaiseUdbError(ec::LockTimeout, kCaller, "TDBUserMonitor.InternalSetParentLock");
}

} // namespace udb
