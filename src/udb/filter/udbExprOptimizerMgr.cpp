/*
 * Runs a filter plan tree against an index data interface. Each leaf's index queries are run and
 * merged into one sorted, duplicate-free address list, and each inner node combines its children's
 * lists by sorted intersection or union. Sorting at the leaves lets the set algorithms work, since
 * the interface may return lists in any order.
 */
#include "udbExprOptimizerMgr.h"

#include "udbErrors.h"

#include <algorithm>
#include <iterator>

namespace udb {

void NormalizeRecordList(TRecordList& list) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

TRecordList TExprOptimizerMgr::InternalCombineRecordLists(TFilterPlanNode::TKind op, const TRecordList& a,
                                                          const TRecordList& b) {
    TRecordList out;
    // Both inputs must be sorted by address; e.g. AND of {1,3,5} and {3,4} gives {3}, and OR gives
    // {1,3,4,5}.
    if (op == TFilterPlanNode::pkAnd)
        std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    else if (op == TFilterPlanNode::pkOr)
        std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    else
        RaiseUdbError(ec::InternalError, "TExprOptimizerMgr", "TExprOptimizerMgr.InternalCombineRecordLists",
                      "Invalid operator");
    return out;
}

TRecordList TExprOptimizerMgr::RunItem(const TIndexQueryItem& item) {
    switch (item.Kind) {
    case TIndexQueryItem::qkRange:
        return FData.KeyRange(item.Index, item.Low, item.High);
    case TIndexQueryItem::qkEquals:
        return FData.KeyEquals(item.Index, item.Value);
    case TIndexQueryItem::qkIsNull:
        return FData.KeyIsNull(item.Index);
    case TIndexQueryItem::qkPrefix:
        return FData.KeyPrefix(item.Index, item.Prefix);
    }
    return {};
}

TRecordList TExprOptimizerMgr::Execute(const TFilterPlanNode& plan) {
    if (plan.Kind == TFilterPlanNode::pkLeaf) {
        TRecordList all;
        // A leaf's items are alternatives, such as the two ranges of a not-equal, so their lists
        // are concatenated rather than intersected.
        for (const TIndexQueryItem& item : plan.Items) {
            TRecordList part = RunItem(item);
            all.insert(all.end(), part.begin(), part.end());
        }
        NormalizeRecordList(all);
        return all;
    }
    TRecordList result;
    bool first = true;
    for (const auto& child : plan.Children) {
        TRecordList part = Execute(*child);
        result = first ? std::move(part) : InternalCombineRecordLists(plan.Kind, result, part);
        first = false;
        // Once an AND is empty no later child can add to it, so the remaining subtrees are never
        // queried.
        if (plan.Kind == TFilterPlanNode::pkAnd && result.empty())
            break;
    }
    return result;
}

} // namespace udb
