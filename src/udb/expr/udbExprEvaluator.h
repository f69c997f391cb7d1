// TExprEvaluator: computes the value of a prepared expression for one record.
#pragma once

#include "udbExprNode.h"

#include <optional>

namespace udb {

class TExprEvaluator {
public:
    explicit TExprEvaluator(const TUdbExpr& expr) : FExpr(expr), FOptions(expr.Options()) {}

    // The value of the whole expression: true, false, null or a typed value.
    TValue Evaluate(const TExprRecordAccess& record) const { return Eval(FExpr.Root(), record); }

    // Whether the condition is true for the record (null and false do not pass).
    bool Passes(const TExprRecordAccess& record) const;

    // The value of any node of the tree (the optimizer evaluates constants this way).
    TValue Eval(const TUdbExprNode& node, const TExprRecordAccess& record) const;

private:
    TValue EvalLogical(const TUdbExprNode& node, const TExprRecordAccess& record) const;
    TValue EvalCompare(const TUdbExprNode& node, const TExprRecordAccess& record) const;
    TValue EvalLike(const TUdbExprNode& node, const TExprRecordAccess& record) const;
    TValue EvalBetween(const TUdbExprNode& node, const TExprRecordAccess& record) const;
    TValue EvalIn(const TUdbExprNode& node, const TExprRecordAccess& record) const;
    TValue EvalArith(const TUdbExprNode& node, const TExprRecordAccess& record) const;
    TValue EvalCase(const TUdbExprNode& node, const TExprRecordAccess& record) const;

    // < 0, 0, > 0 for two values of comparable types; nullopt when a null
    // makes the comparison unknown (SQL) or the values cannot be compared.
    std::optional<int> Compare(const TValue& a, const TValue& b, int partialLength) const;
    // The truth of "a op b" under the expression's null rules; null when unknown.
    TValue CompareWith(TExprOp op, const TValue& a, const TValue& b, int partialLength) const;

    const TUdbExpr& FExpr;
    const TExprOptions& FOptions;
};

// The text of a value as LIKE and the string functions see it.
std::string ExprValueToText(const TValue& value, TFieldType type);

} // namespace udb
