#include "udbTokenParser.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace udb {

namespace {

constexpr std::string_view kKeywords[] = {"ALL",
                                          "ASC",
                                          "ASCENDING",
                                          "AND",
                                          "AS",
                                          "AUTOINC",
                                          "ANY",
                                          "ADD",
                                          "ALTER",
                                          "BETWEEN",
                                          "BOOLEAN",
                                          "BLOB",
                                          "CASE",
                                          "COALESCE",
                                          "CROSS",
                                          "CAST",
                                          "CHARACTER",
                                          "CHAR",
                                          "CURRENT_TIME",
                                          "CURRENT_DATE",
                                          "CURRENT_TIMESTAMP",
                                          "CREATE",
                                          "COLUMN",
                                          "CHARACTER_LENGTH",
                                          "CHAR_LENGTH",
                                          "DELETE",
                                          "DISTINCT",
                                          "DESC",
                                          "DESCENDING",
                                          "DATE",
                                          "DATETIME",
                                          "DECIMAL",
                                          "DAY",
                                          "DROP",
                                          "ESCAPE",
                                          "ELSE",
                                          "EXTRACT",
                                          "EXISTS",
                                          "END",
                                          "FROM",
                                          "FOR",
                                          "UPDATE",
                                          "FULL",
                                          "FALSE",
                                          "FLOAT",
                                          "INTO",
                                          "INSERT",
                                          "IS",
                                          "NULL",
                                          "NOT",
                                          "INNER",
                                          "IN",
                                          "INTEGER",
                                          "INT",
                                          "INDEX",
                                          "IDENT_CURRENT",
                                          "NULLIF",
                                          "NATURAL",
                                          "NUMERIC",
                                          "LIKE",
                                          "SELECT",
                                          "SMALLINT",
                                          "SECOND",
                                          "SOME",
                                          "SET",
                                          "TEMPORARY",
                                          "THEN",
                                          "TRUE",
                                          "TIME",
                                          "TIMESTAMP",
                                          "TABLE",
                                          "TYPE",
                                          "TO",
                                          "VALUES",
                                          "OR",
                                          "WHERE",
                                          "GROUP",
                                          "BY",
                                          "HAVING",
                                          "UNION",
                                          "PLAN",
                                          "ORDER",
                                          "WHEN",
                                          "JOIN",
                                          "OUTER",
                                          "LEFT",
                                          "RIGHT",
                                          "ON",
                                          "USING",
                                          "VARCHAR",
                                          "MONEY",
                                          "YEAR",
                                          "MONTH",
                                          "HOUR",
                                          "MINUTE",
                                          "UNIQUE",
                                          "PRIMARY",
                                          "KEY",
                                          "POSITION",
                                          "LENGTH"};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool EndsWord(char c) {
    return IsBlank(c) || c == '(' || c == ')' || c == ',' || c == ';' || c == '\'' || c == '"' || c == '`' ||
           c == '#' || c == '[' || c == '<' || c == '=' || c == '>' || c == '+' || c == '-' || c == '*' ||
           c == '/' || c == '|' || c == '.' || c == ':';
}

std::string ToUpperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

class TLexer {
public:
    explicit TLexer(std::string_view text) : FText(text) {}

    TUdbTokenList Run() {
        TUdbTokenList tokens;
        while (true) {
            SkipBlanksAndComments();
            TUdbToken token;
            token.Line = FLine;
            token.Column = static_cast<int>(FPos - FLineStart) + 1;
            token.Position = static_cast<int>(FPos) + 1;
            if (FPos >= FText.size()) {
                token.Kind = TTokenKind::tkEnd;
                tokens.push_back(std::move(token));
                return tokens;
            }
            ReadToken(token);
            tokens.push_back(std::move(token));
        }
    }

private:
    char At(size_t i) const { return i < FText.size() ? FText[i] : '\0'; }

    void Advance() {
        if (FText[FPos] == '\n') {
            ++FLine;
            FLineStart = FPos + 1;
        }
        ++FPos;
    }

    void SkipBlanksAndComments() {
        while (FPos < FText.size()) {
            char c = FText[FPos];
            if (IsBlank(c)) {
                Advance();
            } else if (c == '/' && At(FPos + 1) == '/') {
                while (FPos < FText.size() && FText[FPos] != '\n')
                    Advance();
            } else if (c == '/' && At(FPos + 1) == '*') {
                size_t end = FText.find("*/", FPos + 2);
                size_t stop = end == std::string_view::npos ? FText.size() : end + 2;
                while (FPos < stop)
                    Advance();
            } else {
                return;
            }
        }
    }

