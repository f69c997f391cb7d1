#include "udbIndexCheck.h"

#include "udbEndian.h"
#include "udbErrors.h"
#include "udbIOInterface.h"
#include "udbNode.h"

#include <algorithm>
#include <set>

namespace udb {

namespace {

constexpr size_t kMaxProblems = 100;

class TChecker {
public:
    TChecker(TBaseIOInterface& store, const TKeyLayout& layout, uint32_t nodeSize, int depth,
             TIndexCheckResult& r)
        : FStore(store), FLayout(layout), FNodeSize(nodeSize), FDepth(depth), FResult(r) {}

    struct TSummary {
        bool Valid = false;
        TKeyBuffer FirstKey;
        int64_t Records = 0;
    };

    TSummary Visit(uint64_t address, int level) {
        TSummary summary;
        if (!FVisited.insert(address).second) {
            Problem("node " + std::to_string(address) + " is reached twice");
            return summary;
        }
        TNode node(FLayout, FNodeSize);
        bool loaded = false;
        try {
            loaded = node.TryLoad(FStore, address);
        } catch (const EUdbDatabaseError& e) {
            Problem("node " + std::to_string(address) + " cannot be read: " + e.CustomMessage());
            return summary;
        }
        ++FResult.Nodes;
        if (!loaded) {
            Problem("node " + std::to_string(address) + " is not a valid index node");
            return summary;
        }
        const bool leafLevel = level == FDepth - 1;
        if (node.IsLeaf() != leafLevel) {
            Problem(
                "node " + std::to_string(address) +
                (node.IsLeaf() ? " is a leaf above the leaf level" : " is an inner node at the leaf level"));
            return summary;
        }
        if (node.Count() == 0 && level > 0)
            Problem("node " + std::to_string(address) + " is empty");
        for (int i = 0; i < node.Count(); ++i) {
            if (!FLayout.EntryValid(node.Entry(i)) ||
                GetU16(node.Entry(i), ke::Length) != node.Entry(i).size()) {
                Problem("node " + std::to_string(address) + " entry " + std::to_string(i) + " is malformed");
                return summary;
            }
            if (i > 0 && OutOfOrder(node.Entry(i - 1), node.Entry(i)))
                Problem("node " + std::to_string(address) + " entries " + std::to_string(i - 1) + " and " +
                        std::to_string(i) + " are out of order");
        }
        if (node.Count() > 0) {
            auto first = node.Entry(0);
            summary.FirstKey.assign(first.begin(), first.end());
        }
        if (leafLevel) {
            FLeaves.push_back({address, node.Prev(), node.Next()});
            for (int i = 0; i < node.Count(); ++i) {
                auto entry = node.Entry(i);
                if (FHaveLast && OutOfOrder(FLastKey, entry))
                    Problem("leaf " + std::to_string(address) +
                            " does not follow the previous leaf in key order");
                FLastKey.assign(entry.begin(), entry.end());
                FHaveLast = true;
                FResult.RecordAddresses.push_back(GetU32(entry, ke::Address));
            }
            summary.Records = node.Count();
            FResult.Entries += node.Count();
            summary.Valid = true;
            return summary;
        }
        // Past the problem cap the walk goes on without reporting, so that
        // every record address is still collected.
        for (int i = 0; i < node.Count(); ++i) {
            TSummary child = Visit(node.EntryAddress(i), level + 1);
            if (!child.Valid)
                continue;
            auto entry = node.Entry(i);
            if (child.FirstKey.empty() ||
                !std::ranges::equal(FLayout.KeyPart(entry), FLayout.KeyPart(child.FirstKey)))
                Problem("node " + std::to_string(address) + " entry " + std::to_string(i) +
                        " does not hold its child's first key");
            if (node.EntryRecords(i) != child.Records)
                Problem("node " + std::to_string(address) + " entry " + std::to_string(i) + " counts " +
                        std::to_string(node.EntryRecords(i)) + " records, its child holds " +
                        std::to_string(child.Records));
            summary.Records += child.Records;
        }
        summary.Valid = true;
        return summary;
    }

    void CheckLeafChain() {
        for (size_t i = 0; i < FLeaves.size(); ++i) {
            uint64_t expectPrev = i == 0 ? 0 : FLeaves[i - 1].Address;
            uint64_t expectNext = i + 1 == FLeaves.size() ? 0 : FLeaves[i + 1].Address;
            if (FLeaves[i].Prev != expectPrev)
                Problem("leaf " + std::to_string(FLeaves[i].Address) + " has previous link " +
                        std::to_string(FLeaves[i].Prev) + ", expected " + std::to_string(expectPrev));
            if (FLeaves[i].Next != expectNext)
                Problem("leaf " + std::to_string(FLeaves[i].Address) + " has next link " +
                        std::to_string(FLeaves[i].Next) + ", expected " + std::to_string(expectNext));
        }
    }

    // A pair of neighbours out of our order that is damage (a pair in
    // another text order only marks the index).
    bool OutOfOrder(std::span<const uint8_t> a, std::span<const uint8_t> b) {
        if (FLayout.CompareKeys(a, b) < 0)
            return false;
        switch (FLayout.ClassifyOrderBreak(a, b)) {
        case TKeyLayout::TOrderBreak::Accepted:
            return false;
        case TKeyLayout::TOrderBreak::TextOrder:
            FResult.ForeignOrder = true;
            return false;
        case TKeyLayout::TOrderBreak::Damage:
            break;
        }
        return true;
    }

    void Problem(std::string text) {
        if (FResult.Problems.size() < kMaxProblems)
            FResult.Problems.push_back(std::move(text));
    }

private:
    struct TLeaf {
        uint64_t Address;
        uint64_t Prev;
        uint64_t Next;
    };

    TBaseIOInterface& FStore;
    const TKeyLayout& FLayout;
    uint32_t FNodeSize;
    int FDepth;
    TIndexCheckResult& FResult;
    std::set<uint64_t> FVisited;
    std::vector<TLeaf> FLeaves;
    TKeyBuffer FLastKey;
    bool FHaveLast = false;
};

} // namespace

TIndexCheckResult CheckIndexTree(TBaseIOInterface& store, const TKeyLayout& layout, uint32_t nodeSize,
                                 uint64_t root, int depth) {
    TIndexCheckResult result;
    if (root == 0 || depth < 1 || depth > 48) {
        result.Problems.push_back("the index root or depth is invalid");
        return result;
    }
    TChecker checker(store, layout, nodeSize, depth, result);
    checker.Visit(root, 0);
    checker.CheckLeafChain();
    return result;
}

} // namespace udb
