// The open indexes of a table: one TIndexItem per index definition, with its
// key layout and tree, and TIndexManager holding them and the current one.
#pragma once

#include "udbBTree.h"
#include "udbIndexDefs.h"
#include "udbKey.h"

#include <memory>
#include <string>
#include <vector>

namespace udb {

class TBaseIOInterface;
class TInternalFields;
class TTableHeader;

class TIndexItem {
public:
    TIndexItem(TBaseIOInterface& store, const TInternalIndexDef& def, std::vector<TKeyFieldItem> columns,
               TSortOrder order);
    TIndexItem(const TIndexItem&) = delete;
    TIndexItem& operator=(const TIndexItem&) = delete;

    const TInternalIndexDef& Def() const { return FDef; }
    const std::string& Name() const { return FDef.IndexName; }
    const TKeyLayout& Layout() const { return FLayout; }
    TBTree& Tree() { return FTree; }

    // The key of a record buffer (search keys are built the same way from a
    // buffer holding the search values).
    TKeyBuffer BuildKey(std::span<const uint8_t> record, uint32_t address = 0) const {
        return FLayout.BuildKey(record, address);
    }
    bool Unique() const { return !FDef.HasTieBreak(); }
    // Visible key columns (without the hidden record-number column).
    int VisibleColumns() const;

private:
    TInternalIndexDef FDef;
    TKeyLayout FLayout;
    TBTree FTree;
};

class TIndexManager {
public:
    // Opens every index of the table: the roots and depths come from the
    // table header, in definition order.
    // With keyFields (the table definition's prepared key columns) each
    // index takes its columns from them, else they are built from the
    // definitions' column lists.
    void Open(TBaseIOInterface& store, TInternalIndexDefs& defs, const TInternalFields& fields,
              const TTableHeader& header, TSortOrder order,
              const std::vector<TKeyFieldItem>* keyFields = nullptr);
    void Close();
    // Re-reads every root and depth (after the header was read again).
    void Reload(const TTableHeader& header);
    // Writes every root and depth into the table header.
    void WriteBack(TTableHeader& header) const;

    int Count() const { return static_cast<int>(FItems.size()); }
    int VisibleCount() const;
    TIndexItem& Item(int i) { return *FItems.at(static_cast<size_t>(i)); }
    // Case-insensitive name lookup; nullptr when absent.
    TIndexItem* Find(const std::string& name);
    // An index whose first columns are the given fields (';'-separated);
    // caseSensitive asks for string columns compared with case.
    TIndexItem* FindByFields(const std::string& fieldNames, bool caseSensitive = false);

    void SetCurrentIndexName(const std::string& name) { FCurrentName = name; }
    // The index named by the current index name (the first index when the
    // name is empty); 9997 when there is none.
    TIndexItem& CurrentIndex();

private:
    std::vector<std::unique_ptr<TIndexItem>> FItems;
    std::string FCurrentName;
};

} // namespace udb
