// The rules of the airport search dialog and the airports editor, apart
// from their windows.
#pragma once

#include <QString>

#include <optional>

namespace skylore {

class TAirportLookup;
class TTimeCalc;

// What "&Ok" of the search dialog found: nothing means found (the airport
// table stands on it); otherwise the message and the field to return to.
struct TSearchProblem {
    QString Message;
    bool FocusName = false;
};
std::optional<TSearchProblem> SearchLocation(TAirportLookup& lookup, const QString& code, const QString& name);

// The daylight display of the airports editor: "N/A" without a position,
// "Never" when the sun does not rise or does not set that day, otherwise
// sunrise and sunset in UTC as "hh:nn".
// Under civil twilight also the beginning and end of civil twilight the same
// way ("Never" when twilight never begins or never ends); empty otherwise.
struct TDaylightTexts {
    QString Sunrise;
    QString Sunset;
    QString CivilDawn;
    QString CivilDusk;
};
TDaylightTexts DaylightTexts(TTimeCalc& calc, std::optional<double> lat, std::optional<double> lon,
                             double date);

} // namespace skylore
