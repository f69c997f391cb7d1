#include "udbFile.h"

#include "udbErrors.h"
#include "udbLogger.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <unistd.h>

namespace udb {

namespace {

constexpr const char* kCaller = "TUdbFile";
constexpr uint64_t kMaxFileSize = 0x7FFFFFFF; // addresses are stored as i32

std::string SystemText(const std::string& text) {
    return text.empty() ? std::string("The error type could not be determined") : text;
}

} // namespace

TUdbFile::TUdbFile(TFileSystem& fileSystem) : FFileSystem(fileSystem) {
    FTableCache.SetReadIO(
        [this](uint64_t address, std::span<uint8_t> page, uint32_t flags, uint32_t tableId) {
            ReadPageImage(address, page);
            Decipher(page, flags, tableId);
        });
    FTableCache.SetWriteIO([this](const TCachePage& page) {
        std::memcpy(FScratch2.data(), page.Buffer, FPageSize);
        Encipher(FScratch2, page.Flags, page.TableId);
        DirectWrite(page.Address, FScratch2, "TUdbFile.InternalWritePage");
    });
    FTableCache.SetRekeyIO([this](std::span<uint8_t> page, uint32_t oldFlags, uint32_t oldTableId,
                                  uint32_t newFlags, uint32_t newTableId) {
        Encipher(page, oldFlags, oldTableId);
        Decipher(page, newFlags, newTableId);
    });
    FHeaderCache.SetReadIO([this](uint64_t address, std::span<uint8_t> page, uint32_t, uint32_t) {
        ReadPageImage(address, page);
    });
    FHeaderCache.SetWriteIO([this](const TCachePage& page) {
        DirectWrite(page.Address, {page.Buffer, FPageSize}, "TUdbFile.InternalWritePage");
    });
}

TUdbFile::~TUdbFile() {
    try {
        Close();
    } catch (...) {
    }
}

void TUdbFile::SetPageSize(uint32_t pageSize) {
    if (IsOpen() && pageSize != FPageSize)
        RaiseUdbError(ec::InternalError, kCaller, "TUdbFile.SetPageSize",
                      "Cannot set page size on opened cache page");
    FPageSize = pageSize;
}

void TUdbFile::SetCaching(bool on) {
    FCaching = on;
    if (!on && IsOpen() && !FInTransaction)
        FTableCache.DropClean();
}

void TUdbFile::SetWeakKey(std::span<const uint8_t> key) {
    if (IsOpen())
        RaiseUdbError(ec::InternalError, kCaller, "TUdbFile.SetXorKeyBuf",
                      "Cannot set Crypt key on an opened file");
    try {
        FWeak.SetKey(key);
    } catch (const std::exception& e) {
        RaiseUdbError(ec::InternalError, kCaller, "TUdbFile.SetXorKeyBuf",
                      std::string("Error when setting XOR crypt key: Message was - ") + e.what());
    }
}

void TUdbFile::SetStrongKey(std::span<const uint8_t> key) {
    try {
        FStrong.SetKey(key);
    } catch (const std::exception& e) {
        RaiseUdbError(ec::InternalError, kCaller, "TUdbFile.SetBlowKeyBuf",
                      std::string("Crypt key error (blowfish): Message was - ") + e.what());
    }
    // Pages cached under the previous key no longer read the same.
    if (IsOpen() && !FInTransaction)
        FTableCache.DropClean();
}

void TUdbFile::CheckOpen(std::string_view context) const {
    if (!FFile)
        RaiseUdbError(ec::CannotOpenFile, kCaller, context, "The file is not open");
}

void TUdbFile::CheckTableId(uint32_t tableId) const {
    if (tableId > kMaxTableId)
        TDBLogger::Instance().AddLine("UdbFile", "Invalid table id");
}

void TUdbFile::OpenHandle(const std::string& fileName, const TOpenOptions& options, bool truncateAfterLock) {
    std::string error;
    std::unique_ptr<TOsFile> file = FFileSystem.Open(fileName, options, error);
    if (!file)
        RaiseUdbError(ec::CannotOpenFile, kCaller, "TUdbFile.OpenUdbFile",
                      "Unable to open file. Error type of: " + SystemText(error));
    // Share mode: ordinary openers share the open marker; an exclusive opener
    // (and anyone about to truncate the file) must be alone.
    TLockKind kind = (FExclusive || truncateAfterLock) ? TLockKind::Exclusive : TLockKind::Shared;
    if (!file->TryLock(kOpenMarkerOffset, kOpenMarkerLength, kind))
        RaiseUdbError(ec::CannotOpenFile, kCaller, "TUdbFile.OpenUdbFile",
                      "Unable to open file. Error type of: The file is in use by another process");
    if (truncateAfterLock) {
        if (!file->Truncate(0))
            RaiseUdbError(ec::CannotOpenFile, kCaller, "TUdbFile.OpenUdbFile",
                          "Unable to open file. Error type of: " + SystemText(file->LastErrorText()));
        if (!FExclusive) {
            file->Unlock(kOpenMarkerOffset, kOpenMarkerLength);
            file->TryLock(kOpenMarkerOffset, kOpenMarkerLength, TLockKind::Shared);
        }
    }
    int64_t size = file->Size();
    if (size < 0)
        RaiseUdbError(ec::CannotOpenFile, kCaller, "TUdbFile.OpenUdbFile",
                      "Unable to open file. Error type of: " + SystemText(file->LastErrorText()));
    FFile = std::move(file);
    FFileName = fileName;
    FPhysicalSize = static_cast<uint64_t>(size);
    FJournal = std::make_unique<TRollbackJournal>(FFileSystem, fileName);
}

void TUdbFile::SetJournalLockRetry(uint32_t maximum, uint32_t intervalMs) {
    FJournalLockRetryMaximum = maximum;
    FJournalLockRetryInterval = intervalMs;
}

bool TUdbFile::LockJournalRegion() {
    for (uint32_t attempt = 0;; ++attempt) {
        if (FFile->TryLock(TRollbackJournal::kLockOffset, TRollbackJournal::kLockLength, TLockKind::Exclusive))
            return true;
        if (attempt >= FJournalLockRetryMaximum)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(FJournalLockRetryInterval));
    }
}

