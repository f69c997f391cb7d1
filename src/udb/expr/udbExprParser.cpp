/*
 * Turns expression text into a typed TUdbExpr tree by recursive descent over the pre-parser's
 * tokens. The levels are ParseCondition for OR, ParseTerm for AND, ParseFactor for NOT,
 * ParsePredicate for comparisons, LIKE, BETWEEN, IN and IS NULL, ParseValue and ParseProduct for
 * the binary operators, ParseUnary for signs, and ParsePrimary for constants, fields, parameters,
 * parentheses and functions. Each node gets its DataType when it is built, string constants are
 * converted to the type they meet, and a type conflict is reported at once with a token's
 * position. Field names are resolved through the resolver while parsing, so the finished tree
 * holds field numbers.
 */
#include "udbExprParser.h"

#include "DbConvert.h"
#include "udbDateTimeConvert.h"
#include "udbPreParser.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace udb {

namespace {

using TNodePtr = std::unique_ptr<TUdbExprNode>;

TNodePtr NewNode(TExprNodeKind kind, const TUdbToken& at, TFieldType type = ftUnknown) {
    auto node = std::make_unique<TUdbExprNode>();
    node->Kind = kind;
    node->Position = at.Position;
    node->DataType = type;
    return node;
}

std::string UpperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Type class for matching: 1 numeric, 2 date-time, 3 string, 4 boolean, 0 any.
int TypeClass(TFieldType t) {
    if (t == ftUnknown)
        return 0;
    if (IsNumericType(t))
        return 1;
    if (IsDateTimeType(t))
        return 2;
    if (IsStringType(t))
        return 3;
    if (t == ftBoolean)
        return 4;
    // -1 covers exactly the types that IsComparableType rejects, and ExprTypesMatch treats such a
    // type as matching nothing.
    return -1;
}

// Swaps the direction of an ordering operator so that the operands can change sides. EQ and NE,
// and any other operator, come back unchanged.
TExprOp Mirror(TExprOp op) {
    switch (op) {
    case TExprOp::opLT:
        return TExprOp::opGT;
    case TExprOp::opLE:
        return TExprOp::opGE;
    case TExprOp::opGT:
        return TExprOp::opLT;
    case TExprOp::opGE:
        return TExprOp::opLE;
    default:
        return op;
    }
}

std::optional<TExprOp> RelOp(const std::string& text) {
    if (text == "=")
        return TExprOp::opEQ;
    if (text == "<>")
        return TExprOp::opNE;
    if (text == "<")
        return TExprOp::opLT;
    if (text == "<=")
        return TExprOp::opLE;
    if (text == ">")
        return TExprOp::opGT;
    if (text == ">=")
        return TExprOp::opGE;
    return std::nullopt;
}

} // namespace

// Untyped operands match everything, and numbers match date-times because both are doubles. For
// example, ftDate with ftInteger matches, while ftString with ftInteger and ftBoolean with ftFloat
// do not.
bool ExprTypesMatch(TFieldType a, TFieldType b) {
    int ca = TypeClass(a), cb = TypeClass(b);
    if (ca < 0 || cb < 0)
        return false;
    if (ca == 0 || cb == 0 || ca == cb)
        return true;
    // Date-times are doubles: they meet numbers.
    return (ca == 1 && cb == 2) || (ca == 2 && cb == 1);
}

TUdbExprParser::TUdbExprParser(const TUdbTokenList& tokens, size_t start, const TExprFieldResolver& resolver,
                               const TExprOptions& options, TPositionStyle style)
    : TBaseParser(tokens, start, style), FResolver(resolver), FOptions(options) {}

std::unique_ptr<TUdbExpr> TUdbExprParser::Prepare(std::string_view text, const TExprFieldResolver& resolver,
                                                  const TExprOptions& options) {
    return PrepareText(text, resolver, options, true);
}

std::unique_ptr<TUdbExpr> TUdbExprParser::PrepareValue(std::string_view text,
                                                       const TExprFieldResolver& resolver,
                                                       const TExprOptions& options) {
    return PrepareText(text, resolver, options, false);
}

std::unique_ptr<TUdbExpr> TUdbExprParser::PrepareText(std::string_view text,
                                                      const TExprFieldResolver& resolver,
                                                      const TExprOptions& options, bool condition) {
    // The length is checked before tokenizing, and the error is placed just past the longest
    // allowed text.
    if (text.size() > kMaxExpressionLength)
        throw EUdbExprError(expr_msg::ExpressionTooLong, 1, static_cast<int>(kMaxExpressionLength) + 1, "",
                            TPositionStyle::psFilter);
    TUdbTokenList tokens = TUdbPreParser::ExpressionTokens(text);
    TUdbExprParser parser(tokens, 0, resolver, options, TPositionStyle::psFilter);
    if (parser.AtEnd())
        parser.Error(expr_msg::ExpressionEmpty);
    // The first token is copied before parsing moves the cursor, so that a non-condition root is
    // reported where the expression starts.
    const TUdbToken first = parser.Current();
    TNodePtr root = parser.ParseCondition();
    // Tokens left over mean the descent stopped early. A stray ')' there is reported as an
    // unmatched right parenthesis.
    if (!parser.AtEnd()) {
        if (parser.Current().Is(TTokenKind::tkRParen))
            parser.Error(expr_msg::MissingLeftParen);
        parser.Error(expr_msg::IncorrectlyTerminated);
    }
    // Prepare needs a boolean or untyped root. PrepareValue skips this check, so a value such as
    // Price * 2 can be prepared as well.
    if (condition)
        parser.RequireCondition(*root, first);
    return std::make_unique<TUdbExpr>(std::move(root), options);
}

void TUdbExprParser::ExpectLeftParen() {
    if (!Current().Is(TTokenKind::tkLParen))
        Error(expr_msg::MissingLeftParen);
    Next();
}

