// One node of a B+-tree: a block of the index store holding packed key
// entries. Leaves are chained both ways; inner nodes hold one entry per
// child (its first key, its address and the records below it).
#pragma once

#include "udbKey.h"

#include <cstdint>
#include <span>
#include <vector>

namespace udb {

class TBaseIOInterface;

namespace nd {
constexpr uint32_t LeafFlag = 0;
constexpr uint32_t Used = 4;
constexpr uint32_t Next = 8;
constexpr uint32_t Prev = 12;
constexpr uint32_t Entries = 16;
} // namespace nd

class TNode {
public:
    TNode(const TKeyLayout& layout, uint32_t nodeSize);

    // Reads and checks a node; a block that is not a well-formed node is 8451.
    void Load(TBaseIOInterface& store, uint64_t address);
    // Reads a block and tells whether it is a well-formed node (no error for
    // a damaged one; errors of the store still raise).
    bool TryLoad(TBaseIOInterface& store, uint64_t address);
    void Save(TBaseIOInterface& store) const;
    // An empty node in memory (no address change).
    void Clear(bool leaf);
    // The node's whole content, taken from another node.
    void CopyContent(const TNode& other);

    uint64_t Address = 0;

    bool IsLeaf() const;
    uint32_t Used() const;
    uint32_t Next() const;
    uint32_t Prev() const;
    void SetNext(uint32_t address);
    void SetPrev(uint32_t address);

    int Count() const { return static_cast<int>(FOffsets.size()); }
    std::span<const uint8_t> Entry(int i) const;
    int32_t EntryRecords(int i) const;
    uint32_t EntryAddress(int i) const;
    uint32_t EntryOffset(int i) const { return FOffsets.at(static_cast<size_t>(i)); }

    void Insert(int i, std::span<const uint8_t> entry);
    void Remove(int i);
    void Replace(int i, std::span<const uint8_t> entry);
    // Moves the entries from i on to the end of another node.
    void MoveTail(int i, TNode& to);
    // Moves the first n entries to the end of another node.
    void MoveHead(int n, TNode& to);
    // Appends whole entries copied from another node.
    void AppendRaw(std::span<const uint8_t> entries);

    // No room is left for an entry of the maximum size.
    bool Full() const;
    bool Underfilled() const;
    // Records below this node: entries of a leaf, the sum of an inner node's counts.
    int64_t Records() const;
    // The entry for this node in its parent: first key, address, record count.
    TKeyBuffer ParentEntry() const;

    uint32_t NodeSize() const { return FNodeSize; }
    // The block's bytes (a node is never saved while overfull).
    std::span<const uint8_t> Bytes() const { return std::span<const uint8_t>(FBuffer).first(FNodeSize); }
    // More entries than the block holds (only while entries of varying size
    // are being rearranged).
    bool Overfull() const { return nd::Entries + Used() > FNodeSize; }

private:
    void Reindex();
    bool Parse(uint32_t limit);
    static uint32_t Capacity(const TKeyLayout& layout, uint32_t nodeSize);
    void SetUsed(uint32_t used);
    void CheckEntry(std::span<const uint8_t> entry) const;

    const TKeyLayout* FLayout;
    uint32_t FNodeSize;
    // The store's version of the block when this buffer was read or saved; 0
    // once the buffer was changed (or when unknown): Load then reads again.
    mutable uint64_t FVersion = 0;
    std::vector<uint8_t> FBuffer;
    std::vector<uint32_t> FOffsets;
};

} // namespace udb
