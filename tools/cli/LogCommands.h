// skylore-cli new-log, info, airport, distance, aircraft, pilots and export: the
// flight-log file and the airport file through the same code the program uses.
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

// upgrade LOG [--locations F] [--password-file F]: converts an older log to
// the current version on a verified copy, keeping the original beside it.
int RunUpgrade(const std::vector<std::string>& args, std::ostream& out);
// password LOG --set|--clear [--encrypt] [--password-file F]
// [--new-password-file F]: sets, changes or removes the log's password.
int RunPassword(const std::vector<std::string>& args, std::ostream& out);

// airport [--locations PATH] CODE|NAME: looks an airport up as the program
// does (3 characters IATA, 4 ICAO, otherwise the beginning of a name) in the
// airport file of the configured database folder or the one given.
int RunAirport(const std::vector<std::string>& args, std::ostream& out);

// distance [--locations PATH] FROM TO: the great-circle distance between two
// airports looked up as airport does, as "km: K" (one decimal) and "nm: N"
// (whole nautical miles as a flight's distance has them).
int RunDistance(const std::vector<std::string>& args, std::ostream& out);

// aircraft LOG [--json]: registration, ICAO type, category and visibility of
// every aircraft, in registration order. pilots LOG [--json]: name, P1 and P2
// marks and visibility of every pilot, in name order. Text output is a header
// line and one tab-separated line per row; --json gives one JSON array. The
// log is opened read-only; a password-protected log is refused.
int RunAircraft(const std::vector<std::string>& args, std::ostream& out);
int RunPilots(const std::vector<std::string>& args, std::ostream& out);

// export LOG --xlsx FILE | --csv FILE | --html FILE [--from D] [--to D]: the
// flights in the grid's built-in layout (its visible columns in their order,
// its captions as the header, its sorting), limited to the dates from and to
// (both included), written as File - Export writes them.
// export LOG --plist FILE [--from D] [--to D] [--locations F]: the whole log
// in the companion format, the flights limited alike with their airports and
// attachments; the airport file is needed.
// Both print "exported N flights to FILE". The log is opened read-only; a
// protected log needs its password (--password-file); a failed export leaves
// no file and an existing FILE as it was.
int RunExport(const std::vector<std::string>& args, std::ostream& out);

} // namespace skylore::cli
