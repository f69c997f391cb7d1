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

namespace {

TKeyFieldItem HiddenColumn(const TInternalIndexDef& def, bool descending, int keyIndex) {
    TKeyFieldItem hidden;
    hidden.FieldName = "RecordNo";
    hidden.DataType = TFieldType::ftInteger;
    hidden.FieldSize = 4;
    hidden.RecBufOffset = rec::RecordNo;
    hidden.NullFlagOffset = rec::Status;
    hidden.PhysicalFieldNo = -1;
    hidden.IndexName = def.IndexName;
    hidden.Hidden = true;
    hidden.Descending = descending;
    hidden.KeyIndex = keyIndex;
    return hidden;
}

TKeyFieldItem ColumnOf(const TInternalIndexDef& def, const TInternalFieldItem& field, int fieldNo) {
    if (!IndexableType(field.DataType))
        RaiseUdbError(ec::FieldCannotBeIndexed, "TKeyFields", "TKeyFields.Build", FieldTypeText(field.DataType));
    TKeyFieldItem item;
    item.FieldName = field.FieldName;
    item.DataType = field.DataType;
    item.FieldSize = field.FieldSize;
    item.IsVariable = field.IsVariable;
    item.RecBufOffset = field.DataOffset;
    item.NullFlagOffset = field.NullFlagOffset;
    item.SizeMarkerOffset = field.SizeMarkerOffset;
    if (item.IsVariable && item.SizeMarkerOffset == 0)
        RaiseUdbError(ec::InternalError, "TKeyFields", "TKeyFields.Build",
                      "Internal status error in assign KeyField");
    item.PhysicalFieldNo = fieldNo;
    item.IndexName = def.IndexName;
    return item;
}

[[noreturn]] void FieldNotFound(const std::string& name, const TInternalIndexDef& def) {
    RaiseUdbError(ec::InvalidModifyRequest, "TKeyFields", "TKeyFields.Build",
                  FormatMessage("The field '%s' in index '%s' was not found in the table field definitions.",
                                name.c_str(), def.IndexName.c_str()));
}

} // namespace

bool TKeyFields::IsHiddenItem(const TKeyFieldItem& item) {
    return item.Hidden || item.FieldName.empty();
}

