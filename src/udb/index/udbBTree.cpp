#include "udbBTree.h"

#include "udbEndian.h"
#include "udbErrors.h"
#include "udbIOInterface.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace udb {

namespace {

constexpr int kMaxDepth = 48;

[[noreturn]] void TreeCorrupt(const std::string& message) {
    RaiseDataCorruption("TBTree", "BTree", message);
}

} // namespace

TBTree::TBTree(TBaseIOInterface& store, const TKeyLayout& layout, uint32_t nodeSize)
    : FStore(&store), FLayout(&layout), FNodeSize(nodeSize) {}

uint64_t TBTree::CreateEmpty(TBaseIOInterface& store, uint32_t nodeSize) {
    std::vector<uint8_t> block(nodeSize, 0);
    PutU32(block, nd::LeafFlag, 1);
    uint64_t address = store.AllocateNewAddress(nodeSize, block);
    if (address == 0 || address > 0xFFFFFFFFu)
        RaiseUdbError(ec::InternalError, "TBTree", "TBTree.CreateEmpty", "Index node address out of range");
    return address;
}

void TBTree::Open(uint64_t root, int depth) {
    if (root == 0 || depth < 1 || depth > kMaxDepth)
        TreeCorrupt("The index root or depth is invalid");
    FRoot = root;
    FDepth = depth;
    FOrderState = 0;
    FHopLimit = 0;
    ClearCursor();
}

void TBTree::Refresh(uint64_t root, int depth) {
    if (root == 0 || depth < 1 || depth > kMaxDepth)
        TreeCorrupt("The index root or depth is invalid");
    FRoot = root;
    FDepth = depth;
}

void TBTree::CountHop() {
    if (++FHops <= FHopLimit)
        return;
    // The limit is the number of index blocks the table has, counted when a
    // walk first gets that far (the tree may have grown since).
    FHopLimit = static_cast<int64_t>(FStore->ListAllocatedFixedBlocks().size()) + 1;
    if (FHops > FHopLimit)
        TreeCorrupt("The leaf chain of the index is broken");
}

bool TBTree::SameEntry(std::span<const uint8_t> a, std::span<const uint8_t> b) const {
    return GetU32(a, ke::Address) == GetU32(b, ke::Address) &&
           std::ranges::equal(FLayout->KeyPart(a), FLayout->KeyPart(b));
}

void TBTree::ClearCursor() {
    FHops = 0;
    FCursorValid = false;
    FCursorLeaf = 0;
    FCursorSlot = 0;
    FCursorKey.clear();
}

uint64_t TBTree::Allocate(const TNode& node) {
    uint64_t address = FStore->AllocateNewAddress(FNodeSize, node.Bytes());
    if (address == 0 || address > 0xFFFFFFFFu)
        RaiseUdbError(ec::InternalError, "TBTree", "TBTree.Allocate", "Index node address out of range");
    return address;
}

void TBTree::LoadPathNode(int level, uint64_t address) {
    while (static_cast<int>(FPath.size()) <= level)
        FPath.push_back(NewNode());
    if (static_cast<int>(FSlots.size()) <= level)
        FSlots.resize(static_cast<size_t>(level) + 1);
    FPath[static_cast<size_t>(level)].Load(*FStore, address);
}

void TBTree::LoadLeaf(TNode& leaf, uint64_t address) {
    leaf.Load(*FStore, address);
    if (!leaf.IsLeaf())
        TreeCorrupt("A leaf link leads to an inner node");
}