bool TUdbFile::RecoverHotJournal() {
    if (!FFile || FInTransaction || !FJournal->Exists())
        return false;
    // A journal whose writer is alive is held under its lock: wait for the
    // commit to end rather than undo it.
    if (!LockJournalRegion())
        RaiseUdbError(ec::LockTimeout, kCaller, "TUdbFile.RecoverHotJournal",
                      "A lock could not be obtained on the database journal");
    size_t restored = 0;
    try {
        if (FJournal->Exists()) {
            if (!FFile->IsWritable()) {
                // A journal cut short never reached the database file: the
                // file reads as it is. A complete one means pages may be
                // half written, and a reader cannot put them back.
                if (FJournal->Inspect(FPageSize) == TRollbackJournal::TState::Hot)
                    RaiseUdbError(ec::CannotOpenFile, kCaller, "TUdbFile.RecoverHotJournal",
                                  kInterruptedChangeMessage);
                FFile->Unlock(TRollbackJournal::kLockOffset, TRollbackJournal::kLockLength);
                return false;
            }
            restored = FJournal->Recover(*FFile, FPageSize);
            TDBLogger::Instance().AddLine("UdbFile", "Database restored from its journal: " + FFileName);
        }
    } catch (...) {
        FFile->Unlock(TRollbackJournal::kLockOffset, TRollbackJournal::kLockLength);
        throw;
    }
    FFile->Unlock(TRollbackJournal::kLockOffset, TRollbackJournal::kLockLength);
    const int64_t size = FFile->Size();
    if (size >= 0)
        FPhysicalSize = static_cast<uint64_t>(size);
    if (FTableCache.IsOpen()) {
        FTableCache.DropClean();
        FHeaderCache.DropClean();
    }
    return restored > 0;
}

void TUdbFile::SetupCaches() {
    size_t capacity = TCacheMgr::CapacityForFile(FPhysicalSize, FPageSize);
    FTableCache.Open(FPageSize, capacity);
    FHeaderCache.Open(FPageSize, capacity);
    FScratch.assign(FPageSize, 0);
    FScratch2.assign(FPageSize, 0);
}

