#include "DM.h"
#include "ExpiryWatch.h"

#include "DataProvider.h"
#include "LogSchema.h"
#include "MemTables.h"
#include "Prompt.h"
#include "Settings.h"
#include "UdbRowSource.h"
#include "Windows1252.h"
#include "udbErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace skylore {

namespace dmmsg {
const char* const NoDatabaseDirectory =
    "The database directory that has been specified in the Tools - Preferences menu does not exist. Please "
    "select a valid directory and restart the program.";
const char* const NoLocationsFile = "Cannot find the location database. (%1). Please enter the "
                                    "correct folder in Tools -> Settings -> Files and Folders.";
const char* const CannotOpenLocations = "Cannot open the location database. (%1). Please check "
                                        "that the file is not being used by another process.";
const char* const CannotOpenAutoOpen =
    "Cannot open the file specified in preferences - auto open. Disabling auto-opening of this file.";
const char* const CannotFindAutoOpen =
    "Cannot find the file specified in preferences - auto open. Disabling auto-opening of this file.";
const char* const NewerVersion =
    "The database you are trying to open (%1) was created by a newer version of Skylore; please contact "
    "Brantwick to obtain a new version that is compatible with this database.";
const char* const OlderVersionQuestion = "The database you are trying to open (%1) was created by an older "
                                         "version of Skylore. Do you want to convert the database to the new "
                                         "format?";
const char* const NotConverted =
    "This version of Skylore cannot open this database (%1) unless it is converted to the new format.";
const char* const CouldNotConvert =
    "The database you are trying to open (%1) was created by an older version of skylore, and could not be "
    "converted automatically. Please contact Brantwick for information on how to convert your database.";
const char* const Converted = "Your database (%1) has been updated to the new format.";
const char* const ConvertedKeptOriginal = "Your database (%1) has been updated to the new format. The original "
                                          "file has been kept unchanged as %2.";
const char* const CannotOpenFile = "The following file cannot be opened: %1. Please check that the file is "
                                   "not being used by another process.";
const char* const FileDoesNotExist = "The file you are trying to open (%1) does not exist.";
const char* const Damaged = "The flight log %1 is damaged and cannot be opened. Use Tools - Repair "
                            "Database... to repair it: the file as it is now is kept beside it.";
const char* const DamagedQuestion = "The flight log %1 is damaged and cannot be opened as it is. Do you want "
                                    "to repair it now? The file as it is now is kept beside it.";
const char* const OtherOrderQuestion =
    "The indexes of the flight log %1 were written in another sort order, which Skylore cannot keep: the "
    "tables concerned can be read but not changed until the indexes are rebuilt. Do you want to rebuild them "
    "now? The file as it is now is kept beside it.";
const char* const OtherOrderKept = "The flight log %1 is open, but changes to the tables concerned are refused "
                                   "until its indexes are rebuilt (Tools - Repair Database...).";
const char* const SomethingWrong = "There is something wrong with the file you are trying to open (%1).";
const char* const AircraftPostError =
    "Cannot add this aircraft to the database. The most likely cause for this error is that another aircraft "
    "with the same registration is already present in the database.";
const char* const PasswordNotSupported = "The flight log %1 is protected by a password. This version of "
                                         "Skylore cannot check passwords yet, so the "
                                         "file has not been opened.";
} // namespace dmmsg

