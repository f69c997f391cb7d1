// Keeping the flights grid and the engine table Flights on the same flight.
// The grid's rows are the records of MTFlights in list order, so a grid row
// index is a position in MTFlights.
#pragma once

#include <cstdint>
#include <optional>

namespace skylore {

class TDataModule1;

// SyncDBToGrid without the grid: `focusedFlightId` is the flight ID (column
// 0) of the grid's focused record, none when no record is focused. Positions
// Flights and MTFlights on it; false (with the warning when a table lacks
// the flight) when that cannot be done.
bool SyncDBToGrid(TDataModule1& dm, std::optional<std::int32_t> focusedFlightId);

// SelectCurrentFlightInGrid without the grid: the grid row (the position in
// MTFlights) of the engine table's current flight; none when it is not in
// MTFlights.
std::optional<std::int64_t> CurrentFlightGridRow(TDataModule1& dm);

extern const char* const kSyncNotInSource;
extern const char* const kSyncNotInMemory;

} // namespace skylore
