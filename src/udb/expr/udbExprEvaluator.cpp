#include "udbExprEvaluator.h"

#include "DbConvert.h"
#include "udbExprFunctions.h"
#include "udbStringOps.h"

#include <cmath>

namespace udb {

namespace {

bool IsNumberKind(const TValue& v) {
    return v.Kind() == TValue::vkInteger || v.Kind() == TValue::vkFloat;
}

double NumberOf(const TValue& v) {
    return v.Kind() == TValue::vkInteger ? static_cast<double>(v.Integer()) : v.Float();
}

int Sign(double d) {
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

// Kleene truth values: 0 false, 1 true, 2 unknown.
int Truth(const TValue& v) {
    if (v.Kind() == TValue::vkBoolean)
        return v.Boolean() ? 1 : 0;
    return 2;
}

TValue FromTruth(int t) {
    return t == 2 ? TValue::Null() : TValue(t == 1);
}

} // namespace

std::string ExprValueToText(const TValue& value, TFieldType type) {
    switch (value.Kind()) {
    case TValue::vkString:
        return value.String();
    case TValue::vkInteger:
        return std::to_string(value.Integer());
    case TValue::vkFloat:
        if (IsDateTimeType(type) && !IsDateInRange(value.Float()))
            return FloatToText(value.Float());
        if (type == ftDate)
            return DateTimeToText(value.Float(), TDateTimeText::Date);
        if (type == ftTime)
            return DateTimeToText(value.Float(), TDateTimeText::Time);
        if (type == ftDateTime)
            return DateTimeToText(value.Float(), TDateTimeText::DateTime);
        return FloatToText(value.Float());
    case TValue::vkBoolean:
        return value.Boolean() ? "True" : "False";
    default:
        return {};
    }
}

bool TExprEvaluator::Passes(const TExprRecordAccess& record) const {
    TValue v = Evaluate(record);
    return v.Kind() == TValue::vkBoolean && v.Boolean();
}

TValue TExprEvaluator::Eval(const TUdbExprNode& node, const TExprRecordAccess& record) const {
    switch (node.Kind) {
    case TExprNodeKind::nkConstant:
        return node.Value;
    case TExprNodeKind::nkField:
        return record.FieldValue(node.FieldNo);
    case TExprNodeKind::nkParam:
        return record.ParamValue(node.Name);
    case TExprNodeKind::nkAnd:
    case TExprNodeKind::nkOr:
        return EvalLogical(node, record);
    case TExprNodeKind::nkNot: {
        int t = Truth(Eval(node.Child(0), record));
        return FromTruth(t == 2 ? 2 : 1 - t);
    }
    case TExprNodeKind::nkCompare:
        return EvalCompare(node, record);
    case TExprNodeKind::nkIsNull: {
        bool isNull = Eval(node.Child(0), record).IsNull();
        return TValue(node.Negated ? !isNull : isNull);
    }
    case TExprNodeKind::nkLike:
        return EvalLike(node, record);
    case TExprNodeKind::nkBetween:
        return EvalBetween(node, record);
    case TExprNodeKind::nkIn:
        return EvalIn(node, record);
    case TExprNodeKind::nkArith:
        return EvalArith(node, record);
    case TExprNodeKind::nkNegate: {
        TValue v = Eval(node.Child(0), record);
        if (v.Kind() == TValue::vkInteger && v.Integer() != INT64_MIN)
            return TValue(-v.Integer());
        if (IsNumberKind(v))
            return TValue(-NumberOf(v));
        return TValue::Null();
    }
    case TExprNodeKind::nkCase:
        return EvalCase(node, record);
    case TExprNodeKind::nkFunction:
        break;
    }

    // Functions.
    switch (node.Func) {
    case TExprFunc::fnCurrentDate:
        return TValue(std::trunc(FOptions.Now ? FOptions.Now() : ExprNow()));
    case TExprFunc::fnCurrentTime: {
        double now = FOptions.Now ? FOptions.Now() : ExprNow();
        return TValue(now - std::trunc(now));
    }
    case TExprFunc::fnCurrentTimestamp:
        return TValue(FOptions.Now ? FOptions.Now() : ExprNow());
    case TExprFunc::fnCoalesce:
        for (const auto& child : node.Children) {
            TValue v = Eval(*child, record);
            if (!v.IsNull())
                return v;
        }
        return TValue::Null();
    default:
        break;
    }
    const TValue arg = Eval(node.Child(0), record);
    if (arg.IsNull())
        return TValue::Null();
    const TFieldType argType = node.Child(0).DataType;
    switch (node.Func) {
    case TExprFunc::fnUpper:
        return TValue(AnsiUpperCase(ExprValueToText(arg, argType)));
    case TExprFunc::fnLower:
        return TValue(AnsiLowerCase(ExprValueToText(arg, argType)));
    case TExprFunc::fnLTrim:
        return TValue(ExprTrim(ExprValueToText(arg, argType), ' ', 1));
    case TExprFunc::fnRTrim:
        return TValue(ExprTrim(ExprValueToText(arg, argType), ' ', 2));
    case TExprFunc::fnTrim: {
        char ch = ' ';
        if (node.Children.size() > 1) {
            TValue c = Eval(node.Child(1), record);
            if (c.IsNull())
                return TValue::Null();
            std::string text = ExprValueToText(c, node.Child(1).DataType);
            if (text.empty())
                return TValue(ExprValueToText(arg, argType));
            ch = text[0];
        }
        return TValue(ExprTrim(ExprValueToText(arg, argType), ch, node.FuncArg));
    }
    case TExprFunc::fnCharLength:
        return TValue(static_cast<int64_t>(ExprValueToText(arg, argType).size()));
    case TExprFunc::fnSubstring: {
        TValue from = Eval(node.Child(1), record);
        if (!IsNumberKind(from))
            return TValue::Null();
        std::optional<int64_t> count;
        if (node.Children.size() > 2) {
            TValue c = Eval(node.Child(2), record);
            if (!IsNumberKind(c))
                return TValue::Null();
            count = static_cast<int64_t>(std::trunc(std::clamp(NumberOf(c), -1e15, 1e15)));
        }
        int64_t start = static_cast<int64_t>(std::trunc(std::clamp(NumberOf(from), -1e15, 1e15)));
        return TValue(ExprSubstring(ExprValueToText(arg, argType), start, count));
    }
    case TExprFunc::fnPosition: {
        TValue hay = Eval(node.Child(1), record);
        if (hay.IsNull())
            return TValue::Null();
        std::string needle = ExprValueToText(arg, argType);
        std::string text = ExprValueToText(hay, node.Child(1).DataType);
        if (FOptions.CaseInsensitive) {
            needle = AnsiUpperCase(needle);
            text = AnsiUpperCase(text);
        }
        return TValue(ExprPosition(needle, text));
    }
    case TExprFunc::fnExtract:
        if (!IsNumberKind(arg))
            return TValue::Null();
        if (auto part = ExprExtract(NumberOf(arg), static_cast<TExtractPart>(node.FuncArg)))
            return TValue(*part);
        return TValue::Null();
    case TExprFunc::fnCast:
        return ExprCast(arg, argType, node.DataType, node.Size, FOptions.Format);
    default:
        return TValue::Null();
    }
}

TValue TExprEvaluator::EvalLogical(const TUdbExprNode& node, const TExprRecordAccess& record) const {
    const bool isAnd = node.Kind == TExprNodeKind::nkAnd;
    // AND: false wins, then unknown; OR: true wins, then unknown.
    const int decisive = isAnd ? 0 : 1;
    bool unknown = false;
    for (const auto& child : node.Children) {
        int t = Truth(Eval(*child, record));
        if (t == decisive)
            return TValue(decisive == 1);
        if (t == 2)
            unknown = true;
    }
    return unknown ? TValue::Null() : TValue(isAnd);
}

std::optional<int> TExprEvaluator::Compare(const TValue& a, const TValue& b, int partialLength) const {
    if (a.IsNull() || b.IsNull()) {
        if (FOptions.Nulls == TNullSemantics::nsSql)
            return std::nullopt;
        // Null sorts below every value, as in the indexes.
        return a.IsNull() && b.IsNull() ? 0 : (a.IsNull() ? -1 : 1);
    }
    if (a.Kind() == TValue::vkString && b.Kind() == TValue::vkString) {
        if (FOptions.CaseInsensitive)
            return CompareExprStrings(FOptions.SortOrder, AnsiUpperCase(a.String()),
                                      AnsiUpperCase(b.String()), true, partialLength);
        return CompareExprStrings(FOptions.SortOrder, a.String(), b.String(), false, partialLength);
    }
    if (a.Kind() == TValue::vkInteger && b.Kind() == TValue::vkInteger)
        return a.Integer() < b.Integer() ? -1 : (a.Integer() > b.Integer() ? 1 : 0);
    if (IsNumberKind(a) && IsNumberKind(b))
        return Sign(NumberOf(a) - NumberOf(b)) == 0 ? 0 : (NumberOf(a) < NumberOf(b) ? -1 : 1);
    if (a.Kind() == TValue::vkBoolean && b.Kind() == TValue::vkBoolean)
        return int(a.Boolean()) - int(b.Boolean());
    // Mixed kinds (only through parameters): a text that reads as a number
    // compares as one.
    if (a.Kind() == TValue::vkString && IsNumberKind(b)) {
        if (auto f = TextToFloat(a.String()))
            return Compare(TValue(*f), b, -1);
    }
    if (IsNumberKind(a) && b.Kind() == TValue::vkString) {
        if (auto f = TextToFloat(b.String()))
            return Compare(a, TValue(*f), -1);
    }
    return std::nullopt;
}

TValue TExprEvaluator::CompareWith(TExprOp op, const TValue& a, const TValue& b, int partialLength) const {
    std::optional<int> c = Compare(a, b, partialLength);
    if (!c)
        return FOptions.Nulls == TNullSemantics::nsSql ? TValue::Null() : TValue(op == TExprOp::opNE);
    switch (op) {
    case TExprOp::opEQ:
        return TValue(*c == 0);
    case TExprOp::opNE:
        return TValue(*c != 0);
    case TExprOp::opLT:
        return TValue(*c < 0);
    case TExprOp::opLE:
        return TValue(*c <= 0);
    case TExprOp::opGT:
        return TValue(*c > 0);
    case TExprOp::opGE:
        return TValue(*c >= 0);
    default:
        return TValue::Null();
    }
}

TValue TExprEvaluator::EvalCompare(const TUdbExprNode& node, const TExprRecordAccess& record) const {
    const TValue a = Eval(node.Child(0), record);
    const TValue b = Eval(node.Child(1), record);
    return CompareWith(node.Op, a, b, node.Child(1).PartialLength);
}

TValue TExprEvaluator::EvalLike(const TUdbExprNode& node, const TExprRecordAccess& record) const {
    const TValue value = Eval(node.Child(0), record);
    const TValue pattern = Eval(node.Child(1), record);
    if (value.IsNull() || pattern.IsNull())
        return FOptions.Nulls == TNullSemantics::nsSql ? TValue::Null() : TValue(false);
    std::string text = ExprValueToText(value, node.Child(0).DataType);
    std::string pat = ExprValueToText(pattern, node.Child(1).DataType);
    std::optional<char> escape;
    if (node.Children.size() > 2)
        escape = node.Child(2).Value.String()[0];
    if (FOptions.CaseInsensitive) {
        text = AnsiUpperCase(text);
        pat = AnsiUpperCase(pat);
        if (escape)
            escape = AnsiUpperCase(std::string(1, *escape))[0];
    }
    bool match = LikeMatch(text, pat, escape);
    return TValue(node.Negated ? !match : match);
}

TValue TExprEvaluator::EvalBetween(const TUdbExprNode& node, const TExprRecordAccess& record) const {
    const TValue v = Eval(node.Child(0), record);
    const TValue low = Eval(node.Child(1), record);
    const TValue high = Eval(node.Child(2), record);
    int t1 = Truth(CompareWith(TExprOp::opGE, v, low, node.Child(1).PartialLength));
    int t2 = Truth(CompareWith(TExprOp::opLE, v, high, node.Child(2).PartialLength));
    int t = (t1 == 0 || t2 == 0) ? 0 : ((t1 == 2 || t2 == 2) ? 2 : 1);
    if (node.Negated && t != 2)
        t = 1 - t;
    return FromTruth(t);
}

TValue TExprEvaluator::EvalIn(const TUdbExprNode& node, const TExprRecordAccess& record) const {
    const TValue v = Eval(node.Child(0), record);
    bool unknown = false;
    int t = 0;
    for (size_t i = 1; i < node.Children.size() && t != 1; ++i) {
        int e =
            Truth(CompareWith(TExprOp::opEQ, v, Eval(node.Child(i), record), node.Child(i).PartialLength));
        if (e == 1)
            t = 1;
        else if (e == 2)
            unknown = true;
    }
    if (t == 0 && unknown)
        t = 2;
    if (node.Negated && t != 2)
        t = 1 - t;
    return FromTruth(t);
}

TValue TExprEvaluator::EvalArith(const TUdbExprNode& node, const TExprRecordAccess& record) const {
    TValue acc = Eval(node.Child(0), record);
    TFieldType accType = node.Child(0).DataType;
    for (size_t i = 1; i < node.Children.size(); ++i) {
        const TValue rhs = Eval(node.Child(i), record);
        if (acc.IsNull() || rhs.IsNull())
            return TValue::Null();
        const TExprOp op = node.Ops[i - 1];
        const TFieldType rhsType = node.Child(i).DataType;
        if (op == TExprOp::opConcat || (acc.Kind() == TValue::vkString && rhs.Kind() == TValue::vkString)) {
            acc = TValue(ExprValueToText(acc, accType) + ExprValueToText(rhs, rhsType));
            accType = ftString;
            continue;
        }
        if (!IsNumberKind(acc) || !IsNumberKind(rhs))
            return TValue::Null();
        if (acc.Kind() == TValue::vkInteger && rhs.Kind() == TValue::vkInteger && op != TExprOp::opDiv) {
            int64_t r = 0;
            bool overflow = op == TExprOp::opAdd   ? __builtin_add_overflow(acc.Integer(), rhs.Integer(), &r)
                            : op == TExprOp::opSub ? __builtin_sub_overflow(acc.Integer(), rhs.Integer(), &r)
                                                   : __builtin_mul_overflow(acc.Integer(), rhs.Integer(), &r);
            if (!overflow) {
                acc = TValue(r);
                continue;
            }
        }
        const double x = NumberOf(acc), y = NumberOf(rhs);
        double r = 0;
        switch (op) {
        case TExprOp::opAdd:
            r = x + y;
            break;
        case TExprOp::opSub:
            r = x - y;
            break;
        case TExprOp::opMul:
            r = x * y;
            break;
        default:
            if (y == 0)
                return TValue::Null(); // division by zero has no value
            r = x / y;
            break;
        }
        if (!std::isfinite(r))
            return TValue::Null();
        acc = TValue(r);
    }
    // An integer-typed result stays integer when it fits.
    if (IsIntegerType(node.DataType) && acc.Kind() == TValue::vkFloat) {
        double t = acc.Float();
        if (t >= -9.2e18 && t <= 9.2e18 && t == std::trunc(t))
            return TValue(static_cast<int64_t>(t));
    }
    return acc;
}

TValue TExprEvaluator::EvalCase(const TUdbExprNode& node, const TExprRecordAccess& record) const {
    size_t i = 0;
    TValue operand;
    if (node.CaseHasOperand)
        operand = Eval(node.Child(i++), record);
    const size_t pairsEnd = node.Children.size() - (node.CaseHasElse ? 1 : 0);
    for (; i + 1 < pairsEnd; i += 2) {
        bool hit = node.CaseHasOperand
                       ? Truth(CompareWith(TExprOp::opEQ, operand, Eval(node.Child(i), record), -1)) == 1
                       : Truth(Eval(node.Child(i), record)) == 1;
        if (hit)
            return Eval(node.Child(i + 1), record);
    }
    if (node.CaseHasElse)
        return Eval(*node.Children.back(), record);
    return TValue::Null();
}

} // namespace udb