namespace {

QString Msg(const char* pattern, const QString& arg) {
    return QString::fromUtf8(pattern).arg(arg);
}

std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace

TDataModule1::TDataModule1(TMemTables& memTables, TFlightsDataSource& flightsDataSource, Prompt& prompt)
    : mem_(memTables), flightsDataSource_(flightsDataSource), prompt_(prompt), system_(TableSystem),
      airports_(TableLocations, LocationsOpen), triggers_(memTables, [this] { RefreshFlightsGrid(); }) {
    ConfigureDatabase(UdbDatabaseMain);
    ConfigureDatabase(UdbDataBaseLocations);
    ConfigureDatabase(UdbDataBaseRepair);
    SetUpTables();
    SetUpTriggers();
}

TDataModule1::~TDataModule1() {
    // The grid may be gone already: closing tells it nothing.
    SuppressGridRefresh = true;
    try {
        CloseFlightLog();
    } catch (...) {
    }
}

void TDataModule1::ConfigureDatabase(udb::TUdbDataBase& dataBase) {
    dataBase.SetExclusive(false);
    dataBase.SetReadOnly(false);
    dataBase.SetDefaultSortOrder(udb::TSortOrder::soANSI);
    dataBase.SetLockRetryMaximum(10);
    dataBase.SetLockRetryInterval(200);
}

void TDataModule1::SetUpTables() {
    tables_ = {{&TableSystem, "System", "TableSystem"},
               {&TableGridLayout, "gridLayout", "TableGridLayout"},
               {&TableAircraftCategories, "Aircraft_Categories", "TableAircraftCategories"},
               {&TableFlights, "Flights", "TableFlights"},
               {&TableAircraft, "Aircraft", "TableAircraft"},
               {&TableHOC, "HOC", "TableHOC"},
               {&TableAircraftTypes, "Aircraft_Types", "TableAircraftTypes"},
               {&TablePersonalDetails, "PersonalDetails", "TablePersonalDetails"},
               {&TableReminders, "Reminders", "TableReminders"},
               {&TableFlightCategories, "FlightCategories", "TableFlightCategories"},
               {&TableLocations, "Locations", "TableLocations"},
               {&TableRoutes, "Routes", "TableRoutes"},
               {&TablePilots, "Pilots", "TablePilots"},
               {&TableFiltersFlights, "Filters_flights", "TableFiltersFlights"},
               {&TableAttachments, "Attachments", "TableAttachments"},
               {&TableEmploymentHistory, "Employment_History", "TableEmploymentHistory"},
               {&TableApproachTypes, "Approach_Types", "TableApproachTypes"},
               {&TableSimulators, "Simulators", "TableSimulators"},
               {&TableSimSessions, "Sim_Sessions", "TableSimSessions"},
               {&TableSimSessionsTrainer, "Sim_Sessions_Trainer", "TableSimSessionsTrainer"},
               {&TableSimSessionTypes, "Sim_Session_Types", "TableSimSessionTypes"},
               {&TableTimeFieldHandling, "timeFieldHandling", "TableTimeFieldHandling"}};
    for (const TTableEntry& e : tables_) {
        const bool airport = e.Table == &TableLocations;
        e.Table->SetDataBase(airport ? &UdbDataBaseLocations : &UdbDatabaseMain);
        e.Table->SetTableName(e.Name);
        const schema::TTableSpec* spec =
            airport ? &schema::LocationsTable() : schema::FindFlightLogTable(e.Name);
        if (spec && spec->ReadIndex[0] != '\0')
            e.Table->SetIndexName(spec->ReadIndex);
    }
    TableFlightsReport.SetDataBase(&UdbDatabaseMain);
    TableFlightsReport.SetTableName("Flights");
    TableFlightsReport.SetIndexName("IndexOnDateOffBlocks");
    TableFlightsReport.SetOnFilterRecord(
        [this](udb::TDataSet& dataSet, bool& accept) { accept = AcceptReportRow(dataSet); });
    TableFlightsReport.SetFiltered(true);

    // A new aircraft is offered in the selection lists.
    TableAircraft.OnNewRecord = [](udb::TDataSet& dataSet) { dataSet.FieldByName("Visible").SetAsBoolean(true); };

    // A renewed item (a new expiry) is watched again.
    WatchExpiry(TableReminders, {"ExpiryDate"});
    WatchExpiry(TableSimSessions, {"Sim_Session_ExpiryDate", "Sim_Session_Expires"});

    // The flight form reloads its lists when these tables changed.
    TablePilots.AfterOpen = [this](udb::TDataSet&) { PilotsChanged = true; };
    TableAircraft.AfterOpen = [this](udb::TDataSet&) { AircraftChanged = true; };
}

void TDataModule1::SetUpTriggers() {
    using O = TDMTriggers::TOptions;
    triggers_.Attach(TableFlights, mem_.MTFlights, O{"Flight_ID", true, true, true});
    triggers_.Attach(TableHOC, mem_.MTHoc, O{"HOC_ID", true, true, false});
    triggers_.Attach(TablePilots, mem_.MTPilots, O{"PilotID", false, true, true});
    triggers_.Attach(TableAircraft, mem_.MTAircraft, O{"Aircraft_ID", false, true, true});
    triggers_.Attach(TableAircraftTypes, mem_.MTAircraftTypes, O{"Aircraft_Type_ID", false, true, true});
    triggers_.Attach(TableAircraftCategories, mem_.MTAircraftCategories,
                     O{"Aircraft_Category_ID", false, true, true});
    triggers_.Attach(TableFlightCategories, mem_.MTFlightCategories,
                     O{"FLIGHT_CATEGORY_ID", false, true, true});
    triggers_.Attach(TableSimulators, mem_.MTSimulators, O{"Simulator_ID", false, false, false});
    triggers_.OnChanged = [this](udb::TDataSet& dataSet) {
        if (&dataSet == &TablePilots)
            PilotsChanged = true;
        else if (&dataSet == &TableAircraft)
            AircraftChanged = true;
    };
    // The registration index takes equal registrations, so a second aircraft
    // with the registration of another is refused here, with the message of
    // a refused post, before anything is written or mirrored.
    TableAircraft.BeforePost = [this, mirror = TableAircraft.BeforePost](udb::TDataSet& dataSet) {
        const QString registration =
            DecodeWindows1252(dataSet.FieldByName("Aircraft_Registration").AsString()).trimmed();
        const udb::TField& key = dataSet.FieldByName("Aircraft_ID");
        const std::int32_t id = key.IsNull() ? -1 : key.AsInteger();
        if (!registration.isEmpty() && mem_.MTAircraft.IsOpen()) {
            for (const auto& record : mem_.MTAircraft.Records()) {
                const auto& aircraft = static_cast<const TAircraft&>(*record);
                if (aircraft.ID != id &&
                    aircraft.Aircraft_Registration.trimmed().compare(registration, Qt::CaseInsensitive) == 0) {
                    prompt_.ShowMessage(MessageKind::Error, QString::fromUtf8(dmmsg::AircraftPostError));
                    throw udb::EAbort();
                }
            }
        }
        if (mirror)
            mirror(dataSet);
    };
    triggers_.OnPostRefused = [this](udb::TDataSet& dataSet, udb::TDataAction& action) {
        if (&dataSet != &TableAircraft)
            return;
        // One message of our own, then a silent abort: the row stays in edit
        // mode for the user to correct.
        prompt_.ShowMessage(MessageKind::Error, QString::fromUtf8(dmmsg::AircraftPostError));
        action = udb::daAbort;
    };
}

// ---------------------------------------------------------------------------
// Start-up

void TDataModule1::OpenAtStart(TSettings& settings) {
    LocationsOpen = false;
    const QString folder = settings.DatabaseDirectoryExpanded;
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        prompt_.ShowMessage(MessageKind::Warning, QString::fromUtf8(dmmsg::NoDatabaseDirectory));
        return;
    }
    const QString withSeparator = folder.endsWith(QDir::separator()) || folder.endsWith(QLatin1Char('/'))
                                      ? folder
                                      : folder + QDir::separator();
    if (!QFileInfo::exists(withSeparator + QString::fromLatin1(schema::kLocationsFileName))) {
        prompt_.ShowMessage(
            MessageKind::Error,
            Msg(dmmsg::NoLocationsFile, withSeparator + QString::fromLatin1(schema::kLocationsFileName)));
        return;
    }
    OpenLocations(withSeparator);
    if (!settings.AutoOpen)
        return;
    const QString autoOpen = settings.AutoOpenFilenameExpanded;
    if (QFileInfo::exists(autoOpen)) {
        if (!OpenFlightLog(autoOpen)) {
            prompt_.ShowMessage(MessageKind::Warning, QString::fromUtf8(dmmsg::CannotOpenAutoOpen));
            settings.AutoOpen = false;
        }
    } else {
        prompt_.ShowMessage(MessageKind::Warning, QString::fromUtf8(dmmsg::CannotFindAutoOpen));
        settings.AutoOpen = false;
    }
}

