/*
 * Copies each flight-log table from a row source into an owning list of records kept in load
 * order, with a TIndex from key to record for lookups. Each record type fills itself from the
 * current row and links to records of other tables by key, but only when that table is already
 * open, so the order in which tables are opened decides which links resolve. A table keeps a
 * cursor (position, current record, bof and eof flags) and at most one pending record from
 * NewRecord, which Insert adopts into the list and the index. Nearly every reading and moving
 * method first checks that the table is open and throws EMemTableNotOpen if not. The flights table
 * adds two scans that pick a flight by its date plus off-blocks time.
 */
#include "MemTables.h"

#include "Prompt.h"
#include "RowSource.h"
#include "TimeHelpers.h"

#include <cmath>

namespace skylore {

namespace {

// Keeps at most `length` characters to match the column width; shorter strings come back
// unchanged.
QString Cut(const QString& text, int length) { return text.left(length); }

} // namespace

// ---------------------------------------------------------------------------
// Records

void TMemRecord::LoadKey(const TRowReader& row, const char* keyColumn) {
    ID = row.IsNull(keyColumn) ? row.NextAutoIncValue() : row.AsInteger(keyColumn);
}

void TAircraftCategory::LoadFromDataSet(const TRowReader& row, TMemTables&) {
    LoadKey(row, "Aircraft_Category_ID");
    Aircraft_Category_Name = row.AsString("Aircraft_Category_Name");
    Aircraft_Category_Description = row.AsString("Aircraft_Category_Description");
}

void TAircraftType::LoadFromDataSet(const TRowReader& row, TMemTables& tables) {
    LoadKey(row, "Aircraft_Type_ID");
    Aircraft_ICAO_Type = Cut(row.AsString("Aircraft_ICAO_Type"), 10);
    Aircraft_Type_Description = Cut(row.AsString("Aircraft_Type_Description"), 100);
    Aircraft_Category_ID = row.AsInteger("Aircraft_Category_ID");
    // Find returns null when the key is not listed, so a dangling Aircraft_Category_ID leaves
    // Category null while the number itself is kept.
    Category = tables.MTAircraftCategories.IsOpen() ? tables.MTAircraftCategories.Find(Aircraft_Category_ID)
                                                    : nullptr;
    MTOW = row.AsInteger("MTOW");
    Multicrew = row.AsBoolean("Multicrew");
    MultiEngine = row.AsBoolean("MultiEngine");
    Complex = row.AsBoolean("Complex");
    Retractable = row.AsBoolean("Retractable");
    Taildragger = row.AsBoolean("Taildragger");
    LogAsInstrumentTime = row.AsBoolean("LogAsInstrumentTime");
    CruiseSpeedKnots = row.AsInteger("CruiseSpeedKnots");
    EngineType = Cut(row.AsString("EngineType"), 10);
    DefaultHOC = row.AsInteger("DefaultHOC");
    DefaultFlightCategory = row.AsInteger("DefaultFlightCategory");
    defaultApproachType = row.AsInteger("defaultApproachType");
}

void TAircraft::LoadFromDataSet(const TRowReader& row, TMemTables& tables) {
    LoadKey(row, "Aircraft_ID");
    Aircraft_Type_ID = row.AsInteger("Aircraft_Type_ID");
    // The same rule as for the category link: null unless the types table is open and holds the
    // key.
    AircraftType = tables.MTAircraftTypes.IsOpen() ? tables.MTAircraftTypes.Find(Aircraft_Type_ID) : nullptr;
    Aircraft_Registration = Cut(row.AsString("Aircraft_Registration"), 10);
    Visible = row.AsBoolean("Visible");
}

void THOC::LoadFromDataSet(const TRowReader& row, TMemTables&) {
    LoadKey(row, "HOC_ID");
    HOC = Cut(row.AsString("HOC"), 15);
    LOGASPIC = row.AsBoolean("LOGASPIC");
    LOGASDUAL = row.AsBoolean("LOGASDUAL");
    LOGASCOPILOT = row.AsBoolean("LOGASCOPILOT");
    LOGASINSTRUCTOR = row.AsBoolean("LOGASINSTRUCTOR");
    minutesToSubtract = row.AsInteger("minutesToSubtract");
    timeFactor = row.AsFloat("timeFactor");
}

void TPilot::LoadFromDataSet(const TRowReader& row, TMemTables&) {
    LoadKey(row, "PilotID");
    Name = row.AsString("Name");
    Visible = row.AsBoolean("Visible");
    P1 = row.AsBoolean("P1");
    P2 = row.AsBoolean("P2");
    TRITRE = row.AsBoolean("TRITRE");
}

void TFlightCategory::LoadFromDataSet(const TRowReader& row, TMemTables&) {
    LoadKey(row, "FLIGHT_CATEGORY_ID");
    FLIGHT_CATEGORY_DESCRIPTION = row.AsString("FLIGHT_CATEGORY_DESCRIPTION");
}

void TApproachType::LoadFromDataSet(const TRowReader& row, TMemTables&) {
    LoadKey(row, "Approach_Type_ID");
    Approach_Type_Name = row.AsString("Approach_Type_Name");
}

void TSimulator::LoadFromDataSet(const TRowReader& row, TMemTables&) {
    LoadKey(row, "Simulator_ID");
    // Copied after LoadKey, so a row still being inserted gets the automatic value here too.
    SimulatorID = ID;
    Simulator_Code = Cut(row.AsString("Simulator_Code"), 20);
    Location = Cut(row.AsString("Location"), 25);
    Simulator_Visible = row.AsBoolean("Simulator_Visible");
}

void TFlight::LoadFromDataSet(const TRowReader& row, TMemTables& tables) {
    LoadKey(row, "Flight_ID");
    // One open-check-then-find helper for every link; it returns the typed record pointer of
    // whichever table is passed.
    auto link = [](auto& table, std::int32_t key) { return table.IsOpen() ? table.Find(key) : nullptr; };
    Aircraft = link(tables.MTAircraft, row.AsInteger("Aircraft_ID"));
    Hoc = link(tables.MTHoc, row.AsInteger("HOC_ID"));
    FlightCategory = link(tables.MTFlightCategories, row.AsInteger("Flight_Category_ID"));
    P1 = link(tables.MTPilots, row.AsInteger("P1_ID"));
    P2 = link(tables.MTPilots, row.AsInteger("P2_ID"));
    Remarks = row.AsVariant("Remarks");
    Off_Blocks = row.AsDateTime("Off_Blocks");
    On_Blocks = row.AsDateTime("On_Blocks");
    Departure = Cut(row.AsString("Departure"), 15);
    Destination = Cut(row.AsString("Destination"), 15);
    Departure_IATA = Cut(row.AsString("Departure_IATA"), 3);
    Destination_IATA = Cut(row.AsString("Destination_IATA"), 3);
    Date_Of_Flight = row.AsDateTime("Date_Of_Flight");
    // Year and Month are not read from columns; they are derived here from the flight date.
    const CalendarDate date = DecodeDate(Date_Of_Flight);
    Year = date.year;
    Month = date.month;
    Duration = row.AsFloat("Duration");
    DuringDay = row.AsFloat("DuringDay");
    DuringNight = row.AsFloat("DuringNight");
    INS = row.AsFloat("INS");
    DurationHM = row.AsDateTime("DurationHM");
    DuringDayHM = row.AsDateTime("DuringDayHM");
    DuringNightHM = row.AsDateTime("DuringNightHM");
    INSHM = row.AsDateTime("INSHM");
    // These name lists are index-aligned with the four-element User arrays; the loop bound of 4
    // has to match both.
    static const char* const kUser[] = {"User1", "User2", "User3", "User4"};
    static const char* const kUserHM[] = {"User1HM", "User2HM", "User3HM", "User4HM"};
    static const char* const kUserBool[] = {"User1Bool", "User2Bool", "User3Bool", "User4Bool"};
    static const char* const kUserInt[] = {"User1Int", "User2Int", "User3Int", "User4Int"};
    static const char* const kUserDouble[] = {"User1Double", "User2Double", "User3Double", "User4Double"};
    for (int i = 0; i < 4; ++i) {
        User[i] = row.AsFloat(kUser[i]);
        UserHM[i] = row.AsDateTime(kUserHM[i]);
        UserBool[i] = row.AsBoolean(kUserBool[i]);
        UserInt[i] = row.AsInteger(kUserInt[i]);
        UserDouble[i] = row.AsFloat(kUserDouble[i]);
    }
    DayTakeOffs = row.AsInteger("DayTakeOffs");
    DayLandings = row.AsInteger("DayLandings");
    NightTakeOffs = row.AsInteger("NightTakeOffs");
    NightLandings = row.AsInteger("NightLandings");
    App1_Type_ID = row.AsInteger("App1_Type_ID");
    App2_Type_ID = row.AsInteger("App2_Type_ID");
    App1_Count = row.AsInteger("App1_Count");
    App2_Count = row.AsInteger("App2_Count");
    GC_Dist_NM = row.AsInteger("GC_Dist_NM");
    AutoLand = row.AsBoolean("AutoLand");
}

// ---------------------------------------------------------------------------
// TMemTable

TMemTable::TMemTable(QString tableName) : tableName_(std::move(tableName)) {}

TMemTable::~TMemTable() = default;

void TMemTable::CheckOpen() const {
    if (!open_)
        throw EMemTableNotOpen();
}

void TMemTable::Open(TRowSource* source, TMemTables& tables, Prompt& prompt) {
    if (source == nullptr)
        throw ESourceTableNotAssigned();
    if (!source->Active())
        throw ESourceTableNotActive("Cannot open memory table because the source table (" +
                                    source->ComponentName().toStdString() + ") is not active.");
    // The table stays marked closed while loading, so a record that looked up its own table would
    // get null, and a failed load leaves it closed.
    open_ = false;
    // The source's position is saved and its controls are disabled for the scan; both are undone
    // on success and on failure.
    source->SaveBookmark();
    source->DisableControls();
    Clear();
    // The ID of the record being loaded, as far as it was read, for the message.
    std::int32_t loading = -1;
    try {
        // The inner handler restores the source for any exception and rethrows. The outer one
        // reports only std::exception; other exception types pass on to the caller with the table
        // closed.
        try {
            for (source->First(); !source->Eof(); source->Next()) {
                auto record = CreateRecord();
                // Reset for each row, so a failure before the key is read reports -1 rather than
                // the previous row's ID.
                loading = -1;
                try {
                    record->LoadFromDataSet(*source, tables);
                } catch (...) {
                    // LoadKey runs first in every LoadFromDataSet, so a failure in a later column
                    // still reports the row's key.
                    loading = record->ID;
                    throw;
                }
                loading = record->ID;
                index_.AddItem(record->ID, record.get());
                records_.push_back(std::move(record));
            }
        } catch (...) {
            source->RestoreBookmark();
            source->EnableControls();
            throw;
        }
        source->RestoreBookmark();
        source->EnableControls();
        // Keys are added in list order during the loop and sorted once here, before the table is
        // marked open and so before Lookup can be used.
        index_.Sort();
        open_ = true;
        First();
    } catch (const std::exception&) {
        open_ = false;
        // Shown for a std::exception from either the scan or the steps after it; `loading` then
        // holds the last key reached.
        prompt.ShowMessage(MessageKind::Plain,
                           QStringLiteral("Error reading record from physical table into memory table. "
                                          "Physical table: %1 Record ID: %2")
                               .arg(tableName_)
                               .arg(loading));
    }
}

// Leaves `open_` as it is, so clearing an open table keeps it open and empty. Destroying the
// pending record here also drops any record from NewRecord.
void TMemTable::Clear() {
    index_.Clear();
    records_.clear();
    pending_.reset();
    current_ = nullptr;
    position_ = 0;
    bof_ = eof_ = true;
}

void TMemTable::Close() {
    Clear();
    open_ = false;
}

std::size_t TMemTable::RecordCount() const {
    CheckOpen();
    return records_.size();
}

// Example: keys loaded as 5, 3, 9. FindKey(9) gets the record from the index, matches it at list
// position 2, and GoTo(2) sets eof because it is the last record.
bool TMemTable::FindKey(std::int32_t key) {
    CheckOpen();
    TMemRecord* found = index_.FindKey(key);
    if (found == nullptr)
        return false;
    // The list is in loading order, not key order; new records are appended,
    // so search from the end.
    for (std::size_t i = records_.size(); i-- > 0;) {
        if (records_[i].get() == found) {
            GoTo(static_cast<std::int64_t>(i));
            return true;
        }
    }
    // Reached only when the index holds a record that is no longer in the list.
    return false;
}

TMemRecord* TMemTable::Lookup(std::int32_t key) {
    CheckOpen();
    return index_.FindKey(key);
}

// bof is set even when there are records; eof is set only when the list is empty.
void TMemTable::First() {
    CheckOpen();
    position_ = 0;
    current_ = records_.empty() ? nullptr : records_.front().get();
    bof_ = true;
    eof_ = records_.empty();
}

void TMemTable::Next() {
    CheckOpen();
    // At the last record, only eof changes; position and current stay. With three records at
    // position 2, Next sets eof and current remains the third record.
    if (records_.empty() || position_ >= static_cast<std::int64_t>(records_.size()) - 1) {
        eof_ = true;
        return;
    }
    ++position_;
    current_ = records_[position_].get();
    bof_ = false;
    eof_ = false;
}

void TMemTable::Prior() {
    CheckOpen();
    // The mirror of Next: at position 0 only bof is set.
    if (position_ <= 0) {
        bof_ = true;
        return;
    }
    --position_;
    current_ = records_[position_].get();
    bof_ = false;
    eof_ = false;
}

bool TMemTable::Bof() const {
    CheckOpen();
    return bof_;
}

bool TMemTable::Eof() const {
    CheckOpen();
    return eof_;
}

std::int64_t TMemTable::RecNo() const {
    CheckOpen();
    return position_;
}

void TMemTable::GoTo(std::int64_t position) {
    CheckOpen();
    // An out-of-range position is ignored, leaving the cursor unchanged. With a single record,
    // both bof and eof become true.
    if (position < 0 || position >= static_cast<std::int64_t>(records_.size()))
        return;
    position_ = position;
    current_ = records_[position].get();
    bof_ = position == 0;
    eof_ = position == static_cast<std::int64_t>(records_.size()) - 1;
}

TMemRecord* TMemTable::Current() const {
    CheckOpen();
    return current_;
}

TMemRecord* TMemTable::RecordAt(std::size_t position) const {
    CheckOpen();
    return position < records_.size() ? records_[position].get() : nullptr;
}

void TMemTable::DeleteCurrent() {
    CheckOpen();
    if (records_.empty())
        throw EMemTableEmpty();
    // The pending record is not in the list, and a null current has nothing to erase, so both
    // cases return without change.
    if (current_ == nullptr || current_ == pending_.get())
        return;
    // The index entry is removed only when the index's record for that key is this very record.
    if (index_.FindKey(current_->ID) == current_)
        index_.DeleteFoundItem();
    const auto at = static_cast<std::size_t>(position_);
    // Erases at position_, which relies on position_ matching current_. Erasing destroys the
    // record.
    records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(at));
    if (records_.empty()) {
        current_ = nullptr;
        position_ = 0;
        bof_ = eof_ = true;
        return;
    }
    // The record after the deleted one now sits at the same index. When the last one was deleted,
    // the new last becomes current: deleting position 3 of 4 moves to 2.
    GoTo(static_cast<std::int64_t>(at < records_.size() ? at : records_.size() - 1));
}

