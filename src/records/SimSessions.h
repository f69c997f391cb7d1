// The rules of the simulator session editors below the windows: the expiry
// date proposed for a session, and finding or creating the pilot typed into
// a crew field.
#pragma once

#include <QString>

#include <cstdint>

namespace skylore {

class TDataModule1;

// The roles a pilot can be offered in.
struct TPilotRoles {
    bool P1 = false;
    bool TriTre = false;
    bool P2 = false;
};

// The last day of the session's month one year later (15 March 2024 gives
// 31 March 2025, 29 February 2024 gives 28 February 2025); 0 for no date.
double DefaultExpiryDate(double sessionDate);

// The first pilot (in MTPilots order) whose name equals `name` without regard
// to case and who has one of the requested roles; with `anyPilot` hidden
// pilots count too. -1 when there is none.
std::int32_t FindPilotByName(TDataModule1& dm, const QString& name, bool anyPilot, TPilotRoles roles);

// Appends a visible pilot with that name (cut to the column's 25
// characters) and those roles; its id, or -1 for an empty name or when the
// log refused it.
std::int32_t CreatePilot(TDataModule1& dm, const QString& name, TPilotRoles roles);

} // namespace skylore
