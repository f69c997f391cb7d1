#include "AirportLookup.h"

#include "Windows1252.h"
#include "udbUdbTable.h"

#include <vector>

namespace skylore {

namespace {

// Text without case and accents, as the name index orders it: the names
// that begin with a text follow one another in that index.
QString Folded(const QString& text) {
    QString out;
    for (const QChar c : text.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    return out.toCaseFolded();
}

} // namespace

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
    // The answer is the first match in the table's current order (ICAO,
    // name). The name index gives every airport whose name begins with the
    // text; of those, the one with the lowest position in the current order
    // wins.
    const std::string previous = table_.IndexName();
    std::vector<udb::TBookmark> candidates;
    try {
        table_.SetIndexName("IndexOnName");
        if (table_.Locate("NAME", {udb::TValue(*key)}, udb::loCaseInsensitive | udb::loPartialKey)) {
            udb::TField& field = table_.FieldByName("NAME");
            const QString prefix = Folded(name);
            for (; !table_.Eof(); table_.Next()) {
                if (!Folded(DecodeWindows1252(field.AsString())).startsWith(prefix))
                    break;
                candidates.push_back(table_.GetBookmark());
            }
        }
    } catch (...) {
        table_.SetIndexName(previous);
        throw;
    }
    table_.SetIndexName(previous);
    if (candidates.empty())
        return false;
    const udb::TBookmark* best = &candidates.front();
    if (candidates.size() > 1) {
        int bestRecNo = -1;
        for (const udb::TBookmark& candidate : candidates) {
            table_.GotoBookmark(candidate);
            const int recNo = table_.RecNo();
            if (recNo > 0 && (bestRecNo < 0 || recNo < bestRecNo)) {
                bestRecNo = recNo;
                best = &candidate;
            }
        }
    }
    table_.GotoBookmark(*best);
    return true;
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
