#include "FlightEntryMessages.h"

namespace skylore::entrymsg {

const char* const DeleteAttachmentQuestion =
    "Are you sure you want to delete the selected attachment? This operation cannot be undone!";
const char* const OverwriteFileQuestion = "This file already exists. Do you want to overwrite the existing file?";
const char* const NotEnoughSpace =
    "Unable to save the attached file because the destination disk does not have enough free space.";
const char* const CannotSaveAttachment =
    "Unable to save the attached file. Check that you have sufficient rights to write to the selected "
    "destination and that the destination is not read-only.";
const char* const AddAircraftQuestion =
    "There is no aircraft with the registration %1 in the database. Do you want to add it now? (Choose "
    "\"No\" to correct the registration.)";
const char* const RecalculationFailed =
    "The times could not be recalculated: %1. No flight has been changed.";
const char* const RebuildFailed = "The route table could not be rebuilt: %1. The route table has not been changed.";
const char* const RebuildingRouteTable = "Rebuilding Route Table...";
const char* const RecalculatingTimes = "Recalculating Times...";
const char* const NoWindows1252Form =
    "The %1 \"%2\" holds a character that cannot be stored in the flight log. Please change it.";
const char* const TextTooLong = "The %1 \"%2\" is too long: at most %3 characters can be stored.";

} // namespace skylore::entrymsg
