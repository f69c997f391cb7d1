#include "udbInternalFields.h"

#include "udbErrors.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <random>
#include <strings.h>

namespace udb {

std::string FormatMessage(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

uint32_t TInternalFieldItem::UsableLength() const {
    if (DataType == TFieldType::ftString)
        return FieldSize > 0 ? FieldSize - 1 : 0;
    if (DataType == TFieldType::ftWideString)
        return FieldSize >= 2 ? (FieldSize - 2) / 2 : 0;
    return FieldSize;
}

int32_t NewFieldGeneratorID() {
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int32_t> dist(0, 2147483646);
    return dist(generator);
}

int TableFormatFromVersion(const std::string& version) {
    if (version.size() < 2)
        return 0;
    int value = 0;
    for (char c : version.substr(version.size() - 2)) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

void CheckObjectName(const std::string& name, bool isTable) {
    const char* context = isTable ? "TInternalFields.CheckTableName" : "TInternalFields.CheckFieldName";
    if (name.empty() || strcasecmp(name.c_str(), "ALL") == 0)
        RaiseUdbError(ec::NameReserved, "TInternalFields", context, (isTable ? "Table: " : "Field: ") + name);
    if (name.size() > static_cast<size_t>(kMaxNameLength))
        RaiseUdbError(
            isTable ? ec::InvalidTableName : ec::InvalidFieldName, "TInternalFields", context,
            FormatMessage("%s is not a valid value (min. %d, max. %d)", name.c_str(), 1, kMaxNameLength));
}

TInternalFieldItem& TInternalFields::AddField(const std::string& name, TFieldType type, uint32_t declaredSize,
                                              bool required) {
    CheckObjectName(name, false);
    if (!IsStorableFieldType(type))
        RaiseUdbError(ec::InvalidFieldType, "TInternalFieldItem", "TInternalFieldItem.SetDataType",
                      FieldTypeText(type));
    TInternalFieldItem item;
    item.FieldName = name;
    item.DataType = type;
    item.Required = required;
    item.IsVariable = IsVariableFieldType(type);
    item.FieldGeneratorID = NewFieldGeneratorID();
    uint64_t size = 0;
    switch (type) {
    case TFieldType::ftString:
        size = static_cast<uint64_t>(declaredSize) + 1;
        break;
    case TFieldType::ftWideString:
        size = 2 * static_cast<uint64_t>(declaredSize) + 2;
        break;
    case TFieldType::ftBytes:
        size = declaredSize;
        break;
    default:
        size = IsBlobType(type) ? BlobRefSize() : FixedFieldSize(type);
        break;
    }
    if ((type == TFieldType::ftString || type == TFieldType::ftWideString || type == TFieldType::ftBytes) &&
        (size < kMinFieldBytes || size > kMaxFieldBytes))
        RaiseUdbError(
            ec::FieldLengthInvalid, "TInternalFieldItem", "TInternalFieldItem.SetFieldSize",
            FormatMessage("%s is not a valid value (min. length %d, max. length %d)", name.c_str(), 1, 255));
    item.FieldSize = static_cast<uint32_t>(size);
    item.FieldIndex = Count();
    item.FieldNo = Count() + 1;
    AddItem(item);
    SetDefaultOffsets();
    return FItems.back();
}

TInternalFieldItem& TInternalFields::AddItem(const TInternalFieldItem& item) {
    if (FItems.size() >= static_cast<size_t>(kMaxFieldCount))
        RaiseUdbError(
            ec::FieldCountInvalid, "TInternalFields", "TInternalFields.AddField",
            FormatMessage("%d is not a valid value (min. %d, max. %d)", Count() + 1, 1, kMaxFieldCount));
    FItems.push_back(item);
    FByIndex.clear();
    return FItems.back();
}

void TInternalFields::SetTableFormat(int format) {
    FTableFormat = format;
    for (auto& item : FItems)
        if (IsBlobType(item.DataType))
            item.FieldSize = BlobRefSize();
    SetDefaultOffsets();
}

void TInternalFields::BuildIndexMap() const {
    FByIndex.assign(FItems.size(), -1);
    for (size_t i = 0; i < FItems.size(); ++i) {
        int index = FItems[i].FieldIndex;
        if (index < 0 || index >= Count())
            RaiseUdbError(ec::InternalError, "TInternalFields", "TInternalFields.BuildIndexMap",
                          "Invalid field index");
        if (FByIndex[static_cast<size_t>(index)] != -1)
            RaiseUdbError(ec::InternalError, "TInternalFields", "TInternalFields.BuildIndexMap",
                          "Field indexes degenerate");
        FByIndex[static_cast<size_t>(index)] = static_cast<int>(i);
    }
}

void TInternalFields::Validate() const {
    if (FItems.empty() || FItems.size() > static_cast<size_t>(kMaxFieldCount))
        RaiseUdbError(
            ec::FieldCountInvalid, "TInternalFields", "TInternalFields.Validate",
            FormatMessage("%d is not a valid value (min. %d, max. %d)", Count(), 1, kMaxFieldCount));
    BuildIndexMap();
}

void TInternalFields::SetDefaultOffsets() {
    BuildIndexMap();
    const uint32_t n = static_cast<uint32_t>(FItems.size());
    uint32_t offset = kRecordHeaderSize + n;
    for (uint32_t i = 0; i < n; ++i) {
        auto& item = FItems[static_cast<size_t>(FByIndex[i])];
        item.NullFlagOffset = kRecordHeaderSize + i;
        item.IsVariable = IsVariableFieldType(item.DataType);
        if (item.IsVariable) {
            item.SizeMarkerOffset = offset;
            item.DataOffset = offset + 2;
        } else {
            item.SizeMarkerOffset = 0;
            item.DataOffset = offset;
        }
        offset += item.SlotSize();
    }
    FRecordSize = offset;
}

const TInternalFieldItem& TInternalFields::ByIndex(int fieldIndex) const {
    if (FByIndex.size() != FItems.size())
        BuildIndexMap();
    if (fieldIndex < 0 || fieldIndex >= Count())
        RaiseUdbError(ec::InternalError, "TInternalFields", "TInternalFields.ByIndex", "Invalid field index");
    return FItems[static_cast<size_t>(FByIndex[static_cast<size_t>(fieldIndex)])];
}

const TInternalFieldItem* TInternalFields::Find(const std::string& name) const {
    int i = IndexOf(name);
    return i < 0 ? nullptr : &FItems[static_cast<size_t>(i)];
}

int TInternalFields::IndexOf(const std::string& name) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (strcasecmp(FItems[i].FieldName.c_str(), name.c_str()) == 0)
            return static_cast<int>(i);
    return -1;
}

bool TInternalFields::UsesBlobs() const {
    return std::any_of(FItems.begin(), FItems.end(), [](const auto& f) { return IsBlobType(f.DataType); });
}

int TInternalFields::AutoIncField() const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].DataType == TFieldType::ftAutoInc)
            return static_cast<int>(i);
    return -1;
}

} // namespace udb
