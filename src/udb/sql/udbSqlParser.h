// The statement parsers of the SQL subset: the parser engine that cuts a text
// into statements and tells their kinds, and one parser per statement family.
// Schema statements are parsed completely here; INSERT, UPDATE and DELETE
// read their table name first and their expressions once the table's fields
// are known (the expressions are parsed by the expression grammar).
#pragma once

#include "DbTypes.h"
#include "udbBaseParser.h"
#include "udbExprNode.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace udb {

// Message texts of the statement parsers, as the user sees them.
namespace sql_msg {
inline constexpr const char* StatementEmpty = "SQL statment is empty";
inline constexpr const char* UnknownStatement = "Unrecognised SQL statement type";
inline constexpr const char* TokensBeyondEnd = "Unrecognized tokens beyond end of statement: ";
inline constexpr const char* CreateInvalid = "Create statment is invalid";
inline constexpr const char* AlterInvalid = "Alter table statment is invalid";
inline constexpr const char* DropInvalid = "Drop statment is invalid";
inline constexpr const char* SchemaTerminated = "Update statement incorrectly terminated";
inline constexpr const char* ColumnSpecMissing = "Column specification is missing";
inline constexpr const char* MissingLeftParen = "Missing Left Parenthesis";
inline constexpr const char* MissingRightParen = "Missing Right Parenthesis";
inline constexpr const char* MissingOn = "Missing ON token";
inline constexpr const char* InvalidToken = "Invalid token";
inline constexpr const char* InsertSyntax = "Insert statement syntax is incorrect";
inline constexpr const char* InsertTerminated = "Insert statement incorrectly terminated";
inline constexpr const char* UpdateSyntax = "Update statement syntax is incorrect";
inline constexpr const char* UpdateMissingColumn = "Update statement missing column reference";
inline constexpr const char* MissingAssignment = "Missing assignment (=) token";
inline constexpr const char* DeleteSyntax = "Delete statement syntax is incorrect";
inline constexpr const char* DeleteTerminated = "Delete statement incorrectly terminated";
inline constexpr const char* UnknownDatatype = "Unknown Datatype";
inline constexpr const char* DatatypeInvalid = "Data type is invalid";
inline constexpr const char* LengthNotSpecified = "Data type length/precision not specified";
inline constexpr const char* ScaleInvalid = "Data type scale invalid";
inline constexpr const char* InsertCountMismatch =
    "Number of insert columns does not match number of insert values";
inline constexpr const char* NoInsertColumns = "No insert columns were specified";
inline constexpr const char* FieldNotFound = "Field not found";
inline constexpr const char* FieldExists = "Field already exists";
inline constexpr const char* TableExists = "Table already exists";
inline constexpr const char* TableNotFound = "Table not found";
inline constexpr const char* NoIndexColumns = "No index columns specified";
inline constexpr const char* IndexExists = "Index already exists";
inline constexpr const char* IndexNotFound = "Index not found";
inline constexpr const char* TableOrFieldNotFound = "Table and/or field not found";
inline constexpr const char* CannotConvertType = "Cannot convert type ";
inline constexpr const char* NotByExecSql = "SQL statement cannot be executed by ExecSQL";
inline constexpr const char* NotByOpen = "SQL statement cannot be opened (execute by ExecSQL)";
inline constexpr const char* NameTooLong = "Name is too long";
inline constexpr const char* SelectSyntax = "Select statement syntax is incorrect";
inline constexpr const char* SelectTerminated = "Select statement incorrectly terminated";
inline constexpr const char* MissingFrom = "Missing FROM token";
inline constexpr const char* MissingBy = "Missing BY token";
inline constexpr const char* JoinsNotSupported = "Joins are not supported";
inline constexpr const char* UnionNotSupported = "UNION is not supported";
inline constexpr const char* NotGrouped = "Field must be in GROUP BY or inside an aggregate function";
inline constexpr const char* NestedAggregate = "Aggregate functions cannot be nested";
inline constexpr const char* OrderColumnInvalid = "ORDER BY column number is out of range";
inline constexpr const char* OrderNotInDistinct =
    "ORDER BY item must be a column of the DISTINCT select list";
} // namespace sql_msg

enum class TSqlStatementKind {
    skSelect,
    skInsert,
    skUpdate,
    skDelete,
    skCreateTable,
    skAlterTable,
    skDropTable,
    skCreateIndex,
    skDropIndex
};

bool IsSchemaStatement(TSqlStatementKind kind);

// One statement of a text: its tokens (ending with tkEnd) and its kind.
struct TSqlStatement {
    TSqlStatementKind Kind = TSqlStatementKind::skSelect;
    TUdbTokenList Tokens;
    int Line = 1;   // of its first token
    int Column = 1; // of its first token
};

