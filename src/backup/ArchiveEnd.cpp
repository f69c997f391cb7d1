#include "ArchiveEnd.h"

#include "ZipArchive.h"

#include <zlib.h>

#include <cstring>

namespace skylore::backup {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr qint64 kEndSize = 22;
constexpr qint64 kMaxComment = 0xFFFF;
// A catalog is 1310 bytes; anything far larger is not one.
constexpr std::uint64_t kCatalogLimit = 64 * 1024;
constexpr qint64 kDirectoryLimit = 16 << 20;

std::uint32_t U16(const QByteArray& b, qsizetype at) {
    if (at < 0 || at + 2 > b.size())
        throw EZipError("the archive's directory is cut short");
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}

std::uint32_t U32(const QByteArray& b, qsizetype at) {
    return U16(b, at) | U16(b, at + 2) << 16;
}

// `length` bytes from `offset` of `disk` on, continuing into the next parts.
QByteArray ReadSpan(const TReadPart& read, const TPartSize& sizeOf, int disk, int lastDisk, qint64 offset,
                    qint64 length) {
    QByteArray out;
    while (length > 0) {
        if (disk > lastDisk)
            throw EZipError("the archive's directory runs past its last part");
        const QByteArray piece = read(disk, offset, length);
        out += piece;
        length -= piece.size();
        if (length > 0) {
            if (offset + piece.size() < sizeOf(disk))
                throw EZipError("a part of the archive could not be read");
            ++disk;
            offset = 0;
        }
    }
    return out;
}

QByteArray Inflate(const QByteArray& packed, std::uint64_t size) {
    QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        throw EZipError("the catalog cannot be unpacked");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    if (rc != Z_STREAM_END || z.avail_out != 0)
        throw EZipError("the catalog in the archive is damaged");
    return out;
}

} // namespace

TArchiveSummary ReadArchiveCatalog(qint64 lastSize, const TReadPart& read, const TPartSize& sizeOf) {
    if (lastSize < kEndSize)
        throw EZipError("the file is not a zip archive");
    // The end record lies within the last 22 + 65535 bytes.
    const qint64 tailLength = std::min(lastSize, kEndSize + kMaxComment);
    const QByteArray tail = read(-1, lastSize - tailLength, tailLength);
    if (tail.size() != tailLength)
        throw EZipError("the archive could not be read");
    qsizetype end = -1;
    for (qsizetype at = tail.size() - kEndSize; at >= 0; --at)
        if (U32(tail, at) == kEndSignature && at + kEndSize + U16(tail, at + 20) == tail.size()) {
            end = at;
            break;
        }
    if (end < 0)
        throw EZipError("the file is not a zip archive");
    TArchiveSummary summary;
    summary.LastDisk = static_cast<int>(U16(tail, end + 4));
    const int directoryDisk = static_cast<int>(U16(tail, end + 6));
    summary.Files = static_cast<int>(U16(tail, end + 10));
    const qint64 directorySize = U32(tail, end + 12);
    const qint64 directoryOffset = U32(tail, end + 16);
    if (summary.Files == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF ||
        summary.LastDisk == 0xFFFF)
        throw EZipError("the archive is too large to be a backup");
    if (directoryDisk > summary.LastDisk || directorySize > kDirectoryLimit)
        throw EZipError("the archive's directory is damaged");
    auto readPart = [&](int disk, qint64 offset, qint64 length) {
        return read(disk == summary.LastDisk ? -1 : disk, offset, length);
    };
    auto sizePart = [&](int disk) { return disk == summary.LastDisk ? lastSize : sizeOf(disk); };
    const QByteArray directory =
        ReadSpan(readPart, sizePart, directoryDisk, summary.LastDisk, directoryOffset, directorySize);
    qsizetype at = 0;
    for (int i = 0; i < summary.Files; ++i) {
        if (U32(directory, at) != kCentralSignature)
            throw EZipError("the archive's directory is damaged");
        const std::uint32_t method = U16(directory, at + 10);
        const std::uint32_t crc = U32(directory, at + 16);
        const std::uint64_t packed = U32(directory, at + 20);
        const std::uint64_t size = U32(directory, at + 24);
        const qsizetype nameLength = U16(directory, at + 28);
        const qsizetype extra = U16(directory, at + 30) + U16(directory, at + 32);
        const int disk = static_cast<int>(U16(directory, at + 34));
        const qint64 local = U32(directory, at + 42);
        if (at + 46 + nameLength > directory.size())
            throw EZipError("the archive's directory is damaged");
        const QByteArray name = directory.mid(at + 46, nameLength);
        at += 46 + nameLength + extra;
        if (name != kCatalogFileName)
            continue;
        if (size > kCatalogLimit || packed > kCatalogLimit * 2 || disk > summary.LastDisk ||
            (method != 0 && method != 8))
            throw EZipError("the catalog in the archive is damaged");
        const QByteArray header = ReadSpan(readPart, sizePart, disk, summary.LastDisk, local, 30);
        if (U32(header, 0) != kLocalSignature)
            throw EZipError("the catalog in the archive is damaged");
        const qint64 skip = 30 + qint64(U16(header, 26)) + qint64(U16(header, 28));
        const QByteArray data = ReadSpan(readPart, sizePart, disk, summary.LastDisk, local + skip, qint64(packed));
        const QByteArray bytes = method == 0 ? data : Inflate(data, size);
        if (static_cast<std::uint64_t>(bytes.size()) != size ||
            crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<uInt>(bytes.size())) != crc)
            throw EZipError("the catalog in the archive is damaged");
        summary.Read = ReadCatalog(bytes, summary.Catalog);
        if (summary.Read == TCatalogRead::Damaged)
            throw EZipError("the catalog is damaged");
        return summary;
    }
    throw EZipError("No catalog present");
}

} // namespace skylore::backup
