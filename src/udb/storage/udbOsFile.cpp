#include "udbOsFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace udb {

namespace {

std::string ErrnoText(int error) {
    return error ? std::strerror(error) : std::string();
}

// A file handle with open-file-description locks: unlike classic fcntl locks
// they belong to the handle, so two handles of one process conflict and
// closing one handle leaves the other's locks alone.
class TPosixFile final : public TOsFile {
public:
    TPosixFile(int fd, bool writable) : FFd(fd), FWritable(writable) {}
    ~TPosixFile() override { ::close(FFd); }

    int64_t ReadAt(uint64_t offset, std::span<uint8_t> buf) override {
        size_t done = 0;
        while (done < buf.size()) {
            ssize_t n = ::pread(FFd, buf.data() + done, buf.size() - done, static_cast<off_t>(offset + done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                FError = errno;
                return -1;
            }
            if (n == 0)
                break;
            done += static_cast<size_t>(n);
        }
        return static_cast<int64_t>(done);
    }

    int64_t WriteAt(uint64_t offset, std::span<const uint8_t> buf) override {
        size_t done = 0;
        while (done < buf.size()) {
            ssize_t n =
                ::pwrite(FFd, buf.data() + done, buf.size() - done, static_cast<off_t>(offset + done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                FError = errno;
                return -1;
            }
            done += static_cast<size_t>(n);
        }
        return static_cast<int64_t>(done);
    }

    bool Flush() override { return Check(::fdatasync(FFd) == 0); }
    bool Truncate(uint64_t size) override { return Check(::ftruncate(FFd, static_cast<off_t>(size)) == 0); }

    int64_t Size() override {
        struct stat st {};
        if (!Check(::fstat(FFd, &st) == 0))
            return -1;
        return st.st_size;
    }

    bool TryLock(uint64_t offset, uint64_t length, TLockKind kind) override {
        // A handle opened read-only can only hold shared locks.
        short type = (kind == TLockKind::Exclusive && FWritable) ? F_WRLCK : F_RDLCK;
        return SetLock(offset, length, type);
    }

    bool Unlock(uint64_t offset, uint64_t length) override { return SetLock(offset, length, F_UNLCK); }

    bool IsWritable() const override { return FWritable; }

    bool IsSameFileAs(const std::string& path) const override {
        struct stat mine {};
        struct stat named {};
        if (::fstat(FFd, &mine) != 0 || ::stat(path.c_str(), &named) != 0)
            return false;
        return mine.st_dev == named.st_dev && mine.st_ino == named.st_ino && mine.st_nlink > 0;
    }

    std::string LastErrorText() const override { return ErrnoText(FError); }

private:
    bool Check(bool ok) {
        if (!ok)
            FError = errno;
        return ok;
    }

    bool SetLock(uint64_t offset, uint64_t length, short type) {
        struct flock fl {};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(offset);
        fl.l_len = static_cast<off_t>(length);
        fl.l_pid = 0;
        while (::fcntl(FFd, F_OFD_SETLK, &fl) != 0) {
            if (errno != EINTR)
                return Check(false);
        }
        return true;
    }

    int FFd;
    bool FWritable;
    int FError = 0;
};

class TPosixFileSystem final : public TFileSystem {
public:
    std::unique_ptr<TOsFile> Open(const std::string& path, const TOpenOptions& options,
                                  std::string& error) override {
        int flags = (options.Write ? O_RDWR : O_RDONLY) | O_CLOEXEC;
        if (options.Create)
            flags |= O_CREAT;
        if (options.Create && options.MustNotExist)
            flags |= O_EXCL;
        if (options.Truncate)
            flags |= O_TRUNC;
        int fd;
        do {
            fd = ::open(path.c_str(), flags, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            error = ErrnoText(errno);
            return nullptr;
        }
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            error = ErrnoText(EISDIR);
            return nullptr;
        }
        error.clear();
        return std::make_unique<TPosixFile>(fd, options.Write);
    }

    bool Exists(const std::string& path) override {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    }

    bool IsReadOnly(const std::string& path) override {
        return Exists(path) && ::access(path.c_str(), W_OK) != 0;
    }

    bool Remove(const std::string& path) override { return ::unlink(path.c_str()) == 0; }

    bool SyncDirectoryOf(const std::string& path) override {
        const auto slash = path.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int rc;
        do {
            rc = ::fsync(fd);
        } while (rc != 0 && errno == EINTR);
        ::close(fd);
        return rc == 0;
    }
};

} // namespace

TFileSystem& TFileSystem::Default() {
    static TPosixFileSystem fs;
    return fs;
}

} // namespace udb
