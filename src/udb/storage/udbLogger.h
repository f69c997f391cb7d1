// The engine's process-wide diagnostic log: a bounded list of lines and a set
// of named counters, saved as a text file on request.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace udb {

class TDBLogger {
public:
    static constexpr int kDefaultMaxLines = 500;

    // The one instance of the process.
    static TDBLogger& Instance();

    // Appends "<date time>; <name> : <message>". When MaxLines is above 0 and
    // more than MaxLines lines are held, the oldest one goes first, so the log
    // never holds more than MaxLines + 1 lines. Never throws.
    void AddLine(std::string_view name, std::string_view message);

    // Appends a line as it is, without the date and name columns and without
    // applying MaxLines. Never throws.
    void AddRawLine(std::string_view line);

    // Adds the amount to a named counter (a missing or non-numeric counter
    // counts as 0).
    void AddToCounter(std::string_view name, long long amount);
    long long Counter(std::string_view name) const;

    // Writes the lines to a text file. A failure is not raised; it is logged
    // under the name "Logger".
    void Save(const std::string& path);

    int MaxLines() const;
    // Setting n > 0 while more than n lines are held drops the oldest lines
    // until n - 1 remain.
    void SetMaxLines(int n);

    std::vector<std::string> Lines() const;
    void Clear();

    // The date-time text of a line; replaceable so that tests get fixed lines.
    void SetClock(std::function<std::string()> clock);

private:
    TDBLogger();

    void AddFormattedLocked(std::string line);

    mutable std::mutex FMutex;
    std::vector<std::string> FLines;
    std::vector<std::pair<std::string, std::string>> FCounters;
    int FMaxLines = kDefaultMaxLines;
    std::function<std::string()> FClock;
};

// The current local date and time as "yyyy-mm-dd hh:nn:ss".
std::string CurrentDateTimeText();

} // namespace udb
