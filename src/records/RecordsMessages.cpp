#include "RecordsMessages.h"

namespace skylore::recmsg {

const char* const CategoryInUse = "You cannot delete this aircraft category, because one or more aircraft in the "
                                  "aircraft database are in this category.";
const char* const AircraftTypeInUse = "You cannot delete this aircraft type, because one or more aircraft in the "
                                      "aircraft database are of this type.";
const char* const AircraftInUse =
    "You cannot delete this aircraft because some of the flights in the database still use this aircraft.";
const char* const PilotInUse =
    "You cannot delete this pilot because one or more flights have this pilot in the P1 or P2 column.";
const char* const CapacityInUse = "You cannot delete this operating capacity, because one or more flights in the "
                                  "database have this capacity assigned to them.";
const char* const FlightCategoryInUse = "You cannot delete this flight category because some of the flights in "
                                        "your logbook still use this category.";
const char* const SimulatorInUse =
    "You cannot delete this simulator because some of the sessions in the database still use this simulator.";
const char* const SessionTypeInUseBoth = "You cannot delete this session type because multiple sessions (as "
                                         "trainer and as trainee) still use this session type.";
const char* const SessionTypeInUseTrainer = "You cannot delete this session type because one or more sessions "
                                            "(as trainer) still use this session type.";
const char* const SessionTypeInUseTrainee = "You cannot delete this session type because one or more sessions "
                                            "(as trainee) still use this session type.";

const char* const DeleteCaption = "Brantwick Skylore";
const char* const DeleteQuestion = "Do you really want to delete the selected record?";
const char* const DeleteExplanation = "This action cannot be undone! If you select \"yes\", this record will be "
                                      "permanently deleted. Choose \"No\" to stop and go back.";

const char* const HideQuestion =
    "Are you sure you want to hide the selected items? This operation cannot be undone automatically.";

const char* const CannotFindIATA = "Cannot find IATA code: ";
const char* const CannotFindICAO = "Cannot find ICAO code : ";
const char* const CannotFindName = "Cannot find Name: ";
const char* const EnterCode = "Please enter a 3-lettered IATA- or a 4-lettered ICAO code.";

const char* const PilotNotInList = "Error: combobox does not contain pilot with ID ";
const char* const SimulatorNotInList = "Error: combobox does not contain simulator with ID ";
const char* const PilotNotInDatabase = "Error: cannot find pilot ID in database: ";

const char* const NotStorable = "The text \"%1\" holds a character that the log cannot store (%2). Please type "
                                "it without that character.";

} // namespace skylore::recmsg