struct TSqlColumnType {
    TFieldType DataType = ftUnknown;
    int Size = 0;
    int Decimals = 0;
    bool Required = false;
};

struct TSqlColumnDef {
    std::string Name;
    TSqlColumnType Type;
};

struct TCreateTableStatement {
    std::string TableName;
    bool Temporary = false;
    std::vector<TSqlColumnDef> Columns;
    std::vector<std::string> PrimaryKey;
};

enum class TAlterActionKind { Add, Drop, ChangeType, Rename };

struct TAlterAction {
    TAlterActionKind Kind = TAlterActionKind::Add;
    std::string Column;
    TSqlColumnType Type; // Add, ChangeType
    std::string NewName; // Rename
};

struct TAlterTableStatement {
    std::string TableName;
    bool Temporary = false;
    std::vector<TAlterAction> Actions;
};

struct TDropTableStatement {
    std::string TableName;
    bool Temporary = false;
};

struct TCreateIndexStatement {
    std::string IndexName;
    std::string TableName;
    bool Temporary = false;
    bool Unique = false;
    bool Descending = false;
    std::vector<std::string> Columns;
};

struct TDropIndexStatement {
    std::string TableName;
    std::string IndexName;
    bool Temporary = false;
};

// Cuts a text into statements and tells each one's kind by its first word.
// Statements are read one at a time, so a long script never needs the
// tokens of all its statements at once.
class TUdbParserEngine {
public:
    explicit TUdbParserEngine(std::string_view text);

    // The next statement; false after the last one. An unknown first word is
    // "Unrecognised SQL statement type".
    bool Next(TSqlStatement& statement);

    // Every statement of a text; "SQL statment is empty" for a text without any.
    static std::vector<TSqlStatement> Split(std::string_view text);

private:
    // The end of the statement starting at FPos: the next semicolon outside
    // quotes and comments, read by the lexer's own rules.
    size_t FindStatementEnd();
    void Advance(size_t to);

    std::string_view FText;
    size_t FPos = 0;
    int FLine = 1;
    size_t FLineStart = 0;
    // Sections of the rest of the text, once the quick cut disagreed with the lexer.
    std::vector<TUdbTokenList> FRest;
    size_t FRestIndex = 0;
    bool FWholeRest = false;
};

// What every statement parser shares: names as the dialect writes them.
class TUdbStatementParser : public TBaseParser {
public:
    TUdbStatementParser(const TSqlStatement& statement, std::string_view source);

protected:
    // A table name: a bare word or double-quoted text.
    std::string ParseTableName(const char* errorMessage);
    // A column name: a bare word (keywords included) or a bracketed name.
    std::string ParseColumnName(const char* errorMessage);
    bool IsNameToken() const;
    // The text of a word as written (keywords are held in upper case).
    std::string OriginalText(const TUdbToken& token) const;
    // After a complete statement: the rest of the text is an error.
    void ExpectEnd(const char* message = nullptr);
    void MoveTo(size_t index);
    const TUdbTokenList& Tokens() const { return FStatement.Tokens; }

    const TSqlStatement& FStatement;
    std::string_view FSource;
};

// Column types: CHAR(n), INTEGER, FLOAT(p,s), BLOB(n,k), ... [NOT NULL].
class TUdbDataTypeParser : public TUdbStatementParser {
public:
    using TUdbStatementParser::TUdbStatementParser;
    TSqlColumnType ParseType();

protected:
    int ParseNumber(const char* errorMessage);
};

// CREATE TABLE, ALTER TABLE, DROP TABLE, CREATE INDEX, DROP INDEX.
class TUdbSchemaManipulationParser : public TUdbDataTypeParser {
public:
    using TUdbDataTypeParser::TUdbDataTypeParser;
    TCreateTableStatement ParseCreateTable();
    TAlterTableStatement ParseAlterTable();
    TDropTableStatement ParseDropTable();
    TCreateIndexStatement ParseCreateIndex();
    TDropIndexStatement ParseDropIndex();

private:
    TSqlColumnDef ParseColumnDef();
};

// The options expressions of statements are prepared with.
TExprOptions SqlExprOptions(TSortOrder order);

// INSERT INTO table [(columns)] VALUES (expressions).
class TUdbInsertParser : public TUdbStatementParser {
public:
    using TUdbStatementParser::TUdbStatementParser;
    std::string ParseTarget();
    // After ParseTarget: the listed columns (empty without a list) and the
    // value expressions.
    void ParseRest(const TExprFieldResolver& noFields, const TExprOptions& options);

