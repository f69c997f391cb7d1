/*
 * Turns a parsed filter condition into a tree of index queries. AND and OR nodes become plan nodes
 * over their analysed children, and each predicate becomes a leaf holding one or more query
 * alternatives on a single index. A node is Exact when its records are exactly those that satisfy
 * the condition, so they need no retest; otherwise they are candidates only. A null result means
 * no index can answer the condition.
 */
#include "udbFilterOptimizer.h"

#include "udbStringOps.h"

namespace udb {

namespace {

using TPlanPtr = std::unique_ptr<TFilterPlanNode>;

TPlanPtr Leaf(bool exact) {
    auto node = std::make_unique<TFilterPlanNode>();
    node->Kind = TFilterPlanNode::pkLeaf;
    node->Exact = exact;
    return node;
}

TIndexQueryItem Range(int index, std::optional<TKeyBound> low, std::optional<TKeyBound> high) {
    TIndexQueryItem item;
    item.Kind = TIndexQueryItem::qkRange;
    item.Index = index;
    item.Low = std::move(low);
    item.High = std::move(high);
    return item;
}

TIndexQueryItem Equals(int index, TValue value) {
    TIndexQueryItem item;
    item.Kind = TIndexQueryItem::qkEquals;
    item.Index = index;
    item.Value = std::move(value);
    return item;
}

TIndexQueryItem IsNull(int index) {
    TIndexQueryItem item;
    item.Kind = TIndexQueryItem::qkIsNull;
    item.Index = index;
    return item;
}

// A constant usable as a key: non-null, and not a partial value, since a partial constant has a
// non-negative PartialLength.
bool IsPlainConstant(const TUdbExprNode& node) {
    return node.IsConstant() && !node.Value.IsNull() && node.PartialLength < 0;
}

} // namespace

std::unique_ptr<TFilterPlanNode> TFilterOptimizer::Analyze(const TUdbExprNode& condition) const {
    if (condition.Kind == TExprNodeKind::nkAnd || condition.Kind == TExprNodeKind::nkOr)
        return AnalyzeLogical(condition);
    return AnalyzePredicate(condition);
}

std::unique_ptr<TFilterPlanNode> TFilterOptimizer::AnalyzeLogical(const TUdbExprNode& node) const {
    const bool isAnd = node.Kind == TExprNodeKind::nkAnd;
    auto plan = std::make_unique<TFilterPlanNode>();
    plan->Kind = isAnd ? TFilterPlanNode::pkAnd : TFilterPlanNode::pkOr;
    // Starts exact and is downgraded when a child is dropped or is itself inexact; e.g. A AND B
    // with no index for B yields an AND holding only A's plan, with Exact false, so A's records
    // are retested against the whole condition.
    plan->Exact = true;
    for (const auto& child : node.Children) {
        TPlanPtr sub = Analyze(*child);
        if (!sub) {
            // An OR needs every branch from an index; an AND can do with some
            // of them (the rest is tested on the candidates).
            if (!isAnd)
                return nullptr;
            plan->Exact = false;
            continue;
        }
        plan->Exact = plan->Exact && sub->Exact;
        plan->Children.push_back(std::move(sub));
    }
    // An AND where no child had a usable index gives no plan at all.
    if (plan->Children.empty())
        return nullptr;
    return plan;
}

int TFilterOptimizer::IndexFor(const TUdbExprNode& field) const {
    if (field.Kind != TExprNodeKind::nkField)
        return -1;
    for (size_t i = 0; i < FIndexes.size(); ++i) {
        const TIndexInfo& index = FIndexes[i];
        // The index's first-column type must equal the field's type exactly; an index whose first
        // column has any other type is never chosen.
        if (index.FieldNo != field.FieldNo || index.DataType != field.DataType)
            continue;
        if (IsStringType(index.DataType)) {
            // Of the string types only ftString columns are used, and only when the index's case
            // sensitivity matches the filter's.
            if (index.DataType != ftString || index.CaseInsensitive != FOptions.CaseInsensitive)
                continue;
            if (FOptions.CaseInsensitive && FSortOrder == TSortOrder::soASCII)
                continue;
        }
        return static_cast<int>(i);
    }
    return -1;
}

std::optional<TValue> TFilterOptimizer::KeyValue(const TUdbExprNode& constant,
                                                 const TIndexInfo& index) const {
    const TValue& v = constant.Value;
    const TFieldType t = index.DataType;
    // Integer columns take only integer constants; e.g. Field = 2.5 on an integer column gets no
    // plan and is left to a scan.
    if (IsIntegerType(t))
        return v.Kind() == TValue::vkInteger ? std::optional<TValue>(v) : std::nullopt;
    if (IsNumericType(t) || IsDateTimeType(t)) {
        if (v.Kind() == TValue::vkInteger)
            return TValue(static_cast<double>(v.Integer()));
        return v.Kind() == TValue::vkFloat ? std::optional<TValue>(v) : std::nullopt;
    }
    if (t == ftString)
        return v.Kind() == TValue::vkString ? std::optional<TValue>(v) : std::nullopt;
    if (t == ftBoolean)
        return v.Kind() == TValue::vkBoolean ? std::optional<TValue>(v) : std::nullopt;
    return std::nullopt;
}

std::unique_ptr<TFilterPlanNode> TFilterOptimizer::AnalyzePredicate(const TUdbExprNode& node) const {
    const bool filterNulls = FOptions.Nulls == TNullSemantics::nsFilter;
    switch (node.Kind) {
    case TExprNodeKind::nkCompare: {
        const TUdbExprNode& field = node.Child(0);
        const TUdbExprNode& constant = node.Child(1);
        int index = IndexFor(field);
        // The field must be the first operand and the constant the second; with the operands the
        // other way round, or a comparison against null, there is no plan.
        if (index < 0 || !constant.IsConstant() || constant.Value.IsNull())
            return nullptr;
        const TIndexInfo& info = FIndexes[static_cast<size_t>(index)];
        // Only equality to a partial string becomes a prefix query; any other operator with a
        // partial constant gets no plan.
        if (constant.PartialLength >= 0) {
            // 'Sm*': records starting with the characters, tested again.
            if (node.Op != TExprOp::opEQ || constant.Value.Kind() != TValue::vkString)
                return nullptr;
            TPlanPtr leaf = Leaf(false);
            TIndexQueryItem item;
            item.Kind = TIndexQueryItem::qkPrefix;
            item.Index = index;
            item.Prefix = constant.Value.String();
            leaf->Items.push_back(std::move(item));
            return leaf;
        }
        auto key = KeyValue(constant, info);
        if (!key)
            return nullptr;
        TPlanPtr leaf = Leaf(true);
        // Null sorts below every value in a filter: "less" includes it.
        switch (node.Op) {
        case TExprOp::opEQ:
            leaf->Items.push_back(Equals(index, *key));
            break;
        case TExprOp::opNE:
            // Not-equal is everything below plus everything above the key, both ends exclusive;
            // e.g. Field <> 5 gives below 5, above 5 and, under filter semantics, the null rows.
            leaf->Items.push_back(Range(index, std::nullopt, TKeyBound{*key, false}));
            leaf->Items.push_back(Range(index, TKeyBound{*key, false}, std::nullopt));
            if (filterNulls)
                leaf->Items.push_back(IsNull(index));
            break;
        case TExprOp::opLT:
        case TExprOp::opLE:
            // opLE makes the upper bound inclusive: Field <= 5 covers keys up to and including 5.
            leaf->Items.push_back(Range(index, std::nullopt, TKeyBound{*key, node.Op == TExprOp::opLE}));
            if (filterNulls)
                leaf->Items.push_back(IsNull(index));
            break;
        case TExprOp::opGT:
        case TExprOp::opGE:
            leaf->Items.push_back(Range(index, TKeyBound{*key, node.Op == TExprOp::opGE}, std::nullopt));
            break;
        default:
            return nullptr;
        }
        return leaf;
    }
    case TExprNodeKind::nkBetween: {
        int index = IndexFor(node.Child(0));
        // Only a non-negated BETWEEN with two plain constants becomes one range, inclusive at both
        // ends.
        if (node.Negated || index < 0 || !IsPlainConstant(node.Child(1)) || !IsPlainConstant(node.Child(2)))
            return nullptr;
        const TIndexInfo& info = FIndexes[static_cast<size_t>(index)];
        auto low = KeyValue(node.Child(1), info);
        auto high = KeyValue(node.Child(2), info);
        if (!low || !high)
            return nullptr;
        TPlanPtr leaf = Leaf(true);
        leaf->Items.push_back(Range(index, TKeyBound{*low, true}, TKeyBound{*high, true}));
        return leaf;
    }
    case TExprNodeKind::nkIn: {
        int index = IndexFor(node.Child(0));
        if (node.Negated || index < 0)
            return nullptr;
        const TIndexInfo& info = FIndexes[static_cast<size_t>(index)];
        TPlanPtr leaf = Leaf(true);
        // Child 0 is the field and the rest are the listed values, each an equality query; one
        // unusable value, e.g. a null or a float in an integer column's list, drops the whole
        // plan.
        for (size_t i = 1; i < node.Children.size(); ++i) {
            if (!IsPlainConstant(node.Child(i)))
                return nullptr;
            auto key = KeyValue(node.Child(i), info);
            if (!key)
                return nullptr;
            leaf->Items.push_back(Equals(index, *key));
        }
        return leaf;
    }
    case TExprNodeKind::nkIsNull: {
        int index = IndexFor(node.Child(0));
        if (index < 0)
            return nullptr;
        TPlanPtr leaf = Leaf(true);
        // IS NOT NULL is the range open at both ends, which KeyRange defines as every non-null
        // key.
        if (node.Negated)
            leaf->Items.push_back(Range(index, std::nullopt, std::nullopt));
        else
            leaf->Items.push_back(IsNull(index));
        return leaf;
    }
    case TExprNodeKind::nkLike: {
        int index = IndexFor(node.Child(0));
        const TUdbExprNode& pattern = node.Child(1);
        if (node.Negated || index < 0 || FIndexes[static_cast<size_t>(index)].DataType != ftString ||
            !pattern.IsConstant() || pattern.Value.Kind() != TValue::vkString)
            return nullptr;
        std::optional<char> escape;
        if (node.Children.size() > 2)
            escape = node.Child(2).Value.String()[0];
        std::string prefix = LikePatternPrefix(pattern.Value.String(), escape).Prefix;
        // Trailing spaces are removed from the fixed leading characters; a pattern with none left
        // gets no plan.
        while (!prefix.empty() && prefix.back() == ' ')
            prefix.pop_back();
        if (prefix.empty())
            return nullptr;
        TPlanPtr leaf = Leaf(false);
        TIndexQueryItem item;
        item.Kind = TIndexQueryItem::qkPrefix;
        item.Index = index;
        // Upper-casing fits the index here, because IndexFor accepts an index for a
        // case-insensitive filter only when its first column is case-insensitive too.
        item.Prefix = FOptions.CaseInsensitive ? AnsiUpperCase(prefix) : prefix;
        leaf->Items.push_back(std::move(item));
        return leaf;
    }
    default:
        return nullptr;
    }
}

} // namespace udb
