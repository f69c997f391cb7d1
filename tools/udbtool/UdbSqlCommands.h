// udb exec: runs SQL statements on a database file.
#pragma once

#include "UdbCommands.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace udbtool {

// udb exec FILE [--transaction] [--password-file F] ["SQL; SQL; ..."]
// Without the SQL argument the statements are read from `in`. Prints the
// rows each INSERT, UPDATE or DELETE affected; stops at the first failing
// statement with its message and position (exit code 1). With --transaction
// every statement runs in one transaction: all or nothing.
int RunExec(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
            const TPasswordSource& askPassword);

} // namespace udbtool