void TUdbFile::Open(const std::string& fileName) {
    Close();
    if (FPageSize == 0)
        RaiseUdbError(ec::InternalError, kCaller, "TUdbFile.OpenUdbFile",
                      "Database page size not set on opening");
    if (!FWeak.HasKey())
        RaiseUdbError(ec::InternalError, kCaller, "TUdbFile.OpenUdbFile", "Crypt key not set before opening");
    TOpenOptions options;
    options.Write = FWriteAllowed;
    OpenHandle(fileName, options, false);
    try {
        RecoverHotJournal();
    } catch (...) {
        FFile.reset();
        FFileName.clear();
        throw;
    }
    SetupCaches();
}

void TUdbFile::Create(const std::string& fileName, bool overwrite) {
    Close();
    if (FPageSize == 0)
        RaiseUdbError(ec::InternalError, kCaller, "TUdbFile.CreateUdbFile",
                      "Database page size not set on opening");
    TOpenOptions options;
    options.Write = true;
    options.Create = true;
    options.MustNotExist = !overwrite;
    bool savedWrite = FWriteAllowed;
    FWriteAllowed = true;
    try {
        // The file is truncated only once it is known that nobody has it open.
        OpenHandle(fileName, options, true);
    } catch (...) {
        FWriteAllowed = savedWrite;
        throw;
    }
    // A journal left beside an older file of the same name belongs to that
    // file, not to this new one.
    if (FJournal->Exists())
        FJournal->Remove();
    SetupCaches();
}

void TUdbFile::Close() {
    if (!FFile)
        return;
    if (FInTransaction) {
        // Changes of an unfinished transaction never reach the file.
        FTableCache.DiscardDirty();
        FHeaderCache.DiscardDirty();
        FBlockCache.End();
        FInTransaction = false;
    }
    FTableCache.Close();
    FHeaderCache.Close();
    FFile.reset();
    FJournal.reset();
    FFileName.clear();
    FWeak.Clear();
    FStrong.Clear();
    FScratch.clear();
    FScratch2.clear();
}

void TUdbFile::Encipher(std::span<uint8_t> page, uint32_t flags, uint32_t tableId) {
    if (flags & kFlagStrongCipher) {
        if (!FStrong.HasKey())
            RaiseUdbError(ec::InternalError, kCaller, "TUdbFile.SetBlowKeyBuf",
                          "Crypt key error (blowfish): Message was - the key is not set");
        FStrong.Encipher(page);
    } else if (flags & kFlagWeakCipher) {
        if (!FWeak.HasKey())
            RaiseUdbError(ec::InternalError, kCaller, "TUdbFile.SetXorKeyBuf",
                          "Crypt key not set before opening");
        FWeak.Apply(page, tableId);
    }
}

void TUdbFile::Decipher(std::span<uint8_t> page, uint32_t flags, uint32_t tableId) {
    if (flags & kFlagStrongCipher) {
        if (!FStrong.HasKey())
            RaiseUdbError(ec::InternalError, kCaller, "TUdbFile.SetBlowKeyBuf",
                          "Crypt key error (blowfish): Message was - the key is not set");
        FStrong.Decipher(page);
    } else if (flags & kFlagWeakCipher) {
        if (!FWeak.HasKey())
            RaiseUdbError(ec::InternalError, kCaller, "TUdbFile.SetXorKeyBuf",
                          "Crypt key not set before opening");
        FWeak.Apply(page, tableId);
    }
}

uint64_t TUdbFile::Size() {
    CheckOpen("TUdbFile.GetFileSize");
    if (FInTransaction)
        return FBlockCache.LogicalEnd();
    int64_t size = FFile->Size();
    if (size < 0)
        RaiseUdbError(ec::FileSizeLimit, kCaller, "TUdbFile.GetFileSize",
                      "Unable to find the end of the file");
    FPhysicalSize = static_cast<uint64_t>(size);
    return FPhysicalSize;
}

void TUdbFile::EnsureInFile(uint64_t address, uint64_t length, std::string_view context) {
    uint64_t end = address + length;
    if (end < address)
        RaiseUdbError(ec::DiskReadFailure, kCaller, context, "Unable to complete file read operation");
    if (FInTransaction) {
        if (end > FBlockCache.LogicalEnd())
            RaiseUdbError(ec::DiskReadFailure, kCaller, context, "Unable to complete file read operation");
        return;
    }
    // The size is remembered; it is asked again only when a read seems to
    // reach past it (another process may have made the file longer).
    if (end > FPhysicalSize && end > Size())
        RaiseUdbError(ec::DiskReadFailure, kCaller, context, "Unable to complete file read operation");
}

