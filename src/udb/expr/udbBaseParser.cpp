#include "udbBaseParser.h"

#include <algorithm>

namespace udb {

TBaseParser::TBaseParser(const TUdbTokenList& tokens, size_t start, TPositionStyle style)
    : FTokens(tokens), FIndex(std::min(start, tokens.empty() ? 0 : tokens.size() - 1)), FStyle(style) {}

const TUdbToken& TBaseParser::Peek(size_t ahead) const {
    return FTokens[std::min(FIndex + ahead, FTokens.size() - 1)];
}

void TBaseParser::Next() {
    if (FIndex + 1 < FTokens.size())
        ++FIndex;
}

bool TBaseParser::AcceptKeyword(std::string_view upper) {
    if (!IsKeyword(upper))
        return false;
    Next();
    return true;
}

void TBaseParser::ErrorAt(std::string message, const TUdbToken& token) const {
    int character = FStyle == TPositionStyle::psStatement ? token.Column : token.Position;
    throw EUdbExprError(std::move(message), token.Line, character, token.Text, FStyle);
}

TBaseParser::TDepthGuard::TDepthGuard(TBaseParser& parser) : FParser(parser) {
    if (++FParser.FDepth > kMaxDepth) {
        --FParser.FDepth;
        FParser.Error(expr_msg::NestedTooDeeply);
    }
}

} // namespace udb
