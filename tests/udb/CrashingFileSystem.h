// A file system that stops working after a given number of changes, as a
// machine does when it loses power: the operation with that number and every
// later write, flush, truncation or removal fail, while reads go on. Tests run
// a workload on it, then reopen the files with the real file system and check
// what survived.
#pragma once

#include "udbOsFile.h"

#include <cstdint>
#include <memory>
#include <string>

namespace udbtest {

class TCrashingFileSystem : public udb::TFileSystem {
public:
    // crashAt < 0: never crash (counts the operations only). Without
    // realSync, flushes are counted but not passed on: every write already
    // counts as durable in this model, and long runs stay fast.
    explicit TCrashingFileSystem(int64_t crashAt, bool realSync = true) : FCrashAt(crashAt), FRealSync(realSync) {}
    bool RealSync() const { return FRealSync; }

    int64_t Operations() const { return FOperations; }
    bool Crashed() const { return FCrashAt >= 0 && FOperations >= FCrashAt; }

    // One more change: the first `crashAt` changes succeed, none after them.
    bool Allow() {
        if (Crashed())
            return false;
        ++FOperations;
        return true;
    }

    std::unique_ptr<udb::TOsFile> Open(const std::string& path, const udb::TOpenOptions& options,
                                       std::string& error) override;
    bool Exists(const std::string& path) override { return Real().Exists(path); }
    bool IsReadOnly(const std::string& path) override { return Real().IsReadOnly(path); }
    bool Remove(const std::string& path) override { return Allow() && Real().Remove(path); }
    bool SyncDirectoryOf(const std::string& path) override {
        return Allow() && (!FRealSync || Real().SyncDirectoryOf(path));
    }

private:
    static udb::TFileSystem& Real() { return udb::TFileSystem::Default(); }

    int64_t FCrashAt;
    bool FRealSync;
    int64_t FOperations = 0;
};

class TCrashingFile : public udb::TOsFile {
public:
    TCrashingFile(TCrashingFileSystem& fs, std::unique_ptr<udb::TOsFile> real) : FFs(fs), FReal(std::move(real)) {}

    int64_t ReadAt(uint64_t offset, std::span<uint8_t> buf) override { return FReal->ReadAt(offset, buf); }
    int64_t WriteAt(uint64_t offset, std::span<const uint8_t> buf) override {
        return FFs.Allow() ? FReal->WriteAt(offset, buf) : -1;
    }
    bool Flush() override { return FFs.Allow() && (!FFs.RealSync() || FReal->Flush()); }
    bool Truncate(uint64_t size) override { return FFs.Allow() && FReal->Truncate(size); }
    int64_t Size() override { return FReal->Size(); }
    bool TryLock(uint64_t offset, uint64_t length, udb::TLockKind kind) override {
        return FReal->TryLock(offset, length, kind);
    }
    bool Unlock(uint64_t offset, uint64_t length) override { return FReal->Unlock(offset, length); }
    bool IsWritable() const override { return FReal->IsWritable(); }
    bool IsSameFileAs(const std::string& path) const override { return FReal->IsSameFileAs(path); }
    std::string LastErrorText() const override { return FFs.Crashed() ? "power lost" : FReal->LastErrorText(); }

private:
    TCrashingFileSystem& FFs;
    std::unique_ptr<udb::TOsFile> FReal;
};

inline std::unique_ptr<udb::TOsFile> TCrashingFileSystem::Open(const std::string& path,
                                                               const udb::TOpenOptions& options,
                                                               std::string& error) {
    // Creating or truncating a file changes it too.
    if ((options.Create || options.Truncate) && !Allow()) {
        error = "power lost";
        return nullptr;
    }
    auto real = Real().Open(path, options, error);
    if (!real)
        return nullptr;
    return std::make_unique<TCrashingFile>(*this, std::move(real));
}

} // namespace udbtest
