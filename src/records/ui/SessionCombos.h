// The lists of pilots and simulators in the simulator session editors. Each
// item carries its record's id; a record's hidden pilot or simulator is
// added to the list so that it still shows.
#pragma once

#include "SimSessions.h"

#include <cstdint>

class QComboBox;

namespace skylore {

class TDataModule1;

// Clears the list and adds the pilots with one of the roles (only visible
// ones unless `includeHidden`).
void FillPilotList(TDataModule1& dm, QComboBox* list, bool includeHidden, TPilotRoles roles);
// Adds the pilot when the log has it and the list does not.
void EnsurePilotListed(TDataModule1& dm, QComboBox* list, std::int32_t id);
// Selects the pilot when the log has it; throws std::runtime_error with
// "Error: combobox does not contain pilot with ID <id>" when it is not
// listed. Any other id clears the selection.
void SelectPilotInList(TDataModule1& dm, QComboBox* list, std::int32_t id);

void FillSimulatorList(TDataModule1& dm, QComboBox* list, bool includeHidden);
void EnsureSimulatorListed(TDataModule1& dm, QComboBox* list, std::int32_t id);
void SelectSimulatorInList(TDataModule1& dm, QComboBox* list, std::int32_t id);

// The id of the list's chosen item; 0 when none.
std::int32_t ChosenId(const QComboBox* list);

} // namespace skylore
