// TIndexDataInterface: what a filter needs of a table: its indexes, the
// records an index gives for a key range, equality, null test or prefix, all
// records, the records in the current index order, and a record's values.
// The table dataset implements it over its B+-trees; TMemoryIndexData
// implements it over rows held in memory.
#pragma once

#include "udbCollation.h"
#include "udbExprNode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace udb {

using TRecordAddress = uint32_t;
// Record addresses; lists returned by the interface may come in any order.
using TRecordList = std::vector<TRecordAddress>;

// An index whose first column a filter may use.
struct TIndexInfo {
    std::string Name;
    int FieldNo = -1; // the field of the index's first column
    TFieldType DataType = ftUnknown;
    bool CaseInsensitive = false; // of the first column
    bool Descending = false;      // of the first column
};

// One end of a key range on an index's first column.
struct TKeyBound {
    TValue Value;
    bool Inclusive = true;
};

class TIndexDataInterface {
public:
    virtual ~TIndexDataInterface() = default;

    virtual std::vector<TIndexInfo> Indexes() const = 0;
    virtual TSortOrder SortOrder() const = 0;

    // Records whose first column of the index is not null and lies between
    // the bounds, compared as the index compares its keys (a missing bound
    // is open). Bound values have the column's type class: an integer for
    // the integer types, a float for float, currency and date-time columns,
    // a string for strings, a boolean for booleans.
    virtual TRecordList KeyRange(int index, const std::optional<TKeyBound>& low,
                                 const std::optional<TKeyBound>& high) = 0;
    virtual TRecordList KeyEquals(int index, const TValue& value) {
        return KeyRange(index, TKeyBound{value, true}, TKeyBound{value, true});
    }
    // Records whose first column of the index is null.
    virtual TRecordList KeyIsNull(int index) = 0;
    // At least every record whose first column starts with the prefix (under
    // the column's case sensitivity); more records are allowed, the filter
    // tests them again. The default gives all records.
    virtual TRecordList KeyPrefix(int /*index*/, const std::string& /*prefix*/) { return AllRecords(); }

    virtual TRecordList AllRecords() = 0;
    virtual TRecordList RecordsInCurrentOrder() = 0;
    // The given records (sorted, each once) that RecordsInCurrentOrder holds,
    // in its order, when that can be done without reading the whole current
    // order (a few records of a large table); nullopt leaves it to the caller.
    virtual std::optional<TRecordList> OrderByCurrentIndex(const TRecordList& /*addresses*/) {
        return std::nullopt;
    }

    // The values of a record, valid until the next call; nullptr when the
    // record no longer exists.
    virtual const TExprRecordAccess* ReadRecord(TRecordAddress address) = 0;
};

} // namespace udb
