#include "udbSqlParser.h"

#include "udbExprParser.h"
#include "udbInternalFields.h"
#include "udbPreParser.h"

#include <charconv>

namespace udb {

namespace {

constexpr size_t kMaxStatementText = 16u << 20; // longest SQL text accepted
constexpr int kMaxColumns = 1024;               // far above the table limit, so the engine reports it

[[noreturn]] void FailAt(const char* message, const TUdbToken& token) {
    throw EUdbExprError(message, token.Line, token.Column, token.Text, TPositionStyle::psStatement);
}

} // namespace

bool IsSchemaStatement(TSqlStatementKind kind) {
    return kind == TSqlStatementKind::skCreateTable || kind == TSqlStatementKind::skAlterTable ||
           kind == TSqlStatementKind::skDropTable || kind == TSqlStatementKind::skCreateIndex ||
           kind == TSqlStatementKind::skDropIndex;
}

TExprOptions SqlExprOptions(TSortOrder order) {
    TExprOptions options;
    options.AllowArithmetic = true;
    options.AllowParams = true;
    options.AllowCase = true;
    options.Nulls = TNullSemantics::nsSql;
    options.SortOrder = order;
    return options;
}

// ---- splitting ----------------------------------------------------------------------

namespace {

void Classify(TSqlStatement& s) {
    const TUdbTokenList& tokens = s.Tokens;
    const TUdbToken& first = tokens.front();
    s.Line = first.Line;
    s.Column = first.Column;
    if (first.IsKeyword("SELECT"))
        s.Kind = TSqlStatementKind::skSelect;
    else if (first.IsKeyword("INSERT"))
        s.Kind = TSqlStatementKind::skInsert;
    else if (first.IsKeyword("UPDATE"))
        s.Kind = TSqlStatementKind::skUpdate;
    else if (first.IsKeyword("DELETE"))
        s.Kind = TSqlStatementKind::skDelete;
    else if (first.IsKeyword("ALTER"))
        s.Kind = TSqlStatementKind::skAlterTable;
    else if (first.IsKeyword("CREATE") || first.IsKeyword("DROP")) {
        // CREATE/DROP TABLE or INDEX: the word after the options decides.
        const bool create = first.IsKeyword("CREATE");
        bool index = false;
        for (size_t i = 1; i < tokens.size() && i < 4; ++i) {
            if (tokens[i].IsKeyword("INDEX"))
                index = true;
            if (tokens[i].IsKeyword("TABLE") || tokens[i].IsKeyword("INDEX"))
                break;
        }
        s.Kind = create ? (index ? TSqlStatementKind::skCreateIndex : TSqlStatementKind::skCreateTable)
                        : (index ? TSqlStatementKind::skDropIndex : TSqlStatementKind::skDropTable);
    } else {
        FailAt(sql_msg::UnknownStatement, first);
    }
}

} // namespace

TUdbParserEngine::TUdbParserEngine(std::string_view text) : FText(text) {
    if (text.size() > kMaxStatementText)
        throw EUdbExprError(expr_msg::ExpressionTooLong, 1, 1, "", TPositionStyle::psStatement);
}

void TUdbParserEngine::Advance(size_t to) {
    for (; FPos < to; ++FPos)
        if (FText[FPos] == '\n') {
            ++FLine;
            FLineStart = FPos + 1;
        }
}

size_t TUdbParserEngine::FindStatementEnd() {
    size_t i = FPos;
    const size_t n = FText.size();
    while (i < n) {
        const char c = FText[i];
        if (c == ';')
            return i;
        if (c == '/' && i + 1 < n && FText[i + 1] == '/') {
            while (i < n && FText[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < n && FText[i + 1] == '*') {
            size_t end = FText.find("*/", i + 2);
            i = end == std::string_view::npos ? n : end + 2;
        } else if (c == '\'' || c == '"' || c == '`' || c == '#' || c == '[') {
            const char close = c == '[' ? ']' : c;
            ++i;
            while (i < n) {
                if (FText[i] == close) {
                    if ((close == '\'' || close == '"') && i + 1 < n && FText[i + 1] == close) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            if (i < n)
                ++i;
        } else {
            ++i;
        }
    }
    return n;
}

bool TUdbParserEngine::Next(TSqlStatement& statement) {
    while (!FWholeRest && FPos < FText.size()) {
        const size_t begin = FPos;
        const int line = FLine;
        const int column = static_cast<int>(begin - FLineStart) + 1;
        const size_t end = FindStatementEnd();
        std::vector<TUdbTokenList> sections =
            TUdbPreParser::StatementSections(FText.substr(begin, end - begin));
        bool clean = sections.size() <= 1;
        for (const auto& section : sections)
            for (const TUdbToken& t : section)
                clean = clean && !t.Is(TTokenKind::tkInvalid);
        if (!clean) {
            // The quick cut and the lexer disagree (an unterminated quote or
            // comment): the lexer reads the rest of the text as a whole.
            FWholeRest = true;
            FRest = TUdbPreParser::StatementSections(FText.substr(begin));
            for (auto& section : FRest)
                for (TUdbToken& t : section) {
                    if (t.Line == 1)
                        t.Column += column - 1;
                    t.Line += line - 1;
                    t.Position += static_cast<int>(begin);
                }
            break;
        }
        Advance(std::min(end + 1, FText.size()));
        if (sections.empty())
            continue;
        statement = TSqlStatement{};
        statement.Tokens = std::move(sections.front());
        for (TUdbToken& t : statement.Tokens) {
            if (t.Line == 1)
                t.Column += column - 1;
            t.Line += line - 1;
            t.Position += static_cast<int>(begin);
        }
        Classify(statement);
        return true;
    }
    if (FWholeRest && FRestIndex < FRest.size()) {
        statement = TSqlStatement{};
        statement.Tokens = std::move(FRest[FRestIndex++]);
        Classify(statement);
        return true;
    }
    return false;
}

std::vector<TSqlStatement> TUdbParserEngine::Split(std::string_view text) {
    TUdbParserEngine engine(text);
    std::vector<TSqlStatement> statements;
    TSqlStatement s;
    while (engine.Next(s))
        statements.push_back(std::move(s));
    if (statements.empty())
        throw EUdbExprError(sql_msg::StatementEmpty, 1, 1, "", TPositionStyle::psStatement);
    return statements;
}

// ---- shared -------------------------------------------------------------------------

TUdbStatementParser::TUdbStatementParser(const TSqlStatement& statement, std::string_view source)
    : TBaseParser(statement.Tokens, 0, TPositionStyle::psStatement), FStatement(statement), FSource(source) {}

std::string TUdbStatementParser::OriginalText(const TUdbToken& token) const {
    if (token.Kind == TTokenKind::tkKeyword && token.Position >= 1 &&
        static_cast<size_t>(token.Position - 1) + token.Text.size() <= FSource.size())
        return std::string(FSource.substr(static_cast<size_t>(token.Position - 1), token.Text.size()));
    return token.Text;
}

bool TUdbStatementParser::IsNameToken() const {
    return Current().Is(TTokenKind::tkName) || Current().Is(TTokenKind::tkKeyword);
}

std::string TUdbStatementParser::ParseTableName(const char* errorMessage) {
    const TUdbToken& t = Current();
    if (t.Is(TTokenKind::tkInvalid))
        Error(sql_msg::InvalidToken);
    std::string name;
    if (t.Is(TTokenKind::tkName) && t.Qualifier.empty())
        name = t.Text;
    else if (t.Is(TTokenKind::tkKeyword))
        name = OriginalText(t);
    else if (t.Is(TTokenKind::tkString) && t.Quote == '"')
        name = t.Text;
    else
        Error(errorMessage);
    if (name.empty())
        Error(errorMessage);
    if (name.size() > static_cast<size_t>(kMaxNameLength))
        Error(sql_msg::NameTooLong);
    Next();
    return name;
}

std::string TUdbStatementParser::ParseColumnName(const char* errorMessage) {
    const TUdbToken& t = Current();
    if (t.Is(TTokenKind::tkInvalid))
        Error(sql_msg::InvalidToken);
    if (!IsNameToken() || !t.Qualifier.empty() || t.Text.empty())
        Error(errorMessage);
    if (t.Text.size() > 255)
        Error(sql_msg::NameTooLong);
    std::string name = OriginalText(t);
    Next();
    return name;
}

void TUdbStatementParser::ExpectEnd(const char* message) {
    if (AtEnd())
        return;
    if (message)
        Error(message);
    const TUdbToken& t = Current();
    std::string rest;
    if (t.Position >= 1 && static_cast<size_t>(t.Position - 1) < FSource.size()) {
        const TUdbToken& last = Tokens().back(); // tkEnd: where the statement stops
        size_t from = static_cast<size_t>(t.Position - 1);
        size_t to = last.Position >= t.Position ? static_cast<size_t>(last.Position - 1) : FSource.size();
        rest = std::string(FSource.substr(from, std::min(to, FSource.size()) - from));
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\n' || rest.back() == '\r' ||
                                 rest.back() == '\t' || rest.back() == ';'))
            rest.pop_back();
    }
    Error(std::string(sql_msg::TokensBeyondEnd) + rest);
}

void TUdbStatementParser::MoveTo(size_t index) {
    while (Index() < index && !AtEnd())
        Next();
}

// ---- data types ---------------------------------------------------------------------

int TUdbDataTypeParser::ParseNumber(const char* errorMessage) {
    const TUdbToken& t = Current();
    if (!t.Is(TTokenKind::tkNumber))
        Error(errorMessage);
    int value = 0;
    auto [end, ec] = std::from_chars(t.Text.data(), t.Text.data() + t.Text.size(), value);
    if (ec != std::errc() || end != t.Text.data() + t.Text.size() || value < 0)
        Error(sql_msg::DatatypeInvalid);
    Next();
    return value;
}

TSqlColumnType TUdbDataTypeParser::ParseType() {
    const TUdbToken& t = Current();
    if (!IsNameToken())
        Error(sql_msg::UnknownDatatype);
    std::string word = t.Text;
    for (char& c : word)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    TSqlColumnType type;
    enum { None, Length, Precision, Blob } args = None;
    if (word == "CHAR" || word == "CHARACTER" || word == "VARCHAR") {
        type.DataType = ftString;
        type.Size = 1;
        args = Length;
    } else if (word == "INTEGER" || word == "INT") {
        type.DataType = ftInteger;
    } else if (word == "SMALLINT") {
        type.DataType = ftSmallint;
    } else if (word == "AUTOINC") {
        type.DataType = ftAutoInc;
    } else if (word == "FLOAT" || word == "NUMERIC" || word == "DECIMAL") {
        type.DataType = ftFloat;
        args = Precision;
    } else if (word == "MONEY") {
        type.DataType = ftCurrency;
    } else if (word == "BOOLEAN") {
        type.DataType = ftBoolean;
    } else if (word == "DATE") {
        type.DataType = ftDate;
    } else if (word == "TIME") {
        type.DataType = ftTime;
    } else if (word == "DATETIME" || word == "TIMESTAMP") {
        type.DataType = ftDateTime;
    } else if (word == "BLOB") {
        type.DataType = ftBlob;
        args = Blob;
    } else {
        Error(sql_msg::UnknownDatatype);
    }
    Next();
    if (args != None && Current().Is(TTokenKind::tkLParen)) {
        Next();
        const int first = ParseNumber(sql_msg::LengthNotSpecified);
        int second = -1;
        if (Current().Is(TTokenKind::tkComma)) {
            if (args == Length)
                Error(sql_msg::DatatypeInvalid);
            Next();
            second = ParseNumber(sql_msg::ScaleInvalid);
        }
        if (!Current().Is(TTokenKind::tkRParen))
            Error(sql_msg::MissingRightParen);
        Next();
        if (args == Length) {
            if (first < 1 || first > 255)
                Error(sql_msg::DatatypeInvalid);
            type.Size = first;
        } else if (args == Precision) {
            type.Size = first;
            type.Decimals = std::max(second, 0);
        } else {
            switch (second) {
            case 1:
                type.DataType = ftMemo;
                break;
            case 3:
                type.DataType = ftFmtMemo;
                break;
            case 5:
                type.DataType = ftGraphic;
                break;
            default:
                type.DataType = ftBlob;
            }
        }
    }
    if (IsKeyword("NOT") && Peek().IsKeyword("NULL")) {
        Next();
        Next();
        type.Required = true;
    }
    if (type.DataType != ftString && type.DataType != ftFloat)
        type.Size = 0;
    if (type.DataType == ftFloat)
        type.Size = 0; // precision and scale are not stored
    return type;
}

// ---- schema statements --------------------------------------------------------------

TSqlColumnDef TUdbSchemaManipulationParser::ParseColumnDef() {
    TSqlColumnDef column;
    column.Name = ParseColumnName(sql_msg::ColumnSpecMissing);
    column.Type = ParseType();
    return column;
}

TCreateTableStatement TUdbSchemaManipulationParser::ParseCreateTable() {
    TCreateTableStatement s;
    Next(); // CREATE
    s.Temporary = AcceptKeyword("TEMPORARY");
    if (!AcceptKeyword("TABLE"))
        Error(sql_msg::CreateInvalid);
    s.Temporary = AcceptKeyword("TEMPORARY") || s.Temporary;
    s.TableName = ParseTableName(sql_msg::CreateInvalid);
    if (!Current().Is(TTokenKind::tkLParen))
        Error(sql_msg::MissingLeftParen);
    Next();
    for (;;) {
        if (Current().Is(TTokenKind::tkRParen))
            break;
        if (AtEnd())
            Error(sql_msg::MissingRightParen);
        if (IsKeyword("PRIMARY") && Peek().IsKeyword("KEY")) {
            Next();
            Next();
            if (!Current().Is(TTokenKind::tkLParen))
                Error(sql_msg::MissingLeftParen);
            Next();
            for (;;) {
                s.PrimaryKey.push_back(ParseColumnName(sql_msg::ColumnSpecMissing));
                if (Current().Is(TTokenKind::tkComma)) {
                    Next();
                    continue;
                }
                break;
            }
            if (!Current().Is(TTokenKind::tkRParen))
                Error(sql_msg::MissingRightParen);
            Next();
        } else {
            if (static_cast<int>(s.Columns.size()) >= kMaxColumns)
                Error(sql_msg::CreateInvalid);
            s.Columns.push_back(ParseColumnDef());
        }
        if (Current().Is(TTokenKind::tkComma))
            Next();
    }
    Next(); // )
    if (s.Columns.empty())
        Error(sql_msg::ColumnSpecMissing);
    ExpectEnd();
    return s;
}

TAlterTableStatement TUdbSchemaManipulationParser::ParseAlterTable() {
    TAlterTableStatement s;
    Next(); // ALTER
    if (!AcceptKeyword("TABLE"))
        Error(sql_msg::AlterInvalid);
    s.Temporary = AcceptKeyword("TEMPORARY");
    s.TableName = ParseTableName(sql_msg::AlterInvalid);
    while (!AtEnd()) {
        if (s.Actions.size() >= static_cast<size_t>(kMaxColumns))
            Error(sql_msg::AlterInvalid);
        TAlterAction action;
        if (AcceptKeyword("ADD")) {
            AcceptKeyword("COLUMN");
            action.Kind = TAlterActionKind::Add;
            action.Column = ParseColumnName(sql_msg::ColumnSpecMissing);
            action.Type = ParseType();
        } else if (AcceptKeyword("DROP")) {
            AcceptKeyword("COLUMN");
            action.Kind = TAlterActionKind::Drop;
            action.Column = ParseColumnName(sql_msg::ColumnSpecMissing);
        } else if (AcceptKeyword("ALTER")) {
            // ALTER COLUMN x ... and ALTER x ... (a column may itself be called COLUMN only with the long
            // form)
            if (IsKeyword("COLUMN") && !(Peek().IsKeyword("TYPE") || Peek().IsKeyword("TO")))
                Next();
            action.Column = ParseColumnName(sql_msg::ColumnSpecMissing);
            if (AcceptKeyword("TYPE")) {
                action.Kind = TAlterActionKind::ChangeType;
                action.Type = ParseType();
            } else if (AcceptKeyword("TO")) {
                action.Kind = TAlterActionKind::Rename;
                action.NewName = ParseColumnName(sql_msg::ColumnSpecMissing);
            } else {
                Error(sql_msg::AlterInvalid);
            }
        } else {
            if (s.Actions.empty())
                Error(sql_msg::AlterInvalid);
            ExpectEnd(sql_msg::SchemaTerminated);
        }
        s.Actions.push_back(std::move(action));
        if (Current().Is(TTokenKind::tkComma))
            Next();
    }
    if (s.Actions.empty())
        Error(sql_msg::AlterInvalid);
    return s;
}

TDropTableStatement TUdbSchemaManipulationParser::ParseDropTable() {
    TDropTableStatement s;
    Next(); // DROP
    if (!AcceptKeyword("TABLE"))
        Error(sql_msg::DropInvalid);
    s.Temporary = AcceptKeyword("TEMPORARY");
    s.TableName = ParseTableName(sql_msg::DropInvalid);
    ExpectEnd(sql_msg::SchemaTerminated);
    return s;
}

TCreateIndexStatement TUdbSchemaManipulationParser::ParseCreateIndex() {
    TCreateIndexStatement s;
    Next(); // CREATE
    s.Unique = AcceptKeyword("UNIQUE");
    if (AcceptKeyword("DESC") || AcceptKeyword("DESCENDING"))
        s.Descending = true;
    else if (!AcceptKeyword("ASC"))
        AcceptKeyword("ASCENDING");
    if (!AcceptKeyword("INDEX"))
        Error(sql_msg::CreateInvalid);
    s.IndexName = ParseColumnName(sql_msg::CreateInvalid);
    if (!AcceptKeyword("ON"))
        Error(sql_msg::MissingOn);
    s.Temporary = AcceptKeyword("TEMPORARY");
    s.TableName = ParseTableName(sql_msg::CreateInvalid);
    if (!Current().Is(TTokenKind::tkLParen))
        Error(sql_msg::MissingLeftParen);
    Next();
    while (!Current().Is(TTokenKind::tkRParen)) {
        if (AtEnd())
            Error(sql_msg::MissingRightParen);
        if (s.Columns.size() >= static_cast<size_t>(kMaxColumns))
            Error(sql_msg::CreateInvalid);
        s.Columns.push_back(ParseColumnName(sql_msg::InvalidToken));
        if (Current().Is(TTokenKind::tkComma))
            Next();
        else if (!Current().Is(TTokenKind::tkRParen))
            Error(sql_msg::MissingRightParen);
    }
    Next();
    ExpectEnd(sql_msg::SchemaTerminated);
    return s;
}

TDropIndexStatement TUdbSchemaManipulationParser::ParseDropIndex() {
    TDropIndexStatement s;
    Next(); // DROP
    if (!AcceptKeyword("INDEX"))
        Error(sql_msg::DropInvalid);
    s.Temporary = AcceptKeyword("TEMPORARY");
    s.TableName = ParseTableName(sql_msg::DropInvalid);
    s.IndexName = ParseColumnName(sql_msg::DropInvalid);
    ExpectEnd(sql_msg::SchemaTerminated);
    return s;
}

// ---- INSERT -------------------------------------------------------------------------

std::string TUdbInsertParser::ParseTarget() {
    Next(); // INSERT
    if (!AcceptKeyword("INTO"))
        Error(sql_msg::InsertSyntax);
    return ParseTableName(sql_msg::InsertSyntax);
}

void TUdbInsertParser::ParseRest(const TExprFieldResolver& noFields, const TExprOptions& options) {
    if (Current().Is(TTokenKind::tkLParen)) {
        HasColumnList = true;
        Next();
        while (!Current().Is(TTokenKind::tkRParen)) {
            if (AtEnd())
                Error(sql_msg::MissingRightParen);
            if (Columns.size() >= static_cast<size_t>(kMaxColumns))
                Error(sql_msg::InsertSyntax);
            Columns.push_back(ParseColumnName(sql_msg::InsertSyntax));
            if (Current().Is(TTokenKind::tkComma))
                Next();
            else if (!Current().Is(TTokenKind::tkRParen))
                Error(sql_msg::MissingRightParen);
        }
        Next();
        if (Columns.empty())
            Error(sql_msg::NoInsertColumns);
    }
    if (IsKeyword("SELECT"))
        Error(sql_msg::NotByExecSql);
    if (!AcceptKeyword("VALUES"))
        Error(sql_msg::InsertSyntax);
    if (!Current().Is(TTokenKind::tkLParen))
        Error(sql_msg::MissingLeftParen);
    Next();
    for (;;) {
        if (Values.size() >= static_cast<size_t>(kMaxColumns))
            Error(sql_msg::InsertSyntax);
        TUdbExprParser parser(Tokens(), Index(), noFields, options, TPositionStyle::psStatement);
        auto node = parser.ParseValue();
        Values.push_back(std::make_unique<TUdbExpr>(std::move(node), options));
        MoveTo(parser.Index());
        if (Current().Is(TTokenKind::tkComma)) {
            Next();
            continue;
        }
        break;
    }
    if (!Current().Is(TTokenKind::tkRParen))
        Error(sql_msg::MissingRightParen);
    Next();
    ExpectEnd(sql_msg::InsertTerminated);
}

// ---- UPDATE and DELETE --------------------------------------------------------------

namespace {

std::unique_ptr<TUdbExpr> ParseWhere(const TUdbTokenList& tokens, size_t start,
                                     const TExprFieldResolver& fields, const TExprOptions& options,
                                     size_t& end) {
    TUdbExprParser parser(tokens, start, fields, options, TPositionStyle::psStatement);
    const TUdbToken& first = tokens[start];
    if (first.Is(TTokenKind::tkEnd))
        FailAt(expr_msg::ExpressionEmpty, first);
    auto node = parser.ParseCondition();
    if (node->DataType != ftBoolean && node->DataType != ftUnknown)
        FailAt(expr_msg::TypesDoNotMatch, first);
    end = parser.Index();
    return std::make_unique<TUdbExpr>(std::move(node), options);
}

} // namespace

std::string TUdbUpdateParser::ParseTarget() {
    Next(); // UPDATE
    return ParseTableName(sql_msg::UpdateSyntax);
}

void TUdbUpdateParser::ParseRest(const TExprFieldResolver& fields, const TExprOptions& options) {
    if (AcceptKeyword("AS"))
        Alias = ParseColumnName(sql_msg::UpdateSyntax);
    else if (Current().Is(TTokenKind::tkName))
        Alias = ParseColumnName(sql_msg::UpdateSyntax);
    if (!AcceptKeyword("SET"))
        Error(sql_msg::UpdateSyntax);
    for (;;) {
        if (Assignments.size() >= static_cast<size_t>(kMaxColumns))
            Error(sql_msg::UpdateSyntax);
        const TUdbToken at = Current();
        if (!IsNameToken())
            Error(sql_msg::UpdateMissingColumn);
        std::string column = OriginalText(at);
        if (!at.Qualifier.empty() && !(SameName(at.Qualifier, Alias)))
            Error(sql_msg::TableOrFieldNotFound);
        Next();
        if (!fields.FindField("", column))
            ErrorAt(sql_msg::TableOrFieldNotFound, at);
        if (!(Current().Is(TTokenKind::tkRelOp) && Current().Text == "="))
            Error(sql_msg::MissingAssignment);
        Next();
        TUdbExprParser parser(Tokens(), Index(), fields, options, TPositionStyle::psStatement);
        auto node = parser.ParseValue();
        Assignments.emplace_back(column, std::make_unique<TUdbExpr>(std::move(node), options));
        MoveTo(parser.Index());
        if (Current().Is(TTokenKind::tkComma)) {
            Next();
            continue;
        }
        break;
    }
    if (AcceptKeyword("WHERE")) {
        size_t end = 0;
        Where = ParseWhere(Tokens(), Index(), fields, options, end);
        MoveTo(end);
    }
    ExpectEnd(sql_msg::SchemaTerminated);
}

std::string TUdbDeleteParser::ParseTarget() {
    Next(); // DELETE
    if (!AcceptKeyword("FROM"))
        Error(sql_msg::DeleteSyntax);
    return ParseTableName(sql_msg::DeleteSyntax);
}

void TUdbDeleteParser::ParseRest(const TExprFieldResolver& fields, const TExprOptions& options) {
    if (Current().Is(TTokenKind::tkName))
        Alias = ParseColumnName(sql_msg::DeleteSyntax);
    if (AcceptKeyword("WHERE")) {
        size_t end = 0;
        Where = ParseWhere(Tokens(), Index(), fields, options, end);
        MoveTo(end);
    }
    ExpectEnd(sql_msg::DeleteTerminated);
}

} // namespace udb
