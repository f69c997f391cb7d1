// TExprOptimizerMgr: runs a filter plan against an index data interface and
// combines the record lists.
#pragma once

#include "udbIndexQueryItem.h"

namespace udb {

class TExprOptimizerMgr {
public:
    explicit TExprOptimizerMgr(TIndexDataInterface& data) : FData(data) {}

    // The records of the plan, sorted by address without duplicates.
    TRecordList Execute(const TFilterPlanNode& plan);

    // AND (intersection) or OR (union) of two sorted lists; any other
    // operator is an internal error ("Invalid operator").
    static TRecordList InternalCombineRecordLists(TFilterPlanNode::TKind op, const TRecordList& a,
                                                  const TRecordList& b);

private:
    TRecordList RunItem(const TIndexQueryItem& item);

    TIndexDataInterface& FData;
};

// Sorts a list by address and drops duplicates.
void NormalizeRecordList(TRecordList& list);

} // namespace udb
