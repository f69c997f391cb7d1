#include "udbHeaders.h"

#include "Crc32.h"
#include "udbCrypt.h"
#include "udbEndian.h"
#include "udbErrors.h"
#include "TextCodec.h"

#include <algorithm>

namespace udb {

namespace {

// Offsets inside the database header.
constexpr size_t kDbMarker = 0;
constexpr size_t kDbName = 2;
constexpr size_t kDbOs = 64;
constexpr size_t kDbCreated = 126;
constexpr size_t kDbUser = 134;
constexpr size_t kDbReserved = 196;
constexpr size_t kDbSortOrder = 200;
constexpr size_t kDbVersion = 204;
constexpr size_t kDbProtection = 246;
constexpr size_t kDbChecksum = 250;
constexpr size_t kNameUnits = 30;
constexpr size_t kVersionUnits = 20;

// Offsets inside the security header.
constexpr size_t kShSize = 0;
constexpr size_t kShWrittenAt = 4;
constexpr size_t kShField12 = 12;
constexpr size_t kShField14 = 14;
constexpr size_t kShDigest = 16;
constexpr size_t kShChecksum = 36;

// A zero-terminated UTF-16LE text in a field of `units` units, cut to one
// unit less than the capacity.
void PutText(std::span<uint8_t> buf, size_t off, size_t units, std::u16string_view text) {
    size_t n = std::min(text.size(), units - 1);
    for (size_t i = 0; i < units; ++i)
        PutU16(buf, off + 2 * i, i < n ? static_cast<uint16_t>(text[i]) : 0);
}

std::u16string GetText(std::span<const uint8_t> buf, size_t off, size_t units) {
    std::u16string text;
    for (size_t i = 0; i < units; ++i) {
        char16_t c = static_cast<char16_t>(GetU16(buf, off + 2 * i));
        if (c == 0)
            break;
        text.push_back(c);
    }
    return text;
}

} // namespace

TVersionNumbers SplitVersion(std::u16string_view version) {
    int parts[3] = {0, 0, 0};
    for (int part = 0; part < 3; ++part) {
        size_t dot = version.find(u'.');
        std::u16string_view piece = version.substr(0, dot);
        int value = 0;
        bool numeric = !piece.empty();
        for (char16_t c : piece) {
            if (c < u'0' || c > u'9') {
                numeric = false;
                break;
            }
            value = std::min(value * 10 + (c - u'0'), 1000000); // saturates instead of overflowing
        }
        parts[part] = numeric ? value : 0;
        if (dot == std::u16string_view::npos)
            break;
        version.remove_prefix(dot + 1);
    }
    return {parts[0], parts[1], parts[2]};
}

std::array<uint8_t, TDatabaseHeader::kSize> TDatabaseHeader::Encode() const {
    std::array<uint8_t, kSize> buf{};
    PutI16(buf, kDbMarker, Marker);
    PutText(buf, kDbName, kNameUnits, DatabaseName);
    PutText(buf, kDbOs, kNameUnits, OsDescription);
    PutF64(buf, kDbCreated, CreationDate);
    PutText(buf, kDbUser, kNameUnits, UserName);
    PutI32(buf, kDbReserved, Reserved);
    PutI32(buf, kDbSortOrder, SortOrder);
    PutText(buf, kDbVersion, kVersionUnits, Version);
    PutI32(buf, kDbProtection, ProtectionLevel);
    PutU32(buf, kDbChecksum, ComputeChecksum(buf));
    return buf;
}

TDatabaseHeader TDatabaseHeader::Decode(std::span<const uint8_t, kSize> bytes) {
    TDatabaseHeader h;
    h.Marker = GetI16(bytes, kDbMarker);
    h.DatabaseName = GetText(bytes, kDbName, kNameUnits);
    h.OsDescription = GetText(bytes, kDbOs, kNameUnits);
    h.CreationDate = GetF64(bytes, kDbCreated);
    h.UserName = GetText(bytes, kDbUser, kNameUnits);
    h.Reserved = GetI32(bytes, kDbReserved);
    h.SortOrder = GetI32(bytes, kDbSortOrder);
    h.Version = GetText(bytes, kDbVersion, kVersionUnits);
    h.ProtectionLevel = GetI32(bytes, kDbProtection);
    h.Checksum = GetU32(bytes, kDbChecksum);
    return h;
}

uint32_t TDatabaseHeader::ComputeChecksum(std::span<const uint8_t, kSize> bytes) {
    std::array<uint8_t, 256> prefix{};
    for (size_t i = 0; i < prefix.size(); ++i)
        prefix[i] = static_cast<uint8_t>(i);
    std::array<uint8_t, kSize> copy{};
    std::copy(bytes.begin(), bytes.end(), copy.begin());
    PutU32(copy, kDbChecksum, 0);
    uint32_t crc = Crc32Update(Crc32Init(), prefix);
    crc = Crc32Update(crc, copy);
    return Crc32Final(crc);
}

TDatabaseHeader TDatabaseHeader::DecodeChecked(std::span<const uint8_t, kSize> bytes,
                                               std::string_view context) {
    TDatabaseHeader h = Decode(bytes);
    if (h.Checksum != ComputeChecksum(bytes) || h.Marker != 1)
        RaiseUdbError(ec::CorruptHeader, "TDatabaseHeader", context);
    if (SplitVersion(h.Version).DiskFormat > kHighestDiskFormat)
        RaiseUdbError(ec::HigherLevelRequired, "TDatabaseHeader", context,
                      "Current database disk format is " + skylore::Utf16ToUtf8Lossy(h.Version));
    return h;
}

std::array<uint8_t, TSecurityHeader::kSize> TSecurityHeader::Encode() const {
    std::array<uint8_t, kSize> buf{};
    PutI32(buf, kShSize, Size);
    PutF64(buf, kShWrittenAt, WrittenAt);
    PutI16(buf, kShField12, Field12);
    PutI16(buf, kShField14, Field14);
    std::copy(PasswordDigest.begin(), PasswordDigest.end(), buf.begin() + kShDigest);
    PutU32(buf, kShChecksum, ComputeChecksum(buf));
    return buf;
}

TSecurityHeader TSecurityHeader::Decode(std::span<const uint8_t, kSize> bytes) {
    TSecurityHeader h;
    h.Size = GetI32(bytes, kShSize);
    h.WrittenAt = GetF64(bytes, kShWrittenAt);
    h.Field12 = GetI16(bytes, kShField12);
    h.Field14 = GetI16(bytes, kShField14);
    std::copy(bytes.begin() + kShDigest, bytes.begin() + kShDigest + 20, h.PasswordDigest.begin());
    h.Checksum = GetU32(bytes, kShChecksum);
    return h;
}

uint32_t TSecurityHeader::ComputeChecksum(std::span<const uint8_t, kSize> bytes) {
    std::array<uint8_t, kSize> copy{};
    std::copy(bytes.begin(), bytes.end(), copy.begin());
    PutU32(copy, kShChecksum, 0);
    return Crc32(copy);
}

namespace {

bool SameDigest(const std::array<uint8_t, 20>& a, const std::array<uint8_t, 20>& b) {
    uint8_t diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<uint8_t>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

TSecurityHeader TSecurityHeader::DecodeChecked(std::span<const uint8_t, kSize> bytes,
                                               std::span<const uint8_t> password) {
    TSecurityHeader h = Decode(bytes);
    if (h.Checksum != ComputeChecksum(bytes) || h.Size != static_cast<int32_t>(kSize))
        RaiseDataCorruption("TDiskMgr", "TDiskMgr.ReadSecurityHeader",
                      "The Security Header CRC is incorrect");
    std::array<uint8_t, 20> expected{};
    if (!password.empty()) {
        // Only the digest of the password is compared; it is never logged.
        expected = udb::PasswordDigest(password);
    }
    if (!SameDigest(h.PasswordDigest, expected))
        RaiseDataCorruption("TDiskMgr", "TDiskMgr.ReadSecurityHeader",
                      "The MasterKey is incorrect");
    return h;
}

void TGlobalHdr::CheckOffset(uint32_t offset) {
    // An item is four bytes, so it must also end inside the header.
    if (offset < 1 || offset > kSize - 1 || offset + 4 > kSize)
        RaiseUdbError(ec::InternalError, "TGlobalHdr", "TGlobalHdr.GetItem",
                      "DB Header. Item offset is out of range");
}

int32_t TGlobalHdr::GetItem(uint32_t offset) const {
    CheckOffset(offset);
    return GetI32(FBuffer, offset);
}

void TGlobalHdr::SetItem(uint32_t offset, int32_t value) {
    CheckOffset(offset);
    if (GetI32(FBuffer, offset) == value)
        return;
    PutI32(FBuffer, offset, value);
    FDirty = true;
}

void TGlobalHdr::Load(std::span<const uint8_t, kSize> bytes) {
    std::copy(bytes.begin(), bytes.end(), FBuffer.begin());
    FDirty = false;
}

} // namespace udb
