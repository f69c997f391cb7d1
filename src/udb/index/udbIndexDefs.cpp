#include "udbIndexDefs.h"

#include "udbErrors.h"
#include "udbInternalFields.h"
#include "udbRecord.h"

#include <algorithm>
#include <strings.h>

namespace udb {

namespace {

bool NameInList(const std::string& name, const std::vector<std::string>& list) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& n) { return strcasecmp(n.c_str(), name.c_str()) == 0; });
}

bool IndexableType(TFieldType type) {
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftWideString:
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftBoolean:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
    case TFieldType::ftAutoInc:
        return true;
    default:
        return false;
    }
}

// The size a column counts against the key size limit: its core size plus
// the declared length of a string.
uint32_t CountedKeySize(const TInternalFieldItem& field) {
    switch (field.DataType) {
    case TFieldType::ftString:
        return 2 + field.UsableLength();
    case TFieldType::ftWideString:
        return 2 + 2 * field.UsableLength();
    default:
        return FixedFieldSize(field.DataType);
    }
}

} // namespace

uint32_t TKeyFieldItem::MaxKeyBytes() const {
    switch (DataType) {
    case TFieldType::ftString:
        return 2 + (FieldSize > 0 ? FieldSize - 1 : 0);
    case TFieldType::ftWideString:
        return 2 + (FieldSize >= 2 ? FieldSize - 2 : 0);
    default:
        return FixedFieldSize(DataType);
    }
}

std::vector<std::string> SplitNames(const std::string& names) {
    std::vector<std::string> result;
    size_t start = 0;
    while (start <= names.size()) {
        size_t end = names.find(';', start);
        if (end == std::string::npos)
            end = names.size();
        std::string name = names.substr(start, end - start);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (!name.empty())
            result.push_back(name);
        start = end + 1;
    }
    return result;
}

std::vector<TKeyFieldItem> TKeyFields::ColumnsFor(TInternalIndexDef& def, const TInternalFields& fields) {
    const auto names = SplitNames(def.Fields);
    const auto caseIns = SplitNames(def.CaseInsFields);
    const auto desc = SplitNames(def.DescFields);
    if (static_cast<int>(names.size()) > kMaxKeyFields)
        RaiseUdbError(
            ec::InvalidModifyRequest, "TKeyFields", "TKeyFields.Build",
            FormatMessage("The Index '%s' with fields '%s' has exceeded the maximum key field count of %d",
                          def.IndexName.c_str(), def.Fields.c_str(), kMaxKeyFields));
    std::vector<TKeyFieldItem> columns;
    uint32_t counted = 0;
    for (const auto& name : names) {
        const TInternalFieldItem* field = fields.Find(name);
        if (!field)
            RaiseUdbError(
                ec::InvalidModifyRequest, "TKeyFields", "TKeyFields.Build",
                FormatMessage("The field '%s' in index '%s' was not found in the table field definitions.",
                              name.c_str(), def.IndexName.c_str()));
        if (!IndexableType(field->DataType))
            RaiseUdbError(ec::FieldCannotBeIndexed, "TKeyFields", "TKeyFields.Build",
                          FieldTypeText(field->DataType));
        TKeyFieldItem item;
        item.FieldName = field->FieldName;
        item.DataType = field->DataType;
        item.FieldSize = field->FieldSize;
        item.IsVariable = field->IsVariable;
        item.RecBufOffset = field->DataOffset;
        item.NullFlagOffset = field->NullFlagOffset;
        item.SizeMarkerOffset = field->SizeMarkerOffset;
        if (item.IsVariable && item.SizeMarkerOffset == 0)
            RaiseUdbError(ec::InternalError, "TKeyFields", "TKeyFields.Build",
                          "Internal status error in assign KeyField");
        item.PhysicalFieldNo = fields.IndexOf(name);
        item.IndexName = def.IndexName;
        item.CaseInsensitive = def.CaseInsensitive || NameInList(name, caseIns);
        item.Descending = def.Descending || NameInList(name, desc);
        item.KeyIndex = static_cast<int>(columns.size());
        counted += CountedKeySize(*field);
        columns.push_back(item);
    }
    if (counted > kMaxKeySize)
        RaiseUdbError(ec::InvalidModifyRequest, "TKeyFields", "TKeyFields.Build",
                      FormatMessage("The Index '%s' with fields '%s' has exceeded the maximum key size of %d",
                                    def.IndexName.c_str(), def.Fields.c_str(),
                                    static_cast<int>(kMaxKeySize)));
    if (def.HasTieBreak()) {
        // Equal visible keys are ordered by record number.
        TKeyFieldItem hidden;
        hidden.FieldName = "RecordNo";
        hidden.DataType = TFieldType::ftInteger;
        hidden.FieldSize = 4;
        hidden.RecBufOffset = rec::RecordNo;
        hidden.NullFlagOffset = rec::Status;
        hidden.PhysicalFieldNo = -1;
        hidden.IndexName = def.IndexName;
        hidden.Hidden = true;
        hidden.Descending = def.Descending;
        hidden.KeyIndex = static_cast<int>(columns.size());
        columns.push_back(hidden);
    }
    uint32_t data = 0;
    for (const auto& c : columns)
        data += c.MaxKeyBytes();
    def.KeyDataOffset = static_cast<uint32_t>(columns.size()) / 8 + 1;
    def.MaximumKeySize = def.KeyDataOffset + data;
    if (def.IndexPageSize == 0)
        def.IndexPageSize = kDefaultIndexPageSize;
    return columns;
}

void TKeyFields::Build(TInternalIndexDefs& defs, const TInternalFields& fields) {
    FItems.clear();
    for (auto& def : defs)
        for (auto& item : ColumnsFor(def, fields))
            FItems.push_back(item);
}

std::vector<TKeyFieldItem> TKeyFields::Of(const std::string& indexName) const {
    std::vector<TKeyFieldItem> result;
    for (const auto& item : FItems)
        if (strcasecmp(item.IndexName.c_str(), indexName.c_str()) == 0)
            result.push_back(item);
    return result;
}

void CheckIndexDefs(const TInternalIndexDefs& defs) {
    if (defs.size() > static_cast<size_t>(kMaxIndexesPerTable))
        RaiseUdbError(ec::TooManyIndexes, "TInternalIndexDefs", "TInternalIndexDefs.Check",
                      FormatMessage("Maximum allowed is %d", kMaxIndexesPerTable));
    for (const auto& def : defs)
        if (def.MaximumKeySize > kMaxKeySize + def.KeyDataOffset + 4 || def.MaximumKeySize == 0)
            RaiseUdbError(ec::KeySizeTooLarge, "TInternalIndexDefs", "TInternalIndexDefs.Check",
                          FormatMessage("%s has not been set or is out of range", def.IndexName.c_str()));
}

} // namespace udb
