#include "FlightEntry.h"
#include "Recalculate.h"

#include "DM.h"
#include "FlightEntryMessages.h"
#include "MemTables.h"
#include "Prompt.h"
#include "Settings.h"
#include "TimeCalc.h"
#include "TimeEdit.h"
#include "TimeFieldHandling.h"
#include "TimeHelpers.h"
#include "Windows1252.h"
#include "udbUdbTable.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include <climits>
#include <cmath>

namespace skylore {

namespace {

// The crew columns hold 25 characters; a longer name is cut here, so that
// the name stored is the name looked up the next time.
constexpr int kPilotNameLength = 25;
// A previous flight that landed less than this many days before the new
// flight's date counts as a short turnaround.
constexpr double kShortTurnaround = 0.15;

double Today() {
    const QDate d = QDate::currentDate();
    return EncodeDate(d.year(), d.month(), d.day());
}

bool Editing(const udb::TUdbTable& t) {
    return t.State() == udb::dsEdit || t.State() == udb::dsInsert;
}

TAircraftType* TypeOf(TMemTables& mem, const TAircraft* aircraft) {
    if (!aircraft)
        return nullptr;
    if (aircraft->AircraftType)
        return aircraft->AircraftType;
    return mem.MTAircraftTypes.IsOpen() ? mem.MTAircraftTypes.Find(aircraft->Aircraft_Type_ID) : nullptr;
}

} // namespace

TFlightEntry::TFlightEntry(TDataModule1& dm, TSettings& settings, TTimeCalc& calc, Prompt& prompt)
    : LastFlightDate(Today()), dm_(dm), settings_(settings), calc_(calc), prompt_(prompt), fields_(calc),
      routes_(dm.TableRoutes) {
    calc_.SetDate(LastFlightDate);
}

TFlightEntry::~TFlightEntry() = default;

const QString& TFlightEntry::EndDescription(TRouteEnd end) const {
    return descriptions_[end == TRouteEnd::Departure ? 0 : 1];
}

// ---------------------------------------------------------------------------
// Showing

void TFlightEntry::Show() {
    showing_ = true;
    udb::TUdbTable& t = dm_.TableFlights;
    isNew_ = t.State() == udb::dsInsert;
    copied_ = aircraftCopied_ = distanceCopied_ = false;
    pendingAttachments_.clear();
    ApplyDaylightSettings(calc_, settings_);
    calc_.SetDecimalDigits(settings_.StoreDecimalDigits);

    TFlightFields& f = fields_;
    f.LoadFromRecord(t);
    if (isNew_ && f.Date == 0)
        f.Date = LastFlightDate; // what the date field shows is what is stored
    TMemTables& mem = dm_.MemTables();
    f.Aircraft = f.AircraftID > 0 && mem.MTAircraft.IsOpen() ? mem.MTAircraft.Find(f.AircraftID) : nullptr;
    aircraftText_ = f.Aircraft ? f.Aircraft->Aircraft_Registration : QString();
    ApplyAirportEffect(TRouteEnd::Departure, f.Departure);
    ApplyAirportEffect(TRouteEnd::Destination, f.Destination);
    ApplyCapacity(f.HocID);
    calc_.SetDate(f.Date);
    calc_.SetTime1(f.OffBlocks);
    calc_.SetTime2(f.OnBlocks);
    shownDeparture_ = f.Departure;
    shownDestination_ = f.Destination;
    previousSector_.reset();
    if (isNew_) {
        SetPilotByName(TCrewSeat::P1, settings_.DefaultP1);
        SetPilotByName(TCrewSeat::P2, settings_.DefaultP2);
        if (!settings_.DefaultFrom.trimmed().isEmpty())
            RouteEndValidated(TRouteEnd::Departure, settings_.DefaultFrom);
        if (!settings_.DefaultTo.trimmed().isEmpty())
            RouteEndValidated(TRouteEnd::Destination, settings_.DefaultTo);
    } else if (settings_.SmartSectors) {
        if (const TFlight* p = FindPreviousFlight(f.OffBlocks, f.Date))
            previousSector_ = std::make_pair(p->Departure, p->Destination);
    }
    f.FlightModified = false;
    showing_ = false;
}

void TFlightEntry::DropPendingState() {
    udb::TUdbTable& t = dm_.TableFlights;
    if (Editing(t))
        t.Cancel();
    pendingAttachments_.clear();
}

bool TFlightEntry::Ok() {
    if (!fields_.FlightModified) {
        DropPendingState();
        return true;
    }
    if (!Save())
        return false;
    UpdateRouteStatistics();
    if (FlightSaved)
        FlightSaved();
    return true;
}

bool TFlightEntry::NewFlight() {
    if (!Ok())
        return false;
    dm_.TableFlights.Append();
    Show();
    return true;
}

void TFlightEntry::Cancel() {
    DropPendingState();
}

bool TFlightEntry::Save() {
    TFlightFields& f = fields_;
    TMemTables& mem = dm_.MemTables();
    // A registration that names no aircraft is never stored as -1: the
    // aircraft is added first, or the flight stays open.
    const QString registration = aircraftText_.trimmed();
    if (registration.isEmpty()) {
        // An empty field is no aircraft (a reference the user never touched
        // is kept as it was loaded).
        if (f.AircraftID < 0)
            f.AircraftID = 0;
        f.Aircraft = nullptr;
    } else if (f.Aircraft == nullptr || f.AircraftID <= 0) {
        if (TAircraft* known = FindAircraftByRegistration(registration)) {
            TakeAircraft(*known);
        } else {
            if (!prompt_.AskYesNo(QString::fromUtf8(entrymsg::AddAircraftQuestion).arg(registration)))
                return false;
            if (!AddAircraft)
                return false;
            const std::optional<std::int32_t> added = AddAircraft(registration);
            TAircraft* aircraft = added && mem.MTAircraft.IsOpen() ? mem.MTAircraft.Find(*added) : nullptr;
            if (!aircraft)
                return false;
            AircraftFromEditor(*aircraft);
        }
    }
    if (f.Aircraft && !f.Aircraft->Visible)
        MakeAircraftVisible(*f.Aircraft);

    udb::TUdbTable& t = dm_.TableFlights;
    if (!Editing(t))
        t.Edit();
    f.WriteToRecord(t);
    t.Post();
    f.FlightID = t.FieldByName("Flight_ID").AsInteger();
    LastFlightDate = f.Date;
    const QStringList pending = pendingAttachments_;
    pendingAttachments_.clear();
    for (const QString& path : pending)
        dm_.AddAttachment(f.FlightID, path);
    f.FlightModified = false;
    return true;
}

void TFlightEntry::UpdateRouteStatistics() {
    if (!settings_.SmartSectors)
        return;
    const TFlightFields& f = fields_;
    if (!isNew_ && previousSector_)
        routes_.UncountRoute(previousSector_->first, previousSector_->second, shownDeparture_, shownDestination_);
    if (const TFlight* p = FindPreviousFlight(f.OffBlocks, f.Date))
        routes_.CountRoute(p->Departure, p->Destination, f.Departure, f.Destination);
}

// ---------------------------------------------------------------------------
// The recompute chain

void TFlightEntry::ApplyAirportEffect(TRouteEnd end, const QString& text) {
    const bool departure = end == TRouteEnd::Departure;
    QString identifier = text.trimmed();
    QString iata = QStringLiteral("---");
    FlightEnd position;
    QString description;
    if (!identifier.isEmpty() && dm_.LocateAirport(identifier)) {
        const TAirport airport = dm_.Airports().CurrentAirport();
        description = dm_.Airports().AirportDescription();
        if (!airport.IATA.isEmpty())
            iata = airport.IATA;
        if (!airport.ICAO.isEmpty())
            identifier = airport.ICAO;
        if (airport.WGS_DLAT) {
            departure ? calc_.SetLat1(*airport.WGS_DLAT) : calc_.SetLat2(*airport.WGS_DLAT);
            position.lat = airport.WGS_DLAT;
        }
        if (airport.WGS_DLON) {
            departure ? calc_.SetLon1(*airport.WGS_DLON) : calc_.SetLon2(*airport.WGS_DLON);
            position.lon = airport.WGS_DLON;
        }
    }
    TFlightFields& f = fields_;
    (departure ? f.Departure : f.Destination) = identifier;
    (departure ? f.DepartureIATA : f.DestinationIATA) = iata;
    (departure ? f.DepartureEnd : f.DestinationEnd) = position;
    descriptions_[departure ? 0 : 1] = description;
}

void TFlightEntry::ApplyCapacity(std::int32_t hocId) {
    fields_.HocID = hocId;
    TMemTables& mem = dm_.MemTables();
    const THOC* hoc = hocId > 0 && mem.MTHoc.IsOpen() ? mem.MTHoc.Find(hocId) : nullptr;
    // Without a capacity (or one without a factor) there is no correction.
    calc_.SetTimeCorrectionMinutesToSubtract(hoc ? hoc->minutesToSubtract : 0);
    calc_.SetTimeCorrectionFactor(hoc && hoc->timeFactor > 0 ? hoc->timeFactor : 1.0);
}

bool TFlightEntry::LogAsInstrumentTime() {
    TMemTables& mem = dm_.MemTables();
    TAircraft* aircraft = fields_.AircraftID > 0 && mem.MTAircraft.IsOpen() ? mem.MTAircraft.Find(fields_.AircraftID)
                                                                           : nullptr;
    const TAircraftType* type = TypeOf(mem, aircraft);
    return type && type->LogAsInstrumentTime;
}

void TFlightEntry::Recompute(bool counts, bool distance) {
    ApplyTimeFieldHandling(fields_, ReadTimeFieldHandling(dm_.TableTimeFieldHandling), settings_,
                           LogAsInstrumentTime());
    if (counts)
        AdjustTakeOffsLandings(fields_, isNew_);
    if (distance)
        WorkOutDistance();
}

namespace {

int CruiseSpeedOf(TMemTables& mem, std::int32_t aircraftId) {
    TAircraft* aircraft =
        aircraftId > 0 && mem.MTAircraft.IsOpen() ? mem.MTAircraft.Find(aircraftId) : nullptr;
    const TAircraftType* type = TypeOf(mem, aircraft);
    return type ? type->CruiseSpeedKnots : 0;
}

} // namespace

void TFlightEntry::WorkOutDistance() {
    TFlightFields& f = fields_;
    const int nm = FlightDistanceNM(f.DepartureEnd, f.DestinationEnd, CruiseSpeedOf(dm_.MemTables(), f.AircraftID),
                                    calc_.Duration(), f.Distance);
    if (nm != f.Distance)
        distanceCopied_ = false;
    f.Distance = nm;
}

bool TFlightEntry::DistanceRuleApplies() {
    const TFlightFields& f = fields_;
    return FlightDistanceNM(f.DepartureEnd, f.DestinationEnd, CruiseSpeedOf(dm_.MemTables(), f.AircraftID),
                            calc_.Duration(), INT_MIN) != INT_MIN;
}

// ---------------------------------------------------------------------------
// Reactions

void TFlightEntry::DateChanged(double date) {
    fields_.FlightModified = true;
    fields_.Date = std::floor(date);
    calc_.SetDate(fields_.Date);
    Recompute(true, false);
}

bool TFlightEntry::LeaveDate(double shownDate) {
    if (std::floor(shownDate) != fields_.Date)
        DateChanged(shownDate);
    else
        calc_.SetDate(fields_.Date);
    return AutoCopyFromPrevious();
}

bool TFlightEntry::AutoCopyFromPrevious() {
    if (!isNew_ || !settings_.AutoCopy || copied_)
        return false;
    TFlightFields& f = fields_;
    const TFlight* p = FindPreviousFlight(1.0, f.Date);
    if (!p)
        return false;
    const QString& homebase = settings_.AirportHomebase;
    const bool sameDate = std::floor(p->Date_Of_Flight) == f.Date;
    const bool awayFromBase = !homebase.trimmed().isEmpty() && !IsHomebase(homebase, p->Destination) &&
                              !IsHomebase(homebase, p->Destination_IATA);
    if (!sameDate && !awayFromBase)
        return false;
    copied_ = true;
    f.FlightModified = true;
    TMemTables& mem = dm_.MemTables();
    // The turnaround counts from the landing: on the next date when the
    // on-blocks time is earlier than the off-blocks time.
    const double landed = p->Date_Of_Flight + p->On_Blocks + (p->On_Blocks < p->Off_Blocks ? 1.0 : 0.0);
    aircraftCopied_ = false;
    if (p->Aircraft && (f.Date - landed < kShortTurnaround || settings_.CopyAircraftAfterLongTurnaround)) {
        aircraftCopied_ = true;
        f.AircraftID = p->Aircraft->ID;
        f.Aircraft = p->Aircraft;
        aircraftText_ = p->Aircraft->Aircraft_Registration;
        const TAircraftType* type = TypeOf(mem, p->Aircraft);
        if (type && type->defaultApproachType > 0) {
            f.App1Type = type->defaultApproachType;
            f.App1Count = 1;
        }
    }
    if (p->Hoc)
        SetCapacity(p->Hoc->ID);
    const QString departure = settings_.SwapToFrom ? p->Destination : p->Departure;
    const QString destination = settings_.SwapToFrom ? p->Departure : p->Destination;
    ApplyAirportEffect(TRouteEnd::Departure, departure);
    ApplyAirportEffect(TRouteEnd::Destination, destination);
    f.Distance = p->GC_Dist_NM;
    distanceCopied_ = true;
    const TPilot* p1 = settings_.SwapP1P2 ? p->P2 : p->P1;
    const TPilot* p2 = settings_.SwapP1P2 ? p->P1 : p->P2;
    if (p1)
        f.P1ID = p1->ID;
    if (p2)
        f.P2ID = p2->ID;
    if (p->FlightCategory)
        f.CategoryID = p->FlightCategory->ID;
    return true;
}

TAircraft* TFlightEntry::FindAircraftByRegistration(const QString& registration) {
    TMemTables& mem = dm_.MemTables();
    if (!mem.MTAircraft.IsOpen())
        return nullptr;
    const QString wanted = registration.trimmed();
    if (wanted.isEmpty())
        return nullptr;
    TAircraft* hidden = nullptr;
    for (const auto& r : mem.MTAircraft.Records()) {
        auto* a = static_cast<TAircraft*>(r.get());
        if (a->Aircraft_Registration.trimmed().compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        if (a->Visible)
            return a;
        if (!hidden)
            hidden = a;
    }
    return hidden;
}

TAircraftMatch TFlightEntry::AircraftTextChanged(const QString& text, TAircraft* selected) {
    TFlightFields& f = fields_;
    f.FlightModified = true;
    aircraftText_ = text;
    f.AircraftID = -1;
    f.Aircraft = nullptr;
    if (text.trimmed().isEmpty()) {
        f.AircraftID = 0;
        return TAircraftMatch::None;
    }
    if (selected && selected->Aircraft_Registration == text) {
        TakeAircraft(*selected);
        return TAircraftMatch::Taken;
    }
    if (TAircraft* whole = FindAircraftByRegistration(text)) {
        TakeAircraft(*whole);
        return TAircraftMatch::Taken;
    }
    if (text.size() == 2 && dm_.MemTables().MTAircraft.IsOpen()) {
        const QString ending = text.toUpper();
        for (const auto& r : dm_.MemTables().MTAircraft.Records()) {
            auto* a = static_cast<TAircraft*>(r.get());
            if (a->Visible && a->Aircraft_Registration.trimmed().toUpper().endsWith(ending)) {
                aircraftText_ = a->Aircraft_Registration;
                TakeAircraft(*a);
                return TAircraftMatch::Completed;
            }
        }
    }
    return TAircraftMatch::None;
}

void TFlightEntry::TakeAircraft(TAircraft& aircraft) {
    TFlightFields& f = fields_;
    f.FlightModified = true;
    f.AircraftID = aircraft.ID;
    f.Aircraft = &aircraft;
    if (aircraftText_.trimmed().compare(aircraft.Aircraft_Registration.trimmed(), Qt::CaseInsensitive) != 0)
        aircraftText_ = aircraft.Aircraft_Registration;
    // Type defaults of 0 mean none: they keep what the flight has.
    if (const TAircraftType* type = TypeOf(dm_.MemTables(), &aircraft)) {
        if ((f.HocID == 0 || isNew_) && type->DefaultHOC > 0)
            SetCapacity(type->DefaultHOC);
        if ((f.CategoryID == 0 || isNew_) && type->DefaultFlightCategory > 0)
            f.CategoryID = type->DefaultFlightCategory;
        if (isNew_ && type->defaultApproachType > 0) {
            f.App1Type = type->defaultApproachType;
            f.App1Count = 1;
        }
    }
    WorkOutDistance();
}

void TFlightEntry::AircraftFromEditor(TAircraft& aircraft) {
    TFlightFields& f = fields_;
    f.FlightModified = true;
    aircraftText_ = aircraft.Aircraft_Registration;
    f.AircraftID = aircraft.ID;
    f.Aircraft = &aircraft;
    if (const TAircraftType* type = TypeOf(dm_.MemTables(), &aircraft))
        if ((f.HocID == 0 || isNew_) && type->DefaultHOC > 0)
            SetCapacity(type->DefaultHOC);
    WorkOutDistance();
}

void TFlightEntry::MakeAircraftVisible(TAircraft& aircraft) {
    udb::TUdbTable& t = dm_.TableAircraft;
    if (!t.Locate("Aircraft_ID", {udb::TValue(aircraft.ID)}))
        return;
    t.Edit();
    t.FieldByName("Visible").SetAsBoolean(true);
    try {
        t.Post();
    } catch (...) {
        t.Cancel();
        throw;
    }
}

void TFlightEntry::SetCapacity(std::int32_t hocId) {
    ApplyCapacity(hocId);
    if (!showing_) {
        fields_.FlightModified = true;
        Recompute(false, false);
    }
}

void TFlightEntry::EnsurePilot(std::int32_t& id, TCrewSeat seat, const QString& typed) {
    const QString name = typed.trimmed().left(kPilotNameLength).trimmed();
    if (name.isEmpty()) {
        id = 0;
        return;
    }
    const auto bytes = EncodeWindows1252(name);
    if (!bytes)
        throw EFlightEntryError(QString::fromUtf8(entrymsg::NoWindows1252Form).arg(QStringLiteral("name"), name));
    const char* role = seat == TCrewSeat::P1 ? "P1" : "P2";
    TMemTables& mem = dm_.MemTables();
    const TPilot* found = nullptr;
    if (mem.MTPilots.IsOpen())
        for (const auto& r : mem.MTPilots.Records()) {
            const auto* p = static_cast<const TPilot*>(r.get());
            if (p->Name.trimmed().compare(name, Qt::CaseInsensitive) == 0) {
                found = p;
                break;
            }
        }
    udb::TUdbTable& t = dm_.TablePilots;
    if (found) {
        id = found->ID;
        const bool hasRole = seat == TCrewSeat::P1 ? found->P1 : found->P2;
        if (found->Visible && hasRole)
            return;
        if (!t.Locate("PilotID", {udb::TValue(found->ID)}))
            return;
        t.Edit();
        t.FieldByName("Visible").SetAsBoolean(true);
        t.FieldByName(role).SetAsBoolean(true);
    } else {
        t.Append();
        t.FieldByName("Name").SetAsString(*bytes);
        t.FieldByName("Visible").SetAsBoolean(true);
        t.FieldByName("P1").SetAsBoolean(seat == TCrewSeat::P1);
        t.FieldByName("P2").SetAsBoolean(seat == TCrewSeat::P2);
    }
    try {
        t.Post();
    } catch (...) {
        t.Cancel();
        throw;
    }
    id = t.FieldByName("PilotID").AsInteger();
    CrewListsStale = true;
}

void TFlightEntry::SetPilotByName(TCrewSeat seat, const QString& name) {
    std::int32_t& id = seat == TCrewSeat::P1 ? fields_.P1ID : fields_.P2ID;
    EnsurePilot(id, seat, name);
    fields_.FlightModified = true;
}

void TFlightEntry::SetPilot(TCrewSeat seat, std::int32_t pilotId) {
    (seat == TCrewSeat::P1 ? fields_.P1ID : fields_.P2ID) = pilotId;
    fields_.FlightModified = true;
}

void TFlightEntry::RouteEndValidated(TRouteEnd end, const QString& text) {
    TFlightFields& f = fields_;
    f.FlightModified = true;
    const QString before = end == TRouteEnd::Departure ? f.Departure : f.Destination;
    ApplyAirportEffect(end, text);
    const QString& after = end == TRouteEnd::Departure ? f.Departure : f.Destination;
    const bool routeChanged = before != after;
    // A distance copied from the previous flight belongs to that route.
    if (routeChanged && distanceCopied_ && !DistanceRuleApplies()) {
        f.Distance = 0;
        distanceCopied_ = false;
    }
    Recompute(true, true);
}

void TFlightEntry::BlockTimesChanged(double offBlocks, double onBlocks) {
    TFlightFields& f = fields_;
    f.FlightModified = true;
    f.OffBlocks = offBlocks - std::floor(offBlocks);
    f.OnBlocks = onBlocks - std::floor(onBlocks);
    calc_.SetTime1(f.OffBlocks);
    calc_.SetTime2(f.OnBlocks);
    Recompute(true, true);
}

void TFlightEntry::TimeFieldEdited(int field, const QString& text) {
    const TTimeEditValue v = ReadTimeEdit(text, settings_);
    SetTimeField(field, {v.DecimalHours, v.HoursMinutes});
}

void TFlightEntry::SetTimeField(int field, const TTimeValue& value) {
    if (field < 0 || field >= kTimeFieldCount)
        return;
    fields_.Times[field] = value;
    fields_.FlightModified = true;
}

void TFlightEntry::SetCount(TCount count, std::int32_t value) {
    TFlightFields& f = fields_;
    switch (count) {
    case TCount::DayTakeOffs: f.DayTakeOffs = value; break;
    case TCount::NightTakeOffs: f.NightTakeOffs = value; break;
    case TCount::DayLandings: f.DayLandings = value; break;
    case TCount::NightLandings: f.NightLandings = value; break;
    case TCount::App1Count: f.App1Count = value; break;
    case TCount::App2Count: f.App2Count = value; break;
    }
    f.FlightModified = true;
}

void TFlightEntry::SetApproachType(int approach, std::optional<std::int32_t> typeId) {
    if (!typeId)
        return;
    (approach == 1 ? fields_.App1Type : fields_.App2Type) = *typeId;
    fields_.FlightModified = true;
}

void TFlightEntry::SetCategory(std::int32_t categoryId) {
    fields_.CategoryID = categoryId;
    fields_.FlightModified = true;
}

void TFlightEntry::SetRemarks(const QString& remarks) {
    fields_.Remarks = remarks;
    fields_.FlightModified = true;
}

void TFlightEntry::SetAutoLand(bool value) {
    fields_.AutoLand = value;
    fields_.FlightModified = true;
}

void TFlightEntry::SetUserBool(int index, bool value) {
    fields_.UserBool.at(static_cast<std::size_t>(index)) = value;
    fields_.FlightModified = true;
}

void TFlightEntry::SetUserInt(int index, std::int32_t value) {
    fields_.UserInt.at(static_cast<std::size_t>(index)) = value;
    fields_.FlightModified = true;
}

void TFlightEntry::SetUserDouble(int index, double value) {
    fields_.UserDouble.at(static_cast<std::size_t>(index)) = value;
    fields_.FlightModified = true;
}

void TFlightEntry::SetDistance(std::int32_t nauticalMiles) {
    fields_.Distance = nauticalMiles;
    distanceCopied_ = false;
    fields_.FlightModified = true;
}

// ---------------------------------------------------------------------------
// The previous flight and routes

TFlight* TFlightEntry::FindPreviousFlight(double time, double date) {
    TMTableFlights& flights = dm_.MemTables().MTFlights;
    return flights.IsOpen() ? flights.FlightBefore(date, time) : nullptr;
}

QStringList TFlightEntry::RouteSuggestions() {
    QStringList list;
    if (const TFlight* p = FindPreviousFlight(fields_.OffBlocks, fields_.Date))
        routes_.SuggestRoutes(p->Departure, p->Destination, list, settings_);
    return list;
}

void TFlightEntry::ChooseRoute(const QString& entry) {
    const QString separator = QStringLiteral(" - ");
    const qsizetype at = entry.indexOf(separator);
    if (at < 0)
        return;
    RouteEndValidated(TRouteEnd::Departure, entry.left(at));
    RouteEndValidated(TRouteEnd::Destination, entry.mid(at + separator.size()));
}

// ---------------------------------------------------------------------------
// Automatic advance

bool TFlightEntry::AutoAdvanceActive() const {
    return settings_.AutoAdvanceToNextField && (!settings_.AutoAdvanceOnlyWhenEnteringNewRecord || isNew_);
}

TEntryField TFlightEntry::NextEntryField(TEntryField current) const {
    auto hasDefault = [&](TEntryField field) {
        const bool skip = settings_.SkipFieldWhenDefaultPresent;
        switch (field) {
        case TEntryField::Capacity: {
            TMemTables& mem = dm_.MemTables();
            TAircraft* aircraft = fields_.AircraftID > 0 && mem.MTAircraft.IsOpen()
                                      ? mem.MTAircraft.Find(fields_.AircraftID)
                                      : nullptr;
            const TAircraftType* type = TypeOf(mem, aircraft);
            return skip && type && type->DefaultHOC > 0;
        }
        case TEntryField::P1: return skip && !settings_.DefaultP1.trimmed().isEmpty();
        case TEntryField::P2: return skip && !settings_.DefaultP2.trimmed().isEmpty();
        case TEntryField::From: return !settings_.DefaultFrom.trimmed().isEmpty();
        case TEntryField::To: return !settings_.DefaultTo.trimmed().isEmpty();
        default: return false;
        }
    };
    if (current == TEntryField::None)
        return TEntryField::None;
    auto next = static_cast<TEntryField>(static_cast<int>(current) + 1);
    while (next != TEntryField::None && hasDefault(next))
        next = static_cast<TEntryField>(static_cast<int>(next) + 1);
    return next;
}

int TFlightEntry::DigitsToAdvance(TEntryField field) const {
    switch (field) {
    case TEntryField::Date: return 12;
    case TEntryField::Off:
    case TEntryField::On: return 4;
    case TEntryField::DayTakeOffs:
    case TEntryField::NightTakeOffs:
    case TEntryField::App1Count:
    case TEntryField::App2Count:
    case TEntryField::DayLandings:
    case TEntryField::NightLandings: return fields_.Times[tfDuration].Decimal < 30 ? 1 : 0;
    default: return 0;
    }
}

bool TFlightEntry::AirportCodeComplete(const QString& text) {
    return text.size() == settings_.AirportIDFieldCapacity && dm_.LocateAirport(text);
}

// ---------------------------------------------------------------------------
// Attachments

std::vector<udb::TBookmark> TFlightEntry::AttachmentRows(std::int32_t flightId) {
    std::vector<udb::TBookmark> rows;
    udb::TUdbTable& t = dm_.TableAttachments;
    if (!t.Active() || flightId <= 0)
        return rows;
    udb::TField& id = t.FieldByName("Flight_ID");
    for (t.First(); !t.Eof(); t.Next())
        if (!id.IsNull() && id.AsInteger() == flightId)
            rows.push_back(t.GetBookmark());
    return rows;
}

std::vector<TAttachmentEntry> TFlightEntry::Attachments() {
    std::vector<TAttachmentEntry> list;
    if (!isNew_) {
        udb::TUdbTable& t = dm_.TableAttachments;
        for (const udb::TBookmark& row : AttachmentRows(fields_.FlightID)) {
            t.GotoBookmark(row);
            list.push_back({DecodeWindows1252(t.FieldByName("Attachment_Filename").AsString()), false});
        }
    }
    for (const QString& path : pendingAttachments_)
        list.push_back({QFileInfo(path).fileName(), true});
    return list;
}

void TFlightEntry::AddAttachments(const QStringList& paths) {
    if (isNew_) {
        // Kept until the flight is saved and has its id.
        pendingAttachments_.append(paths);
        return;
    }
    for (const QString& path : paths)
        dm_.AddAttachment(fields_.FlightID, path);
}

bool TFlightEntry::DeleteAttachment(int index) {
    const std::vector<TAttachmentEntry> list = Attachments();
    if (index < 0 || index >= static_cast<int>(list.size()))
        return false;
    if (!prompt_.AskYesNo(QString::fromUtf8(entrymsg::DeleteAttachmentQuestion)))
        return false;
    const std::vector<udb::TBookmark> rows = isNew_ ? std::vector<udb::TBookmark>() : AttachmentRows(fields_.FlightID);
    const auto stored = static_cast<int>(rows.size());
    if (index >= stored) {
        pendingAttachments_.removeAt(index - stored);
        return true;
    }
    udb::TUdbTable& t = dm_.TableAttachments;
    t.GotoBookmark(rows[static_cast<std::size_t>(index)]);
    t.Delete();
    if (stored == 1)
        if (TFlight* flight = dm_.MemTables().MTFlights.IsOpen() ? dm_.MemTables().MTFlights.Find(fields_.FlightID)
                                                                 : nullptr)
            flight->HasAttachment = false;
    return true;
}

bool TFlightEntry::SaveAttachmentAs(int index, const QString& path) {
    const std::vector<TAttachmentEntry> list = Attachments();
    if (index < 0 || index >= static_cast<int>(list.size()))
        return false;
    const std::vector<udb::TBookmark> rows = isNew_ ? std::vector<udb::TBookmark>() : AttachmentRows(fields_.FlightID);
    const auto stored = static_cast<int>(rows.size());
    QByteArray content;
    if (index < stored) {
        udb::TUdbTable& t = dm_.TableAttachments;
        t.GotoBookmark(rows[static_cast<std::size_t>(index)]);
        const udb::TBytes bytes = t.FieldByName("Attachment").AsBytes();
        content = QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    } else {
        QFile source(pendingAttachments_.at(index - stored));
        if (!source.open(QIODevice::ReadOnly)) {
            prompt_.ShowMessage(MessageKind::Error, QString::fromUtf8(entrymsg::CannotSaveAttachment));
            return false;
        }
        content = source.readAll();
    }
    if (QFileInfo::exists(path) && !prompt_.AskYesNo(QString::fromUtf8(entrymsg::OverwriteFileQuestion)))
        return false;
    const QStorageInfo volume(QFileInfo(path).absolutePath());
    if (volume.isValid() && volume.bytesAvailable() >= 0 && volume.bytesAvailable() < content.size()) {
        prompt_.ShowMessage(MessageKind::Error, QString::fromUtf8(entrymsg::NotEnoughSpace));
        return false;
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.commit()) {
        prompt_.ShowMessage(MessageKind::Error, QString::fromUtf8(entrymsg::CannotSaveAttachment));
        return false;
    }
    return true;
}

} // namespace skylore
