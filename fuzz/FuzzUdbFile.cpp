#include "FuzzTargets.h"

#include "UdbCommands.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace skylore::fuzz {

namespace {

// A folder of this process for the file under test and its lock file.
const std::filesystem::path& WorkFolder() {
    static const std::filesystem::path folder = [] {
        auto p = std::filesystem::temp_directory_path() / ("skylore-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    return folder;
}

int Run(const std::vector<std::string>& args, std::string* out = nullptr) {
    std::ostringstream o, e;
    const int rc = udbtool::RunUdb(args, o, e, [](const std::string&) { return std::nullopt; });
    if (out)
        *out = o.str();
    return rc;
}

} // namespace

int FuzzUdbFile(const uint8_t* data, size_t size) {
    const std::filesystem::path file = WorkFolder() / "fuzz.udb";
    {
        std::ofstream f(file, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Run({"info", file.string()});
    Run({"check", file.string()});
    std::string tables;
    if (Run({"tables", file.string()}, &tables) == 0) {
        std::istringstream lines(tables);
        std::string table;
        int count = 0;
        while (std::getline(lines, table) && ++count <= 16) {
            Run({"schema", file.string(), table});
            Run({"dump", file.string(), table});
        }
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(WorkFolder(), ec))
        std::filesystem::remove(entry.path(), ec);
    return 0;
}

} // namespace skylore::fuzz
