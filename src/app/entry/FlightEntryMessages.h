// The texts the flight entry shows through the prompt interface, and the
// error its rules raise for input they cannot store.
#pragma once

#include <QString>

#include <stdexcept>

namespace skylore {

namespace entrymsg {
// Attachments.
extern const char* const DeleteAttachmentQuestion;
extern const char* const OverwriteFileQuestion;
extern const char* const NotEnoughSpace;
extern const char* const CannotSaveAttachment;
// The registration typed matches no aircraft: "%1" is the registration.
extern const char* const AddAircraftQuestion;
// A failed recalculation: "%1" says what went wrong.
extern const char* const RecalculationFailed;
// A failed route rebuild: "%1" says what went wrong.
extern const char* const RebuildFailed;
extern const char* const RebuildingRouteTable;
extern const char* const RecalculatingTimes;
// A text the log cannot store: "%1" is the field, "%2" the text.
extern const char* const NoWindows1252Form;
extern const char* const TextTooLong;
} // namespace entrymsg

// A value the flight entry cannot store; the text says what to change.
class EFlightEntryError : public std::runtime_error {
public:
    explicit EFlightEntryError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

} // namespace skylore
