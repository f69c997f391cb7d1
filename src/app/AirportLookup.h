// Finding an airport in the airport file's table Locations from what the
// user typed: 3 characters are an IATA code, 4 an ICAO code, anything else
// the beginning of a name. Codes and names match without regard to case.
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
    // airport. Not found while the airport file is closed.
    bool LocateAirport(const QString& text);
    bool LocateAirportIATA(const QString& code);
    bool LocateAirportICAO(const QString& code);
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
