#include "udbSystemTables.h"

#include "udbDisk.h"
#include "udbErrors.h"
#include "udbIOInterface.h"
#include "udbRecord.h"

namespace udb {

namespace {

TInternalIndexDef Index(const std::string& name, const std::string& fields, bool unique, bool caseInsensitive,
                        bool primary = false) {
    TInternalIndexDef def;
    def.IndexName = name;
    def.Fields = fields;
    def.Unique = unique;
    def.Primary = primary;
    def.CaseInsensitive = caseInsensitive;
    return def;
}

TTableDef InternalDef(const std::string& name, bool encrypted) {
    TTableDef def;
    def.TableName = name;
    def.AltName = name;
    def.InternalTable = true;
    def.DefaultBlobSize = kCatalogueBlobBlockSize;
    def.EncryptionLevel = encrypted ? TEncryptionLevel::encStrong : TEncryptionLevel::encNone;
    return def;
}

} // namespace

TTableDef MasterTableDef(const std::string& name, int32_t tableId, bool encrypted) {
    TTableDef def = InternalDef(name, encrypted);
    def.TableID = tableId;
    def.InternalFields.AddField("AutoID", ftAutoInc);
    def.InternalFields.AddField("Name", ftString, 40);
    def.InternalFields.AddField("TableDef", ftBlob);
    // Unnamed primary index: table names are unique without regard to case.
    def.InternalIndexDefs.push_back(Index("", "Name", true, true, true));
    def.Prepare();
    return def;
}

TTableDef ObjectIdTableDef(bool encrypted) {
    TTableDef def = InternalDef(kObjectIdTable, encrypted);
    def.InternalFields.AddField("ObjectID", ftInteger);
    def.InternalFields.AddField("ObjectName", ftString, 40);
    def.InternalIndexDefs.push_back(Index("ixObjectID", "ObjectID", true, false));
    def.InternalIndexDefs.push_back(Index("ixObjectName", "ObjectName", false, true));
    return def;
}

TTableDef GeneratorTableDef(bool encrypted) {
    TTableDef def = InternalDef(kGeneratorTable, encrypted);
    def.InternalFields.AddField("GeneratorName", ftString, 40);
    def.InternalFields.AddField("GeneratorValue", ftInteger);
    def.InternalFields.AddField("GeneratorStep", ftInteger);
    def.InternalFields.AddField("GeneratorResetValue", ftInteger);
    def.InternalIndexDefs.push_back(Index("ixGenName", "GeneratorName", true, true));
    return def;
}

TSystemTable::TSystemTable(TOpenTableDef& open, TSortOrder order) : FOpen(open) {
    FData = std::make_unique<TTableData>(
        *open.Header, open.Def.InternalFields, open.Def.InternalIndexDefs, order,
        TTableStores{open.Records.get(), open.Blobs.get(), open.Indexes.get()}, open.Def.BlobCompression);
    FData->SetKeyFields(&open.Def.KeyFields);
    FData->Open();
}

TSystemTable::~TSystemTable() {
    try {
        FData->Close();
    } catch (...) {
    }
}

const TInternalFieldItem& TSystemTable::Field(const std::string& name) const {
    const TInternalFieldItem* field = FOpen.Def.InternalFields.Find(name);
    if (!field)
        RaiseUdbError(ec::NoSuchField, "TSystemTable", "TSystemTable.Field", name);
    return *field;
}

std::vector<uint8_t> TSystemTable::NewRecord() const {
    return std::vector<uint8_t>(FOpen.Def.InternalFields.RecordSize(), 0);
}

void TSystemTable::Sync() {
    if (TDiskMgr* disk = FOpen.Records->DiskMgr(); disk && !disk->InTransaction())
        FOpen.Header->ReadHeader();
    FData->Indexes().Reload(*FOpen.Header);
}

bool TSystemTable::Find(int indexNo, std::vector<uint8_t>& search, uint64_t& address,
                        std::vector<uint8_t>& record) {
    Sync();
    TIndexItem& index = FData->Indexes().Item(indexNo);
    if (!FData->FindKey(index, search, 1, TSearchMode::Exact))
        return false;
    address = index.Tree().RecordAddress();
    record = FData->ReadCurrentRecord(index);
    return true;
}

bool TSystemTable::FindString(int indexNo, const std::string& field, const std::string& value,
                              uint64_t& address, std::vector<uint8_t>& record) {
    std::vector<uint8_t> search = NewRecord();
    SetString(search, field, value);
    return Find(indexNo, search, address, record);
}

bool TSystemTable::FindInt(int indexNo, const std::string& field, int32_t value, uint64_t& address,
                           std::vector<uint8_t>& record) {
    std::vector<uint8_t> search = NewRecord();
    SetInt(search, field, value);
    return Find(indexNo, search, address, record);
}

std::vector<std::pair<uint64_t, std::vector<uint8_t>>> TSystemTable::All(int indexNo) {
    Sync();
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> rows;
    TIndexItem& index = FData->Indexes().Item(indexNo);
    if (!index.Tree().First())
        return rows;
    do {
        rows.emplace_back(index.Tree().RecordAddress(), FData->ReadCurrentRecord(index));
    } while (index.Tree().Next());
    return rows;
}

uint64_t TSystemTable::Add(std::vector<uint8_t>& record, const TBlobMgr* blobs) {
    uint64_t address = FData->AddRecord(record, blobs);
    ++FOpen.ChangeSerial;
    return address;
}

void TSystemTable::Update(uint64_t address, std::vector<uint8_t>& record, const TBlobMgr* blobs) {
    FData->UpdateRecord(address, record, blobs);
    ++FOpen.ChangeSerial;
}

void TSystemTable::Delete(uint64_t address) {
    FData->DeleteRecord(address);
    ++FOpen.ChangeSerial;
}

std::string TSystemTable::GetString(std::vector<uint8_t>& record, const std::string& field) const {
    return TRecordBuffer(record, FOpen.Def.InternalFields).GetString(Field(field));
}

int32_t TSystemTable::GetInt(std::vector<uint8_t>& record, const std::string& field) const {
    return TRecordBuffer(record, FOpen.Def.InternalFields).GetInt32(Field(field));
}

void TSystemTable::SetString(std::vector<uint8_t>& record, const std::string& field,
                             const std::string& value) const {
    TRecordBuffer(record, FOpen.Def.InternalFields).SetString(Field(field), value);
}

void TSystemTable::SetInt(std::vector<uint8_t>& record, const std::string& field, int32_t value) const {
    TRecordBuffer(record, FOpen.Def.InternalFields).SetInt32(Field(field), value);
}

std::vector<uint8_t> TSystemTable::ReadBlob(const std::vector<uint8_t>& record, const std::string& field) {
    return FData->ReadBlob(record, Field(field));
}

} // namespace udb
