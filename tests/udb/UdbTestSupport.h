// Shared helpers of the engine tests: a temporary folder, raw file access for
// building damaged fixtures, and an assertion for engine errors.
#pragma once

#include "udbErrors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace udbtest {

// Owns a uniquely named folder under the system temp directory for one test and deletes it with
// all its contents on destruction.
class TTempDir {
public:
    TTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "udbtest-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX inside the buffer itself, so pattern then holds the
        // real folder name.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        FPath = pattern;
    }
    ~TTempDir() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(FPath, ec);
    }
    std::string File(const std::string& name) const { return (FPath / name).string(); }
    const std::filesystem::path& Path() const { return FPath; }

private:
    std::filesystem::path FPath;
};

// A file that cannot be opened yields an empty vector rather than an error.
inline std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Creates or truncates the file, so it ends up holding exactly these bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Overwrites bytes of a file in place.
inline void Patch(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes) {
    // Opening for both reading and writing keeps the existing contents instead of truncating, and
    // the file must already exist.
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Lowest byte first: 0x12345678 gives 78 56 34 12.
inline std::vector<uint8_t> LE32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

inline std::vector<uint8_t> LE16(uint16_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}

inline uint32_t ReadLE32(const std::vector<uint8_t>& b, size_t off) {
    // The top byte is widened to uint32_t before shifting, because a byte of 0x80 or more shifted
    // 24 places as int would overflow; off + 3 must lie inside b, since [] checks nothing.
    return b[off] | (b[off + 1] << 8) | (b[off + 2] << 16) | (static_cast<uint32_t>(b[off + 3]) << 24);
}

inline uint16_t ReadLE16(const std::vector<uint8_t>& b, size_t off) {
    // Bytes 0x34, 0x12 read back as 0x1234.
    return static_cast<uint16_t>(b[off] | (b[off + 1] << 8));
}

} // namespace udbtest

// Runs the statement and checks that it raises an engine error with the code
// (and, when not empty, the custom message).
#define EXPECT_UDB_ERROR(statement, code, message)                                                           \
    do {                                                                                                     \
        try {                                                                                                \
            statement;                                                                                       \
            ADD_FAILURE() << "expected engine error " << (code);                                             \
        } catch (const udb::EUdbDatabaseError& e) {                                                          \
            EXPECT_EQ(e.ErrorCode(), (code)) << e.what();                                                    \
            if (std::string(message).size() > 0) {                                                           \
                EXPECT_EQ(e.CustomMessage(), std::string(message)) << e.what();                              \
            }                                                                                                \
        }                                                                                                    \
    } while (0)
