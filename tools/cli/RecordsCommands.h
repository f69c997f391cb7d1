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

// sims LOG [--json] [--password-file FILE]: the simulator sessions as
// trainee and as trainer, in the grids' order (date ascending, no date
// first, then start time, then id). Text: a heading and one tab-separated
// line per session for each list; --json {"trainee": [...], "trainer": [...]}.
int RunSims(const std::vector<std::string>& args, std::ostream& out);

} // namespace skylore::cli