void TUdbFile::DirectRead(uint64_t address, std::span<uint8_t> out, std::string_view context) {
    int64_t n = FFile->ReadAt(address, out);
    if (n < 0)
        RaiseUdbError(ec::SystemFileIO, kCaller, context, "Unable to seek for file read operation");
    if (static_cast<size_t>(n) != out.size())
        RaiseUdbError(ec::DiskReadFailure, kCaller, context, "Unable to complete file read operation");
}

void TUdbFile::DirectWrite(uint64_t address, std::span<const uint8_t> data, std::string_view context) {
    if (!FWriteAllowed)
        RaiseUdbError(ec::DiskReadFailure, kCaller, context, "Unable to complete file write operation");
    int64_t n = FFile->WriteAt(address, data);
    if (n < 0 || static_cast<size_t>(n) != data.size())
        RaiseUdbError(ec::DiskReadFailure, kCaller, context, "Unable to complete file write operation");
    FPhysicalSize = std::max(FPhysicalSize, address + data.size());
}

void TUdbFile::ReadPageImage(uint64_t pageAddress, std::span<uint8_t> page) {
    // Pages a transaction appended exist in the file only once spilled.
    if (FBlockCache.IsAppended(pageAddress) && pageAddress >= FPhysicalSize) {
        std::fill(page.begin(), page.end(), 0);
        return;
    }
    int64_t n = FFile->ReadAt(pageAddress, page);
    if (n < 0)
        RaiseUdbError(ec::SystemFileIO, kCaller, "TUdbFile.InternalReadPage",
                      "Unable to seek for file read operation");
    std::fill(page.begin() + n, page.end(), 0);
}

void TUdbFile::MoveToTableCache(uint64_t pageAddress, uint32_t flags, uint32_t tableId) {
    if (!FHeaderCache.Find(pageAddress))
        return;
    TCachePage key;
    FHeaderCache.Remove(pageAddress, key, FScratch);
    Decipher(FScratch, flags, tableId);
    FTableCache.Adopt(pageAddress, flags, tableId, FScratch, key.State);
}

void TUdbFile::MoveToHeaderCache(uint64_t pageAddress) {
    if (!FTableCache.Find(pageAddress))
        return;
    TCachePage key;
    FTableCache.Remove(pageAddress, key, FScratch);
    Encipher(FScratch, key.Flags, key.TableId);
    FHeaderCache.Adopt(pageAddress, 0, 0, FScratch, key.State);
}

void TUdbFile::Read(uint64_t address, std::span<uint8_t> out, uint32_t flags, uint32_t tableId) {
    CheckOpen("TUdbFile.InternalRead");
    CheckTableId(tableId);
    if (out.empty())
        return;
    bool cached = CachedPath(flags);
    EnsureInFile(address, out.size(), cached ? "TUdbFile.InternalReadPage" : "TUdbFile.InternalRead");
    if (!cached && !FInTransaction && !Ciphered(flags)) {
        DirectRead(address, out, "TUdbFile.InternalRead");
        return;
    }
    const uint64_t mask = FPageSize - 1;
    size_t done = 0;
    while (done < out.size()) {
        uint64_t at = address + done;
        uint64_t pageAddress = at & ~mask;
        size_t offset = static_cast<size_t>(at - pageAddress);
        size_t len = std::min<size_t>(FPageSize - offset, out.size() - done);
        std::span<uint8_t> piece = out.subspan(done, len);
        if (cached) {
            if (FInTransaction)
                MoveToTableCache(pageAddress, flags, tableId);
            FTableCache.Read(at, piece, flags, tableId);
        } else if (FInTransaction) {
            MoveToHeaderCache(pageAddress);
            std::span<uint8_t> image = FHeaderCache.ReadByRef(pageAddress, 0, 0);
            std::memcpy(FScratch.data(), image.data(), FPageSize);
            Decipher(FScratch, flags, tableId);
            std::memcpy(piece.data(), FScratch.data() + offset, len);
        } else {
            ReadPageImage(pageAddress, FScratch);
            Decipher(FScratch, flags, tableId);
            std::memcpy(piece.data(), FScratch.data() + offset, len);
        }
        done += len;
    }
}

