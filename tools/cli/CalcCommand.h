// skylore-cli calc: one flight through the day/night calculator, as JSON.
#pragma once

#include "TimeCalc.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace skylore::cli {

// Runs the subcommand; returns the exit status. Usage errors throw UsageError.
int RunCalc(const std::vector<std::string>& args, std::ostream& out);

// "offset" or "civil", the values of --night.
TNightDefinition ParseNightDefinition(const std::string& text);

} // namespace skylore::cli
