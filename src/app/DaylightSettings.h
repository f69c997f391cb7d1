// The calculator's daylight window from the preferences.
#pragma once

namespace skylore {

class TTimeCalc;
struct TSettings;

// The minutes of daylight before sunrise and after sunset, and the night
// definition (sunrise and sunset with those minutes, or civil twilight).
void ApplyDaylightSettings(TTimeCalc& calc, const TSettings& settings);

} // namespace skylore