bool TDataModule1::OpenLocations(const QString& folder) {
    return OpenLocationsFile(folder + QString::fromLatin1(schema::kLocationsFileName));
}

bool TDataModule1::OpenLocationsFile(const QString& filePath) {
    LocationsOpen = false;
    try {
        TableLocations.Close();
        if (UdbDataBaseLocations.Connected())
            UdbDataBaseLocations.Close();
        UdbDataBaseLocations.SetDataBaseName(LocalPath(filePath));
        UdbDataBaseLocations.Open();
        TableLocations.Open();
        LocationsOpen = true;
    } catch (const std::exception&) {
        try {
            TableLocations.Close();
            UdbDataBaseLocations.Close();
        } catch (const std::exception&) {
        }
        prompt_.ShowMessage(MessageKind::Error, Msg(dmmsg::CannotOpenLocations, filePath));
    }
    return LocationsOpen;
}

// ---------------------------------------------------------------------------
// Opening and closing a flight log

bool TDataModule1::OpenFlightLog(const QString& path) {
    LastOpenFoundDamage = false;
    // A missing file ends the opening here; whatever log was open stays open.
    if (!QFileInfo(path).isFile()) {
        prompt_.ShowMessage(MessageKind::Error, Msg(dmmsg::FileDoesNotExist, path));
        return false;
    }
    if (DatabaseOpen || UdbDatabaseMain.Connected())
        CloseFlightLog();
    try {
        UdbDatabaseMain.SetDataBaseName(LocalPath(path));
        // An encrypted log asks for its password before anything is read.
        const bool encrypted = udb::DatabaseFileNeedsPassword(LocalPath(path));
        bool gatePassed = false;
        if (encrypted && !UdbDatabaseMain.HasPassword()) {
            if (!OpenEncryptedLog) {
                prompt_.ShowMessage(MessageKind::Error, Msg(dmmsg::PasswordNotSupported, path));
                AbandonOpening();
                return false;
            }
            if (!OpenEncryptedLog()) {
                AbandonOpening();
                return false;
            }
            gatePassed = true;
        } else {
            gatePassed = encrypted;
            UdbDatabaseMain.Open();
        }
        if (!TableSystem.Active())
            TableSystem.Open();
        const std::int32_t version = GetSystemInteger(kSysDBVersion);
        if (version > schema::CurrentDBVersion) {
            prompt_.ShowMessage(MessageKind::Error, Msg(dmmsg::NewerVersion, path));
            AbandonOpening();
            return false;
        }
        // The password comes before anything is offered or changed.
        PasswordProtected = !GetSystemString(kSysPassword).isEmpty();
        if (PasswordProtected && !gatePassed) {
            bool passed = false;
            if (CheckPassword)
                passed = CheckPassword();
            else
                prompt_.ShowMessage(MessageKind::Error, Msg(dmmsg::PasswordNotSupported, path));
            if (!passed) {
                AbandonOpening();
                return false;
            }
        }
        if (version < schema::CurrentDBVersion) {
            if (!prompt_.AskYesNo(Msg(dmmsg::OlderVersionQuestion, path))) {
                prompt_.ShowMessage(MessageKind::Error, Msg(dmmsg::NotConverted, path));
                AbandonOpening();
                return false;
            }
            if (!UpgradeDatabase) {
                prompt_.ShowMessage(MessageKind::Error, Msg(dmmsg::CouldNotConvert, path));
                AbandonOpening();
                return false;
            }
            // The upgrade takes the file for itself: close it meanwhile.
            const bool protectedLog = PasswordProtected;
            TableSystem.Close();
            UdbDatabaseMain.Close();
            QString kept, error;
            const bool upgraded = UpgradeDatabase(path, version, kept, error);
            UdbDatabaseMain.Open();
            TableSystem.Open();
            PasswordProtected = protectedLog;
            if (!upgraded || GetSystemInteger(kSysDBVersion) != schema::CurrentDBVersion) {
                prompt_.ShowMessage(MessageKind::Error,
                                    error.isEmpty() ? Msg(dmmsg::CouldNotConvert, path) : error);
                AbandonOpening();
                return false;
            }
            prompt_.ShowMessage(MessageKind::Information,
                                kept.isEmpty() ? Msg(dmmsg::Converted, path)
                                               : QString::fromUtf8(dmmsg::ConvertedKeptOriginal).arg(path, kept));
        }
        bool reopened = false;
        if (OfferIndexRebuild(path, reopened))
            return reopened;
    } catch (const std::exception& e) {
        if (udb::IndicatesDamagedFile(e))
            return OpenDamagedLog(path);
        prompt_.ShowMessage(MessageKind::Error, Msg(dmmsg::CannotOpenFile, path));
        AbandonOpening();
        return false;
    }
    try {
        OpenAllTables();
        DatabaseOpen = true;
        return true;
    } catch (const std::exception& e) {
        if (udb::IndicatesDamagedFile(e))
            return OpenDamagedLog(path);
        prompt_.ShowMessage(MessageKind::Error, Msg(dmmsg::SomethingWrong, path));
        AbandonOpening();
        return false;
    }
}

