// Finding an airport in the airport file's table Locations from what the
// user typed: 3 characters are an IATA code, 4 an ICAO code, anything else
// the beginning of a name. Codes match exactly without regard to case; names
// match without regard to case and accents, in the file's Windows-1252.
#pragma once

#include <QString>

#include <optional>

namespace udb {
class TUdbTable;
}

namespace skylore {

// The airport at the table's current record.
struct TAirport {
    QString ICAO, IATA, NAME, CTRY;
    std::optional<double> WGS_DLAT, WGS_DLON; // radians; none when unknown
};

class TAirportLookup {
public:
    // `locations` is the data module's Locations table; `open` tells whether
    // the airport file is open (LocationsOpen).
    TAirportLookup(udb::TUdbTable& locations, const bool& open) : table_(locations), open_(open) {}

    // Looks the text up by its length; when found the table stands on the
    // airport, and the table's current index is the one it had. Not found
    // while the airport file is closed. A 3- or 4-character text that is not
    // made of ASCII letters and digits ("Zür") is tried as a name when no
    // code matches it.
    bool LocateAirport(const QString& text);
    bool LocateAirportIATA(const QString& code);
    bool LocateAirportICAO(const QString& code);
    // The airport whose name begins with the text, ignoring case and
    // accents: of several, the one with the lowest ICAO code, an airport
    // without ICAO code only when none of them has one. Not found for an
    // empty text or one with a character Windows-1252 cannot hold.
    bool LocateAirportName(const QString& name);

    TAirport CurrentAirport() const;
    // NAME, NAME + " (" + IATA + ")", IATA alone, or empty.
    QString AirportDescription() const;

private:
    bool LocateByCode(const char* indexName, const QString& code);

    udb::TUdbTable& table_;
    const bool& open_;
};

} // namespace skylore
