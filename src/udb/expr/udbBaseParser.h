// TBaseParser: a cursor over a token list with the error and nesting rules
// every parser of the language shares. Errors name the token where parsing
// stopped; nesting is bounded so that no text can exhaust the stack.
#pragma once

#include "udbExprErrors.h"
#include "udbTokenParser.h"

#include <string_view>

namespace udb {

class TBaseParser {
public:
    // Nesting levels (parentheses, function arguments, NOT, signs) a text may use.
    static constexpr int kMaxDepth = 256;

    TBaseParser(const TUdbTokenList& tokens, size_t start, TPositionStyle style);
    virtual ~TBaseParser() = default;

    // Index of the current token in the list.
    size_t Index() const { return FIndex; }

protected:
    const TUdbToken& Current() const { return FTokens[FIndex]; }
    const TUdbToken& Peek(size_t ahead = 1) const;
    void Next();
    bool AtEnd() const { return Current().Kind == TTokenKind::tkEnd; }
    bool IsKeyword(std::string_view upper) const { return Current().IsKeyword(upper); }
    // Moves on when the current token is the keyword.
    bool AcceptKeyword(std::string_view upper);

    [[noreturn]] void Error(std::string message) const { ErrorAt(std::move(message), Current()); }
    [[noreturn]] void ErrorAt(std::string message, const TUdbToken& token) const;

    // Counts one nesting level for its lifetime; past kMaxDepth it is a
    // parser error at the current token.
    class TDepthGuard {
    public:
        explicit TDepthGuard(TBaseParser& parser);
        ~TDepthGuard() { --FParser.FDepth; }
        TDepthGuard(const TDepthGuard&) = delete;
        TDepthGuard& operator=(const TDepthGuard&) = delete;

    private:
        TBaseParser& FParser;
    };

private:
    const TUdbTokenList& FTokens;
    size_t FIndex;
    int FDepth = 0;
    TPositionStyle FStyle;
};

} // namespace udb