void TUdbExprParser::ExpectRightParen() {
    if (!Current().Is(TTokenKind::tkRParen))
        Error(expr_msg::MissingRightParen);
    Next();
}

// ---- conditions -------------------------------------------------------------

TNodePtr TUdbExprParser::ParseCondition() {
    // Every nesting by parentheses, CASE or function arguments re-enters the parser through here,
    // so the guard is taken at this point.
    TDepthGuard guard(*this);
    const TUdbToken at = Current();
    TNodePtr first = ParseTerm();
    // A single term with no OR after it is returned as it is, so no one-child OR nodes are built.
    if (!IsKeyword("OR"))
        return first;
    return MakeLogical(TExprNodeKind::nkOr, std::move(first), at);
}

TNodePtr TUdbExprParser::ParseTerm() {
    const TUdbToken at = Current();
    TNodePtr first = ParseFactor();
    if (!IsKeyword("AND"))
        return first;
    return MakeLogical(TExprNodeKind::nkAnd, std::move(first), at);
}

// Collects a chain of AND or OR into one node, so that a long chain is a wide
// node rather than a deep one.
TNodePtr TUdbExprParser::MakeLogical(TExprNodeKind kind, TNodePtr first, const TUdbToken& at) {
    // OR operands are parsed with ParseTerm and AND operands with ParseFactor, so AND binds
    // tighter. For example, a OR b AND c OR d becomes OR[a, AND[b, c], d].
    const char* word = kind == TExprNodeKind::nkOr ? "OR" : "AND";
    TNodePtr node = NewNode(kind, at, ftBoolean);
    // The first operand is checked here and each later operand inside the loop, so every child of
    // the node is boolean or untyped.
    RequireCondition(*first, at);
    node->Children.push_back(std::move(first));
    while (IsKeyword(word)) {
        Next();
        const TUdbToken operandAt = Current();
        TNodePtr operand = kind == TExprNodeKind::nkOr ? ParseTerm() : ParseFactor();
        RequireCondition(*operand, operandAt);
        node->Children.push_back(std::move(operand));
    }
    return node;
}

TNodePtr TUdbExprParser::ParseFactor() {
    // Without NOT the predicate is parsed directly. NOT NOT x nests two nkNot nodes, because the
    // operand goes back through ParseFactor.
    if (!IsKeyword("NOT"))
        return ParsePredicate();
    TDepthGuard guard(*this);
    const TUdbToken at = Current();
    Next();
    const TUdbToken operandAt = Current();
    TNodePtr operand = ParseFactor();
    RequireCondition(*operand, operandAt);
    TNodePtr node = NewNode(TExprNodeKind::nkNot, at, ftBoolean);
    node->Children.push_back(std::move(operand));
    return node;
}

TNodePtr TUdbExprParser::ParsePredicate() {
    const TUdbToken valueAt = Current();
    TNodePtr left = ParseValue();
    const TUdbToken at = Current();
    // At most one predicate follows a value, so a = b = c stops after a = b, and PrepareText then
    // reports the leftover tokens.
    if (at.Is(TTokenKind::tkRelOp)) {
        auto op = RelOp(at.Text);
        if (!op)
            Error(expr_msg::InvalidToken);
        Next();
        TNodePtr right = ParseValue();
        return MakeCompare(*op, std::move(left), std::move(right), at);
    }
    // IS NULL, IS NOT NULL and the NOT forms below each arrive as a single keyword token, and
    // Negated is set by comparing the token's text.
    if (at.IsKeyword("IS NULL") || at.IsKeyword("IS NOT NULL")) {
        Next();
        TNodePtr node = NewNode(TExprNodeKind::nkIsNull, at, ftBoolean);
        node->Negated = at.Text == "IS NOT NULL";
        node->Children.push_back(std::move(left));
        return node;
    }
    if (at.IsKeyword("LIKE") || at.IsKeyword("NOT LIKE")) {
        Next();
        // LIKE requires both sides to be comparable, but it neither converts the pattern nor
        // matches its type against the value's type.
        RequireComparable(*left, valueAt);
        const TUdbToken patternAt = Current();
        TNodePtr pattern = ParseValue();
        RequireComparable(*pattern, patternAt);
        TNodePtr node = NewNode(TExprNodeKind::nkLike, at, ftBoolean);
        node->Negated = at.Text == "NOT LIKE";
        node->Children.push_back(std::move(left));
        node->Children.push_back(std::move(pattern));
        if (AcceptKeyword("ESCAPE")) {
            const TUdbToken escapeAt = Current();
            TNodePtr escape = ParseValue();
            // The escape must be a constant string of exactly one character. An expression, a
            // parameter or '' is rejected at the escape's token.
            if (!escape->IsConstant() || escape->Value.Kind() != TValue::vkString ||
                escape->Value.String().size() != 1)
                ErrorAt(expr_msg::EscapeInvalid, escapeAt);
            node->Children.push_back(std::move(escape));
        }
        return node;
    }
    if (at.IsKeyword("BETWEEN") || at.IsKeyword("NOT BETWEEN")) {
        Next();
        RequireComparable(*left, valueAt);
        const TUdbToken lowAt = Current();
        TNodePtr low = ParseValue();
        // The AND between the bounds is consumed here. ParseValue stops at AND, so it is never
        // taken for a logical AND.
        if (!IsKeyword("AND"))
            Error(expr_msg::MissingBetweenAnd);
        Next();
        const TUdbToken highAt = Current();
        TNodePtr high = ParseValue();
        RequireComparable(*low, lowAt);
        RequireComparable(*high, highAt);
        // The bounds are converted to the tested value's type before the types are compared. For
        // example, DateField BETWEEN '1/1/2020' AND '12/31/2020' turns both strings into dates, so
        // the check that follows passes.
        CoerceConstant(*low, *left, lowAt);
        CoerceConstant(*high, *left, highAt);
        CheckMatching(*left, *low, lowAt);
        CheckMatching(*left, *high, highAt);
        TNodePtr node = NewNode(TExprNodeKind::nkBetween, at, ftBoolean);
        node->Negated = at.Text == "NOT BETWEEN";
        node->Children.push_back(std::move(left));
        node->Children.push_back(std::move(low));
        node->Children.push_back(std::move(high));
        return node;
    }
    if (at.IsKeyword("IN") || at.IsKeyword("NOT IN")) {
        Next();
        RequireComparable(*left, valueAt);
        ExpectLeftParen();
        // An empty list and a subquery are both rejected before any item is parsed.
        if (Current().Is(TTokenKind::tkRParen))
            Error(expr_msg::InListEmpty);
        if (IsKeyword("SELECT"))
            Error(expr_msg::SubqueriesNotSupported);
        TNodePtr node = NewNode(TExprNodeKind::nkIn, at, ftBoolean);
        node->Negated = at.Text == "NOT IN";
        node->Children.push_back(std::move(left));
        while (true) {
            const TUdbToken itemAt = Current();
            TNodePtr item = ParseValue();
            RequireComparable(*item, itemAt);
            // The tested value has already moved into the node, so each item is converted and
            // checked against Child(0).
            CoerceConstant(*item, node->Child(0), itemAt);
            CheckMatching(node->Child(0), *item, itemAt);
            node->Children.push_back(std::move(item));
            if (Current().Is(TTokenKind::tkComma)) {
                Next();
                continue;
            }
            if (!Current().Is(TTokenKind::tkRParen))
                Error(expr_msg::MissingRightParenOrComma);
            Next();
            return node;
        }
    }
    // A bare value is returned without a predicate. Callers that need a condition reject it unless
    // it is boolean or untyped.
    return left;
}

