#include "udbKey.h"

#include "udbEndian.h"
#include "udbErrors.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace udb {

namespace {

[[noreturn]] void KeySizeError() {
    RaiseDataCorruption("TBTree", "TBTree.CompareKeys", "KeySize out of range");
}

bool HasValue(std::span<const uint8_t> entry, int column) {
    return (entry[ke::Bitmap + static_cast<size_t>(column) / 8] & (0x80 >> (column % 8))) != 0;
}

template <typename T> int Order(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

std::u16string WideAt(std::span<const uint8_t> entry, size_t pos, uint32_t bytes) {
    std::u16string text(bytes / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(GetU16(entry, pos + 2 * i));
    return text;
}

} // namespace

TKeyLayout::TKeyLayout(const TInternalIndexDef& def, std::vector<TKeyFieldItem> columns, TSortOrder order)
    : FColumns(std::move(columns)), FKeyDataOffset(def.KeyDataOffset), FMaxKeySize(def.MaximumKeySize),
      FKeyType(def.IndexKeyType), FSort(SortFunctionFor(order)) {}

TKeyBuffer TKeyLayout::BuildKey(std::span<const uint8_t> record, uint32_t address) const {
    TKeyBuffer key(MaxEntrySize(), 0);
    size_t pos = ke::Bitmap + FKeyDataOffset;
    for (size_t c = 0; c < FColumns.size(); ++c) {
        const auto& col = FColumns[c];
        if (col.NullFlagOffset >= record.size() || record[col.NullFlagOffset] != 1)
            continue;
        // A stored maximum key size smaller than the columns need (another
        // writer's count) cuts the last texts short instead of overrunning.
        const size_t room = key.size() > pos ? key.size() - pos : 0;
        if (col.IsVariable ? room < 2 : room < FixedFieldSize(col.DataType))
            break;
        key[ke::Bitmap + c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
        if (col.IsVariable) {
            uint32_t limit = std::min<uint32_t>(col.MaxKeyBytes() - 2, static_cast<uint32_t>(room - 2));
            uint32_t length = std::min<uint32_t>(GetU16(record, col.SizeMarkerOffset), limit);
            if (col.DataType == TFieldType::ftWideString)
                length &= ~1u;
            PutU16(key, pos, static_cast<uint16_t>(length));
            std::memcpy(key.data() + pos + 2, record.data() + col.RecBufOffset, length);
            pos += 2 + length;
        } else {
            uint32_t size = FixedFieldSize(col.DataType);
            std::memcpy(key.data() + pos, record.data() + col.RecBufOffset, size);
            pos += size;
        }
    }
    if (!Fixed())
        key.resize(pos);
    PutU16(key, ke::Length, static_cast<uint16_t>(key.size()));
    PutU32(key, ke::Address, address);
    return key;
}

int64_t TKeyLayout::ValueSize(const TKeyFieldItem& column, std::span<const uint8_t> entry, size_t pos) const {
    if (column.IsVariable) {
        if (pos + 2 > entry.size())
            return -1;
        uint32_t length = GetU16(entry, pos);
        if (length > column.MaxKeyBytes() - 2 || pos + 2 + length > entry.size())
            return -1;
        return 2 + length;
    }
    uint32_t size = FixedFieldSize(column.DataType);
    if (size == 0 || pos + size > entry.size())
        return -1;
    return size;
}

uint32_t TKeyLayout::KeyDataLength(std::span<const uint8_t> entry) const {
    if (entry.size() < ke::Bitmap + FKeyDataOffset)
        KeySizeError();
    size_t pos = ke::Bitmap + FKeyDataOffset;
    for (size_t c = 0; c < FColumns.size(); ++c) {
        if (!HasValue(entry, static_cast<int>(c)))
            continue;
        int64_t size = ValueSize(FColumns[c], entry, pos);
        if (size < 0)
            KeySizeError();
        pos += static_cast<size_t>(size);
    }
    return static_cast<uint32_t>(pos - ke::Bitmap);
}

std::span<const uint8_t> TKeyLayout::KeyPart(std::span<const uint8_t> entry) const {
    return entry.subspan(ke::Bitmap, KeyDataLength(entry));
}

bool TKeyLayout::EntryValid(std::span<const uint8_t> entry) const {
    if (entry.size() < ke::Bitmap + FKeyDataOffset || entry.size() > MaxEntrySize())
        return false;
    size_t pos = ke::Bitmap + FKeyDataOffset;
    for (size_t c = 0; c < FColumns.size(); ++c) {
        if (!HasValue(entry, static_cast<int>(c)))
            continue;
        int64_t size = ValueSize(FColumns[c], entry, pos);
        if (size < 0)
            return false;
        pos += static_cast<size_t>(size);
    }
    // Bits beyond the last column are never set.
    for (size_t c = FColumns.size(); c < FKeyDataOffset * 8; ++c)
        if (HasValue(entry, static_cast<int>(c)))
            return false;
    return true;
}

int TKeyLayout::CompareValues(const TKeyFieldItem& col, std::span<const uint8_t> a, size_t pa,
                              std::span<const uint8_t> b, size_t pb, bool partial) const {
    switch (col.DataType) {
    case TFieldType::ftString: {
        std::string_view sa(reinterpret_cast<const char*>(a.data() + pa + 2), GetU16(a, pa));
        std::string_view sb(reinterpret_cast<const char*>(b.data() + pb + 2), GetU16(b, pb));
        return FSort(sa, sb, col.CaseInsensitive, partial);
    }
    case TFieldType::ftWideString: {
        std::string sa = WideToAnsi(WideAt(a, pa + 2, GetU16(a, pa)));
        std::string sb = WideToAnsi(WideAt(b, pb + 2, GetU16(b, pb)));
        return CompareAnsi(sa, sb, col.CaseInsensitive, partial);
    }
    case TFieldType::ftSmallint:
        return Order(GetI16(a, pa), GetI16(b, pb));
    case TFieldType::ftWord:
        return Order(GetU16(a, pa), GetU16(b, pb));
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
        return Order(GetI32(a, pa), GetI32(b, pb));
    case TFieldType::ftBoolean:
        return Order(a[pa], b[pb]);
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
        return Order(GetF64(a, pa), GetF64(b, pb));
    default:
        RaiseUdbError(ec::InternalError, "TBTree", "TBTree.CompareKeys",
                      "Field type not found: " + FieldTypeText(col.DataType));
    }
}

bool TKeyLayout::EqualIn254(std::string_view a, std::string_view b, bool caseInsensitive) const {
    constexpr size_t kShortReading = 254;
    if (a.size() < kShortReading || b.size() < kShortReading)
        return false;
    return FSort(a.substr(0, kShortReading), b.substr(0, kShortReading), caseInsensitive, false) == 0;
}

TKeyBuffer TKeyLayout::Probe254(std::span<const uint8_t> key, int& columns) const {
    constexpr uint16_t kShortReading = 254;
    const size_t minSize = ke::Bitmap + FKeyDataOffset;
    if (key.size() < minSize)
        return {};
    TKeyBuffer probe(key.begin(), key.begin() + static_cast<ptrdiff_t>(minSize));
    bool cut = false;
    size_t pos = minSize;
    for (size_t c = 0; c < FColumns.size(); ++c) {
        if (!HasValue(key, static_cast<int>(c)))
            continue;
        const int64_t size = ValueSize(FColumns[c], key, pos);
        if (size < 0)
            return {};
        if (FColumns[c].DataType == TFieldType::ftString && GetU16(key, pos) >= kShortReading) {
            const size_t at = probe.size();
            probe.resize(at + 2 + kShortReading);
            PutU16(probe, at, kShortReading);
            std::copy_n(key.begin() + static_cast<ptrdiff_t>(pos + 2), kShortReading,
                        probe.begin() + static_cast<ptrdiff_t>(at + 2));
            if (!cut)
                columns = static_cast<int>(c) + 1;
            cut = true;
        } else {
            probe.insert(probe.end(), key.begin() + static_cast<ptrdiff_t>(pos),
                         key.begin() + static_cast<ptrdiff_t>(pos + static_cast<size_t>(size)));
        }
        pos += static_cast<size_t>(size);
    }
    if (!cut)
        return {};
    if (Fixed())
        probe.resize(std::max<size_t>(probe.size(), MaxEntrySize()), 0);
    PutU16(probe, ke::Length, static_cast<uint16_t>(probe.size()));
    return probe;
}

bool TKeyLayout::SameIn254(std::span<const uint8_t> a, std::span<const uint8_t> b) const {
    const size_t minSize = ke::Bitmap + FKeyDataOffset;
    if (a.size() < minSize || b.size() < minSize)
        return false;
    size_t pa = minSize;
    size_t pb = minSize;
    for (size_t c = 0; c < FColumns.size(); ++c) {
        const auto& col = FColumns[c];
        const bool ha = HasValue(a, static_cast<int>(c));
        const bool hb = HasValue(b, static_cast<int>(c));
        if (ha != hb)
            return false;
        if (!ha)
            continue;
        const int64_t sa = ValueSize(col, a, pa);
        const int64_t sb = ValueSize(col, b, pb);
        if (sa < 0 || sb < 0)
            return false;
        bool same = CompareValues(col, a, pa, b, pb, false) == 0;
        if (!same && col.DataType == TFieldType::ftString) {
            std::string_view va(reinterpret_cast<const char*>(a.data() + pa + 2), GetU16(a, pa));
            std::string_view vb(reinterpret_cast<const char*>(b.data() + pb + 2), GetU16(b, pb));
            same = EqualIn254(va, vb, col.CaseInsensitive);
        }
        if (!same)
            return false;
        pa += static_cast<size_t>(sa);
        pb += static_cast<size_t>(sb);
    }
    return true;
}

TKeyLayout::TOrderBreak TKeyLayout::ClassifyOrderBreak(std::span<const uint8_t> a,
                                                       std::span<const uint8_t> b) const {
    const size_t minSize = ke::Bitmap + FKeyDataOffset;
    if (a.size() < minSize || b.size() < minSize)
        return TOrderBreak::Damage;
    size_t pa = minSize;
    size_t pb = minSize;
    for (size_t c = 0; c < FColumns.size(); ++c) {
        const auto& col = FColumns[c];
        const bool ha = HasValue(a, static_cast<int>(c));
        const bool hb = HasValue(b, static_cast<int>(c));
        if (ha != hb)
            return TOrderBreak::Damage;
        if (!ha)
            continue;
        const int64_t sa = ValueSize(col, a, pa);
        const int64_t sb = ValueSize(col, b, pb);
        if (sa < 0 || sb < 0)
            return TOrderBreak::Damage;
        if (sa != sb || !std::equal(a.begin() + static_cast<ptrdiff_t>(pa),
                                    a.begin() + static_cast<ptrdiff_t>(pa + static_cast<size_t>(sa)),
                                    b.begin() + static_cast<ptrdiff_t>(pb))) {
            if (col.DataType == TFieldType::ftString) {
                std::string_view va(reinterpret_cast<const char*>(a.data() + pa + 2), GetU16(a, pa));
                std::string_view vb(reinterpret_cast<const char*>(b.data() + pb + 2), GetU16(b, pb));
                return EqualIn254(va, vb, col.CaseInsensitive) ? TOrderBreak::Accepted : TOrderBreak::TextOrder;
            }
            return col.DataType == TFieldType::ftWideString ? TOrderBreak::TextOrder : TOrderBreak::Damage;
        }
        pa += static_cast<size_t>(sa);
        pb += static_cast<size_t>(sb);
    }
    return TOrderBreak::Damage;
}

int TKeyLayout::CompareKeys(std::span<const uint8_t> a, std::span<const uint8_t> b, int columns,
                            bool partial) const {
    const size_t minSize = ke::Bitmap + FKeyDataOffset;
    if (a.size() < minSize || b.size() < minSize)
        KeySizeError();
    size_t n =
        columns < 0 ? FColumns.size() : std::min<size_t>(FColumns.size(), static_cast<size_t>(columns));
    size_t pa = minSize;
    size_t pb = minSize;
    for (size_t c = 0; c < n; ++c) {
        const auto& col = FColumns[c];
        bool ha = HasValue(a, static_cast<int>(c));
        bool hb = HasValue(b, static_cast<int>(c));
        int result = 0;
        int64_t sa = 0;
        int64_t sb = 0;
        if (ha && (sa = ValueSize(col, a, pa)) < 0)
            KeySizeError();
        if (hb && (sb = ValueSize(col, b, pb)) < 0)
            KeySizeError();
        if (ha != hb)
            result = ha ? 1 : -1; // nulls first
        else if (ha)
            result = CompareValues(col, a, pa, b, pb, partial);
        if (result != 0)
            return col.Descending ? -result : result;
        pa += static_cast<size_t>(sa);
        pb += static_cast<size_t>(sb);
    }
    return 0;
}

} // namespace udb
