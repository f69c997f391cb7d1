// skylore-cli import LOG FILE (--setup SETUP.json | --preset NAME)
//     [--skipped OUT] [--locations F] [--password-file F]
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace skylore::cli {

// Imports the flights of FILE into LOG as the import window does, with the
// choices of a setup file or a built-in preset; editors are answered
// Cancel. Prints "line N: PROBLEM" for each skipped line and then
// "imported N, skipped M"; notes and refused setups go to `err`. Returns 0
// after a run (also a cancelled one), 2 for a refused setup or failed
// checks; throws UsageError for bad arguments and std::runtime_error for a
// failure (the log then unchanged).
int RunImport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace skylore::cli
