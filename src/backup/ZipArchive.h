// Zip archives through libzip: writing the backup's archive and reading one
// back entry by entry, with every entry's CRC checked as it is read.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

struct zip;

namespace skylore::backup {

class EZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reports the share done (0 ... 1); answers true to stop.
using TZipProgress = std::function<bool(double share)>;

// Writes `files` (full paths) into a new archive at `archivePath`, each under
// its file name alone, in the given order: deflated at the best level, or
// stored. libzip writes through a temporary file renamed into place only when
// complete; a cancel or error leaves nothing at archivePath. Throws EZipError
// (the text says what failed); a cancel throws EZipCancelled.
class EZipCancelled : public EZipError {
public:
    EZipCancelled() : EZipError("cancelled") {}
};
void WriteZip(const QString& archivePath, const std::vector<QString>& files, bool compress,
              const TZipProgress& progress = {});

// An entry name that may be extracted: a plain name without a folder part,
// "..", a drive or an absolute path.
bool IsSafeEntryName(const QString& name);

class TZipReader {
public:
    // Opens the archive read-only, with its structure checked; throws EZipError.
    explicit TZipReader(const QString& archivePath);
    ~TZipReader();
    TZipReader(const TZipReader&) = delete;
    TZipReader& operator=(const TZipReader&) = delete;

    struct TEntry {
        QString Name;
        std::uint64_t Size = 0;
        std::uint32_t Crc = 0;
    };
    const std::vector<TEntry>& Entries() const { return entries_; }
    // Index of the entry with exactly this name; -1 when there is none.
    int Find(const QString& name) const;

    // The entry's bytes (for small entries such as the catalog), CRC checked;
    // at most `limit` bytes are accepted.
    QByteArray ReadEntry(int index, std::uint64_t limit);
    // Streams the entry into `target` (created or truncated), made durable;
    // throws EZipError on a CRC or size mismatch or a write error.
    void ExtractEntry(int index, const QString& target, const TZipProgress& progress = {});
    // Reads every entry to its end so that libzip checks each CRC; throws
    // EZipError naming the first bad entry.
    void VerifyAll(const TZipProgress& progress = {});

private:
    template <class Sink> void Stream(int index, Sink sink, const TZipProgress& progress);
    ::zip* zip_ = nullptr;
    std::vector<TEntry> entries_;
    QString path_;
};

// CRC-32 and size of a file, read in pieces; false when it cannot be read.
bool FileChecksum(const QString& path, std::uint32_t& crc, qint64& size);

} // namespace skylore::backup
