// What the exec, repair and copy commands share: their small option parser,
// the password of a protected file and the error line.
#pragma once

#include "UdbCommands.h"

#include <exception>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace udb {
class TUdbDataBase;
}

namespace udbtool {

class EToolUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TToolArgs {
    std::vector<std::string> Positional;
    std::map<std::string, std::string> Options; // flags hold "1"
};

// Parses the arguments after the command name: the flags given, "--password-file" with a value.
TToolArgs ParseToolArgs(const std::vector<std::string>& args, std::initializer_list<const char*> flags);

// Points the database at a file and lets it ask for a password when the file has one.
void PrepareDatabase(udb::TUdbDataBase& db, const std::string& path, const TToolArgs& args,
                     const TPasswordSource& ask);

// "Error text: message (error N)" on one line, in UTF-8.
std::string ToolErrorLine(const std::exception& e);

} // namespace udbtool
