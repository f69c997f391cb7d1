// Key entries of an index: how they are built from a record and compared.
//
// An entry is: u16 length, i32 record count (inner nodes), i32 address,
// a null bitmap (bit 7 of byte 0 for column 0, ...; set = the column has a
// value), then the values of the non-null columns: strings as a u16 byte
// length and the bytes, other types as their record bytes.
#pragma once

#include "udbCollation.h"
#include "udbIndexDefs.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace udb {

namespace ke {
constexpr uint32_t Length = 0;
constexpr uint32_t Count = 2;
constexpr uint32_t Address = 6;
constexpr uint32_t Bitmap = 10;
} // namespace ke

using TKeyBuffer = std::vector<uint8_t>;

class TKeyLayout {
public:
    TKeyLayout() = default;
    TKeyLayout(const TInternalIndexDef& def, std::vector<TKeyFieldItem> columns, TSortOrder order);

    // Builds the entry of a record (address goes into the entry).
    TKeyBuffer BuildKey(std::span<const uint8_t> record, uint32_t address) const;

    // Compares the keys of two entries on their first `columns` columns (all
    // when negative). partial: strings compare as prefixes (prefix search).
    int CompareKeys(std::span<const uint8_t> a, std::span<const uint8_t> b, int columns = -1,
                    bool partial = false) const;

    // How two neighbouring entries that are not in this engine's order
    // differ. Accepted: the first column that differs is a text whose first
    // 254 characters are equal (the format reads "at most 255 bytes" both as
    // 254 and as 255 characters, and either order is valid). TextOrder: it is
    // a text column, ordered by another approximation of the Windows locale.
    // Damage: anything else (a number, a null, or two equal entries).
    enum class TOrderBreak { Accepted, TextOrder, Damage };
    TOrderBreak ClassifyOrderBreak(std::span<const uint8_t> a, std::span<const uint8_t> b) const;
    bool OrderAccepted(std::span<const uint8_t> a, std::span<const uint8_t> b) const {
        return ClassifyOrderBreak(a, b) == TOrderBreak::Accepted;
    }
    // Whether two texts are equal in their first 254 characters (a unique
    // index refuses such a pair, so that it is valid under both readings).
    bool EqualIn254(std::string_view a, std::string_view b, bool caseInsensitive) const;

    // For a unique index: the key with every text of 254 or more characters
    // cut to its first 254 (none cut: empty), and whether two keys are equal
    // when such texts are compared on their first 254 characters only.
    // `columns` gets the number of leading columns up to the first cut one.
    TKeyBuffer Probe254(std::span<const uint8_t> key, int& columns) const;
    bool SameIn254(std::span<const uint8_t> a, std::span<const uint8_t> b) const;

    // Whether the entry's key data is well formed; used when a node is read.
    bool EntryValid(std::span<const uint8_t> entry) const;

    // Bytes of key data (bitmap and values) an entry actually uses.
    uint32_t KeyDataLength(std::span<const uint8_t> entry) const;
    // The key part of an entry (bitmap and values, no header, no padding).
    std::span<const uint8_t> KeyPart(std::span<const uint8_t> entry) const;

    // Another text order than the database's (tests build trees of other
    // writers with it).
    void SetSortFunction(TSortFunction sort) { FSort = sort; }

    uint32_t MaxEntrySize() const { return 10 + FMaxKeySize; }
    uint32_t KeyDataOffset() const { return FKeyDataOffset; }
    bool Fixed() const { return FKeyType == TIndexKeyType::ikFixed; }
    int ColumnCount() const { return static_cast<int>(FColumns.size()); }
    const std::vector<TKeyFieldItem>& Columns() const { return FColumns; }

private:
    // Bytes the value of column c takes at data[pos], or -1 when it does not fit.
    int64_t ValueSize(const TKeyFieldItem& column, std::span<const uint8_t> entry, size_t pos) const;
    int CompareValues(const TKeyFieldItem& column, std::span<const uint8_t> a, size_t pa,
                      std::span<const uint8_t> b, size_t pb, bool partial) const;

    std::vector<TKeyFieldItem> FColumns;
    uint32_t FKeyDataOffset = 1;
    uint32_t FMaxKeySize = 1;
    TIndexKeyType FKeyType = TIndexKeyType::ikFixed;
    TSortFunction FSort = &CompareAnsi;
};

} // namespace udb
