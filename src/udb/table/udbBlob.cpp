#include "udbBlob.h"

#include "udbEndian.h"
#include "udbErrors.h"
#include "udbGzip.h"
#include "udbIOInterface.h"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <cstring>

namespace udb {

namespace {

[[noreturn]] void ChainCorrupt(const char* context) {
    RaiseDataCorruption("TBlobInterface", context, "The blob block chain is damaged");
}

} // namespace

void TBlobInterface::Open(TBaseIOInterface* store) {
    if (!store)
        RaiseUdbError(ec::InternalError, "TBlobInterface", "TBlobInterface.Open",
                      "Unable to create blob interface - IOInterface is null");
    if (store->BlockSize() == 0)
        RaiseUdbError(ec::InternalError, "TBlobInterface", "TBlobInterface.Open",
                      "Unable to create blob interface - Block size is 0");
    if (store->BlockSize() <= bb::Data + 8)
        RaiseUdbError(ec::InternalError, "TBlobInterface", "TBlobInterface.Open",
                      "Unable to create blob interface - Block size is too small");
    FStore = store;
}

void TBlobInterface::CheckOpen(const char* context) const {
    if (!FStore)
        RaiseUdbError(ec::NotInitialized, "TBlobInterface", context);
}

uint32_t TBlobInterface::Payload() const {
    return FStore->BlockSize() - bb::Data;
}

std::vector<uint8_t> TBlobInterface::Encode(int fieldNo, std::span<const uint8_t> value, bool compress,
                                            int32_t& mode, int32_t& detail) {
    mode = blobmode::None;
    detail = 0;
    if (!compress)
        return {value.begin(), value.end()};
    mode = blobmode::Gzip;
    std::vector<uint8_t> out;
    if (OnCompress)
        OnCompress(fieldNo, value, out, mode, detail);
    switch (mode) {
    case blobmode::None:
        detail = 0;
        return {value.begin(), value.end()};
    case blobmode::Gzip:
        detail = 1;
        return GzipCompress(value);
    case blobmode::Application:
        return out;
    default:
        RaiseUdbError(ec::OperationNotApplicable, "TBlobInterface", "TBlobInterface",
                      "The blob compression mode is not recognized");
    }
}

uint64_t TBlobInterface::WriteBlocks(std::span<const uint8_t> stored, size_t from, uint64_t tail) {
    // Back to front, so each block is written once with its successor known.
    const uint32_t payload = Payload();
    std::vector<uint8_t> block(FStore->BlockSize(), 0);
    size_t remaining = stored.size() - from;
    size_t count = (remaining + payload - 1) / payload;
    uint64_t next = tail;
    for (size_t i = count; i-- > 0;) {
        size_t start = from + i * payload;
        size_t length = std::min<size_t>(payload, stored.size() - start);
        std::fill(block.begin(), block.end(), 0);
        PutU32(block, bb::Next, static_cast<uint32_t>(next));
        PutI32(block, bb::Count, static_cast<int32_t>(length));
        std::memcpy(block.data() + bb::Data, stored.data() + start, length);
        next = FStore->AllocateNewAddress(FStore->BlockSize(), block);
        if (next == 0 || next > 0xFFFFFFFFu)
            RaiseUdbError(ec::InternalError, "TBlobInterface", "TBlobInterface.WriteValue",
                          "Blob block address out of range");
    }
    return next;
}

TBlobRef TBlobInterface::WriteValue(int fieldNo, std::span<const uint8_t> value, bool compress) {
    CheckOpen("TBlobInterface.WriteValue");
    TBlobRef ref;
    if (value.empty())
        return ref;
    std::vector<uint8_t> stored = Encode(fieldNo, value, compress, ref.Mode, ref.Detail);
    if (stored.size() > 0x7FFFFFFF)
        RaiseUdbError(ec::InvalidBlobLength, "TBlobInterface", "TBlobInterface.WriteValue");
    ref.Length = static_cast<int32_t>(stored.size());
    ref.Address = static_cast<uint32_t>(WriteBlocks(stored, 0, 0));
    if (ref.Length == 0)
        ref = TBlobRef{};
    return ref;
}

TBlobRef TBlobInterface::RewriteValue(const TBlobRef& old, int fieldNo, std::span<const uint8_t> value,
                                      bool compress) {
    CheckOpen("TBlobInterface.RewriteValue");
    if (old.Address == 0)
        return WriteValue(fieldNo, value, compress);
    std::vector<uint64_t> blocks = ChainBlocks(old);
    if (value.empty()) {
        DeleteChain(old);
        return TBlobRef{};
    }
    TBlobRef ref;
    std::vector<uint8_t> stored = Encode(fieldNo, value, compress, ref.Mode, ref.Detail);
    ref.Length = static_cast<int32_t>(stored.size());
    const uint32_t payload = Payload();
    size_t needed = (stored.size() + payload - 1) / payload;
    size_t reused = std::min(needed, blocks.size());
    // A longer value gets a new tail first, so the last reused block can
    // link to it.
    uint64_t tail = needed > reused ? WriteBlocks(stored, reused * payload, 0) : 0;
    std::vector<uint8_t> block(FStore->BlockSize(), 0);
    for (size_t i = 0; i < reused; ++i) {
        size_t start = i * payload;
        size_t length = std::min<size_t>(payload, stored.size() - start);
        std::fill(block.begin(), block.end(), 0);
        uint64_t next = i + 1 < reused ? blocks[i + 1] : tail;
        PutU32(block, bb::Next, static_cast<uint32_t>(next));
        PutI32(block, bb::Count, static_cast<int32_t>(length));
        std::memcpy(block.data() + bb::Data, stored.data() + start, length);
        FStore->WriteBlock(blocks[i], block);
    }
    for (size_t i = reused; i < blocks.size(); ++i)
        FStore->ReleaseBlock(blocks[i], FStore->BlockSize());
    ref.Address = static_cast<uint32_t>(reused > 0 ? blocks[0] : tail);
    return ref;
}

std::vector<uint64_t> TBlobInterface::ChainBlocks(const TBlobRef& ref) {
    CheckOpen("TBlobInterface.ChainBlocks");
    std::vector<uint64_t> blocks;
    if (ref.Address == 0)
        return blocks;
    if (ref.Length <= 0)
        ChainCorrupt("TBlobInterface.ChainBlocks");
    const uint32_t payload = Payload();
    const uint64_t expected = (static_cast<uint64_t>(ref.Length) + payload - 1) / payload;
    std::array<uint8_t, 8> header{};
    uint64_t address = ref.Address;
    uint64_t total = 0;
    std::unordered_set<uint64_t> seen;
    while (address != 0) {
        // A chain longer than its stored length allows, or one that comes
        // back to a block, loops or belongs to another value.
        if (blocks.size() >= expected || !seen.insert(address).second)
            ChainCorrupt("TBlobInterface.ChainBlocks");
        FStore->ReadBlockHeader(address, header);
        int32_t count = GetI32(header, bb::Count);
        if (count <= 0 || static_cast<uint32_t>(count) > payload)
            ChainCorrupt("TBlobInterface.ChainBlocks");
        total += static_cast<uint64_t>(count);
        blocks.push_back(address);
        address = GetU32(header, bb::Next);
    }
    if (total != static_cast<uint64_t>(ref.Length))
        ChainCorrupt("TBlobInterface.ChainBlocks");
    return blocks;
}

std::vector<uint8_t> TBlobInterface::ReadValue(const TBlobRef& ref, int fieldNo) {
    CheckOpen("TBlobInterface.ReadValue");
    if (ref.Address == 0) {
        if (ref.Length > 0)
            RaiseDataCorruption("TBlobInterface", "TBlobInterface.ReadValue", "GetFieldStream. Blob address = 0");
        return {};
    }
    if (ref.Length <= 0)
        ChainCorrupt("TBlobInterface.ReadValue");
    // The chain is walked and its length proved first: a damaged reference
    // must not make us reserve what it claims.
    const std::vector<uint64_t> chain = ChainBlocks(ref);
    std::vector<uint8_t> stored;
    stored.reserve(static_cast<size_t>(ref.Length));
    std::vector<uint8_t> block(FStore->BlockSize());
    for (uint64_t address : chain) {
        FStore->ReadBlock(address, block);
        int32_t count = GetI32(block, bb::Count);
        if (count <= 0 || static_cast<uint32_t>(count) > Payload() ||
            stored.size() + static_cast<size_t>(count) > static_cast<size_t>(ref.Length))
            ChainCorrupt("TBlobInterface.ReadValue");
        stored.insert(stored.end(), block.begin() + bb::Data, block.begin() + bb::Data + count);
    }
    switch (ref.Mode) {
    case blobmode::None:
        return stored;
    case blobmode::Gzip:
        return GzipDecompress(stored);
    case blobmode::Application:
        if (OnDecompress) {
            std::vector<uint8_t> out;
            OnDecompress(fieldNo, stored, ref.Detail, out);
            return out;
        }
        return stored;
    default:
        RaiseUdbError(ec::OperationNotApplicable, "TBlobInterface", "TBlobInterface",
                      "The blob compression mode is not recognized");
    }
}

void TBlobInterface::DeleteChain(const TBlobRef& ref) {
    CheckOpen("TBlobInterface.DeleteChain");
    for (uint64_t address : ChainBlocks(ref))
        FStore->ReleaseBlock(address, FStore->BlockSize());
}

// ---- TBlobMgr ---------------------------------------------------------------

void TBlobMgr::SetValue(int fieldNo, std::vector<uint8_t> value) {
    auto it =
        std::find_if(FBlobs.begin(), FBlobs.end(), [&](const TBlob& b) { return b.FieldNo == fieldNo; });
    if (it == FBlobs.end())
        it = FBlobs.insert(FBlobs.end(), TBlob{fieldNo, TBlobState::Changed, {}});
    it->State = TBlobState::Changed;
    it->Data = std::move(value);
}

const TBlob* TBlobMgr::Changed(int fieldNo) const {
    for (const auto& blob : FBlobs)
        if (blob.FieldNo == fieldNo && blob.State == TBlobState::Changed)
            return &blob;
    return nullptr;
}

} // namespace udb
