#include "TextHelpers.h"

namespace skylore {

std::string FormatByteSize(std::int64_t n) {
    constexpr std::int64_t kKilo = 1024;
    constexpr std::int64_t kMega = 1024 * 1024;
    constexpr std::int64_t kGiga = 1024 * 1024 * 1024;
    if (n < kKilo)
        return std::to_string(n) + " bytes";
    if (n < kMega)
        return std::to_string(n / kKilo) + "Kb";
    if (n < kGiga)
        return std::to_string(n / kMega) + "Mb";
    return std::to_string(n) + " Bytes";
}

std::string TextBeforeFirstDot(std::string_view name) {
    const auto dot = name.find('.');
    if (dot == std::string_view::npos)
        return {};
    return std::string(name.substr(0, dot));
}

std::string EnsureTrailingSlash(std::string_view text) {
    std::string result(text);
    if (result.empty() || result.back() != '/')
        result.push_back('/');
    return result;
}

std::string ExtractField(std::string_view text, char separator, int n) {
    if (n < 1)
        return {};
    std::size_t start = 0;
    for (int field = 1; field < n; ++field) {
        const auto next = text.find(separator, start);
        if (next == std::string_view::npos)
            return {};
        start = next + 1;
    }
    const auto end = text.find(separator, start);
    return std::string(
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

std::string ReadStreamLine(std::string_view data, std::size_t& position) {
    if (position >= data.size()) {
        position = data.size();
        return {};
    }
    const auto lineFeed = data.find('\n', position);
    if (lineFeed == std::string_view::npos) {
        position = data.size();
        return {};
    }
    std::string_view line = data.substr(position, lineFeed - position);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    position = lineFeed + 1;
    return std::string(line);
}

std::string ScrambleText(std::string_view text) {
    std::uint32_t seed = 73026;
    std::string result(text);
    for (char& c : result) {
        seed = seed * 134775813u + 1u;
        c = static_cast<char>(static_cast<unsigned char>(c) ^ static_cast<unsigned char>(seed >> 24));
    }
    return result;
}

std::string DescrambleText(std::string_view text) {
    return ScrambleText(text);
}

} // namespace skylore
