#include "DaylightSettings.h"

#include "Settings.h"
#include "TimeCalc.h"

namespace skylore {

void ApplyDaylightSettings(TTimeCalc& calc, const TSettings& settings) {
    calc.SetDayStartsBeforeSR(settings.DayMinutesBeforeSunrise);
    calc.SetDayEndsAfterSS(settings.DayMinutesAfterSunset);
    calc.SetNightDefinition(settings.NightDefinition == 1 ? TNightDefinition::CivilTwilight
                                                           : TNightDefinition::Offset);
}

} // namespace skylore