std::vector<TKeyFieldItem> TKeyFields::ColumnsFromKeyFields(TInternalIndexDef& def,
                                                            const std::vector<TKeyFieldItem>& items,
                                                            const TInternalFields& fields,
                                                            std::vector<std::string>* notes) {
    std::vector<const TKeyFieldItem*> mine;
    for (const auto& item : items)
        if (strcasecmp(item.IndexName.c_str(), def.IndexName.c_str()) == 0)
            mine.push_back(&item);
    std::stable_sort(mine.begin(), mine.end(),
                     [](const TKeyFieldItem* a, const TKeyFieldItem* b) { return a->KeyIndex < b->KeyIndex; });
    std::vector<TKeyFieldItem> columns;
    const TKeyFieldItem* hiddenItem = nullptr;
    for (const TKeyFieldItem* stored : mine) {
        if (IsHiddenItem(*stored)) {
            if (!hiddenItem)
                hiddenItem = stored;
            continue;
        }
        const TInternalFieldItem* field = fields.Find(stored->FieldName);
        if (!field)
            FieldNotFound(stored->FieldName, def);
        TKeyFieldItem column = ColumnOf(def, *field, fields.IndexOf(stored->FieldName));
        column.CaseInsensitive = stored->CaseInsensitive;
        column.Descending = stored->Descending;
        column.KeyIndex = static_cast<int>(columns.size());
        columns.push_back(column);
    }
    if (static_cast<int>(columns.size()) > kMaxKeyFields)
        RaiseUdbError(
            ec::InvalidModifyRequest, "TKeyFields", "TKeyFields.Build",
            FormatMessage("The Index '%s' with fields '%s' has exceeded the maximum key field count of %d",
                          def.IndexName.c_str(), def.Fields.c_str(), kMaxKeyFields));
    const bool allDescending =
        !columns.empty() && std::all_of(columns.begin(), columns.end(), [](const auto& c) { return c.Descending; });
    if (hiddenItem)
        columns.push_back(HiddenColumn(def, hiddenItem->Descending, static_cast<int>(columns.size())));
    else if (def.HasTieBreak())
        columns.push_back(HiddenColumn(def, allDescending, static_cast<int>(columns.size())));

    // The in-memory column lists follow the items.
    std::string names, caseIns, desc;
    bool allCaseIns = true;
    int visible = 0;
    for (const auto& c : columns) {
        if (c.Hidden)
            continue;
        ++visible;
        names += (names.empty() ? "" : ";") + c.FieldName;
        if (c.CaseInsensitive)
            caseIns += (caseIns.empty() ? "" : ";") + c.FieldName;
        else if (IsVariableFieldType(c.DataType))
            allCaseIns = false;
        if (c.Descending)
            desc += (desc.empty() ? "" : ";") + c.FieldName;
    }
    const bool anyCaseIns = !caseIns.empty();
    if (notes && def.LegacyColumns) {
        // Lists read from the text beside the items: they must agree.
        TInternalIndexDef legacy = def;
        std::vector<TKeyFieldItem> fromLists;
        try {
            fromLists = ColumnsFor(legacy, fields);
        } catch (const std::exception&) {
        }
        bool same = true;
        size_t li = 0;
        for (const auto& c : columns) {
            if (c.Hidden)
                continue;
            while (li < fromLists.size() && fromLists[li].Hidden)
                ++li;
            if (li >= fromLists.size() ||
                strcasecmp(fromLists[li].FieldName.c_str(), c.FieldName.c_str()) != 0 ||
                fromLists[li].Descending != c.Descending ||
                (IsVariableFieldType(c.DataType) && fromLists[li].CaseInsensitive != c.CaseInsensitive)) {
                same = false;
                break;
            }
            ++li;
        }
        while (li < fromLists.size() && fromLists[li].Hidden)
            ++li;
        if (!same || li != fromLists.size())
            notes->push_back("index " + def.IndexName +
                             ": its stored field list disagrees with its key fields; the key fields are used");
    }
    def.Fields = names;
    def.Descending = visible > 0 && desc == names;
    def.DescFields = def.Descending ? std::string() : desc;
    def.CaseInsensitive = anyCaseIns && allCaseIns;
    def.CaseInsFields = def.CaseInsensitive ? std::string() : caseIns;

    uint32_t data = 0;
    for (const auto& c : columns)
        data += c.MaxKeyBytes();
    const uint32_t keyDataOffset = static_cast<uint32_t>(columns.size()) / 8 + 1;
    // The stored sizes decide the entry size of the index's nodes; they are
    // kept whenever they can hold the bitmap.
    const uint32_t minOffset = (static_cast<uint32_t>(columns.size()) + 7) / 8;
    const bool storedUsable = def.KeyDataOffset >= std::max<uint32_t>(minOffset, 1) && def.KeyDataOffset <= 64 &&
                              def.MaximumKeySize > def.KeyDataOffset &&
                              def.MaximumKeySize <= kMaxKeySize + def.KeyDataOffset + 4 + 64;
    if (!storedUsable) {
        if ((def.KeyDataOffset != 0 || def.MaximumKeySize != 0) && notes)
            notes->push_back("index " + def.IndexName + ": its stored key sizes (" +
                             std::to_string(def.KeyDataOffset) + ", " + std::to_string(def.MaximumKeySize) +
                             ") cannot be used; they are worked out again");
        def.KeyDataOffset = keyDataOffset;
        def.MaximumKeySize = keyDataOffset + data;
    }
    if (def.IndexPageSize == 0)
        def.IndexPageSize = kDefaultIndexPageSize;
    def.KeyFieldsStored = true;
    return columns;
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
        columns.push_back(HiddenColumn(def, def.Descending, static_cast<int>(columns.size())));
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

void TKeyFields::Build(TInternalIndexDefs& defs, const TInternalFields& fields,
                       const std::vector<TKeyFieldItem>* stored, std::vector<std::string>* notes) {
    FItems.clear();
    for (auto& def : defs) {
        auto columns = def.KeyFieldsStored && stored ? ColumnsFromKeyFields(def, *stored, fields, notes)
                                                     : ColumnsFor(def, fields);
        for (auto& item : columns)
            FItems.push_back(item);
    }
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
