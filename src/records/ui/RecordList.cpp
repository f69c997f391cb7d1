#include "RecordList.h"

#include "Windows1252.h"
#include "udbUdbTable.h"

namespace skylore {

TLookupItems ListRecords(udb::TUdbDataBase& dataBase, const char* tableName, const char* indexName,
                         const char* keyField, const std::function<QString(udb::TDataSet&)>& text) {
    TLookupItems items;
    if (!dataBase.Connected())
        return items;
    udb::TUdbTable table;
    table.SetDataBase(&dataBase);
    table.SetTableName(tableName);
    if (indexName && *indexName)
        table.SetIndexName(indexName);
    table.SetReadOnly(true);
    table.Open();
    udb::TField& key = table.FieldByName(keyField);
    for (table.First(); !table.Eof(); table.Next())
        items.emplace_back(key.AsInteger(), text(table));
    table.Close();
    return items;
}

QString FieldText(udb::TDataSet& dataSet, const char* field) {
    return DecodeWindows1252(dataSet.FieldByName(field).AsString());
}

} // namespace skylore
