#include "udbTableCursor.h"

#include "DbErrors.h"
#include "udbDatabase.h"
#include "udbDisk.h"
#include "udbErrors.h"
#include "udbIOInterface.h"
#include "udbMapPage.h"
#include "udbRecord.h"
#include "udbTableData.h"
#include "udbTableDefMgr.h"

#include <cstring>
#include <strings.h>

namespace udb {

struct TTableCursor::TImpl {
    TOpenTableDef* Open = nullptr;
    std::unique_ptr<TTableData> Data;
    uint64_t Serial = 0;
    int32_t HeaderCounter = 0;
};

namespace {

TSearchMode ToMode(TCursorSearch mode) {
    switch (mode) {
    case TCursorSearch::Exact:
        return TSearchMode::Exact;
    case TCursorSearch::GreaterOrEqual:
        return TSearchMode::GreaterOrEqual;
    case TCursorSearch::Greater:
        return TSearchMode::Greater;
    case TCursorSearch::LessOrEqual:
        return TSearchMode::LessOrEqual;
    case TCursorSearch::Less:
        return TSearchMode::Less;
    }
    return TSearchMode::Exact;
}

// The one place where a stored field becomes a framework field definition.
// The type codes are shared; sizes are the declared ones.
TCursorField FieldDefFromInternal(const TInternalFieldItem& item) {
    TCursorField field;
    field.Name = item.FieldName;
    field.DataType = item.DataType;
    field.Required = item.Required;
    field.Hidden = item.Hidden;
    field.FieldNo = item.FieldNo;
    field.Precision = item.NumDecimalPlaces;
    switch (item.DataType) {
    case ftString:
    case ftWideString:
        field.Size = static_cast<int>(item.UsableLength());
        break;
    case ftBytes:
        field.Size = static_cast<int>(item.FieldSize);
        break;
    default:
        field.Size = 0;
        break;
    }
    return field;
}

} // namespace

TTableCursor::TTableCursor(TUdbDataBase& dataBase) : FDataBase(dataBase) {}

TTableCursor::~TTableCursor() {
    try {
        Close();
    } catch (...) {
    }
}

bool TTableCursor::IsOpen() const {
    return FImpl != nullptr;
}

void TTableCursor::CheckOpen() const {
    if (!FImpl)
        RaiseUdbError(ec::NotInitialized, "TTableCursor", "TTableCursor.CheckOpen",
                      "Cannot perform this operation on a closed dataset");
}

void TTableCursor::Open(const std::string& tableName) {
    Close();
    auto impl = std::make_unique<TImpl>();
    impl->Open = &FDataBase.OpenTableDefConnection(tableName);
    try {
        TOpenTableDef& open = *impl->Open;
        impl->Data = std::make_unique<TTableData>(
            *open.Header, open.Def.InternalFields, open.Def.InternalIndexDefs, FDataBase.SortOrder(),
            TTableStores{open.Records.get(), open.Blobs.get(), open.Indexes.get()}, open.Def.BlobCompression);
        impl->Data->SetKeyFields(&open.Def.KeyFields);
        impl->Data->Open();
        impl->Serial = open.ChangeSerial;
        impl->HeaderCounter = open.Header->GetItem(th::ChangeCounter);
    } catch (...) {
        FDataBase.CloseTableDefConnection(*impl->Open);
        throw;
    }
    FImpl = std::move(impl);
    FFields.clear();
    const TInternalFields& fields = FImpl->Open->Def.InternalFields;
    for (int i = 0; i < fields.Count(); ++i)
        FFields.push_back(FieldDefFromInternal(fields.Item(i)));
    FIndexNo = 0;
}

void TTableCursor::Close() {
    if (!FImpl)
        return;
    std::unique_ptr<TImpl> impl = std::move(FImpl);
    std::exception_ptr failure;
    try {
        impl->Data->Close();
    } catch (...) {
        failure = std::current_exception();
    }
    impl->Data.reset();
    try {
        FDataBase.CloseTableDefConnection(*impl->Open);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    FFields.clear();
    if (failure)
        std::rethrow_exception(failure);
}

const TTableDef& TTableCursor::Def() const {
    CheckOpen();
    return FImpl->Open->Def;
}

const std::string& TTableCursor::TableName() const {
    return Def().TableName;
}

uint32_t TTableCursor::RecordSize() const {
    return Def().InternalFields.RecordSize();
}

std::vector<uint8_t> TTableCursor::NewRecord() const {
    std::vector<uint8_t> record(RecordSize(), 0);
    return record;
}

bool TTableCursor::GetField(std::span<const uint8_t> record, int i, TFieldData& data) const {
    const TInternalFieldItem& item = Def().InternalFields.Item(i);
    if (record.size() < Def().InternalFields.RecordSize())
        RaiseUdbError(ec::InternalError, "TTableCursor", "TTableCursor.GetField", "Invalid record size");
    // The accessor only reads here.
    TRecordBuffer buffer(std::span<uint8_t>(const_cast<uint8_t*>(record.data()), record.size()),
                         Def().InternalFields);
    if (buffer.IsNull(item))
        return false;
    auto put = [&](const void* p, size_t n) {
        data.resize(n);
        std::memcpy(data.data(), p, n);
    };
    switch (item.DataType) {
    case ftString: {
        std::string text = buffer.GetString(item);
        data.assign(text.begin(), text.end());
        return true;
    }
    case ftWideString: {
        std::u16string text = buffer.GetWideString(item);
        put(text.data(), text.size() * 2);
        return true;
    }
    case ftSmallint: {
        int16_t v = buffer.GetInt16(item);
        put(&v, 2);
        return true;
    }
    case ftWord: {
        uint16_t v = buffer.GetWord(item);
        put(&v, 2);
        return true;
    }
    case ftInteger:
    case ftAutoInc: {
        int32_t v = buffer.GetInt32(item);
        put(&v, 4);
        return true;
    }
    case ftBoolean: {
        uint8_t v = buffer.GetBoolean(item) ? 1 : 0;
        put(&v, 1);
        return true;
    }
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime: {
        double v = buffer.GetDouble(item);
        put(&v, 8);
        return true;
    }
    case ftBytes:
        data = buffer.GetBytes(item);
        return true;
    default:
        return true; // blobs: the value comes through ReadBlob
    }
}

void TTableCursor::SetField(std::span<uint8_t> record, int i, const TFieldData* data) const {
    const TInternalFieldItem& item = Def().InternalFields.Item(i);
    if (record.size() < Def().InternalFields.RecordSize())
        RaiseUdbError(ec::InternalError, "TTableCursor", "TTableCursor.SetField", "Invalid record size");
    TRecordBuffer buffer(record.first(Def().InternalFields.RecordSize()), Def().InternalFields);
    if (!data) {
        buffer.SetNull(item);
        return;
    }
    auto need = [&](size_t n) {
        if (data->size() != n)
            DatabaseError(dbmsg::FieldDataLength);
    };
    switch (item.DataType) {
    case ftString:
        if (data->size() > item.UsableLength())
            DatabaseError(dbmsg::FieldDataLength);
        buffer.SetString(item, std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
        return;
    case ftWideString: {
        if (data->size() % 2 != 0 || data->size() / 2 > item.UsableLength())
            DatabaseError(dbmsg::FieldDataLength);
        std::u16string text(data->size() / 2, u'\0');
        std::memcpy(text.data(), data->data(), data->size());
        buffer.SetWideString(item, text);
        return;
    }
    case ftSmallint: {
        need(2);
        int16_t v;
        std::memcpy(&v, data->data(), 2);
        buffer.SetInt16(item, v);
        return;
    }
    case ftWord: {
        need(2);
        uint16_t v;
        std::memcpy(&v, data->data(), 2);
        buffer.SetWord(item, v);
        return;
    }
    case ftInteger:
    case ftAutoInc: {
        need(4);
        int32_t v;
        std::memcpy(&v, data->data(), 4);
        buffer.SetInt32(item, v);
        return;
    }
    case ftBoolean:
        need(1);
        buffer.SetBoolean(item, (*data)[0] != 0);
        return;
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime: {
        need(8);
        double v;
        std::memcpy(&v, data->data(), 8);
        buffer.SetDouble(item, v);
        return;
    }
    case ftBytes:
        if (data->size() > item.FieldSize)
            DatabaseError(dbmsg::FieldDataLength);
        buffer.SetBytes(item, *data);
        return;
    default:
        RaiseUdbError(ec::FieldNotBlob, "TTableCursor", "TTableCursor.SetField", item.FieldName);
    }
}

std::vector<uint8_t> TTableCursor::ReadBlob(const std::vector<uint8_t>& record, int i) {
    CheckOpen();
    return FImpl->Data->ReadBlob(record, Def().InternalFields.Item(i));
}

bool TTableCursor::IsRecordOf(const std::vector<uint8_t>& record) const {
    return record.size() >= kRecordHeaderSize &&
           IsRecordOfTable(record, static_cast<uint32_t>(Def().TableID));
}

// ---- indexes -------------------------------------------------------------------

int TTableCursor::IndexCount() const {
    return static_cast<int>(Def().InternalIndexDefs.size());
}

const std::string& TTableCursor::IndexName(int i) const {
    return Def().InternalIndexDefs.at(static_cast<size_t>(i)).IndexName;
}

bool TTableCursor::IndexHidden(int i) const {
    return Def().InternalIndexDefs.at(static_cast<size_t>(i)).Hidden;
}

bool TTableCursor::IndexInOurOrder(int i) {
    CheckOpen();
    return FImpl->Data->Indexes().Item(i).Tree().InOurOrder();
}

std::vector<std::string> TTableCursor::IndexFields(int i) const {
    CheckOpen();
    std::vector<std::string> names;
    for (const auto& c : FImpl->Data->Indexes().Item(i).Layout().Columns())
        if (!c.Hidden)
            names.push_back(c.FieldName);
    return names;
}

std::vector<bool> TTableCursor::IndexCaseInsensitive(int i) const {
    CheckOpen();
    std::vector<bool> flags;
    for (const auto& c : FImpl->Data->Indexes().Item(i).Layout().Columns())
        if (!c.Hidden)
            flags.push_back(c.CaseInsensitive);
    return flags;
}

int TTableCursor::FindIndex(const std::string& name) const {
    return Def().IndexOf(name);
}

void TTableCursor::SetIndex(int i) {
    CheckOpen();
    if (i < 0 || i >= IndexCount())
        RaiseUdbError(ec::IndexDoesNotExist, "TTableCursor", "TTableCursor.SetIndex", std::to_string(i));
    FIndexNo = i;
}

// ---- the cursor -------------------------------------------------------------------

bool TTableCursor::Sync(bool readHeader) {
    CheckOpen();
    TImpl& impl = *FImpl;
    TOpenTableDef& open = *impl.Open;
    // Another process may have written the table since we last looked.
    TDiskMgr* disk = open.Records->DiskMgr();
    if (readHeader && disk && disk->Locking() && !disk->InTransaction()) {
        open.Header->ReadHeader();
        int32_t counter = open.Header->GetItem(th::ChangeCounter);
        if (counter != impl.HeaderCounter) {
            impl.HeaderCounter = counter;
            ++open.ChangeSerial;
        }
    }
    if (impl.Serial == open.ChangeSerial)
        return false;
    // Re-read the roots; keep every index's cursor near its old key.
    std::vector<std::pair<bool, std::vector<uint8_t>>> keys;
    TIndexManager& indexes = impl.Data->Indexes();
    for (int i = 0; i < indexes.Count(); ++i) {
        TBTree& tree = indexes.Item(i).Tree();
        keys.emplace_back(tree.Valid(), tree.Valid() ? tree.CurrentKey() : std::vector<uint8_t>{});
    }
    indexes.Reload(*open.Header);
    impl.Data->ReadAhead().Clear();
    for (int i = 0; i < indexes.Count(); ++i)
        if (keys[static_cast<size_t>(i)].first)
            indexes.Item(i).Tree().Search(keys[static_cast<size_t>(i)].second, TSearchMode::GreaterOrEqual);
    impl.Serial = open.ChangeSerial;
    impl.HeaderCounter = open.Header->GetItem(th::ChangeCounter);
    return true;
}

void TTableCursor::Invalidate() {
    if (!FImpl)
        return;
    FImpl->Serial = FImpl->Open->ChangeSerial - 1;
    FImpl->Data->ReadAhead().Clear();
}

uint64_t TTableCursor::ChangeSerial(bool readHeader) {
    Sync(readHeader);
    return FImpl->Open->ChangeSerial;
}

void TTableCursor::Changed() {
    TImpl& impl = *FImpl;
    impl.Serial = ++impl.Open->ChangeSerial;
    impl.HeaderCounter = impl.Open->Header->GetItem(th::ChangeCounter);
}

bool TTableCursor::First() {
    Sync(true);
    return FImpl->Data->Indexes().Item(FIndexNo).Tree().First();
}

bool TTableCursor::Last() {
    Sync(true);
    return FImpl->Data->Indexes().Item(FIndexNo).Tree().Last();
}

bool TTableCursor::Next() {
    return NextIn(FIndexNo);
}

bool TTableCursor::NextIn(int index) {
    CheckOpen();
    return FImpl->Data->Indexes().Item(index).Tree().Next();
}

bool TTableCursor::Prior() {
    CheckOpen();
    return FImpl->Data->Indexes().Item(FIndexNo).Tree().Prior();
}

bool TTableCursor::Valid() {
    CheckOpen();
    return FImpl->Data->Indexes().Item(FIndexNo).Tree().Valid();
}

uint32_t TTableCursor::Address() {
    return AddressIn(FIndexNo);
}

uint32_t TTableCursor::AddressIn(int index) {
    CheckOpen();
    return FImpl->Data->Indexes().Item(index).Tree().RecordAddress();
}

std::vector<uint8_t> TTableCursor::ReadCurrent() {
    return ReadCurrentIn(FIndexNo);
}

std::vector<uint8_t> TTableCursor::ReadCurrentIn(int index) {
    CheckOpen();
    return FImpl->Data->ReadCurrentRecord(FImpl->Data->Indexes().Item(index));
}

std::vector<uint8_t> TTableCursor::ReadAt(uint32_t address) {
    CheckOpen();
    return FImpl->Data->ReadRecord(address);
}

bool TTableCursor::TryRead(uint32_t address, std::vector<uint8_t>& record) {
    CheckOpen();
    TBaseIOInterface& store = *FImpl->Open->Records;
    if (address == 0)
        return false;
    if (TDiskMgr* disk = store.DiskMgr()) {
        // Only a block in one of this table's record pages can be its record.
        const uint64_t pageNo = address / disk->PageSize();
        if (address + store.BlockSize() > disk->FileSize() ||
            disk->MapEntry(pageNo) != MakePageTag(store.TableId(), usage::Records))
            return false;
    } else if (!store.OwnsAddress(address)) {
        return false;
    }
    try {
        record = FImpl->Data->ReadRecord(address);
    } catch (const EUdbDatabaseError&) {
        return false;
    }
    return IsRecordOf(record);
}

bool TTableCursor::Seek(const std::vector<uint8_t>& search, int columns, TCursorSearch mode, bool partial,
                        int index) {
    Sync(true);
    TIndexItem& item = FImpl->Data->Indexes().Item(index < 0 ? FIndexNo : index);
    return FImpl->Data->FindKey(item, search, columns, ToMode(mode), partial);
}

bool TTableCursor::SeekRecord(const std::vector<uint8_t>& record, uint32_t address) {
    Sync();
    TIndexItem& item = FImpl->Data->Indexes().Item(FIndexNo);
    TBTree& tree = item.Tree();
    TKeyBuffer key = item.BuildKey(record, address);
    if (tree.Search(key, TSearchMode::GreaterOrEqual)) {
        // Equal keys of a unique index cannot be told apart by key alone.
        while (tree.Valid() && item.Layout().CompareKeys(tree.CurrentKey(), key) == 0) {
            if (tree.RecordAddress() == address)
                return true;
            if (!tree.Next())
                break;
        }
    }
    // In a tree another writer kept in another text order the key search can
    // go astray: the record's entry is then found by its address.
    return !tree.InOurOrder() && tree.LocateEntry(key);
}

int TTableCursor::CompareCurrent(const std::vector<uint8_t>& search, int columns, bool partial, int index) {
    CheckOpen();
    TIndexItem& item = FImpl->Data->Indexes().Item(index < 0 ? FIndexNo : index);
    return item.Layout().CompareKeys(item.Tree().CurrentKey(), item.BuildKey(search), columns, partial);
}

std::vector<uint32_t> TTableCursor::RecordAddresses() {
    CheckOpen();
    std::vector<uint32_t> addresses;
    // Readers of every block take what can be read: a damaged file's repair
    // keeps the rows that are still there.
    for (uint64_t address : FImpl->Data->Records().ListRecords(true))
        addresses.push_back(static_cast<uint32_t>(address));
    return addresses;
}

int64_t TTableCursor::Position() {
    CheckOpen();
    return FImpl->Data->Indexes().Item(FIndexNo).Tree().Position();
}

bool TTableCursor::GoToPosition(int64_t position) {
    Sync();
    return FImpl->Data->Indexes().Item(FIndexNo).Tree().GoToPosition(position);
}

int64_t TTableCursor::Count() {
    Sync(true);
    return FImpl->Data->Indexes().Item(FIndexNo).Tree().Count();
}

// ---- changes ---------------------------------------------------------------------

namespace {
std::unique_ptr<TBlobMgr> MakeBlobs(const TBlobValues& blobs) {
    if (blobs.empty())
        return nullptr;
    auto mgr = std::make_unique<TBlobMgr>();
    for (const auto& [fieldNo, value] : blobs)
        mgr->SetValue(fieldNo, value);
    return mgr;
}
} // namespace

uint32_t TTableCursor::Add(std::vector<uint8_t>& record, const TBlobValues& blobs) {
    Sync();
    auto mgr = MakeBlobs(blobs);
    uint64_t address = FImpl->Data->AddRecord(record, mgr.get());
    Changed();
    return static_cast<uint32_t>(address);
}

int TTableCursor::ReIndex(const std::function<bool(int)>& progress) {
    Sync(true);
    const int leftOut = FImpl->Data->ReIndex(progress);
    Changed();
    return leftOut;
}

void TTableCursor::Update(uint32_t address, std::vector<uint8_t>& record, const TBlobValues& blobs) {
    Sync();
    auto mgr = MakeBlobs(blobs);
    FImpl->Data->UpdateRecord(address, record, mgr.get());
    // A record rewritten in place may leave the table header as it was, and
    // then its change counter would not tell other processes to drop their
    // cached pages of the table: write the header (as read under the lock)
    // once more so that the counter moves.
    TOpenTableDef& open = *FImpl->Open;
    if (TDiskMgr* disk = open.Records->DiskMgr(); disk && disk->Locking()) {
        const uint32_t tableId = static_cast<uint32_t>(open.Def.TableID);
        disk->LockTable(tableId, TLockMode::Write);
        try {
            open.Header->ReadHeader();
            open.Header->WriteHeader();
        } catch (...) {
            disk->UnlockTable(tableId);
            throw;
        }
        disk->UnlockTable(tableId);
    }
    Changed();
}

int TTableCursor::Delete(uint32_t address, const std::vector<uint8_t>* expected) {
    Sync();
    int result = FImpl->Data->DeleteRecord(address, expected);
    Changed();
    return result;
}

void TTableCursor::EmptyTable() {
    Sync();
    for (uint64_t address : FImpl->Data->Records().ListRecords())
        FImpl->Data->DeleteRecord(address);
    Changed();
}

int32_t TTableCursor::NextAutoIncValue() {
    Sync(true);
    return FImpl->Open->Header->GetItem(th::LastAutoInc) + 1;
}

void TTableCursor::KeepAutoIncAtLeast(int32_t last) {
    Sync();
    FImpl->Data->KeepAutoIncAtLeast(last);
    Changed();
}

void TTableCursor::LockRecord(uint32_t address) {
    CheckOpen();
    if (TDiskMgr* disk = FImpl->Open->Records->DiskMgr())
        disk->LockRecord(address);
}

void TTableCursor::UnlockRecord(uint32_t address) {
    if (!FImpl)
        return;
    if (TDiskMgr* disk = FImpl->Open->Records->DiskMgr())
        disk->UnlockRecord(address);
}

} // namespace udb
