// Great-circle distance and the distance rule of a flight.
#pragma once

#include <optional>

namespace skylore {

// Great-circle distance in kilometres between two positions in radians,
// on a sphere of radius 6371 km (haversine form).
double GreatCircleKm(double lat1, double lon1, double lat2, double lon2);

// Kilometres as whole nautical miles: round(km / 1.852), halves to even.
int KmToNauticalMiles(double km);

// One end of a flight as the lookup found it: a position is known only when
// the airport was found and both its coordinates are present.
struct FlightEnd {
    std::optional<double> lat, lon;
    bool Known() const { return lat.has_value() && lon.has_value(); }
};

// Whole nautical miles for a flight's GC_Dist_NM: the great-circle distance
// when both ends have distinct known positions; otherwise an estimate from
// the block time and the aircraft type's cruise speed when both are above 0;
// otherwise the present value is kept.
int FlightDistanceNM(const FlightEnd& departure, const FlightEnd& destination, double cruiseSpeedKnots,
                     double duration, int presentValue);

} // namespace skylore
