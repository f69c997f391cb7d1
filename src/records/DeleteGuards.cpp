#include "DeleteGuards.h"

#include "DM.h"
#include "RecordsMessages.h"

#include <initializer_list>

namespace skylore {

namespace {

// Whether any row of the table holds the key in the column. The table stays
// on its current record.
bool Uses(udb::TUdbTable& table, const char* column, std::int32_t key) {
    if (!table.Active())
        return false;
    const std::vector<udb::TValue> found = table.Lookup(column, {udb::TValue(key)}, column);
    return !found.empty() && !found.front().IsNull();
}

bool UsesAny(udb::TUdbTable& table, std::initializer_list<const char*> columns, std::int32_t key) {
    for (const char* column : columns)
        if (Uses(table, column, key))
            return true;
    return false;
}

QString Text(const char* message) {
    return QString::fromUtf8(message);
}

} // namespace

std::optional<QString> DeleteGuard(TDataModule1& dm, TRefList list, std::int32_t key) {
    switch (list) {
    case TRefList::AircraftCategories:
        if (Uses(dm.TableAircraftTypes, "Aircraft_Category_ID", key))
            return Text(recmsg::CategoryInUse);
        break;
    case TRefList::AircraftTypes:
        if (Uses(dm.TableAircraft, "Aircraft_Type_ID", key))
            return Text(recmsg::AircraftTypeInUse);
        break;
    case TRefList::Aircraft:
        if (Uses(dm.TableFlights, "Aircraft_ID", key))
            return Text(recmsg::AircraftInUse);
        break;
    case TRefList::Pilots:
        if (UsesAny(dm.TableFlights, {"P1_ID", "P2_ID"}, key))
            return Text(recmsg::PilotInUse);
        break;
    case TRefList::OperatingCapacities:
        if (Uses(dm.TableFlights, "HOC_ID", key))
            return Text(recmsg::CapacityInUse);
        break;
    case TRefList::FlightCategories:
        if (Uses(dm.TableFlights, "Flight_Category_ID", key))
            return Text(recmsg::FlightCategoryInUse);
        break;
    case TRefList::Simulators:
        if (Uses(dm.TableSimSessions, "Sim_Session_Simulator_ID", key))
            return Text(recmsg::SimulatorInUse);
        break;
    case TRefList::SimSessionTypes: {
        const bool trainee = Uses(dm.TableSimSessions, "Session_Type", key);
        const bool trainer = UsesAny(dm.TableSimSessionsTrainer, {"P1_Session_Type", "P2_Session_Type"}, key);
        if (trainee && trainer)
            return Text(recmsg::SessionTypeInUseBoth);
        if (trainer)
            return Text(recmsg::SessionTypeInUseTrainer);
        if (trainee)
            return Text(recmsg::SessionTypeInUseTrainee);
        break;
    }
    }
    return std::nullopt;
}

} // namespace skylore