void TMemTable::Insert(TMemRecord* record) {
    CheckOpen();
    if (record == nullptr)
        return;
    // A record that is neither pending nor listed is ignored.
    if (record != pending_.get()) {
        // Already a member of the list: just make it current.
        for (std::size_t i = 0; i < records_.size(); ++i)
            if (records_[i].get() == record) {
                GoTo(static_cast<std::int64_t>(i));
                return;
            }
        return;
    }
    // Taking the record out of `pending_` leaves no pending record. On the duplicate path below,
    // `owned` destroys the new record when this method returns.
    std::unique_ptr<TMemRecord> owned = std::move(pending_);
    if (TMemRecord* existing = index_.FindKey(owned->ID)) {
        // The key is listed already; the listed record stays the one the
        // grid and the links see.
        current_ = existing;
        // current_ is set first so it points at the listed record even if FindKey fails to place
        // the cursor.
        FindKey(owned->ID);
        return;
    }
    // The key goes into the already sorted index directly; the record is appended at the end of
    // the list, which is why FindKey searches from the back.
    index_.InsertSorted(owned->ID, owned.get());
    records_.push_back(std::move(owned));
    GoTo(static_cast<std::int64_t>(records_.size()) - 1);
}

// Replaces and destroys any earlier pending record. Its ID is -1 and position, bof and eof are
// left as they were.
TMemRecord* TMemTable::NewRecord() {
    CheckOpen();
    pending_ = CreateRecord();
    current_ = pending_.get();
    return current_;
}

