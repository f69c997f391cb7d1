#include "AirportLookup.h"

#include "Windows1252.h"
#include "udbUdbTable.h"

namespace skylore {

bool TAirportLookup::LocateAirport(const QString& text) {
    if (!open_ || !table_.Active())
        return false;
    switch (text.size()) {
    case 3:
        return LocateAirportIATA(text);
    case 4:
        return LocateAirportICAO(text);
    default:
        return LocateAirportName(text);
    }
}

bool TAirportLookup::LocateAirportIATA(const QString& code) {
    return LocateByCode("IndexOnIATA", code);
}

bool TAirportLookup::LocateAirportICAO(const QString& code) {
    return LocateByCode("IndexOnICAO", code);
}

bool TAirportLookup::LocateByCode(const char* indexName, const QString& code) {
    if (!open_ || !table_.Active())
        return false;
    const auto key = EncodeWindows1252(code);
    if (!key)
        return false;
    const std::string previous = table_.IndexName();
    udb::TBookmark found;
    try {
        table_.SetIndexName(indexName);
        if (table_.FindKey({udb::TValue(*key)}))
            found = table_.GetBookmark();
    } catch (...) {
        table_.SetIndexName(previous);
        throw;
    }
    table_.SetIndexName(previous);
    if (found.empty())
        return false;
    table_.GotoBookmark(found);
    return true;
}

bool TAirportLookup::LocateAirportName(const QString& name) {
    if (!open_ || !table_.Active() || name.isEmpty())
        return false;
    const auto key = EncodeWindows1252(name);
    if (!key)
        return false;
    return table_.Locate("NAME", {udb::TValue(*key)}, udb::loCaseInsensitive | udb::loPartialKey);
}

TAirport TAirportLookup::CurrentAirport() const {
    TAirport a;
    auto text = [this](const char* column) {
        return DecodeWindows1252(table_.FieldByName(column).AsString());
    };
    a.ICAO = text("ICAO");
    a.IATA = text("IATA");
    a.NAME = text("NAME");
    a.CTRY = text("CTRY");
    const udb::TField& lat = table_.FieldByName("WGS_DLAT");
    const udb::TField& lon = table_.FieldByName("WGS_DLON");
    if (!lat.IsNull())
        a.WGS_DLAT = lat.AsFloat();
    if (!lon.IsNull())
        a.WGS_DLON = lon.AsFloat();
    return a;
}

QString TAirportLookup::AirportDescription() const {
    const TAirport a = CurrentAirport();
    if (!a.NAME.isEmpty() && a.IATA.isEmpty())
        return a.NAME;
    if (!a.NAME.isEmpty())
        return a.NAME + QStringLiteral(" (") + a.IATA + QStringLiteral(")");
    return a.IATA;
}

} // namespace skylore
