// The route statistics: how often a sector From-To followed a sector
// PFrom-PTo, kept in the log's Routes table, and the suggestions the flight
// form offers from them.
#pragma once

#include <QString>
#include <QStringList>

namespace udb {
class TUdbTable;
}

namespace skylore {

class Prompt;
class TDataModule1;
struct TSettings;

class TRouteStatistics {
public:
    // `routes` is the data module's Routes table, open.
    explicit TRouteStatistics(udb::TUdbTable& routes) : routes_(routes) {}

    // The routes flown after the sector previous departure - previous
    // destination, as "From - To": the ten counted most often (ties by From,
    // then To), with SmartSectorsUseN only those counted more than
    // SmartSectorMinN times. The identifiers are matched exactly, whatever
    // characters they hold. The table's filter is restored afterwards, also
    // when reading fails.
    void SuggestRoutes(const QString& previousDeparture, const QString& previousDestination, QStringList& list,
                       const TSettings& settings);

    // One more (or one less) flight of the sector From-To after PFrom-PTo; a
    // count that drops below 1 removes its row, and uncounting a pair never
    // counted does nothing.
    void CountRoute(const QString& pFrom, const QString& pTo, const QString& from, const QString& to);
    void UncountRoute(const QString& pFrom, const QString& pTo, const QString& from, const QString& to);

private:
    bool LocateRoute(const QString& pFrom, const QString& pTo, const QString& from, const QString& to);

    udb::TUdbTable& routes_;
};

// Counts every flight of MTFlights against the flight that precedes it in
// time (the one FindPreviousFlight gives, as saving does) and replaces the
// Routes table with these counts, in one transaction. Progress goes through
// `prompt` ("Rebuilding Route Table..."); a failure is reported there and
// leaves the table as it was. Answers whether the table was rebuilt.
bool RebuildRouteTable(TDataModule1& dm, Prompt& prompt);

} // namespace skylore