// ---------------------------------------------------------------------------
// Queries on the flights

TFlight* TMTableFlights::LatestFlight() {
    CheckOpen();
    TFlight* best = nullptr;
    double bestSum = 0;
    std::int64_t bestPos = 0;
    for (std::size_t i = 0; i < records_.size(); ++i) {
        auto* f = static_cast<TFlight*>(records_[i].get());
        // Date and off-blocks add as day number plus day fraction: date 45000 with off-blocks 0.25
        // gives 45000.25. The strict > keeps the earlier-listed flight on a tie.
        const double sum = f->Date_Of_Flight + f->Off_Blocks;
        if (sum > bestSum) {
            bestSum = sum;
            best = f;
            bestPos = static_cast<std::int64_t>(i);
        }
    }
    if (best != nullptr)
        GoTo(bestPos);
    return best;
}

TFlight* TMTableFlights::FlightBefore(double date, double time) {
    CheckOpen();
    // Example: for target 45010.5, a flight at 45010.25 differs by 0.25 and qualifies. Flights at
    // or after the target, or 365 days or more before it, are skipped.
    const double target = date + time;
    TFlight* best = nullptr;
    double bestDifference = 0;
    std::int64_t bestPos = 0;
    // Scanning from the back with a strict <, so on equal differences the later-listed flight
    // wins.
    for (std::size_t n = records_.size(); n-- > 0;) {
        auto* f = static_cast<TFlight*>(records_[n].get());
        const double difference = target - (f->Date_Of_Flight + f->Off_Blocks);
        if (difference > 0 && difference < 365 && (best == nullptr || difference < bestDifference)) {
            best = f;
            bestDifference = difference;
            bestPos = static_cast<std::int64_t>(n);
        }
    }
    if (best != nullptr)
        GoTo(bestPos);
    return best;
}

