#include "Routes.h"

#include "DM.h"
#include "FlightEntryMessages.h"
#include "MemTables.h"
#include "Prompt.h"
#include "Settings.h"
#include "Windows1252.h"
#include "udbUdbTable.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

namespace skylore {

namespace {

constexpr int kMaxSuggestions = 10;

// A text as the Routes table holds it; empty text is null.
udb::TValue RouteValue(const QString& text) {
    if (text.isEmpty())
        return {};
    const auto bytes = EncodeWindows1252(text);
    if (!bytes)
        throw EFlightEntryError(QString::fromUtf8(entrymsg::NoWindows1252Form).arg(QStringLiteral("airport"), text));
    return udb::TValue(*bytes);
}

void SetRouteText(udb::TField& field, const QString& text) {
    const udb::TValue v = RouteValue(text);
    if (v.IsNull())
        field.Clear();
    else
        field.SetAsString(v.String());
}

// A text literal of the filter language: in single quotes, a quote inside
// doubled, so that no identifier can end the literal early.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c;
        if (c == '\'')
            quoted += '\'';
    }
    return quoted + "'";
}

// Puts a table's filter back as it was when it goes out of scope.
class TFilterRestorer {
public:
    explicit TFilterRestorer(udb::TUdbTable& table)
        : table_(table), filter_(table.Filter()), filtered_(table.Filtered()), options_(table.FilterOptions()) {}
    ~TFilterRestorer() {
        try {
            table_.SetFiltered(false);
            table_.SetFilterOptions(options_);
            table_.SetFilter(filter_);
            table_.SetFiltered(filtered_);
        } catch (...) {
        }
    }
    TFilterRestorer(const TFilterRestorer&) = delete;
    TFilterRestorer& operator=(const TFilterRestorer&) = delete;

private:
    udb::TUdbTable& table_;
    std::string filter_;
    bool filtered_;
    udb::TFilterOptions options_;
};

QString Text(const udb::TField& field) {
    return field.IsNull() ? QString() : DecodeWindows1252(field.AsString());
}

} // namespace

void TRouteStatistics::SuggestRoutes(const QString& previousDeparture, const QString& previousDestination,
                                     QStringList& list, const TSettings& settings) {
    list.clear();
    const auto departure = EncodeWindows1252(previousDeparture);
    const auto destination = EncodeWindows1252(previousDestination);
    if (!departure || !destination)
        return; // no stored route can hold such a text
    std::string expression = "PFrom = " + Quoted(*departure) + " AND PTo = " + Quoted(*destination);
    if (settings.SmartSectorsUseN)
        expression += " AND N > " + std::to_string(settings.SmartSectorMinN);

    struct TSuggestion {
        std::int32_t N;
        QString From, To;
    };
    std::vector<TSuggestion> found;
    {
        TFilterRestorer restore(routes_);
        routes_.SetFiltered(false);
        routes_.SetFilterOptions(udb::foNoPartialCompare);
        routes_.SetFilter(expression);
        routes_.SetFiltered(true);
        udb::TField& n = routes_.FieldByName("N");
        udb::TField& from = routes_.FieldByName("From");
        udb::TField& to = routes_.FieldByName("To");
        for (routes_.First(); !routes_.Eof(); routes_.Next())
            found.push_back({n.AsInteger(), Text(from), Text(to)});
    }
    std::sort(found.begin(), found.end(), [](const TSuggestion& a, const TSuggestion& b) {
        if (a.N != b.N)
            return a.N > b.N;
        if (const int c = a.From.compare(b.From); c != 0)
            return c < 0;
        return a.To.compare(b.To) < 0;
    });
    for (const TSuggestion& s : found) {
        if (list.size() >= kMaxSuggestions)
            break;
        list.append(s.From + QStringLiteral(" - ") + s.To);
    }
}

bool TRouteStatistics::LocateRoute(const QString& pFrom, const QString& pTo, const QString& from,
                                   const QString& to) {
    return routes_.Locate("From;To;PFrom;PTo", {RouteValue(from), RouteValue(to), RouteValue(pFrom), RouteValue(pTo)});
}

