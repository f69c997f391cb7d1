// A B+-tree index in the index-node store: search, insert, delete with the
// split, merge and root rules, a cursor in key order, and positions (record
// numbers in index order) through the record counts of inner nodes.
#pragma once

#include "udbKey.h"
#include "udbNode.h"

#include <cstdint>
#include <string>
#include <vector>

namespace udb {

class TBaseIOInterface;

enum class TSearchMode { Exact, GreaterOrEqual, Greater, LessOrEqual, Less };

class TBTree {
public:
    TBTree(TBaseIOInterface& store, const TKeyLayout& layout, uint32_t nodeSize);

    // Allocates the empty leaf root of a new index; its depth is 1.
    static uint64_t CreateEmpty(TBaseIOInterface& store, uint32_t nodeSize);

    void Open(uint64_t root, int depth);
    // Takes the root and depth as read again from the table header; the
    // cursor stays (it finds its entry again by key when it moved).
    void Refresh(uint64_t root, int depth);
    uint64_t Root() const { return FRoot; }
    int Depth() const { return FDepth; }

    // Positions the cursor. The key is compared on its first `columns`
    // columns (all when negative); partial compares strings as prefixes.
    // Returns whether the cursor is on an entry that satisfies the mode.
    bool Search(std::span<const uint8_t> key, TSearchMode mode, int columns = -1, bool partial = false);
    // Whether an entry with an equal key exists (all columns).
    bool ContainsKey(std::span<const uint8_t> key);
    // For a unique index: whether an entry other than the record at
    // `except` has a key equal to this one when texts are compared on their
    // first 254 characters. The cursor stays where it was.
    bool ContainsKeyIn254(std::span<const uint8_t> key, uint32_t except = 0);

    // Adds an entry (its key and the record address).
    void Insert(std::span<const uint8_t> entry);
    // Fills an empty tree from entries already in key order, bottom up:
    // leaves packed one after the other and chained, then each level of
    // inner nodes above them, the top one written into the root's block (the
    // root keeps its address). Far cheaper than inserting key by key.
    void BuildFromSorted(const std::vector<std::span<const uint8_t>>& entries);
    // Removes the entry with this key and record address; false when the
    // index has no such entry.
    bool Delete(std::span<const uint8_t> entry);

    // The cursor.
    bool First();
    bool Last();
    bool Next();
    bool Prior();
    bool Valid() const { return FCursorValid; }
    uint32_t RecordAddress() const;
    const TKeyBuffer& CurrentKey() const;
    // The cursor's position in key order, from 0.
    int64_t Position();
    // Moves to the entry at a position; false when out of range.
    bool GoToPosition(int64_t position);
    // Records in the index (the root's total).
    int64_t Count();

    // Whether every leaf entry follows the one before it in this engine's
    // key order. A tree written by another program whose text order differs
    // (the Windows locale can only be approximated) is read by its links
    // alone; lookups by key may miss in it, so the caller lets no write into
    // it and does not search it by key. Walks the leaves once and remembers
    // the answer until the tree is opened again.
    bool InOurOrder();
    // The first pair of neighbouring leaf entries that is out of order, as a
    // text; empty when there is none.
    std::string FirstOrderBreak();
    // Puts the cursor on the entry with this key and record address, found
    // by key or, failing that, by walking the leaves for the address.
    bool LocateEntry(std::span<const uint8_t> entry);

    const TKeyLayout& Layout() const { return *FLayout; }
    uint32_t NodeSize() const { return FNodeSize; }
    TBaseIOInterface& Store() const { return *FStore; }

private:
    // Loads the path from the root to a leaf. upper false: the leaf slot is
    // the first entry not below the key; true: the first entry above it.
    // Returns the number of entries before that slot.
    int64_t Descend(std::span<const uint8_t> key, int columns, bool partial, bool upper);
    void LoadPathNode(int level, uint64_t address);
    TNode& PathNode(int level) { return FPath[static_cast<size_t>(level)]; }

    TNode NewNode() const { return TNode(*FLayout, FNodeSize); }
    uint64_t Allocate(const TNode& node);
    TNode Split(TNode& node);
    void SplitRoot(TNode& root);
    void RemoveChild(TNode& node, TNode& parent, int slot);
    void Rebalance(TNode& node, TNode& parent, int slot);
    void CollapseRoot();

    void SetCursor(const TNode& leaf, int slot);
    // Puts the cursor on the leaf slot after Descend (moving to the next
    // leaf when the slot is past the end); false at the end of the index.
    bool CursorFromPath(int slot);
    // Reloads the cursor's leaf; false when the entry moved (the cursor is
    // then put on the first entry not below the old key).
    bool RefreshCursor(TNode& leaf);
    void LoadLeaf(TNode& leaf, uint64_t address);
    void ClearCursor();
    // Counts one step along the leaf chain of a walk; a walk of more steps
    // than the table has index blocks goes round in a circle.
    void CountHop();
    bool SameEntry(std::span<const uint8_t> a, std::span<const uint8_t> b) const;
    bool FindByAddress(std::span<const uint8_t> entry);

    TBaseIOInterface* FStore;
    const TKeyLayout* FLayout;
    uint32_t FNodeSize;
    uint64_t FRoot = 0;
    int FDepth = 1;

    std::vector<TNode> FPath;
    std::vector<int> FSlots;

    int64_t FHops = 0;
    int64_t FHopLimit = 0;
    int FOrderState = 0; // 0 not known, 1 our order, -1 another order

    bool FCursorValid = false;
    uint64_t FCursorLeaf = 0;
    int FCursorSlot = 0;
    TKeyBuffer FCursorKey;
};

} // namespace udb
