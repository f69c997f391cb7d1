/*
 * Implements the table dataset over one TTableCursor: opening, index choice, navigation, counts
 * and record numbers, posting and deleting, key searches, ranges, master-detail and whole-table
 * operations. The position is FCrack (before the first record, after the last, or on a record)
 * together with the cursor's place in the current index. When a filter text is active, navigation
 * runs over a TTableFilterList instead, through FListPos and FListOnRecord. That list is rebuilt
 * lazily when it is marked stale or the table's change serial moves. A range is held as two search
 * record images with column counts, enforced by seeking and comparing in the current index.
 * Master-detail sets that range from the master's field values.
 */
#include "udbUdbTable.h"

#include "DbConvert.h"
#include "DbErrors.h"
#include "udbErrors.h"
#include "udbFilterEvaluator.h"
#include "udbTableCursor.h"
#include "udbTableFilterList.h"

#include <cstring>

namespace udb {

namespace {

constexpr const char* kCaller = "TUdbTable";

// A located or searched value in the native form of a field type; false when
// it cannot be read as that type.
bool ValueToNative(TFieldType type, const TValue& value, TFieldData& out) {
    // Works in two steps: the first switch turns the value into a number, except strings meant for
    // string and boolean fields, and the second writes the bytes for the target type. ftWideString
    // passes the first step but has no case in the second, so it always gives false. Conversions
    // to integer types truncate; for example, 12.9 becomes 12 for ftInteger.
    auto put = [&](const void* p, size_t n) {
        out.resize(n);
        std::memcpy(out.data(), p, n);
    };
    std::optional<double> number;
    switch (value.Kind()) {
    case TValue::vkInteger:
        number = static_cast<double>(value.Integer());
        break;
    case TValue::vkFloat:
        number = value.Float();
        break;
    case TValue::vkBoolean:
        number = value.Boolean() ? 1.0 : 0.0;
        break;
    case TValue::vkString:
        if (type == ftString || type == ftBoolean || type == ftWideString)
            break;
        number = TextToFloat(value.String());
        // Date text is tried only when the string does not read as a number.
        if (!number && (type == ftDate || type == ftTime || type == ftDateTime))
            number = TextToDateTime(value.String());
        if (!number)
            return false;
        break;
    default:
        return false;
    }
    switch (type) {
    case ftString:
        // A number is not turned into text for a string field.
        if (value.Kind() != TValue::vkString)
            return false;
        out.assign(value.String().begin(), value.String().end());
        return true;
    case ftBoolean: {
        uint8_t b = 0;
        if (value.Kind() == TValue::vkString) {
            auto parsed = TextToBoolean(value.String());
            if (!parsed)
                return false;
            b = *parsed ? 1 : 0;
        } else {
            // Any nonzero number counts as true; for example, 2.0 is stored as 1.
            b = *number != 0.0 ? 1 : 0;
        }
        put(&b, 1);
        return true;
    }
    case ftSmallint: {
        int16_t v = static_cast<int16_t>(*number);
        put(&v, 2);
        return true;
    }
    case ftWord: {
        uint16_t v = static_cast<uint16_t>(*number);
        put(&v, 2);
        return true;
    }
    case ftInteger:
    case ftAutoInc: {
        int32_t v = static_cast<int32_t>(*number);
        put(&v, 4);
        return true;
    }
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime: {
        double v = *number;
        put(&v, 8);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// Follows the master dataset for a detail table.
class TUdbBaseTable::TMasterLink : public TDataLink {
public:
    // Each master notification (activation, data change, scroll) re-applies the detail range
    // through MasterChanged.
    explicit TMasterLink(TUdbBaseTable& detail) : FDetail(detail) {}

protected:
    void ActiveChanged() override { FDetail.MasterChanged(); }
    void DataSetChanged() override { FDetail.MasterChanged(); }
    void DataSetScrolled(int) override { FDetail.MasterChanged(); }

private:
    TUdbBaseTable& FDetail;
};

TUdbBaseTable::TUdbBaseTable() = default;

TUdbBaseTable::~TUdbBaseTable() {
    try {
        // Close may throw; the error is dropped, and the link goes only after the dataset is
        // closed.
        Close();
    } catch (...) {
    }
    FMasterLink.reset();
}

TDataSource* TUdbBaseTable::MasterSource() const {
    return FMasterLink ? FMasterLink->DataSource() : nullptr;
}

// A null source drops the link, after which MasterActive is false and MasterChanged does nothing.
void TUdbBaseTable::SetMasterSource(TDataSource* source) {
    CheckNoCircularDataLink(*this, source);
    if (!source) {
        FMasterLink.reset();
    } else {
        if (!FMasterLink)
            FMasterLink = std::make_unique<TMasterLink>(*this);
        FMasterLink->SetDataSource(source);
    }
    MasterChanged();
}

void TUdbBaseTable::SetMasterFields(const std::string& fieldNames) {
    FMasterFields = fieldNames;
    MasterChanged();
}

// Both a linked master dataset and master field names are needed.
bool TUdbBaseTable::MasterActive() const {
    return FMasterLink && FMasterLink->DataSet() && !FMasterFields.empty();
}

std::vector<TValue> TUdbBaseTable::MasterValues() const {
    std::vector<TValue> values;
    // Callers check MasterActive first, so the link exists here. An inactive or empty master gives
    // a null for each master field.
    TDataSet* master = FMasterLink->DataSet();
    for (const auto& name : SplitFieldNames(FMasterFields))
        values.push_back(master->Active() && !master->IsEmpty() ? master->FieldByName(name).AsVariant()
                                                                : TValue::Null());
    return values;
}

void TUdbBaseTable::CheckMasterFields() const {
    const auto names = SplitFieldNames(FMasterFields);
    // More master fields than key columns in the current index is an error; fewer fields give a
    // range on the leading columns. Example: master fields "A;B" against key "A" fails, naming B.
    if (names.size() > FKeyFields.size())
        DatabaseError("Master-detail error: " + names[FKeyFields.size()] +
                      " is not a valid index field for this index");
}

void TUdbBaseTable::MasterChanged() {
    // Skipped while editing or inserting so that the detail's own edit is not disturbed. Otherwise
    // both ends of the range are set to the master's values, and SetRange moves to the first
    // record.
    if (!Active() || !MasterActive() || State() == dsInsert || State() == dsEdit)
        return;
    CheckMasterFields();
    const std::vector<TValue> values = MasterValues();
    SetRange(values, values);
}

TUdbTable::TUdbTable() = default;
TUdbTable::~TUdbTable() = default;

void TUdbBaseTable::SetTableName(const std::string& name) {
    CheckInactive();
    FTableName = name;
}

void TUdbBaseTable::SetMemory(bool value) {
    CheckInactive();
    FMemory = value;
}

void TUdbBaseTable::CheckTableName(const char* context) const {
    if (!FDataBase)
        RaiseUdbError(ec::NoEngineConnection, kCaller, context);
    if (FTableName.empty())
        RaiseUdbError(ec::NoSuchTable, kCaller, context, FTableName);
}

// ---- opening and closing ---------------------------------------------------------

void TUdbBaseTable::InternalOpen() {
    // Connects the database on demand and notes that it did so in FConnectedDataBase.
    CheckTableName("TUdbTable.InternalOpen");
    if (!FDataBase->Connected()) {
        FDataBase->Open();
        FConnectedDataBase = true;
    }
    // The cursor is stored only after Open succeeds, so a table that cannot be opened leaves
    // FCursor empty.
    auto cursor = std::make_unique<TTableCursor>(*FDataBase);
    cursor->Open(FTableName);
    FCursor = std::move(cursor);
    try {
        BuildDefs();
        ApplyIndex();
        if (Filtering())
            FilterChanged();
        if (MasterActive())
            CheckMasterFields();
    } catch (...) {
        // Any failure while setting up defs, index, filter or master check drops the cursor, and
        // the error is passed on.
        FCursor.reset();
        throw;
    }
    FCrack = TCrack::Bof;
    FRangeActive = false;
    if (MasterActive()) {
        // The range of the master's current record, set before the first read.
        int columns = 0;
        const std::vector<TValue> values = MasterValues();
        FRangeStart = Cursor().NewRecord();
        // A null master value, or one that does not convert, leaves that column at the empty
        // record's value but still counts as a column. Example: master values 5 and null give 2
        // columns, the second holding the new record's value.
        for (size_t i = 0; i < values.size(); ++i) {
            TFieldData data;
            const int field = FKeyCursorFields[i];
            if (!values[i].IsNull() &&
                ValueToNative(Cursor().Fields()[static_cast<size_t>(field)].DataType, values[i], data))
                Cursor().SetField(FRangeStart, field, &data);
            ++columns;
        }
        FRangeEnd = FRangeStart;
        FRangeStartColumns = FRangeEndColumns = columns;
        FRangeActive = true;
    }
    InvalidateList();
}

void TUdbBaseTable::InternalClose() {
    // The lock is released first, because ReleaseRecordLock needs the cursor. The cursor is moved
    // out before Close, so FCursor is empty even when Close throws.
    ReleaseRecordLock();
    FFilterList.reset();
    FPendingBlobs.clear();
    FRangeActive = false;
    if (FCursor) {
        std::unique_ptr<TTableCursor> cursor = std::move(FCursor);
        cursor->Close();
    }
}

// ---- indexes -----------------------------------------------------------------------

int TUdbBaseTable::ResolveIndex() const {
    // IndexName takes precedence over IndexFieldNames. With neither set, index 0 is used.
    TTableCursor& cursor = Cursor();
    if (!FIndexName.empty()) {
        const int i = cursor.FindIndex(FIndexName);
        if (i < 0)
            RaiseUdbError(ec::IndexDoesNotExist, kCaller, "TUdbTable.SetIndexName", "Index " + FIndexName);
        if (cursor.IndexHidden(i))
            RaiseUdbError(ec::IndexDoesNotExist, kCaller, "TUdbTable.SetIndexName",
                          "Attempting to access a hidden index");
        return i;
    }
    // Takes the first visible index whose leading columns match the wanted names in order; extra
    // columns are allowed. Example: "A;B" matches an index on A;B;C but not one on B;A.
    if (!FIndexFieldNames.empty()) {
        const auto wanted = SplitFieldNames(FIndexFieldNames);
        for (int i = 0; i < cursor.IndexCount(); ++i) {
            if (cursor.IndexHidden(i))
                continue;
            const auto columns = cursor.IndexFields(i);
            if (columns.size() < wanted.size())
                continue;
            bool match = true;
            for (size_t c = 0; c < wanted.size() && match; ++c)
                match = SameName(columns[c], wanted[c]);
            if (match)
                return i;
        }
        RaiseUdbError(ec::IndexDoesNotExist, kCaller, "TUdbDataSet.FindIndexForFields",
                      "Index " + FIndexFieldNames);
    }
    return 0;
}

void TUdbBaseTable::ApplyIndex() {
    TTableCursor& cursor = Cursor();
    cursor.SetIndex(ResolveIndex());
    InvalidateList();
    // The key field names and their cursor field positions are kept for key searches, ranges and
    // master values. A key name with no matching cursor field gets no position.
    FKeyFields = cursor.IndexFields(cursor.CurrentIndex());
    FKeyCursorFields.clear();
    for (const auto& name : FKeyFields)
        for (size_t i = 0; i < cursor.Fields().size(); ++i)
            if (SameName(cursor.Fields()[i].Name, name))
                FKeyCursorFields.push_back(static_cast<int>(i));
}

std::string TUdbBaseTable::IndexName() const {
    if (!FCursor)
        return FIndexName;
    // A hidden current index is reported under an empty name.
    const std::string& name = FCursor->IndexName(FCursor->CurrentIndex());
    return FCursor->IndexHidden(FCursor->CurrentIndex()) ? std::string() : name;
}

void TUdbBaseTable::SetIndexName(const std::string& name) { ChangeIndex(name, {}); }

void TUdbBaseTable::SetIndexFieldNames(const std::string& fieldNames) { ChangeIndex({}, fieldNames); }

void TUdbBaseTable::ChangeIndex(const std::string& name, const std::string& fieldNames) {
    // While inactive, the names are only stored for InternalOpen. While active, browse mode is
    // required, and the old names are restored if the new ones cannot be applied.
    if (!Active()) {
        FIndexName = name;
        FIndexFieldNames = fieldNames;
        return;
    }
    CheckBrowseMode();
    const std::string oldName = FIndexName, oldFields = FIndexFieldNames;
    FIndexName = name;
    FIndexFieldNames = fieldNames;
    try {
        ApplyIndex();
    } catch (...) {
        FIndexName = oldName;
        FIndexFieldNames = oldFields;
        throw;
    }
    // A range built for the old index's key columns means nothing in the new one, so it is dropped
    // before going to the first record.
    FRangeActive = false;
    First();
}

std::vector<std::string> TUdbBaseTable::IndexFields() const {
    return FKeyFields;
}

// ---- navigation ---------------------------------------------------------------------

bool TUdbBaseTable::Filtering() const {
    // Filtered with an empty text uses only OnFilterRecord, without a list.
    return Filtered() && !Filter().empty();
}

void TUdbBaseTable::FilterChanged() {
    // The filter text is prepared here (10051 when it cannot be parsed); its
    // list of records is built when the dataset next reads.
    FFilterList.reset();
    // Makes a fresh list with its own cursor on the same table, using the database's sort order.
    // The records are not evaluated until EnsureList runs.
    if (Filtering())
        FFilterList = std::make_shared<TTableFilterList>(*FDataBase, Cursor().TableName(), Filter(),
                                                         FilterOptions(), FDataBase->SortOrder());
    InvalidateList();
}

bool TUdbBaseTable::ExprAccepts(const TRecordBuffer& buffer) const {
    // With a list, passing the filter text means being in the list. Without one, every record
    // passes the text.
    return !UseList() || FFilterList->IndexOf(AddressOf(buffer)) >= 0;
}

TFilterMethod TUdbBaseTable::FilterMethod() const {
    return UseList() ? FFilterList->LastMethod() : TFilterMethod::fmNone;
}

size_t TUdbBaseTable::FilterRecordsTested() const {
    return UseList() ? FFilterList->LastTested() : 0;
}

// ---- the filter's list of records -------------------------------------------------------

bool TUdbBaseTable::UseList() const {
    return FFilterList && Filtering();
}

void TUdbBaseTable::InvalidateList() {
    // Only marks the list; the rebuild waits for the next EnsureList so that several changes cost
    // one evaluation.
    FListStale = true;
}

void TUdbBaseTable::EnsureList(bool readHeader) {
    if (!UseList())
        return;
    // readHeader also picks up other processes' changes. When neither the stale mark nor the
    // serial calls for it, the existing list is kept.
    const uint64_t serial = Cursor().ChangeSerial(readHeader);
    if (!FListStale && serial == FFilterList->Serial())
        return;
    // The records after the current one, to find the next one still listed.
    std::vector<uint32_t> following;
    const std::vector<uint32_t>& old = FFilterList->Records();
    uint32_t current = 0;
    // To keep the position across the rebuild, the current listed record and the ones after it are
    // remembered. When FListOnRecord is false, FListPos already names the next record, so copying
    // starts there.
    if (FCrack == TCrack::OnRecord) {
        const int count = static_cast<int>(old.size());
        int from = FListPos;
        if (FListOnRecord && FListPos < count) {
            current = old[static_cast<size_t>(FListPos)];
            ++from;
        }
        for (int i = std::max(from, 0); i < count; ++i)
            following.push_back(old[static_cast<size_t>(i)]);
    }
    TKeyRange range;
    if (FRangeActive)
        range = {FRangeStart, FRangeEnd, FRangeStartColumns, FRangeEndColumns};
    FFilterList->Build(Cursor().CurrentIndex(), FRangeActive ? &range : nullptr, serial);
    FListStale = false;
    if (FCrack != TCrack::OnRecord)
        return;
    FListOnRecord = false;
    // The current record stays current if it is still listed. Otherwise the position moves to the
    // first remembered follower that is still listed, or to the end. Example: old list 10, 20, 30
    // while on 20, new list 10, 30: the position becomes 1 with FListOnRecord false, so the next
    // read gives 30.
    if (current != 0 && (FListPos = FFilterList->IndexOf(current)) >= 0) {
        FListOnRecord = true;
        return;
    }
    FListPos = FFilterList->Count();
    for (uint32_t address : following) {
        const int i = FFilterList->IndexOf(address);
        if (i >= 0) {
            FListPos = i;
            break;
        }
    }
}

void TUdbBaseTable::PositionList(const std::vector<uint8_t>& record, uint32_t address) {
    EnsureList(false);
    // Find also sets FListOnRecord, which is false when the record is not listed; FListPos then
    // points at the next listed record.
    FListPos = FFilterList->Find(record, address, FListOnRecord);
    FCrack = TCrack::OnRecord;
}

void TUdbBaseTable::PositionListOnCursor() {
    TTableCursor& cursor = Cursor();
    if (cursor.Valid())
        PositionList(cursor.ReadCurrent(), cursor.Address());
    else
        FCrack = TCrack::Eof;
}

// The record may have gone since the list was built, and OnFilterRecord (through FilterAccepts)
// may still refuse it. Callers skip such entries.
bool TUdbBaseTable::ReadListed(int i, TRecordBuffer& buffer) {
    const uint32_t address = FFilterList->Records()[static_cast<size_t>(i)];
    std::vector<uint8_t> record;
    if (!Cursor().TryRead(address, record))
        return false;
    FillBuffer(buffer, record, address);
    return FilterAccepts(buffer);
}

TGetResult TUdbBaseTable::GetListRecord(TRecordBuffer& buffer, TGetMode mode) {
    EnsureList(false);
    const int count = FFilterList->Count();
    switch (mode) {
    // A current record exists only when the position is on a listed record.
    case gmCurrent:
        if (FCrack != TCrack::OnRecord || !FListOnRecord || FListPos >= count)
            return grEOF;
        return ReadListed(FListPos, buffer) ? grOK : grEOF;
    case gmNext: {
        // Starts at 0 from the beginning, after FListPos when on a record, and at FListPos itself
        // when in a gap before it. From the end there is nothing left to read.
        int i = count;
        if (FCrack == TCrack::Bof)
            i = 0;
        else if (FCrack == TCrack::OnRecord)
            i = FListOnRecord ? FListPos + 1 : FListPos;
        for (; i < count; ++i) {
            if (ReadListed(i, buffer)) {
                FCrack = TCrack::OnRecord;
                FListPos = i;
                FListOnRecord = true;
                return grOK;
            }
        }
        FCrack = TCrack::Eof;
        return grEOF;
    }
    case gmPrior: {
        // Going back from a gap also starts at FListPos - 1, since the gap lies just before
        // FListPos.
        int i = -1;
        if (FCrack == TCrack::Eof)
            i = count - 1;
        else if (FCrack == TCrack::OnRecord)
            i = FListPos - 1;
        for (; i >= 0; --i) {
            if (ReadListed(i, buffer)) {
                FCrack = TCrack::OnRecord;
                FListPos = i;
                FListOnRecord = true;
                return grOK;
            }
        }
        FCrack = TCrack::Bof;
        return grBOF;
    }
    }
    return grEOF;
}

bool TUdbBaseTable::MoveToStart() {
    // The range start is the first key at or above Start on its columns.
    if (FRangeActive && FRangeStartColumns > 0)
        return Cursor().Seek(FRangeStart, FRangeStartColumns, TCursorSearch::GreaterOrEqual);
    return Cursor().First();
}

bool TUdbBaseTable::MoveToEnd() {
    // The range end is the last key at or below End on its columns.
    if (FRangeActive && FRangeEndColumns > 0)
        return Cursor().Seek(FRangeEnd, FRangeEndColumns, TCursorSearch::LessOrEqual);
    return Cursor().Last();
}

bool TUdbBaseTable::AboveRangeEnd() {
    // Checked after each step forward. An open end (0 columns) never stops the walk.
    return FRangeActive && FRangeEndColumns > 0 && Cursor().CompareCurrent(FRangeEnd, FRangeEndColumns) > 0;
}

bool TUdbBaseTable::BelowRangeStart() {
    return FRangeActive && FRangeStartColumns > 0 &&
           Cursor().CompareCurrent(FRangeStart, FRangeStartColumns) < 0;
}

bool TUdbBaseTable::Accept(TRecordBuffer& buffer) {
    TTableCursor& cursor = Cursor();
    // Reads the cursor's record into the buffer, with its address, and tests both the list and
    // OnFilterRecord.
    FillBuffer(buffer, cursor.ReadCurrent(), cursor.Address());
    return ExprAccepts(buffer) && FilterAccepts(buffer);
}

void TUdbBaseTable::InternalFirst() {
    // Only marks the end; the reading step moves the cursor. readHeader makes other processes'
    // changes count when reading starts afresh.
    FCrack = TCrack::Bof;
    EnsureList(true);
}

void TUdbBaseTable::InternalLast() {
    FCrack = TCrack::Eof;
    EnsureList(true);
}

TGetResult TUdbBaseTable::GetRecord(TRecordBuffer& buffer, TGetMode mode) {
    if (UseList())
        return GetListRecord(buffer, mode);
    TTableCursor& cursor = Cursor();
    // Picks up changes made by other datasets of this process before stepping.
    cursor.Sync();
    switch (mode) {
    case gmCurrent:
        // A current record whose key now lies outside the range, for example after a post changed
        // its key, is not shown.
        if (FCrack != TCrack::OnRecord || !cursor.Valid() || BelowRangeStart() || AboveRangeEnd())
            return grEOF;
        return Accept(buffer) ? grOK : grEOF;
    case gmNext: {
        bool ok = false;
        if (FCrack == TCrack::Bof)
            ok = MoveToStart();
        else if (FCrack == TCrack::OnRecord)
            ok = cursor.Valid() && cursor.Next();
        for (;;) {
            if (!ok || !cursor.Valid() || AboveRangeEnd()) {
                FCrack = TCrack::Eof;
                return grEOF;
            }
            if (Accept(buffer)) {
                FCrack = TCrack::OnRecord;
                return grOK;
            }
            ok = cursor.Next();
        }
    }
    case gmPrior: {
        bool ok = false;
        if (FCrack == TCrack::Eof)
            ok = MoveToEnd();
        else if (FCrack == TCrack::OnRecord)
            ok = cursor.Valid() && cursor.Prior();
        for (;;) {
            if (!ok || !cursor.Valid() || BelowRangeStart()) {
                FCrack = TCrack::Bof;
                return grBOF;
            }
            if (Accept(buffer)) {
                FCrack = TCrack::OnRecord;
                return grOK;
            }
            ok = cursor.Prior();
        }
    }
    }
    return grEOF;
}

void TUdbBaseTable::InternalSetToRecord(const TRecordBuffer& buffer) {
    const uint32_t address = AddressOf(buffer);
    // Address 0 is a new record that has not been posted, so there is nothing to locate.
    if (address == 0)
        return;
    if (UseList()) {
        PositionList(RecordOf(buffer), address);
        return;
    }
    TTableCursor& cursor = Cursor();
    // Stepping through the table leaves the cursor on the current record
    // already; only a change by another dataset or a search moves it.
    if (FCrack == TCrack::OnRecord && !cursor.Sync() && cursor.Valid() && cursor.Address() == address)
        return;
    // When the index has no entry for the record, the cursor lands on the entry after its key and
    // that entry becomes current.
    cursor.SeekRecord(RecordOf(buffer), address);
    FCrack = cursor.Valid() ? TCrack::OnRecord : TCrack::Eof;
}

void TUdbBaseTable::GoToCursorRecord() {
    TBookmark bookmark(8, '\0');
    const uint32_t address = Cursor().Address();
    std::memcpy(bookmark.data(), &address, 4);
    // The flag tells InternalGotoBookmark that the cursor is already on the record, so it does not
    // search again. It is cleared on every path, including on error.
    FCursorOnBookmark = true;
    try {
        GotoBookmark(bookmark);
    } catch (...) {
        FCursorOnBookmark = false;
        throw;
    }
    FCursorOnBookmark = false;
}

// ---- counting and positions ------------------------------------------------------------

int64_t TUdbBaseTable::RangeStartPosition() {
    // Gives the index position where the range begins: 0 for an open start, or Count when no key
    // reaches Start, which makes the range empty.
    if (!FRangeActive || FRangeStartColumns == 0)
        return 0;
    TTableCursor& cursor = Cursor();
    if (!cursor.Seek(FRangeStart, FRangeStartColumns, TCursorSearch::GreaterOrEqual))
        return cursor.Count();
    return cursor.Position();
}

int TUdbBaseTable::GetRecordCount() {
    TTableCursor& cursor = Cursor();
    // FCrack is saved and restored because counting walks the cursor. The cursor itself is left
    // where the count ended.
    const TCrack crack = FCrack;
    int64_t count = 0;
    if (UseList()) {
        EnsureList(true);
        // Without OnFilterRecord the count is the list size. With it, each listed record is read
        // and tested.
        if (!OnFilterRecord()) {
            count = FFilterList->Count();
        } else {
            TRecordBuffer buffer;
            for (int i = 0; i < FFilterList->Count(); ++i)
                if (ReadListed(i, buffer))
                    ++count;
        }
    } else if (!Filtered()) {
        if (!FRangeActive) {
            count = cursor.Count();
        } else {
            const int64_t start = RangeStartPosition();
            int64_t end = -1;
            if (FRangeEndColumns == 0)
                end = cursor.Count() - 1;
            else if (cursor.Seek(FRangeEnd, FRangeEndColumns, TCursorSearch::LessOrEqual))
                end = cursor.Position();
            // Example: start position 3 and end position 7 give 5 records. No key at or below End
            // gives an end of -1, and the count is held at 0 rather than going negative.
            count = std::max<int64_t>(0, end - start + 1);
        }
    } else {
        // Filtered with no text: only OnFilterRecord decides, so the range is walked record by
        // record.
        TRecordBuffer buffer;
        bool ok = MoveToStart();
        while (ok && cursor.Valid() && !AboveRangeEnd()) {
            if (Accept(buffer))
                ++count;
            ok = cursor.Next();
        }
    }
    FCrack = crack;
    return static_cast<int>(count);
}

int TUdbBaseTable::GetRecNo(const TRecordBuffer& buffer) {
    TTableCursor& cursor = Cursor();
    const uint32_t address = AddressOf(buffer);
    if (address == 0)
        return -1;
    if (UseList()) {
        EnsureList(true);
        const int i = FFilterList->IndexOf(address);
        // Without OnFilterRecord, the record number is the list position plus one.
        if (i < 0 || !OnFilterRecord())
            return i < 0 ? -1 : i + 1;
        // Records OnFilterRecord refuses have no number.
        TRecordBuffer scratch;
        int recNo = 1;
        for (int j = 0; j < i; ++j)
            if (ReadListed(j, scratch))
                ++recNo;
        return ReadListed(i, scratch) ? recNo : -1;
    }
    if (!Filtered()) {
        const int64_t start = RangeStartPosition();
        if (!cursor.SeekRecord(RecordOf(buffer), address))
            return -1;
        // Example: a range starting at position 3 and the record at position 5 give record number
        // 3.
        return static_cast<int>(cursor.Position() - start + 1);
    }
    TRecordBuffer scratch;
    int recNo = 0;
    bool ok = MoveToStart();
    while (ok && cursor.Valid() && !AboveRangeEnd()) {
        if (Accept(scratch)) {
            ++recNo;
            if (cursor.Address() == address)
                return recNo;
        }
        ok = cursor.Next();
    }
    return -1;
}

// Record numbers start at 1 and count within the range and the filter.
void TUdbBaseTable::InternalSetRecNo(int recNo) {
    TTableCursor& cursor = Cursor();
    if (recNo < 1)
        DatabaseError("Record number out of range");
    if (UseList()) {
        EnsureList(true);
        int found = -1;
        if (!OnFilterRecord()) {
            if (recNo <= FFilterList->Count())
                found = recNo - 1;
        } else {
            TRecordBuffer scratch;
            for (int i = 0; i < FFilterList->Count() && found < 0; ++i)
                if (ReadListed(i, scratch) && --recNo == 0)
                    found = i;
        }
        if (found < 0)
            DatabaseError("Record number out of range");
        FCrack = TCrack::OnRecord;
        FListPos = found;
        FListOnRecord = true;
        return;
    }
    if (!Filtered()) {
        // Example: a range start of 3 and recNo 2 go to index position 4. A position past the
        // range end is refused.
        if (!cursor.GoToPosition(RangeStartPosition() + recNo - 1) || AboveRangeEnd())
            DatabaseError("Record number out of range");
        FCrack = TCrack::OnRecord;
        return;
    }
    TRecordBuffer scratch;
    bool ok = MoveToStart();
    while (ok && cursor.Valid() && !AboveRangeEnd()) {
        // recNo counts down over accepted records and reaches 0 on the wanted one.
        if (Accept(scratch) && --recNo == 0) {
            FCrack = TCrack::OnRecord;
            return;
        }
        ok = cursor.Next();
    }
    DatabaseError("Record number out of range");
}

void TUdbBaseTable::InternalGotoBookmark(const TBookmark& bookmark) {
    // A bookmark that is not 8 bytes long is treated as address 0.
    uint32_t address = 0;
    if (bookmark.size() == 8)
        std::memcpy(&address, bookmark.data(), 4);
    std::vector<uint8_t> record;
    TTableCursor& cursor = Cursor();
    // A key search has just put the cursor on this record.
    if (FCursorOnBookmark) {
        // The flag is used once: it is cleared before the check, so only the call coming from
        // GoToCursorRecord trusts the cursor.
        FCursorOnBookmark = false;
        if (cursor.Valid() && cursor.Address() == address) {
            FCrack = TCrack::OnRecord;
            if (UseList())
                PositionListOnCursor();
            return;
        }
    }
    // Otherwise the record is read and located in the current index. A record that is gone, or has
    // no index entry, is a bookmark mismatch. Range and filter are not checked here.
    if (!cursor.TryRead(address, record) || !cursor.SeekRecord(record, address))
        RaiseUdbError(ec::BookmarkMismatch, kCaller, "TUdbTable.InternalGotoBookmark");
    FCrack = TCrack::OnRecord;
    if (UseList())
        PositionList(record, address);
}

// ---- changes ---------------------------------------------------------------------------

void TUdbBaseTable::ReleaseRecordLock() {
    // Address 0 means no lock is held. Without a cursor the lock is not released, and the address
    // is kept.
    if (FLockedAddress != 0 && FCursor) {
        FCursor->UnlockRecord(FLockedAddress);
        FLockedAddress = 0;
    }
}

void TUdbBaseTable::InternalInitRecord(TRecordBuffer& buffer) {
    // The trailer address 0 marks the record as not yet stored until it is posted.
    FillBuffer(buffer, Cursor().NewRecord(), 0);
    // A new detail record belongs to the master's current record.
    if (MasterActive()) {
        const std::vector<TValue> values = MasterValues();
        for (size_t i = 0; i < values.size() && i < FKeyCursorFields.size(); ++i) {
            TFieldData data;
            const int field = FKeyCursorFields[i];
            if (!values[i].IsNull() &&
                ValueToNative(Cursor().Fields()[static_cast<size_t>(field)].DataType, values[i], data))
                Cursor().SetField(buffer.Data, field, &data);
        }
    }
}

void TUdbBaseTable::InternalInsert(bool /*append*/) {
    // A lock left from an earlier edit is released, and blobs pending from it are discarded.
    ReleaseRecordLock();
    FPendingBlobs.clear();
}

void TUdbBaseTable::InternalEdit(TRecordBuffer& buffer) {
    TTableCursor& cursor = Cursor();
    const uint32_t address = AddressOf(buffer);
    std::vector<uint8_t> record;
    // Address 0 is a record that was never posted, so it cannot be edited.
    if (address == 0)
        RaiseUdbError(ec::InternalError, kCaller, "TUdbTable.InternalEdit",
                      "Internal State error - RecBuf not available for editing");
    // Edits start from the stored record, not from what was read earlier.
    if (!cursor.TryRead(address, record))
        RaiseUdbError(ec::RecordDeletedKeyModified, kCaller, "TUdbTable.InternalEdit");
    // The lock is held until post, cancel, delete or close.
    cursor.LockRecord(address);
    FLockedAddress = address;
    // The first 14 bytes of the stored record are kept. Post and delete compare them with the
    // stored record to notice a change made in the meantime.
    FEditHeader.assign(record.begin(), record.begin() + 14);
    FPendingBlobs.clear();
    FillBuffer(buffer, record, address);
}

void TUdbBaseTable::InternalPost(TRecordBuffer& buffer) {
    // The post runs atomically within the database. Afterwards, a rebuilt list is positioned on
    // the posted record.
    FDataBase->RunAtomically([&] { PostRecord(buffer); });
    // The list is rebuilt for the change; the posted record is the current
    // one even when it no longer passes (reading it again then moves on).
    if (UseList()) {
        InvalidateList();
        PositionList(RecordOf(buffer), AddressOf(buffer));
    }
}

void TUdbBaseTable::PostRecord(TRecordBuffer& buffer) {
    TTableCursor& cursor = Cursor();
    std::vector<uint8_t> record = RecordOf(buffer);
    uint32_t address = 0;
    if (State() == dsInsert) {
        // Add takes the image by reference and fills it in.
        address = cursor.Add(record, FPendingBlobs);
    } else {
        address = AddressOf(buffer);
        std::vector<uint8_t> stored;
        // A record that is gone, or whose first 14 bytes differ from those kept at edit time, was
        // changed or deleted by someone else, so the post is refused.
        if (!cursor.TryRead(address, stored) ||
            !std::equal(FEditHeader.begin(), FEditHeader.end(), stored.begin()))
            RaiseUdbError(ec::RecordDeletedKeyModified, kCaller, "TUdbTable.InternalPost");
        cursor.Update(address, record, FPendingBlobs);
        ReleaseRecordLock();
    }
    FPendingBlobs.clear();
    // The storage has filled in the record header, automatic value and blob
    // references: the buffer is the record as written.
    FillBuffer(buffer, record, address);
    // The cursor follows the record to its new key place, which may lie outside the range.
    // gmCurrent then refuses it.
    cursor.SeekRecord(record, address);
    FCrack = cursor.Valid() ? TCrack::OnRecord : TCrack::Eof;
}

void TUdbBaseTable::InternalDelete() {
    FDataBase->RunAtomically([&] { DeleteRecord(); });
    // The list is rebuilt without the record; the position stays where it was.
    if (UseList()) {
        // With OnRecord set, EnsureList finds that the deleted record is no longer listed and
        // moves to the next listed record.
        FCrack = TCrack::OnRecord;
        InvalidateList();
        EnsureList(false);
    }
}

void TUdbBaseTable::DeleteRecord() {
    TTableCursor& cursor = Cursor();
    const TRecordBuffer& current = ActiveBuffer();
    const uint32_t address = AddressOf(current);
    std::vector<uint8_t> expected = RecordOf(current);
    // While editing, the 14 bytes kept at edit time stand in for the buffer's leading bytes in the
    // image passed to Delete.
    if (State() == dsEdit && !FEditHeader.empty())
        std::copy(FEditHeader.begin(), FEditHeader.end(), expected.begin());
    if (cursor.Delete(address, &expected) < 0)
        RaiseUdbError(ec::RecordDeletedKeyModified, kCaller, "TUdbTable.InternalDelete");
    ReleaseRecordLock();
    FPendingBlobs.clear();
    // The cursor goes to the record that followed.
    cursor.SeekRecord(expected, address);
    FCrack = cursor.Valid() ? TCrack::OnRecord : TCrack::Eof;
}

void TUdbBaseTable::InternalCancel() {
    ReleaseRecordLock();
    FPendingBlobs.clear();
}

// Drops cached positions and reads the table header again. The filter list's own cursor is reset
// too, and the list is rebuilt on the next read.
void TUdbBaseTable::InternalRefresh() {
    Cursor().Invalidate();
    Cursor().Sync(true);
    if (FFilterList)
        FFilterList->Invalidate();
    InvalidateList();
}

// ---- searching -------------------------------------------------------------------------

bool TUdbBaseTable::LocateRecord(const std::vector<TField*>& fields, const std::vector<TValue>& values,
                                 TLocateOptions options, TRecordBuffer& found) {
    // Calculated fields are not in the record image, so they cannot be located here.
    for (TField* field : fields)
        if (field->Calculated())
            RaiseUdbError(ec::InvalidFieldType, kCaller, "TUdbTable.Locate", field->FieldName());
    TTableCursor& cursor = Cursor();
    EnsureList(true);
    const bool caseInsensitive = (options & loCaseInsensitive) != 0;
    // The index whose leading columns cover most of the located fields.
    int best = -1;
    size_t bestColumns = 0;
    bool bestExact = false;
    // An index is considered only when no range is active. Matching stops at the first key column
    // that is not located, has a null value, is a string with the wrong case sensitivity, or is a
    // wide string.
    for (int i = 0; i < cursor.IndexCount() && !FRangeActive; ++i) {
        if (cursor.IndexHidden(i))
            continue;
        const auto columns = cursor.IndexFields(i);
        const auto caseIns = cursor.IndexCaseInsensitive(i);
        size_t n = 0;
        for (; n < columns.size(); ++n) {
            size_t f = 0;
            while (f < fields.size() && !SameName(fields[f]->FieldName(), columns[n]))
                ++f;
            if (f == fields.size() || values[f].IsNull())
                break;
            const TFieldType type = fields[f]->DataType();
            if ((type == ftString || type == ftWideString) && caseIns[n] != caseInsensitive)
                break;
            if (type == ftWideString)
                break;
        }
        const bool exact = n == columns.size() && n == fields.size();
        // Covering every column and every field beats covering more columns. Example: located
        // fields A and B choose index A;B (exact) over A;B;C and over A (both 2 and 1 columns, not
        // exact).
        if (n > 0 && ((exact && !bestExact) || (exact == bestExact && n > bestColumns))) {
            best = i;
            bestColumns = n;
            bestExact = exact;
        }
    }
    if (best < 0)
        return TDataSet::LocateRecord(fields, values, options, found);

    const auto columns = cursor.IndexFields(best);
    std::vector<uint8_t> search = cursor.NewRecord();
    bool partial = false;
    for (size_t n = 0; n < bestColumns; ++n) {
        size_t f = 0;
        while (!SameName(fields[f]->FieldName(), columns[n]))
            ++f;
        TFieldData data;
        if (!ValueToNative(fields[f]->DataType(), values[f], data))
            return TDataSet::LocateRecord(fields, values, options, found);
        const int cursorField = CursorFieldOf(*fields[f]);
        if (fields[f]->DataType() == ftString) {
            const size_t limit = static_cast<size_t>(cursor.Fields()[static_cast<size_t>(cursorField)].Size);
            // A string longer than the field cannot be stored, so no record can match and the
            // search ends. A partial key applies only when a string column is searched.
            if (data.size() > limit)
                return false;
            partial = partial || (options & loPartialKey) != 0;
        }
        cursor.SetField(search, cursorField, &data);
    }
    const int k = static_cast<int>(bestColumns);
    // Searches in the chosen index without changing the current one. Each record with an equal key
    // is tested against the list, OnFilterRecord and all located fields, including those the index
    // does not cover.
    bool ok = cursor.Seek(search, k, TCursorSearch::GreaterOrEqual, partial, best);
    TRecordBuffer buffer;
    while (ok && cursor.CompareCurrent(search, k, partial, best) == 0) {
        FillBuffer(buffer, cursor.ReadCurrentIn(best), cursor.AddressIn(best));
        if (ExprAccepts(buffer) && FilterAccepts(buffer) && RecordMatches(buffer, fields, values, options)) {
            // The dataset's cursor is moved to the found record in the current index.
            cursor.SeekRecord(RecordOf(buffer), AddressOf(buffer));
            FCrack = TCrack::OnRecord;
            if (UseList())
                PositionList(RecordOf(buffer), AddressOf(buffer));
            found = std::move(buffer);
            return true;
        }
        ok = cursor.NextIn(best);
    }
    return false;
}

std::vector<uint8_t> TUdbBaseTable::KeyRecord(const std::vector<TValue>& values, int& columns) {
    const auto& keyFields = FKeyFields;
    // Giving more values than the index has key columns is an error.
    if (values.size() > keyFields.size())
        DatabaseError("Number of values does not match the number of fields");
    // Values that convert directly go straight into a search record; any
    // other goes through the key fields as in set-key state.
    std::vector<uint8_t> direct = Cursor().NewRecord();
    bool ok = true;
    // The direct path holds only when every value is non-null, converts, and fits its string
    // field.
    for (size_t i = 0; i < values.size() && ok; ++i) {
        const TCursorField& field = Cursor().Fields()[static_cast<size_t>(FKeyCursorFields[i])];
        TFieldData data;
        ok = !values[i].IsNull() && ValueToNative(field.DataType, values[i], data) &&
             (field.DataType != ftString || data.size() <= static_cast<size_t>(field.Size));
        if (ok)
            Cursor().SetField(direct, FKeyCursorFields[i], &data);
    }
    if (ok) {
        columns = static_cast<int>(values.size());
        return direct;
    }
    // Otherwise set-key state converts each value through its field. If that fails, the state is
    // cancelled and the error passed on.
    SetKey();
    try {
        for (size_t i = 0; i < values.size(); ++i)
            FieldByName(keyFields[i]).SetAsVariant(values[i]);
    } catch (...) {
        Cancel();
        throw;
    }
    std::vector<uint8_t> record = RecordOf(KeyBuffer());
    // Leaves set-key state once the key image has been copied out.
    CheckBrowseMode();
    // The number of values sets the compared columns; for example, one value on an index A;B
    // matches any B, and no values leave that end open.
    columns = static_cast<int>(values.size());
    return record;
}

bool TUdbBaseTable::FindKey(const std::vector<TValue>& values) {
    CheckActive();
    int columns = 0;
    std::vector<uint8_t> key = KeyRecord(values, columns);
    // Needs an exact match on the given columns, and does not move the dataset when there is none.
    if (!Cursor().Seek(key, columns, TCursorSearch::Exact))
        return false;
    GoToCursorRecord();
    return true;
}

void TUdbBaseTable::FindNearest(const std::vector<TValue>& values) {
    CheckActive();
    int columns = 0;
    std::vector<uint8_t> key = KeyRecord(values, columns);
    // Strings match as prefixes. With no key at or above the values, the dataset goes to the last
    // record.
    if (Cursor().Seek(key, columns, TCursorSearch::GreaterOrEqual, true))
        GoToCursorRecord();
    else
        Last();
}

bool TUdbBaseTable::GotoKey() {
    CheckActive();
    std::vector<uint8_t> key = RecordOf(KeyBuffer());
    CheckBrowseMode();
    // The key covers the leading index columns that were given a value.
    int columns = 0;
    // Columns are counted up to the first null key field. Example: keys A, B, C with A and B set
    // give 2 columns; A null gives 0 and no search.
    for (int field : FKeyCursorFields) {
        TFieldData data;
        if (!Cursor().GetField(key, field, data))
            break;
        ++columns;
    }
    if (columns == 0 || !Cursor().Seek(key, columns, TCursorSearch::Exact))
        return false;
    GoToCursorRecord();
    return true;
}

void TUdbBaseTable::GotoNearest() {
    CheckActive();
    std::vector<uint8_t> key = RecordOf(KeyBuffer());
    CheckBrowseMode();
    int columns = 0;
    for (int field : FKeyCursorFields) {
        TFieldData data;
        if (!Cursor().GetField(key, field, data))
            break;
        ++columns;
    }
    if (columns > 0 && Cursor().Seek(key, columns, TCursorSearch::GreaterOrEqual, true))
        GoToCursorRecord();
    else
        Last();
}

void TUdbBaseTable::SetRange(const std::vector<TValue>& startValues, const std::vector<TValue>& endValues) {
    CheckActive();
    // Each end converts separately; fewer values leave that end open on the later columns.
    // Example: SetRange of 5 to 5 on index A;B covers every record with A equal to 5.
    FRangeStart = KeyRecord(startValues, FRangeStartColumns);
    FRangeEnd = KeyRecord(endValues, FRangeEndColumns);
    FRangeActive = true;
    InvalidateList();
    First();
}

void TUdbBaseTable::CancelRange() {
    CheckActive();
    CheckBrowseMode();
    FRangeActive = false;
    InvalidateList();
    First();
}

// ---- whole-table operations ----------------------------------------------------------------

void TUdbBaseTable::EmptyTable() {
    CheckActive();
    // Refused inside a transaction, outside browse mode, and on a read-only dataset.
    if (FDataBase->InTransaction())
        RaiseUdbError(ec::TransactionIsActive, kCaller, "TUdbTable.EmptyTable");
    CheckBrowseMode();
    if (!CanModify())
        DatabaseError(dbmsg::DataSetReadOnly);
    // Runs atomically; the dataset then rereads from the start.
    FDataBase->RunAtomically([&] { Cursor().EmptyTable(); });
    First();
}

int32_t TUdbBaseTable::NextAutoIncValue() {
    CheckActive();
    return Cursor().NextAutoIncValue();
}

// Needs a writable dataset and runs atomically.
void TUdbBaseTable::KeepAutoIncAtLeast(int32_t last) {
    CheckActive();
    if (!CanModify())
        DatabaseError(dbmsg::DataSetReadOnly);
    FDataBase->RunAtomically([&] { Cursor().KeepAutoIncAtLeast(last); });
}

std::vector<TBookmark> TUdbBaseTable::BlockOrderBookmarks() {
    CheckActive();
    std::vector<TBookmark> bookmarks;
    // The order of the blocks in the file, not of the index. Range and filter are ignored.
    for (uint32_t address : Cursor().RecordAddresses()) {
        TBookmark bookmark(8, '\0');
        std::memcpy(bookmark.data(), &address, 4);
        bookmarks.push_back(bookmark);
    }
    return bookmarks;
}

bool TUdbBaseTable::Exists() {
    CheckTableName("TUdbTable.Exists");
    // Connects only for the check, and afterwards closes a connection it opened itself.
    const bool wasConnected = FDataBase->Connected();
    if (!wasConnected)
        FDataBase->Open();
    const bool exists = FDataBase->TableExists(FTableName);
    if (!wasConnected)
        FDataBase->Close();
    return exists;
}

void TUdbBaseTable::CreateTable() {
    CheckInactive();
    CheckTableName("TUdbTable.CreateTable");
    TTableDef def;
    def.TableName = FTableName;
    def.Memory = FMemory;
    // Negative field sizes become 0.
    for (const TFieldDef& field : FieldDefs())
        def.InternalFields
            .AddField(field.Name, field.DataType, static_cast<uint32_t>(std::max(field.Size, 0)), field.Required)
            .NumDecimalPlaces = field.Precision;
    for (const TIndexDef& index : IndexDefs()) {
        TInternalIndexDef item;
        item.IndexName = index.Name;
        item.Fields = index.Fields;
        item.Primary = (index.Options & ixPrimary) != 0;
        // ixPrimary implies unique. Descending and case-insensitive apply to the whole index only
        // when no per-field list is given.
        item.Unique = (index.Options & (ixUnique | ixPrimary)) != 0;
        item.Descending = (index.Options & ixDescending) != 0 && index.DescFields.empty();
        item.DescFields = index.DescFields;
        item.CaseInsensitive = (index.Options & ixCaseInsensitive) != 0 && index.CaseInsFields.empty();
        item.CaseInsFields = index.CaseInsFields;
        def.InternalIndexDefs.push_back(item);
    }
    const bool wasConnected = FDataBase->Connected();
    if (!wasConnected)
        FDataBase->Open();
    try {
        FDataBase->CreateTable(def);
    } catch (...) {
        // A connection opened only for this call is closed again, on failure as well.
        if (!wasConnected)
            FDataBase->Close();
        throw;
    }
    if (!wasConnected)
        FDataBase->Close();
}

void TUdbBaseTable::DeleteTable() {
    CheckInactive();
    CheckTableName("TUdbTable.DeleteTable");
    // Unlike CreateTable, this does not open the database itself.
    FDataBase->DeleteTable(FTableName);
}

void TUdbBaseTable::RenameTable(const std::string& newName) {
    CheckInactive();
    CheckTableName("TUdbTable.RenameTable");
    // Renames by storing the table's definition under its old name with the new name. FTableName
    // follows so that the dataset opens the renamed table.
    TTableDef def = FDataBase->GetTableDef(FTableName);
    def.TableName = newName;
    FDataBase->UpdateTableDef(FTableName, def);
    FTableName = newName;
}

} // namespace udb