    void ReadQuoted(TUdbToken& token, char open, char close) {
        token.Kind = TTokenKind::tkString;
        token.Quote = open;
        Advance();
        while (FPos < FText.size()) {
            char c = FText[FPos];
            if (c == close) {
                // Two quotes in a single- or double-quoted text stand for one.
                if ((close == '\'' || close == '"') && At(FPos + 1) == close) {
                    token.Text.push_back(c);
                    Advance();
                    Advance();
                    continue;
                }
                Advance();
                return;
            }
            token.Text.push_back(c);
            Advance();
        }
        // No closing quote: the token names where the text started.
        token.Kind = TTokenKind::tkInvalid;
        token.Text = std::string(1, open) + token.Text;
    }

    void ReadToken(TUdbToken& token) {
        char c = FText[FPos];
        switch (c) {
        case '(':
            Single(token, TTokenKind::tkLParen);
            return;
        case ')':
            Single(token, TTokenKind::tkRParen);
            return;
        case ',':
            Single(token, TTokenKind::tkComma);
            return;
        case ';':
            Single(token, TTokenKind::tkSemicolon);
            return;
        case '.':
            Single(token, TTokenKind::tkPoint);
            return;
        case '+':
        case '-':
        case '*':
        case '/':
            Single(token, TTokenKind::tkOperator);
            return;
        case '\'':
        case '"':
        case '`':
        case '#':
            ReadQuoted(token, c, c);
            return;
        case '[':
            ReadQuoted(token, '[', ']');
            if (token.Kind == TTokenKind::tkString)
                token.Kind = TTokenKind::tkName;
            token.Quote = 0;
            return;
        case ':':
            token.Kind = TTokenKind::tkParam;
            Advance();
            while (FPos < FText.size() && !EndsWord(FText[FPos])) {
                token.Text.push_back(FText[FPos]);
                Advance();
            }
            return;
        case '|':
            if (At(FPos + 1) == '|') {
                token.Kind = TTokenKind::tkOperator;
                token.Text = "||";
                Advance();
                Advance();
                return;
            }
            Single(token, TTokenKind::tkInvalid);
            return;
        default:
            break;
        }
        if (c == '<' || c == '=' || c == '>') {
            token.Kind = TTokenKind::tkRelOp;
            while (FPos < FText.size() && (FText[FPos] == '<' || FText[FPos] == '=' || FText[FPos] == '>')) {
                token.Text.push_back(FText[FPos]);
                Advance();
            }
            return;
        }
        if (c >= '0' && c <= '9') {
            token.Kind = TTokenKind::tkNumber;
            while (FPos < FText.size() &&
                   ((FText[FPos] >= '0' && FText[FPos] <= '9') || FText[FPos] == '.')) {
                token.Text.push_back(FText[FPos]);
                Advance();
            }
            return;
        }
        while (FPos < FText.size() && !EndsWord(FText[FPos])) {
            token.Text.push_back(FText[FPos]);
            Advance();
        }
        if (token.Text.empty()) { // a character no token starts with
            Single(token, TTokenKind::tkInvalid);
            return;
        }
        if (IsUdbKeyword(token.Text)) {
            token.Kind = TTokenKind::tkKeyword;
            token.Text = ToUpperAscii(token.Text);
        } else {
            token.Kind = TTokenKind::tkName;
        }
    }

    void Single(TUdbToken& token, TTokenKind kind) {
        token.Kind = kind;
        token.Text = std::string(1, FText[FPos]);
        Advance();
    }

    std::string_view FText;
    size_t FPos = 0;
    size_t FLineStart = 0;
    int FLine = 1;
};

} // namespace

bool IsUdbKeyword(std::string_view word) {
    if (word.size() > 20)
        return false;
    std::string upper = ToUpperAscii(word);
    return std::find(std::begin(kKeywords), std::end(kKeywords), upper) != std::end(kKeywords);
}

TUdbTokenList TUdbTokenParser::Tokenize(std::string_view text) {
    return TLexer(text).Run();
}

} // namespace udb
