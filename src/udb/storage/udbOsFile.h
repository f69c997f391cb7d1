// The engine's only door to the operating system's files: open, positioned
// read and write, flush, truncate, size and byte-range locks. Everything above
// uses these interfaces, so tests can replace the file system (for instance to
// fail after the n-th write).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace udb {

struct TOpenOptions {
    bool Write = false;        // open for reading and writing, else read-only
    bool Create = false;       // create the file when it is missing
    bool Truncate = false;     // cut an existing file to size 0
    bool MustNotExist = false; // with Create: fail when the file exists
};

enum class TLockKind { Exclusive, Shared };

// One open file. Lock regions are independent of the file's size. A lock
// conflicts with every lock held through any other TOsFile, in this process or
// another, and survives the closing of other handles on the same file.
class TOsFile {
public:
    virtual ~TOsFile() = default;

    // Reads up to buf.size() bytes at the offset: the number read (short only
    // at the end of the file), or -1 on failure.
    virtual int64_t ReadAt(uint64_t offset, std::span<uint8_t> buf) = 0;
    // Writes all bytes at the offset: the number written, or -1 on failure.
    virtual int64_t WriteAt(uint64_t offset, std::span<const uint8_t> buf) = 0;
    // Makes the written data durable.
    virtual bool Flush() = 0;
    virtual bool Truncate(uint64_t size) = 0;
    // The file's size, or -1 on failure.
    virtual int64_t Size() = 0;

    // Takes a byte-range lock without waiting; false when another handle holds
    // a conflicting lock or the request fails.
    virtual bool TryLock(uint64_t offset, uint64_t length, TLockKind kind) = 0;
    virtual bool Unlock(uint64_t offset, uint64_t length) = 0;

    virtual bool IsWritable() const = 0;
    // Whether the path still names this open file (it may have been deleted or
    // replaced since it was opened).
    virtual bool IsSameFileAs(const std::string& path) const = 0;
    // The system's text for the last failure of this handle.
    virtual std::string LastErrorText() const = 0;
};

class TFileSystem {
public:
    virtual ~TFileSystem() = default;

    // Opens a file; on failure returns null and sets error to the system's text.
    virtual std::unique_ptr<TOsFile> Open(const std::string& path, const TOpenOptions& options,
                                          std::string& error) = 0;
    virtual bool Exists(const std::string& path) = 0;
    // Whether the file exists but may not be written by this process.
    virtual bool IsReadOnly(const std::string& path) = 0;
    virtual bool Remove(const std::string& path) = 0;
    // Makes the creation or removal of files in the folder of `path` durable.
    virtual bool SyncDirectoryOf(const std::string& /*path*/) { return true; }

    // The real file system of the host.
    static TFileSystem& Default();
};

} // namespace udb
