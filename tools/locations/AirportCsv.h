// Reading data/airports.csv, the airport list the build turns into the
// airport file LOCATIONS.UDB.
#pragma once

#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace skylore::locations {

class EAirportCsvError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One airport as the airport file stores it: text as Windows-1252 bytes,
// the name cut to the column's 38 characters, positions in radians (none
// when the list gives none).
struct TAirportRow {
    std::string Icao, Iata, Name, Country;
    std::optional<double> LatitudeRad, LongitudeRad;
};

// Splits one CSV line (comma-separated, fields optionally in double quotes
// with "" for a quote inside them).
std::vector<std::string> SplitCsvLine(const std::string& line);

// Reads the whole list. The first line must be the header
// "ICAO,IATA,NAME,CTRY,LAT_DEG,LON_DEG"; a malformed line is an error naming
// its line number.
std::vector<TAirportRow> ReadAirportCsv(std::istream& in);

} // namespace skylore::locations
