// TIndexQueryItem: one question to an index, and the plan the optimizer
// builds from a filter's AND/OR tree.
#pragma once

#include "udbIndexDataInterface.h"

#include <memory>
#include <string>
#include <vector>

namespace udb {

struct TIndexQueryItem {
    enum TKind { qkRange, qkEquals, qkIsNull, qkPrefix };
    TKind Kind = qkRange;
    int Index = -1;
    std::optional<TKeyBound> Low, High; // qkRange
    TValue Value;                       // qkEquals
    std::string Prefix;                 // qkPrefix
};

// A node of the plan: a leaf is the union of its items; AND intersects its
// children, OR unites them. Exact is true when the records are exactly those
// for which the condition is true; otherwise they are candidates that must
// be tested with the whole condition.
struct TFilterPlanNode {
    enum TKind { pkLeaf, pkAnd, pkOr };
    TKind Kind = pkLeaf;
    bool Exact = true;
    std::vector<TIndexQueryItem> Items;
    std::vector<std::unique_ptr<TFilterPlanNode>> Children;
};

} // namespace udb
