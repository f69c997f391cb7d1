#include "udbLogger.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <fstream>

#include <unistd.h>

namespace udb {

std::string CurrentDateTimeText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return buf;
}

TDBLogger::TDBLogger() : FClock(CurrentDateTimeText) {}

TDBLogger& TDBLogger::Instance() {
    static TDBLogger logger;
    return logger;
}

void TDBLogger::AddFormattedLocked(std::string line) {
    if (FMaxLines > 0 && FLines.size() > static_cast<size_t>(FMaxLines))
        FLines.erase(FLines.begin());
    FLines.push_back(std::move(line));
}

void TDBLogger::AddLine(std::string_view name, std::string_view message) {
    try {
        std::lock_guard lock(FMutex);
        std::string when = FClock ? FClock() : std::string();
        std::string nameText(name);
        std::string text(message);
        int n = std::snprintf(nullptr, 0, "%10s; %30s : %s", when.c_str(), nameText.c_str(), text.c_str());
        std::string line(static_cast<size_t>(n > 0 ? n : 0), '\0');
        std::snprintf(line.data(), line.size() + 1, "%10s; %30s : %s", when.c_str(), nameText.c_str(),
                      text.c_str());
        AddFormattedLocked(std::move(line));
    } catch (...) {
        // The log must never be the reason an operation fails.
    }
}

void TDBLogger::AddRawLine(std::string_view line) {
    try {
        std::lock_guard lock(FMutex);
        FLines.emplace_back(line);
    } catch (...) {
    }
}

namespace {

long long ParseCounter(const std::string& text) {
    long long value = 0;
    auto [ptr, err] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (err != std::errc() || ptr != text.data() + text.size())
        return 0;
    return value;
}

} // namespace

void TDBLogger::AddToCounter(std::string_view name, long long amount) {
    std::lock_guard lock(FMutex);
    for (auto& [counterName, value] : FCounters) {
        if (counterName == name) {
            value = std::to_string(ParseCounter(value) + amount);
            return;
        }
    }
    FCounters.emplace_back(std::string(name), std::to_string(amount));
}

long long TDBLogger::Counter(std::string_view name) const {
    std::lock_guard lock(FMutex);
    for (const auto& [counterName, value] : FCounters)
        if (counterName == name)
            return ParseCounter(value);
    return 0;
}

void TDBLogger::Save(const std::string& path) {
    std::vector<std::string> lines = Lines();
    std::string error;
    // Written beside the target and renamed over it, so a failed save never
    // leaves half a log behind.
    std::string temp = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (out) {
            for (const auto& line : lines)
                out << line << '\n';
            out.flush();
        }
        if (!out)
            error = "the file could not be written";
    }
    if (error.empty() && std::rename(temp.c_str(), path.c_str()) != 0)
        error = "the file could not be replaced";
    if (!error.empty()) {
        std::remove(temp.c_str());
        AddLine("Logger", "Unable to save log file to: " + path + ". Exception: " + error);
    }
}

int TDBLogger::MaxLines() const {
    std::lock_guard lock(FMutex);
    return FMaxLines;
}

void TDBLogger::SetMaxLines(int n) {
    std::lock_guard lock(FMutex);
    FMaxLines = n;
    if (n > 0 && FLines.size() > static_cast<size_t>(n))
        FLines.erase(FLines.begin(), FLines.begin() + static_cast<std::ptrdiff_t>(FLines.size() - (n - 1)));
}

std::vector<std::string> TDBLogger::Lines() const {
    std::lock_guard lock(FMutex);
    return FLines;
}

void TDBLogger::Clear() {
    std::lock_guard lock(FMutex);
    FLines.clear();
    FCounters.clear();
}

void TDBLogger::SetClock(std::function<std::string()> clock) {
    std::lock_guard lock(FMutex);
    FClock = std::move(clock);
}

} // namespace udb