bool TDataModule1::OpenDamagedLog(const QString& path) {
    AbandonOpening();
    LastOpenFoundDamage = true;
    // One offer per opening: a log still damaged after its repair is only reported.
    if (RepairDamagedLog && !repairing_) {
        if (!prompt_.AskYesNo(Msg(dmmsg::DamagedQuestion, path))) {
            prompt_.ShowMessage(MessageKind::Error, Msg(dmmsg::Damaged, path));
            return false;
        }
        return RepairAndReopen(path);
    }
    prompt_.ShowMessage(MessageKind::Error, Msg(dmmsg::Damaged, path));
    return false;
}

bool TDataModule1::RepairAndReopen(const QString& path) {
    repairing_ = true;
    bool reopened = false;
    try {
        if (RepairDamagedLog(path))
            reopened = OpenFlightLog(path);
    } catch (...) {
        repairing_ = false;
        throw;
    }
    repairing_ = false;
    return reopened;
}

bool TDataModule1::OfferIndexRebuild(const QString& path, bool& reopened) {
    // The engine refuses every change to such a table by itself; the
    // question only opens the way out. Once per opening, as for damage.
    if (!RepairDamagedLog || repairing_ || UdbDatabaseMain.IndexesInAnotherOrder().empty())
        return false;
    if (!prompt_.AskYesNo(Msg(dmmsg::OtherOrderQuestion, path))) {
        prompt_.ShowMessage(MessageKind::Warning, Msg(dmmsg::OtherOrderKept, path));
        return false;
    }
    AbandonOpening();
    reopened = RepairAndReopen(path);
    return true;
}

