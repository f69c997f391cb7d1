/*
 * Connects the dataset framework to a TTableCursor. Each record buffer holds the table's record
 * image followed by a trailer whose first four bytes are the record's address, and bookmarks carry
 * that same address. Framework fields are mapped to cursor fields through FFieldMap, which
 * BuildDefs fills while skipping hidden fields and indexes. Blob values set during edit or insert
 * are held in FPendingBlobs, keyed by 1-based table field number, until the record is posted.
 * TBlobStream buffers one blob field's bytes and writes them back through the field on Flush or on
 * destruction. The database calls back here on disconnect, rollback, undo and destruction.
 */
#include "udbTableCursor.h"
#include "udbUdbTable.h"

#include "DbErrors.h"
#include "DbFields.h"
#include "udbErrors.h"

#include <cstring>

namespace udb {

// ---- TBlobStream --------------------------------------------------------------

TBlobStream::TBlobStream(TField& field, TBlobStreamMode mode) : FField(field), FMode(mode) {
    // A write stream starts empty and does not load the stored value; any other mode copies the
    // field's current bytes.
    if (mode != bmWrite)
        FData = field.AsBytes();
}

// Errors raised while storing the value are dropped here, so call Flush directly when a failure
// must be seen.
TBlobStream::~TBlobStream() {
    try {
        Flush();
    } catch (...) {
    }
}

size_t TBlobStream::Read(void* buffer, size_t count) {
    // Reads at most the bytes left after the position and gives 0 at the end.
    const size_t n = std::min(count, FData.size() - FPosition);
    if (n > 0)
        std::memcpy(buffer, FData.data() + FPosition, n);
    FPosition += n;
    return n;
}

size_t TBlobStream::Write(const void* buffer, size_t count) {
    if (FMode == bmRead)
        DatabaseErrorFmt(dbmsg::FieldReadOnly, {FField.FieldName()});
    // A write that runs past the end grows the buffer to fit. Bytes after the written span are
    // kept.
    if (FPosition + count > FData.size())
        FData.resize(FPosition + count);
    if (count > 0)
        std::memcpy(FData.data() + FPosition, buffer, count);
    FPosition += count;
    FModified = true;
    return count;
}

// Cuts the data at the current position, so the value becomes the bytes before it.
void TBlobStream::Truncate() {
    if (FMode == bmRead)
        DatabaseErrorFmt(dbmsg::FieldReadOnly, {FField.FieldName()});
    FData.resize(FPosition);
    FModified = true;
}

void TBlobStream::Flush() {
    // A write-mode stream stores its bytes even if nothing was written, so an unwritten write
    // stream stores an empty value. Switching to bmReadWrite means later flushes, including the
    // one in the destructor, store again only after a new change.
    if (!FModified && FMode != bmWrite)
        return;
    FModified = false;
    FMode = bmReadWrite;
    FField.SetAsBytes(FData);
}

// ---- TUdbDataSet ----------------------------------------------------------------

TUdbDataSet::TUdbDataSet() = default;

// Unregisters so the database stops sending notifications to a destroyed dataset.
TUdbDataSet::~TUdbDataSet() {
    if (FDataBase)
        FDataBase->UnregisterDataSet(this);
}

// Allowed only while inactive. The registration moves from the old database to the new one.
void TUdbDataSet::SetDataBase(TUdbDataBase* dataBase) {
    CheckInactive();
    if (FDataBase)
        FDataBase->UnregisterDataSet(this);
    FDataBase = dataBase;
    if (FDataBase)
        FDataBase->RegisterDataSet(this);
}

void TUdbDataSet::SetReadOnly(bool value) {
    CheckInactive();
    FReadOnly = value;
}

TTableCursor& TUdbDataSet::Cursor() const {
    if (!FCursor)
        DatabaseError(dbmsg::DataSetClosed);
    return *FCursor;
}

// Copies only the record image and drops the trailer. A buffer shorter than the record size is an
// internal state error.
std::vector<uint8_t> TUdbDataSet::RecordOf(const TRecordBuffer& buffer) const {
    const size_t size = Cursor().RecordSize();
    if (buffer.Data.size() < size)
        RaiseUdbError(ec::InternalError, "TUdbDataSet", "TUdbDataSet.RecordOf",
                      "Internal State error - RecBuf not available for editing");
    return std::vector<uint8_t>(buffer.Data.begin(), buffer.Data.begin() + static_cast<long>(size));
}

// Gives 0 for a buffer with no trailer. InitRecord also writes 0 for a record not yet posted, so 0
// means "no stored record".
uint32_t TUdbDataSet::AddressOf(const TRecordBuffer& buffer) const {
    const size_t size = Cursor().RecordSize();
    if (buffer.Data.size() < size + kTrailerSize)
        return 0;
    uint32_t address;
    std::memcpy(&address, buffer.Data.data() + size, 4);
    return address;
}

// Layout: the record image, then kTrailerSize bytes that are zero apart from the address in the
// first four. Example: with a 100-byte record, the address sits in bytes 100 to 103, in native
// byte order, as AddressOf reads it.
void TUdbDataSet::FillBuffer(TRecordBuffer& buffer, const std::vector<uint8_t>& record,
                             uint32_t address) const {
    buffer.Data.assign(record.begin(), record.end());
    buffer.Data.resize(record.size() + kTrailerSize, 0);
    std::memcpy(buffer.Data.data() + record.size(), &address, 4);
}

// The field's FieldNo counts the added field defs from 1. Example: cursor fields A, H (hidden), B
// give FFieldMap {0, 2}, so B, with FieldNo 2, maps to cursor field 2.
int TUdbDataSet::CursorFieldOf(const TField& field) const {
    const int no = field.FieldNo();
    if (no < 1 || no > static_cast<int>(FFieldMap.size()))
        RaiseUdbError(ec::InvalidFieldType, "TUdbDataSet", "TUdbDataSet.FieldOf", field.FieldName());
    return FFieldMap[static_cast<size_t>(no - 1)];
}

// FFieldMap gets one entry for each field def added, in the same order, which is what
// CursorFieldOf relies on.
void TUdbDataSet::BuildDefs() {
    FieldDefs().Clear();
    FFieldMap.clear();
    const auto& fields = Cursor().Fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].Hidden)
            continue;
        FieldDefs().Add(fields[i].Name, fields[i].DataType, fields[i].Size, fields[i].Required).Precision =
            fields[i].Precision;
        FFieldMap.push_back(static_cast<int>(i));
    }
    IndexDefs().Clear();
    const TTableDef& def = Cursor().Def();
    // Hidden indexes get no def, so IndexDefs positions can differ from the cursor's index
    // numbers. Key columns are joined with ";".
    for (int i = 0; i < Cursor().IndexCount(); ++i) {
        const TInternalIndexDef& index = def.InternalIndexDefs[static_cast<size_t>(i)];
        if (index.Hidden)
            continue;
        TIndexOptions options = 0;
        if (index.Primary)
            options |= ixPrimary;
        if (index.Unique)
            options |= ixUnique;
        if (index.Descending)
            options |= ixDescending;
        if (index.CaseInsensitive)
            options |= ixCaseInsensitive;
        std::string fields;
        for (const auto& name : Cursor().IndexFields(i))
            fields += (fields.empty() ? "" : ";") + name;
        TIndexDef& added = IndexDefs().Add(index.IndexName, fields, options);
        added.DescFields = index.DescFields;
        added.CaseInsFields = index.CaseInsFields;
    }
}