void TUdbFile::Write(uint64_t address, std::span<const uint8_t> data, uint32_t flags, uint32_t tableId) {
    CheckOpen("TUdbFile.InternalWrite");
    CheckTableId(tableId);
    if (data.empty())
        return;
    if (!FWriteAllowed)
        RaiseUdbError(ec::DiskReadFailure, kCaller, "TUdbFile.InternalWrite",
                      "Unable to complete file write operation");
    if (address + data.size() > kMaxFileSize)
        RaiseUdbError(ec::FileSizeLimit, kCaller, "TUdbFile.InternalWrite");
    bool cached = CachedPath(flags);
    const uint64_t mask = FPageSize - 1;
    if (!cached && !FInTransaction && !Ciphered(flags)) {
        DirectWrite(address, data, "TUdbFile.InternalWrite");
        for (uint64_t page = address & ~mask; page < address + data.size(); page += FPageSize)
            FTableCache.Invalidate(page);
        return;
    }
    if (FInTransaction)
        FBlockCache.NoteWrite(address, data.size());
    size_t done = 0;
    while (done < data.size()) {
        uint64_t at = address + done;
        uint64_t pageAddress = at & ~mask;
        size_t offset = static_cast<size_t>(at - pageAddress);
        size_t len = std::min<size_t>(FPageSize - offset, data.size() - done);
        std::span<const uint8_t> piece = data.subspan(done, len);
        if (cached) {
            if (FInTransaction)
                MoveToTableCache(pageAddress, flags, tableId);
            FTableCache.Write(at, piece, flags, tableId);
        } else if (FInTransaction) {
            MoveToHeaderCache(pageAddress);
            if (!Ciphered(flags)) {
                FHeaderCache.Write(at, piece, 0, 0);
            } else {
                std::span<uint8_t> image = FHeaderCache.ReadByRef(pageAddress, 0, 0);
                std::memcpy(FScratch.data(), image.data(), FPageSize);
                Decipher(FScratch, flags, tableId);
                std::memcpy(FScratch.data() + offset, piece.data(), len);
                Encipher(FScratch, flags, tableId);
                std::memcpy(image.data(), FScratch.data(), FPageSize);
                FHeaderCache.WriteByRef(pageAddress, FPageSize);
            }
        } else {
            ReadPageImage(pageAddress, FScratch);
            Decipher(FScratch, flags, tableId);
            std::memcpy(FScratch.data() + offset, piece.data(), len);
            Encipher(FScratch, flags, tableId);
            DirectWrite(pageAddress, FScratch, "TUdbFile.InternalWritePage");
            FTableCache.Invalidate(pageAddress);
        }
        done += len;
    }
    SpillIfNeeded();
}

std::span<uint8_t> TUdbFile::ReadPageByRef(uint64_t pageAddress, uint32_t flags, uint32_t tableId) {
    CheckOpen("TUdbFile.SeekAndReadUdbFileByRef");
    CheckTableId(tableId);
    if (!CachedPath(flags) || (pageAddress & (FPageSize - 1)) != 0)
        RaiseUdbError(ec::InternalError, kCaller, "TUdbFile.SeekAndReadUdbFileByRef",
                      "SeekAndReadUdbFileByRef failed to access cache");
    EnsureInFile(pageAddress, FPageSize, "TUdbFile.InternalReadPage");
    if (FInTransaction)
        MoveToTableCache(pageAddress, flags, tableId);
    return FTableCache.ReadByRef(pageAddress, flags, tableId);
}

void TUdbFile::WritePageByRef(uint64_t pageAddress, size_t length, uint32_t flags) {
    CheckOpen("TUdbFile.SeekAndWriteUdbFileByRef");
    if (!CachedPath(flags))
        RaiseUdbError(ec::InternalError, kCaller, "TUdbFile.SeekAndWriteUdbFileByRef",
                      "SeekAndWriteUdbFileByRef accessed in error");
    if (!FWriteAllowed)
        RaiseUdbError(ec::DiskReadFailure, kCaller, "TUdbFile.InternalWritePage",
                      "Unable to complete file write operation");
    FTableCache.WriteByRef(pageAddress, length);
}

uint64_t TUdbFile::Append(std::span<const uint8_t> data, uint32_t flags, uint32_t tableId) {
    CheckOpen("TUdbFile.AppendUdbFile");
    uint64_t address = Size();
    if (address + data.size() > kMaxFileSize)
        RaiseUdbError(ec::FileSizeLimit, kCaller, "TUdbFile.AppendUdbFile");
    if (FInTransaction)
        FBlockCache.Append(data.size());
    Write(address, data, flags, tableId);
    return address;
}

