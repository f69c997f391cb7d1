// TDataSet: the record-at-a-time interface through which the application reads
// and changes a table. It owns the states, the field objects, the current and
// edited record buffers and the events, and calls protected Internal...
// operations that a concrete dataset implements on its storage.
//
// A concrete dataset keeps a cursor. GetRecord reads the record at the cursor
// (gmCurrent) or moves the cursor to the next or prior record and reads that
// one, skipping records that FilterAccepts refuses. The framework calls
// InternalSetToRecord before any operation that starts from the current
// record, so the cursor may be anywhere after a failed move or a search.
// A concrete dataset calls Close() in its own destructor.
#pragma once

#include "DbDataSource.h"
#include "DbDefs.h"
#include "DbErrors.h"
#include "DbField.h"
#include "DbTypes.h"
#include "DbValue.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace udb {

// One record as the dataset holds it. Data is laid out by the concrete dataset;
// CalcValues holds the values of the calculated fields, owned by the framework.
struct TRecordBuffer {
    TFieldData Data;
    std::vector<std::optional<TFieldData>> CalcValues;
};

class TDataSet {
public:
    using TNotifyEvent = std::function<void(TDataSet&)>;
    using TErrorEvent = std::function<void(TDataSet&, const std::exception&, TDataAction&)>;
    using TFilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;

    TDataSet() = default;
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    // Opening and closing.
    void Open();
    void Close();
    bool Active() const { return FState != dsInactive; }
    void SetActive(bool active) { active ? Open() : Close(); }
    TDataSetState State() const { return FState; }

    // Definitions, filled by the concrete dataset when it opens.
    TFieldDefs& FieldDefs() { return FFieldDefs; }
    const TFieldDefs& FieldDefs() const { return FFieldDefs; }
    TIndexDefs& IndexDefs() { return FIndexDefs; }
    const TIndexDefs& IndexDefs() const { return FIndexDefs; }

    // Fields. Without fields added by the application, Open creates one field per
    // definition and Close removes them again; fields added by the application
    // (for instance calculated ones) are the dataset's only fields and stay.
    int FieldCount() const { return static_cast<int>(FFields.size()); }
    TField& Fields(int index) const;
    TField* FindField(const std::string& fieldName) const;
    // "Field '%s' not found" when there is none.
    TField& FieldByName(const std::string& fieldName) const;
    // The fields named in "A;B", in that order.
    std::vector<TField*> GetFieldList(const std::string& fieldNames) const;
    // Adds a field while the dataset is closed; the dataset owns it.
    TField& AddField(std::unique_ptr<TField> field);
    template <class T, class... Args> T& AddField(Args&&... args) {
        auto field = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *field;
        AddField(std::move(field));
        return ref;
    }
    bool AutoCalcFields() const { return FAutoCalcFields; }
    void SetAutoCalcFields(bool value) { FAutoCalcFields = value; }

    // Navigation.
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    // Moves up to |distance| records; answers the number moved (negative backwards).
    int MoveBy(int distance);
    bool Bof() const { return FBof; }
    bool Eof() const { return FEof; }
    bool IsEmpty() const { return !FHasRecord; }
    int RecordCount();
    // 1-based position of the current record; -1 when unknown.
    int RecNo();
    void SetRecNo(int recNo);

    // Changes.
    void Insert() { BeginInsertAppend(false); }
    void Append() { BeginInsertAppend(true); }
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void Refresh();
    bool Modified() const { return FModified; }
    bool CanModify() const { return GetCanModify(); }
    // Posts a changed record or cancels an unchanged one; leaves set-key state.
    void CheckBrowseMode();
    // Asks the views to write their pending values ("Dataset not in edit or insert mode" when not editing).
    void UpdateRecord();

    // Bookmarks: opaque, comparable byte strings; empty on an empty dataset.
    TBookmark GetBookmark();
    void GotoBookmark(const TBookmark& bookmark);
    virtual bool BookmarkValid(const TBookmark& bookmark);
    virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b) const;

    // The data source this dataset takes values from (a detail table's
    // master, a query's parameters); nullptr when none. Links that would
    // lead back to a dataset are refused by following these.
    virtual TDataSource* MasterDataSource() const { return nullptr; }

    // Searching. Values are given per field of keyFields ("A;B"); a null value
    // matches a null field. Locate moves to the first matching record; Lookup
    // answers the values of resultFields of that record (nulls when none
    // matches) and leaves the current record where it is.
    bool Locate(const std::string& keyFields, const std::vector<TValue>& values, TLocateOptions options = 0);
    std::vector<TValue> Lookup(const std::string& keyFields, const std::vector<TValue>& values,
                               const std::string& resultFields);

    // Filtering: the concrete dataset applies the filter text; FilterAccepts runs
    // OnFilterRecord. Changing any of these while open goes to the first record.
    const std::string& Filter() const { return FFilter; }
    void SetFilter(const std::string& filter);
    bool Filtered() const { return FFiltered; }
    void SetFiltered(bool filtered);
    TFilterOptions FilterOptions() const { return FFilterOptions; }
    void SetFilterOptions(TFilterOptions options);
    const TFilterRecordEvent& OnFilterRecord() const { return FOnFilterRecord; }
    void SetOnFilterRecord(TFilterRecordEvent handler);

    // Key searches: in set-key state the fields write into the key buffer.
    void SetKey();
    void EditKey();

    // While disabled, data sources hear nothing; the last EnableControls reports the net change.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }

    // Events. The error events decide with TDataAction: daFail passes the
    // exception on, daAbort replaces it with EAbort, daRetry runs the operation again.
    TNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TNotifyEvent BeforeRefresh, AfterRefresh;
    TNotifyEvent OnNewRecord, OnCalcFields;
    TErrorEvent OnPostError, OnEditError, OnDeleteError;

