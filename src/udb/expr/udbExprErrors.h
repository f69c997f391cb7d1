// Errors of the expression language: the parser's message texts and the
// exception that carries a message together with the place where parsing
// stopped.
#pragma once

#include <stdexcept>
#include <string>

namespace udb {

// The parser's messages, exactly as the user sees them.
namespace expr_msg {
inline constexpr const char* ExpressionEmpty = "Expression is empty";
inline constexpr const char* InvalidToken = "Invalid token";
inline constexpr const char* IncorrectlyTerminated = "Expression incorrectly terminated";
inline constexpr const char* MissingRightParen = "Missing Right Parenthesis";
inline constexpr const char* MissingLeftParen = "Missing Left Parenthesis";
inline constexpr const char* MissingRightParenOrComma = "Missing Right Parenthesis or comma";
inline constexpr const char* MissingBetweenAnd = "missing AND operator in between predicate";
inline constexpr const char* InListEmpty = "IN list is empty";
inline constexpr const char* SubqueriesNotSupported = "Subqueries are not supported";
inline constexpr const char* ParamsNotSupported = "Parameters are not supported";
inline constexpr const char* ParamNameExpected = "Parameter name expected but none found";
inline constexpr const char* ArithmeticNotSupported = "Arithmetic operators not supported";
inline constexpr const char* FieldNotFound = "Field not found";
inline constexpr const char* TableOrFieldNotFound = "Table and/or field not found";
inline constexpr const char* FieldTypeNotAllowed = "Field type is not allowed in expression";
inline constexpr const char* TypesDoNotMatch = "Expression data types do not match";
inline constexpr const char* CharValueInvalid = "Character value expression return type is invalid";
inline constexpr const char* MissingCastAs = "Missing AS operator in Cast expression";
inline constexpr const char* MissingExtractFrom = "Missing FROM operator in Extract expression";
inline constexpr const char* InvalidExtractField = "Invalid extract field in EXTRACT expression";
inline constexpr const char* ExtractTypeInvalid =
    "Extract value expression result type is invalid for extract field";
inline constexpr const char* MissingSubstringFrom = "Missing FROM or COMMA token in SUBSTRING function";
inline constexpr const char* MissingPositionIn = "missing IN operator in POSITION function";
inline constexpr const char* MissingSelect = "Missing select token";
inline constexpr const char* FunctionNotSupported = "This function is not supported";
inline constexpr const char* CaseNotSupported = "CASE statements are not supported";
inline constexpr const char* CaseIncorrectlyTerminated = "CASE statement incorrectly terminated";
inline constexpr const char* CaseMissingExpression = "CASE statement syntax invalid - missing expression";
inline constexpr const char* CaseMissingThen = "CASE statement syntax invalid - missing then section";
inline constexpr const char* CannotConvertType = "Cannot convert type";
inline constexpr const char* CoalesceTypesMustMatch = "COALESCE statement expression data types must match";
inline constexpr const char* CaseTypesMustMatch = "CASE statement then expression data types must match";
// Limits of this implementation (text from users must never exhaust the stack).
inline constexpr const char* NestedTooDeeply = "Expression is nested too deeply";
inline constexpr const char* ExpressionTooLong = "Expression is too long";
inline constexpr const char* EscapeInvalid = "ESCAPE character must be a single character";
} // namespace expr_msg

// How the position of an error is written after its message.
enum class TPositionStyle {
    psFilter,   // " Character %d. Token '%s'"
    psStatement // " Line %d, Character %d. Token '%s'"
};

// A message of the parser with the place where parsing stopped. what() is the
// message followed by the position text.
class EUdbExprError : public std::runtime_error {
public:
    EUdbExprError(std::string message, int line, int character, std::string token, TPositionStyle style);

    const std::string& Message() const noexcept { return FMessage; }
    int Line() const noexcept { return FLine; }
    int Character() const noexcept { return FCharacter; }
    const std::string& Token() const noexcept { return FToken; }

private:
    std::string FMessage;
    int FLine;
    int FCharacter;
    std::string FToken;
};

// " Character 7. Token 'x'" or " Line 1, Character 7. Token 'x'".
std::string FormatExprPosition(int line, int character, const std::string& token, TPositionStyle style);

} // namespace udb
