// TUdbTokenParser: splits expression and statement text into tokens.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace udb {

enum class TTokenKind {
    tkEnd,       // after the last token
    tkName,      // a word that is no keyword, or a [bracketed name]
    tkKeyword,   // Text is the keyword in upper case
    tkString,    // quoted text, quotes removed and doubled quotes undone
    tkNumber,    // digits and points, starting with a digit
    tkParam,     // ":" followed by a name; Text is the name (empty when none follows)
    tkRelOp,     // "<", "<=", "=", ">=", ">", "<>" (any other run of < = > is kept as written)
    tkOperator,  // "+", "-", "*", "/", "||"
    tkLParen,    // "("
    tkRParen,    // ")"
    tkComma,     // ","
    tkSemicolon, // ";"
    tkPoint,     // "." between names
    tkInvalid    // text the lexer cannot read (an unterminated quote, a stray character)
};

struct TUdbToken {
    TTokenKind Kind = TTokenKind::tkEnd;
    std::string Text;
    char Quote = 0;   // the quote character of a tkString
    int Line = 1;     // 1-based line of the first character
    int Column = 1;   // 1-based character within that line
    int Position = 1; // 1-based character within the whole text
    // Set by the pre-parser: the table name of a table-qualified field name.
    std::string Qualifier;

    bool Is(TTokenKind kind) const { return Kind == kind; }
    bool IsKeyword(std::string_view upper) const { return Kind == TTokenKind::tkKeyword && Text == upper; }
};

using TUdbTokenList = std::vector<TUdbToken>;

// Whether a word (any case) is one of the language's keywords.
bool IsUdbKeyword(std::string_view word);

class TUdbTokenParser {
public:
    // The tokens of the text, comments skipped, ending with one tkEnd token.
    // Never throws: what cannot be read becomes a tkInvalid token, which the
    // parser reports with its position.
    static TUdbTokenList Tokenize(std::string_view text);
};

} // namespace udb
