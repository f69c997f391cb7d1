#include "udbTableHeader.h"

#include "udbDisk.h"
#include "udbEndian.h"
#include "udbErrors.h"
#include "udbIOInterface.h"

#include <algorithm>

namespace udb {

namespace {

[[noreturn]] void HeaderError(const char* context, const std::string& message) {
    RaiseUdbError(ec::InternalError, "TTableHeader", context, "Table header: " + message);
}

} // namespace

// ---- TTableHeader -----------------------------------------------------------

void TTableHeader::Resize(int indexCount, bool keepContent) {
    if (indexCount < 0 || TableHeaderSize(indexCount) > th::BlockSize)
        RaiseUdbError(ec::InternalError, "TTableHeader", "TTableHeader.Resize",
                      "Debug check -  header size <> 256");
    std::vector<uint8_t> buffer(TableHeaderSize(indexCount), 0);
    if (keepContent)
        std::copy_n(FBuffer.begin(), std::min(FBuffer.size(), buffer.size()), buffer.begin());
    FBuffer = std::move(buffer);
    PutI32(FBuffer, th::HeaderSize, static_cast<int32_t>(FBuffer.size()));
    PutI32(FBuffer, th::IndexCount, indexCount);
    FDirty = true;
}

void TTableHeader::CheckBuffer(const char* context) const {
    if (FBuffer.empty())
        RaiseUdbError(ec::NotInitialized, "TTableHeader", context);
}

void TTableHeader::ReadHeader() {
    std::vector<uint8_t> block(th::BlockSize, 0);
    FStore.ReadBlock(FAddress, block);
    int32_t size = GetI32(block, th::HeaderSize);
    int32_t count = GetI32(block, th::IndexCount);
    // The size item holds 48 + 6 x indexes, or the whole block (256) as
    // other writers of the format put it; either reads, and the next write
    // stores the first form.
    if (count < 0 || count > th::MaxIndexes ||
        (size != static_cast<int32_t>(TableHeaderSize(count)) && size != static_cast<int32_t>(th::BlockSize)))
        RaiseDataCorruption("TTableHeader", "TTableHeader.ReadHeader",
                      "Table header: the header size does not match its index count");
    size = static_cast<int32_t>(TableHeaderSize(count));
    block.resize(static_cast<size_t>(size));
    PutI32(block, th::HeaderSize, size);
    int32_t counter = GetI32(block, th::ChangeCounter);
    if (FLastCounter != 0 && counter != FLastCounter) {
        // Another process wrote the table: what we cached of it is stale.
        if (TDiskMgr* disk = FStore.DiskMgr())
            disk->DropTablePages(static_cast<uint32_t>(GetI32(block, th::TableId)));
    }
    FLastCounter = counter;
    FBuffer = std::move(block);
    FDirty = false;
}

void TTableHeader::WriteHeader() {
    if (FBuffer.empty())
        RaiseUdbError(ec::NotInitialized, "TTableHeader", "TTableHeader.WriteHeader");
    int32_t counter = GetI32(FBuffer, th::ChangeCounter) + 1;
    PutI32(FBuffer, th::ChangeCounter, counter);
    FStore.WriteBlock(FAddress, FBuffer);
    FLastCounter = counter;
    FDirty = false;
}

void TTableHeader::CheckOffset(uint32_t offset, uint32_t size, const char* context) const {
    CheckBuffer(context);
    if (static_cast<uint64_t>(offset) + size > FBuffer.size())
        HeaderError(context, "The offset value is out of range");
}

int32_t TTableHeader::GetItem(uint32_t offset) const {
    CheckOffset(offset, 4, "TTableHeader.InternalGetHdrItemDWord");
    return GetI32(FBuffer, offset);
}

void TTableHeader::SetItem(uint32_t offset, int32_t value) {
    CheckOffset(offset, 4, "TTableHeader.InternalSetHdrItemDWord");
    if (GetI32(FBuffer, offset) != value) {
        PutI32(FBuffer, offset, value);
        FDirty = true;
    }
}

int16_t TTableHeader::GetWordItem(uint32_t offset) const {
    CheckOffset(offset, 2, "TTableHeader.InternalGetHdrItemWord");
    return GetI16(FBuffer, offset);
}

void TTableHeader::SetWordItem(uint32_t offset, int16_t value) {
    CheckOffset(offset, 2, "TTableHeader.InternalSetHdrItemWord");
    if (GetI16(FBuffer, offset) != value) {
        PutI16(FBuffer, offset, value);
        FDirty = true;
    }
}

uint32_t TTableHeader::IndexOffset(int index) const {
    CheckBuffer("TTableHeader.InternalGetIndexOffset");
    if (index < 0 || index >= IndexCount())
        HeaderError("TTableHeader.InternalGetIndexOffset", "The offset value is out of range");
    return th::FirstIndexEntry + th::IndexEntrySize * static_cast<uint32_t>(index);
}

uint32_t TTableHeader::IndexRoot(int index) const {
    return static_cast<uint32_t>(GetItem(IndexOffset(index)));
}
int16_t TTableHeader::IndexDepth(int index) const {
    return GetWordItem(IndexOffset(index) + 4);
}
void TTableHeader::SetIndexRoot(int index, uint32_t root) {
    SetItem(IndexOffset(index), static_cast<int32_t>(root));
}
void TTableHeader::SetIndexDepth(int index, int16_t depth) {
    SetWordItem(IndexOffset(index) + 4, depth);
}

// ---- TTableHeaderMgr --------------------------------------------------------

void TTableHeaderMgr::Open(TBaseIOInterface* store, uint64_t mapAddress, int32_t idBase) {
    if (!store)
        RaiseUdbError(ec::InternalError, "TTableHeaderMgr", "TTableHeaderMgr.InternalReadMap",
                      "InternalReadMap: IOInterface = nil");
    if (mapAddress == 0 && store->DiskMgr())
        RaiseUdbError(ec::InternalError, "TTableHeaderMgr", "TTableHeaderMgr.Open",
                      "Base address of table header mapper has not been set");
    FStore = store;
    FMapAddress = mapAddress;
    FIdBase = idBase;
    FMap.assign(kMapSize, 0);
    ReadMap();
}

void TTableHeaderMgr::Close() {
    for (auto& [id, header] : FOpen)
        if (header->Dirty())
            header->WriteHeader();
    FOpen.clear();
    FStore = nullptr;
}

void TTableHeaderMgr::ReadMap() {
    if (!FStore)
        RaiseUdbError(ec::InternalError, "TTableHeaderMgr", "TTableHeaderMgr.InternalReadMap",
                      "InternalReadMap: IOInterface = nil");
    if (TDiskMgr* disk = FStore->DiskMgr())
        disk->Read(FMapAddress, FMap, 0, 0);
}

void TTableHeaderMgr::WriteMap() {
    if (TDiskMgr* disk = FStore->DiskMgr())
        disk->Write(FMapAddress, FMap, 0, 0);
}

int TTableHeaderMgr::PairCount() const {
    int n = 0;
    while (n < kMaxPairs && GetI32(FMap, static_cast<size_t>(n) * 8) != 0)
        ++n;
    return n;
}

int TTableHeaderMgr::FindPair(int32_t tableId) const {
    int n = PairCount();
    for (int i = 0; i < n; ++i)
        if (GetI32(FMap, static_cast<size_t>(i) * 8) == tableId)
            return i;
    return -1;
}

uint64_t TTableHeaderMgr::PairAddress(int i) const {
    int32_t id = GetI32(FMap, static_cast<size_t>(i) * 8);
    if (auto it = FMemoryAddresses.find(id); it != FMemoryAddresses.end())
        return it->second;
    return GetU32(FMap, static_cast<size_t>(i) * 8 + 4);
}

std::vector<std::pair<int32_t, uint32_t>> TTableHeaderMgr::Pairs() {
    ReadMap();
    std::vector<std::pair<int32_t, uint32_t>> pairs;
    int n = PairCount();
    for (int i = 0; i < n; ++i)
        pairs.emplace_back(GetI32(FMap, static_cast<size_t>(i) * 8),
                           GetU32(FMap, static_cast<size_t>(i) * 8 + 4));
    return pairs;
}

int32_t TTableHeaderMgr::AddTable(int indexCount) {
    ReadMap();
    int n = PairCount();
    if (n >= kMaxPairs)
        RaiseUdbError(ec::TableLimit, "TTableHeaderMgr", "TTableHeaderMgr.AddTable");
    int32_t id = FIdBase;
    while (FindPair(id) >= 0)
        ++id;
    if (id >= FIdBase + kMaxPairs)
        RaiseUdbError(ec::InternalError, "TTableHeaderMgr", "TTableHeaderMgr.AddTable",
                      "TableID out of range");
    if (indexCount < 0 || TableHeaderSize(indexCount) > th::BlockSize)
        RaiseUdbError(ec::InternalError, "TTableHeaderMgr", "TTableHeaderMgr.AddTable",
                      "Debug check -  header size <> 256");
    std::vector<uint8_t> block(th::BlockSize, 0);
    PutI32(block, th::TableId, id);
    PutI32(block, th::HeaderSize, static_cast<int32_t>(TableHeaderSize(indexCount)));
    PutI32(block, th::IndexCount, indexCount);
    uint64_t address = FStore->AllocateNewAddress(th::BlockSize, block);
    if (address == 0)
        RaiseUdbError(ec::InternalError, "TTableHeaderMgr", "TTableHeaderMgr.AddTable",
                      "HeaderMgr. AddTable allocate = 0");
    PutI32(FMap, static_cast<size_t>(n) * 8, id);
    if (FStore->DiskMgr()) {
        PutU32(FMap, static_cast<size_t>(n) * 8 + 4, static_cast<uint32_t>(address));
    } else {
        // Memory blocks have 64-bit addresses: the map holds a placeholder.
        FMemoryAddresses[id] = address;
        PutU32(FMap, static_cast<size_t>(n) * 8 + 4, 1);
    }
    WriteMap();
    auto header = std::make_unique<TTableHeader>(*FStore, address);
    header->ReadHeader();
    header->RefCount = 1;
    FOpen[id] = std::move(header);
    return id;
}

TTableHeader& TTableHeaderMgr::OpenTable(int32_t tableId) {
    if (auto it = FOpen.find(tableId); it != FOpen.end()) {
        ++it->second->RefCount;
        return *it->second;
    }
    ReadMap();
    int i = FindPair(tableId);
    if (i < 0)
        RaiseUdbError(ec::InternalError, "TTableHeaderMgr", "TTableHeaderMgr.OpenTable",
                      "The TableID could not be found: " + std::to_string(tableId));
    auto header = std::make_unique<TTableHeader>(*FStore, PairAddress(i));
    header->ReadHeader();
    if (header->TableId() != tableId)
        RaiseDataCorruption("TTableHeaderMgr", "TTableHeaderMgr.OpenTable",
                      "Table header: the header belongs to another table");
    header->RefCount = 1;
    auto& result = *header;
    FOpen[tableId] = std::move(header);
    return result;
}

void TTableHeaderMgr::CloseTable(TTableHeader* header) {
    if (!header)
        RaiseUdbError(ec::InternalError, "TTableHeaderMgr", "TTableHeaderMgr.CloseTable",
                      "The requested object has not been assigned");
    auto it =
        std::find_if(FOpen.begin(), FOpen.end(), [&](const auto& p) { return p.second.get() == header; });
    if (it == FOpen.end())
        RaiseUdbError(ec::InternalError, "TTableHeaderMgr", "TTableHeaderMgr.CloseTable",
                      "The requested object has not been assigned");
    if (--header->RefCount <= 0) {
        if (header->Dirty())
            header->WriteHeader();
        FOpen.erase(it);
    }
}

void TTableHeaderMgr::ReReadOpen() {
    for (auto& [id, header] : FOpen) {
        try {
            header->ReadHeader();
        } catch (...) {
        }
    }
}

void TTableHeaderMgr::DeleteTable(int32_t tableId) {
    ReadMap();
    int i = FindPair(tableId);
    if (i < 0)
        RaiseUdbError(ec::ObjectNotFound, "TTableHeaderMgr", "TTableHeaderMgr.DeleteTable", "Delete table");
    uint64_t address = PairAddress(i);
    FOpen.erase(tableId);
    FMemoryAddresses.erase(tableId);
    FStore->ReleaseBlock(address, th::BlockSize);
    int n = PairCount();
    std::copy(FMap.begin() + (i + 1) * 8, FMap.begin() + n * 8, FMap.begin() + i * 8);
    std::fill(FMap.begin() + (n - 1) * 8, FMap.begin() + n * 8, 0);
    WriteMap();
}

} // namespace udb
