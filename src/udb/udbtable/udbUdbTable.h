// The table dataset: TUdbDataSet (what every dataset of the engine shares:
// its database, record buffers, field data, blobs and bookmarks),
// TUdbBaseTable (reading and changing one table through its indexes) and
// TUdbTable (the component the application uses).
#pragma once

#include "DbDataSet.h"
#include "udbDatabase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace udb {

class TTableCursor;
class TTableFilterList;
class TUdbDataSet;
enum class TFilterMethod;

enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

// A stream over a blob field's value. Reading gives the stored value;
// writing keeps the new value in memory and hands it to the field when the
// stream is destroyed (the record is written by Post).
class TBlobStream {
public:
    TBlobStream(TField& field, TBlobStreamMode mode);
    ~TBlobStream();
    TBlobStream(const TBlobStream&) = delete;
    TBlobStream& operator=(const TBlobStream&) = delete;

    size_t Read(void* buffer, size_t count);
    size_t Write(const void* buffer, size_t count);
    void Seek(size_t position) { FPosition = std::min(position, FData.size()); }
    size_t Position() const { return FPosition; }
    size_t Size() const { return FData.size(); }
    void Truncate();
    // Hands a written value to the field now (also done by the destructor).
    void Flush();

private:
    TField& FField;
    TBlobStreamMode FMode;
    TBytes FData;
    size_t FPosition = 0;
    bool FModified = false;
};

class TUdbDataSet : public TDataSet, public TUdbDataSetLink {
public:
    ~TUdbDataSet() override;

    TUdbDataBase* DataBase() const { return FDataBase; }
    void SetDataBase(TUdbDataBase* dataBase);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    static std::string Version() { return kUdbVersionText; }

    std::unique_ptr<TBlobStream> CreateBlobStream(TField& field, TBlobStreamMode mode);

    bool BookmarkValid(const TBookmark& bookmark) override;

    // TUdbDataSetLink
    void DataBaseDisconnecting() override;
    void DataBaseRolledBack() override;
    void DataBaseChangeUndone() override;
    bool UsesTable(const std::string& tableName) const override;
    void DataBaseDestroyed() override;

protected:
    TUdbDataSet();

    TTableCursor& Cursor() const;
    // The buffer layout: the stored record image, then 12 bytes (the
    // record's address, a spare word and the key-mode word).
    static constexpr size_t kTrailerSize = 12;
    std::vector<uint8_t> RecordOf(const TRecordBuffer& buffer) const;
    uint32_t AddressOf(const TRecordBuffer& buffer) const;
    void FillBuffer(TRecordBuffer& buffer, const std::vector<uint8_t>& record, uint32_t address) const;
    // Position of the field's definition in the table.
    int CursorFieldOf(const TField& field) const;
    void BuildDefs();

    bool GetFieldData(const TField& field, const TRecordBuffer& buffer, TFieldData& data) override;
    void SetFieldData(const TField& field, TRecordBuffer& buffer, const TFieldData* data) override;
    bool GetBlobData(const TField& field, const TRecordBuffer& buffer, TBytes& data) override;
    void SetBlobData(const TField& field, TRecordBuffer& buffer, const TBytes* data) override;
    TBookmark GetBookmarkData(const TRecordBuffer& buffer) override;
    bool GetCanModify() const override;

    TUdbDataBase* FDataBase = nullptr;
    bool FReadOnly = false;
    std::unique_ptr<TTableCursor> FCursor;
    std::vector<int> FFieldMap;                        // field definition number - 1 -> cursor field
    std::map<int, std::vector<uint8_t>> FPendingBlobs; // new blob values of the edited record
    bool FConnectedDataBase = false;
};

class TUdbBaseTable : public TUdbDataSet {
public:
    TUdbBaseTable();
    ~TUdbBaseTable() override;

    const std::string& TableName() const { return FTableName; }
    void SetTableName(const std::string& name);
    // Empty when the current index is the hidden record-number index.
    std::string IndexName() const;
    void SetIndexName(const std::string& name);
    const std::string& IndexFieldNames() const { return FIndexFieldNames; }
    void SetIndexFieldNames(const std::string& fieldNames);
    // The visible key fields of the current index.
    std::vector<std::string> IndexFields() const;

    // Key searches on the current index.
    bool FindKey(const std::vector<TValue>& values);
    void FindNearest(const std::vector<TValue>& values);
    // After SetKey and assigning key fields.
    bool GotoKey();
    void GotoNearest();
    // Limits the dataset to the keys between start and end (on as many
    // leading columns as values are given) and goes to the first record.
    void SetRange(const std::vector<TValue>& startValues, const std::vector<TValue>& endValues);
    void CancelRange();
    bool RangeActive() const { return FRangeActive; }

    void EmptyTable();
    int32_t NextAutoIncValue();
    // Raises the automatic-increment counter to at least `last`, so that no
    // value up to it is given again.
    void KeepAutoIncAtLeast(int32_t last);

