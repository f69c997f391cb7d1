// Replays the seed inputs of the fuzz targets and every input that once made
// a target fail, so that a fixed fault stays fixed. Passing means returning
// normally (the sanitizer build also checks memory and behaviour).
#include "FuzzTargets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<std::filesystem::path> Inputs(const std::string& target) {
    std::vector<std::filesystem::path> files;
    for (const char* kind : {"seeds", "regressions"}) {
        const std::filesystem::path folder = std::filesystem::path(SKYLORE_FUZZ_DIR) / kind / target;
        if (!std::filesystem::exists(folder))
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                files.push_back(entry.path());
    }
    return files;
}

std::vector<uint8_t> Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

TEST(FuzzRegressions, DatabaseFiles) {
    const auto files = Inputs("udb-file");
    EXPECT_FALSE(files.empty());
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        const auto bytes = Bytes(file);
        EXPECT_EQ(skylore::fuzz::FuzzUdbFile(bytes.data(), bytes.size()), 0);
    }
}

TEST(FuzzRegressions, Expressions) {
    const auto files = Inputs("expression");
    EXPECT_FALSE(files.empty());
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        const auto bytes = Bytes(file);
        EXPECT_EQ(skylore::fuzz::FuzzExpression(bytes.data(), bytes.size()), 0);
    }
}