TNodePtr TUdbExprParser::MakeCompare(TExprOp op, TNodePtr left, TNodePtr right, const TUdbToken& at) {
    // A constant on the left is moved to the right: 5 > Field becomes Field < 5.
    if (left->IsConstant() && !right->IsConstant()) {
        std::swap(left, right);
        op = Mirror(op);
    }
    RequireComparable(*left, at);
    RequireComparable(*right, at);
    // The conversion is tried in both directions, but only a string constant facing a non-string
    // typed side changes, so at most one side is converted.
    CoerceConstant(*right, *left, at);
    CoerceConstant(*left, *right, at);
    // 'Sm*' compared with a string compares its first two characters only.
    if (FOptions.PartialCompare && right->IsConstant() && right->Value.Kind() == TValue::vkString &&
        IsStringType(left->DataType)) {
        const std::string& text = right->Value.String();
        // Only a trailing '*' on a string constant compared with a string-typed value is stripped.
        // For example, 'Sm*' becomes 'Sm' with PartialLength 2, and '*' alone becomes '' with
        // PartialLength 0. The option is applied at parse time, so the evaluator only sees
        // PartialLength.
        if (!text.empty() && text.back() == '*') {
            std::string stripped = text.substr(0, text.size() - 1);
            right->PartialLength = static_cast<int>(stripped.size());
            right->Value = TValue(std::move(stripped));
        }
    }
    CheckMatching(*left, *right, at);
    TNodePtr node = NewNode(TExprNodeKind::nkCompare, at, ftBoolean);
    node->Op = op;
    node->Children.push_back(std::move(left));
    node->Children.push_back(std::move(right));
    return node;
}

void TUdbExprParser::RequireCondition(const TUdbExprNode& node, const TUdbToken& at) const {
    // Untyped nodes (NULL, parameters, CASE or COALESCE with no typed branch) pass, and their
    // truth is left to evaluation.
    if (node.DataType != ftBoolean && node.DataType != ftUnknown)
        ErrorAt(expr_msg::TypesDoNotMatch, at);
}

void TUdbExprParser::RequireComparable(const TUdbExprNode& node, const TUdbToken& at) const {
    if (!IsComparableType(node.DataType))
        ErrorAt(expr_msg::FieldTypeNotAllowed, at);
}

void TUdbExprParser::RequireString(const TUdbExprNode& node, const TUdbToken& at) const {
    if (node.DataType != ftUnknown && !IsStringType(node.DataType))
        ErrorAt(expr_msg::CharValueInvalid, at);
}

void TUdbExprParser::CheckMatching(const TUdbExprNode& a, const TUdbExprNode& b, const TUdbToken& at) const {
    if (!ExprTypesMatch(a.DataType, b.DataType))
        ErrorAt(expr_msg::TypesDoNotMatch, at);
}

void TUdbExprParser::CoerceConstant(TUdbExprNode& constant, const TUdbExprNode& other,
                                    const TUdbToken& at) const {
    // Only string constants are converted, and only toward a known non-string type. Fields,
    // parameters and numeric constants keep their values.
    if (!constant.IsConstant() || constant.Value.Kind() != TValue::vkString)
        return;
    const TFieldType target = other.DataType;
    if (target == ftUnknown || IsStringType(target))
        return;
    const std::string text = constant.Value.String();
    auto fail = [&]() {
        ErrorAt(std::string(expr_msg::CannotConvertType) + " " + FieldTypeName(ftString) + " -> " +
                    FieldTypeName(target),
                at);
    };
    if (IsDateTimeType(target)) {
        constant.Value = TValue(TextToDateTimeValue(text, target, FOptions.Format));
    } else if (IsIntegerType(target)) {
        // An integer target first tries an integer and then a float. For example, '12' gives 12 as
        // ftInteger and '1.5' gives 1.5 as ftFloat. The early return keeps this type instead of
        // the target's type.
        if (auto i = TextToInteger(text))
            constant.Value = TValue(*i);
        else if (auto f = TextToFloat(text))
            constant.Value = TValue(*f);
        else
            fail();
        constant.DataType = constant.Value.Kind() == TValue::vkInteger ? ftInteger : ftFloat;
        return;
    } else if (IsNumericType(target)) {
        auto f = TextToFloat(text);
        if (!f)
            fail();
        constant.Value = TValue(*f);
    } else if (target == ftBoolean) {
        auto b = TextToBoolean(text);
        if (!b)
            fail();
        constant.Value = TValue(*b);
    } else {
        // Targets with no text conversion, such as blobs, always fail here.
        fail();
    }
    constant.DataType = target;
}

