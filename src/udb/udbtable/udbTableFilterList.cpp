/*
 * Keeps the list of records that pass a table dataset's filter text, built through a cursor of its
 * own so the dataset's cursor never moves. TRangeIndexData gives the filter evaluator the table's
 * indexes, but narrows "the current order" to the dataset's key range by seeking and comparing on
 * that cursor. Build sets the cursor's index and the range, asks the evaluator for the passing
 * addresses and indexes them by address for quick lookup. Find places a record that is not listed
 * by comparing index positions with a binary search. The cursor must outlive the data and the
 * evaluator, which both refer to it.
 */
#include "udbTableFilterList.h"

#include "udbCursorIndexData.h"
#include "udbFilterEvaluator.h"
#include "udbNativeValue.h"
#include "udbTableCursor.h"

namespace udb {

// The table's indexes, with "the records in the current order" limited to
// the dataset's range: a full scan then tests only the records of the range,
// and records taken from other indexes are kept only when they lie in it.
class TRangeIndexData : public TCursorIndexData {
public:
    // The base class and this class are given the same cursor, so range seeks made here move the
    // cursor the base reads from.
    TRangeIndexData(TTableCursor& cursor, TSortOrder order)
        : TCursorIndexData(cursor, order), FCursor(cursor) {}

    // A null range only clears the flag; the old FRange stays but is ignored while the flag is
    // off.
    void SetRange(const TKeyRange* range) {
        FRangeActive = range != nullptr;
        if (range)
            FRange = *range;
    }

    // Walks the current index from the first key at or above Start (or from the first entry when
    // the start is open). It stops at the first key above End on EndColumns, so the addresses come
    // out in index order and inside the range.
    TRecordList RecordsInCurrentOrder() override {
        if (!FRangeActive)
            return TCursorIndexData::RecordsInCurrentOrder();
        TRecordList out;
        bool ok = FRange.StartColumns > 0
                      ? FCursor.Seek(FRange.Start, FRange.StartColumns, TCursorSearch::GreaterOrEqual)
                      : FCursor.First();
        for (; ok && FCursor.Valid(); ok = FCursor.Next()) {
            if (FRange.EndColumns > 0 && FCursor.CompareCurrent(FRange.End, FRange.EndColumns) > 0)
                break;
            out.push_back(FCursor.Address());
        }
        return out;
    }

protected:
    // Narrows the base bounds to index positions. No key at or above Start gives second + 1 as the
    // start, and no key at or below End gives -1 as the end, so either way the first bound passes
    // the second and the range is empty. Example: base bounds (0, 99) with no key at or above
    // Start give (100, 99).
    std::pair<int64_t, int64_t> CurrentOrderBounds() override {
        auto bounds = TCursorIndexData::CurrentOrderBounds();
        if (!FRangeActive)
            return bounds;
        if (FRange.StartColumns > 0)
            bounds.first = FCursor.Seek(FRange.Start, FRange.StartColumns, TCursorSearch::GreaterOrEqual)
                               ? FCursor.Position()
                               : bounds.second + 1;
        if (FRange.EndColumns > 0)
            bounds.second = FCursor.Seek(FRange.End, FRange.EndColumns, TCursorSearch::LessOrEqual)
                                ? FCursor.Position()
                                : -1;
        return bounds;
    }

private:
    TTableCursor& FCursor;
    bool FRangeActive = false;
    TKeyRange FRange;
};

TTableFilterList::TTableFilterList(TUdbDataBase& dataBase, const std::string& tableName,
                                   const std::string& text, TFilterOptions options, TSortOrder order) {
    // Order matters: the cursor is opened before the index data and the evaluator that refer to it
    // are made, and field names in the text are resolved against this same cursor.
    FCursor = std::make_unique<TTableCursor>(dataBase);
    FCursor->Open(tableName);
    FData = std::make_unique<TRangeIndexData>(*FCursor, order);
    FEvaluator = std::make_unique<TUdbFilterEvaluator>(*FData);
    TExprOptions exprOptions;
    exprOptions.CaseInsensitive = (options & foCaseInsensitive) != 0;
    // The option turns partial comparing off, so its bit is inverted here.
    exprOptions.PartialCompare = (options & foNoPartialCompare) == 0;
    exprOptions.SortOrder = order;
    FEvaluator->AssignExpr(text, TCursorFieldResolver(*FCursor), exprOptions);
}

// The evaluator and the data refer to the cursor, so they are destroyed first. An error from
// closing is dropped because a destructor must not throw.
TTableFilterList::~TTableFilterList() {
    FEvaluator.reset();
    FData.reset();
    try {
        FCursor->Close();
    } catch (...) {
    }
}

// The index is set before the evaluator runs because the candidate records are read in the
// cursor's current index. An address given twice keeps its first position, since emplace does not
// overwrite.
void TTableFilterList::Build(int index, const TKeyRange* range, uint64_t serial) {
    FCursor->SetIndex(index);
    FData->SetRange(range);
    std::vector<uint32_t> records = FEvaluator->Evaluate();
    std::unordered_map<uint32_t, int> positions;
    positions.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        positions.emplace(records[i], static_cast<int>(i));
    FRecords = std::move(records);
    FPositions = std::move(positions);
    FSerial = serial;
}

void TTableFilterList::Invalidate() {
    FCursor->Invalidate();
}

// Average constant time through the address map, with no reading of the table.
int TTableFilterList::IndexOf(uint32_t address) const {
    const auto it = FPositions.find(address);
    return it == FPositions.end() ? -1 : it->second;
}

// Gives -1 when the block is no longer a record of the table, or when the index has no entry for
// it.
int64_t TTableFilterList::IndexPosition(uint32_t address) {
    std::vector<uint8_t> record;
    if (!FCursor->TryRead(address, record) || !FCursor->SeekRecord(record, address))
        return -1;
    return FCursor->Position();
}

// The listed records are in index order, so their index positions rise. The search finds the first
// listed record that comes after the target place.
int TTableFilterList::Find(const std::vector<uint8_t>& record, uint32_t address, bool& listed) {
    const int i = IndexOf(address);
    listed = i >= 0;
    if (listed)
        return i;
    // Where the record is (or would be) in the index; listed records at or
    // after that place follow it.
    const bool present = FCursor->SeekRecord(record, address);
    // The cursor went past every entry, so the record belongs after all listed records.
    if (!FCursor->Valid())
        return Count();
    const int64_t target = FCursor->Position();
    int low = 0, high = Count();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        // Each probe reads and seeks one record, so a search costs about log2(Count) reads. A
        // listed record that can no longer be read gives -1 here and counts as lying before the
        // target.
        const int64_t position = IndexPosition(FRecords[static_cast<size_t>(mid)]);
        // Example: target 7 with listed positions 2, 7, 9. When the record is missing, the entry
        // at 7 follows it and the result is 1. When it is present, the result is the first
        // position above 7, which is 2.
        if (position > target || (!present && position == target))
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

TFilterMethod TTableFilterList::LastMethod() const {
    return FEvaluator->LastMethod();
}

size_t TTableFilterList::LastTested() const {
    return FEvaluator->LastTested();
}

} // namespace udb
