// Memory copies of the flight-log tables behind the flights grid.
//
// When a log is opened the flights and the reference tables they point to
// are copied into lists of plain records, each flight linked directly to its
// aircraft (and through it to the type and category), operating capacity,
// pilots and flight category. The grid reads only these; the data module's
// triggers keep them in step with every post and delete.
#pragma once

#include "IndexUnit.h"

#include <QString>
#include <QVariant>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace skylore {

class Prompt;
class TRowReader;
class TRowSource;
class TMemTables;

// ---------------------------------------------------------------------------
// Records

class TMemRecord {
public:
    TMemRecord() = default;
    TMemRecord(const TMemRecord&) = default;
    TMemRecord& operator=(const TMemRecord&) = default;
    virtual ~TMemRecord() = default;
    // Fills the record from the current row of its own table; links to other
    // records are resolved through `tables`.
    virtual void LoadFromDataSet(const TRowReader& row, TMemTables& tables) = 0;

    std::int32_t ID = -1;

protected:
    // The row's key, or the table's next automatic value while the row is
    // being inserted and its key is still null.
    void LoadKey(const TRowReader& row, const char* keyColumn);
};

class TAircraftCategory : public TMemRecord {
public:
    void LoadFromDataSet(const TRowReader& row, TMemTables& tables) override;
    QString Aircraft_Category_Name;
    QString Aircraft_Category_Description;
};

class TAircraftType : public TMemRecord {
public:
    void LoadFromDataSet(const TRowReader& row, TMemTables& tables) override;
    QString Aircraft_ICAO_Type;
    QString Aircraft_Type_Description;
    std::int32_t Aircraft_Category_ID = 0;
    TAircraftCategory* Category = nullptr;
    std::int32_t MTOW = 0;
    bool Multicrew = false, MultiEngine = false, Complex = false, Retractable = false, Taildragger = false,
         LogAsInstrumentTime = false;
    std::int32_t CruiseSpeedKnots = 0;
    QString EngineType;
    std::int32_t DefaultHOC = 0, DefaultFlightCategory = 0, defaultApproachType = 0;
};

class TAircraft : public TMemRecord {
public:
    void LoadFromDataSet(const TRowReader& row, TMemTables& tables) override;
    std::int32_t Aircraft_Type_ID = 0;
    TAircraftType* AircraftType = nullptr;
    QString Aircraft_Registration;
    bool Visible = false;
};

class THOC : public TMemRecord {
public:
    void LoadFromDataSet(const TRowReader& row, TMemTables& tables) override;
    QString HOC;
    bool LOGASPIC = false, LOGASDUAL = false, LOGASCOPILOT = false, LOGASINSTRUCTOR = false;
    std::int32_t minutesToSubtract = 0;
    double timeFactor = 0;
};

class TPilot : public TMemRecord {
public:
    void LoadFromDataSet(const TRowReader& row, TMemTables& tables) override;
    QString Name;
    bool Visible = false, P1 = false, P2 = false, TRITRE = false;
};

class TFlightCategory : public TMemRecord {
public:
    void LoadFromDataSet(const TRowReader& row, TMemTables& tables) override;
    QString FLIGHT_CATEGORY_DESCRIPTION;
};

class TApproachType : public TMemRecord {
public:
    void LoadFromDataSet(const TRowReader& row, TMemTables& tables) override;
    QString Approach_Type_Name;
};

class TSimulator : public TMemRecord {
public:
    void LoadFromDataSet(const TRowReader& row, TMemTables& tables) override;
    std::int32_t SimulatorID = 0; // a copy of the key
    QString Simulator_Code;
    QString Location;
    bool Simulator_Visible = false;
};

class TFlight : public TMemRecord {
public:
    void LoadFromDataSet(const TRowReader& row, TMemTables& tables) override;

    TAircraft* Aircraft = nullptr;
    THOC* Hoc = nullptr;
    TFlightCategory* FlightCategory = nullptr;
    TPilot* P1 = nullptr;
    TPilot* P2 = nullptr;
    QVariant Remarks;
    double Off_Blocks = 0, On_Blocks = 0;
    QString Departure, Destination, Departure_IATA, Destination_IATA;
    double Date_Of_Flight = 0;
    std::int32_t Year = 0, Month = 0;
    double Duration = 0, DuringDay = 0, DuringNight = 0, INS = 0;
    std::array<double, 4> User{};
    double DurationHM = 0, DuringDayHM = 0, DuringNightHM = 0, INSHM = 0;
    std::array<double, 4> UserHM{};
    std::int32_t DayTakeOffs = 0, DayLandings = 0, NightTakeOffs = 0, NightLandings = 0;
    std::int32_t App1_Type_ID = 0, App2_Type_ID = 0, App1_Count = 0, App2_Count = 0;
    std::int32_t GC_Dist_NM = 0;
    bool AutoLand = false;
    std::array<bool, 4> UserBool{};
    std::array<std::int32_t, 4> UserInt{};
    std::array<double, 4> UserDouble{};
    bool HasAttachment = false; // not stored in Flights
};

// ---------------------------------------------------------------------------
// Errors

class EMemTableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EMemTableNotOpen : public EMemTableError {
public:
    EMemTableNotOpen() : EMemTableError("Memory table not open") {}
};
class EMemTableEmpty : public EMemTableError {
public:
    EMemTableEmpty() : EMemTableError("Memory table empty") {}
};
class ESourceTableNotAssigned : public EMemTableError {
public:
    ESourceTableNotAssigned() : EMemTableError("Source table not assigned") {}
};
class ESourceTableNotActive : public EMemTableError {
public:
    using EMemTableError::EMemTableError;
};

// ---------------------------------------------------------------------------
// Memory tables

class TMemTable {
public:
    explicit TMemTable(QString tableName);
    virtual ~TMemTable();
    TMemTable(const TMemTable&) = delete;
    TMemTable& operator=(const TMemTable&) = delete;

    const QString& TableName() const { return tableName_; }

    // Loads every row of `source` in its current order. Failures while
    // reading leave the table closed and are told through `prompt`; the
    // records read so far stay.
    void Open(TRowSource* source, TMemTables& tables, Prompt& prompt);
    void Clear();
    // Clears the table and marks it closed.
    void Close();
    bool IsOpen() const { return open_; }

    std::size_t RecordCount() const;
    bool FindKey(std::int32_t key);
    void First();
    void Next();
    void Prior();
    bool Bof() const;
    bool Eof() const;
    std::int64_t RecNo() const;
    void GoTo(std::int64_t position);
    TMemRecord* Current() const;
    TMemRecord* RecordAt(std::size_t position) const;

    // Removes the current record; the one after it becomes current, or the
    // one before it when it was the last.
    void DeleteCurrent();
    // Makes `record` current; a record created by NewRecord joins the list
    // and the index unless its key is already there (then the record already
    // listed under that key becomes current and the new one is dropped).
    void Insert(TMemRecord* record);
    // An empty record of the table's type, current but not yet in the list.
    TMemRecord* NewRecord();

    // The record with the key, without moving the current position.
    TMemRecord* Lookup(std::int32_t key);

    // A copy of one of this table's records (links copied as they are), and
    // putting such a copy's values back into the record; used to undo a
    // mirrored change that the engine then refused.
    virtual std::unique_ptr<TMemRecord> CopyRecord(const TMemRecord& record) const = 0;
    virtual void AssignRecord(TMemRecord& target, const TMemRecord& source) const = 0;
    // All records, in list order.
    const std::vector<std::unique_ptr<TMemRecord>>& Records() const { return records_; }

protected:
    virtual std::unique_ptr<TMemRecord> CreateRecord() const = 0;

    void CheckOpen() const;

    QString tableName_;
    TIndex index_;
    std::vector<std::unique_ptr<TMemRecord>> records_;
    std::unique_ptr<TMemRecord> pending_; // made by NewRecord, not yet inserted
    TMemRecord* current_ = nullptr;
    std::int64_t position_ = 0;
    bool bof_ = true, eof_ = true;
    bool open_ = false;
};

template <class Record> class TMemTableOf : public TMemTable {
public:
    using TMemTable::TMemTable;
    Record* Find(std::int32_t key) { return static_cast<Record*>(Lookup(key)); }
    Record* At(std::size_t position) const { return static_cast<Record*>(RecordAt(position)); }

    std::unique_ptr<TMemRecord> CopyRecord(const TMemRecord& record) const override {
        return std::make_unique<Record>(static_cast<const Record&>(record));
    }
    void AssignRecord(TMemRecord& target, const TMemRecord& source) const override {
        static_cast<Record&>(target) = static_cast<const Record&>(source);
    }

protected:
    std::unique_ptr<TMemRecord> CreateRecord() const override { return std::make_unique<Record>(); }
};

using TMTableAircraftCategories = TMemTableOf<TAircraftCategory>;
using TMTableAircraftTypes = TMemTableOf<TAircraftType>;
using TMTableAircraft = TMemTableOf<TAircraft>;
using TMTableHoc = TMemTableOf<THOC>;
using TMTableFlightCategories = TMemTableOf<TFlightCategory>;
using TMTablePilots = TMemTableOf<TPilot>;
using TMTableApproachTypes = TMemTableOf<TApproachType>;
using TMTableSimulators = TMemTableOf<TSimulator>;

class TMTableFlights : public TMemTableOf<TFlight> {
public:
    using TMemTableOf<TFlight>::TMemTableOf;

    // The flight with the greatest date + off-blocks (first in list order on
    // a tie); null when no flight has a positive sum. Moves the position.
    TFlight* LatestFlight();
    // Scanning from the last flight back, the one that most closely precedes
    // date + time (by less than 365 days); null when none. Moves the position.
    TFlight* FlightBefore(double date, double time);
};

// The nine memory tables of the program, in their loading order.
class TMemTables {
public:
    TMemTables();

    TMTableAircraftCategories MTAircraftCategories;
    TMTableAircraftTypes MTAircraftTypes;
    TMTableAircraft MTAircraft;
    TMTableHoc MTHoc;
    TMTableFlightCategories MTFlightCategories;
    TMTablePilots MTPilots;
    TMTableFlights MTFlights;
    TMTableApproachTypes MTApproachTypes;
    TMTableSimulators MTSimulators;

    // The tables in the order in which links require them to be loaded.
    std::array<TMemTable*, 9> InLoadingOrder();
    // Clears and closes every table (the log was closed).
    void CloseAll();
};

} // namespace skylore
