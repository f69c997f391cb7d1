#include "AviationMath.h"

#include <cmath>

namespace skylore {

double GreatCircleKm(double lat1, double lon1, double lat2, double lon2) {
    const double sLat = std::sin((lat2 - lat1) / 2);
    const double sLon = std::sin((lon2 - lon1) / 2);
    const double h = sLat * sLat + std::cos(lat1) * std::cos(lat2) * sLon * sLon;
    return 12742.0 * std::asin(std::sqrt(h));
}

int KmToNauticalMiles(double km) {
    return static_cast<int>(std::nearbyint(km / 1.852)); // halves to even
}

int FlightDistanceNM(const FlightEnd& departure, const FlightEnd& destination, double cruiseSpeedKnots,
                     double duration, int presentValue) {
    if (departure.Known() && destination.Known() &&
        (*departure.lat != *destination.lat || *departure.lon != *destination.lon)) {
        return KmToNauticalMiles(
            GreatCircleKm(*departure.lat, *departure.lon, *destination.lat, *destination.lon));
    }
    if (cruiseSpeedKnots > 0 && duration != 0)
        return static_cast<int>(std::nearbyint(duration * cruiseSpeedKnots));
    return presentValue;
}

} // namespace skylore
