// The expression tree: TUdbExprNode (one node) and TUdbExpr (a prepared
// expression with its options), and the two small interfaces through which
// an expression meets its data: names are resolved to fields when the
// expression is prepared, and values are read from a record when it is
// evaluated. Neither needs a dataset.
#pragma once

#include "DbTypes.h"
#include "DbValue.h"
#include "udbCollation.h"
#include "udbFormatSettings.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace udb {

// A field a name stands for.
struct TExprFieldInfo {
    int FieldNo = -1;
    TFieldType DataType = ftUnknown;
    int Size = 0;
};

// Resolves field names (optionally qualified by a table name; empty when not).
class TExprFieldResolver {
public:
    virtual ~TExprFieldResolver() = default;
    virtual std::optional<TExprFieldInfo> FindField(std::string_view table, std::string_view name) const = 0;
};

// The values of one record. A date, time or date-time is a float (the
// date-time double), the integer types integers, strings Windows-1252 text.
class TExprRecordAccess {
public:
    virtual ~TExprRecordAccess() = default;
    virtual TValue FieldValue(int fieldNo) const = 0;
    // The value of a parameter (":name"); null unless a caller supplies them.
    virtual TValue ParamValue(std::string_view /*name*/) const { return TValue::Null(); }
};

// How null values behave in comparisons.
enum class TNullSemantics {
    nsFilter, // null sorts below every value: null = null is true, null < 5 is true
    nsSql     // three-valued: a comparison with a null operand is unknown
};

struct TExprOptions {
    bool CaseInsensitive = false; // foCaseInsensitive
    bool PartialCompare = true;   // unless foNoPartialCompare: 'Sm*' compares two characters
    bool AllowArithmetic = true;
    bool AllowParams = false;
    bool AllowSubqueries = false;
    bool AllowCase = false; // the CASE form (SQL)
    TNullSemantics Nulls = TNullSemantics::nsFilter;
    TSortOrder SortOrder = TSortOrder::soANSI;
    TFormatSettings Format = DefaultFormatSettings();
    // The clock of CURRENT_DATE, CURRENT_TIME and CURRENT_TIMESTAMP (local
    // date-time double); the system clock when empty.
    std::function<double()> Now;
};

enum class TExprNodeKind {
    nkConstant,
    nkField,
    nkParam,
    nkAnd, // n children
    nkOr,  // n children
    nkNot,
    nkCompare,  // Op, two children
    nkIsNull,   // Negated for IS NOT NULL
    nkLike,     // value, pattern [, escape]; Negated for NOT LIKE
    nkBetween,  // value, low, high; Negated for NOT BETWEEN
    nkIn,       // value, then the list; Negated for NOT IN
    nkArith,    // n children, Ops[i] joins child i and child i + 1, left to right
    nkNegate,   // unary minus
    nkFunction, // Func, children are the arguments
    nkCase      // [operand,] WHEN/THEN pairs [, ELSE]; see TUdbExprNode::CaseHasOperand/HasElse
};

enum class TExprOp { opEQ, opNE, opLT, opLE, opGT, opGE, opAdd, opSub, opMul, opDiv, opConcat };

enum class TExprFunc {
    fnUpper,
    fnLower,
    fnTrim, // FuncArg: 0 both, 1 leading, 2 trailing; children: value, character
    fnLTrim,
    fnRTrim,
    fnSubstring, // value, from [, for]
    fnPosition,  // needle, haystack
    fnCharLength,
    fnCoalesce,
    fnCast,    // to DataType / Size
    fnExtract, // FuncArg: TExtractPart
    fnCurrentDate,
    fnCurrentTime,
    fnCurrentTimestamp
};

enum TExtractPart { epYear, epMonth, epDay, epHour, epMinute, epSecond };

struct TUdbExprNode {
    TExprNodeKind Kind = TExprNodeKind::nkConstant;
    TFieldType DataType = ftUnknown; // the node's result type; ftBoolean for conditions
    int Size = 0;
    int Position = 1; // character of the token the node came from

    TExprOp Op = TExprOp::opEQ;
    std::vector<TExprOp> Ops; // nkArith
    bool Negated = false;
    TExprFunc Func = TExprFunc::fnUpper;
    int FuncArg = 0;
    bool CaseHasOperand = false;
    bool CaseHasElse = false;

    TValue Value;             // nkConstant
    int PartialLength = -1;   // a string constant compared by its first characters only
    bool NullLiteral = false; // the constant was written as NULL
    int FieldNo = -1;         // nkField
    std::string Name;         // field or parameter name
    std::string Table;        // qualifier of a field

    std::vector<std::unique_ptr<TUdbExprNode>> Children;

    bool IsConstant() const { return Kind == TExprNodeKind::nkConstant; }
    const TUdbExprNode& Child(size_t i) const { return *Children[i]; }
};

// A prepared expression: its tree and the options it was prepared with.
class TUdbExpr {
public:
    TUdbExpr(std::unique_ptr<TUdbExprNode> root, TExprOptions options)
        : FRoot(std::move(root)), FOptions(std::move(options)) {}

    const TUdbExprNode& Root() const { return *FRoot; }
    const TExprOptions& Options() const { return FOptions; }

private:
    std::unique_ptr<TUdbExprNode> FRoot;
    TExprOptions FOptions;
};

// Type classes used for typing and comparison.
bool IsNumericType(TFieldType t);  // smallint, integer, word, autoinc, float, currency
bool IsIntegerType(TFieldType t);  // smallint, integer, word, autoinc
bool IsDateTimeType(TFieldType t); // date, time, date-time
bool IsStringType(TFieldType t);   // string, wide string
// Blob and memo types and byte arrays cannot be compared.
bool IsComparableType(TFieldType t);

} // namespace udb
