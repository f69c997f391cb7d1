// TUdbQuery: runs SQL text against a TUdbDataBase. ExecSQL runs every
// statement of the text in order; schema statements (CREATE, ALTER, DROP)
// change tables through the database object and restructuring, INSERT,
// UPDATE and DELETE change rows through table datasets, and a SELECT opens
// the query: its rows become the read-only dataset Result(). A statement that
// fails leaves no change behind: outside a transaction of the caller's, each
// one runs in a transaction of its own that is rolled back on failure.
#pragma once

#include "DbDataSource.h"
#include "DbValue.h"
#include "udbSqlParser.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace udb {

class TDataSet;
class TSqlResultSet;
class TUdbDataBase;
class TUdbQueryProvider;

// What one statement of the last ExecSQL did.
struct TSqlStatementResult {
    TSqlStatementKind Kind = TSqlStatementKind::skSelect;
    int Line = 1;
    int Column = 1;
    int RowsAffected = 0; // INSERT, UPDATE, DELETE (0 for a SELECT)
};

struct TCaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

class TUdbQuery {
public:
    TUdbQuery();
    ~TUdbQuery();
    TUdbQuery(const TUdbQuery&) = delete;
    TUdbQuery& operator=(const TUdbQuery&) = delete;

    TUdbDataBase* DataBase() const { return FDataBase; }
    void SetDataBase(TUdbDataBase* dataBase) { FDataBase = dataBase; }
    const std::string& SQL() const { return FSQL; }
    void SetSQL(std::string text) { FSQL = std::move(text); }
    // Values of the parameters (":name") the statements use. A parameter
    // missing here takes the value of the DataSource's field of that name
    // (current record, without case); one found in neither is null.
    std::map<std::string, TValue, TCaseInsensitiveLess>& Params() { return FParams; }

    // The master dataset of the parameters. While the query is open, a move
    // of the master runs the SELECT again. A source whose dataset is this
    // query's result, or whose chain of masters leads back to this query, is
    // refused with "Circular datalinks are not allowed".
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);

    // Runs every statement; a SELECT among them opens the query with its
    // rows (the last SELECT's, once every statement has run), else the
    // query is left closed. Failures are 9645 "SQL Error" with the
    // statement's messages; a schema statement inside a transaction is 10122
    // and a query without a database 10112.
    void ExecSQL();
    // Runs a text of SELECT statements and opens the query; any other
    // statement is "SQL statement cannot be opened (execute by ExecSQL)".
    void Open();
    void Close();
    bool Active() const;
    // The rows of the last SELECT: a read-only dataset, open while the query is.
    TDataSet& Result() const;

    // The statements the last ExecSQL completed, in order.
    const std::vector<TSqlStatementResult>& Results() const { return FResults; }
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int RowsAffected() const { return FResults.empty() ? 0 : FResults.back().RowsAffected; }
    // The statement that failed in the last ExecSQL (0-based; -1 when none).
    int FailedStatement() const { return FFailed; }
    // Line and character where the failed statement starts.
    int FailedLine() const { return FFailedLine; }
    int FailedColumn() const { return FFailedColumn; }

private:
    class TMasterLink;
    // Runs the statements of a text; a SELECT's rows open the result.
    // `record` keeps Results and the failure position (not for a rerun).
    void Execute(const std::string& text, const char* context, bool record);
    void Run(const std::string& text, const char* context, bool record);
    TValue ParamValue(std::string_view name) const;
    void MasterChanged();

    TUdbDataBase* FDataBase = nullptr;
    std::string FSQL;
    std::map<std::string, TValue, TCaseInsensitiveLess> FParams;
    std::vector<TSqlStatementResult> FResults;
    int FFailed = -1;
    int FFailedLine = 0;
    int FFailedColumn = 0;
    std::unique_ptr<TSqlResultSet> FResult;
    std::unique_ptr<TMasterLink> FMasterLink;
    std::string FSelectText; // the SELECT that produced the open result
    bool FRerunning = false;
};

} // namespace udb