void TRouteStatistics::CountRoute(const QString& pFrom, const QString& pTo, const QString& from, const QString& to) {
    if (LocateRoute(pFrom, pTo, from, to)) {
        routes_.Edit();
        udb::TField& n = routes_.FieldByName("N");
        n.SetAsInteger(n.AsInteger() + 1);
    } else {
        routes_.Append();
        SetRouteText(routes_.FieldByName("From"), from);
        SetRouteText(routes_.FieldByName("To"), to);
        SetRouteText(routes_.FieldByName("PFrom"), pFrom);
        SetRouteText(routes_.FieldByName("PTo"), pTo);
        routes_.FieldByName("N").SetAsInteger(1);
    }
    try {
        routes_.Post();
    } catch (...) {
        routes_.Cancel();
        throw;
    }
}

void TRouteStatistics::UncountRoute(const QString& pFrom, const QString& pTo, const QString& from,
                                    const QString& to) {
    if (!LocateRoute(pFrom, pTo, from, to))
        return;
    udb::TField& n = routes_.FieldByName("N");
    if (n.AsInteger() < 2) {
        routes_.Delete();
        return;
    }
    routes_.Edit();
    n.SetAsInteger(n.AsInteger() - 1);
    try {
        routes_.Post();
    } catch (...) {
        routes_.Cancel();
        throw;
    }
}

bool RebuildRouteTable(TDataModule1& dm, Prompt& prompt) {
    const QString caption = QString::fromUtf8(entrymsg::RebuildingRouteTable);
    TMTableFlights& flights = dm.MemTables().MTFlights;
    const auto& records = flights.Records();
    const qint64 total = static_cast<qint64>(records.size());
    // Progress first walks the flights, then writes the rows.
    bool progressShown = false;
    auto report = [&](qint64 position) {
        if (total > 0) {
            prompt.ReportProgress(position, total, caption);
            progressShown = true;
        }
    };
    udb::TUdbDataBase& db = dm.UdbDatabaseMain;
    try {
        // Each flight against the flight that precedes it in time: the
        // latest one that began before it, by less than 365 days; of
        // several that began at the same instant, the one later in the list.
        struct TStart {
            double Instant;
            std::size_t Position;
        };
        std::vector<TStart> starts;
        starts.reserve(records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            const auto& f = static_cast<const TFlight&>(*records[i]);
            starts.push_back({f.Date_Of_Flight + f.Off_Blocks, i});
        }
        std::sort(starts.begin(), starts.end(), [](const TStart& a, const TStart& b) {
            return a.Instant != b.Instant ? a.Instant < b.Instant : a.Position < b.Position;
        });
        using TKey = std::tuple<QString, QString, QString, QString>; // From, To, PFrom, PTo
        std::map<TKey, std::int32_t> counts;
        std::size_t firstOfInstant = 0;
        for (std::size_t k = 0; k < starts.size(); ++k) {
            if (k > 0 && starts[k].Instant != starts[k - 1].Instant)
                firstOfInstant = k;
            if (firstOfInstant > 0) {
                const TStart& before = starts[firstOfInstant - 1];
                const double difference = starts[k].Instant - before.Instant;
                if (difference > 0 && difference < 365) {
                    const auto& p = static_cast<const TFlight&>(*records[before.Position]);
                    const auto& f = static_cast<const TFlight&>(*records[starts[k].Position]);
                    ++counts[{f.Departure, f.Destination, p.Departure, p.Destination}];
                }
            }
            if (k % 1024 == 0)
                report(static_cast<qint64>(k));
        }

        udb::TUdbTable& routes = dm.TableRoutes;
        TFilterRestorer restore(routes);
        routes.SetFiltered(false);
        db.StartTransaction();
        try {
            routes.First();
            while (!routes.Eof())
                routes.Delete();
            udb::TField& from = routes.FieldByName("From");
            udb::TField& to = routes.FieldByName("To");
            udb::TField& pFrom = routes.FieldByName("PFrom");
            udb::TField& pTo = routes.FieldByName("PTo");
            udb::TField& n = routes.FieldByName("N");
            for (const auto& [key, count] : counts) {
                routes.Append();
                SetRouteText(from, std::get<0>(key));
                SetRouteText(to, std::get<1>(key));
                SetRouteText(pFrom, std::get<2>(key));
                SetRouteText(pTo, std::get<3>(key));
                n.SetAsInteger(count);
                routes.Post();
            }
            db.Commit();
        } catch (...) {
            if (db.InTransaction())
                db.Rollback();
            throw;
        }
    } catch (const std::exception& e) {
        if (progressShown)
            report(total);
        prompt.ShowMessage(MessageKind::Error, QString::fromUtf8(entrymsg::RebuildFailed).arg(QString::fromUtf8(e.what())));
        return false;
    }
    report(total);
    return true;
}

} // namespace skylore