protected:
    // Opens the storage and fills FieldDefs (and IndexDefs).
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    // Cursor before the first / after the last record.
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    virtual TGetResult GetRecord(TRecordBuffer& buffer, TGetMode mode) = 0;
    // Cursor onto the record held in the buffer.
    virtual void InternalSetToRecord(const TRecordBuffer& buffer) = 0;
    // A new, empty record: every field null, then defaults.
    virtual void InternalInitRecord(TRecordBuffer& buffer) = 0;
    // A record is about to be inserted at the cursor or appended at the end.
    virtual void InternalInsert(bool /*append*/) {}
    // Editing starts; the buffer holds a copy of the current record and may be re-read.
    virtual void InternalEdit(TRecordBuffer& /*buffer*/) {}
    // Writes the record (State() tells insert or edit) and leaves the cursor on it.
    virtual void InternalPost(TRecordBuffer& buffer) = 0;
    // Deletes the record at the cursor; the cursor is left on the record that followed.
    virtual void InternalDelete() = 0;
    virtual void InternalCancel() {}
    virtual void InternalRefresh() {}
    // Native field data (see TField); false when null. nullptr writes null.
    virtual bool GetFieldData(const TField& field, const TRecordBuffer& buffer, TFieldData& data) = 0;
    virtual void SetFieldData(const TField& field, TRecordBuffer& buffer, const TFieldData* data) = 0;
    // Blob values; by default the same as the other fields.
    virtual bool GetBlobData(const TField& field, const TRecordBuffer& buffer, TBytes& data);
    virtual void SetBlobData(const TField& field, TRecordBuffer& buffer, const TBytes* data);
    virtual int GetRecordCount() { return -1; }
    virtual int GetRecNo(const TRecordBuffer& /*buffer*/) { return -1; }
    // Cursor onto the record at that 1-based position.
    virtual void InternalSetRecNo(int recNo);
    virtual TBookmark GetBookmarkData(const TRecordBuffer& buffer) = 0;
    // Cursor onto the bookmarked record; fails when it is gone.
    virtual void InternalGotoBookmark(const TBookmark& bookmark) = 0;
    virtual bool GetCanModify() const { return true; }
    // Finds the first matching record into found and leaves the cursor on it.
    // This default scans in the dataset's order with RecordMatches.
    virtual bool LocateRecord(const std::vector<TField*>& fields, const std::vector<TValue>& values,
                              TLocateOptions options, TRecordBuffer& found);
    // Filter, Filtered, FilterOptions or OnFilterRecord changed while open; a
    // failure restores the previous filter text and is passed on.
    virtual void FilterChanged() {}

    // For concrete datasets.
    // Runs OnFilterRecord for the record in the buffer when Filtered; true without a handler.
    bool FilterAccepts(TRecordBuffer& buffer);
    // Whether the record in the buffer has the values (strings by loCaseInsensitive, loPartialKey).
    bool RecordMatches(TRecordBuffer& buffer, const std::vector<TField*>& fields,
                       const std::vector<TValue>& values, TLocateOptions options);
    void CalculateFields(TRecordBuffer& buffer);
    // The buffer fields read and write in the current state.
    const TRecordBuffer& ActiveBuffer() const;
    // The key buffer of set-key state.
    const TRecordBuffer& KeyBuffer() const { return FKeyBuffer; }
    void CheckActive() const;
    void CheckInactive() const;

private:
    friend class TField;
    friend class TDataSource;
    class TTempState;

    TRecordBuffer& MutableActiveBuffer();
    bool ReadFieldData(const TField& field, TFieldData& data);
    void WriteFieldData(TField& field, const TFieldData* data);

    void SetState(TDataSetState state);
    void DataEvent(TDataEvent event, TField* field = nullptr, int distance = 0);
    void CheckCanModify() const;
    void CheckRequiredFields();
    void CheckOperation(const std::function<void()>& operation, const TErrorEvent& onError);
    void BeginInsertAppend(bool append);
    void UpdateCursorPos();
    void SetCurrent(TRecordBuffer&& buffer);
    void ClearCurrent();
    void Resync();
    void EndSetKey();
    void ApplyFilterChange(const std::function<void()>& change);
    void CreateFields();
    void BindFields();
    void DestroyDefaultFields();
    static void Fire(const TNotifyEvent& event, TDataSet& dataSet);

    TDataSetState FState = dsInactive;
    TFieldDefs FFieldDefs;
    TIndexDefs FIndexDefs;
    std::vector<std::unique_ptr<TField>> FFields;
    bool FDefaultFields = false;
    int FCalcFieldCount = 0;
    bool FAutoCalcFields = true;

    TRecordBuffer FCurrent;               // the current record when FHasRecord
    TRecordBuffer FEditBuffer;            // the record being edited or inserted
    TRecordBuffer FKeyBuffer;             // the search key of set-key state
    TRecordBuffer FSavedKey;              // the key before EditKey, restored by Cancel
    TRecordBuffer* FTempBuffer = nullptr; // the buffer of dsFilter and dsCalcFields
    bool FHasRecord = false;
    bool FBof = true;
    bool FEof = true;
    bool FModified = false;

    std::string FFilter;
    bool FFiltered = false;
    TFilterOptions FFilterOptions = 0;
    TFilterRecordEvent FOnFilterRecord;

    std::vector<TDataSource*> FDataSources;
    int FDisableCount = 0;
    TDataSetState FDisableState = dsInactive;
    bool FPendingChange = false;
};

} // namespace udb