bool TUdbDataSet::GetFieldData(const TField& field, const TRecordBuffer& buffer, TFieldData& data) {
    // An empty buffer has no record, so every field reads as null.
    if (buffer.Data.empty())
        return false;
    const int i = CursorFieldOf(field);
    return Cursor().GetField(buffer.Data, i, data);
}

void TUdbDataSet::SetFieldData(const TField& field, TRecordBuffer& buffer, const TFieldData* data) {
    // dsSetKey is allowed so that key buffers can be filled. Blob fields are refused because their
    // values go to FPendingBlobs through SetBlobData.
    if (State() != dsEdit && State() != dsInsert && State() != dsSetKey)
        DatabaseError(dbmsg::NotEditing);
    const int i = CursorFieldOf(field);
    if (IsBlobFieldType(Cursor().Fields()[static_cast<size_t>(i)].DataType))
        DatabaseError("Unable to use this method to access blob fields");
    Cursor().SetField(buffer.Data, i, data);
}

// An empty blob is reported as null, so the two cannot be told apart.
bool TUdbDataSet::GetBlobData(const TField& field, const TRecordBuffer& buffer, TBytes& data) {
    if (buffer.Data.empty())
        return false;
    const int i = CursorFieldOf(field);
    const int fieldNo = Cursor().Fields()[static_cast<size_t>(i)].FieldNo;
    // While editing or inserting, a value set for the active buffer takes precedence over the
    // stored one. Other buffers always read the stored blob through the record's blob reference.
    if ((State() == dsEdit || State() == dsInsert) && &buffer == &ActiveBuffer()) {
        auto pending = FPendingBlobs.find(fieldNo);
        if (pending != FPendingBlobs.end()) {
            data = pending->second;
            return !data.empty();
        }
    }
    data = Cursor().ReadBlob(RecordOf(buffer), i);
    return !data.empty();
}

