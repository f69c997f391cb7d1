#include "Coordinates.h"

#include <cmath>
#include <numbers>

namespace skylore {

TDegreesMinutes ToDegreesMinutes(double radians) {
    TDegreesMinutes out;
    if (!std::isfinite(radians))
        return out;
    const double degrees = radians * 180.0 / std::numbers::pi;
    const double a = std::fabs(degrees);
    out.Degrees = static_cast<int>(std::trunc(a));
    out.Minutes = static_cast<int>(std::round((a - out.Degrees) * 60.0));
    if (out.Minutes >= 60) {
        ++out.Degrees;
        out.Minutes -= 60;
    }
    out.Negative = degrees < 0;
    return out;
}

double FromDegreesMinutes(const TDegreesMinutes& value) {
    const double degrees = value.Degrees + value.Minutes / 60.0;
    return (value.Negative ? -degrees : degrees) * std::numbers::pi / 180.0;
}

} // namespace skylore
