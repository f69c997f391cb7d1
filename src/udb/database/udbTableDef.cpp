#include "udbTableDef.h"

#include "udbErrors.h"
#include "udbIOInterface.h"

#include <algorithm>
#include <strings.h>

namespace udb {

bool IsInternalTableName(const std::string& name) {
    return !name.empty() && name[0] == '$';
}

void TTableDef::Prepare() {
    const int fieldCount = InternalFields.Count();
    if (fieldCount < 1 || fieldCount > kMaxFieldCount)
        RaiseUdbError(
            ec::FieldCountInvalid, "TTableDef", "TTableDef.Prepare",
            FormatMessage("%d is not a valid value (min. %d, max. %d)", fieldCount, 1, kMaxFieldCount));
    InternalFields.SetTableFormat(TableFormat());
    InternalFields.Validate();
    InternalFields.SetDefaultOffsets();
    if (InternalIndexDefs.empty()) {
        TInternalIndexDef def;
        def.IndexName = kLogicalRecNoIndex;
        def.Hidden = true;
        InternalIndexDefs.push_back(def);
    }
    if (InternalIndexDefs.size() > static_cast<size_t>(kMaxIndexesPerTable))
        RaiseUdbError(ec::TooManyIndexes, "TTableDef", "TTableDef.Prepare",
                      FormatMessage("Maximum allowed is %d", kMaxIndexesPerTable));
    for (size_t i = 0; i < InternalIndexDefs.size(); ++i) {
        InternalIndexDefs[i].IndexSequence = static_cast<int>(i);
        InternalIndexDefs[i].Maintained = true;
        InternalIndexDefs[i].Memory = Memory;
        for (size_t j = 0; j < i; ++j)
            if (strcasecmp(InternalIndexDefs[i].IndexName.c_str(), InternalIndexDefs[j].IndexName.c_str()) ==
                0)
                RaiseUdbError(ec::InvalidModifyRequest, "TTableDef", "TTableDef.Prepare",
                              "Duplicate index name " + InternalIndexDefs[i].IndexName);
    }
    TKeyFields keys;
    std::vector<std::string> notes;
    keys.Build(InternalIndexDefs, InternalFields, &KeyFields, &notes);
    for (auto& note : notes)
        if (std::find(ReadNotes.begin(), ReadNotes.end(), note) == ReadNotes.end())
            ReadNotes.push_back(std::move(note));
    CheckIndexDefs(InternalIndexDefs);
    KeyFields = keys.Items();
    RecordSize = InternalFields.RecordSize();
    UsesBlobs = InternalFields.UsesBlobs();
    Encrypted = EncryptionLevel != TEncryptionLevel::encNone;
    OwnerFlag = TableID << 4;
    if (DefaultBlobSize == 0)
        DefaultBlobSize = kDefaultBlobBlockSize;
}

void TTableDef::ResolveStoredKeyColumns() {
    for (auto& index : InternalIndexDefs)
        index.KeyFieldsStored = std::any_of(KeyFields.begin(), KeyFields.end(), [&](const TKeyFieldItem& k) {
            return strcasecmp(k.IndexName.c_str(), index.IndexName.c_str()) == 0;
        });
}

uint32_t TTableDef::StoreFlags() const {
    switch (EncryptionLevel) {
    case TEncryptionLevel::encWeak:
        return storeflags::Weak;
    case TEncryptionLevel::encStrong:
        return storeflags::Strong;
    case TEncryptionLevel::encNone:
        break;
    }
    return storeflags::None;
}

int TTableDef::IndexOf(const std::string& indexName) const {
    for (size_t i = 0; i < InternalIndexDefs.size(); ++i)
        if (strcasecmp(InternalIndexDefs[i].IndexName.c_str(), indexName.c_str()) == 0)
            return static_cast<int>(i);
    return -1;
}

} // namespace udb
