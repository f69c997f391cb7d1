// TUdbExprParser: the expression grammar, from condition down to primary,
// building a typed tree of TUdbExprNode. It reads a token list from any
// position, so statement parsers can hand it the WHERE, SET and VALUES parts
// of their own token lists.
//
//   condition: term { OR term }
//   term:      factor { AND factor }
//   factor:    [NOT] predicate
//   predicate: value [ relop value | IS [NOT] NULL | [NOT] LIKE value [ESCAPE value]
//                    | [NOT] BETWEEN value AND value | [NOT] IN ( value {, value} ) ]
//   value:     product { (+ | - | ||) product }
//   product:   unary { (* | /) unary }
//   unary:     [+ | -] primary
#pragma once

#include "udbBaseParser.h"
#include "udbExprNode.h"

#include <memory>
#include <string_view>

namespace udb {

class TUdbExprParser : public TBaseParser {
public:
    // Longest expression text Prepare accepts.
    static constexpr size_t kMaxExpressionLength = 1 << 20;

    TUdbExprParser(const TUdbTokenList& tokens, size_t start, const TExprFieldResolver& resolver,
                   const TExprOptions& options, TPositionStyle style);

    std::unique_ptr<TUdbExprNode> ParseCondition();
    std::unique_ptr<TUdbExprNode> ParseValue();

    // Parses a whole filter text into a prepared expression. Parser errors
    // are EUdbExprError with the filter's position text; a date or time
    // constant that cannot be read raises its engine error (10059, 10058).
    static std::unique_ptr<TUdbExpr> Prepare(std::string_view text, const TExprFieldResolver& resolver,
                                             const TExprOptions& options);
    // The same for an expression of any type (a default value, a computed column).
    static std::unique_ptr<TUdbExpr> PrepareValue(std::string_view text, const TExprFieldResolver& resolver,
                                                  const TExprOptions& options);

private:
    static std::unique_ptr<TUdbExpr> PrepareText(std::string_view text, const TExprFieldResolver& resolver,
                                                 const TExprOptions& options, bool condition);

    using TNodePtr = std::unique_ptr<TUdbExprNode>;

    TNodePtr ParseTerm();
    TNodePtr ParseFactor();
    TNodePtr ParsePredicate();
    TNodePtr ParseProduct();
    TNodePtr ParseUnary();
    TNodePtr ParsePrimary();
    TNodePtr ParseParenthesis();
    TNodePtr ParseName();
    TNodePtr ParseKeywordPrimary();
    TNodePtr ParseFunctionByName(const TUdbToken& name);
    TNodePtr ParseCast(const TUdbToken& start);
    TNodePtr ParseExtract(const TUdbToken& start);
    TNodePtr ParseSubstring(const TUdbToken& start);
    TNodePtr ParseTrim(const TUdbToken& start);
    TNodePtr ParsePosition(const TUdbToken& start);
    TNodePtr ParseCoalesce(const TUdbToken& start);
    TNodePtr ParseCase(const TUdbToken& start);
    TNodePtr ParseStringFunction(const TUdbToken& start, TExprFunc func);
    void ParseDataType(TUdbExprNode& node);

    void ExpectLeftParen();
    void ExpectRightParen();

    // Typing.
    TNodePtr MakeCompare(TExprOp op, TNodePtr left, TNodePtr right, const TUdbToken& at);
    TNodePtr MakeLogical(TExprNodeKind kind, TNodePtr first, const TUdbToken& at);
    void RequireCondition(const TUdbExprNode& node, const TUdbToken& at) const;
    void RequireComparable(const TUdbExprNode& node, const TUdbToken& at) const;
    void RequireString(const TUdbExprNode& node, const TUdbToken& at) const;
    // Converts a string constant to the type of the other operand of a comparison.
    void CoerceConstant(TUdbExprNode& constant, const TUdbExprNode& other, const TUdbToken& at) const;
    void CheckMatching(const TUdbExprNode& a, const TUdbExprNode& b, const TUdbToken& at) const;
    TFieldType ArithmeticType(TFieldType a, TExprOp op, TFieldType b, const TUdbToken& at) const;

    const TExprFieldResolver& FResolver;
    const TExprOptions& FOptions;
};

// Whether two types may meet in a comparison (ftUnknown, the type of NULL and
// of parameters, meets every type).
bool ExprTypesMatch(TFieldType a, TFieldType b);

} // namespace udb