// ---- values -----------------------------------------------------------------

TFieldType TUdbExprParser::ArithmeticType(TFieldType a, TExprOp op, TFieldType b, const TUdbToken& at) const {
    // An untyped side takes the other side's type, and concatenation always yields ftString.
    // Unknown with unknown stays unknown except for concatenation.
    if (a == ftUnknown)
        return b == ftUnknown && op != TExprOp::opConcat ? ftUnknown
                                                         : (op == TExprOp::opConcat ? ftString : b);
    if (b == ftUnknown)
        return op == TExprOp::opConcat ? ftString : a;
    // '+' on two strings is treated as concatenation. || accepts any comparable types and produces
    // a string.
    if (op == TExprOp::opConcat || (op == TExprOp::opAdd && IsStringType(a) && IsStringType(b))) {
        if (!IsComparableType(a) || !IsComparableType(b) || (op != TExprOp::opConcat && !IsStringType(a)))
            ErrorAt(expr_msg::TypesDoNotMatch, at);
        return ftString;
    }
    if (IsNumericType(a) && IsNumericType(b)) {
        // Division is always typed ftFloat, so 7 / 2 is a float even though both operands are
        // integers.
        if (op == TExprOp::opDiv)
            return ftFloat;
        return IsIntegerType(a) && IsIntegerType(b) ? ftInteger : ftFloat;
    }
    // A date-time plus or minus a number keeps the date-time type, a number may only be added to a
    // date-time, and the difference of two date-times is a float number of days.
    if (IsDateTimeType(a) && IsNumericType(b) && (op == TExprOp::opAdd || op == TExprOp::opSub))
        return a;
    if (IsNumericType(a) && IsDateTimeType(b) && op == TExprOp::opAdd)
        return b;
    if (IsDateTimeType(a) && IsDateTimeType(b) && op == TExprOp::opSub)
        return ftFloat;
    ErrorAt(expr_msg::TypesDoNotMatch, at);
}

TNodePtr TUdbExprParser::ParseValue() {
    const TUdbToken firstAt = Current();
    TNodePtr first = ParseProduct();
    auto isAdditive = [&]() {
        const TUdbToken& t = Current();
        return t.Is(TTokenKind::tkOperator) && (t.Text == "+" || t.Text == "-" || t.Text == "||");
    };
    // A single product is returned as it is. Otherwise one nkArith node collects the whole
    // left-to-right chain, with Ops[i] between children i and i + 1.
    if (!isAdditive())
        return first;
    TNodePtr node = NewNode(TExprNodeKind::nkArith, firstAt);
    TFieldType type = first->DataType;
    node->Children.push_back(std::move(first));
    while (isAdditive()) {
        const TUdbToken at = Current();
        TExprOp op = at.Text == "+" ? TExprOp::opAdd : (at.Text == "-" ? TExprOp::opSub : TExprOp::opConcat);
        // || is allowed even when arithmetic is disabled. Only + and - are refused.
        if (op != TExprOp::opConcat && !FOptions.AllowArithmetic)
            Error(expr_msg::ArithmeticNotSupported);
        Next();
        const TUdbToken operandAt = Current();
        TNodePtr operand = ParseProduct();
        RequireComparable(*operand, operandAt);
        RequireComparable(node->Child(0), firstAt);
        // The type accumulates from left to right. For example, DateField + 1 - 0.5 gives ftDate
        // after + 1 and stays ftDate after - 0.5.
        type = ArithmeticType(type, op, operand->DataType, at);
        node->Ops.push_back(op);
        node->Children.push_back(std::move(operand));
    }
    node->DataType = type;
    return node;
}

TNodePtr TUdbExprParser::ParseProduct() {
    const TUdbToken firstAt = Current();
    TNodePtr first = ParseUnary();
    auto isMultiplicative = [&]() {
        const TUdbToken& t = Current();
        return t.Is(TTokenKind::tkOperator) && (t.Text == "*" || t.Text == "/");
    };
    if (!isMultiplicative())
        return first;
    TNodePtr node = NewNode(TExprNodeKind::nkArith, firstAt);
    TFieldType type = first->DataType;
    RequireComparable(*first, firstAt);
    node->Children.push_back(std::move(first));
    while (isMultiplicative()) {
        const TUdbToken at = Current();
        if (!FOptions.AllowArithmetic)
            Error(expr_msg::ArithmeticNotSupported);
        TExprOp op = at.Text == "*" ? TExprOp::opMul : TExprOp::opDiv;
        Next();
        const TUdbToken operandAt = Current();
        TNodePtr operand = ParseUnary();
        RequireComparable(*operand, operandAt);
        // * and / accept only numeric or untyped operands, so a date-time or string is rejected
        // before ArithmeticType is consulted.
        if ((type != ftUnknown && !IsNumericType(type)) ||
            (operand->DataType != ftUnknown && !IsNumericType(operand->DataType)))
            ErrorAt(expr_msg::TypesDoNotMatch, at);
        type = ArithmeticType(type, op, operand->DataType, at);
        node->Ops.push_back(op);
        node->Children.push_back(std::move(operand));
    }
    node->DataType = type;
    return node;
}

