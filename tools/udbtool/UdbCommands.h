// The subcommands of the `udb` tool, callable in-process (the program's main
// and the tests): info, tables, schema, dump, import, create, check.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace udbtool {

// Asked for the password of a protected file; nullopt when there is none to
// give (the command then fails).
using TPasswordSource = std::function<std::optional<std::string>(const std::string& path)>;

// Runs one command line (without the program name). Returns the exit code:
// 0 success, 1 failure (one line on err), 2 usage errors and files that
// cannot be opened at all.
int RunUdb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const TPasswordSource& askPassword);

// The usage text.
std::string UdbUsage();

} // namespace udbtool
