// The texts the reference-list editors show, in one place.
#pragma once

namespace skylore::recmsg {

extern const char* const CategoryInUse;
extern const char* const AircraftTypeInUse;
extern const char* const AircraftInUse;
extern const char* const PilotInUse;
extern const char* const CapacityInUse;
extern const char* const FlightCategoryInUse;
extern const char* const SimulatorInUse;
extern const char* const SessionTypeInUseBoth;
extern const char* const SessionTypeInUseTrainer;
extern const char* const SessionTypeInUseTrainee;

extern const char* const DeleteCaption;
extern const char* const DeleteQuestion;
extern const char* const DeleteExplanation;

extern const char* const HideQuestion;

// Search for a location.
extern const char* const CannotFindIATA;
extern const char* const CannotFindICAO;
extern const char* const CannotFindName;
extern const char* const EnterCode;

// The simulator session editors' lists (each followed by the id).
extern const char* const PilotNotInList;
extern const char* const SimulatorNotInList;
extern const char* const PilotNotInDatabase;

// Text typed into a field that the log cannot store.
extern const char* const NotStorable;

} // namespace skylore::recmsg