TNodePtr TUdbExprParser::ParseUnary() {
    const TUdbToken at = Current();
    if (!at.Is(TTokenKind::tkOperator) || (at.Text != "-" && at.Text != "+"))
        return ParsePrimary();
    TDepthGuard guard(*this);
    Next();
    const TUdbToken operandAt = Current();
    TNodePtr operand = ParseUnary();
    if (operand->DataType != ftUnknown && !IsNumericType(operand->DataType))
        ErrorAt(expr_msg::TypesDoNotMatch, operandAt);
    // Unary plus adds no node once its operand is known to be numeric or untyped.
    if (at.Text == "+")
        return operand;
    // A signed number is a constant of its own.
    if (operand->IsConstant()) {
        // The sign is folded into a numeric constant even when arithmetic is disabled. INT64_MIN
        // is left unchanged because its negation does not fit in int64_t, and a constant of any
        // other kind, such as NULL, is returned unchanged.
        if (operand->Value.Kind() == TValue::vkInteger &&
            operand->Value.Integer() != std::numeric_limits<int64_t>::min())
            operand->Value = TValue(-operand->Value.Integer());
        else if (operand->Value.Kind() == TValue::vkFloat)
            operand->Value = TValue(-operand->Value.Float());
        operand->Position = at.Position;
        return operand;
    }
    // Negating a non-constant needs arithmetic and builds an nkNegate node of the operand's type.
    if (!FOptions.AllowArithmetic)
        ErrorAt(expr_msg::ArithmeticNotSupported, at);
    TNodePtr node = NewNode(TExprNodeKind::nkNegate, at, operand->DataType);
    node->Children.push_back(std::move(operand));
    return node;
}

// ---- primaries --------------------------------------------------------------

TNodePtr TUdbExprParser::ParsePrimary() {
    const TUdbToken at = Current();
    switch (at.Kind) {
    case TTokenKind::tkNumber: {
        Next();
        TNodePtr node = NewNode(TExprNodeKind::nkConstant, at);
        const char* b = at.Text.data();
        const char* e = b + at.Text.size();
        // Text without '.' is tried as int64_t first. Out-of-range digits such as
        // 99999999999999999999, or an exponent such as 1e5 that stops the integer parse early,
        // fall through to the double parse.
        if (at.Text.find('.') == std::string::npos) {
            int64_t i = 0;
            auto r = std::from_chars(b, e, i);
            if (r.ec == std::errc() && r.ptr == e) {
                node->Value = TValue(i);
                node->DataType = ftInteger;
                return node;
            }
        }
        double f = 0;
        auto r = std::from_chars(b, e, f);
        // The whole token must be consumed, and infinities are rejected, so every numeric constant
        // is finite.
        if (r.ec != std::errc() || r.ptr != e || !std::isfinite(f))
            ErrorAt(expr_msg::InvalidToken, at);
        node->Value = TValue(f);
        node->DataType = ftFloat;
        return node;
    }
    case TTokenKind::tkString: {
        Next();
        TNodePtr node = NewNode(TExprNodeKind::nkConstant, at, ftString);
        // Size is the length of the literal text, which COALESCE and the string functions pass on
        // to their results.
        node->Value = TValue(at.Text);
        node->Size = static_cast<int>(at.Text.size());
        return node;
    }
    case TTokenKind::tkParam: {
        if (!FOptions.AllowParams)
            Error(expr_msg::ParamsNotSupported);
        if (at.Text.empty())
            Error(expr_msg::ParamNameExpected);
        Next();
        // A parameter node stays ftUnknown, so it matches any type in comparisons and conversions,
        // and its value is read only when the expression is evaluated.
        TNodePtr node = NewNode(TExprNodeKind::nkParam, at);
        node->Name = at.Text;
        return node;
    }
    case TTokenKind::tkLParen:
        return ParseParenthesis();
    case TTokenKind::tkName:
        return ParseName();
    case TTokenKind::tkKeyword:
        return ParseKeywordPrimary();
    case TTokenKind::tkRParen:
        Error(expr_msg::MissingLeftParen);
    case TTokenKind::tkEnd:
        Error(expr_msg::IncorrectlyTerminated);
    default:
        Error(expr_msg::InvalidToken);
    }
}

TNodePtr TUdbExprParser::ParseParenthesis() {
    Next();
    if (IsKeyword("SELECT"))
        Error(expr_msg::SubqueriesNotSupported);
    // A full condition is parsed inside the parentheses, so (a + b) * 2 and (a = 1 OR b = 2) both
    // work. Nesting goes through ParseCondition's guard.
    TNodePtr inner = ParseCondition();
    if (!Current().Is(TTokenKind::tkRParen))
        Error(expr_msg::MissingRightParen);
    Next();
    return inner;
}

TNodePtr TUdbExprParser::ParseName() {
    const TUdbToken at = Current();
    // An unqualified name followed by '(' is a function call, and a qualified one is always a
    // field.
    if (Peek().Is(TTokenKind::tkLParen) && at.Qualifier.empty())
        return ParseFunctionByName(at);
    // The field is resolved at parse time, and its number, type and size are copied into the node
    // for evaluation.
    auto field = FResolver.FindField(at.Qualifier, at.Text);
    if (!field)
        Error(at.Qualifier.empty() ? expr_msg::FieldNotFound : expr_msg::TableOrFieldNotFound);
    Next();
    TNodePtr node = NewNode(TExprNodeKind::nkField, at, field->DataType);
    node->FieldNo = field->FieldNo;
    node->Size = field->Size;
    node->Name = at.Text;
    node->Table = at.Qualifier;
    return node;
}

TNodePtr TUdbExprParser::ParseFunctionByName(const TUdbToken& name) {
    // Function names are matched without regard to ASCII case. Any name outside this list is
    // rejected even when a field has that name.
    const std::string upper = UpperAscii(name.Text);
    if (upper == "UPPER")
        return ParseStringFunction(name, TExprFunc::fnUpper);
    if (upper == "LOWER")
        return ParseStringFunction(name, TExprFunc::fnLower);
    if (upper == "LTRIM")
        return ParseStringFunction(name, TExprFunc::fnLTrim);
    if (upper == "RTRIM")
        return ParseStringFunction(name, TExprFunc::fnRTrim);
    if (upper == "TRIM")
        return ParseTrim(name);
    if (upper == "SUBSTRING")
        return ParseSubstring(name);
    Error(expr_msg::FunctionNotSupported);
}

