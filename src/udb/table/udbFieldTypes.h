// Field type codes as stored in table definitions (one byte each) and the
// sizes their values take in a record.
#pragma once

#include <cstdint>
#include <string>

#include "DbTypes.h"

namespace udb {

// TFieldType (the framework's type codes, stored as one byte) comes from the
// dataset framework's header so that both layers share one type.

// "ftString", "ftInteger", ...; "ftUnknown" for a code without a name.
std::string FieldTypeText(TFieldType type);

// Whether records of this engine can hold the type.
bool IsStorableFieldType(TFieldType type);

// Memo, blob, graphic and formatted memo: values kept in blob block chains.
bool IsBlobType(TFieldType type);

// The 8-bit and the wide string: a length marker before the data.
bool IsVariableFieldType(TFieldType type);

// Bytes a value of a fixed-size type takes (0 for strings, bytes and blobs,
// whose size depends on the declaration or the table format).
uint32_t FixedFieldSize(TFieldType type);

} // namespace udb
