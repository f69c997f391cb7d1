// TUdbPreParser: turns the lexer's tokens into the token lists the parsers
// read. It joins the operators written as several words (IS NULL, IS NOT
// NULL, NOT LIKE, NOT BETWEEN, NOT IN) into one keyword token, joins a table
// name, a point and a field name into one name token carrying the table as
// its qualifier, and cuts statement text into sections at semicolons.
#pragma once

#include "udbTokenParser.h"

#include <string_view>
#include <vector>

namespace udb {

class TUdbPreParser {
public:
    // The tokens of one expression (a semicolon stays a token, which the
    // expression parser then reports).
    static TUdbTokenList ExpressionTokens(std::string_view text);

    // The statements of a text, cut at semicolons; each list ends with a
    // tkEnd token. Empty statements are dropped.
    static std::vector<TUdbTokenList> StatementSections(std::string_view text);

    // Joins compound operators and qualified names in a token list.
    static TUdbTokenList Combine(const TUdbTokenList& tokens);
};

} // namespace udb