TNodePtr TUdbExprParser::ParseKeywordPrimary() {
    const TUdbToken at = Current();
    const std::string& k = at.Text;
    if (k == "TRUE" || k == "FALSE") {
        Next();
        TNodePtr node = NewNode(TExprNodeKind::nkConstant, at, ftBoolean);
        node->Value = TValue(k == "TRUE");
        return node;
    }
    // NULL keeps the default Value, is untyped, and is marked NullLiteral so that it can be told
    // apart from other constants.
    if (k == "NULL") {
        Next();
        TNodePtr node = NewNode(TExprNodeKind::nkConstant, at, ftUnknown);
        node->NullLiteral = true;
        return node;
    }
    if (k == "CAST")
        return ParseCast(at);
    if (k == "EXTRACT")
        return ParseExtract(at);
    if (k == "POSITION")
        return ParsePosition(at);
    if (k == "COALESCE")
        return ParseCoalesce(at);
    if (k == "CASE")
        return ParseCase(at);
    if (k == "CHARACTER_LENGTH" || k == "CHAR_LENGTH" || k == "LENGTH")
        return ParseStringFunction(at, TExprFunc::fnCharLength);
    // The CURRENT_ keywords take no parentheses, and each one is typed as a date, a time or a
    // date-time.
    if (k == "CURRENT_DATE" || k == "CURRENT_TIME" || k == "CURRENT_TIMESTAMP") {
        Next();
        TNodePtr node = NewNode(TExprNodeKind::nkFunction, at);
        node->Func = k == "CURRENT_DATE"   ? TExprFunc::fnCurrentDate
                     : k == "CURRENT_TIME" ? TExprFunc::fnCurrentTime
                                           : TExprFunc::fnCurrentTimestamp;
        node->DataType = k == "CURRENT_DATE" ? ftDate : (k == "CURRENT_TIME" ? ftTime : ftDateTime);
        return node;
    }
    if (k == "EXISTS" || k == "SELECT")
        Error(expr_msg::SubqueriesNotSupported);
    // A keyword followed by '(' that is not handled above is an unsupported function, not a field.
    if (Peek().Is(TTokenKind::tkLParen))
        Error(expr_msg::FunctionNotSupported);
    // A field whose name is also a keyword ("Date", "Time").
    if (FResolver.FindField(at.Qualifier, at.Text))
        return ParseName();
    Error(expr_msg::InvalidToken);
}

TNodePtr TUdbExprParser::ParseStringFunction(const TUdbToken& start, TExprFunc func) {
    TDepthGuard guard(*this);
    Next();
    ExpectLeftParen();
    const TUdbToken argAt = Current();
    TNodePtr arg = ParseValue();
    // An untyped argument such as a parameter is accepted. UPPER(5) is rejected because 5 is an
    // integer.
    RequireString(*arg, argAt);
    ExpectRightParen();
    TNodePtr node =
        NewNode(TExprNodeKind::nkFunction, start, func == TExprFunc::fnCharLength ? ftInteger : ftString);
    node->Func = func;
    node->Size = arg->Size;
    node->Children.push_back(std::move(arg));
    return node;
}

TNodePtr TUdbExprParser::ParseTrim(const TUdbToken& start) {
    TDepthGuard guard(*this);
    Next();
    ExpectLeftParen();
    TNodePtr node = NewNode(TExprNodeKind::nkFunction, start, ftString);
    node->Func = TExprFunc::fnTrim;
    // TRIM ( [LEADING | TRAILING | BOTH] [character] FROM value ) or TRIM ( value ).
    const std::string side = Current().Is(TTokenKind::tkName) ? UpperAscii(Current().Text) : std::string();
    bool sawSide = false;
    if (side == "LEADING" || side == "TRAILING" || side == "BOTH") {
        node->FuncArg = side == "BOTH" ? 0 : (side == "LEADING" ? 1 : 2);
        sawSide = true;
        Next();
    }
    TNodePtr character;
    if (!IsKeyword("FROM")) {
        const TUdbToken argAt = Current();
        character = ParseValue();
        RequireString(*character, argAt);
    }
    // Examples: TRIM(LEADING 'x' FROM Name) gives FuncArg 1 and children [Name, 'x'], TRIM(FROM
    // Name) gives FuncArg 0 and [Name], and TRIM(Name) also gives [Name].
    if (AcceptKeyword("FROM")) {
        const TUdbToken argAt = Current();
        TNodePtr value = ParseValue();
        RequireString(*value, argAt);
        node->Children.push_back(std::move(value));
        if (character)
            node->Children.push_back(std::move(character));
    } else {
        // Without FROM the single value is the text itself, so a side word with no FROM, such as
        // TRIM(BOTH Name), is rejected.
        if (sawSide || !character)
            Error(expr_msg::InvalidToken);
        node->Children.push_back(std::move(character));
    }
    ExpectRightParen();
    return node;
}

