#include "udbPreParser.h"

#include <algorithm>

namespace udb {

namespace {

bool IsNameLike(const TUdbToken& t) {
    return t.Kind == TTokenKind::tkName || (t.Kind == TTokenKind::tkString && t.Quote != '#');
}

} // namespace

TUdbTokenList TUdbPreParser::Combine(const TUdbTokenList& tokens) {
    TUdbTokenList out;
    out.reserve(tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i) {
        const TUdbToken& t = tokens[i];
        auto next = [&](size_t k) -> const TUdbToken& { return tokens[std::min(i + k, tokens.size() - 1)]; };
        if (t.IsKeyword("IS")) {
            if (next(1).IsKeyword("NULL")) {
                TUdbToken joined = t;
                joined.Text = "IS NULL";
                out.push_back(std::move(joined));
                i += 1;
                continue;
            }
            if (next(1).IsKeyword("NOT") && next(2).IsKeyword("NULL")) {
                TUdbToken joined = t;
                joined.Text = "IS NOT NULL";
                out.push_back(std::move(joined));
                i += 2;
                continue;
            }
        }
        if (t.IsKeyword("NOT") &&
            (next(1).IsKeyword("LIKE") || next(1).IsKeyword("BETWEEN") || next(1).IsKeyword("IN"))) {
            TUdbToken joined = t;
            joined.Text = "NOT " + next(1).Text;
            out.push_back(std::move(joined));
            i += 1;
            continue;
        }
        // table.field: a name or quoted text directly followed by a point and a name.
        if (IsNameLike(t) && next(1).Kind == TTokenKind::tkPoint &&
            (next(2).Kind == TTokenKind::tkName || next(2).Kind == TTokenKind::tkKeyword)) {
            TUdbToken joined = next(2);
            joined.Kind = TTokenKind::tkName;
            joined.Qualifier = t.Text;
            joined.Line = t.Line;
            joined.Column = t.Column;
            joined.Position = t.Position;
            out.push_back(std::move(joined));
            i += 2;
            continue;
        }
        out.push_back(t);
    }
    return out;
}

TUdbTokenList TUdbPreParser::ExpressionTokens(std::string_view text) {
    return Combine(TUdbTokenParser::Tokenize(text));
}

std::vector<TUdbTokenList> TUdbPreParser::StatementSections(std::string_view text) {
    TUdbTokenList all = Combine(TUdbTokenParser::Tokenize(text));
    std::vector<TUdbTokenList> sections;
    TUdbTokenList current;
    for (const TUdbToken& t : all) {
        if (t.Kind == TTokenKind::tkSemicolon || t.Kind == TTokenKind::tkEnd) {
            if (!current.empty()) {
                TUdbToken end = t;
                end.Kind = TTokenKind::tkEnd;
                end.Text.clear();
                current.push_back(std::move(end));
                sections.push_back(std::move(current));
                current.clear();
            }
            continue;
        }
        current.push_back(t);
    }
    return sections;
}

} // namespace udb
