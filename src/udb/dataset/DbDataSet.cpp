/*
 * Implements a record cursor over a storage layer that supplies records through GetRecord and the
 * Internal* hooks. The cursor keeps the current record in FCurrent, an edit buffer for Edit and
 * Insert, and a key buffer for key searches. ActiveBuffer chooses one of these by state, and every
 * field read and write passes through ReadFieldData and WriteFieldData into that buffer.
 * Navigation, editing and search methods each first settle pending edits with CheckBrowseMode.
 * They then fire Before/After handlers around the storage call and notify the attached data
 * sources through DataEvent. DisableControls postpones those notifications while its counter is
 * above zero.
 */
#include "DbDataSet.h"

#include "DbConvert.h"
#include "DbFields.h"

#include <algorithm>
#include <cctype>
#include <exception>

namespace udb {

// Switches to dsFilter or dsCalcFields on a given buffer without telling the
// views, and back again when it goes out of scope.
class TDataSet::TTempState {
public:
    // The previous state and buffer are saved and restored exactly, so a scope opened while
    // another one is active unwinds back to it. FState is set directly, so no StateChange event
    // reaches the views.
    TTempState(TDataSet& dataSet, TDataSetState state, TRecordBuffer& buffer)
        : FDataSet(dataSet), FOldState(dataSet.FState), FOldBuffer(dataSet.FTempBuffer) {
        dataSet.FState = state;
        dataSet.FTempBuffer = &buffer;
    }
    ~TTempState() {
        FDataSet.FState = FOldState;
        FDataSet.FTempBuffer = FOldBuffer;
    }
    TTempState(const TTempState&) = delete;
    TTempState& operator=(const TTempState&) = delete;

private:
    TDataSet& FDataSet;
    TDataSetState FOldState;
    TRecordBuffer* FOldBuffer;
};

TDataSet::~TDataSet() {
    // Only the back-pointers are cleared; the sources are not owned here, and the fields die with
    // FFields after this body.
    for (TDataSource* source : FDataSources)
        source->FDataSet = nullptr;
    for (auto& field : FFields)
        field->FDataSet = nullptr;
}

void TDataSet::Fire(const TNotifyEvent& event, TDataSet& dataSet) {
    if (event)
        event(dataSet);
}

// ---- fields ---------------------------------------------------------------

TField& TDataSet::Fields(int index) const {
    if (index < 0 || index >= FieldCount())
        DatabaseError("Field index out of range");
    return *FFields[static_cast<size_t>(index)];
}

TField* TDataSet::FindField(const std::string& fieldName) const {
    // The first match is returned; AddField refuses a second field with the same name.
    for (const auto& field : FFields)
        if (SameName(field->FieldName(), fieldName))
            return field.get();
    return nullptr;
}

TField& TDataSet::FieldByName(const std::string& fieldName) const {
    TField* field = FindField(fieldName);
    if (!field)
        DatabaseErrorFmt(dbmsg::FieldNotFound, {fieldName});
    return *field;
}

std::vector<TField*> TDataSet::GetFieldList(const std::string& fieldNames) const {
    std::vector<TField*> list;
    // The fields come back in the order the names are listed; the first unknown name throws.
    for (const std::string& name : SplitFieldNames(fieldNames))
        list.push_back(&FieldByName(name));
    return list;
}

TField& TDataSet::AddField(std::unique_ptr<TField> field) {
    CheckInactive();
    if (FindField(field->FieldName()))
        DatabaseErrorFmt(dbmsg::DuplicateFieldName, {field->FieldName()});
    // A persistent field replaces the whole default set, so after this the list holds only fields
    // added by the caller.
    if (FDefaultFields)
        DestroyDefaultFields();
    field->FDataSet = this;
    field->FIndex = FieldCount();
    FFields.push_back(std::move(field));
    return *FFields.back();
}

void TDataSet::CreateFields() {
    // Default fields are built only when the caller added none; the flag lets Close and failed
    // opens destroy them so that the next Open rebuilds them from the field definitions of that
    // time.
    FDefaultFields = FFields.empty();
    if (!FDefaultFields)
        return;
    for (const TFieldDef& def : FFieldDefs) {
        std::unique_ptr<TField> field = CreateField(def);
        field->FDataSet = this;
        field->FIndex = FieldCount();
        FFields.push_back(std::move(field));
    }
}

void TDataSet::BindFields() {
    FCalcFieldCount = 0;
    for (auto& field : FFields) {
        // Calculated fields get consecutive slots in CalcValues (0, 1, 2 for three of them) and no
        // storage field number.
        if (field->Calculated()) {
            field->FFieldNo = 0;
            field->FCalcIndex = FCalcFieldCount++;
            continue;
        }
        const TFieldDef* def = FFieldDefs.Find(field->FieldName());
        // A missing definition or a type mismatch throws, which during Open runs its cleanup path.
        if (!def)
            DatabaseErrorFmt(dbmsg::FieldNotFound, {field->FieldName()});
        if (def->DataType != field->DataType())
            DatabaseErrorFmt(dbmsg::FieldTypeMismatch, {field->FieldName(), FieldTypeName(field->DataType()),
                                                        FieldTypeName(def->DataType)});
        field->FFieldNo = def->FieldNo;
        field->FSize = def->Size;
        field->FCalcIndex = -1;
        // A required definition makes the field required, but a non-required one never clears a
        // flag set on the field.
        if (def->Required)
            field->FRequired = true;
    }
}

void TDataSet::DestroyDefaultFields() {
    if (FDefaultFields)
        FFields.clear();
    FDefaultFields = false;
}

// ---- opening and closing -----------------------------------------------------

void TDataSet::CheckActive() const {
    if (FState == dsInactive)
        DatabaseError(dbmsg::DataSetClosed);
}

void TDataSet::CheckInactive() const {
    if (FState != dsInactive)
        DatabaseError(dbmsg::DataSetOpen);
}

void TDataSet::Open() {
    if (Active())
        return;
    Fire(BeforeOpen, *this);
    // Records whether the storage is open, so the failure path closes it only then.
    bool opened = false;
    try {
        InternalOpen();
        opened = true;
        CreateFields();
        BindFields();
        // The state is browse before the first read, so the record fetched by GetRecord lands in
        // FCurrent.
        FState = dsBrowse;
        InternalFirst();
        TRecordBuffer buffer;
        if (GetRecord(buffer, gmNext) == grOK)
            SetCurrent(std::move(buffer));
        else
            ClearCurrent();
        // SetCurrent clears FBof, so it is set again afterwards: a freshly opened cursor stands at
        // the start.
        FBof = true;
    } catch (...) {
        // The dataset is left closed and without default fields, and the original exception is
        // passed on.
        FState = dsInactive;
        ClearCurrent();
        if (opened) {
            try {
                InternalClose();
            } catch (...) {
                // the first failure is the one to report
            }
        }
        DestroyDefaultFields();
        throw;
    }
    // The views and the After handlers hear of the open only when every step succeeded.
    DataEvent(TDataEvent::ActiveChange);
    Fire(AfterOpen, *this);
    Fire(AfterScroll, *this);
}

void TDataSet::Close() {
    if (!Active())
        return;
    Fire(BeforeClose, *this);
    // Unposted changes are dropped; the storage releases what it holds for them.
    // The dataset ends up closed even when the storage fails; the first failure is passed on.
    std::exception_ptr failure;
    if (FState == dsEdit || FState == dsInsert) {
        try {
            InternalCancel();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // The buffers are emptied before InternalClose, so nothing refers to released storage data
    // even when that call fails.
    FState = dsInactive;
    FEditBuffer = {};
    FKeyBuffer = {};
    FSavedKey = {};
    FModified = false;
    ClearCurrent();
    try {
        InternalClose();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    DestroyDefaultFields();
    // ActiveChange is sent even on failure, but AfterClose runs only when the close went through
    // without an error.
    DataEvent(TDataEvent::ActiveChange);
    if (failure)
        std::rethrow_exception(failure);
    Fire(AfterClose, *this);
}

// ---- states and notification --------------------------------------------

void TDataSet::SetState(TDataSetState state) {
    if (FState == state)
        return;
    FState = state;
    // Every real change of state discards the modified flag; setting the same state keeps it.
    FModified = false;
    DataEvent(TDataEvent::StateChange);
}

void TDataSet::DataEvent(TDataEvent event, TField* field, int distance) {
    if (FDisableCount > 0) {
        FPendingChange = true;
        return;
    }
    // The list is copied so that a source that detaches or attaches during the call does not
    // disturb this loop.
    std::vector<TDataSource*> sources = FDataSources;
    for (TDataSource* source : sources)
        source->DataEvent(event, field, distance);
}

void TDataSet::DisableControls() {
    // Calls nest; only the outermost one records the starting state and resets the pending flag.
    if (FDisableCount++ == 0) {
        FDisableState = FState;
        FPendingChange = false;
    }
}

void TDataSet::EnableControls() {
    // A surplus EnableControls at zero does nothing, and only the call that reaches zero sends
    // events.
    if (FDisableCount == 0 || --FDisableCount > 0)
        return;
    const bool wasActive = FDisableState != dsInactive;
    const bool pending = FPendingChange;
    FPendingChange = false;
    // At most one of ActiveChange or StateChange is sent, then DataSetChange if any event was held
    // back while the dataset is open.
    if (wasActive != Active())
        DataEvent(TDataEvent::ActiveChange);
    else if (FDisableState != FState)
        DataEvent(TDataEvent::StateChange);
    if (pending && Active())
        DataEvent(TDataEvent::DataSetChange);
}

// ---- buffers ----------------------------------------------------------------

const TRecordBuffer& TDataSet::ActiveBuffer() const {
    // Edit and insert use FEditBuffer, key mode uses FKeyBuffer, and filter and calculation use
    // the buffer installed by TTempState; the rest use the current record.
    switch (FState) {
    case dsEdit:
    case dsInsert:
        return FEditBuffer;
    case dsSetKey:
        return FKeyBuffer;
    case dsFilter:
    case dsCalcFields:
        return *FTempBuffer;
    case dsInactive:
    case dsBrowse:
        break;
    }
    return FCurrent;
}

TRecordBuffer& TDataSet::MutableActiveBuffer() {
    // Each buffer ActiveBuffer returns is a member of this object or the non-const buffer given to
    // TTempState, so removing const here avoids a second copy of the switch.
    return const_cast<TRecordBuffer&>(ActiveBuffer());
}

void TDataSet::SetCurrent(TRecordBuffer&& buffer) {
    FCurrent = std::move(buffer);
    FHasRecord = true;
    FBof = FEof = false;
    // Calculated values are computed anew for every record that becomes current.
    CalculateFields(FCurrent);
}

void TDataSet::ClearCurrent() {
    FCurrent = {};
    FHasRecord = false;
    FBof = FEof = true;
}

void TDataSet::UpdateCursorPos() {
    // The storage cursor may have been moved by scans such as LocateRecord, so it is set back to
    // the current record before relative steps.
    if (FHasRecord)
        InternalSetToRecord(FCurrent);
}

// Reads the record at the cursor again; when it is gone (deleted or filtered
// out), the one after it, else the one before it.
void TDataSet::Resync() {
    TRecordBuffer buffer;
    // The fallbacks make the cursor land on the following record after a delete, or on the
    // preceding one at the end.
    if (GetRecord(buffer, gmCurrent) == grOK || GetRecord(buffer, gmNext) == grOK ||
        GetRecord(buffer, gmPrior) == grOK)
        SetCurrent(std::move(buffer));
    else
        ClearCurrent();
}

bool TDataSet::ReadFieldData(const TField& field, TFieldData& data) {
    CheckActive();
    // A false result means null: there is no record in browse mode, and key buffers hold no
    // calculated values.
    if ((FState == dsBrowse && !FHasRecord) || (FState == dsSetKey && field.Calculated()))
        return false;
    const TRecordBuffer& buffer = ActiveBuffer();
    if (field.Calculated()) {
        const size_t slot = static_cast<size_t>(field.FCalcIndex);
        // A slot that is missing or never set reads as null.
        if (slot >= buffer.CalcValues.size() || !buffer.CalcValues[slot])
            return false;
        data = *buffer.CalcValues[slot];
        return true;
    }
    if (field.IsBlob())
        return GetBlobData(field, buffer, data);
    return GetFieldData(field, buffer, data);
}

void TDataSet::WriteFieldData(TField& field, const TFieldData* data) {
    CheckActive();
    if (field.Calculated()) {
        // Calculated fields can be written only from inside OnCalcFields, where the state is
        // dsCalcFields.
        if (FState != dsCalcFields)
            DatabaseErrorFmt(dbmsg::FieldReadOnly, {field.FieldName()});
        TRecordBuffer& buffer = MutableActiveBuffer();
        // The resize covers a buffer whose slots were not yet sized.
        buffer.CalcValues.resize(static_cast<size_t>(FCalcFieldCount));
        auto& slot = buffer.CalcValues[static_cast<size_t>(field.FCalcIndex)];
        slot = data ? std::optional<TFieldData>(*data) : std::nullopt;
        return;
    }
    if (FState != dsEdit && FState != dsInsert && FState != dsSetKey)
        DatabaseError(dbmsg::NotEditing);
    // In key mode even read-only fields may take values, since these only form a search key.
    if (field.ReadOnly() && FState != dsSetKey)
        DatabaseErrorFmt(dbmsg::FieldReadOnly, {field.FieldName()});
    TRecordBuffer& buffer = MutableActiveBuffer();
    if (field.IsBlob())
        SetBlobData(field, buffer, data);
    else
        SetFieldData(field, buffer, data);
    // Key values do not mark the record modified and send no events.
    if (FState == dsSetKey)
        return;
    FModified = true;
    // Order matters: the value is stored, calculated fields are recomputed, then OnChange and the
    // views see the new values.
    if (FAutoCalcFields)
        CalculateFields(buffer);
    if (field.OnChange)
        field.OnChange(field);
    DataEvent(TDataEvent::RecordChange, &field);
}

bool TDataSet::GetBlobData(const TField& field, const TRecordBuffer& buffer, TBytes& data) {
    // Blob data is stored and read like any other field here.
    return GetFieldData(field, buffer, data);
}

void TDataSet::SetBlobData(const TField& field, TRecordBuffer& buffer, const TBytes* data) {
    SetFieldData(field, buffer, data);
}

void TDataSet::CalculateFields(TRecordBuffer& buffer) {
    // All slots are reset to null first, so a handler that sets none leaves every calculated field
    // null.
    buffer.CalcValues.assign(static_cast<size_t>(FCalcFieldCount), std::nullopt);
    if (FCalcFieldCount == 0 || !OnCalcFields)
        return;
    // The temporary state routes the handler's writes into this buffer and not into the current
    // record.
    TTempState temp(*this, dsCalcFields, buffer);
    OnCalcFields(*this);
}

bool TDataSet::FilterAccepts(TRecordBuffer& buffer) {
    if (!FFiltered || !FOnFilterRecord)
        return true;
    // Calculated fields are filled first so the filter handler can read them.
    CalculateFields(buffer);
    TTempState temp(*this, dsFilter, buffer);
    // Without a verdict from the handler the record is accepted.
    bool accept = true;
    FOnFilterRecord(*this, accept);
    return accept;
}

// ---- navigation ---------------------------------------------------------------

void TDataSet::First() {
    CheckBrowseMode();
    Fire(BeforeScroll, *this);
    InternalFirst();
    TRecordBuffer buffer;
    if (GetRecord(buffer, gmNext) == grOK)
        SetCurrent(std::move(buffer));
    else
        ClearCurrent();
    // Set after SetCurrent, which clears it.
    FBof = true;
    DataEvent(TDataEvent::DataSetChange);
    Fire(AfterScroll, *this);
}

void TDataSet::Last() {
    CheckBrowseMode();
    Fire(BeforeScroll, *this);
    InternalLast();
    TRecordBuffer buffer;
    if (GetRecord(buffer, gmPrior) == grOK)
        SetCurrent(std::move(buffer));
    else
        ClearCurrent();
    // Set after SetCurrent, which clears it.
    FEof = true;
    DataEvent(TDataEvent::DataSetChange);
    Fire(AfterScroll, *this);
}

int TDataSet::MoveBy(int distance) {
    CheckBrowseMode();
    if (distance == 0)
        return 0;
    Fire(BeforeScroll, *this);
    int moved = 0;
    // Without a current record nothing moves, the result is 0, and AfterScroll still fires.
    if (FHasRecord) {
        UpdateCursorPos();
        const bool forward = distance > 0;
        const int steps = forward ? distance : -distance;
        TRecordBuffer buffer;
        TRecordBuffer next;
        while (moved < steps) {
            // A failed read lands in next, so buffer still holds the last record reached. For
            // example, a step of 3 with 2 records ahead reads two, fails once, sets FEof and
            // returns 2.
            if (GetRecord(next, forward ? gmNext : gmPrior) != grOK) {
                (forward ? FEof : FBof) = true;
                break;
            }
            std::swap(buffer, next);
            ++moved;
        }
        if (moved > 0) {
            // SetCurrent clears both end flags, so the one reached is saved and restored around
            // it.
            const bool hitEnd = forward ? FEof : FBof;
            SetCurrent(std::move(buffer));
            (forward ? FEof : FBof) = hitEnd;
        }
        // Backward moves are reported as negative counts, for example -2.
        if (!forward)
            moved = -moved;
    }
    if (moved != 0)
        DataEvent(TDataEvent::DataSetScroll, nullptr, moved);
    Fire(AfterScroll, *this);
    return moved;
}

int TDataSet::RecordCount() {
    CheckActive();
    return GetRecordCount();
}

int TDataSet::RecNo() {
    CheckActive();
    // -1 when there is no current record or a new one is being inserted.
    if (!FHasRecord || FState == dsInsert)
        return -1;
    return GetRecNo(FCurrent);
}

void TDataSet::SetRecNo(int recNo) {
    CheckBrowseMode();
    // Moving to the record already current fires no events.
    if (FHasRecord && GetRecNo(FCurrent) == recNo)
        return;
    Fire(BeforeScroll, *this);
    InternalSetRecNo(recNo);
    Resync();
    DataEvent(TDataEvent::DataSetChange);
    Fire(AfterScroll, *this);
}

void TDataSet::InternalSetRecNo(int /*recNo*/) {
    // The base class cannot position by number; storages that can do so supply their own.
    DatabaseError(dbmsg::NotSupported);
}

// ---- changes ------------------------------------------------------------------

void TDataSet::CheckCanModify() const {
    if (!GetCanModify())
        DatabaseError(dbmsg::DataSetReadOnly);
}

void TDataSet::CheckRequiredFields() {
    for (const auto& field : FFields)
        if (field->FieldKind() == fkData && field->Required() && !field->ReadOnly() &&
            field->DataType() != ftAutoInc && field->IsNull())
            DatabaseErrorFmt(dbmsg::FieldRequired, {field->FieldName()});
}

// Runs a storage operation; on failure the error handler may retry it, turn the
// error into a silent abort, or let it pass (the default).
void TDataSet::CheckOperation(const std::function<void()>& operation, const TErrorEvent& onError) {
    for (;;) {
        try {
            operation();
            return;
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception& error) {
            TDataAction action = daFail;
            if (onError)
                onError(*this, error, action);
            // A handler that picks daAbort turns the error into a silent abort; any other action
            // besides daFail runs the operation again.
            if (action == daFail)
                throw;
            if (action == daAbort)
                Abort();
        }
    }
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    switch (FState) {
    case dsEdit:
    case dsInsert:
        // The views first store their pending input; that may set FModified, which decides between
        // posting and cancelling.
        UpdateRecord();
        if (FModified)
            Post();
        else
            Cancel();
        break;
    case dsSetKey:
        // Leaving key mode keeps the key values entered so far.
        EndSetKey();
        break;
    default:
        break;
    }
}

void TDataSet::UpdateRecord() {
    if (FState != dsEdit && FState != dsInsert && FState != dsSetKey)
        DatabaseError(dbmsg::NotEditing);
    DataEvent(TDataEvent::UpdateData);
}

void TDataSet::BeginInsertAppend(bool append) {
    CheckBrowseMode();
    CheckCanModify();
    Fire(BeforeInsert, *this);
    Fire(BeforeScroll, *this);
    UpdateCursorPos();
    TRecordBuffer buffer;
    InternalInitRecord(buffer);
    // The calculated slots are sized so that reading them during insertion yields null rather than
    // missing values.
    buffer.CalcValues.assign(static_cast<size_t>(FCalcFieldCount), std::nullopt);
    InternalInsert(append);
    FEditBuffer = std::move(buffer);
    SetState(dsInsert);
    try {
        Fire(OnNewRecord, *this);
    } catch (...) {
        InternalCancel();
        FEditBuffer = {};
        SetState(dsBrowse);
        throw;
    }
    // Values set in OnNewRecord do not count as changes, so a record holding only those defaults
    // is cancelled by CheckBrowseMode.
    FModified = false;
    DataEvent(TDataEvent::DataSetChange);
    Fire(AfterInsert, *this);
    Fire(AfterScroll, *this);
}

void TDataSet::Edit() {
    CheckActive();
    if (FState == dsEdit || FState == dsInsert)
        return;
    // Without a current record, editing turns into inserting.
    if (!FHasRecord) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    Fire(BeforeEdit, *this);
    UpdateCursorPos();
    TRecordBuffer buffer;
    CheckOperation(
        [&] {
            // The copy is taken inside the operation so each retry starts again from the current
            // record.
            buffer = FCurrent;
            InternalEdit(buffer);
        },
        OnEditError);
    FEditBuffer = std::move(buffer);
    SetState(dsEdit);
    DataEvent(TDataEvent::RecordChange);
    Fire(AfterEdit, *this);
}

void TDataSet::Post() {
    CheckActive();
    UpdateRecord();
    // Posting in key mode only ends key mode.
    if (FState == dsSetKey) {
        EndSetKey();
        return;
    }
    Fire(BeforePost, *this);
    CheckOperation(
        [&] {
            // The required check runs inside the operation, so OnPostError also sees its error and
            // may retry after a correction.
            CheckRequiredFields();
            InternalPost(FEditBuffer);
        },
        OnPostError);
    FEditBuffer = {};
    SetState(dsBrowse);
    // The posted record is read back from the storage, which may have changed or moved it.
    Resync();
    DataEvent(TDataEvent::DataSetChange);
    Fire(AfterPost, *this);
}

void TDataSet::Cancel() {
    CheckActive();
    if (FState == dsSetKey) {
        // Cancelling key mode restores the key that was there before SetKey or EditKey.
        FKeyBuffer = FSavedKey;
        SetState(dsBrowse);
        return;
    }
    if (FState != dsEdit && FState != dsInsert)
        return;
    Fire(BeforeCancel, *this);
    InternalCancel();
    FEditBuffer = {};
    SetState(dsBrowse);
    DataEvent(TDataEvent::DataSetChange);
    Fire(AfterCancel, *this);
}

void TDataSet::Delete() {
    CheckActive();
    // Deleting a record not yet posted, or a key, is just a cancel.
    if (FState == dsInsert || FState == dsSetKey) {
        Cancel();
        return;
    }
    if (!FHasRecord)
        DatabaseError(dbmsg::DataSetEmpty);
    if (FState == dsEdit)
        DataEvent(TDataEvent::UpdateData);
    Fire(BeforeDelete, *this);
    Fire(BeforeScroll, *this);
    CheckOperation(
        [&] {
            UpdateCursorPos();
            InternalDelete();
        },
        OnDeleteError);
    FEditBuffer = {};
    SetState(dsBrowse);
    // After the delete the cursor moves to the next record, or the prior one at the end.
    Resync();
    DataEvent(TDataEvent::DataSetChange);
    Fire(AfterDelete, *this);
    Fire(AfterScroll, *this);
}

void TDataSet::Refresh() {
    CheckBrowseMode();
    Fire(BeforeRefresh, *this);
    UpdateCursorPos();
    InternalRefresh();
    Resync();
    DataEvent(TDataEvent::DataSetChange);
    Fire(AfterRefresh, *this);
}

// ---- bookmarks ----------------------------------------------------------------

TBookmark TDataSet::GetBookmark() {
    CheckActive();
    // Without a current record the bookmark is empty.
    return FHasRecord ? GetBookmarkData(FCurrent) : TBookmark();
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    CheckBrowseMode();
    Fire(BeforeScroll, *this);
    InternalGotoBookmark(bookmark);
    Resync();
    DataEvent(TDataEvent::DataSetChange);
    Fire(AfterScroll, *this);
}

bool TDataSet::BookmarkValid(const TBookmark& /*bookmark*/) {
    // The base class treats no bookmark as valid.
    return false;
}

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
    // Bookmarks are compared byte by byte; the result is reduced to -1, 0 or 1.
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// ---- searching ------------------------------------------------------------------

// Upper case of Windows-1252 text: ASCII letters, the accented letters of
// 0xE0..0xFE (except the division sign) and the letters š, œ, ž, ÿ.
static std::string FoldCase(const std::string& text) {
    // Each byte is mapped by itself: 'a' becomes 'A', 0xE9 becomes 0xC9, 0x9A becomes 0x8A, and
    // 0xFF becomes 0x9F.
    std::string out = text;
    for (char& ch : out) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 'a' && c <= 'z')
            c = static_cast<unsigned char>(c - 32);
        else if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
            c = static_cast<unsigned char>(c - 32);
        else if (c == 0x9A || c == 0x9C || c == 0x9E)
            c = static_cast<unsigned char>(c - 16);
        else if (c == 0xFF)
            c = 0x9F;
        ch = static_cast<char>(c);
    }
    return out;
}

static bool IsTextField(const TField& field) {
    // Only these types get the text comparison with partial and case-insensitive options in
    // RecordMatches.
    return field.DataType() == ftString || field.DataType() == ftMemo || field.DataType() == ftFmtMemo ||
           field.DataType() == ftWideString;
}

// Compares a field value with a searched value of possibly another kind; a
// searched text is read as the field's kind.
static bool SameValue(const TValue& have, const TValue& want) {
    using K = TValue::TKind;
    // Values of the same kind compare directly with the type's own equality.
    if (have.Kind() == want.Kind())
        return have == want;
    const bool haveNumber = have.Kind() == K::vkInteger || have.Kind() == K::vkFloat;
    const bool wantNumber = want.Kind() == K::vkInteger || want.Kind() == K::vkFloat;
    auto number = [](const TValue& v) {
        return v.Kind() == K::vkInteger ? static_cast<double>(v.Integer()) : v.Float();
    };
    // An integer 2 matches a float 2.0.
    if (haveNumber && wantNumber)
        return number(have) == number(want);
    if (want.Kind() == K::vkString) {
        if (have.Kind() == K::vkBoolean) {
            auto b = TextToBoolean(want.String());
            return b && *b == have.Boolean();
        }
        if (haveNumber) {
            auto f = TextToFloat(want.String());
            // A text that is not a number is tried as a date-time, so "yyyy-mm-dd" text matches a
            // date stored as a day number.
            if (!f)
                f = TextToDateTime(want.String());
            return f && *f == number(have);
        }
    }
    return false;
}

bool TDataSet::RecordMatches(TRecordBuffer& buffer, const std::vector<TField*>& fields,
                             const std::vector<TValue>& values, TLocateOptions options) {
    // The temporary state makes the field reads below return this buffer's values.
    TTempState temp(*this, dsFilter, buffer);
    for (size_t i = 0; i < fields.size(); ++i) {
        const TField& field = *fields[i];
        const TValue& want = values[i];
        // Null matches only null.
        if (want.IsNull() || field.IsNull()) {
            if (want.IsNull() != field.IsNull())
                return false;
            continue;
        }
        if (IsTextField(field) && want.Kind() == TValue::vkString) {
            std::string have = field.AsString();
            std::string wanted = want.String();
            if (options & loCaseInsensitive) {
                have = FoldCase(have);
                wanted = FoldCase(wanted);
            }
            const bool match =
                (options & loPartialKey) ? have.compare(0, wanted.size(), wanted) == 0 : have == wanted;
            if (!match)
                return false;
            continue;
        }
        if (!SameValue(field.AsVariant(), want))
            return false;
    }
    return true;
}

bool TDataSet::LocateRecord(const std::vector<TField*>& fields, const std::vector<TValue>& values,
                            TLocateOptions options, TRecordBuffer& found) {
    // The scan is linear from the first record and leaves the storage cursor on the found record
    // or past the end.
    InternalFirst();
    TRecordBuffer buffer;
    while (GetRecord(buffer, gmNext) == grOK) {
        // Calculated values are computed for each candidate so that they can be part of the key.
        CalculateFields(buffer);
        if (RecordMatches(buffer, fields, values, options)) {
            found = std::move(buffer);
            return true;
        }
    }
    return false;
}

bool TDataSet::Locate(const std::string& keyFields, const std::vector<TValue>& values,
                      TLocateOptions options) {
    CheckBrowseMode();
    std::vector<TField*> fields = GetFieldList(keyFields);
    if (fields.size() != values.size())
        DatabaseError("Number of values does not match the number of fields");
    Fire(BeforeScroll, *this);
    TRecordBuffer found;
    if (!LocateRecord(fields, values, options, found))
        return false;
    SetCurrent(std::move(found));
    DataEvent(TDataEvent::DataSetChange);
    Fire(AfterScroll, *this);
    return true;
}

std::vector<TValue> TDataSet::Lookup(const std::string& keyFields, const std::vector<TValue>& values,
                                     const std::string& resultFields) {
    CheckBrowseMode();
    std::vector<TField*> fields = GetFieldList(keyFields);
    std::vector<TField*> results = GetFieldList(resultFields);
    if (fields.size() != values.size())
        DatabaseError("Number of values does not match the number of fields");
    std::vector<TValue> answer(results.size());
    TRecordBuffer found;
    // Options 0 mean an exact, case-sensitive match; the current record does not move and no
    // scroll events fire.
    if (LocateRecord(fields, values, 0, found)) {
        CalculateFields(found);
        // The result fields are read from the found buffer through the temporary state.
        TTempState temp(*this, dsFilter, found);
        for (size_t i = 0; i < results.size(); ++i)
            answer[i] = results[i]->AsVariant();
    }
    return answer;
}

// ---- filtering ------------------------------------------------------------------

void TDataSet::ApplyFilterChange(const std::function<void()>& change) {
    if (Active())
        CheckBrowseMode();
    change();
    // A change while open refilters and moves to the first record.
    if (Active()) {
        FilterChanged();
        First();
    }
}

void TDataSet::SetFilter(const std::string& filter) {
    if (Active())
        CheckBrowseMode();
    const std::string previous = FFilter;
    FFilter = filter;
    // The text is kept even while filtering is off or the dataset is closed; it takes effect
    // later.
    if (!Active() || !FFiltered)
        return;
    try {
        FilterChanged();
    } catch (...) {
        // A filter text the storage rejects is undone and the previous one applied again before
        // the error is passed on.
        FFilter = previous;
        FilterChanged();
        throw;
    }
    First();
}

void TDataSet::SetFiltered(bool filtered) {
    if (filtered != FFiltered)
        ApplyFilterChange([&] { FFiltered = filtered; });
}

void TDataSet::SetFilterOptions(TFilterOptions options) {
    if (options == FFilterOptions)
        return;
    // Options only matter while filtering is on, so otherwise they are stored without refiltering.
    if (!FFiltered) {
        FFilterOptions = options;
        return;
    }
    ApplyFilterChange([&] { FFilterOptions = options; });
}

void TDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
    if (!FFiltered) {
        FOnFilterRecord = std::move(handler);
        return;
    }
    ApplyFilterChange([&] { FOnFilterRecord = std::move(handler); });
}

// ---- key searches -----------------------------------------------------------------

void TDataSet::SetKey() {
    CheckBrowseMode();
    // The old key is saved so that Cancel can bring it back.
    FSavedKey = FKeyBuffer;
    FKeyBuffer = {};
    InternalInitRecord(FKeyBuffer);
    SetState(dsSetKey);
}

void TDataSet::EditKey() {
    CheckBrowseMode();
    // Existing key values are kept for editing; only a key never set is initialised.
    if (FKeyBuffer.Data.empty())
        InternalInitRecord(FKeyBuffer);
    FSavedKey = FKeyBuffer;
    SetState(dsSetKey);
}

void TDataSet::EndSetKey() {
    // The key buffer keeps its values for the storage to search with.
    SetState(dsBrowse);
}

} // namespace udb
