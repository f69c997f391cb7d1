// TDataModule1: the owner of the two database files (the flight log and the
// airport file), one table dataset per table, the triggers that keep the
// memory tables in step, and the opening and closing of a flight log.
//
// It shows nothing itself: every message and question goes through the
// Prompt it is given. Steps that other parts of the program provide later
// (the schema upgrade, the password prompt, the grid's filter, file icons)
// are hooks; without them the data module behaves as described at each.
#pragma once

#include "AirportLookup.h"
#include "DMTriggers.h"
#include "SystemValues.h"
#include "udbDatabase.h"
#include "udbUdbTable.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace skylore {

class Prompt;
class TMemTables;
class TFlightsDataSource;
struct TSettings;

// The messages of opening and closing. "%1" is the path in question (the
// airport file's messages name the whole file path).
namespace dmmsg {
extern const char* const NoDatabaseDirectory;
extern const char* const NoLocationsFile;
extern const char* const CannotOpenLocations;
extern const char* const CannotOpenAutoOpen;
extern const char* const CannotFindAutoOpen;
extern const char* const NewerVersion;
extern const char* const OlderVersionQuestion;
extern const char* const NotConverted;
extern const char* const CouldNotConvert;
extern const char* const Converted;
extern const char* const ConvertedKeptOriginal;
extern const char* const CannotOpenFile;
extern const char* const FileDoesNotExist;
extern const char* const SomethingWrong;
extern const char* const Damaged;
extern const char* const DamagedQuestion;
extern const char* const OtherOrderQuestion;
extern const char* const OtherOrderKept;
extern const char* const AircraftPostError;
extern const char* const PasswordNotSupported;
} // namespace dmmsg

class TDataModule1 {
public:
    TDataModule1(TMemTables& memTables, TFlightsDataSource& flightsDataSource, Prompt& prompt);
    ~TDataModule1();
    TDataModule1(const TDataModule1&) = delete;
    TDataModule1& operator=(const TDataModule1&) = delete;

    // ---- database objects and tables ----
    udb::TUdbDataBase UdbDatabaseMain;
    udb::TUdbDataBase UdbDataBaseLocations;
    udb::TUdbDataBase UdbDataBaseRepair;

    udb::TUdbTable TableSystem, TableGridLayout, TableAircraftCategories, TableFlights, TableAircraft,
        TableHOC, TableAircraftTypes, TablePersonalDetails, TableReminders, TableFlightCategories,
        TableLocations, TableRoutes, TablePilots, TableFiltersFlights, TableAttachments,
        TableEmploymentHistory, TableApproachTypes, TableSimulators, TableSimSessions,
        TableSimSessionsTrainer, TableSimSessionTypes, TableTimeFieldHandling;
    // The flights in date and off-blocks order for the flight-log report,
    // limited to the flights the grid shows.
    udb::TUdbTable TableFlightsReport;

    // ---- flags ----
    bool DatabaseOpen = false;
    bool LocationsOpen = false;
    bool PasswordProtected = false;
    bool SuppressGridRefresh = false;
    bool PilotsChanged = false;
    // Whether the last OpenFlightLog failed because the file is damaged.
    bool LastOpenFoundDamage = false;
    bool AircraftChanged = false;

    // ---- start-up, opening and closing ----
    // What the data module does when it is created at start: opens the
    // airport file from the database folder and, when AutoOpen is set, the
    // auto-open log (switching AutoOpen off when that fails).
    void OpenAtStart(TSettings& settings);
    // Opens LOCATIONS.UDB in `folder` (with a trailing separator); false with
    // the error message when that fails.
    bool OpenLocations(const QString& folder);
    // The same for an airport file of any name.
    bool OpenLocationsFile(const QString& filePath);
    bool OpenFlightLog(const QString& path);
    void CloseFlightLog();
    void OpenAllTables();