    std::vector<std::string> Columns;
    bool HasColumnList = false;
    std::vector<std::unique_ptr<TUdbExpr>> Values;
    // INSERT ... SELECT: the rows come from the query that starts at this token.
    bool HasSelect = false;
    size_t SelectStart = 0;
};

// UPDATE table [[AS] alias] SET column = expression {, ...} [WHERE condition].
class TUdbUpdateParser : public TUdbStatementParser {
public:
    using TUdbStatementParser::TUdbStatementParser;
    std::string ParseTarget();
    // After ParseTarget, with the table's fields.
    void ParseRest(const TExprFieldResolver& fields, const TExprOptions& options);

    std::string Alias;
    std::vector<std::pair<std::string, std::unique_ptr<TUdbExpr>>> Assignments;
    std::unique_ptr<TUdbExpr> Where;
};

// DELETE FROM table [alias] [WHERE condition].
class TUdbDeleteParser : public TUdbStatementParser {
public:
    using TUdbStatementParser::TUdbStatementParser;
    std::string ParseTarget();
    void ParseRest(const TExprFieldResolver& fields, const TExprOptions& options);

    std::string Alias;
    std::unique_ptr<TUdbExpr> Where;
};

enum class TAggregateFunc { Count, Sum, Avg, Min, Max };

// COUNT(*), COUNT([DISTINCT] x), SUM, AVG, MIN, MAX over the rows of a group.
struct TSelectAggregate {
    TAggregateFunc Func = TAggregateFunc::Count;
    bool Star = false;     // COUNT(*)
    bool Distinct = false; // each distinct value once
    std::unique_ptr<TUdbExpr> Arg;
    TFieldType DataType = ftUnknown;
    int Size = 0;
};

// One column of the result.
struct TSelectColumn {
    std::string Name;
    // A plain reference to a field of the table (its position), else -1 and
    // the value comes from Expr.
    int FieldNo = -1;
    std::unique_ptr<TUdbExpr> Expr;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    int Position = 0; // of its first token in the text
};

// One ORDER BY key: a result column, or an expression computed for each row.
struct TSelectOrder {
    int Column = -1;
    std::unique_ptr<TUdbExpr> Expr;
    bool Descending = false;
};

// SELECT [DISTINCT | ALL] items FROM table [[AS] alias] [WHERE condition]
// [GROUP BY columns] [HAVING condition] [ORDER BY key [ASC | DESC] {, ...}],
// where an item is *, alias.*, or an expression [[AS] name], and COUNT, SUM,
// AVG, MIN and MAX may be used in items, HAVING and ORDER BY.
//
// Expressions refer to the table's fields by their position in the list
// given to ParseRest. An aggregate is seen by the expressions as an extra
// field numbered after the table's fields (fieldCount + its index in
// Aggregates), so it can take part in any expression.
class TUdbSelectParser : public TUdbStatementParser {
public:
    // `start` is the SELECT token (not 0 inside INSERT ... SELECT).
    TUdbSelectParser(const TSqlStatement& statement, std::string_view source, size_t start = 0);
    // Reads up to the table and its alias; answers the table name.
    std::string ParseTarget();
    // After ParseTarget, with the table's fields (names in field order).
    void ParseRest(const TExprFieldResolver& fields, const std::vector<std::string>& fieldNames,
                   const TExprOptions& options);

    bool Distinct = false;
    std::string TableName;
    std::string Alias;
    std::vector<TSelectColumn> Columns;
    std::unique_ptr<TUdbExpr> Where;
    std::vector<int> GroupBy; // field positions
    std::unique_ptr<TUdbExpr> Having;
    std::vector<TSelectOrder> OrderBy;
    std::vector<TSelectAggregate> Aggregates;
    // Rows are combined into groups (GROUP BY, HAVING or an aggregate).
    bool Grouped = false;

private:
    // A copy of the tokens [from, to) in which each aggregate call is
    // replaced by one name token standing for it, ended by a tkEnd token.
    TSqlStatement Clause(size_t from, size_t to, const TExprOptions& options);
    // The first token at nesting level 0 from `from` on that is one of the
    // keywords (or the end).
    size_t FindClauseEnd(size_t from, std::initializer_list<std::string_view> keywords) const;
    void ParseItems(const TSqlStatement& clause, const TExprOptions& options);
    void ParseOrderBy(const TSqlStatement& clause, const TExprOptions& options);
    void CheckGrouping(const TUdbExprNode& node) const;

    const TExprFieldResolver* FFields = nullptr;
    const std::vector<std::string>* FFieldNames = nullptr;
    size_t FListStart = 0;
    size_t FFromIndex = 0;
    size_t FRestIndex = 0;
    std::string FMarker; // prefix of the names that stand for aggregates
};

} // namespace udb
