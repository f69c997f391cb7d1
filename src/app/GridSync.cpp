#include "GridSync.h"

#include "DM.h"
#include "MemTables.h"
#include "Prompt.h"

namespace skylore {

const char* const kSyncNotInSource =
    "SyncDBToGrid: Error: cannot find currently selected record in source database";
const char* const kSyncNotInMemory =
    "SyncDBToGrid: Error: cannot find currently selected record in memory database";

bool SyncDBToGrid(TDataModule1& dm, std::optional<std::int32_t> focusedFlightId) {
    if (!focusedFlightId || !dm.TableFlights.Active())
        return false;
    if (!dm.TableFlights.Locate("Flight_ID", {udb::TValue(*focusedFlightId)})) {
        dm.GetPrompt().ShowMessage(MessageKind::Warning, QString::fromUtf8(kSyncNotInSource));
        return false;
    }
    if (!dm.MemTables().MTFlights.IsOpen() || !dm.MemTables().MTFlights.FindKey(*focusedFlightId)) {
        dm.GetPrompt().ShowMessage(MessageKind::Warning, QString::fromUtf8(kSyncNotInMemory));
        return false;
    }
    return true;
}

std::optional<std::int64_t> CurrentFlightGridRow(TDataModule1& dm) {
    TMTableFlights& flights = dm.MemTables().MTFlights;
    if (!dm.TableFlights.Active() || dm.TableFlights.IsEmpty() || !flights.IsOpen())
        return std::nullopt;
    if (!flights.FindKey(dm.TableFlights.FieldByName("Flight_ID").AsInteger()))
        return std::nullopt;
    return flights.RecNo();
}

} // namespace skylore
