// A stored flight as skylore-cli writes it: every column of Flights under its
// schema name, then the names its ids refer to, each as a JSON value or as
// the text of a CSV field.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace udb {
class TUdbTable;
}

namespace skylore::cli {

// One value: null, or the JSON text of a number, a boolean or a string
// (strings are held unquoted and marked as strings).
struct TFlightValue {
    bool Null = true;
    bool IsString = false;
    std::string Text;
};

struct TFlightRow {
    std::vector<TFlightValue> Values; // in the order of TFlightRowReader::Keys
    double Date = 0, OffBlocks = 0;
    std::int32_t FlightId = 0;
};

class TFlightRowReader {
public:
    // The reference tables are read once here; they and `flights` must be open.
    TFlightRowReader(udb::TUdbTable& flights, udb::TUdbTable& aircraft, udb::TUdbTable& types, udb::TUdbTable& hoc,
                     udb::TUdbTable& pilots, udb::TUdbTable& categories);

    const std::vector<std::string>& Keys() const { return keys_; }
    // The flight at the table's current record.
    TFlightRow Current() const;

    static void WriteJsonObject(std::ostream& out, const std::vector<std::string>& keys, const TFlightRow& row);
    static void WriteCsvRecord(std::ostream& out, const std::vector<std::string>& fields);
    static std::string CsvField(const TFlightValue& value);

private:
    udb::TUdbTable& flights_;
    std::vector<std::string> keys_;
    std::map<std::int32_t, std::optional<std::string>> aircraftRegistration_, hocName_, pilotName_, categoryName_;
    std::map<std::int32_t, std::int32_t> aircraftType_;
    std::map<std::int32_t, std::optional<std::string>> typeIcao_;
};

} // namespace skylore::cli
