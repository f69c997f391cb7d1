// skylore-cli add-flight, flights and recalc: entering a flight as the
// flight form does, listing the flights of a log, and recalculating their
// times, through the same code the program uses.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace skylore::cli {

// add-flight LOG --date YYYY-MM-DD --off HH:MM --on HH:MM --from CODE --to CODE
//   --aircraft REG [--type ICAO] [--capacity NAME] [--p1 NAME] [--p2 NAME]
//   [--category NAME] [--ifr TIME] [--day-takeoffs N] [--night-takeoffs N]
//   [--day-landings N] [--night-landings N] [--remarks TEXT]
//   [--allow-unknown-airport] [--locations F] [--password-file F]
// Adds one flight as the flight form adds a new flight filled in and saved
// with "&Ok", and prints it as one JSON object of the flights --json form. A
// refused flight leaves the log as it was.
int RunAddFlight(const std::vector<std::string>& args, std::ostream& out);

// flights LOG [--json|--csv] [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--password-file F]
// The flights dated within the inclusive range, by date, off-blocks and
// Flight_ID: every Flights column, then the names the ids refer to.
int RunFlights(const std::vector<std::string>& args, std::ostream& out);

// recalc LOG [--locations F] [--password-file F]
// "Recalculate Times" with the stored preferences; prints
// "<changed> of <total> flights changed".
int RunRecalc(const std::vector<std::string>& args, std::ostream& out);

} // namespace skylore::cli
