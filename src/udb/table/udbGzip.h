// gzip streams (RFC 1952) through zlib, as blob and memo values are stored.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace udb {

// Compresses at level 9 into a gzip stream.
std::vector<uint8_t> GzipCompress(std::span<const uint8_t> data);

// Expands a gzip stream; a damaged or truncated stream is 8451.
std::vector<uint8_t> GzipDecompress(std::span<const uint8_t> stream);

} // namespace udb
