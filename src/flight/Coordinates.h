// A coordinate as the airports editor shows it: whole degrees, whole minutes
// and a hemisphere.
#pragma once

namespace skylore {

struct TDegreesMinutes {
    int Degrees = 0;
    int Minutes = 0;     // 0 to 59
    bool Negative = false; // South or West
    bool operator==(const TDegreesMinutes&) const = default;
};

// |coordinate| split into whole degrees and minutes rounded to the nearest
// whole minute; a coordinate less than half a minute below a whole degree
// shows as that degree and 0 minutes (51° 59.7' is 52° 00'). Radians in.
TDegreesMinutes ToDegreesMinutes(double radians);

// The coordinate in radians: degrees + minutes / 60, negative for South or West.
double FromDegreesMinutes(const TDegreesMinutes& value);

} // namespace skylore