TNodePtr TUdbExprParser::ParseSubstring(const TUdbToken& start) {
    TDepthGuard guard(*this);
    Next();
    ExpectLeftParen();
    const TUdbToken valueAt = Current();
    TNodePtr value = ParseValue();
    RequireString(*value, valueAt);
    // FROM and a comma are interchangeable, so SUBSTRING(Name FROM 2 FOR 3) and SUBSTRING(Name, 2,
    // 3) build the same node.
    if (!IsKeyword("FROM") && !Current().Is(TTokenKind::tkComma))
        Error(expr_msg::MissingSubstringFrom);
    Next();
    TNodePtr node = NewNode(TExprNodeKind::nkFunction, start, ftString);
    node->Func = TExprFunc::fnSubstring;
    node->Size = value->Size;
    node->Children.push_back(std::move(value));
    const TUdbToken fromAt = Current();
    TNodePtr from = ParseValue();
    // The start and count must be integer-typed or untyped. A float constant such as 1.5 is
    // rejected.
    if (from->DataType != ftUnknown && !IsIntegerType(from->DataType))
        ErrorAt(expr_msg::TypesDoNotMatch, fromAt);
    node->Children.push_back(std::move(from));
    if (IsKeyword("FOR") || Current().Is(TTokenKind::tkComma)) {
        Next();
        const TUdbToken forAt = Current();
        TNodePtr count = ParseValue();
        if (count->DataType != ftUnknown && !IsIntegerType(count->DataType))
            ErrorAt(expr_msg::TypesDoNotMatch, forAt);
        node->Children.push_back(std::move(count));
    }
    ExpectRightParen();
    return node;
}

TNodePtr TUdbExprParser::ParsePosition(const TUdbToken& start) {
    TDepthGuard guard(*this);
    Next();
    ExpectLeftParen();
    const TUdbToken needleAt = Current();
    TNodePtr needle = ParseValue();
    RequireString(*needle, needleAt);
    if (!IsKeyword("IN"))
        Error(expr_msg::MissingPositionIn);
    Next();
    const TUdbToken hayAt = Current();
    TNodePtr haystack = ParseValue();
    RequireString(*haystack, hayAt);
    ExpectRightParen();
    TNodePtr node = NewNode(TExprNodeKind::nkFunction, start, ftInteger);
    node->Func = TExprFunc::fnPosition;
    // The children are stored as needle and then haystack, the order ExprPosition takes.
    node->Children.push_back(std::move(needle));
    node->Children.push_back(std::move(haystack));
    return node;
}

TNodePtr TUdbExprParser::ParseCoalesce(const TUdbToken& start) {
    TDepthGuard guard(*this);
    Next();
    ExpectLeftParen();
    TNodePtr node = NewNode(TExprNodeKind::nkFunction, start);
    node->Func = TExprFunc::fnCoalesce;
    while (true) {
        const TUdbToken argAt = Current();
        TNodePtr arg = ParseValue();
        RequireComparable(*arg, argAt);
        if (!node->Children.empty()) {
            // Each later argument is converted to the type gathered so far. For example,
            // COALESCE(IntField, '0') turns '0' into 0.
            CoerceConstant(*arg, *node, argAt);
            // Unlike ExprTypesMatch, this test also refuses to mix date-times with numbers among
            // typed arguments.
            if (!ExprTypesMatch(node->DataType, arg->DataType) ||
                (IsDateTimeType(node->DataType) != IsDateTimeType(arg->DataType) &&
                 node->DataType != ftUnknown && arg->DataType != ftUnknown))
                ErrorAt(expr_msg::CoalesceTypesMustMatch, argAt);
        }
        // The first typed argument fixes the type, and a later float widens a numeric type. For
        // example, COALESCE(IntField, 1.5) becomes ftFloat. Size is the largest argument size.
        if (node->DataType == ftUnknown)
            node->DataType = arg->DataType;
        else if (IsNumericType(node->DataType) && arg->DataType == ftFloat)
            node->DataType = ftFloat;
        node->Size = std::max(node->Size, arg->Size);
        node->Children.push_back(std::move(arg));
        if (Current().Is(TTokenKind::tkComma)) {
            Next();
            continue;
        }
        if (!Current().Is(TTokenKind::tkRParen))
            Error(expr_msg::MissingRightParenOrComma);
        Next();
        return node;
    }
}

TNodePtr TUdbExprParser::ParseCast(const TUdbToken& start) {
    TDepthGuard guard(*this);
    Next();
    ExpectLeftParen();
    const TUdbToken valueAt = Current();
    TNodePtr value = ParseValue();
    RequireComparable(*value, valueAt);
    if (!AcceptKeyword("AS"))
        Error(expr_msg::MissingCastAs);
    TNodePtr node = NewNode(TExprNodeKind::nkFunction, start);
    node->Func = TExprFunc::fnCast;
    ParseDataType(*node);
    ExpectRightParen();
    // The cast's type and size are stored on the node itself, and the value is its only child.
    node->Children.push_back(std::move(value));
    return node;
}

// A data type after CAST ... AS: CHAR[ACTER](n), VARCHAR(n), INT[EGER],
// SMALLINT, FLOAT, REAL, DOUBLE PRECISION, NUMERIC/DECIMAL/DEC [(p[,s])],
// MONEY, BOOLEAN, DATE, TIME, TIMESTAMP, DATETIME.
void TUdbExprParser::ParseDataType(TUdbExprNode& node) {
    const TUdbToken at = Current();
    const std::string word = UpperAscii(at.Text);
    if (!at.Is(TTokenKind::tkKeyword) && !at.Is(TTokenKind::tkName))
        Error(expr_msg::InvalidToken);
    Next();
    // Without parentheses the size is 0. A scale is read but dropped, and a number that from_chars
    // cannot fit in an int leaves the size at 0.
    auto readSize = [&](bool allowScale) {
        if (!Current().Is(TTokenKind::tkLParen))
            return 0;
        Next();
        if (!Current().Is(TTokenKind::tkNumber))
            Error(expr_msg::InvalidToken);
        int n = 0;
        std::from_chars(Current().Text.data(), Current().Text.data() + Current().Text.size(), n);
        Next();
        if (allowScale && Current().Is(TTokenKind::tkComma)) {
            Next();
            if (!Current().Is(TTokenKind::tkNumber))
                Error(expr_msg::InvalidToken);
            Next();
        }
        ExpectRightParen();
        return n;
    };
    if (word == "CHAR" || word == "CHARACTER" || word == "VARCHAR") {
        node.DataType = ftString;
        // Sizes are clamped to 0..255, and 0 means the default. For example, CHAR(300) gives 255,
        // CHAR gives 1 and VARCHAR gives 255.
        node.Size = std::clamp(readSize(false), 0, 255);
        if (node.Size == 0)
            node.Size = word == "VARCHAR" ? 255 : 1;
    } else if (word == "INTEGER" || word == "INT") {
        node.DataType = ftInteger;
    } else if (word == "SMALLINT") {
        node.DataType = ftSmallint;
    } else if (word == "FLOAT" || word == "REAL" || word == "NUMERIC" || word == "DECIMAL" || word == "DEC") {
        node.DataType = ftFloat;
        readSize(true);
    } else if (word == "DOUBLE") {
        if (Current().Is(TTokenKind::tkName) && UpperAscii(Current().Text) == "PRECISION")
            Next();
        node.DataType = ftFloat;
    } else if (word == "MONEY") {
        node.DataType = ftCurrency;
    } else if (word == "BOOLEAN") {
        node.DataType = ftBoolean;
    } else if (word == "DATE") {
        node.DataType = ftDate;
    } else if (word == "TIME") {
        node.DataType = ftTime;
    } else if (word == "TIMESTAMP" || word == "DATETIME") {
        node.DataType = ftDateTime;
    } else {
        // An unknown type word is reported at the type's own token, not at CAST.
        ErrorAt(expr_msg::CannotConvertType, at);
    }
}