int64_t TBTree::Descend(std::span<const uint8_t> key, int columns, bool partial, bool upper) {
    int64_t before = 0;
    uint64_t address = FRoot;
    for (int level = 0; level < FDepth; ++level) {
        LoadPathNode(level, address);
        TNode& node = PathNode(level);
        const bool leafLevel = level == FDepth - 1;
        if (node.IsLeaf() != leafLevel)
            TreeCorrupt("The index tree's depth does not match its nodes");
        int lo = 0;
        int hi = node.Count();
        while (lo < hi) {
            int mid = lo + (hi - lo) / 2;
            int c = FLayout->CompareKeys(node.Entry(mid), key, columns, partial);
            if (upper ? c <= 0 : c < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (leafLevel) {
            FSlots[static_cast<size_t>(level)] = lo;
            before += lo;
        } else {
            if (node.Count() == 0)
                TreeCorrupt("An inner index node is empty");
            int child = std::max(lo - 1, 0);
            for (int i = 0; i < child; ++i)
                before += node.EntryRecords(i);
            FSlots[static_cast<size_t>(level)] = child;
            address = node.EntryAddress(child);
        }
    }
    return before;
}

// ---- insert -----------------------------------------------------------------

TNode TBTree::Split(TNode& node) {
    if (node.Count() < 2)
        RaiseUdbError(ec::InternalError, "TNode", "TNode.SplitNode", "Node is empty");
    // Entries from the last entry boundary at or before half of the used
    // bytes move to the new node.
    const uint32_t half = node.Used() / 2;
    int k = 1;
    for (int i = 1; i < node.Count(); ++i)
        if (node.EntryOffset(i) - nd::Entries <= half)
            k = i;
    TNode sibling = NewNode();
    sibling.Clear(node.IsLeaf());
    node.MoveTail(k, sibling);
    if (node.IsLeaf()) {
        sibling.SetNext(node.Next());
        sibling.SetPrev(static_cast<uint32_t>(node.Address));
    }
    sibling.Address = Allocate(sibling);
    if (node.IsLeaf()) {
        if (sibling.Next() != 0) {
            TNode after = NewNode();
            LoadLeaf(after, sibling.Next());
            after.SetPrev(static_cast<uint32_t>(sibling.Address));
            after.Save(*FStore);
        }
        node.SetNext(static_cast<uint32_t>(sibling.Address));
    }
    return sibling;
}

void TBTree::SplitRoot(TNode& root) {
    // The root keeps its address: its content moves into a new node.
    const bool leaf = root.IsLeaf();
    TNode sibling = Split(root);
    TNode moved = NewNode();
    moved.CopyContent(root);
    if (leaf)
        moved.SetPrev(0);
    moved.Address = Allocate(moved);
    if (leaf) {
        sibling.SetPrev(static_cast<uint32_t>(moved.Address));
        sibling.Save(*FStore);
    }
    root.Clear(false);
    root.Insert(0, moved.ParentEntry());
    root.Insert(1, sibling.ParentEntry());
    root.Save(*FStore);
    ++FDepth;
}

void TBTree::Insert(std::span<const uint8_t> entry) {
    Descend(entry, -1, false, true);
    const int leafLevel = FDepth - 1;
    PathNode(leafLevel).Insert(FSlots[static_cast<size_t>(leafLevel)], entry);
    std::optional<TNode> split;
    for (int level = leafLevel; level >= 0; --level) {
        TNode& node = PathNode(level);
        if (level < leafLevel) {
            int slot = FSlots[static_cast<size_t>(level)];
            node.Replace(slot, PathNode(level + 1).ParentEntry());
            if (split)
                node.Insert(slot + 1, split->ParentEntry());
        }
        split.reset();
        if (!node.Full()) {
            node.Save(*FStore);
        } else if (level == 0) {
            SplitRoot(node);
        } else {
            split = Split(node);
            node.Save(*FStore);
        }
    }
}

void TBTree::BuildFromSorted(const std::vector<std::span<const uint8_t>>& entries) {
    {
        TNode root = NewNode();
        root.Load(*FStore, FRoot);
        if (FDepth != 1 || !root.IsLeaf() || root.Count() != 0)
            RaiseUdbError(ec::InternalError, "TBTree", "TBTree.BuildFromSorted", "The index is not empty");
    }
    ClearCursor();
    FOrderState = 0;
    if (entries.empty())
        return;
    // One level: nodes filled in order, each written once it is complete
    // (a leaf a second time, when the next one's address is known).
    std::vector<TKeyBuffer> parents;
    bool leafLevel = true;
    std::vector<TKeyBuffer> level;
    const std::vector<std::span<const uint8_t>>* input = &entries;
    std::vector<std::span<const uint8_t>> spans;
    int depth = 1;
    for (;;) {
        const size_t count = input->size();
        // Does the whole level fit into one node? Then it is the root.
        TNode probe = NewNode();
        probe.Clear(leafLevel);
        bool fits = true;
        for (size_t i = 0; i < count && fits; ++i) {
            fits = !probe.Full();
            if (fits)
                probe.Insert(probe.Count(), (*input)[i]);
        }
        fits = fits && !probe.Full();
        if (fits) {
            probe.Address = FRoot;
            probe.Save(*FStore);
            FDepth = depth;
            return;
        }
        parents.clear();
        TNode node = NewNode();
        node.Clear(leafLevel);
        TNode previous = NewNode();
        bool havePrevious = false;
        auto finish = [&]() {
            if (leafLevel && havePrevious)
                node.SetPrev(static_cast<uint32_t>(previous.Address));
            node.Address = Allocate(node);
            if (leafLevel && havePrevious) {
                previous.SetNext(static_cast<uint32_t>(node.Address));
                previous.Save(*FStore);
            }
            parents.push_back(node.ParentEntry());
            previous.CopyContent(node);
            previous.Address = node.Address;
            havePrevious = true;
            node.Clear(leafLevel);
        };
        for (size_t i = 0; i < count; ++i) {
            node.Insert(node.Count(), (*input)[i]);
            // A saved node is never full: the next entry always finds room.
            if (node.Full()) {
                node.Remove(node.Count() - 1);
                finish();
                node.Insert(0, (*input)[i]);
            }
        }
        if (node.Count() > 0)
            finish();
        level = std::move(parents);
        parents = {};
        spans.assign(level.begin(), level.end());
        input = &spans;
        leafLevel = false;
        ++depth;
        if (depth > kMaxDepth)
            RaiseUdbError(ec::InternalError, "TBTree", "TBTree.BuildFromSorted", "The index is too deep");
    }
}

// ---- delete -----------------------------------------------------------------

void TBTree::RemoveChild(TNode& node, TNode& parent, int slot) {
    if (node.IsLeaf()) {
        TNode other = NewNode();
        if (node.Prev() != 0) {
            LoadLeaf(other, node.Prev());
            other.SetNext(node.Next());
            other.Save(*FStore);
        }
        if (node.Next() != 0) {
            LoadLeaf(other, node.Next());
            other.SetPrev(node.Prev());
            other.Save(*FStore);
        }
    }
    FStore->ReleaseBlock(node.Address, FNodeSize);
    parent.Remove(slot);
}

void TBTree::Rebalance(TNode& node, TNode& parent, int slot) {
    int neighbour;
    if (slot == 0)
        neighbour = 1;
    else if (slot == parent.Count() - 1)
        neighbour = slot - 1;
    else
        neighbour = parent.EntryRecords(slot - 1) <= parent.EntryRecords(slot + 1) ? slot - 1 : slot + 1;
    TNode other = NewNode();
    other.Load(*FStore, parent.EntryAddress(neighbour));
    if (other.IsLeaf() != node.IsLeaf() || other.Count() == 0)
        TreeCorrupt("Neighbouring index nodes do not match");
    const bool nodeIsLeft = slot < neighbour;
    TNode& left = nodeIsLeft ? node : other;
    TNode& right = nodeIsLeft ? other : node;
    const int leftSlot = std::min(slot, neighbour);
    if (left.Used() + right.Used() <= FNodeSize / 3) {
        right.MoveHead(right.Count(), left);
        if (left.IsLeaf()) {
            left.SetNext(right.Next());
            if (right.Next() != 0) {
                TNode after = NewNode();
                LoadLeaf(after, right.Next());
                after.SetPrev(static_cast<uint32_t>(left.Address));
                after.Save(*FStore);
            }
        }
        FStore->ReleaseBlock(right.Address, FNodeSize);
        parent.Remove(leftSlot + 1);
        parent.Replace(leftSlot, left.ParentEntry());
        left.Save(*FStore);
        return;
    }
    // Move entries across the boundary while that brings the two closer.
    for (;;) {
        const int64_t l = left.Used();
        const int64_t r = right.Used();
        if (l < r && right.Count() > 1) {
            int64_t e = static_cast<int64_t>(right.Entry(0).size());
            if (std::llabs((l + e) - (r - e)) >= r - l)
                break;
            right.MoveHead(1, left);
        } else if (l > r && left.Count() > 1) {
            int last = left.Count() - 1;
            int64_t e = static_cast<int64_t>(left.Entry(last).size());
            if (std::llabs((l - e) - (r + e)) >= l - r)
                break;
            right.Insert(0, left.Entry(last));
            left.Remove(last);
        } else {
            break;
        }
    }
    parent.Replace(leftSlot, left.ParentEntry());
    parent.Replace(leftSlot + 1, right.ParentEntry());
    left.Save(*FStore);
    right.Save(*FStore);
}

void TBTree::CollapseRoot() {
    TNode& root = PathNode(0);
    while (FDepth > 1 && !root.IsLeaf() && root.Count() == 1) {
        TNode child = NewNode();
        child.Load(*FStore, root.EntryAddress(0));
        if (child.IsLeaf() != (FDepth == 2))
            TreeCorrupt("The index tree's depth does not match its nodes");
        const uint64_t childAddress = child.Address;
        root.CopyContent(child);
        if (root.IsLeaf()) {
            root.SetNext(0);
            root.SetPrev(0);
        }
        root.Save(*FStore);
        FStore->ReleaseBlock(childAddress, FNodeSize);
        --FDepth;
    }
}

bool TBTree::Delete(std::span<const uint8_t> entry) {
    Descend(entry, -1, false, true);
    const int leafLevel = FDepth - 1;
    TNode& leaf = PathNode(leafLevel);
    const int slot = FSlots[static_cast<size_t>(leafLevel)] - 1;
    if (slot < 0 || FLayout->CompareKeys(leaf.Entry(slot), entry) != 0 ||
        leaf.EntryAddress(slot) != GetU32(entry, ke::Address))
        return false;
    leaf.Remove(slot);
    for (int level = leafLevel; level >= 1; --level) {
        TNode& node = PathNode(level);
        TNode& parent = PathNode(level - 1);
        const int parentSlot = FSlots[static_cast<size_t>(level - 1)];
        if (node.Overfull()) {
            // Keys of varying size: a longer first key rewritten here from
            // below no longer fits.
            TNode sibling = Split(node);
            node.Save(*FStore);
            parent.Replace(parentSlot, node.ParentEntry());
            parent.Insert(parentSlot + 1, sibling.ParentEntry());
        } else if (node.Count() == 0) {
            RemoveChild(node, parent, parentSlot);
        } else if (node.Underfilled() && parent.Count() > 1) {
            Rebalance(node, parent, parentSlot);
        } else {
            parent.Replace(parentSlot, node.ParentEntry());
            node.Save(*FStore);
        }
    }
    TNode& root = PathNode(0);
    if (!root.IsLeaf() && root.Count() == 0) {
        root.Clear(true);
        FDepth = 1;
    }
    if (root.Full()) {
        SplitRoot(root);
        return true;
    }
    root.Save(*FStore);
    CollapseRoot();
    return true;
}

// ---- cursor -----------------------------------------------------------------

void TBTree::SetCursor(const TNode& leaf, int slot) {
    auto entry = leaf.Entry(slot);
    FCursorKey.assign(entry.begin(), entry.end());
    FCursorLeaf = leaf.Address;
    FCursorSlot = slot;
    FCursorValid = true;
}

bool TBTree::CursorFromPath(int slot) {
    TNode& leaf = PathNode(FDepth - 1);
    if (slot < leaf.Count()) {
        SetCursor(leaf, slot);
        return true;
    }
    if (leaf.Next() == 0) {
        ClearCursor();
        return false;
    }
    TNode next = NewNode();
    LoadLeaf(next, leaf.Next());
    if (next.Prev() != leaf.Address || next.Count() == 0)
        TreeCorrupt("The leaf chain of the index is broken");
    SetCursor(next, 0);
    return true;
}

bool TBTree::RefreshCursor(TNode& leaf) {
    if (leaf.TryLoad(*FStore, FCursorLeaf) && leaf.IsLeaf() && FCursorSlot < leaf.Count()) {
        auto entry = leaf.Entry(FCursorSlot);
        if (std::equal(entry.begin(), entry.end(), FCursorKey.begin(), FCursorKey.end()))
            return true;
    }
    TKeyBuffer key = FCursorKey;
    int64_t unused = Descend(key, -1, false, false);
    (void)unused;
    int slot = FSlots[static_cast<size_t>(FDepth - 1)];
    if (!CursorFromPath(slot)) {
        // Nothing at or after the old key: stay on the last entry.
        Last();
        return false;
    }
    leaf.Load(*FStore, FCursorLeaf);
    if (FLayout->CompareKeys(FCursorKey, key) == 0 && FCursorSlot < leaf.Count())
        return true;
    // In a tree of another order the key search can miss an entry that is
    // still there: find it by its record address.
    if (FOrderState < 0 && FindByAddress(key)) {
        leaf.Load(*FStore, FCursorLeaf);
        return true;
    }
    return false;
}

bool TBTree::FindByAddress(std::span<const uint8_t> entry) {
    TKeyBuffer wanted(entry.begin(), entry.end());
    for (bool ok = First(); ok; ok = Next())
        if (SameEntry(FCursorKey, wanted))
            return true;
    ClearCursor();
    return false;
}

bool TBTree::LocateEntry(std::span<const uint8_t> entry) {
    TKeyBuffer wanted(entry.begin(), entry.end());
    Descend(wanted, -1, false, false);
    if (CursorFromPath(FSlots[static_cast<size_t>(FDepth - 1)]) && SameEntry(FCursorKey, wanted))
        return true;
    return FindByAddress(wanted);
}

std::string TBTree::FirstOrderBreak() {
    TKeyBuffer last;
    bool have = false;
    for (bool ok = First(); ok; ok = Next()) {
        if (have && FLayout->CompareKeys(last, FCursorKey) >= 0 && !FLayout->OrderAccepted(last, FCursorKey))
            return "entries for records " + std::to_string(GetU32(last, ke::Address)) + " and " +
                   std::to_string(GetU32(FCursorKey, ke::Address)) + " are out of order";
        last = FCursorKey;
        have = true;
    }
    return {};
}

bool TBTree::InOurOrder() {
    if (FOrderState == 0) {
        const bool cursorValid = FCursorValid;
        TKeyBuffer cursorKey = FCursorKey;
        const uint64_t cursorLeaf = FCursorLeaf;
        const int cursorSlot = FCursorSlot;
        FOrderState = FirstOrderBreak().empty() ? 1 : -1;
        FCursorValid = cursorValid;
        FCursorKey = cursorKey;
        FCursorLeaf = cursorLeaf;
        FCursorSlot = cursorSlot;
    }
    return FOrderState > 0;
}

bool TBTree::First() {
    FHops = 0;
    uint64_t address = FRoot;
    for (int level = 0; level < FDepth; ++level) {
        LoadPathNode(level, address);
        TNode& node = PathNode(level);
        if (node.IsLeaf() != (level == FDepth - 1))
            TreeCorrupt("The index tree's depth does not match its nodes");
        if (node.Count() == 0) {
            if (level == 0 && node.IsLeaf())
                break;
            TreeCorrupt("An inner index node is empty");
        }
        if (!node.IsLeaf())
            address = node.EntryAddress(0);
    }
    TNode& leaf = PathNode(FDepth - 1);
    if (leaf.Count() == 0) {
        ClearCursor();
        return false;
    }
    SetCursor(leaf, 0);
    return true;
}

bool TBTree::Last() {
    FHops = 0;
    uint64_t address = FRoot;
    for (int level = 0; level < FDepth; ++level) {
        LoadPathNode(level, address);
        TNode& node = PathNode(level);
        if (node.IsLeaf() != (level == FDepth - 1))
            TreeCorrupt("The index tree's depth does not match its nodes");
        if (node.Count() == 0) {
            if (level == 0 && node.IsLeaf())
                break;
            TreeCorrupt("An inner index node is empty");
        }
        if (!node.IsLeaf())
            address = node.EntryAddress(node.Count() - 1);
    }
    TNode& leaf = PathNode(FDepth - 1);
    if (leaf.Count() == 0) {
        ClearCursor();
        return false;
    }
    SetCursor(leaf, leaf.Count() - 1);
    return true;
}

bool TBTree::Next() {
    if (!FCursorValid)
        return false;
    TNode leaf = NewNode();
    if (!RefreshCursor(leaf))
        return FCursorValid && FLayout->CompareKeys(FCursorKey, leaf.Entry(FCursorSlot)) == 0;
    if (FCursorSlot + 1 < leaf.Count()) {
        SetCursor(leaf, FCursorSlot + 1);
        return true;
    }
    if (leaf.Next() == 0)
        return false;
    TNode next = NewNode();
    LoadLeaf(next, leaf.Next());
    // The chain is followed by its links, whatever order the keys are in:
    // the back-link must agree, and a walk is never longer than the table
    // has index blocks, so a damaged chain cannot lead round in a circle.
    if (next.Prev() != leaf.Address || next.Count() == 0 || next.Address == leaf.Address)
        TreeCorrupt("The leaf chain of the index is broken");
    CountHop();
    SetCursor(next, 0);
    return true;
}

bool TBTree::Prior() {
    if (!FCursorValid)
        return false;
    TNode leaf = NewNode();
    RefreshCursor(leaf);
    if (!FCursorValid)
        return false;
    // After a refresh that moved, the cursor is on the first entry after the
    // old one, so one step back is still right.
    if (FCursorSlot > 0) {
        SetCursor(leaf, FCursorSlot - 1);
        return true;
    }
    if (leaf.Prev() == 0)
        return false;
    TNode prev = NewNode();
    LoadLeaf(prev, leaf.Prev());
    if (prev.Next() != leaf.Address || prev.Count() == 0 || prev.Address == leaf.Address)
        TreeCorrupt("The leaf chain of the index is broken");
    CountHop();
    SetCursor(prev, prev.Count() - 1);
    return true;
}

uint32_t TBTree::RecordAddress() const {
    if (!FCursorValid)
        RaiseUdbError(ec::InternalError, "TBTree", "TBTree.GetCurrentKeyBuf", "CurrentKeyCursor is invalid");
    return GetU32(FCursorKey, ke::Address);
}

const TKeyBuffer& TBTree::CurrentKey() const {
    if (!FCursorValid)
        RaiseUdbError(ec::InternalError, "TBTree", "TBTree.GetCurrentKeyBuf", "CurrentKeyCursor is invalid");
    return FCursorKey;
}

bool TBTree::Search(std::span<const uint8_t> key, TSearchMode mode, int columns, bool partial) {
    FHops = 0;
    switch (mode) {
    case TSearchMode::Exact:
    case TSearchMode::GreaterOrEqual: {
        Descend(key, columns, partial, false);
        if (!CursorFromPath(FSlots[static_cast<size_t>(FDepth - 1)]))
            return false;
        if (mode == TSearchMode::Exact)
            return FLayout->CompareKeys(FCursorKey, key, columns, partial) == 0;
        return true;
    }
    case TSearchMode::Greater:
        Descend(key, columns, partial, true);
        return CursorFromPath(FSlots[static_cast<size_t>(FDepth - 1)]);
    case TSearchMode::LessOrEqual:
    case TSearchMode::Less: {
        Descend(key, columns, partial, mode == TSearchMode::LessOrEqual);
        if (!CursorFromPath(FSlots[static_cast<size_t>(FDepth - 1)]))
            return Last();
        if (!Prior()) {
            ClearCursor();
            return false;
        }
        return true;
    }
    }
    return false;
}

bool TBTree::ContainsKey(std::span<const uint8_t> key) {
    Descend(key, -1, false, false);
    TNode& leaf = PathNode(FDepth - 1);
    int slot = FSlots[static_cast<size_t>(FDepth - 1)];
    if (slot < leaf.Count())
        return FLayout->CompareKeys(leaf.Entry(slot), key) == 0;
    if (leaf.Next() == 0)
        return false;
    TNode next = NewNode();
    LoadLeaf(next, leaf.Next());
    return next.Count() > 0 && FLayout->CompareKeys(next.Entry(0), key) == 0;
}

bool TBTree::ContainsKeyIn254(std::span<const uint8_t> key, uint32_t except) {
    int columns = 0;
    const TKeyBuffer probe = FLayout->Probe254(key, columns);
    if (probe.empty())
        return false;
    const bool cursorValid = FCursorValid;
    const TKeyBuffer cursorKey = FCursorKey;
    const uint64_t cursorLeaf = FCursorLeaf;
    const int cursorSlot = FCursorSlot;
    bool found = false;
    // The candidates share the leading columns up to the first cut text.
    for (bool ok = Search(probe, TSearchMode::GreaterOrEqual, columns, true);
         ok && FLayout->CompareKeys(FCursorKey, probe, columns, true) == 0; ok = Next())
        if (GetU32(FCursorKey, ke::Address) != except && FLayout->SameIn254(FCursorKey, key)) {
            found = true;
            break;
        }
    FCursorValid = cursorValid;
    FCursorKey = cursorKey;
    FCursorLeaf = cursorLeaf;
    FCursorSlot = cursorSlot;
    return found;
}

int64_t TBTree::Position() {
    if (!FCursorValid)
        return -1;
    TKeyBuffer key = FCursorKey;
    return Descend(key, -1, false, false);
}

bool TBTree::GoToPosition(int64_t position) {
    FHops = 0;
    if (position < 0)
        return false;
    uint64_t address = FRoot;
    for (int level = 0; level < FDepth; ++level) {
        LoadPathNode(level, address);
        TNode& node = PathNode(level);
        if (node.IsLeaf() != (level == FDepth - 1))
            TreeCorrupt("The index tree's depth does not match its nodes");
        if (node.IsLeaf()) {
            if (position >= node.Count())
                return false;
            SetCursor(node, static_cast<int>(position));
            return true;
        }
        bool found = false;
        for (int i = 0; i < node.Count(); ++i) {
            int64_t records = node.EntryRecords(i);
            if (records < 0)
                TreeCorrupt("An index record count is negative");
            if (position < records) {
                address = node.EntryAddress(i);
                found = true;
                break;
            }
            position -= records;
        }
        if (!found)
            return false;
    }
    return false;
}

int64_t TBTree::Count() {
    TNode root = NewNode();
    root.Load(*FStore, FRoot);
    return root.Records();
}

} // namespace udb
