// What the engine records about the machine and the user.
#pragma once

#include <string>

namespace udb {

// The host name ("computer name" of a lock-file slot).
std::string ComputerName();
// The login name of the user running the process.
std::string LoginUserName();
// The operating-system text stored in a new database header: "XX: " (not a
// Windows system) followed by " %d.%d.%d.%d " of platform id, major, minor and
// build number, and a blank; "unknown" when the version cannot be read.
std::string OperatingSystemDescription();
// Now as days since 30 December 1899, local time.
double NowAsDateTime();

} // namespace udb
