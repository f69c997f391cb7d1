#include "udbMemoryIndexData.h"

#include <algorithm>

namespace udb {

TMemoryIndexData::TMemoryIndexData(std::vector<TMemoryField> fields, TSortOrder sortOrder)
    : FFields(std::move(fields)), FSortOrder(sortOrder) {}

TValue TMemoryIndexData::TRow::FieldValue(int fieldNo) const {
    return fieldNo >= 0 && static_cast<size_t>(fieldNo) < Values.size() ? Values[static_cast<size_t>(fieldNo)]
                                                                        : TValue();
}

TRecordAddress TMemoryIndexData::AddRow(std::vector<TValue> values) {
    values.resize(FFields.size());
    TRow row;
    row.Values = std::move(values);
    FRows.push_back(std::move(row));
    for (TIndex& index : FIndexes)
        index.Dirty = true;
    return static_cast<TRecordAddress>(FRows.size());
}

int TMemoryIndexData::AddIndex(const std::string& name, int fieldNo, bool caseInsensitive, bool descending) {
    TIndex index;
    index.Info = {name, fieldNo, FFields[static_cast<size_t>(fieldNo)].DataType, caseInsensitive, descending};
    FIndexes.push_back(std::move(index));
    return static_cast<int>(FIndexes.size()) - 1;
}

std::optional<TExprFieldInfo> TMemoryIndexData::FindField(std::string_view /*table*/,
                                                          std::string_view name) const {
    for (size_t i = 0; i < FFields.size(); ++i)
        if (SameName(FFields[i].Name, std::string(name)))
            return TExprFieldInfo{static_cast<int>(i), FFields[i].DataType, FFields[i].Size};
    return std::nullopt;
}

std::vector<TIndexInfo> TMemoryIndexData::Indexes() const {
    std::vector<TIndexInfo> out;
    for (const TIndex& index : FIndexes)
        out.push_back(index.Info);
    return out;
}

int TMemoryIndexData::CompareValues(const TValue& a, const TValue& b, bool caseInsensitive) const {
    if (a.Kind() == TValue::vkString)
        return SortFunctionFor(FSortOrder)(a.String(), b.String(), caseInsensitive, false);
    if (a.Kind() == TValue::vkInteger && b.Kind() == TValue::vkInteger)
        return a.Integer() < b.Integer() ? -1 : (a.Integer() > b.Integer() ? 1 : 0);
    if (a.Kind() == TValue::vkBoolean)
        return int(a.Boolean()) - int(b.Boolean());
    double x = a.Kind() == TValue::vkInteger ? static_cast<double>(a.Integer()) : a.Float();
    double y = b.Kind() == TValue::vkInteger ? static_cast<double>(b.Integer()) : b.Float();
    return x < y ? -1 : (x > y ? 1 : 0);
}

const TValue& TMemoryIndexData::KeyOf(const TIndex& index, TRecordAddress address) const {
    return FRows[address - 1].Values[static_cast<size_t>(index.Info.FieldNo)];
}

TMemoryIndexData::TIndex& TMemoryIndexData::Sorted(int number) {
    TIndex& index = FIndexes[static_cast<size_t>(number)];
    if (index.Dirty) {
        index.Ascending.resize(FRows.size());
        for (size_t i = 0; i < FRows.size(); ++i)
            index.Ascending[i] = static_cast<TRecordAddress>(i + 1);
        std::stable_sort(index.Ascending.begin(), index.Ascending.end(),
                         [&](TRecordAddress x, TRecordAddress y) {
                             const TValue& a = KeyOf(index, x);
                             const TValue& b = KeyOf(index, y);
                             if (a.IsNull() || b.IsNull())
                                 return a.IsNull() && !b.IsNull();
                             return CompareValues(a, b, index.Info.CaseInsensitive) < 0;
                         });
        index.Dirty = false;
    }
    return index;
}

TRecordList TMemoryIndexData::KeyRange(int number, const std::optional<TKeyBound>& low,
                                       const std::optional<TKeyBound>& high) {
    ++FIndexQueries;
    TIndex& index = Sorted(number);
    const bool ci = index.Info.CaseInsensitive;
    const auto& keys = index.Ascending;
    // Nulls come first; the range starts after them.
    auto begin = std::partition_point(keys.begin(), keys.end(),
                                      [&](TRecordAddress a) { return KeyOf(index, a).IsNull(); });
    if (low)
        begin = std::partition_point(begin, keys.end(), [&](TRecordAddress a) {
            int c = CompareValues(KeyOf(index, a), low->Value, ci);
            return low->Inclusive ? c < 0 : c <= 0;
        });
    auto end = keys.end();
    if (high)
        end = std::partition_point(begin, keys.end(), [&](TRecordAddress a) {
            int c = CompareValues(KeyOf(index, a), high->Value, ci);
            return high->Inclusive ? c <= 0 : c < 0;
        });
    return begin < end ? TRecordList(begin, end) : TRecordList();
}

TRecordList TMemoryIndexData::KeyIsNull(int number) {
    ++FIndexQueries;
    TIndex& index = Sorted(number);
    auto end = std::partition_point(index.Ascending.begin(), index.Ascending.end(),
                                    [&](TRecordAddress a) { return KeyOf(index, a).IsNull(); });
    return TRecordList(index.Ascending.begin(), end);
}

TRecordList TMemoryIndexData::KeyPrefix(int number, const std::string& prefix) {
    ++FIndexQueries;
    TIndex& index = Sorted(number);
    TRecordList out;
    for (TRecordAddress a : index.Ascending) {
        const TValue& key = KeyOf(index, a);
        if (key.Kind() != TValue::vkString)
            continue;
        std::string_view head(key.String());
        head = head.substr(0, std::min(head.size(), prefix.size()));
        if (SortFunctionFor(FSortOrder)(head, prefix, index.Info.CaseInsensitive, false) == 0)
            out.push_back(a);
    }
    return out;
}

TRecordList TMemoryIndexData::AllRecords() {
    TRecordList out(FRows.size());
    for (size_t i = 0; i < FRows.size(); ++i)
        out[i] = static_cast<TRecordAddress>(i + 1);
    return out;
}

TRecordList TMemoryIndexData::RecordsInCurrentOrder() {
    if (FCurrentIndex < 0)
        return AllRecords();
    TIndex& index = Sorted(FCurrentIndex);
    TRecordList out = index.Ascending;
    if (index.Info.Descending) {
        // A descending index inverts the order of keys and of equal keys alike.
        std::reverse(out.begin(), out.end());
    }
    return out;
}

const TExprRecordAccess* TMemoryIndexData::ReadRecord(TRecordAddress address) {
    if (address == 0 || address > FRows.size())
        return nullptr;
    return &FRows[address - 1];
}

} // namespace udb