TNodePtr TUdbExprParser::ParseExtract(const TUdbToken& start) {
    TDepthGuard guard(*this);
    Next();
    ExpectLeftParen();
    static constexpr std::pair<const char*, TExtractPart> kParts[] = {
        {"YEAR", epYear}, {"MONTH", epMonth},   {"DAY", epDay},
        {"HOUR", epHour}, {"MINUTE", epMinute}, {"SECOND", epSecond}};
    int part = -1;
    for (const auto& [word, value] : kParts)
        if (IsKeyword(word))
            part = value;
    if (part < 0)
        Error(expr_msg::InvalidExtractField);
    Next();
    if (!AcceptKeyword("FROM"))
        Error(expr_msg::MissingExtractFrom);
    const TUdbToken valueAt = Current();
    TNodePtr value = ParseValue();
    const TFieldType t = value->DataType;
    // The comparison with epDay relies on YEAR, MONTH and DAY coming first in TExtractPart.
    const bool datePart = part <= epDay;
    // Date parts need a date or a date-time, and time parts need a time or a date-time. For
    // example, EXTRACT(HOUR FROM DateField) is rejected, while untyped values pass.
    if (t != ftUnknown && (!IsDateTimeType(t) || (datePart && t == ftTime) || (!datePart && t == ftDate)))
        ErrorAt(expr_msg::ExtractTypeInvalid, valueAt);
    ExpectRightParen();
    TNodePtr node = NewNode(TExprNodeKind::nkFunction, start, ftInteger);
    node->Func = TExprFunc::fnExtract;
    node->FuncArg = part;
    node->Children.push_back(std::move(value));
    return node;
}

// CASE [operand] WHEN x THEN y { WHEN x THEN y } [ELSE z] END. Children: the
// operand when given, then each WHEN and THEN, then the ELSE value.
TNodePtr TUdbExprParser::ParseCase(const TUdbToken& start) {
    if (!FOptions.AllowCase)
        Error(expr_msg::CaseNotSupported);
    TDepthGuard guard(*this);
    Next();
    TNodePtr node = NewNode(TExprNodeKind::nkCase, start);
    // Anything other than WHEN after CASE is the operand of the simple form. A missing operand
    // before END, ELSE or THEN is reported as an error.
    if (!IsKeyword("WHEN")) {
        if (AtEnd() || IsKeyword("END") || IsKeyword("ELSE") || IsKeyword("THEN"))
            Error(expr_msg::CaseMissingExpression);
        node->CaseHasOperand = true;
        node->Children.push_back(ParseValue());
    }
    if (!IsKeyword("WHEN"))
        Error(expr_msg::CaseMissingExpression);
    bool haveType = false;
    // The first typed result fixes the CASE type, and later typed results must match it. Untyped
    // results, such as NULL, neither set the type nor fail the check.
    auto addResult = [&](TNodePtr result, const TUdbToken& at) {
        if (haveType && !ExprTypesMatch(node->DataType, result->DataType))
            ErrorAt(expr_msg::CaseTypesMustMatch, at);
        if (node->DataType == ftUnknown) {
            node->DataType = result->DataType;
            haveType = result->DataType != ftUnknown;
        }
        node->Children.push_back(std::move(result));
    };
    while (AcceptKeyword("WHEN")) {
        const TUdbToken whenAt = Current();
        // In the simple form each WHEN is a value converted to and matched with the operand, and
        // in the searched form each WHEN must be a condition. For example, CASE x WHEN 1 THEN 'a'
        // ELSE 'b' END has the children [x, 1, 'a', 'b'].
        TNodePtr when = node->CaseHasOperand ? ParseValue() : ParseCondition();
        if (node->CaseHasOperand) {
            CoerceConstant(*when, node->Child(0), whenAt);
            CheckMatching(node->Child(0), *when, whenAt);
        } else {
            RequireCondition(*when, whenAt);
        }
        node->Children.push_back(std::move(when));
        if (!AcceptKeyword("THEN"))
            Error(expr_msg::CaseMissingThen);
        const TUdbToken thenAt = Current();
        addResult(ParseValue(), thenAt);
    }
    if (AcceptKeyword("ELSE")) {
        const TUdbToken elseAt = Current();
        node->CaseHasElse = true;
        addResult(ParseValue(), elseAt);
    }
    if (!AcceptKeyword("END"))
        Error(expr_msg::CaseIncorrectlyTerminated);
    return node;
}

} // namespace udb
