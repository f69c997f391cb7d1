// TCursorIndexData: the index data interface over a table cursor and its
// B+-trees, so that a filter can take its records from the table's indexes.
// Give it a cursor of its own: the searches move the cursor's positions.
#pragma once

#include "udbIndexDataInterface.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace udb {

class TTableCursor;

class TCursorIndexData : public TIndexDataInterface {
public:
    TCursorIndexData(TTableCursor& cursor, TSortOrder order);
    ~TCursorIndexData() override;

    // Indexes whose first column is a visible field, ascending (a descending
    // first column is left to a full scan).
    std::vector<TIndexInfo> Indexes() const override { return FIndexes; }
    TSortOrder SortOrder() const override { return FSortOrder; }
    TRecordList KeyRange(int index, const std::optional<TKeyBound>& low,
                         const std::optional<TKeyBound>& high) override;
    TRecordList KeyIsNull(int index) override;
    TRecordList AllRecords() override;
    TRecordList RecordsInCurrentOrder() override;
    // Each record's place in the current index, when they are few.
    std::optional<TRecordList> OrderByCurrentIndex(const TRecordList& addresses) override;
    const TExprRecordAccess* ReadRecord(TRecordAddress address) override;

protected:
    // The first and last position of the current index that
    // RecordsInCurrentOrder covers (first > last: none).
    virtual std::pair<int64_t, int64_t> CurrentOrderBounds();

private:
    class TRecordView;
    // The search record with the index's first column set to the value;
    // false when the value cannot be stored in the column (out of range, too long).
    bool SearchRecord(int index, const TValue& value, std::vector<uint8_t>& record) const;
    // Positions the index's tree on its first non-null key; false when there is none.
    bool SeekFirstValue(int index);
    // The non-null keys of the index that the test accepts, by reading every
    // one (for bounds that cannot be put into a search record).
    template <typename Test> TRecordList ScanValues(int index, Test test);

    TTableCursor& FCursor;
    TSortOrder FSortOrder;
    std::vector<TIndexInfo> FIndexes;
    std::vector<int> FCursorIndex; // cursor index number of each entry of FIndexes
    std::vector<uint8_t> FRecord;
    std::unique_ptr<TRecordView> FView;
};

} // namespace udb
