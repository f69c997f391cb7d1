#include "udbRecord.h"

#include "udbEndian.h"
#include "udbErrors.h"
#include "udbIOInterface.h"

#include <algorithm>
#include <cstring>

namespace udb {

// ---- TRecordAccess ----------------------------------------------------------

void TRecordAccess::Init(uint32_t tableId, int32_t recordNo) {
    std::fill(FBytes.begin(), FBytes.end(), 0);
    FBytes[rec::Status] = rec::InUse;
    PutI32(FBytes, rec::Tag, RecordTag(tableId));
    PutI32(FBytes, rec::RecordNo, recordNo);
}

int32_t TRecordAccess::Tag() const {
    return GetI32(FBytes, rec::Tag);
}
int32_t TRecordAccess::RecordNo() const {
    return GetI32(FBytes, rec::RecordNo);
}
int32_t TRecordAccess::UpdateCount() const {
    return GetI32(FBytes, rec::UpdateCount);
}
void TRecordAccess::SetRecordNo(int32_t value) {
    PutI32(FBytes, rec::RecordNo, value);
}
void TRecordAccess::SetUpdateCount(int32_t value) {
    PutI32(FBytes, rec::UpdateCount, value);
}

void TRecordAccess::CheckField(const TInternalFieldItem& field, uint32_t bytes) const {
    uint64_t start = field.IsVariable ? field.SizeMarkerOffset : field.DataOffset;
    if (field.NullFlagOffset >= FBytes.size() || start + field.SlotSize() > FBytes.size() ||
        bytes > field.FieldSize)
        RaiseUdbError(ec::InternalError, "TRecordAccess", "TRecordAccess.CheckField",
                      "Field offset out of range: " + field.FieldName);
}

void TRecordAccess::SetNull(const TInternalFieldItem& field) {
    CheckField(field, 0);
    FBytes[field.NullFlagOffset] = 0;
    uint32_t start = field.IsVariable ? field.SizeMarkerOffset : field.DataOffset;
    std::fill_n(FBytes.begin() + start, field.SlotSize(), 0);
}

int32_t TRecordAccess::GetInt32(const TInternalFieldItem& field) const {
    CheckField(field, 4);
    return GetI32(FBytes, field.DataOffset);
}

void TRecordAccess::SetInt32(const TInternalFieldItem& field, int32_t value) {
    CheckField(field, 4);
    PutI32(FBytes, field.DataOffset, value);
    FBytes[field.NullFlagOffset] = 1;
}

int16_t TRecordAccess::GetInt16(const TInternalFieldItem& field) const {
    CheckField(field, 2);
    return GetI16(FBytes, field.DataOffset);
}

void TRecordAccess::SetInt16(const TInternalFieldItem& field, int16_t value) {
    CheckField(field, 2);
    PutI16(FBytes, field.DataOffset, value);
    FBytes[field.NullFlagOffset] = 1;
}

uint16_t TRecordAccess::GetWord(const TInternalFieldItem& field) const {
    CheckField(field, 2);
    return GetU16(FBytes, field.DataOffset);
}

void TRecordAccess::SetWord(const TInternalFieldItem& field, uint16_t value) {
    CheckField(field, 2);
    PutU16(FBytes, field.DataOffset, value);
    FBytes[field.NullFlagOffset] = 1;
}

bool TRecordAccess::GetBoolean(const TInternalFieldItem& field) const {
    CheckField(field, 1);
    return FBytes[field.DataOffset] != 0;
}

void TRecordAccess::SetBoolean(const TInternalFieldItem& field, bool value) {
    CheckField(field, 1);
    FBytes[field.DataOffset] = value ? 1 : 0;
    FBytes[field.NullFlagOffset] = 1;
}

double TRecordAccess::GetDouble(const TInternalFieldItem& field) const {
    CheckField(field, 8);
    return GetF64(FBytes, field.DataOffset);
}

void TRecordAccess::SetDouble(const TInternalFieldItem& field, double value) {
    CheckField(field, 8);
    PutF64(FBytes, field.DataOffset, value);
    FBytes[field.NullFlagOffset] = 1;
}

uint32_t TRecordAccess::StringLength(const TInternalFieldItem& field) const {
    CheckField(field, 0);
    uint32_t length = GetU16(FBytes, field.SizeMarkerOffset);
    uint32_t limit =
        field.DataType == TFieldType::ftWideString ? field.UsableLength() * 2 : field.UsableLength();
    return std::min(length, limit);
}

std::string TRecordAccess::GetString(const TInternalFieldItem& field) const {
    uint32_t length = StringLength(field);
    const char* data = reinterpret_cast<const char*>(FBytes.data() + field.DataOffset);
    return std::string(data, length);
}

bool TRecordAccess::SetString(const TInternalFieldItem& field, std::string_view value) {
    CheckField(field, 0);
    size_t length = std::min<size_t>(value.size(), field.UsableLength());
    std::fill_n(FBytes.begin() + field.DataOffset, field.FieldSize, 0);
    if (length > 0) // an empty view may have no data pointer at all
        std::memcpy(FBytes.data() + field.DataOffset, value.data(), length);
    PutU16(FBytes, field.SizeMarkerOffset, static_cast<uint16_t>(length));
    FBytes[field.NullFlagOffset] = 1;
    return length == value.size();
}

std::u16string TRecordAccess::GetWideString(const TInternalFieldItem& field) const {
    uint32_t units = StringLength(field) / 2;
    std::u16string text(units, u'\0');
    for (uint32_t i = 0; i < units; ++i)
        text[i] = static_cast<char16_t>(GetU16(FBytes, field.DataOffset + 2 * i));
    return text;
}

bool TRecordAccess::SetWideString(const TInternalFieldItem& field, std::u16string_view value) {
    CheckField(field, 0);
    size_t units = std::min<size_t>(value.size(), field.UsableLength());
    std::fill_n(FBytes.begin() + field.DataOffset, field.FieldSize, 0);
    for (size_t i = 0; i < units; ++i)
        PutU16(FBytes, field.DataOffset + 2 * i, static_cast<uint16_t>(value[i]));
    PutU16(FBytes, field.SizeMarkerOffset, static_cast<uint16_t>(units * 2));
    FBytes[field.NullFlagOffset] = 1;
    return units == value.size();
}

std::vector<uint8_t> TRecordAccess::GetBytes(const TInternalFieldItem& field) const {
    CheckField(field, 0);
    auto begin = FBytes.begin() + field.DataOffset;
    return std::vector<uint8_t>(begin, begin + field.FieldSize);
}

void TRecordAccess::SetBytes(const TInternalFieldItem& field, std::span<const uint8_t> value) {
    CheckField(field, 0);
    size_t length = std::min<size_t>(value.size(), field.FieldSize);
    std::fill_n(FBytes.begin() + field.DataOffset, field.FieldSize, 0);
    if (length > 0) // an empty view may have no data pointer at all
        std::memcpy(FBytes.data() + field.DataOffset, value.data(), length);
    FBytes[field.NullFlagOffset] = 1;
}

TBlobRef TRecordAccess::GetBlobRef(const TInternalFieldItem& field) const {
    CheckField(field, kShortBlobRefSize);
    TBlobRef ref;
    ref.Address = GetU32(FBytes, field.DataOffset);
    ref.Length = GetI32(FBytes, field.DataOffset + 4);
    if (field.FieldSize >= kBlobRefSize) {
        ref.Mode = GetI32(FBytes, field.DataOffset + 8);
        ref.Detail = GetI32(FBytes, field.DataOffset + 12);
    }
    return ref;
}

void TRecordAccess::SetBlobRef(const TInternalFieldItem& field, const TBlobRef& ref) {
    CheckField(field, kShortBlobRefSize);
    PutU32(FBytes, field.DataOffset, ref.Address);
    PutI32(FBytes, field.DataOffset + 4, ref.Length);
    if (field.FieldSize >= kBlobRefSize) {
        PutI32(FBytes, field.DataOffset + 8, ref.Mode);
        PutI32(FBytes, field.DataOffset + 12, ref.Detail);
    }
    FBytes[field.NullFlagOffset] = ref.Length > 0 ? 1 : 0;
}

bool IsRecordOfTable(std::span<const uint8_t> block, uint32_t tableId) {
    return block.size() >= kRecordHeaderSize && block[rec::Status] == rec::InUse &&
           GetI32(block, rec::Tag) == RecordTag(tableId);
}

// ---- TRecordMgr -------------------------------------------------------------

void TRecordMgr::SetRecordSize(uint32_t size) {
    if (FStore && size != FRecordSize)
        RaiseUdbError(ec::InternalError, "TRecordMgr", "TRecordMgr.SetRecordSize",
                      "Setting record size when buffers set");
    FRecordSize = size;
}

void TRecordMgr::Open(TBaseIOInterface& store) {
    if (FRecordSize == 0)
        RaiseUdbError(ec::NotInitialized, "TRecordMgr", "TRecordMgr.Open");
    FStore = &store;
    FCurrent.assign(FRecordSize, 0);
}

void TRecordMgr::Close() {
    FStore = nullptr;
    FCurrent.clear();
}

TBaseIOInterface& TRecordMgr::Store() const {
    CheckOpen("TRecordMgr.Store");
    return *FStore;
}

void TRecordMgr::CheckOpen(const char* context) const {
    if (!FStore)
        RaiseUdbError(ec::NotInitialized, "TRecordMgr", context);
}

void TRecordMgr::CheckSize(std::span<const uint8_t> record, const char* context) const {
    if (record.size() != FRecordSize)
        RaiseUdbError(ec::InternalError, "TRecordMgr", context, "Invalid record size");
}

uint64_t TRecordMgr::Add(std::span<const uint8_t> record) {
    CheckOpen("TRecordMgr.Add");
    CheckSize(record, "TRecordMgr.Add");
    uint64_t address = FStore->AllocateNewAddress(FRecordSize, record);
    if (address == 0)
        RaiseUdbError(ec::InternalError, "TRecordMgr", "TRecordMgr.Add", "Add record. RecAddr = 0");
    FCurrent.assign(record.begin(), record.end());
    return address;
}

const std::vector<uint8_t>& TRecordMgr::Read(uint64_t address) {
    CheckOpen("TRecordMgr.Read");
    if (address == 0)
        RaiseDataCorruption("TRecordMgr", "TRecordMgr.Read", "Record address is 0");
    FCurrent.assign(FRecordSize, 0);
    FStore->ReadBlock(address, FCurrent);
    if (!IsRecordOfTable(FCurrent, FTableId))
        RaiseDataCorruption("TRecordMgr", "TRecordMgr.Read", "The block is not a record of this table", address);
    return FCurrent;
}

void TRecordMgr::Write(uint64_t address, std::span<const uint8_t> record) {
    CheckOpen("TRecordMgr.Write");
    CheckSize(record, "TRecordMgr.Write");
    FStore->WriteBlock(address, record);
    FCurrent.assign(record.begin(), record.end());
}

void TRecordMgr::Delete(uint64_t address) {
    CheckOpen("TRecordMgr.Delete");
    FStore->ReleaseBlock(address, FRecordSize);
}

std::vector<uint64_t> TRecordMgr::ListRecords(bool skipUnreadable) {
    CheckOpen("TRecordMgr.ListRecords");
    std::vector<uint64_t> result;
    std::vector<uint8_t> header(kRecordHeaderSize);
    for (uint64_t address : FStore->ListAllocatedFixedBlocks()) {
        if (skipUnreadable) {
            try {
                FStore->ReadBlockHeader(address, header);
            } catch (const EUdbDatabaseError&) {
                continue;
            }
        } else {
            FStore->ReadBlockHeader(address, header);
        }
        if (IsRecordOfTable(header, FTableId))
            result.push_back(address);
    }
    return result;
}

} // namespace udb
