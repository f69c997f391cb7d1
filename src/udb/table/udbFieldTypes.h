// Field type codes as stored in table definitions (one byte each) and the
// sizes their values take in a record.
#pragma once

#include <cstdint>
#include <string>

namespace udb {

enum class TFieldType : uint8_t {
    ftUnknown = 0,
    ftString = 1,
    ftSmallint = 2,
    ftInteger = 3,
    ftWord = 4,
    ftBoolean = 5,
    ftFloat = 6,
    ftCurrency = 7,
    ftBCD = 8,
    ftDate = 9,
    ftTime = 10,
    ftDateTime = 11,
    ftBytes = 12,
    ftVarBytes = 13,
    ftAutoInc = 14,
    ftBlob = 15,
    ftMemo = 16,
    ftGraphic = 17,
    ftFmtMemo = 18,
    ftParadoxOle = 19,
    ftDBaseOle = 20,
    ftTypedBinary = 21,
    ftCursor = 22,
    ftFixedChar = 23,
    ftWideString = 24,
    ftLargeint = 25,
    ftADT = 26,
    ftArray = 27,
    ftReference = 28,
    ftDataSet = 29,
};

// "ftString", "ftInteger", ...; "ftUnknown" for a code without a name.
std::string FieldTypeName(TFieldType type);

// Whether records of this engine can hold the type.
bool IsStorableFieldType(TFieldType type);

// Memo, blob, graphic and formatted memo: values kept in blob block chains.
bool IsBlobFieldType(TFieldType type);

// The 8-bit and the wide string: a length marker before the data.
bool IsVariableFieldType(TFieldType type);

// Bytes a value of a fixed-size type takes (0 for strings, bytes and blobs,
// whose size depends on the declaration or the table format).
uint32_t FixedFieldSize(TFieldType type);

} // namespace udb
