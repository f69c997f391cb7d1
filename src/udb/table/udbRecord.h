// The record block of a table: header, null flags and field values, with
// typed accessors, and TRecordMgr which keeps records in the record store.
#pragma once

#include "udbInternalFields.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace udb {

class TBaseIOInterface;

namespace rec {
constexpr uint32_t Status = 0;   // 1 in use, 0 free
constexpr uint32_t Tag = 2;      // table id * 16 + 9
constexpr uint32_t RecordNo = 6; // unique in the table, never reused
constexpr uint32_t UpdateCount = 10;
constexpr uint8_t InUse = 1;
} // namespace rec

constexpr int32_t RecordTag(uint32_t tableId) {
    return static_cast<int32_t>(tableId * 16 + 9);
}

// A blob reference as stored in a record.
struct TBlobRef {
    uint32_t Address = 0; // first block, 0 when empty
    int32_t Length = 0;   // bytes stored in the chain
    int32_t Mode = 0;     // 0 none, 1 gzip, 3 the application's compressor
    int32_t Detail = 0;
    bool operator==(const TBlobRef&) const = default;
};

// Typed access to the values of one record buffer. A value is present when
// its null flag is non-zero; setters set the flag, SetNull clears it and the
// value bytes.
class TRecordAccess {
public:
    TRecordAccess(std::span<uint8_t> bytes, const TInternalFields& fields) : FBytes(bytes), FFields(fields) {}

    // Fills a new record: zeros, then the status, tag and record number.
    void Init(uint32_t tableId, int32_t recordNo);

    uint8_t Status() const { return FBytes[rec::Status]; }
    int32_t Tag() const;
    int32_t RecordNo() const;
    int32_t UpdateCount() const;
    void SetRecordNo(int32_t value);
    void SetUpdateCount(int32_t value);

    bool IsNull(const TInternalFieldItem& field) const { return FBytes[field.NullFlagOffset] == 0; }
    void SetNull(const TInternalFieldItem& field);

    int32_t GetInt32(const TInternalFieldItem& field) const; // ftInteger, ftAutoInc
    void SetInt32(const TInternalFieldItem& field, int32_t value);
    int16_t GetInt16(const TInternalFieldItem& field) const; // ftSmallint
    void SetInt16(const TInternalFieldItem& field, int16_t value);
    uint16_t GetWord(const TInternalFieldItem& field) const; // ftWord
    void SetWord(const TInternalFieldItem& field, uint16_t value);
    bool GetBoolean(const TInternalFieldItem& field) const;
    void SetBoolean(const TInternalFieldItem& field, bool value);
    double GetDouble(const TInternalFieldItem& field) const; // float, currency, dates and times
    void SetDouble(const TInternalFieldItem& field, double value);
    // The 8-bit text of a string field as stored (Windows-1252 bytes).
    std::string GetString(const TInternalFieldItem& field) const;
    // Stores at most the usable length; returns false when the text was cut.
    bool SetString(const TInternalFieldItem& field, std::string_view value);
    std::u16string GetWideString(const TInternalFieldItem& field) const;
    bool SetWideString(const TInternalFieldItem& field, std::u16string_view value);
    std::vector<uint8_t> GetBytes(const TInternalFieldItem& field) const;
    void SetBytes(const TInternalFieldItem& field, std::span<const uint8_t> value);
    TBlobRef GetBlobRef(const TInternalFieldItem& field) const;
    // Writes the reference (8 or 16 bytes by the field size); the null flag
    // becomes (length > 0).
    void SetBlobRef(const TInternalFieldItem& field, const TBlobRef& ref);

    // Byte length of a string value, from its marker, never beyond the field.
    uint32_t StringLength(const TInternalFieldItem& field) const;

    std::span<uint8_t> Bytes() const { return FBytes; }

private:
    void CheckField(const TInternalFieldItem& field, uint32_t bytes) const;

    std::span<uint8_t> FBytes;
    const TInternalFields& FFields;
};

// The former name of TRecordAccess. The dataset framework has a TRecordBuffer
// of its own (a record as a dataset holds it); as an alias this name creates
// no second class of that name, so the two never clash at link time. Callers
// move to TRecordAccess; a file that includes both headers must already.
using TRecordBuffer = TRecordAccess;

// Whether a block of the record store is a record of this table.
bool IsRecordOfTable(std::span<const uint8_t> block, uint32_t tableId);

// The records of one table in its record store.
class TRecordMgr {
public:
    void SetRecordSize(uint32_t size);
    uint32_t RecordSize() const { return FRecordSize; }
    void SetTableId(uint32_t tableId) { FTableId = tableId; }
    uint32_t TableId() const { return FTableId; }

    void Open(TBaseIOInterface& store);
    void Close();
    bool IsOpen() const { return FStore != nullptr; }

    // Writes a new record and returns its address.
    uint64_t Add(std::span<const uint8_t> record);
    // Reads a record; a block that is not a record of this table is 8451.
    const std::vector<uint8_t>& Read(uint64_t address);
    void Write(uint64_t address, std::span<const uint8_t> record);
    // Releases the block: zeroed, status 0, into the store's FreeRun chain.
    void Delete(uint64_t address);
    // Every live record of the table, in block order.
    // The table's record blocks in file order; with skipUnreadable a block
    // that cannot be read (a file cut short) is passed over instead of failing
    // the whole list.
    std::vector<uint64_t> ListRecords(bool skipUnreadable = false);

    // The last record read or written.
    const std::vector<uint8_t>& Current() const { return FCurrent; }
    TBaseIOInterface& Store() const;

private:
    void CheckOpen(const char* context) const;
    void CheckSize(std::span<const uint8_t> record, const char* context) const;

    TBaseIOInterface* FStore = nullptr;
    uint32_t FRecordSize = 0;
    uint32_t FTableId = 0;
    std::vector<uint8_t> FCurrent;
};

} // namespace udb
