// skylore-cli delete-all: every flight and its attachments, after a typed
// confirmation (or --yes) and a safety copy.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace skylore::cli {

int RunDeleteAll(const std::vector<std::string>& args, std::ostream& out);

} // namespace skylore::cli
