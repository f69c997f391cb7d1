// Little-endian reading and writing of the integers and doubles stored in
// database files. Every on-disk structure goes through these helpers, so the
// byte order never depends on the host.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace udb {

inline uint16_t GetU16(std::span<const uint8_t> buf, size_t off) {
    return static_cast<uint16_t>(buf[off] | (buf[off + 1] << 8));
}

inline uint32_t GetU32(std::span<const uint8_t> buf, size_t off) {
    return static_cast<uint32_t>(buf[off]) | (static_cast<uint32_t>(buf[off + 1]) << 8) |
           (static_cast<uint32_t>(buf[off + 2]) << 16) | (static_cast<uint32_t>(buf[off + 3]) << 24);
}

inline int16_t GetI16(std::span<const uint8_t> buf, size_t off) {
    return static_cast<int16_t>(GetU16(buf, off));
}

inline int32_t GetI32(std::span<const uint8_t> buf, size_t off) {
    return static_cast<int32_t>(GetU32(buf, off));
}

inline uint64_t GetU64(std::span<const uint8_t> buf, size_t off) {
    return static_cast<uint64_t>(GetU32(buf, off)) | (static_cast<uint64_t>(GetU32(buf, off + 4)) << 32);
}

inline double GetF64(std::span<const uint8_t> buf, size_t off) {
    return std::bit_cast<double>(GetU64(buf, off));
}

inline void PutU16(std::span<uint8_t> buf, size_t off, uint16_t v) {
    buf[off] = static_cast<uint8_t>(v);
    buf[off + 1] = static_cast<uint8_t>(v >> 8);
}

inline void PutU32(std::span<uint8_t> buf, size_t off, uint32_t v) {
    buf[off] = static_cast<uint8_t>(v);
    buf[off + 1] = static_cast<uint8_t>(v >> 8);
    buf[off + 2] = static_cast<uint8_t>(v >> 16);
    buf[off + 3] = static_cast<uint8_t>(v >> 24);
}

inline void PutI16(std::span<uint8_t> buf, size_t off, int16_t v) {
    PutU16(buf, off, static_cast<uint16_t>(v));
}

inline void PutI32(std::span<uint8_t> buf, size_t off, int32_t v) {
    PutU32(buf, off, static_cast<uint32_t>(v));
}

inline void PutU64(std::span<uint8_t> buf, size_t off, uint64_t v) {
    PutU32(buf, off, static_cast<uint32_t>(v));
    PutU32(buf, off + 4, static_cast<uint32_t>(v >> 32));
}

inline void PutF64(std::span<uint8_t> buf, size_t off, double v) {
    PutU64(buf, off, std::bit_cast<uint64_t>(v));
}

} // namespace udb
