#include "udbSqlParser.h"

#include "udbExprParser.h"
#include "udbInternalFields.h"
#include "udbPreParser.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>

namespace udb {

namespace {

constexpr size_t kMaxStatementText = 16u << 20; // longest SQL text accepted
// Caps the columns, actions, values, assignments, aggregates, group keys and order keys of one
// statement. Going past it is a syntax error of the statement being parsed.
constexpr int kMaxColumns = 1024;               // far above the table limit, so the engine reports it

// Throws a statement-positioned error at a token's line and column. Used where no parser object is
// at hand.
[[noreturn]] void FailAt(const char* message, const TUdbToken& token) {
    throw EUdbExprError(message, token.Line, token.Column, token.Text, TPositionStyle::psStatement);
}

} // namespace

bool IsSchemaStatement(TSqlStatementKind kind) {
    return kind == TSqlStatementKind::skCreateTable || kind == TSqlStatementKind::skAlterTable ||
           kind == TSqlStatementKind::skDropTable || kind == TSqlStatementKind::skCreateIndex ||
           kind == TSqlStatementKind::skDropIndex;
}

// SQL statements allow arithmetic, :params and CASE, use SQL null semantics, and take the caller's
// sort order.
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

// Sets the statement's position from its first token and its kind from its first keyword. It reads
// tokens.front(), so the list must hold at least one token. An unknown first word throws
// UnknownStatement at that token.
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
        // Only tokens 1 to 3 are looked at, which is enough for CREATE UNIQUE DESC INDEX, and the
        // scan stops at the first TABLE or INDEX. For example, CREATE TEMPORARY TABLE stops at
        // TABLE with index false and gives skCreateTable. A statement with neither word counts as
        // a table statement.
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

// Moves FPos forward and counts newlines, so FLine and FLineStart stay in step with it. The column
// of FPos is FPos - FLineStart + 1.
void TUdbParserEngine::Advance(size_t to) {
    for (; FPos < to; ++FPos)
        if (FText[FPos] == '\n') {
            ++FLine;
            FLineStart = FPos + 1;
        }
}

// Finds the next top-level ';' from FPos without tokenizing. Line comments, block comments and
// quoted runs are skipped, so a ';' inside them does not end the statement. Returns the text
// length when there is no ';', so the rest of the text becomes one statement.
size_t TUdbParserEngine::FindStatementEnd() {
    size_t i = FPos;
    const size_t n = FText.size();
    while (i < n) {
        const char c = FText[i];
        if (c == ';')
            return i;
        // A line comment runs up to the newline, and the loop then scans the newline normally.
        if (c == '/' && i + 1 < n && FText[i + 1] == '/') {
            while (i < n && FText[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < n && FText[i + 1] == '*') {
            // An unterminated block comment takes in the rest of the text.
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
            // Steps past the closing character; at the end of the text there is nothing left to
            // step over.
            if (i < n)
                ++i;
        } else {
            ++i;
        }
    }
    return n;
}

// Returns one statement per call and false when the text is used up. Each piece is lexed on its
// own, so its tokens carry positions relative to the piece; their lines, the first line's columns
// and Position are shifted to the whole text. Empty pieces, such as the one between ';;', are
// skipped.
bool TUdbParserEngine::Next(TSqlStatement& statement) {
    while (!FWholeRest && FPos < FText.size()) {
        const size_t begin = FPos;
        const int line = FLine;
        // The 1-based column where the piece starts. For example, in 'A; B' the second piece
        // starts at index 2, which is column 3. B is lexed at column 2 of ' B' and becomes 2 + 3 -
        // 1 = 4.
        const int column = static_cast<int>(begin - FLineStart) + 1;
        const size_t end = FindStatementEnd();
        std::vector<TUdbTokenList> sections =
            TUdbPreParser::StatementSections(FText.substr(begin, end - begin));
        // A piece is clean when the lexer finds at most one statement in it and no invalid token.
        // More than one section means the quick scan and the lexer cut the text differently.
        bool clean = sections.size() <= 1;
        for (const auto& section : sections)
            for (const TUdbToken& t : section)
                clean = clean && !t.Is(TTokenKind::tkInvalid);
        if (!clean) {
            // The quick cut and the lexer disagree (an unterminated quote or
            // comment): the lexer reads the rest of the text as a whole.
            FWholeRest = true;
            // The lexer's sections of the whole remaining text are shifted to text positions in
            // the same way. Later calls hand them out one at a time.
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
        // Moves past the piece and its ';' (kept within the text's length) before the piece is
        // handed out, so the next call starts after it.
        Advance(std::min(end + 1, FText.size()));
        if (sections.empty())
            continue;
        statement = TSqlStatement{};
        // Only the first section is used; a clean piece has at most one.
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
    // After the fallback, the remaining sections come out in order, and FRestIndex moves past each
    // one.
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

// For a keyword token, the spelling is read from the source at its 1-based Position, for the
// length of the token text. Other tokens, and positions outside the source, give the token text.
std::string TUdbStatementParser::OriginalText(const TUdbToken& token) const {
    if (token.Kind == TTokenKind::tkKeyword && token.Position >= 1 &&
        static_cast<size_t>(token.Position - 1) + token.Text.size() <= FSource.size())
        return std::string(FSource.substr(static_cast<size_t>(token.Position - 1), token.Text.size()));
    return token.Text;
}

// Keywords count as names here, so a column may be called DATE, for example.
bool TUdbStatementParser::IsNameToken() const {
    return Current().Is(TTokenKind::tkName) || Current().Is(TTokenKind::tkKeyword);
}

// A table name may be an unqualified name, a keyword, or a double-quoted string. It must not be
// empty and must fit kMaxNameLength before the parser moves past it.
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

// A column name is an unqualified name or keyword of at most 255 characters. Unlike a table name,
// it cannot be a double-quoted string.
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

// Returns quietly at the statement's end. With a message, any further token raises that message.
// Without one, the error quotes the leftover text from the current token up to the tkEnd token,
// with trailing blanks and ';' trimmed. For example, 'CREATE TABLE T (A INT) extra;' reports
// TokensBeyondEnd followed by 'extra'.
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

// Brings this parser up to a token index that another parser reached over the same tokens,
// stopping early at the statement's end.
void TUdbStatementParser::MoveTo(size_t index) {
    while (Index() < index && !AtEnd())
        Next();
}

// ---- data types ---------------------------------------------------------------------

int TUdbDataTypeParser::ParseNumber(const char* errorMessage) {
    // Reads a non-negative decimal integer that must fill the whole token. A fraction such as
    // '1.5' or a value beyond int range gives DatatypeInvalid. A token that is not a number gives
    // the caller's message.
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

// Reads a type name without regard to case, then its optional arguments and NOT NULL. For example,
// VARCHAR(40) NOT NULL gives ftString, size 40, required. CHAR without arguments has size 1.
TSqlColumnType TUdbDataTypeParser::ParseType() {
    const TUdbToken& t = Current();
    if (!IsNameToken())
        Error(sql_msg::UnknownDatatype);
    std::string word = t.Text;
    for (char& c : word)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    TSqlColumnType type;
    // The arguments a type accepts: one length, a precision with an optional scale, or for BLOB a
    // number with an optional subtype.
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
    // Arguments are optional for each type that takes them. For a type that takes none, a '(' is
    // left for the caller to reject.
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
        // A length must be between 1 and 255; a comma form such as CHAR(10,2) has already been
        // refused above.
        if (args == Length) {
            if (first < 1 || first > 255)
                Error(sql_msg::DatatypeInvalid);
            type.Size = first;
        } else if (args == Precision) {
            type.Size = first;
            type.Decimals = std::max(second, 0);
        } else {
            // The second BLOB argument picks the subtype: BLOB(10,1) gives ftMemo, 3 gives
            // ftFmtMemo and 5 gives ftGraphic. Without it, or with another number, the type stays
            // ftBlob, and the first number is not kept.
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
    // NOT NULL needs both words; a NOT on its own is left for the caller.
    if (IsKeyword("NOT") && Peek().IsKeyword("NULL")) {
        Next();
        Next();
        type.Required = true;
    }
    // After these two steps only ftString keeps a Size. FLOAT(10,2) ends with Size 0, while
    // Decimals stays 2.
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

// Parses CREATE [TEMPORARY] TABLE [TEMPORARY] name (items), so TEMPORARY may come before or after
// TABLE. Items are column definitions or PRIMARY KEY (columns). A comma between items is consumed
// when present but is not required. At least one column must be defined.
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
        // PRIMARY is taken as a key only when KEY follows, so 'PRIMARY INT' still parses as a
        // column definition. Several PRIMARY KEY items add to one list.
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
    // Consumes the ')' found at the top of the loop, which is the only way out of the loop without
    // an error.
    Next(); // )
    if (s.Columns.empty())
        Error(sql_msg::ColumnSpecMissing);
    ExpectEnd();
    return s;
}

// ALTER TABLE [TEMPORARY] name, then actions with optional commas between them: ADD [COLUMN] name
// type, DROP [COLUMN] name, ALTER [COLUMN] name TYPE type, or ALTER [COLUMN] name TO newname.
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
            // TYPE changes the column's type and TO renames it. Anything else after the name is
            // AlterInvalid.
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

// DROP TABLE [TEMPORARY] name, with nothing after the name.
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

// CREATE [UNIQUE] [ASC|ASCENDING|DESC|DESCENDING] INDEX name ON [TEMPORARY] table (columns). The
// index name follows the rules for column names.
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
    // Column names must be separated by commas. A name followed by anything other than ',' or ')'
    // raises MissingRightParen.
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

// DROP INDEX [TEMPORARY] table indexname; the table name comes before the index name.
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
    // Reads INSERT INTO name and returns the table name; ParseRest continues from the token after
    // it.
    Next(); // INSERT
    if (!AcceptKeyword("INTO"))
        Error(sql_msg::InsertSyntax);
    return ParseTableName(sql_msg::InsertSyntax);
}

// Reads an optional column list, then either a SELECT, which is only located, or VALUES
// (expressions). Each VALUES item is parsed by its own TUdbExprParser, from the current index and
// against the noFields resolver. MoveTo then catches this parser up to where the expression ended.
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
        // '()' is refused: a written column list must name at least one column.
        if (Columns.empty())
            Error(sql_msg::NoInsertColumns);
    }
    // For INSERT ... SELECT, the SELECT's tokens are left unread. SelectStart holds the index of
    // the SELECT keyword, and no end check is done here.
    if (IsKeyword("SELECT")) {
        HasSelect = true;
        SelectStart = Index();
        return;
    }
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

// Parses a WHERE condition from token index start and requires a boolean or untyped result. `end`
// receives the index after the condition, for the caller's MoveTo. An empty WHERE fails with
// ExpressionEmpty. 'WHERE A + 1' fails with TypesDoNotMatch at its first token.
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

// Reads UPDATE name and returns the table name.
std::string TUdbUpdateParser::ParseTarget() {
    Next(); // UPDATE
    return ParseTableName(sql_msg::UpdateSyntax);
}

// Reads an optional alias (after AS, or a bare unqualified name), then SET column = value pairs
// separated by commas, an optional WHERE, and the end. A column may be qualified only by the alias
// and must exist in `fields`. The values are parsed against the same fields, so they may refer to
// the row.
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
        // The token is copied so that ErrorAt can still point at the column after Next has moved
        // on.
        const TUdbToken at = Current();
        if (!IsNameToken())
            Error(sql_msg::UpdateMissingColumn);
        std::string column = OriginalText(at);
        if (!at.Qualifier.empty() && !(SameName(at.Qualifier, Alias)))
            Error(sql_msg::TableOrFieldNotFound);
        Next();
        if (!fields.FindField("", column))
            ErrorAt(sql_msg::TableOrFieldNotFound, at);
        // The '=' arrives as a relational-operator token. Any other token there raises
        // MissingAssignment.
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

// Reads DELETE FROM name and returns the table name.
std::string TUdbDeleteParser::ParseTarget() {
    Next(); // DELETE
    if (!AcceptKeyword("FROM"))
        Error(sql_msg::DeleteSyntax);
    return ParseTableName(sql_msg::DeleteSyntax);
}

// Reads an optional bare alias (there is no AS form here), an optional WHERE, and then the end.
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

// ---- SELECT -------------------------------------------------------------------------

namespace {

// Indexed by TAggregateFunc. IsAggregateCall casts a position in this list to the enum, and
// ParseItems maps the enum back to a name, so the order here must match the enum's.
const char* const kAggregateNames[] = {"COUNT", "SUM", "AVG", "MIN", "MAX"};

// An aggregate call is an unqualified name from the list above, compared with SameName, followed
// directly by '('. A COUNT without parentheses stays an ordinary name.
bool IsAggregateCall(const TUdbToken& name, const TUdbToken& next, TAggregateFunc& func) {
    if (!name.Is(TTokenKind::tkName) || !name.Qualifier.empty() || !next.Is(TTokenKind::tkLParen))
        return false;
    for (size_t i = 0; i < std::size(kAggregateNames); ++i)
        if (SameName(name.Text, kAggregateNames[i])) {
            func = static_cast<TAggregateFunc>(i);
            return true;
        }
    return false;
}

// The table's fields, and the aggregates of the statement as the fields
// numbered after them. An aggregate's stand-in token carries the marker and
// its number as qualifier; the marker never occurs in the statement's text,
// so no name written by the user can be taken for one.
class TSelectResolver : public TExprFieldResolver {
public:
    TSelectResolver(const TExprFieldResolver& fields, int fieldCount, const std::string& marker,
                    const std::vector<TSelectAggregate>& aggregates)
        : FFields(fields), FFieldCount(fieldCount), FMarker(marker), FAggregates(aggregates) {}

    // A table part made of the marker followed only by digits names aggregate i. For example, with
    // 5 table fields, the marker followed by '1' resolves to field number 6, with that aggregate's
    // type and size. Bad digits or an index out of range give not found. Any other lookup goes to
    // the table's fields.
    std::optional<TExprFieldInfo> FindField(std::string_view table, std::string_view name) const override {
        if (!FMarker.empty() && table.size() > FMarker.size() && table.substr(0, FMarker.size()) == FMarker) {
            size_t i = 0;
            std::string_view digits = table.substr(FMarker.size());
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), i);
            if (ec != std::errc() || end != digits.data() + digits.size() || i >= FAggregates.size())
                return {};
            const TSelectAggregate& a = FAggregates[i];
            return TExprFieldInfo{FFieldCount + static_cast<int>(i), a.DataType, a.Size};
        }
        return FFields.FindField(table, name);
    }

private:
    // These are references: the resolver must not outlive the fields, marker and aggregate list it
    // was built on. It also sees aggregates added after it was built.
    const TExprFieldResolver& FFields;
    int FFieldCount;
    const std::string& FMarker;
    const std::vector<TSelectAggregate>& FAggregates;
};

// A statement parser over one clause's own token list.
class TClauseParser : public TUdbStatementParser {
public:
    using TBaseParser::AcceptKeyword;
    using TBaseParser::AtEnd;
    using TBaseParser::Current;
    using TBaseParser::Error;
    using TBaseParser::ErrorAt;
    using TBaseParser::IsKeyword;
    using TBaseParser::Next;
    using TBaseParser::Peek;
    using TUdbStatementParser::MoveTo;
    using TUdbStatementParser::OriginalText;
    using TUdbStatementParser::TUdbStatementParser;
};

// The direction words that may end an ORDER BY key.
bool IsDirectionKeyword(const TUdbToken& t) {
    return t.IsKeyword("ASC") || t.IsKeyword("ASCENDING") || t.IsKeyword("DESC") || t.IsKeyword("DESCENDING");
}

} // namespace

// Starts reading at token index `start` instead of at the first token.
TUdbSelectParser::TUdbSelectParser(const TSqlStatement& statement, std::string_view source, size_t start)
    : TUdbStatementParser(statement, source) {
    MoveTo(start);
}

// Returns the index of the first of `keywords` found at parenthesis depth 0 from `from`, or the
// index of tkEnd if that comes first. A keyword is compared with the token text as is. A stray ')'
// does not push the depth below 0.
size_t TUdbSelectParser::FindClauseEnd(size_t from, std::initializer_list<std::string_view> keywords) const {
    const TUdbTokenList& tokens = Tokens();
    int depth = 0;
    for (size_t i = from; i < tokens.size(); ++i) {
        const TUdbToken& t = tokens[i];
        if (t.Is(TTokenKind::tkEnd))
            return i;
        if (t.Is(TTokenKind::tkLParen)) {
            ++depth;
        } else if (t.Is(TTokenKind::tkRParen)) {
            if (depth > 0)
                --depth;
        } else if (depth == 0 && t.Is(TTokenKind::tkKeyword)) {
            for (std::string_view k : keywords)
                if (t.Text == k)
                    return i;
        }
    }
    return tokens.size() - 1;
}

// Reads SELECT [DISTINCT|ALL] list FROM table [[AS] alias], but only locates the list. The list's
// tokens, up to the top-level FROM, are parsed by ParseRest once the fields are known. 'SELECT
// FROM T' fails with SelectSyntax at FROM, and 'SELECT A' fails with MissingFrom at the end.
std::string TUdbSelectParser::ParseTarget() {
    if (!AcceptKeyword("SELECT"))
        Error(sql_msg::SelectSyntax);
    if (AcceptKeyword("DISTINCT"))
        Distinct = true;
    else
        AcceptKeyword("ALL");
    FListStart = Index();
    FFromIndex = FindClauseEnd(FListStart, {"FROM"});
    const TUdbToken& from = Tokens()[FFromIndex];
    if (!from.IsKeyword("FROM"))
        ErrorAt(sql_msg::MissingFrom, from);
    if (FFromIndex == FListStart)
        ErrorAt(sql_msg::SelectSyntax, from);
    MoveTo(FFromIndex);
    Next(); // FROM
    // 'FROM (SELECT ...' is refused with SubqueriesNotSupported.
    if (Current().Is(TTokenKind::tkLParen) && Peek().IsKeyword("SELECT"))
        Error(expr_msg::SubqueriesNotSupported);
    TableName = ParseTableName(sql_msg::SelectSyntax);
    if (AcceptKeyword("AS"))
        Alias = ParseColumnName(sql_msg::SelectSyntax);
    else if (Current().Is(TTokenKind::tkName) && Current().Qualifier.empty())
        Alias = ParseColumnName(sql_msg::SelectSyntax);
    // A second table, given by a comma or by any join word, is refused. FRestIndex marks where
    // WHERE, GROUP BY and the later clauses begin.
    if (Current().Is(TTokenKind::tkComma) || IsKeyword("JOIN") || IsKeyword("INNER") || IsKeyword("LEFT") ||
        IsKeyword("RIGHT") || IsKeyword("FULL") || IsKeyword("OUTER") || IsKeyword("CROSS") ||
        IsKeyword("NATURAL"))
        Error(sql_msg::JoinsNotSupported);
    FRestIndex = Index();
    return TableName;
}

TSqlStatement TUdbSelectParser::Clause(size_t from, size_t to, const TExprOptions& options) {
    const TUdbTokenList& tokens = Tokens();
    TSqlStatement clause;
    clause.Kind = FStatement.Kind;
    clause.Line = FStatement.Line;
    clause.Column = FStatement.Column;
    auto endToken = [](const TUdbToken& at) {
        TUdbToken end = at;
        end.Kind = TTokenKind::tkEnd;
        end.Text.clear();
        end.Qualifier.clear();
        return end;
    };
    for (size_t i = from; i < to; ++i) {
        TAggregateFunc func;
        if (!IsAggregateCall(tokens[i], tokens[i + 1], func)) {
            clause.Tokens.push_back(tokens[i]);
            continue;
        }
        // The call's closing parenthesis.
        size_t close = i + 1;
        // depth becomes 1 at the call's own '(' and the loop stops when it falls back to 0. If
        // there is no match before `to`, MissingRightParen is raised at tokens[to].
        for (int depth = 0; close < to; ++close) {
            if (tokens[close].Is(TTokenKind::tkLParen))
                ++depth;
            else if (tokens[close].Is(TTokenKind::tkRParen) && --depth == 0)
                break;
        }
        if (close >= to)
            ErrorAt(sql_msg::MissingRightParen, tokens[to]);
        if (Aggregates.size() >= static_cast<size_t>(kMaxColumns))
            ErrorAt(sql_msg::SelectSyntax, tokens[i]);
        // The argument tokens between the parentheses, closed by their own end token so the
        // expression parser stops there.
        TUdbTokenList arg(tokens.begin() + static_cast<long>(i) + 2,
                          tokens.begin() + static_cast<long>(close));
        arg.push_back(endToken(tokens[close]));
        // An aggregate inside an aggregate's argument is refused: SUM(COUNT(A)) fails with
        // NestedAggregate at COUNT.
        for (size_t k = 0; k + 1 < arg.size(); ++k) {
            TAggregateFunc inner;
            if (IsAggregateCall(arg[k], arg[k + 1], inner))
                ErrorAt(sql_msg::NestedAggregate, arg[k]);
        }
        TSelectAggregate aggregate;
        aggregate.Func = func;
        size_t k = 0;
        // Only COUNT accepts '*' as its whole argument, giving an integer. SUM(*) fails with
        // InvalidToken at the '*'.
        if (arg[0].Is(TTokenKind::tkOperator) && arg[0].Text == "*" && arg[1].Is(TTokenKind::tkEnd)) {
            if (func != TAggregateFunc::Count)
                ErrorAt(sql_msg::InvalidToken, arg[0]);
            aggregate.Star = true;
            aggregate.DataType = ftInteger;
        } else {
            // A leading DISTINCT sets the flag and a leading ALL is skipped; the expression starts
            // after either word.
            if (arg[0].IsKeyword("DISTINCT")) {
                aggregate.Distinct = true;
                k = 1;
            } else if (arg[0].IsKeyword("ALL")) {
                k = 1;
            }
            const TUdbToken argAt = arg[k];
            if (argAt.Is(TTokenKind::tkEnd))
                ErrorAt(expr_msg::ExpressionEmpty, argAt);
            // The argument is parsed against the table's fields only, and the whole argument must
            // be a single value.
            TUdbExprParser parser(arg, k, *FFields, options, TPositionStyle::psStatement);
            auto node = parser.ParseValue();
            if (!arg[parser.Index()].Is(TTokenKind::tkEnd))
                ErrorAt(sql_msg::MissingRightParen, arg[parser.Index()]);
            const TFieldType type = node->DataType;
            // COUNT gives an integer. SUM gives an integer for an integer type, currency for
            // currency, and a float for other numbers or an untyped argument. AVG always gives a
            // float. MIN and MAX keep the argument's type and size. For example, over a SMALLINT
            // Qty, SUM(Qty) is ftInteger and AVG(Qty) is ftFloat.
            switch (func) {
            case TAggregateFunc::Count:
                if (type != ftUnknown && !IsComparableType(type))
                    ErrorAt(expr_msg::FieldTypeNotAllowed, argAt);
                aggregate.DataType = ftInteger;
                break;
            case TAggregateFunc::Sum:
            case TAggregateFunc::Avg:
                if (type != ftUnknown && !IsNumericType(type))
                    ErrorAt(expr_msg::TypesDoNotMatch, argAt);
                if (func == TAggregateFunc::Avg || type == ftUnknown)
                    aggregate.DataType = ftFloat;
                else if (IsIntegerType(type))
                    aggregate.DataType = ftInteger;
                else
                    aggregate.DataType = type == ftCurrency ? ftCurrency : ftFloat;
                break;
            case TAggregateFunc::Min:
            case TAggregateFunc::Max:
                if (type != ftUnknown && !IsComparableType(type))
                    ErrorAt(expr_msg::FieldTypeNotAllowed, argAt);
                aggregate.DataType = type;
                aggregate.Size = node->Size;
                break;
            }
            aggregate.Arg = std::make_unique<TUdbExpr>(std::move(node), options);
        }
        TUdbToken standIn = tokens[i];
        standIn.Qualifier = FMarker + std::to_string(Aggregates.size());
        clause.Tokens.push_back(std::move(standIn));
        Aggregates.push_back(std::move(aggregate));
        // Continues after the ')' so the argument's tokens are not copied into the clause.
        i = close;
    }
    clause.Tokens.push_back(endToken(tokens[to]));
    return clause;
}

// Parses everything after the table name, given the table's field resolver and its field names in
// field-number order. The select list is parsed first, so its aggregates get the lowest numbers.
// WHERE, GROUP BY, HAVING and ORDER BY follow in that fixed order, and the grouping rules are
// checked last.
void TUdbSelectParser::ParseRest(const TExprFieldResolver& fields, const std::vector<std::string>& fieldNames,
                                 const TExprOptions& options) {
    FFields = &fields;
    FFieldNames = &fieldNames;
    // One \x01 more than the longest run of them in the text.
    size_t longest = 0;
    for (size_t i = 0, run = 0; i < FSource.size(); ++i) {
        run = FSource[i] == '\x01' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    // For example, a text that contains a run of two \x01 gets a marker of three.
    FMarker.assign(longest + 1, '\x01');

    // The list's clause ends at FROM. FFields and FFieldNames must be set before this, because
    // Clause and ParseItems read them.
    TSqlStatement list = Clause(FListStart, FFromIndex, options);
    ParseItems(list, options);

    MoveTo(FRestIndex);
    // WHERE is parsed on the statement's own tokens, without the aggregate rewrite, against the
    // table's fields only.
    if (AcceptKeyword("WHERE")) {
        size_t end = 0;
        Where = ParseWhere(Tokens(), Index(), fields, options, end);
        MoveTo(end);
    }
    if (AcceptKeyword("GROUP")) {
        if (!AcceptKeyword("BY"))
            Error(sql_msg::MissingBy);
        // Each GROUP BY key is a single field name, qualified or not, of a comparable type. Keys
        // are stored as field numbers in the order written.
        for (;;) {
            const TUdbToken at = Current();
            if (at.Is(TTokenKind::tkInvalid))
                Error(sql_msg::InvalidToken);
            if (!IsNameToken() || GroupBy.size() >= static_cast<size_t>(kMaxColumns))
                Error(sql_msg::SelectSyntax);
            auto field = fields.FindField(at.Qualifier, at.Text);
            if (!field)
                Error(at.Qualifier.empty() ? expr_msg::FieldNotFound : expr_msg::TableOrFieldNotFound);
            if (!IsComparableType(field->DataType))
                Error(expr_msg::FieldTypeNotAllowed);
            GroupBy.push_back(field->FieldNo);
            Next();
            if (!Current().Is(TTokenKind::tkComma))
                break;
            Next();
        }
    }
    const int fieldCount = static_cast<int>(fieldNames.size());
    // Although built here, this resolver still sees aggregates that HAVING adds below, because it
    // holds the list by reference.
    TSelectResolver resolver(fields, fieldCount, FMarker, Aggregates);
    // HAVING runs to a top-level ORDER or UNION and goes through Clause, so it may use aggregates,
    // including ones that are not in the select list.
    if (AcceptKeyword("HAVING")) {
        const size_t end = FindClauseEnd(Index(), {"ORDER", "UNION"});
        TSqlStatement clause = Clause(Index(), end, options);
        const TUdbToken& first = clause.Tokens.front();
        if (first.Is(TTokenKind::tkEnd))
            ErrorAt(expr_msg::ExpressionEmpty, first);
        TUdbExprParser parser(clause.Tokens, 0, resolver, options, TPositionStyle::psStatement);
        auto node = parser.ParseCondition();
        if (node->DataType != ftBoolean && node->DataType != ftUnknown)
            ErrorAt(expr_msg::TypesDoNotMatch, first);
        if (!clause.Tokens[parser.Index()].Is(TTokenKind::tkEnd))
            ErrorAt(sql_msg::SelectTerminated, clause.Tokens[parser.Index()]);
        Having = std::make_unique<TUdbExpr>(std::move(node), options);
        MoveTo(end);
    }
    // ORDER BY runs to a top-level UNION, and its aggregates are rewritten in the same way.
    if (AcceptKeyword("ORDER")) {
        if (!AcceptKeyword("BY"))
            Error(sql_msg::MissingBy);
        const size_t end = FindClauseEnd(Index(), {"UNION"});
        TSqlStatement clause = Clause(Index(), end, options);
        ParseOrderBy(clause, options);
        MoveTo(end);
    }
    if (IsKeyword("UNION"))
        Error(sql_msg::UnionNotSupported);
    ExpectEnd(sql_msg::SelectTerminated);

    // A query is grouped when it has a GROUP BY, a HAVING or any aggregate. For example, SELECT
    // COUNT(*) FROM T is grouped although it has no GROUP BY.
    Grouped = !GroupBy.empty() || Having || !Aggregates.empty();
    if (Grouped) {
        // Outside the aggregates, only the grouped fields have one value per group.
        for (const TSelectColumn& column : Columns) {
            if (column.Expr) {
                CheckGrouping(column.Expr->Root());
            } else if (std::find(GroupBy.begin(), GroupBy.end(), column.FieldNo) == GroupBy.end()) {
                for (const TUdbToken& t : Tokens())
                    if (t.Position == column.Position)
                        ErrorAt(sql_msg::NotGrouped, t);
                Error(sql_msg::NotGrouped);
            }
        }
        if (Having)
            CheckGrouping(Having->Root());
        for (const TSelectOrder& order : OrderBy)
            if (order.Expr)
                CheckGrouping(order.Expr->Root());
    }
}

void TUdbSelectParser::CheckGrouping(const TUdbExprNode& node) const {
    if (node.Kind == TExprNodeKind::nkField && node.FieldNo >= 0 &&
        node.FieldNo < static_cast<int>(FFieldNames->size()) &&
        std::find(GroupBy.begin(), GroupBy.end(), node.FieldNo) == GroupBy.end()) {
        for (const TUdbToken& t : Tokens())
            if (t.Position == node.Position)
                ErrorAt(sql_msg::NotGrouped, t);
        Error(sql_msg::NotGrouped);
    }
    for (const auto& child : node.Children)
        CheckGrouping(*child);
}

// Parses the rewritten select list into Columns. '*' and 'T.*' expand to every table field;
// anything else is an expression with an optional [AS] alias. Afterwards, unnamed expressions get
// EXPR names and repeated names get suffixes.
void TUdbSelectParser::ParseItems(const TSqlStatement& clause, const TExprOptions& options) {
    const std::vector<std::string>& names = *FFieldNames;
    const int fieldCount = static_cast<int>(names.size());
    TSelectResolver resolver(*FFields, fieldCount, FMarker, Aggregates);
    TClauseParser p(clause, FSource);
    std::vector<bool> unnamed;
    auto allFields = [&](const TUdbToken& at) {
        for (int i = 0; i < fieldCount; ++i) {
            TSelectColumn column;
            column.Name = names[static_cast<size_t>(i)];
            column.FieldNo = i;
            column.Position = at.Position;
            if (auto info = FFields->FindField("", column.Name)) {
                column.DataType = info->DataType;
                column.Size = info->Size;
            }
            Columns.push_back(std::move(column));
            unnamed.push_back(false);
        }
    };
    auto isStar = [](const TUdbToken& t) { return t.Is(TTokenKind::tkOperator) && t.Text == "*"; };
    for (;;) {
        if (Columns.size() >= static_cast<size_t>(kMaxColumns))
            p.Error(sql_msg::SelectSyntax);
        const TUdbToken at = p.Current();
        if (at.Is(TTokenKind::tkInvalid))
            p.Error(sql_msg::InvalidToken);
        if (isStar(at)) {
            p.Next();
            allFields(at);
        } else if ((at.Is(TTokenKind::tkName) || at.Is(TTokenKind::tkKeyword) ||
                    (at.Is(TTokenKind::tkString) && at.Quote == '"')) &&
                   at.Qualifier.empty() && p.Peek().Is(TTokenKind::tkPoint) && isStar(p.Peek(2))) {
            // T.* is accepted when its qualifier names the table or its alias, and it takes three
            // tokens: the name, '.' and '*'.
            const std::string qualifier = p.OriginalText(at);
            if (!SameName(qualifier, TableName) && !SameName(qualifier, Alias))
                p.ErrorAt(expr_msg::TableOrFieldNotFound, at);
            p.Next();
            p.Next();
            p.Next();
            allFields(at);
        } else {
            // Items are parsed as conditions, so a comparison such as 'A > 1' is allowed as a
            // column.
            TUdbExprParser parser(clause.Tokens, p.Index(), resolver, options, TPositionStyle::psStatement);
            auto node = parser.ParseCondition();
            p.MoveTo(parser.Index());
            TSelectColumn column;
            column.Position = at.Position;
            column.DataType = node->DataType;
            column.Size = node->Size;
            bool named = true;
            if (node->Kind == TExprNodeKind::nkField && node->FieldNo >= 0 && node->FieldNo < fieldCount) {
                column.FieldNo = node->FieldNo;
                column.Name = names[static_cast<size_t>(node->FieldNo)];
            } else if (node->Kind == TExprNodeKind::nkField && node->FieldNo >= fieldCount) {
                column.Name = kAggregateNames[static_cast<size_t>(
                    Aggregates[static_cast<size_t>(node->FieldNo - fieldCount)].Func)];
            } else {
                named = false;
            }
            const bool as = p.AcceptKeyword("AS");
            const TUdbToken& aliasAt = p.Current();
            // An alias is an unqualified name, a keyword only after AS, or a string in single or
            // double quotes; 'A + 1 Total' names the column Total. AS followed by anything else is
            // SelectSyntax.
            if ((aliasAt.Is(TTokenKind::tkName) && aliasAt.Qualifier.empty()) ||
                (as && aliasAt.Is(TTokenKind::tkKeyword)) ||
                (aliasAt.Is(TTokenKind::tkString) && (aliasAt.Quote == '"' || aliasAt.Quote == '\''))) {
                if (aliasAt.Text.empty())
                    p.Error(sql_msg::SelectSyntax);
                if (aliasAt.Text.size() > 255)
                    p.Error(sql_msg::NameTooLong);
                column.Name = p.OriginalText(aliasAt);
                named = true;
                p.Next();
            } else if (as) {
                p.Error(sql_msg::SelectSyntax);
            }
            column.Expr = std::make_unique<TUdbExpr>(std::move(node), options);
            Columns.push_back(std::move(column));
            unnamed.push_back(!named);
        }
        if (!p.Current().Is(TTokenKind::tkComma))
            break;
        p.Next();
    }
    if (!p.AtEnd())
        p.Error(sql_msg::SelectSyntax);

    // Expressions without a name are EXPR1, EXPR2, ... in the order of the
    // list; a name used by an earlier column gets "_1", "_2", ... appended.
    int number = 0;
    // For example, 'SELECT A + 1, B AS X, C * 2' names the columns EXPR1, X and EXPR2. EXPR names
    // are assigned before duplicates are resolved, so they can collide with aliases.
    for (size_t i = 0; i < Columns.size(); ++i)
        if (unnamed[i])
            Columns[i].Name = "EXPR" + std::to_string(++number);
    auto taken = [&](const std::string& name, size_t except) {
        for (size_t j = 0; j < Columns.size(); ++j)
            if (j != except && SameName(Columns[j].Name, name))
                return true;
        return false;
    };
    // Each repeated name takes the first suffix that no other column, earlier or later, uses. For
    // example, ID, ID, ID_1 becomes ID, ID_2, ID_1. Names are compared with SameName.
    for (size_t i = 1; i < Columns.size(); ++i) {
        bool earlier = false;
        for (size_t j = 0; j < i && !earlier; ++j)
            earlier = SameName(Columns[j].Name, Columns[i].Name);
        if (!earlier)
            continue;
        std::string candidate;
        for (int suffix = 1;; ++suffix) {
            candidate = Columns[i].Name + "_" + std::to_string(suffix);
            if (!taken(candidate, i))
                break;
        }
        Columns[i].Name = candidate;
    }
}

// Each key is tried as a 1-based column number, then as a result column's name, then as an
// expression. The first two forms apply only to a single token followed by ',', a direction word
// or the end. 'ORDER BY 2 DESC' sorts by the second column descending, while 'ORDER BY 2 + 1' is
// an expression.
void TUdbSelectParser::ParseOrderBy(const TSqlStatement& clause, const TExprOptions& options) {
    const int fieldCount = static_cast<int>(FFieldNames->size());
    TSelectResolver resolver(*FFields, fieldCount, FMarker, Aggregates);
    TClauseParser p(clause, FSource);
    auto endsKey = [](const TUdbToken& t) {
        return t.Is(TTokenKind::tkComma) || t.Is(TTokenKind::tkEnd) || IsDirectionKeyword(t);
    };
    auto findColumn = [&](const std::string& name) {
        for (size_t i = 0; i < Columns.size(); ++i)
            if (SameName(Columns[i].Name, name))
                return static_cast<int>(i);
        return -1;
    };
    for (;;) {
        if (OrderBy.size() >= static_cast<size_t>(kMaxColumns))
            p.Error(sql_msg::SelectSyntax);
        const TUdbToken at = p.Current();
        if (at.Is(TTokenKind::tkInvalid))
            p.Error(sql_msg::InvalidToken);
        TSelectOrder order;
        if (at.Is(TTokenKind::tkNumber) && endsKey(p.Peek())) {
            // A column by its position in the select list.
            int number = 0;
            auto [end, ec] = std::from_chars(at.Text.data(), at.Text.data() + at.Text.size(), number);
            // A number outside 1..column count is OrderColumnInvalid, for example 0, or 4 when
            // there are three columns.
            if (ec != std::errc() || end != at.Text.data() + at.Text.size() || number < 1 ||
                number > static_cast<int>(Columns.size()))
                p.Error(sql_msg::OrderColumnInvalid);
            order.Column = number - 1;
            p.Next();
        } else if (at.Qualifier.empty() &&
                   (at.Is(TTokenKind::tkName) || at.Is(TTokenKind::tkKeyword) ||
                    (at.Is(TTokenKind::tkString) && at.Quote == '"')) &&
                   endsKey(p.Peek()) && findColumn(p.OriginalText(at)) >= 0) {
            // A column by its name in the result.
            order.Column = findColumn(p.OriginalText(at));
            p.Next();
        } else {
            TUdbExprParser parser(clause.Tokens, p.Index(), resolver, options, TPositionStyle::psStatement);
            auto node = parser.ParseValue();
            p.MoveTo(parser.Index());
            if (!IsComparableType(node->DataType) && node->DataType != ftUnknown)
                p.ErrorAt(expr_msg::FieldTypeNotAllowed, at);
            // A key that names a field shown in the result sorts by that column.
            if (node->Kind == TExprNodeKind::nkField) {
                // Matches a result column that shows the same field, whether it came from * or
                // from a bare field item, so 'ORDER BY Price' sorts on the column that shows
                // Price.
                for (size_t i = 0; i < Columns.size() && order.Column < 0; ++i) {
                    const TSelectColumn& c = Columns[i];
                    const int fieldNo = c.Expr && c.Expr->Root().Kind == TExprNodeKind::nkField
                                            ? c.Expr->Root().FieldNo
                                            : c.FieldNo;
                    if (fieldNo >= 0 && fieldNo == node->FieldNo)
                        order.Column = static_cast<int>(i);
                }
            }
            // A key not shown in the result keeps its own expression. With DISTINCT, such a key is
            // refused with OrderNotInDistinct.
            if (order.Column < 0) {
                if (Distinct)
                    p.ErrorAt(sql_msg::OrderNotInDistinct, at);
                order.Expr = std::make_unique<TUdbExpr>(std::move(node), options);
            }
        }
        // Ascending is the default; ASC, ASCENDING, DESC or DESCENDING may follow each key.
        if (p.AcceptKeyword("DESC") || p.AcceptKeyword("DESCENDING"))
            order.Descending = true;
        else if (!p.AcceptKeyword("ASC"))
            p.AcceptKeyword("ASCENDING");
        OrderBy.push_back(std::move(order));
        if (!p.Current().Is(TTokenKind::tkComma))
            break;
        p.Next();
    }
    if (!p.AtEnd())
        p.Error(sql_msg::SelectTerminated);
}

} // namespace udb
