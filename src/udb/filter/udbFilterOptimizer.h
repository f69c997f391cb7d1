// TFilterOptimizer: finds the parts of a filter's AND/OR tree that an index
// can answer without changing the result.
//
// A comparison, BETWEEN, IN list, IS [NOT] NULL or a LIKE with fixed leading
// characters, on a field that is the first column of an index, is answered
// from that index when the constant has the column's type class and, for a
// string column, the index compares with the filter's case sensitivity
// (never for a case-insensitive filter under the byte order, whose upper case
// differs from the index's). Nulls follow the filter's rule that null sorts
// below every value: Field < 5 includes the records whose Field is null.
// LIKE, and a partial comparison ('Sm*'), give candidates only.
#pragma once

#include "udbExprNode.h"
#include "udbIndexQueryItem.h"

#include <memory>
#include <vector>

namespace udb {

class TFilterOptimizer {
public:
    TFilterOptimizer(const std::vector<TIndexInfo>& indexes, TSortOrder sortOrder,
                     const TExprOptions& options)
        : FIndexes(indexes), FSortOrder(sortOrder), FOptions(options) {}

    // The plan for the condition, or nullptr when no index can help.
    std::unique_ptr<TFilterPlanNode> Analyze(const TUdbExprNode& condition) const;

private:
    std::unique_ptr<TFilterPlanNode> AnalyzeLogical(const TUdbExprNode& node) const;
    std::unique_ptr<TFilterPlanNode> AnalyzePredicate(const TUdbExprNode& node) const;
    // The index usable for a field, or -1.
    int IndexFor(const TUdbExprNode& field) const;
    // The constant as a key of the index's column, or nullopt when it has another type class.
    std::optional<TValue> KeyValue(const TUdbExprNode& constant, const TIndexInfo& index) const;

    const std::vector<TIndexInfo>& FIndexes;
    TSortOrder FSortOrder;
    const TExprOptions& FOptions;
};

} // namespace udb
