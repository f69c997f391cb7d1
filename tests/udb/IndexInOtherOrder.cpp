#include "IndexInOtherOrder.h"

#include "udbBTree.h"
#include "udbDatabase.h"
#include "udbKey.h"
#include "udbSystemTables.h"
#include "udbTableHeader.h"

#include <stdexcept>

namespace udbtest {

void RebuildIndexInOrder(udb::TUdbDataBase& db, const std::string& tableName, const std::string& indexName,
                         udb::TSortFunction sort,
                         const std::function<void(std::vector<udb::TKeyFieldItem>&)>& edit) {
    using namespace udb;
    db.StartTransaction();
    TOpenTableDef& open = db.OpenTableDefConnection(tableName);
    const int i = open.Def.IndexOf(indexName);
    if (i < 0)
        throw std::runtime_error("no index " + indexName);
    const TInternalIndexDef def = open.Def.InternalIndexDefs[static_cast<size_t>(i)];
    std::vector<TKeyFieldItem> columns;
    for (const auto& k : open.Def.KeyFields)
        if (k.IndexName == def.IndexName)
            columns.push_back(k);
    if (edit)
        edit(columns);
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> rows;
    {
        TSystemTable table(open, db.SortOrder());
        for (uint64_t address : table.Data().Records().ListRecords())
            rows.emplace_back(address, table.Data().ReadRecord(address));
    }
    TKeyLayout layout(def, columns, TSortOrder::soANSI);
    layout.SetSortFunction(sort);
    TBTree tree(*open.Indexes, layout, def.IndexPageSize);
    tree.Open(TBTree::CreateEmpty(*open.Indexes, def.IndexPageSize), 1);
    for (const auto& [address, record] : rows)
        tree.Insert(layout.BuildKey(record, static_cast<uint32_t>(address)));
    open.Header->SetIndexRoot(i, static_cast<uint32_t>(tree.Root()));
    open.Header->SetIndexDepth(i, static_cast<int16_t>(tree.Depth()));
    open.Header->WriteHeader();
    db.CloseTableDefConnection(open);
    db.Commit();
}

} // namespace udbtest
