// skylore-cli calc: one flight through the day/night calculator, as JSON.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace skylore::cli {

// Runs the subcommand; returns the exit status. Usage errors throw UsageError.
int RunCalc(const std::vector<std::string>& args, std::ostream& out);

} // namespace skylore::cli
