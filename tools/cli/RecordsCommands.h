// skylore-cli reminders: what is due on a day, from a log opened read-only.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace skylore::cli {

// reminders LOG [--at YYYY-MM-DD] [--json] [--password-file FILE]: every
// reminder row, every session with "expires on" ticked and the currency
// entries of all four rules on the day (today without --at). Text: one
// tab-separated line per entry: state, due or "-", "silenced" or "-",
// description. --json: {"at": ..., "reminders": [...]}.
int RunReminders(const std::vector<std::string>& args, std::ostream& out);

} // namespace skylore::cli