    // ---- System ----
    QString GetSystemString(const QString& key) { return system_.GetSystemString(key); }
    std::int32_t GetSystemInteger(const QString& key) { return system_.GetSystemInteger(key); }
    double GetSystemDateTime(const QString& key) { return system_.GetSystemDateTime(key); }
    bool SetSystemString(const QString& key, const QString& value) {
        return system_.SetSystemString(key, value);
    }
    bool SetSystemInteger(const QString& key, std::int32_t value) {
        return system_.SetSystemInteger(key, value);
    }
    bool SetSystemDateTime(const QString& key, double value) { return system_.SetSystemDateTime(key, value); }

    // ---- airports ----
    bool LocateAirport(const QString& text) { return airports_.LocateAirport(text); }
    TAirportLookup& Airports() { return airports_; }

    // ---- other operations ----
    // Tells the grid that the flights changed, unless SuppressGridRefresh.
    void RefreshFlightsGrid();
    // Appends an Attachments row for the flight with the file's name, bytes
    // and icon, and marks the flight in MTFlights.
    void AddAttachment(std::int32_t flightId, const QString& filePath);
    void MarkFlightsWithAttachments();
    // Loads the memory tables again from the open log (after a transaction
    // that they had mirrored was rolled back).
    void ReloadMemoryTables();
    void HideAircraftUnusedSince(double date);
    void HidePilotsUnusedSince(double date);

    // ---- hooks ----
    // The schema upgrade of the file at `path` (closed while it runs) of an
    // older version; answers whether it succeeded, with the path the original
    // was kept under or the reason it failed. Without it an older file is not
    // converted.
    std::function<bool(const QString& path, int version, QString& keptOriginal, QString& error)>
        UpgradeDatabase;
    // The password prompt of a protected file; answers whether the right
    // password was given. Without it a protected file is not opened.
    std::function<bool()> CheckPassword;
    // The password prompt of an encrypted file (one the engine opens only
    // with its password): connects UdbDatabaseMain with the text typed,
    // which must also pass the gate of its System table (left open).
    // Without it an encrypted file is not opened. Not asked when the
    // caller gave UdbDatabaseMain the password (after changing the log's
    // protection).
    std::function<bool()> OpenEncryptedLog;
    // Repairs the damaged log at `path` (closed meanwhile) when the user
    // accepted; answers whether it was repaired (the log is then opened
    // again). Without it a damaged log is only reported. A log whose indexes
    // another program kept in another sort order is rebuilt by it too.
    std::function<bool(const QString& path)> RepairDamagedLog;
    // Whether the flights grid shows the flight under its current filter.
    // Without it every flight in MTFlights counts as shown.
    std::function<bool(std::int32_t flightId)> FlightVisibleInGrid;
    // The 32 x 32 icon of a file's type, as image bytes (empty: none).
    std::function<QByteArray(const QString& filePath)> FileIcon;

    TMemTables& MemTables() { return mem_; }
    Prompt& GetPrompt() { return prompt_; }

private:
    struct TTableEntry {
        udb::TUdbTable* Table;
        const char* Name;
        const char* ComponentName;
    };
    void ConfigureDatabase(udb::TUdbDataBase& dataBase);
    void SetUpTables();
    void SetUpTriggers();
    void LoadMemoryTables();
    void CloseTables();
    // Closes whatever is open after a failed opening and puts the airport
    // table back.
    void AbandonOpening();
    void ReopenLocationsTable();
    bool OpenDamagedLog(const QString& path);
    // Repairs the log (closed meanwhile) and opens it again; false when the
    // repair failed or the log did not open.
    bool RepairAndReopen(const QString& path);
    // After the open log's first checks: when some of its indexes are in
    // another sort order, offers to rebuild them. `reopened` then holds the
    // outcome of the repair and the second opening; false: go on opening.
    bool OfferIndexRebuild(const QString& path, bool& reopened);
    bool AcceptReportRow(udb::TDataSet& dataSet);
    template <class Visit> void ForEachFlightSince(double date, Visit visit);

    TMemTables& mem_;
    TFlightsDataSource& flightsDataSource_;
    Prompt& prompt_;
    std::vector<TTableEntry> tables_; // in OpenAllTables order
    TSystemValues system_;
    TAirportLookup airports_;
    TDMTriggers triggers_;
    bool repairing_ = false;
};

} // namespace skylore
