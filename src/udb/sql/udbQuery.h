// TUdbQuery: runs SQL text against a TUdbDataBase. ExecSQL runs every
// statement of the text in order; schema statements (CREATE, ALTER, DROP)
// change tables through the database object and restructuring, INSERT,
// UPDATE and DELETE change rows through table datasets. A statement that
// fails leaves no change behind: outside a transaction of the caller's, each
// one runs in a transaction of its own that is rolled back on failure.
#pragma once

#include "DbValue.h"
#include "udbSqlParser.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace udb {

class TUdbDataBase;
class TUdbQueryProvider;

// What one statement of the last ExecSQL did.
struct TSqlStatementResult {
    TSqlStatementKind Kind = TSqlStatementKind::skSelect;
    int Line = 1;
    int Column = 1;
    int RowsAffected = 0; // INSERT, UPDATE, DELETE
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
    // Values of the parameters (":name") the statements use; a missing one is null.
    std::map<std::string, TValue, TCaseInsensitiveLess>& Params() { return FParams; }

    // Runs every statement. Failures are 9645 "SQL Error" with the
    // statement's messages; a schema statement inside a transaction is 10122
    // and a query without a database 10112.
    void ExecSQL();
    // Only a SELECT can be opened; this engine's statements all run through
    // ExecSQL.
    void Open();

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
    TUdbDataBase* FDataBase = nullptr;
    std::string FSQL;
    std::map<std::string, TValue, TCaseInsensitiveLess> FParams;
    std::vector<TSqlStatementResult> FResults;
    int FFailed = -1;
    int FFailedLine = 0;
    int FFailedColumn = 0;
};

} // namespace udb
