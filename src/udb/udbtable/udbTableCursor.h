// The storage side of a table dataset: one open table (shared definition,
// own index cursors) with the record-level operations the dataset needs.
// Records are passed as byte images in the table's record layout; this
// header deliberately shows nothing of the storage classes, so that the
// dataset code sees only the dataset framework's types.
#pragma once

#include "DbTypes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace udb {

class TUdbDataBase;
struct TOpenTableDef;
struct TTableDef;

enum class TCursorSearch { Exact, GreaterOrEqual, Greater, LessOrEqual, Less };

// A field as the dataset sees it.
struct TCursorField {
    std::string Name;
    TFieldType DataType = ftUnknown;
    int Size = 0; // characters of strings, bytes of ftBytes, else 0
    bool Required = false;
    bool Hidden = false;
    int FieldNo = 0; // 1-based number in the table definition
    int Precision = 0; // decimal places of a number field
};

// Blob values to write with a record, by 1-based field number.
using TBlobValues = std::map<int, std::vector<uint8_t>>;

class TTableCursor {
public:
    explicit TTableCursor(TUdbDataBase& dataBase);
    ~TTableCursor();
    TTableCursor(const TTableCursor&) = delete;
    TTableCursor& operator=(const TTableCursor&) = delete;

    void Open(const std::string& tableName);
    void Close();
    bool IsOpen() const;
    const TTableDef& Def() const;
    const std::string& TableName() const;

    // Fields and record images.
    const std::vector<TCursorField>& Fields() const { return FFields; }
    uint32_t RecordSize() const;
    std::vector<uint8_t> NewRecord() const;
    // Native framework data of field i (position in Fields()); false when null.
    bool GetField(std::span<const uint8_t> record, int i, TFieldData& data) const;
    // Writes native data (nullptr: null). A value that does not fit is refused.
    void SetField(std::span<uint8_t> record, int i, const TFieldData* data) const;
    std::vector<uint8_t> ReadBlob(const std::vector<uint8_t>& record, int i);
    bool IsRecordOf(const std::vector<uint8_t>& record) const;

    // Indexes.
    int IndexCount() const;
    const std::string& IndexName(int i) const;
    bool IndexHidden(int i) const;
    // Whether index i is in this engine's key order (an index written by
    // another program with another text order is read by its links only and
    // is not searched by key).
    bool IndexInOurOrder(int i);
    // Visible key column names of an index.
    std::vector<std::string> IndexFields(int i) const;
    std::vector<bool> IndexCaseInsensitive(int i) const;
    int FindIndex(const std::string& name) const; // -1 when none
    void SetIndex(int i);
    int CurrentIndex() const { return FIndexNo; }

    // The cursor in the current index.
    bool First();
    bool Last();
    bool Next();
    bool Prior();
    bool Valid();
    uint32_t Address();
    std::vector<uint8_t> ReadCurrent();
    // A record by address; false when the block is not a record of the table.
    bool TryRead(uint32_t address, std::vector<uint8_t>& record);
    // A record this dataset knows to exist (its own cursor or post); a block
    // that is not a record of the table is an engine error.
    std::vector<uint8_t> ReadAt(uint32_t address);
    // Key search in an index (the current one when index < 0) on the first
    // `columns` key columns of the key built from a record image.
    bool Seek(const std::vector<uint8_t>& search, int columns, TCursorSearch mode, bool partial = false,
              int index = -1);
    // Puts the cursor on exactly this record; false when the index has no
    // entry for it (the cursor is then on the first entry after its key).
    bool SeekRecord(const std::vector<uint8_t>& record, uint32_t address);
    // The current entry's key compared with the key of a record image on the
    // first `columns` columns (< 0, 0, > 0), in the given index.
    int CompareCurrent(const std::vector<uint8_t>& search, int columns, bool partial = false, int index = -1);
    uint32_t AddressIn(int index);
    std::vector<uint8_t> ReadCurrentIn(int index);
    bool NextIn(int index);
    // Every record of the table in the order of its blocks in the file.
    std::vector<uint32_t> RecordAddresses();
    int64_t Position();
    bool GoToPosition(int64_t position);
    int64_t Count();

    // Changes (each one under the table write lock).
    uint32_t Add(std::vector<uint8_t>& record, const TBlobValues& blobs);
    void Update(uint32_t address, std::vector<uint8_t>& record, const TBlobValues& blobs);
    // -1 when the record changed since `expected` was read.
    int Delete(uint32_t address, const std::vector<uint8_t>* expected);
    void EmptyTable();
    // Builds every key again from the record blocks (after a restructure gave
    // the indexes new, empty roots); returns the number of records left out
    // of every index because a unique key was taken. progress returns false
    // to stop.
    int ReIndex(const std::function<bool(int)>& progress = {});
    int32_t NextAutoIncValue();
    void KeepAutoIncAtLeast(int32_t last);
    void LockRecord(uint32_t address);
    void UnlockRecord(uint32_t address);

    // Picks up changes another dataset of this process made to the table
    // (its index roots may have moved); true when anything was re-read.
    // readHeader also reads the table header, to notice other processes'
    // changes: done where a read starts afresh (first, last, searches,
    // counts), not at every step.
    bool Sync(bool readHeader = false);
    // Forgets every cached position (after a rollback).
    void Invalidate();
    // The table's change serial after Sync(readHeader): it moves with every
    // change made through any cursor of the table in this process, and with
    // another process's change once the header has been read.
    uint64_t ChangeSerial(bool readHeader = false);

private:
    struct TImpl;
    void CheckOpen() const;
    void Changed();

    TUdbDataBase& FDataBase;
    std::unique_ptr<TImpl> FImpl;
    std::vector<TCursorField> FFields;
    int FIndexNo = 0;
};

} // namespace udb
