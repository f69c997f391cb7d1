#include "FlightRows.h"

#include "JsonWriter.h"

#include "TimeHelpers.h"
#include "Windows1252.h"
#include "udbUdbTable.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace skylore::cli {

namespace {

std::optional<std::string> Utf8(const udb::TField& field) {
    if (field.IsNull())
        return std::nullopt;
    return DecodeWindows1252(field.AsString()).toStdString();
}

// Every row's key column -> its name column.
std::map<std::int32_t, std::optional<std::string>> Names(udb::TUdbTable& table, const char* key, const char* name) {
    std::map<std::int32_t, std::optional<std::string>> names;
    udb::TField& k = table.FieldByName(key);
    udb::TField& n = table.FieldByName(name);
    for (table.First(); !table.Eof(); table.Next())
        if (!k.IsNull())
            names[k.AsInteger()] = Utf8(n);
    return names;
}

TFlightValue Number(double value) {
    if (!std::isfinite(value))
        return {};
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value); // shortest text that reads back the same
    return {false, false, std::string(text, result.ptr)};
}

TFlightValue Integer(long long value) {
    return {false, false, std::to_string(value)};
}

TFlightValue String(std::string text) {
    return {false, true, std::move(text)};
}

TFlightValue Name(const std::map<std::int32_t, std::optional<std::string>>& names, const udb::TField& id) {
    if (id.IsNull())
        return {};
    const auto found = names.find(id.AsInteger());
    if (found == names.end() || !found->second)
        return {};
    return String(*found->second);
}

std::string DateText(double value) {
    const CalendarDate d = DecodeDate(value);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

// A time of day as HH:MM, or HH:MM:SS when it holds seconds.
std::string TimeText(double value) {
    const long long seconds = std::llround((value - std::floor(value)) * 86400.0) % 86400;
    char text[16];
    if (seconds % 60 != 0)
        std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else
        std::snprintf(text, sizeof text, "%02lld:%02lld", seconds / 3600, seconds / 60 % 60);
    return text;
}

bool EndsWithHM(const std::string& name) {
    return name.size() > 2 && name.compare(name.size() - 2, 2, "HM") == 0;
}

} // namespace

TFlightRowReader::TFlightRowReader(udb::TUdbTable& flights, udb::TUdbTable& aircraft, udb::TUdbTable& types,
                                   udb::TUdbTable& hoc, udb::TUdbTable& pilots, udb::TUdbTable& categories)
    : flights_(flights) {
    for (int i = 0; i < flights.FieldCount(); ++i)
        keys_.push_back(flights.Fields(i).FieldName());
    for (const char* key : {"Aircraft_Registration", "Aircraft_Type", "HOC", "P1", "P2", "Flight_Category"})
        keys_.emplace_back(key);
    aircraftRegistration_ = Names(aircraft, "Aircraft_ID", "Aircraft_Registration");
    udb::TField& aircraftId = aircraft.FieldByName("Aircraft_ID");
    udb::TField& typeId = aircraft.FieldByName("Aircraft_Type_ID");
    for (aircraft.First(); !aircraft.Eof(); aircraft.Next())
        if (!aircraftId.IsNull() && !typeId.IsNull())
            aircraftType_[aircraftId.AsInteger()] = typeId.AsInteger();
    typeIcao_ = Names(types, "Aircraft_Type_ID", "Aircraft_ICAO_Type");
    hocName_ = Names(hoc, "HOC_ID", "HOC");
    pilotName_ = Names(pilots, "PilotID", "Name");
    categoryName_ = Names(categories, "FLIGHT_CATEGORY_ID", "FLIGHT_CATEGORY_DESCRIPTION");
}

TFlightRow TFlightRowReader::Current() const {
    TFlightRow row;
    for (int i = 0; i < flights_.FieldCount(); ++i) {
        const udb::TField& f = flights_.Fields(i);
        if (f.IsNull()) {
            row.Values.emplace_back();
            continue;
        }
        switch (f.DataType()) {
        case udb::ftAutoInc:
        case udb::ftInteger:
        case udb::ftSmallint:
        case udb::ftWord:
            row.Values.push_back(Integer(f.AsInteger()));
            break;
        case udb::ftBoolean:
            row.Values.push_back({false, false, f.AsBoolean() ? "true" : "false"});
            break;
        case udb::ftDate:
            row.Values.push_back(String(DateText(f.AsDateTime())));
            break;
        case udb::ftTime:
            row.Values.push_back(String(TimeText(f.AsDateTime())));
            break;
        case udb::ftDateTime:
            row.Values.push_back(String(EndsWithHM(f.FieldName()) ? FormatHoursMinutes(f.AsDateTime())
                                                                   : DateText(f.AsDateTime()) + " " +
                                                                         TimeText(f.AsDateTime())));
            break;
        case udb::ftFloat:
        case udb::ftCurrency:
            row.Values.push_back(Number(f.AsFloat()));
            break;
        default:
            row.Values.push_back(String(*Utf8(f)));
            break;
        }
    }
    const udb::TField& aircraft = flights_.FieldByName("Aircraft_ID");
    row.Values.push_back(Name(aircraftRegistration_, aircraft));
    TFlightValue type;
    if (!aircraft.IsNull())
        if (const auto t = aircraftType_.find(aircraft.AsInteger()); t != aircraftType_.end())
            if (const auto icao = typeIcao_.find(t->second); icao != typeIcao_.end() && icao->second)
                type = String(*icao->second);
    row.Values.push_back(type);
    row.Values.push_back(Name(hocName_, flights_.FieldByName("HOC_ID")));
    row.Values.push_back(Name(pilotName_, flights_.FieldByName("P1_ID")));
    row.Values.push_back(Name(pilotName_, flights_.FieldByName("P2_ID")));
    row.Values.push_back(Name(categoryName_, flights_.FieldByName("Flight_Category_ID")));
    row.Date = flights_.FieldByName("Date_Of_Flight").AsDateTime();
    row.OffBlocks = flights_.FieldByName("Off_Blocks").AsDateTime();
    row.FlightId = flights_.FieldByName("Flight_ID").AsInteger();
    return row;
}

void TFlightRowReader::WriteJsonObject(std::ostream& out, const std::vector<std::string>& keys,
                                       const TFlightRow& row) {
    out << "{";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const TFlightValue& v = row.Values[i];
        out << (i ? "," : "") << JsonWriter::Quote(keys[i]) << ":";
        if (v.Null)
            out << "null";
        else if (v.IsString)
            out << JsonWriter::Quote(v.Text);
        else
            out << v.Text;
    }
    out << "}";
}

std::string TFlightRowReader::CsvField(const TFlightValue& value) {
    return value.Null ? std::string() : value.Text;
}

void TFlightRowReader::WriteCsvRecord(std::ostream& out, const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string& f = fields[i];
        if (i)
            out << ",";
        if (f.find_first_of(",\"\r\n") == std::string::npos) {
            out << f;
            continue;
        }
        out << '"';
        for (char c : f) {
            if (c == '"')
                out << '"';
            out << c;
        }
        out << '"';
    }
    out << "\r\n";
}

} // namespace skylore::cli
