#include "udbGzip.h"

#include "udbErrors.h"

#include <zlib.h>

namespace udb {

namespace {

constexpr size_t kTransferBuffer = 256 * 1024;
constexpr int kGzipWindowBits = 15 + 16; // deflate window 32 KB, gzip wrapper

} // namespace

std::vector<uint8_t> GzipCompress(std::span<const uint8_t> data) {
    z_stream zs{};
    if (deflateInit2(&zs, 9, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        RaiseUdbError(ec::InternalError, "TBlobInterface", "TBlobInterface.Compress",
                      "gzip initialisation failed");
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(kTransferBuffer);
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());
    int rc;
    do {
        zs.next_out = buffer.data();
        zs.avail_out = static_cast<uInt>(buffer.size());
        rc = deflate(&zs, Z_FINISH);
        out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - zs.avail_out));
    } while (rc == Z_OK || (rc == Z_BUF_ERROR && zs.avail_out == 0));
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        RaiseUdbError(ec::InternalError, "TBlobInterface", "TBlobInterface.Compress",
                      "gzip compression failed");
    return out;
}

std::vector<uint8_t> GzipDecompress(std::span<const uint8_t> stream) {
    // The stream states its own length in its last four bytes; inflating
    // never goes past it, so a damaged stream cannot fill the memory.
    if (stream.size() < 18)
        RaiseDataCorruption("TBlobInterface", "TBlobInterface.Decompress",
                      "The compressed blob value is damaged");
    const size_t stated = static_cast<size_t>(stream[stream.size() - 4]) |
                          (static_cast<size_t>(stream[stream.size() - 3]) << 8) |
                          (static_cast<size_t>(stream[stream.size() - 2]) << 16) |
                          (static_cast<size_t>(stream[stream.size() - 1]) << 24);
    z_stream zs{};
    if (inflateInit2(&zs, kGzipWindowBits) != Z_OK)
        RaiseUdbError(ec::InternalError, "TBlobInterface", "TBlobInterface.Decompress",
                      "gzip initialisation failed");
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(kTransferBuffer);
    zs.next_in = const_cast<Bytef*>(stream.data());
    zs.avail_in = static_cast<uInt>(stream.size());
    int rc;
    do {
        zs.next_out = buffer.data();
        zs.avail_out = static_cast<uInt>(buffer.size());
        rc = inflate(&zs, Z_NO_FLUSH);
        out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - zs.avail_out));
        if (out.size() > stated)
            break;
    } while (rc == Z_OK && (zs.avail_in > 0 || zs.avail_out == 0));
    inflateEnd(&zs);
    if (rc != Z_STREAM_END || out.size() != stated)
        RaiseDataCorruption("TBlobInterface", "TBlobInterface.Decompress",
                      "The compressed blob value is damaged");
    return out;
}

} // namespace udb
