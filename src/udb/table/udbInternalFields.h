// The fields of a table as the storage layer sees them: type, size and where
// each value, null flag and length marker sits in a record.
#pragma once

#include "udbFieldTypes.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace udb {

// Record bytes before the null flags: status, zero, tag, record number,
// update count.
constexpr uint32_t kRecordHeaderSize = 14;

// Blob references: the full form from table format 3 on, the short one before.
constexpr uint32_t kBlobRefSize = 16;
constexpr uint32_t kShortBlobRefSize = 8;
constexpr int kFirstLongBlobRefFormat = 3;

// Limits of a table definition.
constexpr int kMaxFieldCount = 255;
constexpr int kMaxNameLength = 40;
constexpr uint32_t kMinFieldBytes = 2;
constexpr uint32_t kMaxFieldBytes = 256;

struct TInternalFieldItem {
    std::string FieldName;
    int FieldNo = 0;    // 1-based number in the definition
    int FieldIndex = 0; // position in the record
    TFieldType DataType = TFieldType::ftUnknown;
    uint32_t FieldSize = 0; // bytes of the value in the record (without a length marker)
    int NumDecimalPlaces = 0;
    uint32_t DataOffset = 0;
    uint32_t NullFlagOffset = 0;
    bool IsVariable = false;
    uint32_t SizeMarkerOffset = 0; // 0 for fixed fields
    std::string TextValue;         // kept and copied, not interpreted
    bool Required = false;
    int32_t FieldGeneratorID = 0;
    bool Hidden = false;
    int32_t CompressionMode = 0;

    // Characters a string value can hold: size - 1 bytes, or (size - 2) / 2
    // units for a wide string.
    uint32_t UsableLength() const;
    // Bytes the field takes in the record, length marker included.
    uint32_t SlotSize() const { return FieldSize + (IsVariable ? 2u : 0u); }
};

// A random field generator id in 0 ... 2147483646.
int32_t NewFieldGeneratorID();

// "1.50.03" gives 3: the number formed by the last two characters.
int TableFormatFromVersion(const std::string& version);

class TInternalFields {
public:
    explicit TInternalFields(int tableFormat = kFirstLongBlobRefFormat) : FTableFormat(tableFormat) {}

    // Adds a field after the others. The declared size is the string length
    // for strings and wide strings and the byte count for ftBytes; other types
    // ignore it. Refuses unknown types (10000), sizes out of range (9606) and
    // bad names (10038, 10041). Lays out the offsets again.
    TInternalFieldItem& AddField(const std::string& name, TFieldType type, uint32_t declaredSize = 0,
                                 bool required = false);
    // Adds an item as it is (a loaded definition); call SetDefaultOffsets
    // once every item is in.
    TInternalFieldItem& AddItem(const TInternalFieldItem& item);

    // Runs the checks of a complete definition: 1 ... 255 fields (9492) and a
    // FieldIndex map that is a permutation.
    void Validate() const;
    // Computes DataOffset, NullFlagOffset and SizeMarkerOffset of every field
    // in FieldIndex order, and the record size.
    void SetDefaultOffsets();

    int Count() const { return static_cast<int>(FItems.size()); }
    TInternalFieldItem& Item(int i) { return FItems.at(static_cast<size_t>(i)); }
    const TInternalFieldItem& Item(int i) const { return FItems.at(static_cast<size_t>(i)); }
    // The field at a record position.
    const TInternalFieldItem& ByIndex(int fieldIndex) const;
    // Case-insensitive name lookup; nullptr when absent.
    const TInternalFieldItem* Find(const std::string& name) const;
    int IndexOf(const std::string& name) const;

    uint32_t RecordSize() const { return FRecordSize; }
    bool UsesBlobs() const;
    int AutoIncField() const; // -1 when none
    int TableFormat() const { return FTableFormat; }
    void SetTableFormat(int format);
    uint32_t BlobRefSize() const {
        return FTableFormat >= kFirstLongBlobRefFormat ? kBlobRefSize : kShortBlobRefSize;
    }

private:
    void BuildIndexMap() const;

    std::vector<TInternalFieldItem> FItems;
    mutable std::vector<int> FByIndex;
    uint32_t FRecordSize = 0;
    int FTableFormat;
};

// Checks a table or field name: 1 to 40 characters (10039 for tables, 10038
// for fields) and not reserved (10041).
void CheckObjectName(const std::string& name, bool isTable);

// printf-style formatting of the engine's message templates.
std::string FormatMessage(const char* format, ...);

} // namespace udb
