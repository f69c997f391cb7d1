#include "udbFieldTypes.h"

#include <array>

namespace udb {

std::string FieldTypeText(TFieldType type) {
    static constexpr std::array<const char*, 30> kNames = {
        "ftUnknown",    "ftString",     "ftSmallint", "ftInteger",     "ftWord",      "ftBoolean",
        "ftFloat",      "ftCurrency",   "ftBCD",      "ftDate",        "ftTime",      "ftDateTime",
        "ftBytes",      "ftVarBytes",   "ftAutoInc",  "ftBlob",        "ftMemo",      "ftGraphic",
        "ftFmtMemo",    "ftParadoxOle", "ftDBaseOle", "ftTypedBinary", "ftCursor",    "ftFixedChar",
        "ftWideString", "ftLargeint",   "ftADT",      "ftArray",       "ftReference", "ftDataSet"};
    auto code = static_cast<size_t>(type);
    return code < kNames.size() ? kNames[code] : "ftUnknown";
}

bool IsStorableFieldType(TFieldType type) {
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftBoolean:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
    case TFieldType::ftBytes:
    case TFieldType::ftAutoInc:
    case TFieldType::ftBlob:
    case TFieldType::ftMemo:
    case TFieldType::ftGraphic:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftWideString:
        return true;
    default:
        return false;
    }
}

bool IsBlobType(TFieldType type) {
    return type == TFieldType::ftBlob || type == TFieldType::ftMemo || type == TFieldType::ftGraphic ||
           type == TFieldType::ftFmtMemo;
}

bool IsVariableFieldType(TFieldType type) {
    return type == TFieldType::ftString || type == TFieldType::ftWideString;
}

uint32_t FixedFieldSize(TFieldType type) {
    switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
        return 2;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
        return 4;
    case TFieldType::ftBoolean:
        return 1;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
        return 8;
    default:
        return 0;
    }
}

} // namespace udb
