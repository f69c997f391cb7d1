// udb repair and udb copy: rebuilding a database file and copying it.
#pragma once

#include "UdbCommands.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace udbtool {

// udb repair FILE [--password-file F]: rebuilds the file, keeping the ".udx"
// copy of the old one and writing the engine log "dblog.txt" beside it.
int RunRepair(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const TPasswordSource& askPassword);

// udb copy FILE DEST [--overwrite]
int RunCopy(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace udbtool