void TDataModule1::AbandonOpening() {
    try {
        CloseFlightLog();
    } catch (const std::exception&) {
    }
    PasswordProtected = false;
    ReopenLocationsTable();
}

void TDataModule1::ReopenLocationsTable() {
    if (UdbDataBaseLocations.DataBaseName().empty())
        return;
    try {
        TableLocations.Open();
        LocationsOpen = true;
    } catch (const std::exception&) {
        LocationsOpen = false;
    }
}

void TDataModule1::OpenAllTables() {
    for (const TTableEntry& e : tables_) {
        if (e.Table == &TableLocations) {
            // The airport file may be missing; lookups then answer "not found".
            if (!UdbDataBaseLocations.DataBaseName().empty() && !TableLocations.Active())
                ReopenLocationsTable();
            continue;
        }
        e.Table->Open();
    }
    LoadMemoryTables();
    MarkFlightsWithAttachments();
}

void TDataModule1::LoadMemoryTables() {
    struct TLoad {
        TMemTable* Mem;
        udb::TUdbTable* Table;
        const char* Component;
    };
    const TLoad order[] = {{&mem_.MTAircraftCategories, &TableAircraftCategories, "TableAircraftCategories"},
                           {&mem_.MTAircraftTypes, &TableAircraftTypes, "TableAircraftTypes"},
                           {&mem_.MTAircraft, &TableAircraft, "TableAircraft"},
                           {&mem_.MTHoc, &TableHOC, "TableHOC"},
                           {&mem_.MTFlightCategories, &TableFlightCategories, "TableFlightCategories"},
                           {&mem_.MTPilots, &TablePilots, "TablePilots"},
                           {&mem_.MTFlights, &TableFlights, "TableFlights"},
                           {&mem_.MTApproachTypes, &TableApproachTypes, "TableApproachTypes"},
                           {&mem_.MTSimulators, &TableSimulators, "TableSimulators"}};
    for (const TLoad& l : order) {
        TUdbRowSource source(*l.Table, QString::fromLatin1(l.Component));
        l.Mem->Open(&source, mem_, prompt_);
    }
    RefreshFlightsGrid();
}

void TDataModule1::ReloadMemoryTables() {
    if (!DatabaseOpen)
        return;
    LoadMemoryTables();
    MarkFlightsWithAttachments();
}

void TDataModule1::CloseTables() {
    for (auto it = tables_.rbegin(); it != tables_.rend(); ++it)
        it->Table->Close();
    TableFlightsReport.Close();
}

void TDataModule1::CloseFlightLog() {
    CloseTables();
    LocationsOpen = false;
    UdbDataBaseLocations.Close();
    UdbDatabaseMain.Close();
    // The password of an encrypted log is its cipher key: held only while it is open.
    UdbDatabaseMain.ForgetPassword();
    DatabaseOpen = false;
    mem_.CloseAll();
    RefreshFlightsGrid();
}

// ---------------------------------------------------------------------------
// Other operations

void TDataModule1::RefreshFlightsGrid() {
    if (!SuppressGridRefresh)
        flightsDataSource_.DataChanged();
}