void TUdbFile::CopyTo(const std::string& destination) {
    if (!FFile)
        RaiseUdbError(ec::CannotOpenFile, kCaller, "TUdbFile.CopyUdbFile", destination);
    // The copy is written beside its destination and renamed over it only
    // when complete, so a failed copy never leaves half a file behind.
    std::string temp = destination + ".part" + std::to_string(::getpid());
    TOpenOptions options;
    options.Write = true;
    options.Create = true;
    options.Truncate = true;
    std::string error;
    std::unique_ptr<TOsFile> out = FFileSystem.Open(temp, options, error);
    if (!out)
        RaiseUdbError(ec::SystemFileIO, kCaller, "TUdbFile.CopyUdbFile",
                      "The file could not be copied correctly");
    std::vector<uint8_t> chunk(4096);
    uint64_t offset = 0;
    bool ok = true;
    for (;;) {
        int64_t n = FFile->ReadAt(offset, chunk);
        if (n < 0) {
            out.reset();
            FFileSystem.Remove(temp);
            RaiseUdbError(ec::SystemFileIO, kCaller, "TUdbFile.CopyUdbFile",
                          "The file could not be positioned for copying");
        }
        if (n > 0 &&
            out->WriteAt(offset, std::span<const uint8_t>(chunk.data(), static_cast<size_t>(n))) != n) {
            ok = false;
            break;
        }
        offset += static_cast<uint64_t>(n);
        if (static_cast<size_t>(n) < chunk.size())
            break;
    }
    int64_t sourceSize = FFile->Size();
    ok = ok && out->Flush() && out->Size() == sourceSize;
    out.reset();
    if (!ok || std::rename(temp.c_str(), destination.c_str()) != 0) {
        FFileSystem.Remove(temp);
        RaiseUdbError(ec::SystemFileIO, kCaller, "TUdbFile.CopyUdbFile",
                      "The file could not be copied correctly");
    }
}

void TUdbFile::StartTransaction() {
    CheckOpen("TUdbFile.StartTransaction");
    if (FInTransaction)
        RaiseUdbError(ec::TransactionAlreadyActive, kCaller, "TUdbFile.StartTransaction");
    uint64_t end = Size();
    FBlockCache.Start(end);
    FInTransaction = true;
    FTableCache.SetTransaction(true, !FExclusive);
    FHeaderCache.SetTransaction(true, !FExclusive);
    FTableCache.SetKeepLimit(kSpillPages);
    FHeaderCache.SetKeepLimit(kSpillPages);
}

std::vector<TPendingPage> TUdbFile::CollectDirtyPages() {
    std::vector<TPendingPage> pages;
    for (const TCachePage* page : FHeaderCache.DirtyPages())
        pages.push_back({page->Address, std::vector<uint8_t>(page->Buffer, page->Buffer + FPageSize)});
    for (const TCachePage* page : FTableCache.DirtyPages()) {
        TPendingPage pending{page->Address, std::vector<uint8_t>(page->Buffer, page->Buffer + FPageSize)};
        Encipher(pending.Bytes, page->Flags, page->TableId);
        pages.push_back(std::move(pending));
    }
    std::sort(pages.begin(), pages.end(),
              [](const TPendingPage& a, const TPendingPage& b) { return a.Address < b.Address; });
    return pages;
}

std::vector<TJournalPage> TUdbFile::OriginalsToJournal(const std::vector<TPendingPage>& pages) {
    std::vector<TJournalPage> originals;
    for (const auto& page : pages) {
        if (page.Address >= FSpillOriginalSize || !FJournaledPages.insert(page.Address).second)
            continue;
        TJournalPage original{page.Address, std::vector<uint8_t>(FPageSize, 0)};
        if (FFile->ReadAt(page.Address, original.Bytes) < 0)
            RaiseUdbError(ec::DiskReadFailure, kCaller, "TUdbFile.InternalReadPage",
                          "Unable to complete file read operation");
        originals.push_back(std::move(original));
    }
    return originals;
}

void TUdbFile::SpillIfNeeded() {
    if (FInTransaction && FJournaling && FWriteAllowed &&
        FTableCache.DirtyCount() + FHeaderCache.DirtyCount() >= kSpillPages)
        Spill();
}

