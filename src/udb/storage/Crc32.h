// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320, initial value all
// ones, final complement), used for the checksums of the file headers.
#pragma once

#include <cstdint>
#include <span>

namespace udb {

// Continues a running CRC. Start with Crc32Init() and finish with Crc32Final().
uint32_t Crc32Update(uint32_t crc, std::span<const uint8_t> data);
constexpr uint32_t Crc32Init() {
    return 0xFFFFFFFFu;
}
constexpr uint32_t Crc32Final(uint32_t crc) {
    return ~crc;
}

// The complete CRC-32 of one buffer.
uint32_t Crc32(std::span<const uint8_t> data);

} // namespace udb
