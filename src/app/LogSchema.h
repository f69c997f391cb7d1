// The tables of the two database files as data: the flight-log file at the
// current schema version and the airport file. Every column, type and index
// is listed once here; creating a new file, checking an opened one and the
// tests all read these lists.
#pragma once

#include "DbTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace skylore::schema {

// The schema version this program reads and writes ("DBVersion" in System).
constexpr int CurrentDBVersion = 21;

// The file names the program uses.
inline constexpr const char* kDefaultLogFileName = "log.udb";
inline constexpr const char* kLocationsFileName = "LOCATIONS.UDB";

struct TColumnSpec {
    const char* Name;
    udb::TFieldType Type;
    int Size = 0; // characters of a CHAR column, 0 for the other types
};

struct TIndexSpec {
    const char* Name;
    const char* Fields; // "A;B"
    udb::TIndexOptions Options = 0;
};

struct TTableSpec {
    const char* Name;
    std::vector<TColumnSpec> Columns;
    std::vector<TIndexSpec> Indexes;
    // The index the program reads the table in; empty for the stored order.
    const char* ReadIndex = "";
};

// Every table of a flight-log file, in the order they are created.
const std::vector<TTableSpec>& FlightLogTables();
// The one table of the airport file.
const TTableSpec& LocationsTable();
// A flight-log table by name (without regard to case); nullptr when none.
const TTableSpec* FindFlightLogTable(const std::string& name);

// ---- default rows ---------------------------------------------------------

struct TApproachTypeRow {
    int32_t Id;
    const char* Name;
};
// The approach types of a new log, with their fixed identifiers.
const std::vector<TApproachTypeRow>& DefaultApproachTypes();

struct TTimeFieldHandlingRow {
    const char* AssociatedField;
    int32_t CopyTimeFrom;
    bool ApplyHocCorrection;
};
const std::vector<TTimeFieldHandlingRow>& DefaultTimeFieldHandling();

struct TDutyTypeRow {
    int32_t Id;
    const char* Name;
    const char* Description;
    double Factor;
};
const std::vector<TDutyTypeRow>& DefaultDutyTypes();

struct TBucketContentRow {
    int32_t Id;
    const char* Description;
    int32_t DataSourceId;
    int32_t ColumnId; // a column identifier of the flights grid
    int32_t Operator;
};
const std::vector<TBucketContentRow>& DefaultBucketContents();

struct TIdTextRow {
    int32_t Id;
    const char* Text;
};
const std::vector<TIdTextRow>& DefaultBucketEndTypes();
const std::vector<TIdTextRow>& DefaultBucketStartTypes();

// The saved filter every log holds.
inline constexpr const char* kShowAllFlightsFilterName = "(Show all flights)";

// Simulator session types, identifiers assigned by the engine in this order.
const std::vector<const char*>& DefaultSimSessionTypes();

// Initial reference rows of a new log.
struct THocRow {
    const char* Name;
    bool LogAsPic, LogAsDual, LogAsCopilot, LogAsInstructor;
};
const std::vector<THocRow>& DefaultHocs();
const std::vector<const char*>& DefaultFlightCategories();
struct TAircraftCategoryRow {
    const char* Name;
    const char* Description;
};
const std::vector<TAircraftCategoryRow>& DefaultAircraftCategories();

} // namespace skylore::schema
