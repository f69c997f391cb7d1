#include "udbCursorIndexData.h"

#include "udbNativeValue.h"
#include "udbStringOps.h"
#include "udbTableCursor.h"
#include "udbTableDef.h"

#include <algorithm>

namespace udb {

class TCursorIndexData::TRecordView : public TCursorRecordAccess {
public:
    using TCursorRecordAccess::TCursorRecordAccess;
};

TCursorIndexData::TCursorIndexData(TTableCursor& cursor, TSortOrder order)
    : FCursor(cursor), FSortOrder(order) {
    const auto& fields = cursor.Fields();
    for (int i = 0; i < cursor.IndexCount(); ++i) {
        // An index in another text order cannot be searched by key: filters
        // test every record instead.
        if (cursor.IndexHidden(i) || !cursor.IndexInOurOrder(i))
            continue;
        const std::vector<std::string> columns = cursor.IndexFields(i);
        if (columns.empty())
            continue;
        bool descending = false;
        for (const TKeyFieldItem& key : cursor.Def().KeyFields)
            if (SameName(key.IndexName, cursor.IndexName(i)) && key.KeyIndex == 0)
                descending = key.Descending;
        if (descending)
            continue;
        for (size_t f = 0; f < fields.size(); ++f) {
            if (fields[f].Hidden || !SameName(fields[f].Name, columns[0]))
                continue;
            const auto ci = cursor.IndexCaseInsensitive(i);
            FIndexes.push_back(
                {cursor.IndexName(i), static_cast<int>(f), fields[f].DataType, !ci.empty() && ci[0], false});
            FCursorIndex.push_back(i);
        }
    }
    FView = std::make_unique<TRecordView>(FCursor, FRecord);
}

TCursorIndexData::~TCursorIndexData() = default;

bool TCursorIndexData::SearchRecord(int index, const TValue& value, std::vector<uint8_t>& record) const {
    const TIndexInfo& info = FIndexes[static_cast<size_t>(index)];
    TFieldData data;
    const int size = FCursor.Fields()[static_cast<size_t>(info.FieldNo)].Size;
    if (ValueToNative(info.DataType, size, value, data) != TNativeFit::nfFits)
        return false;
    record = FCursor.NewRecord();
    FCursor.SetField(record, info.FieldNo, &data);
    return true;
}

bool TCursorIndexData::SeekFirstValue(int index) {
    // A search key whose column is null: the first key above it has a value.
    return FCursor.Seek(FCursor.NewRecord(), 1, TCursorSearch::Greater, false,
                        FCursorIndex[static_cast<size_t>(index)]);
}

template <typename Test> TRecordList TCursorIndexData::ScanValues(int index, Test test) {
    const int cursorIndex = FCursorIndex[static_cast<size_t>(index)];
    const TIndexInfo& info = FIndexes[static_cast<size_t>(index)];
    TRecordList out;
    for (bool ok = SeekFirstValue(index); ok; ok = FCursor.NextIn(cursorIndex)) {
        const std::vector<uint8_t> record = FCursor.ReadCurrentIn(cursorIndex);
        const TValue value = TCursorRecordAccess(FCursor, record).FieldValue(info.FieldNo);
        if (test(value))
            out.push_back(FCursor.AddressIn(cursorIndex));
    }
    return out;
}

TRecordList TCursorIndexData::KeyRange(int index, const std::optional<TKeyBound>& low,
                                       const std::optional<TKeyBound>& high) {
    const TIndexInfo& info = FIndexes[static_cast<size_t>(index)];
    const int cursorIndex = FCursorIndex[static_cast<size_t>(index)];
    std::optional<TKeyBound> lowBound = low, highBound = high;
    std::vector<uint8_t> lowRecord, highRecord;
    TFieldData scratch;
    const int size = FCursor.Fields()[static_cast<size_t>(info.FieldNo)].Size;
    bool scan = false;
    if (low) {
        switch (ValueToNative(info.DataType, size, low->Value, scratch)) {
        case TNativeFit::nfAboveAll:
            return {};
        case TNativeFit::nfBelowAll:
            lowBound.reset();
            break;
        case TNativeFit::nfInvalid:
            scan = true;
            break;
        case TNativeFit::nfFits:
            SearchRecord(index, low->Value, lowRecord);
            break;
        }
    }
    if (high) {
        switch (ValueToNative(info.DataType, size, high->Value, scratch)) {
        case TNativeFit::nfBelowAll:
            return {};
        case TNativeFit::nfAboveAll:
            highBound.reset();
            break;
        case TNativeFit::nfInvalid:
            scan = true;
            break;
        case TNativeFit::nfFits:
            SearchRecord(index, high->Value, highRecord);
            break;
        }
    }
    if (scan) {
        // A text longer than the column: compare each key as the index does.
        auto compare = [&](const TValue& v, const TValue& bound) {
            return CompareExprStrings(FSortOrder, v.String(), bound.String(), info.CaseInsensitive);
        };
        return ScanValues(index, [&](const TValue& v) {
            if (v.Kind() != TValue::vkString)
                return false;
            if (lowBound) {
                int c = compare(v, lowBound->Value);
                if (c < 0 || (c == 0 && !lowBound->Inclusive))
                    return false;
            }
            if (highBound) {
                int c = compare(v, highBound->Value);
                if (c > 0 || (c == 0 && !highBound->Inclusive))
                    return false;
            }
            return true;
        });
    }
    bool ok = lowBound
                  ? FCursor.Seek(lowRecord, 1,
                                 lowBound->Inclusive ? TCursorSearch::GreaterOrEqual : TCursorSearch::Greater,
                                 false, cursorIndex)
                  : SeekFirstValue(index);
    TRecordList out;
    for (; ok; ok = FCursor.NextIn(cursorIndex)) {
        if (highBound) {
            const int c = FCursor.CompareCurrent(highRecord, 1, false, cursorIndex);
            if (c > 0 || (c == 0 && !highBound->Inclusive))
                break;
        }
        out.push_back(FCursor.AddressIn(cursorIndex));
    }
    return out;
}

TRecordList TCursorIndexData::KeyIsNull(int index) {
    const int cursorIndex = FCursorIndex[static_cast<size_t>(index)];
    const std::vector<uint8_t> nullKey = FCursor.NewRecord();
    TRecordList out;
    for (bool ok = FCursor.Seek(nullKey, 1, TCursorSearch::GreaterOrEqual, false, cursorIndex);
         ok && FCursor.CompareCurrent(nullKey, 1, false, cursorIndex) == 0; ok = FCursor.NextIn(cursorIndex))
        out.push_back(FCursor.AddressIn(cursorIndex));
    return out;
}

TRecordList TCursorIndexData::AllRecords() {
    TRecordList out;
    for (uint32_t address : FCursor.RecordAddresses())
        out.push_back(address);
    return out;
}

TRecordList TCursorIndexData::RecordsInCurrentOrder() {
    TRecordList out;
    for (bool ok = FCursor.First(); ok && FCursor.Valid(); ok = FCursor.Next())
        out.push_back(FCursor.Address());
    return out;
}

std::pair<int64_t, int64_t> TCursorIndexData::CurrentOrderBounds() {
    return {0, FCursor.Count() - 1};
}

std::optional<TRecordList> TCursorIndexData::OrderByCurrentIndex(const TRecordList& addresses) {
    // A key search per record pays off against reading every entry of the
    // index only when the records are a small part of the table.
    constexpr int64_t kSearchCost = 16;
    if (static_cast<int64_t>(addresses.size()) * kSearchCost > FCursor.Count())
        return std::nullopt;
    const auto [first, last] = CurrentOrderBounds();
    std::vector<std::pair<int64_t, TRecordAddress>> placed;
    placed.reserve(addresses.size());
    for (TRecordAddress address : addresses) {
        if (!FCursor.TryRead(address, FRecord) || !FCursor.SeekRecord(FRecord, address))
            return std::nullopt;
        const int64_t position = FCursor.Position();
        if (position >= first && position <= last)
            placed.emplace_back(position, address);
    }
    std::sort(placed.begin(), placed.end());
    TRecordList out;
    out.reserve(placed.size());
    for (const auto& entry : placed)
        out.push_back(entry.second);
    return out;
}

const TExprRecordAccess* TCursorIndexData::ReadRecord(TRecordAddress address) {
    if (!FCursor.TryRead(address, FRecord))
        return nullptr;
    return FView.get();
}

} // namespace udb