    // How the Filter's list of records was last built and how many records
    // were tested against the text for it (fmNone without a Filter text).
    TFilterMethod FilterMethod() const;
    size_t FilterRecordsTested() const;
    // Bookmarks of every record in the order of their blocks in the file
    // (the order records were stored in, gaps reused).
    std::vector<TBookmark> BlockOrderBookmarks();
    bool Exists();
    void CreateTable();
    void DeleteTable();
    void RenameTable(const std::string& newName);
    bool Memory() const { return FMemory; }
    void SetMemory(bool value);

    // Master-detail: the range of this table follows the master's current
    // record on the leading columns of the current index; a new record takes
    // the master's values.
    TDataSource* MasterSource() const;
    TDataSource* MasterDataSource() const override { return MasterSource(); }
    void SetMasterSource(TDataSource* source);
    const std::string& MasterFields() const { return FMasterFields; }
    void SetMasterFields(const std::string& fieldNames);

protected:
    void InternalOpen() override;
    void InternalClose() override;
    void InternalFirst() override;
    void InternalLast() override;
    TGetResult GetRecord(TRecordBuffer& buffer, TGetMode mode) override;
    void InternalSetToRecord(const TRecordBuffer& buffer) override;
    void InternalInitRecord(TRecordBuffer& buffer) override;
    void InternalInsert(bool append) override;
    void InternalEdit(TRecordBuffer& buffer) override;
    void InternalPost(TRecordBuffer& buffer) override;
    void InternalDelete() override;
    // The writes of a post and of a delete, run as one atomic change.
    void PostRecord(TRecordBuffer& buffer);
    void DeleteRecord();
    void InternalCancel() override;
    void InternalRefresh() override;
    int GetRecordCount() override;
    int GetRecNo(const TRecordBuffer& buffer) override;
    void InternalSetRecNo(int recNo) override;
    void InternalGotoBookmark(const TBookmark& bookmark) override;
    bool LocateRecord(const std::vector<TField*>& fields, const std::vector<TValue>& values,
                      TLocateOptions options, TRecordBuffer& found) override;
    void FilterChanged() override;

private:
    enum class TCrack { Bof, OnRecord, Eof };
    class TMasterLink;
    friend class TMasterLink;

    bool MasterActive() const;
    std::vector<TValue> MasterValues() const;
    void CheckMasterFields() const;
    void MasterChanged();

    // Chooses the current index by name or by leading fields (the other is
    // cleared); an open table reads in the new order at once, and one that
    // cannot be chosen leaves the previous index in place.
    void ChangeIndex(const std::string& name, const std::string& fieldNames);
    void ApplyIndex();
    int ResolveIndex() const;
    bool MoveToStart();
    bool MoveToEnd();
    bool AboveRangeEnd();
    bool BelowRangeStart();
    bool Accept(TRecordBuffer& buffer);
    bool Filtering() const;
    // Whether the record passes the Filter text (true when there is none).
    bool ExprAccepts(const TRecordBuffer& buffer) const;

    // With a Filter text the dataset moves over the filter's list of records:
    // a position in it, and whether the record there is the current one
    // (else the current record is not listed and lies just before it).
    bool UseList() const;
    void InvalidateList();
    // Rebuilds the list when the table has changed (or the index, range or
    // table was re-read) and keeps the position on the same record, or the
    // next one still listed.
    void EnsureList(bool readHeader);
    void PositionList(const std::vector<uint8_t>& record, uint32_t address);
    void PositionListOnCursor();
    // Reads the listed record into the buffer; false when it is gone or
    // OnFilterRecord refuses it.
    bool ReadListed(int i, TRecordBuffer& buffer);
    TGetResult GetListRecord(TRecordBuffer& buffer, TGetMode mode);
    void ReleaseRecordLock();
    void GoToCursorRecord();
    std::vector<uint8_t> KeyRecord(const std::vector<TValue>& values, int& columns);
    int64_t RangeStartPosition();
    void CheckTableName(const char* context) const;

    std::string FTableName;
    std::string FIndexName;
    std::string FIndexFieldNames;
    bool FMemory = false;
    TCrack FCrack = TCrack::Bof;
    uint32_t FLockedAddress = 0;
    bool FCursorOnBookmark = false;
    std::vector<std::string> FKeyFields; // visible key columns of the current index
    std::vector<int> FKeyCursorFields;   // and their positions in the table
    std::vector<uint8_t> FEditHeader;    // record header as read at Edit

    std::unique_ptr<TMasterLink> FMasterLink;
    std::string FMasterFields;
    bool FRangeActive = false;
    std::vector<uint8_t> FRangeStart, FRangeEnd;
    int FRangeStartColumns = 0, FRangeEndColumns = 0;
    std::shared_ptr<TTableFilterList> FFilterList; // the prepared Filter text (shared: incomplete type)
    bool FListStale = true;
    int FListPos = 0;
    bool FListOnRecord = false;
};

// The table component of the application.
class TUdbTable : public TUdbBaseTable {
public:
    TUdbTable();
    ~TUdbTable() override;
};

} // namespace udb
