// Carrying out a parsed SELECT on an open table: the rows that pass WHERE,
// combined into groups when the query aggregates, DISTINCT, ORDER BY, and
// the type each result column ends up with. The rows are read completely
// before anything is returned, so a caller may change the table afterwards
// (INSERT ... SELECT from a table into itself).
#pragma once

#include "DbValue.h"
#include "udbCollation.h"
#include "udbSqlParser.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace udb {

class TDataSet;

struct TSqlResultColumn {
    std::string Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    // The type the expression was declared with; INSERT ... SELECT checks
    // its target fields against it, as INSERT ... VALUES does.
    TFieldType DeclaredType = ftUnknown;
};

struct TSqlRows {
    std::vector<TSqlResultColumn> Columns;
    std::vector<std::vector<TValue>> Rows; // one value per column
    TSortOrder Order = TSortOrder::soANSI; // of the database the rows came from
};

// The value of a parameter by name.
using TSqlParamLookup = std::function<TValue(std::string_view)>;

// Reads the query's rows from the table (open, positioned anywhere).
TSqlRows RunSelect(const TUdbSelectParser& select, TDataSet& table, const TSqlParamLookup& params,
                   TSortOrder order);

// The order of values in ORDER BY, DISTINCT, GROUP BY, MIN and MAX: null
// first, then booleans, numbers (dates as their day numbers), text in the
// database's sort order (byte order breaking ties) and bytes.
int CompareSqlValues(const TValue& a, const TValue& b, TSortOrder order);

} // namespace udb