// ---------------------------------------------------------------------------
// The nine tables

TMemTables::TMemTables()
    : MTAircraftCategories(QStringLiteral("Aircraft_Categories")),
      MTAircraftTypes(QStringLiteral("Aircraft_Types")), MTAircraft(QStringLiteral("Aircraft")),
      MTHoc(QStringLiteral("HOC")), MTFlightCategories(QStringLiteral("FlightCategories")),
      MTPilots(QStringLiteral("Pilots")), MTFlights(QStringLiteral("Flights")),
      MTApproachTypes(QStringLiteral("Approach_Types")), MTSimulators(QStringLiteral("Simulators")) {}

// Categories come before types, and types before aircraft. Aircraft, HOC, flight categories and
// pilots come before flights, because each LoadFromDataSet links only to tables that are already
// open. Approach types and simulators are linked from no record here, so they come last.
std::array<TMemTable*, 9> TMemTables::InLoadingOrder() {
    return {&MTAircraftCategories, &MTAircraftTypes, &MTAircraft,      &MTHoc,      &MTFlightCategories,
            &MTPilots,             &MTFlights,       &MTApproachTypes, &MTSimulators};
}

void TMemTables::CloseAll() {
    // Close does not check whether the table is open, so tables that were never opened close
    // without error.
    for (TMemTable* t : InLoadingOrder())
        t->Close();
}

} // namespace skylore