void TUdbFile::Spill() {
    const std::vector<TPendingPage> pages = CollectDirtyPages();
    if (!FSpilled) {
        if (!LockJournalRegion())
            RaiseUdbError(ec::LockTimeout, kCaller, "TUdbFile.Commit",
                          "A lock could not be obtained on the database journal");
        FSpillOriginalSize = FPhysicalSize;
        FJournaledPages.clear();
        try {
            FJournal->Begin(FPageSize, FSpillOriginalSize);
        } catch (...) {
            try {
                FJournal->Remove();
            } catch (...) {
            }
            FFile->Unlock(TRollbackJournal::kLockOffset, TRollbackJournal::kLockLength);
            throw;
        }
        FSpilled = true;
    }
    // The originals are durable before any of these pages is overwritten;
    // a failure from here on is undone by rolling back (or, after a crash,
    // by the next opener) from the journal.
    FJournal->Append(OriginalsToJournal(pages));
    for (const auto& page : pages)
        DirectWrite(page.Address, page.Bytes, "TUdbFile.InternalWritePage");
    FTableCache.CommitDone();
    FHeaderCache.CommitDone();
}

void TUdbFile::RestoreSpilled() {
    try {
        FJournal->Recover(*FFile, FPageSize);
    } catch (...) {
        // The journal stays; the next opener restores the file.
    }
    const int64_t size = FFile->Size();
    FPhysicalSize = size >= 0 ? static_cast<uint64_t>(size) : FSpillOriginalSize;
    FFile->Unlock(TRollbackJournal::kLockOffset, TRollbackJournal::kLockLength);
    FSpilled = false;
    FJournaledPages.clear();
    // Clean pages may hold what was spilled.
    FTableCache.DropClean();
    FHeaderCache.DropClean();
}

void TUdbFile::WriteCommitPages(const std::vector<TPendingPage>& pages, uint64_t logicalEnd) {
    if (pages.empty() && logicalEnd <= FPhysicalSize)
        return;
    const bool journaled = FJournaling && FWriteAllowed;
    const uint64_t originalSize = FPhysicalSize;
    if (journaled) {
        // The original bytes of every page that exists in the file now.
        std::vector<TJournalPage> originals;
        for (const auto& page : pages) {
            if (page.Address >= FPhysicalSize)
                continue;
            TJournalPage original{page.Address, std::vector<uint8_t>(FPageSize, 0)};
            if (FFile->ReadAt(page.Address, original.Bytes) < 0)
                RaiseUdbError(ec::DiskReadFailure, kCaller, "TUdbFile.InternalReadPage",
                              "Unable to complete file read operation");
            originals.push_back(std::move(original));
        }
        if (!LockJournalRegion())
            RaiseUdbError(ec::LockTimeout, kCaller, "TUdbFile.Commit",
                          "A lock could not be obtained on the database journal");
        try {
            FJournal->Write(FPageSize, originalSize, originals);
        } catch (...) {
            // Nothing of the database file was touched.
            try {
                FJournal->Remove();
            } catch (...) {
            }
            FFile->Unlock(TRollbackJournal::kLockOffset, TRollbackJournal::kLockLength);
            throw;
        }
    }
    try {
        for (const auto& page : pages)
            DirectWrite(page.Address, page.Bytes, "TUdbFile.InternalWritePage");
        if (FPhysicalSize < logicalEnd) {
            if (!FFile->Truncate(logicalEnd))
                RaiseUdbError(ec::DiskReadFailure, kCaller, "TUdbFile.InternalWritePage",
                              "Unable to complete file write operation");
            FPhysicalSize = logicalEnd;
        }
        if (!FFile->Flush())
            RaiseUdbError(ec::DiskReadFailure, kCaller, "TUdbFile.InternalWritePage",
                          "Unable to complete file write operation");
        if (journaled)
            FJournal->Remove(); // the commit is complete from here on
    } catch (...) {
        if (journaled) {
            // Put the file back as it was before this commit, so that the
            // caller can roll the transaction back and go on.
            try {
                FJournal->Recover(*FFile, FPageSize);
            } catch (...) {
                // The journal stays; the next opener restores the file.
            }
            const int64_t size = FFile->Size();
            FPhysicalSize = size >= 0 ? static_cast<uint64_t>(size) : originalSize;
            FFile->Unlock(TRollbackJournal::kLockOffset, TRollbackJournal::kLockLength);
        }
        throw;
    }
    if (journaled)
        FFile->Unlock(TRollbackJournal::kLockOffset, TRollbackJournal::kLockLength);
}

