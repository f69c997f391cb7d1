// The flight form's logic without its widgets: the working copy of the
// flight being added or edited, how each field reacts when the user changes
// it, the recompute chain that keeps the derived values current, the copy
// from the previous flight, saving, and the route suggestions.
//
// The dialog shows what this holds and calls a reaction for each change;
// skylore-cli add-flight drives the same reactions in the form's entry order.
#pragma once

#include "FlightFields.h"
#include "Routes.h"
#include "DbTypes.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace skylore {

class Prompt;
class TAircraft;
class TDataModule1;
class TFlight;
class TTimeCalc;
struct TSettings;

enum class TRouteEnd { Departure, Destination };
enum class TCrewSeat { P1, P2 };
enum class TCount { DayTakeOffs, NightTakeOffs, DayLandings, NightLandings, App1Count, App2Count };

// The fields in the order the automatic advance moves through them.
enum class TEntryField {
    Date,
    Aircraft,
    Capacity,
    P1,
    P2,
    From,
    To,
    Off,
    On,
    DayTakeOffs,
    NightTakeOffs,
    App1Type,
    App1Count,
    App2Type,
    App2Count,
    DayLandings,
    NightLandings,
    AutoLand,
    Category,
    TimeField1,
    None, // after the last field
};

// How a change of the registration text ended.
enum class TAircraftMatch {
    None,      // no aircraft (the id is -1, or 0 for an empty text)
    Taken,     // the text names an aircraft
    Completed, // two letters completed to the registration of a visible aircraft
};

// What the attachments list shows for one entry.
struct TAttachmentEntry {
    QString FileName;
    bool Pending = false; // held with a new flight until it is saved
};

class TFlightEntry {
public:
    TFlightEntry(TDataModule1& dm, TSettings& settings, TTimeCalc& calc, Prompt& prompt);
    ~TFlightEntry();
    TFlightEntry(const TFlightEntry&) = delete;
    TFlightEntry& operator=(const TFlightEntry&) = delete;

    TFlightFields& Fields() { return fields_; }
    const TFlightFields& Fields() const { return fields_; }
    bool IsNewFlight() const { return isNew_; }
    bool Copied() const { return copied_; }
    // Whether the last copy from the previous flight took its aircraft.
    bool AircraftCopied() const { return aircraftCopied_; }
    // The text of the registration field.
    const QString& AircraftText() const { return aircraftText_; }
    // What a route end's field shows as its hint: the airport found for it.
    const QString& EndDescription(TRouteEnd end) const;
    // Set when a pilot was created or changed here: the crew lists need
    // rebuilding. The reader clears it.
    bool CrewListsStale = false;

    // Today when the entry is made, then the date of every flight saved: the
    // date a new flight starts with.
    double LastFlightDate;

    // ---- showing ----
    // Loads the current record of Flights into the working copy: a new
    // flight when the table is in insert state (its date LastFlightDate,
    // then the crew and route defaults of the settings), otherwise the
    // flight stored there. The copy is unmodified afterwards.
    void Show();
    // "&Ok": saves a modified flight and counts its route. False when
    // saving was refused (the flight stays open); an unmodified new flight
    // is dropped.
    bool Ok();
    // "&New Flight": like "&Ok", then appends a new record and shows it.
    bool NewFlight();
    // "&Cancel": the pending insert or edit is dropped, with any
    // attachments held for a new flight.
    void Cancel();
    // Writes the working copy to the record. When the registration names
    // no aircraft, asks whether to add it (through AddAircraft); false when
    // that is declined or fails, and nothing is written then.
    bool Save();
    // Counts the saved flight's sector after its predecessor's (and, for an
    // edited flight, uncounts the sector it had when shown); only with
    // SmartSectors.
    void UpdateRouteStatistics();

    // Opens the aircraft editor on a new aircraft with this registration;
    // the new aircraft's id when the user saved it. Without it an unknown
    // registration cannot be saved.
    std::function<std::optional<std::int32_t>(const QString& registration)> AddAircraft;
    // Runs after "&Ok" or "&New Flight" saved the flight (the grid selects it).
    std::function<void()> FlightSaved;

