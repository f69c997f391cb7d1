// The fixed areas at the start of a database file: the database header, the
// security header and the global header, with their encoders, decoders and
// checks.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace udb {

// Where the first pages put things (file offsets in bytes).
namespace layout {
constexpr uint32_t kDefaultPageSize = 4096;
constexpr uint32_t kMinPageSize = 128;
constexpr uint32_t kMaxPageSize = 32768; // free-entry links in a map page are 15 bits
constexpr uint64_t kDatabaseHeaderOffset = 0;
constexpr uint64_t kSecurityHeaderOffset = 768;
constexpr uint64_t kGlobalHeaderOffset = 1024;
constexpr uint32_t kGlobalHeaderSize = 128;
constexpr uint64_t kSystemTableMapOffset = 4096;
constexpr uint64_t kUserTableMapOffset = 12288;
constexpr uint32_t kTableMapSize = 8192;
constexpr uint32_t kInitialPageCount = 6; // pages 0..4 fixed, page 5 the first map page
constexpr uint32_t kFirstMapPageNo = 5;
} // namespace layout

// Item offsets of the global header.
namespace gh {
constexpr uint32_t FirstFreeMapPage = 16; // first map page with free entries, 0 when none is known
constexpr uint32_t FirstMapPage = 20;     // head of the map chain
constexpr uint32_t MapPageCount = 24;
constexpr uint32_t UserHeaderFreeRun = 28;   // FreeRun head of the user table-header store
constexpr uint32_t SystemHeaderFreeRun = 32; // FreeRun head of the system table-header store
constexpr uint32_t IndexFreeRun = 36;        // FreeRun head of the index-node store
} // namespace gh

struct TVersionNumbers {
    int Major = 0;
    int Minor = 0;
    int DiskFormat = 0;
};

// "1.50.03" gives 1, 50 and 3; missing or non-numeric parts count as 0.
TVersionNumbers SplitVersion(std::u16string_view version);

constexpr std::u16string_view kEngineVersion = u"1.50.03";
constexpr int kHighestDiskFormat = 3;

// The database header: 254 bytes at offset 0.
struct TDatabaseHeader {
    static constexpr size_t kSize = 254;

    int16_t Marker = 1;
    std::u16string DatabaseName;  // at most 29 units are stored
    std::u16string OsDescription; // at most 29 units
    double CreationDate = 0.0;    // days since 30 December 1899
    std::u16string UserName;      // at most 29 units
    int32_t Reserved = 0;
    int32_t SortOrder = 0;                  // 0 soANSI, 1 soASCII
    std::u16string Version{kEngineVersion}; // at most 19 units
    int32_t ProtectionLevel = 0;            // 0 none, 1 password, 2 password with strong encryption
    uint32_t Checksum = 0;                  // as read; Encode computes it

    // The header bytes with their checksum.
    std::array<uint8_t, kSize> Encode() const;
    // The fields as stored, without any check.
    static TDatabaseHeader Decode(std::span<const uint8_t, kSize> bytes);

    // CRC-32 over the bytes 0..255 followed by the header with its checksum
    // field taken as zero.
    static uint32_t ComputeChecksum(std::span<const uint8_t, kSize> bytes);

    // Raises 8961 for a bad marker or checksum, 12041 for a disk format newer
    // than this engine's.
    static TDatabaseHeader DecodeChecked(std::span<const uint8_t, kSize> bytes, std::string_view context);
};

// The security header: 40 bytes at offset 768, only in a password-protected
// database.
struct TSecurityHeader {
    static constexpr size_t kSize = 40;

    int32_t Size = static_cast<int32_t>(kSize);
    double WrittenAt = 0.0;
    int16_t Field12 = 1;
    int16_t Field14 = 1;
    std::array<uint8_t, 20> PasswordDigest{};
    uint32_t Checksum = 0; // as read; Encode computes it

    std::array<uint8_t, kSize> Encode() const;
    static TSecurityHeader Decode(std::span<const uint8_t, kSize> bytes);
    static uint32_t ComputeChecksum(std::span<const uint8_t, kSize> bytes);

    // Raises 8451 "The Security Header CRC is incorrect" for a damaged header
    // and 8451 "The MasterKey is incorrect" when the password's digest differs.
    static TSecurityHeader DecodeChecked(std::span<const uint8_t, kSize> bytes,
                                         std::span<const uint8_t> password);
};

// The global header: 128 bytes at offset 1024, read and written as i32 items
// addressed by byte offset.
class TGlobalHdr {
public:
    static constexpr uint32_t kSize = layout::kGlobalHeaderSize;

    int32_t GetItem(uint32_t offset) const;
    // Marks the header dirty only when the value changes.
    void SetItem(uint32_t offset, int32_t value);

    void Load(std::span<const uint8_t, kSize> bytes);
    std::span<const uint8_t, kSize> Bytes() const { return FBuffer; }
    bool Dirty() const { return FDirty; }
    void ClearDirty() { FDirty = false; }

private:
    static void CheckOffset(uint32_t offset);

    std::array<uint8_t, kSize> FBuffer{};
    bool FDirty = false;
};

} // namespace udb
