// The password of a protected flight log on the command line: the first
// line of --password-file (line end removed), else asked on the terminal
// with echo off. Never taken from the command line itself.
#pragma once

#include <QString>

#include <optional>
#include <string>

namespace udb {
class TUdbTable;
}

namespace skylore::cli {

class TLogPasswordOption {
public:
    explicit TLogPasswordOption(std::optional<std::string> file) : file_(std::move(file)) {}
    ~TLogPasswordOption() { Forget(); }

    // The password for the log at `logPath`; std::runtime_error when there is
    // neither a file nor a terminal to ask on.
    QString Get(const QString& logPath, const char* question = nullptr);
    // Lets the log's System table check the gate: nothing when the log has
    // no password; std::runtime_error with the prompt's message when the
    // password is wrong or the stored one damaged.
    void Pass(const QString& logPath, udb::TUdbTable& system);
    void Forget() {
        known_.fill(QLatin1Char(' '));
        known_.clear();
        have_ = false;
    }

private:
    std::optional<std::string> file_;
    QString known_;
    bool have_ = false;
};

// The first line of a file, without its line end.
QString PasswordFromFile(const std::string& path, const char* option);
// Asks on the terminal with echo off; nothing when the input is not a
// terminal.
std::optional<QString> PasswordFromTerminal(const std::string& question);

} // namespace skylore::cli