void TUdbFile::Commit() {
    CheckOpen("TUdbFile.Commit");
    if (!FInTransaction)
        RaiseUdbError(ec::NoActiveTransaction, kCaller, "TUdbFile.Commit");
    if (FSpillUndone)
        RaiseUdbError(ec::DiskReadFailure, kCaller, "TUdbFile.Commit",
                      "Unable to complete file write operation: the transaction was undone and must be rolled back");
    const std::vector<TPendingPage> pages = CollectDirtyPages();
    // A failure leaves the transaction active for the caller to roll back.
    if (FSpilled) {
        try {
            FJournal->Append(OriginalsToJournal(pages));
            for (const auto& page : pages)
                DirectWrite(page.Address, page.Bytes, "TUdbFile.InternalWritePage");
            const uint64_t logicalEnd = FBlockCache.LogicalEnd();
            if (FPhysicalSize < logicalEnd) {
                if (!FFile->Truncate(logicalEnd))
                    RaiseUdbError(ec::DiskReadFailure, kCaller, "TUdbFile.InternalWritePage",
                                  "Unable to complete file write operation");
                FPhysicalSize = logicalEnd;
            }
            if (!FFile->Flush())
                RaiseUdbError(ec::DiskReadFailure, kCaller, "TUdbFile.InternalWritePage",
                              "Unable to complete file write operation");
            FJournal->Remove(); // the commit is complete from here on
        } catch (...) {
            // The file is put back as it was before the transaction, and
            // what is left of it is dropped: the caller can only roll back.
            RestoreSpilled();
            FTableCache.DiscardDirty();
            FHeaderCache.DiscardDirty();
            FSpillUndone = true;
            throw;
        }
        FFile->Unlock(TRollbackJournal::kLockOffset, TRollbackJournal::kLockLength);
        FSpilled = false;
        FJournaledPages.clear();
    } else {
        WriteCommitPages(pages, FBlockCache.LogicalEnd());
    }
    FTableCache.CommitDone();
    FHeaderCache.CommitDone();
    FHeaderCache.DropClean();
    FBlockCache.End();
    FInTransaction = false;
    FTableCache.SetTransaction(false, !FExclusive);
    FHeaderCache.SetTransaction(false, !FExclusive);
}

void TUdbFile::Rollback() {
    CheckOpen("TUdbFile.Rollback");
    if (!FInTransaction)
        RaiseUdbError(ec::NoActiveTransaction, kCaller, "TUdbFile.Rollback");
    if (FSpilled)
        RestoreSpilled();
    FSpillUndone = false;
    FTableCache.DiscardDirty();
    FHeaderCache.DiscardDirty();
    FHeaderCache.DropClean();
    FTableCache.InvalidateFrom(FBlockCache.PhysicalEnd());
    FBlockCache.End();
    FInTransaction = false;
    FTableCache.SetTransaction(false, !FExclusive);
    FHeaderCache.SetTransaction(false, !FExclusive);
}

uint64_t TUdbFile::PageVersion(uint64_t pageAddress, uint32_t flags, uint32_t tableId) const {
    if (!FFile || !CachedPath(flags) || (FInTransaction && FHeaderCache.Find(pageAddress)))
        return 0;
    const TCachePage* page = FTableCache.Find(pageAddress);
    if (!page || page->Flags != flags)
        return 0;
    return FTableCache.VersionOf(pageAddress, tableId);
}

void TUdbFile::DropTablePages(uint32_t tableId) {
    if (IsOpen())
        FTableCache.DropTable(tableId);
}

bool TUdbFile::TryLockRange(uint64_t offset, uint64_t length, TLockKind kind) {
    if (!FFile)
        return false;
    return FFile->TryLock(offset, length, kind);
}

void TUdbFile::UnlockRange(uint64_t offset, uint64_t length) {
    if (!FFile)
        RaiseUdbError(ec::SystemFileIO, kCaller, "TUdbFile.UnlockUdbFile", "File handle is invalid");
    FFile->Unlock(offset, length);
}

} // namespace udb
