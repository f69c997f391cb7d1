#include "AirportLookup.h"

#include "Windows1252.h"
#include "udbCollation.h"
#include "udbUdbTable.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace skylore {

namespace {

// Whether the text can be an IATA or ICAO code: ASCII letters and digits.
bool CodeShaped(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x80 || !c.isLetterOrNumber())
            return false;
    return true;
}

bool HasText(std::string_view value) {
    return value.find_first_not_of(' ') != std::string_view::npos;
}

// 0 for an ICAO location indicator (four letters), 1 for another code in
// the ICAO column, 2 for none.
int IcaoRank(const std::string& icao) {
    if (icao.empty())
        return 2;
    const bool letters = icao.size() == 4 && std::all_of(icao.begin(), icao.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
    return letters ? 0 : 1;
}

// Keeps the data sources quiet while a lookup moves over many records.
class TControlsDisabled {
public:
    explicit TControlsDisabled(udb::TDataSet& dataSet) : dataSet_(dataSet) { dataSet_.DisableControls(); }
    ~TControlsDisabled() { dataSet_.EnableControls(); }
    TControlsDisabled(const TControlsDisabled&) = delete;
    TControlsDisabled& operator=(const TControlsDisabled&) = delete;

private:
    udb::TDataSet& dataSet_;
};

} // namespace

bool TAirportLookup::LocateAirport(const QString& text) {
    if (!open_ || !table_.Active())
        return false;
    // A terminal or an input method may hand over accents as combining marks.
    const QString composed = text.normalized(QString::NormalizationForm_C);
    switch (composed.size()) {
    case 3:
        // A text that no code can hold ("Zür") is the beginning of a name.
        return LocateAirportIATA(composed) || (!CodeShaped(composed) && LocateAirportName(composed));
    case 4:
        return LocateAirportICAO(composed) || (!CodeShaped(composed) && LocateAirportName(composed));
    default:
        return LocateAirportName(composed);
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
    const auto typed = EncodeWindows1252(name.normalized(QString::NormalizationForm_C));
    if (!typed)
        return false;
    udb::TField& nameField = table_.FieldByName("NAME");
    if (typed->size() > static_cast<size_t>(nameField.Size()))
        return false;
    // Names match when they begin with the text, letters compared without
    // case and accents. Of the matches, the airport with the lowest ICAO
    // code wins (then the lowest name, as the table's normal order has it);
    // a real ICAO location indicator (four letters) before the local codes
    // some files keep in the same column ("1FL0"), and an airport without
    // a code only when no match has one.
    //
    // The name index orders letters without case and accents first, so the
    // matching names follow one another there, beginning at the text's base
    // form. An airport file in the other sort order is read through.
    const std::string prefix = udb::AnsiBaseText(*typed);
    const bool ordered = table_.DataBase() && table_.DataBase()->SortOrder() == udb::TSortOrder::soANSI;
    auto matches = [&prefix](std::string_view value) {
        return value.size() >= prefix.size() && udb::AnsiBaseText(value.substr(0, prefix.size())) == prefix;
    };
    auto before = [](const std::string& a, const std::string& b) {
        return udb::CompareAnsi(a, b, true, false) < 0;
    };

    const std::string previous = table_.IndexName();
    udb::TBookmark best;
    std::string bestIcao, bestName;
    int bestRank = 0;
    try {
        const TControlsDisabled quiet(table_);
        table_.SetIndexName("IndexOnName");
        udb::TField& icaoField = table_.FieldByName("ICAO");
        if (ordered)
            table_.FindNearest({udb::TValue(prefix)});
        else
            table_.First();
        for (; !table_.Eof(); table_.Next()) {
            std::string candidateName = nameField.AsString();
            if (!matches(candidateName)) {
                if (ordered)
                    break;
                continue;
            }
            std::string icao = icaoField.AsString();
            if (!HasText(icao))
                icao.clear();
            const int rank = IcaoRank(icao);
            const bool better = best.empty() || rank < bestRank ||
                                (rank == bestRank && (before(icao, bestIcao) ||
                                                      (!before(bestIcao, icao) && before(candidateName, bestName))));
            if (better) {
                best = table_.GetBookmark();
                bestRank = rank;
                bestIcao = std::move(icao);
                bestName = std::move(candidateName);
            }
        }
    } catch (...) {
        table_.SetIndexName(previous);
        throw;
    }
    table_.SetIndexName(previous);
    if (best.empty())
        return false;
    table_.GotoBookmark(best);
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