    // ---- reactions to the fields ----
    void DateChanged(double date);
    // Leaving the date field: stores the date shown and, for a new flight
    // with AutoCopy, copies from the previous flight (once). True when copied.
    bool LeaveDate(double shownDate);
    bool AutoCopyFromPrevious();

    TAircraftMatch AircraftTextChanged(const QString& text, TAircraft* selected = nullptr);
    // An aircraft chosen outright (from the list or the aircraft editor).
    void TakeAircraft(TAircraft& aircraft);
    // After the aircraft editor closed with OK on `aircraft`: its
    // registration, its id and, for a flight without capacity or a new one,
    // the type's default capacity.
    void AircraftFromEditor(TAircraft& aircraft);

    void SetCapacity(std::int32_t hocId);
    void SetPilotByName(TCrewSeat seat, const QString& name);
    void SetPilot(TCrewSeat seat, std::int32_t pilotId);
    void RouteEndValidated(TRouteEnd end, const QString& text);
    void BlockTimesChanged(double offBlocks, double onBlocks);
    // Text typed into one of the eight time editors.
    void TimeFieldEdited(int field, const QString& text);
    void SetTimeField(int field, const TTimeValue& value);
    void SetCount(TCount count, std::int32_t value);
    // An emptied approach lookup leaves the stored type (pass nothing).
    void SetApproachType(int approach, std::optional<std::int32_t> typeId);
    void SetCategory(std::int32_t categoryId);
    void SetRemarks(const QString& remarks);
    void SetAutoLand(bool value);
    void SetUserBool(int index, bool value);
    void SetUserInt(int index, std::int32_t value);
    void SetUserDouble(int index, double value);
    void SetDistance(std::int32_t nauticalMiles);

    // ---- the previous flight and routes ----
    TFlight* FindPreviousFlight(double time, double date);
    // The route menu: the routes that followed the sector of the flight
    // before this one.
    QStringList RouteSuggestions();
    // A chosen "From - To" entry, as if both were typed and left.
    void ChooseRoute(const QString& entry);

    // ---- automatic advance ----
    bool AutoAdvanceActive() const;
    // The field after `current` in entry order, skipping fields that hold a
    // default (see the settings SkipFieldWhenDefaultPresent, DefaultP1,
    // DefaultP2, DefaultFrom, DefaultTo).
    TEntryField NextEntryField(TEntryField current) const;
    // Digits typed in the field after which the focus advances (0: never).
    int DigitsToAdvance(TEntryField field) const;
    // Whether a From/To text is a complete airport code to advance on.
    bool AirportCodeComplete(const QString& text);

    // ---- attachments ----
    std::vector<TAttachmentEntry> Attachments();
    // A new flight holds the files until it is saved; an existing flight
    // stores them at once.
    void AddAttachments(const QStringList& paths);
    // Asks first; true when deleted.
    bool DeleteAttachment(int index);
    // Writes the attachment to `path`, asking before overwriting; failures
    // are reported through the prompt. True when written.
    bool SaveAttachmentAs(int index, const QString& path);

private:
    void ApplyAirportEffect(TRouteEnd end, const QString& text);
    void ApplyCapacity(std::int32_t hocId);
    void Recompute(bool counts, bool distance);
    void WorkOutDistance();
    bool DistanceRuleApplies();
    bool LogAsInstrumentTime();
    TAircraft* FindAircraftByRegistration(const QString& registration);
    void MakeAircraftVisible(TAircraft& aircraft);
    void EnsurePilot(std::int32_t& id, TCrewSeat seat, const QString& name);
    void DropPendingState();
    std::vector<udb::TBookmark> AttachmentRows(std::int32_t flightId);

    TDataModule1& dm_;
    TSettings& settings_;
    TTimeCalc& calc_;
    Prompt& prompt_;
    TFlightFields fields_;
    TRouteStatistics routes_;
    bool isNew_ = false;
    bool copied_ = false;
    bool aircraftCopied_ = false;
    bool distanceCopied_ = false;
    bool showing_ = false; // while Show fills the copy
    QString aircraftText_;
    QString descriptions_[2];
    // The route as shown, and the sector before it (SmartSectors).
    QString shownDeparture_, shownDestination_;
    std::optional<std::pair<QString, QString>> previousSector_;
    QStringList pendingAttachments_;
};

} // namespace skylore
