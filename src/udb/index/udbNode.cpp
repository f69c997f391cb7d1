#include "udbNode.h"

#include "udbEndian.h"
#include "udbErrors.h"
#include "udbIOInterface.h"

#include <algorithm>
#include <cstring>

namespace udb {

namespace {

[[noreturn]] void NodeError(const char* context, const std::string& message) {
    RaiseUdbError(ec::InternalError, "TNode", context, message);
}

} // namespace

TNode::TNode(const TKeyLayout& layout, uint32_t nodeSize)
    : FLayout(&layout), FNodeSize(nodeSize), FBuffer(Capacity(layout, nodeSize), 0) {}

uint32_t TNode::Capacity(const TKeyLayout& layout, uint32_t nodeSize) {
    // Entries of varying size may overfill a node for a moment (a longer
    // first key rewritten in a parent, then a split entry inserted) before
    // the node is split; fixed-size nodes never need the room.
    return layout.Fixed() ? nodeSize : nodeSize + 2 * layout.MaxEntrySize();
}

void TNode::Load(TBaseIOInterface& store, uint64_t address) {
    if (!TryLoad(store, address))
        RaiseDataCorruption("TNode", "TNode.ReadNode", "The index node is damaged", address);
}

bool TNode::TryLoad(TBaseIOInterface& store, uint64_t address) {
    if (address == 0) {
        FOffsets.clear();
        FVersion = 0;
        return false;
    }
    // The block has not changed since this very buffer was read or saved:
    // no copy, no parse.
    const uint64_t version = store.BlockVersion(address);
    if (version != 0 && version == FVersion && address == Address)
        return true;
    FOffsets.clear();
    FVersion = 0;
    store.ReadBlock(address, std::span<uint8_t>(FBuffer).first(FNodeSize));
    std::fill(FBuffer.begin() + FNodeSize, FBuffer.end(), 0);
    Address = address;
    if (!Parse(FNodeSize))
        return false;
    FVersion = store.BlockVersion(address);
    return true;
}

bool TNode::Parse(uint32_t limit) {
    // Entry lengths must tile the used bytes exactly.
    FOffsets.clear();
    const uint32_t flag = GetU32(FBuffer, nd::LeafFlag) & 0x7F;
    const uint32_t used = GetU32(FBuffer, nd::Used);
    if (flag > 1 || used > limit - nd::Entries)
        return false;
    const uint32_t minEntry = ke::Bitmap + FLayout->KeyDataOffset();
    const uint32_t maxEntry = FLayout->MaxEntrySize();
    if (FLayout->Fixed()) {
        // Every entry has the full size: the slots follow from the used bytes
        // (the length words are checked by the integrity check).
        if (used % maxEntry != 0)
            return false;
        FOffsets.resize(used / maxEntry);
        for (size_t i = 0; i < FOffsets.size(); ++i)
            FOffsets[i] = nd::Entries + static_cast<uint32_t>(i) * maxEntry;
        return true;
    }
    uint32_t pos = nd::Entries;
    const uint32_t end = nd::Entries + used;
    while (pos < end) {
        if (end - pos < 2)
            return false;
        uint32_t length = GetU16(FBuffer, pos + ke::Length);
        if (length < minEntry || length > maxEntry || length > end - pos ||
            (FLayout->Fixed() && length != maxEntry)) {
            FOffsets.clear();
            return false;
        }
        FOffsets.push_back(pos);
        pos += length;
    }
    return true;
}

void TNode::Reindex() {
    if (!Parse(static_cast<uint32_t>(FBuffer.size())))
        NodeError("TNode.ReadKey", "ReadPos is out of range: " + std::to_string(Used()));
}

void TNode::Save(TBaseIOInterface& store) const {
    if (Address == 0)
        NodeError("TNode.CheckOpen", "Node Buffer not allocated");
    if (Overfull())
        NodeError("TNode.SplitNode", "Node is overfull");
    store.WriteBlock(Address, Bytes());
    FVersion = store.BlockVersion(Address); // the saved bytes are the block's bytes now
}

void TNode::Clear(bool leaf) {
    FVersion = 0;
    std::fill(FBuffer.begin(), FBuffer.end(), 0);
    PutU32(FBuffer, nd::LeafFlag, leaf ? 1 : 0);
    FOffsets.clear();
}

void TNode::CopyContent(const TNode& other) {
    FVersion = 0;
    FBuffer = other.FBuffer;
    FOffsets = other.FOffsets;
}

bool TNode::IsLeaf() const {
    return (GetU32(FBuffer, nd::LeafFlag) & 0x7F) == 1;
}
uint32_t TNode::Used() const {
    return GetU32(FBuffer, nd::Used);
}
uint32_t TNode::Next() const {
    return GetU32(FBuffer, nd::Next);
}
uint32_t TNode::Prev() const {
    return GetU32(FBuffer, nd::Prev);
}
void TNode::SetNext(uint32_t address) {
    FVersion = 0;
    PutU32(FBuffer, nd::Next, address);
}
void TNode::SetPrev(uint32_t address) {
    FVersion = 0;
    PutU32(FBuffer, nd::Prev, address);
}
void TNode::SetUsed(uint32_t used) {
    FVersion = 0;
    PutU32(FBuffer, nd::Used, used);
}

std::span<const uint8_t> TNode::Entry(int i) const {
    if (i < 0 || i >= Count())
        NodeError("TNode.GetCurrentKey", "Node cursor out of range");
    uint32_t offset = FOffsets[static_cast<size_t>(i)];
    uint32_t length = FLayout->Fixed() ? FLayout->MaxEntrySize() : GetU16(FBuffer, offset);
    return std::span<const uint8_t>(FBuffer).subspan(offset, length);
}

int32_t TNode::EntryRecords(int i) const {
    return GetI32(Entry(i), ke::Count);
}

uint32_t TNode::EntryAddress(int i) const {
    if (i < 0 || i >= Count())
        NodeError("TNode.GetRecordAddress", "Node cursor out of range");
    return GetU32(Entry(i), ke::Address);
}

void TNode::CheckEntry(std::span<const uint8_t> entry) const {
    if (entry.size() < ke::Bitmap + FLayout->KeyDataOffset() || entry.size() > FLayout->MaxEntrySize() ||
        GetU16(entry, ke::Length) != entry.size())
        RaiseUdbError(ec::InternalError, "TNode", "TNode.InsertKey",
                      "Invalid key size: " + std::to_string(entry.size()));
}

void TNode::Insert(int i, std::span<const uint8_t> entry) {
    CheckEntry(entry);
    if (i < 0 || i > Count())
        NodeError("TNode.InsertKey", "Cursor is out of range");
    const uint32_t used = Used();
    if (nd::Entries + used + entry.size() > FBuffer.size())
        NodeError("TNode.SplitNode", "Node is overfull");
    uint32_t at = i == Count() ? nd::Entries + used : FOffsets[static_cast<size_t>(i)];
    uint32_t end = nd::Entries + used;
    std::memmove(FBuffer.data() + at + entry.size(), FBuffer.data() + at, end - at);
    std::memcpy(FBuffer.data() + at, entry.data(), entry.size());
    SetUsed(used + static_cast<uint32_t>(entry.size()));
    FOffsets.insert(FOffsets.begin() + i, at);
    for (size_t j = static_cast<size_t>(i) + 1; j < FOffsets.size(); ++j)
        FOffsets[j] += static_cast<uint32_t>(entry.size());
}

void TNode::Remove(int i) {
    if (i < 0 || i >= Count())
        NodeError("TNode.MoveBlock", "Move block error - Start Pos - Delta are out of range");
    const uint32_t used = Used();
    uint32_t at = FOffsets[static_cast<size_t>(i)];
    uint32_t length = static_cast<uint32_t>(Entry(i).size());
    uint32_t end = nd::Entries + used;
    std::memmove(FBuffer.data() + at, FBuffer.data() + at + length, end - at - length);
    std::fill(FBuffer.begin() + (end - length), FBuffer.begin() + end, 0);
    SetUsed(used - length);
    FOffsets.erase(FOffsets.begin() + i);
    for (size_t j = static_cast<size_t>(i); j < FOffsets.size(); ++j)
        FOffsets[j] -= length;
}

void TNode::Replace(int i, std::span<const uint8_t> entry) {
    CheckEntry(entry);
    if (i < 0 || i >= Count())
        NodeError("TNode.CopyCurrentKey", "Cursor is out of range");
    uint32_t at = FOffsets[static_cast<size_t>(i)];
    if (Entry(i).size() == entry.size()) {
        FVersion = 0;
        std::memcpy(FBuffer.data() + at, entry.data(), entry.size());
        return;
    }
    Remove(i);
    Insert(i, entry);
}

void TNode::AppendRaw(std::span<const uint8_t> entries) {
    const uint32_t used = Used();
    if (nd::Entries + used + entries.size() > FBuffer.size())
        NodeError("TNode.SplitNode", "Node is overfull");
    std::memcpy(FBuffer.data() + nd::Entries + used, entries.data(), entries.size());
    SetUsed(used + static_cast<uint32_t>(entries.size()));
    Reindex();
}

void TNode::MoveTail(int i, TNode& to) {
    if (i < 0 || i > Count())
        NodeError("TNode.SplitNode", "Cursor is out of range");
    if (i == Count())
        return;
    const uint32_t at = FOffsets[static_cast<size_t>(i)];
    const uint32_t end = nd::Entries + Used();
    to.AppendRaw(std::span<const uint8_t>(FBuffer).subspan(at, end - at));
    std::fill(FBuffer.begin() + at, FBuffer.begin() + end, 0);
    SetUsed(at - nd::Entries);
    FOffsets.resize(static_cast<size_t>(i));
}

void TNode::MoveHead(int n, TNode& to) {
    if (n < 0 || n > Count())
        NodeError("TNode.SplitNode", "Cursor is out of range");
    if (n == 0)
        return;
    const uint32_t cut = n == Count() ? nd::Entries + Used() : FOffsets[static_cast<size_t>(n)];
    const uint32_t end = nd::Entries + Used();
    const uint32_t length = cut - nd::Entries;
    to.AppendRaw(std::span<const uint8_t>(FBuffer).subspan(nd::Entries, length));
    std::memmove(FBuffer.data() + nd::Entries, FBuffer.data() + cut, end - cut);
    std::fill(FBuffer.begin() + (end - length), FBuffer.begin() + end, 0);
    SetUsed(Used() - length);
    FOffsets.erase(FOffsets.begin(), FOffsets.begin() + n);
    for (auto& offset : FOffsets)
        offset -= length;
}

bool TNode::Full() const {
    return Used() + FLayout->MaxEntrySize() + nd::Entries >= FNodeSize;
}

bool TNode::Underfilled() const {
    return Used() + nd::Entries < FNodeSize / 2;
}

int64_t TNode::Records() const {
    if (IsLeaf())
        return Count();
    int64_t total = 0;
    for (int i = 0; i < Count(); ++i)
        total += EntryRecords(i);
    return total;
}

TKeyBuffer TNode::ParentEntry() const {
    if (Count() == 0)
        RaiseUdbError(ec::InternalError, "TNode", "TNode.ForceCursorToPhysicalKey", "Node is empty");
    auto first = Entry(0);
    TKeyBuffer entry(first.begin(), first.end());
    PutI32(entry, ke::Count, static_cast<int32_t>(Records()));
    PutU32(entry, ke::Address, static_cast<uint32_t>(Address));
    return entry;
}

} // namespace udb
