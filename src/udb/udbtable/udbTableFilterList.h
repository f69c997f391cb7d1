// TTableFilterList: the records of a table that pass a table dataset's
// Filter text, in the order of the dataset's current index and inside its
// range. The list is built with a cursor of its own, so that the filter can
// take its candidates from the table's indexes without moving the dataset's
// cursor. The dataset navigates, counts and numbers its records over it.
#pragma once

#include "DbTypes.h"
#include "udbCollation.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace udb {

class TRangeIndexData;
class TTableCursor;
class TUdbDataBase;
class TUdbFilterEvaluator;
enum class TFilterMethod;

// The keys a dataset is limited to; no columns at an end leaves it open.
struct TKeyRange {
    std::vector<uint8_t> Start, End; // search records
    int StartColumns = 0, EndColumns = 0;
};

class TTableFilterList {
public:
    // Opens its cursor on the table and prepares the text for the table's
    // fields: 10051 when it cannot be parsed, 10059 / 10058 for a date or
    // time that cannot be read.
    TTableFilterList(TUdbDataBase& dataBase, const std::string& tableName, const std::string& text,
                     TFilterOptions options, TSortOrder order);
    ~TTableFilterList();
    TTableFilterList(const TTableFilterList&) = delete;
    TTableFilterList& operator=(const TTableFilterList&) = delete;

    // Evaluates the filter for the index (a number of the table cursor) and
    // the range (nullptr: the whole index). `serial` is the table's change
    // serial the list stands for.
    void Build(int index, const TKeyRange* range, uint64_t serial);
    uint64_t Serial() const { return FSerial; }
    // Makes the cursor re-read the table (after a rollback or refresh).
    void Invalidate();

    const std::vector<uint32_t>& Records() const { return FRecords; }
    int Count() const { return static_cast<int>(FRecords.size()); }
    // The position of a record in the list, -1 when it is not listed.
    int IndexOf(uint32_t address) const;
    // The position of a record in the list; for a record that is not listed
    // (or no longer exists), the position of the first listed record after
    // it in the index order, with `listed` false.
    int Find(const std::vector<uint8_t>& record, uint32_t address, bool& listed);

    // How the list was last built and how many records were tested.
    TFilterMethod LastMethod() const;
    size_t LastTested() const;

private:
    // The position of a listed record in the index.
    int64_t IndexPosition(uint32_t address);

    std::unique_ptr<TTableCursor> FCursor;
    std::unique_ptr<TRangeIndexData> FData;
    std::unique_ptr<TUdbFilterEvaluator> FEvaluator;
    std::vector<uint32_t> FRecords;
    std::unordered_map<uint32_t, int> FPositions;
    uint64_t FSerial = 0;
};

} // namespace udb
