// Memo and blob values: chains of blocks in the table's blob store, with
// optional gzip compression, and the per-record holder of changed values.
#pragma once

#include "udbRecord.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace udb {

class TBaseIOInterface;

namespace blobmode {
constexpr int32_t None = 0;
constexpr int32_t Gzip = 1;
constexpr int32_t Refuse = 2;
constexpr int32_t Application = 3;
} // namespace blobmode

// Offsets inside a blob block.
namespace bb {
constexpr uint32_t Next = 0;
constexpr uint32_t Count = 4;
constexpr uint32_t Data = 8;
} // namespace bb

// The application's compressor: gets the field number and the value, may
// set mode (0 none, 1 built-in gzip, 2 refuse, 3 compressed into out) and
// detail.
using TBlobCompressEvent = std::function<void(int fieldNo, std::span<const uint8_t> value,
                                              std::vector<uint8_t>& out, int32_t& mode, int32_t& detail)>;
// The application's decompressor for mode 3.
using TBlobDecompressEvent = std::function<void(int fieldNo, std::span<const uint8_t> stored, int32_t detail,
                                                std::vector<uint8_t>& out)>;

class TBlobInterface {
public:
    void Open(TBaseIOInterface* store);
    void Close() { FStore = nullptr; }
    bool IsOpen() const { return FStore != nullptr; }

    TBlobCompressEvent OnCompress;
    TBlobDecompressEvent OnDecompress;

    // Writes a value into a new chain. compress: the table compresses blobs
    // and every blob field has the long reference.
    TBlobRef WriteValue(int fieldNo, std::span<const uint8_t> value, bool compress);
    // Writes a value over an existing chain, reusing its blocks.
    TBlobRef RewriteValue(const TBlobRef& old, int fieldNo, std::span<const uint8_t> value, bool compress);
    // The value of a reference, expanded.
    std::vector<uint8_t> ReadValue(const TBlobRef& ref, int fieldNo);
    // Releases a chain.
    void DeleteChain(const TBlobRef& ref);
    // The addresses of a chain, checked against the stored length.
    std::vector<uint64_t> ChainBlocks(const TBlobRef& ref);

private:
    // The bytes to store and the mode and detail that go with them.
    std::vector<uint8_t> Encode(int fieldNo, std::span<const uint8_t> value, bool compress, int32_t& mode,
                                int32_t& detail);
    uint64_t WriteBlocks(std::span<const uint8_t> stored, size_t from, uint64_t tail);
    uint32_t Payload() const;
    void CheckOpen(const char* context) const;

    TBaseIOInterface* FStore = nullptr;
};

enum class TBlobState : uint8_t { OnDisk = 1, Changed = 3 };

// One blob field of the current record.
struct TBlob {
    int FieldNo = 0;
    TBlobState State = TBlobState::OnDisk;
    std::vector<uint8_t> Data; // the new value while Changed
};

// The blob values a caller has set on the record it is about to post.
class TBlobMgr {
public:
    void SetValue(int fieldNo, std::vector<uint8_t> value);
    // The changed value of a field, nullptr when unchanged.
    const TBlob* Changed(int fieldNo) const;
    const std::vector<TBlob>& Blobs() const { return FBlobs; }
    void Clear() { FBlobs.clear(); }
    bool Empty() const { return FBlobs.empty(); }

private:
    std::vector<TBlob> FBlobs;
};

} // namespace udb
