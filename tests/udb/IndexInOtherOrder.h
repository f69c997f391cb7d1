// Index trees as another writer of the format may leave them: the same
// entries, sorted by another text order or with other key columns.
#pragma once

#include "udbCollation.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace udb {
class TUdbDataBase;
struct TKeyFieldItem;
} // namespace udb

namespace udbtest {

// Texts compared byte by byte, as a writer without a locale would.
inline int CompareBytes(std::string_view a, std::string_view b, bool, bool partial) {
    if (partial && a.size() > b.size())
        a = a.substr(0, b.size());
    return a.compare(b) < 0 ? -1 : (a.compare(b) > 0 ? 1 : 0);
}

// Replaces the tree of an index of an open, exclusive database with one built
// from the table's records in the given text order, over the index's stored
// key columns as `edit` changes them.
void RebuildIndexInOrder(udb::TUdbDataBase& db, const std::string& tableName, const std::string& indexName,
                         udb::TSortFunction sort,
                         const std::function<void(std::vector<udb::TKeyFieldItem>&)>& edit = {});

} // namespace udbtest
