// skylore-cli new-log, info and airport: the flight-log file and the airport
// file through the same code the program uses.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace skylore::cli {

// new-log PATH: creates an empty flight log of the current version; an
// existing file is never overwritten.
int RunNewLog(const std::vector<std::string>& args, std::ostream& out);

// info LOG: schema version, whether a password is set, and the row count of
// every table. The file is opened read-only.
int RunInfo(const std::vector<std::string>& args, std::ostream& out);

// airport [--locations PATH] CODE|NAME: looks an airport up as the program
// does (3 characters IATA, 4 ICAO, otherwise the beginning of a name) in the
// airport file of the configured database folder or the one given.
int RunAirport(const std::vector<std::string>& args, std::ostream& out);

} // namespace skylore::cli
