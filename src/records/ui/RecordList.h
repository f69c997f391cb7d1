// The records of a table as (key, text) pairs for lists and lookups, read
// through a cursor of their own so that the editors' tables do not move.
#pragma once

#include "DataBinder.h"

#include <functional>

namespace udb {
class TDataSet;
class TUdbDataBase;
} // namespace udb

namespace skylore {

// Every row of the table in the order of `indexName` (none: the table's
// stored order). `text` makes the shown text of a row.
TLookupItems ListRecords(udb::TUdbDataBase& dataBase, const char* tableName, const char* indexName,
                         const char* keyField, const std::function<QString(udb::TDataSet&)>& text);

// The text of a field (Windows-1252 in the file).
QString FieldText(udb::TDataSet& dataSet, const char* field);

} // namespace skylore
