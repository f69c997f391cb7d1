// TMemoryIndexData: rows held in memory with indexes on single columns,
// answering a filter's questions the way a table's B+-trees do: keys compare
// with the sort order (nulls first, strings with the sort function, a
// descending index inverted), equal keys by record address. It resolves the
// field names of its rows too.
#pragma once

#include "udbIndexDataInterface.h"

#include <string>
#include <vector>

namespace udb {

struct TMemoryField {
    std::string Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
};

class TMemoryIndexData : public TIndexDataInterface, public TExprFieldResolver {
public:
    TMemoryIndexData(std::vector<TMemoryField> fields, TSortOrder sortOrder);

    // Adds a row (one value per field); its address is its number, from 1.
    TRecordAddress AddRow(std::vector<TValue> values);
    // Adds an index on one field; returns its number.
    int AddIndex(const std::string& name, int fieldNo, bool caseInsensitive = false, bool descending = false);
    // The index whose order the records come in; -1 for address order.
    void SetCurrentIndex(int index) { FCurrentIndex = index; }

    // TExprFieldResolver
    std::optional<TExprFieldInfo> FindField(std::string_view table, std::string_view name) const override;

    // TIndexDataInterface
    std::vector<TIndexInfo> Indexes() const override;
    TSortOrder SortOrder() const override { return FSortOrder; }
    TRecordList KeyRange(int index, const std::optional<TKeyBound>& low,
                         const std::optional<TKeyBound>& high) override;
    TRecordList KeyIsNull(int index) override;
    TRecordList KeyPrefix(int index, const std::string& prefix) override;
    TRecordList AllRecords() override;
    TRecordList RecordsInCurrentOrder() override;
    const TExprRecordAccess* ReadRecord(TRecordAddress address) override;

    // Number of index questions answered (for tests).
    size_t IndexQueries() const { return FIndexQueries; }

private:
    class TRow : public TExprRecordAccess {
    public:
        TValue FieldValue(int fieldNo) const override;
        std::vector<TValue> Values;
    };

    struct TIndex {
        TIndexInfo Info;
        // Addresses in ascending key order (ties by address), nulls first.
        std::vector<TRecordAddress> Ascending;
        bool Dirty = true;
    };

    // < 0, 0, > 0 for two non-null values of a column.
    int CompareValues(const TValue& a, const TValue& b, bool caseInsensitive) const;
    const TValue& KeyOf(const TIndex& index, TRecordAddress address) const;
    TIndex& Sorted(int index);

    std::vector<TMemoryField> FFields;
    TSortOrder FSortOrder;
    std::vector<TRow> FRows;
    std::vector<TIndex> FIndexes;
    int FCurrentIndex = -1;
    size_t FIndexQueries = 0;
};

} // namespace udb
