#include "udbIndexManager.h"

#include "udbErrors.h"
#include "udbInternalFields.h"
#include "udbTableHeader.h"

#include <algorithm>
#include <strings.h>

namespace udb {

TIndexItem::TIndexItem(TBaseIOInterface& store, const TInternalIndexDef& def,
                       std::vector<TKeyFieldItem> columns, TSortOrder order)
    : FDef(def), FLayout(def, std::move(columns), order), FTree(store, FLayout, def.IndexPageSize) {}

int TIndexItem::VisibleColumns() const {
    int n = 0;
    for (const auto& c : FLayout.Columns())
        if (!c.Hidden)
            ++n;
    return n;
}

void TIndexManager::Open(TBaseIOInterface& store, TInternalIndexDefs& defs, const TInternalFields& fields,
                         const TTableHeader& header, TSortOrder order,
                         const std::vector<TKeyFieldItem>* keyFields) {
    FItems.clear();
    if (header.IndexCount() != static_cast<int>(defs.size()))
        RaiseDataCorruption("TIndexManager", "TIndexManager.Open",
                      "The table header does not list every index");
    for (auto& def : defs) {
        std::vector<TKeyFieldItem> columns;
        if (keyFields) {
            for (const auto& item : *keyFields)
                if (strcasecmp(item.IndexName.c_str(), def.IndexName.c_str()) == 0)
                    columns.push_back(item);
            std::stable_sort(columns.begin(), columns.end(),
                             [](const auto& a, const auto& b) { return a.KeyIndex < b.KeyIndex; });
        } else {
            columns = TKeyFields::ColumnsFor(def, fields);
        }
        FItems.push_back(std::make_unique<TIndexItem>(store, def, std::move(columns), order));
    }
    for (int i = 0; i < Count(); ++i)
        Item(i).Tree().Open(header.IndexRoot(i), header.IndexDepth(i));
}

void TIndexManager::Close() {
    FItems.clear();
}

void TIndexManager::Reload(const TTableHeader& header) {
    for (int i = 0; i < Count(); ++i)
        Item(i).Tree().Refresh(header.IndexRoot(i), header.IndexDepth(i));
}

void TIndexManager::WriteBack(TTableHeader& header) const {
    for (size_t i = 0; i < FItems.size(); ++i) {
        auto& tree = FItems[i]->Tree();
        header.SetIndexRoot(static_cast<int>(i), static_cast<uint32_t>(tree.Root()));
        header.SetIndexDepth(static_cast<int>(i), static_cast<int16_t>(tree.Depth()));
    }
}

int TIndexManager::VisibleCount() const {
    int n = 0;
    for (const auto& item : FItems)
        if (!item->Def().Hidden)
            ++n;
    return n;
}

TIndexItem* TIndexManager::Find(const std::string& name) {
    for (auto& item : FItems)
        if (strcasecmp(item->Name().c_str(), name.c_str()) == 0)
            return item.get();
    return nullptr;
}

TIndexItem* TIndexManager::FindByFields(const std::string& fieldNames, bool caseSensitive) {
    const auto wanted = SplitNames(fieldNames);
    if (wanted.empty())
        return nullptr;
    for (auto& item : FItems) {
        const auto& columns = item->Layout().Columns();
        if (static_cast<int>(wanted.size()) > item->VisibleColumns())
            continue;
        bool match = true;
        for (size_t i = 0; i < wanted.size() && match; ++i) {
            match = strcasecmp(columns[i].FieldName.c_str(), wanted[i].c_str()) == 0;
            if (match && caseSensitive && columns[i].CaseInsensitive)
                match = false;
        }
        if (match)
            return item.get();
    }
    return nullptr;
}

TIndexItem& TIndexManager::CurrentIndex() {
    TIndexItem* item =
        FCurrentName.empty() ? (FItems.empty() ? nullptr : FItems.front().get()) : Find(FCurrentName);
    if (!item)
        RaiseUdbError(ec::IndexDoesNotExist, "TIndexManager", "TIndexManager.CurrentIndex", FCurrentName);
    return *item;
}

} // namespace udb