void TDataModule1::MarkFlightsWithAttachments() {
    if (!TableAttachments.Active() || !mem_.MTFlights.IsOpen())
        return;
    TableAttachments.DisableControls();
    try {
        udb::TField& flightId = TableAttachments.FieldByName("Flight_ID");
        for (TableAttachments.First(); !TableAttachments.Eof(); TableAttachments.Next())
            if (TFlight* f = mem_.MTFlights.Find(flightId.AsInteger()))
                f->HasAttachment = true;
    } catch (...) {
        TableAttachments.EnableControls();
        throw;
    }
    TableAttachments.EnableControls();
}

void TDataModule1::AddAttachment(std::int32_t flightId, const QString& filePath) {
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Cannot read " + LocalPath(filePath));
    const QByteArray content = file.readAll();
    const QByteArray icon = FileIcon ? FileIcon(filePath) : QByteArray();
    const auto name = EncodeWindows1252(QFileInfo(filePath).fileName());
    if (!name)
        throw std::runtime_error("The file name " + LocalPath(QFileInfo(filePath).fileName()) +
                                 " cannot be stored in the flight log.");
    auto bytes = [](const QByteArray& a) { return udb::TBytes(a.begin(), a.end()); };
    TableAttachments.Append();
    try {
        TableAttachments.FieldByName("Flight_ID").SetAsInteger(flightId);
        TableAttachments.FieldByName("Attachment_Filename").SetAsString(*name);
        TableAttachments.FieldByName("Attachment").SetAsBytes(bytes(content));
        if (!icon.isEmpty())
            TableAttachments.FieldByName("Attachment_Icon").SetAsBytes(bytes(icon));
        TableAttachments.Post();
    } catch (...) {
        TableAttachments.Cancel();
        throw;
    }
    if (mem_.MTFlights.IsOpen())
        if (TFlight* f = mem_.MTFlights.Find(flightId))
            f->HasAttachment = true;
}

template <class Visit> void TDataModule1::ForEachFlightSince(double date, Visit visit) {
    for (const auto& r : mem_.MTFlights.Records()) {
        const auto& f = static_cast<const TFlight&>(*r);
        if (f.Date_Of_Flight > date)
            visit(f);
    }
}

namespace {

// Sets `Visible` of every row of a table to false, then to true for the keys
// in `used`. Rows are changed only where the value differs.
void SetVisibleByKeys(udb::TUdbTable& table, const char* keyColumn, const std::vector<std::int32_t>& used) {
    udb::TField& key = table.FieldByName(keyColumn);
    udb::TField& visible = table.FieldByName("Visible");
    for (table.First(); !table.Eof(); table.Next()) {
        const bool shouldBe = std::binary_search(used.begin(), used.end(), key.AsInteger());
        if (visible.IsNull() || visible.AsBoolean() != shouldBe) {
            table.Edit();
            visible.SetAsBoolean(shouldBe);
            table.Post();
        }
    }
}

} // namespace

void TDataModule1::HideAircraftUnusedSince(double date) {
    SuppressGridRefresh = true;
    try {
        std::vector<std::int32_t> used;
        ForEachFlightSince(date, [&](const TFlight& f) {
            if (f.Aircraft)
                used.push_back(f.Aircraft->ID);
        });
        std::sort(used.begin(), used.end());
        SetVisibleByKeys(TableAircraft, "Aircraft_ID", used);
    } catch (...) {
        SuppressGridRefresh = false;
        throw;
    }
    SuppressGridRefresh = false;
}

void TDataModule1::HidePilotsUnusedSince(double date) {
    SuppressGridRefresh = true;
    try {
        std::vector<std::int32_t> used;
        ForEachFlightSince(date, [&](const TFlight& f) {
            if (f.P1)
                used.push_back(f.P1->ID);
            if (f.P2)
                used.push_back(f.P2->ID);
        });
        std::sort(used.begin(), used.end());
        SetVisibleByKeys(TablePilots, "PilotID", used);
    } catch (...) {
        SuppressGridRefresh = false;
        throw;
    }
    SuppressGridRefresh = false;
}

bool TDataModule1::AcceptReportRow(udb::TDataSet& dataSet) {
    if (!mem_.MTFlights.IsOpen())
        return false;
    const std::int32_t id = dataSet.FieldByName("Flight_ID").AsInteger();
    if (mem_.MTFlights.Find(id) == nullptr)
        return false;
    return !FlightVisibleInGrid || FlightVisibleInGrid(id);
}

} // namespace skylore
