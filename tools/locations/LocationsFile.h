// Writing the airport file LOCATIONS.UDB from a list of airports.
#pragma once

#include "AirportCsv.h"

#include <string>
#include <vector>

namespace skylore::locations {

// Creates a new airport file at `path` holding the table Locations with the
// rows in the given order. An existing file is never replaced.
void WriteLocationsFile(const std::string& path, const std::vector<TAirportRow>& rows);

} // namespace skylore::locations
