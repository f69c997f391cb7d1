// What stops a reference record from being deleted: other records that still
// use it. The data module's tables are asked without moving them.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace skylore {

class TDataModule1;

// The reference lists that have an editor.
enum class TRefList {
    AircraftCategories,
    AircraftTypes,
    Aircraft,
    Pilots,
    OperatingCapacities,
    FlightCategories,
    Simulators,
    SimSessionTypes,
};

// The message shown when the record with this key is still used, or nothing
// when it may be deleted.
std::optional<QString> DeleteGuard(TDataModule1& dm, TRefList list, std::int32_t key);

} // namespace skylore