// The buffer is not used: one pending value per field is held for the record being edited. A null
// value stores an empty blob, which then reads back as null.
void TUdbDataSet::SetBlobData(const TField& field, TRecordBuffer& /*buffer*/, const TBytes* data) {
    if (State() != dsEdit && State() != dsInsert)
        DatabaseErrorFmt(dbmsg::FieldReadOnly, {field.FieldName()});
    const int i = CursorFieldOf(field);
    FPendingBlobs[Cursor().Fields()[static_cast<size_t>(i)].FieldNo] = data ? *data : TBytes{};
}

std::unique_ptr<TBlobStream> TUdbDataSet::CreateBlobStream(TField& field, TBlobStreamMode mode) {
    CheckActive();
    if (!field.IsBlob())
        RaiseUdbError(ec::FieldNotBlob, "TUdbDataSet", "TUdbDataSet.CreateBlobStream", field.FieldName());
    // Read streams are allowed in any state; write modes only while editing or inserting.
    if (mode != bmRead && State() != dsEdit && State() != dsInsert)
        DatabaseErrorFmt(dbmsg::FieldReadOnly, {field.FieldName()});
    return std::make_unique<TBlobStream>(field, mode);
}

TBookmark TUdbDataSet::GetBookmarkData(const TRecordBuffer& buffer) {
    // Eight bytes, the first four the record's address.
    TBookmark bookmark(8, '\0');
    const uint32_t address = AddressOf(buffer);
    std::memcpy(bookmark.data(), &address, 4);
    return bookmark;
}

// Checks only that the address still holds a record of the table, not that the record lies in the
// range or passes the filter.
bool TUdbDataSet::BookmarkValid(const TBookmark& bookmark) {
    if (!Active() || bookmark.size() != 8)
        return false;
    uint32_t address;
    std::memcpy(&address, bookmark.data(), 4);
    std::vector<uint8_t> record;
    return Cursor().TryRead(address, record);
}

bool TUdbDataSet::GetCanModify() const {
    return !FReadOnly && FDataBase && FDataBase->Writable();
}

void TUdbDataSet::DataBaseDisconnecting() {
    Close();
}

// A pending edit is cancelled first because the stored records it started from may have changed.
// Cached cursor positions are then dropped before Refresh reads again.
void TUdbDataSet::DataBaseRolledBack() {
    if (!Active())
        return;
    if (State() == dsEdit || State() == dsInsert || State() == dsSetKey)
        Cancel();
    if (FCursor)
        FCursor->Invalidate();
    Refresh();
}

// Only the cached positions are dropped; the records shown are not read again here.
void TUdbDataSet::DataBaseChangeUndone() {
    if (FCursor)
        FCursor->Invalidate();
}

// The database pointer is cleared so that the destructor does not unregister from a database that
// is being destroyed. Errors from Close are dropped.
void TUdbDataSet::DataBaseDestroyed() {
    try {
        Close();
    } catch (...) {
    }
    FCursor.reset();
    FDataBase = nullptr;
}

bool TUdbDataSet::UsesTable(const std::string& tableName) const {
    return Active() && FCursor && FCursor->IsOpen() && SameName(FCursor->TableName(), tableName);
}

} // namespace udb
