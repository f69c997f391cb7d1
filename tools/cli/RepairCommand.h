// skylore-cli repair: rebuilds a damaged flight log or any database file,
// keeping the file as it was beside it, and says what was lost.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace skylore::cli {

int RunRepair(const std::vector<std::string>& args, std::ostream& out);

} // namespace skylore::cli
