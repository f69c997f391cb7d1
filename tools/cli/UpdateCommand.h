// skylore-cli check-update: which release is the latest, and its installer.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace skylore::cli {

// check-update [--url URL] [--download DIR]: prints "installed: V",
// "latest: V (released YYYY-MM-DD)" and "status: update-available|
// up-to-date|installed-newer"; with --download and an update available, the
// installer received into DIR and checked ("downloaded: PATH").
int RunCheckUpdate(const std::vector<std::string>& args, std::ostream& out);

} // namespace skylore::cli
