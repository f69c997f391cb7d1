// The flights grid's data source: record count and cell values answered
// from the flights memory table, by column identifier.
#pragma once

#include "ColumnIDs.h"

#include <QVariant>

#include <functional>
#include <vector>

namespace skylore {

class TMemTables;
class TFlight;

class TFlightsDataSource {
public:
    explicit TFlightsDataSource(TMemTables& tables) : tables_(tables) {}

    // Flights in the memory table (0 while it is closed).
    int RecordCount() const;
    // The value of column `column` for the flight at list index `record`; an
    // invalid QVariant for an empty cell (left out of sums and counts).
    QVariant Value(int record, int column) const;
    static QVariant FlightValue(const TFlight& flight, int column, TMemTables& tables);

    // Tells every listener (the grid) to read count and values again.
    void DataChanged();
    void Subscribe(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }

private:
    TMemTables& tables_;
    std::vector<std::function<void()>> listeners_;
};

} // namespace skylore
