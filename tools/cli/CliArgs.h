// Parsing of "--flag value" / "--flag=value" command-line options for the
// command-line tools. A bad option is a UsageError whose text is the one
// line the tool prints before exiting with status 2.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace skylore::cli {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CliArgs {
public:
    // `known` lists the accepted flags that take a value and `switches` those
    // that take none (without "--"); anything else is an error.
    CliArgs(const std::vector<std::string>& args, const std::vector<std::string>& known,
            const std::vector<std::string>& switches = {});

    std::optional<std::string> Get(const std::string& flag) const;
    // Whether the flag (a switch or one with a value) was given.
    bool Has(const std::string& flag) const { return values_.count(flag) != 0; }
    std::string Required(const std::string& flag) const;
    const std::vector<std::string>& Positional() const { return positional_; }

private:
    std::map<std::string, std::string> values_;
    std::vector<std::string> positional_;
};

// Strict number parsing: the whole text must be the number.
int ParseInt(const std::string& text, const std::string& what);
double ParseDouble(const std::string& text, const std::string& what);

} // namespace skylore::cli
