#include "ReadOnlyLog.h"

#include "DM.h"
#include "LogPassword.h"
#include "LogPasswordOption.h"
#include "LogSchema.h"
#include "MemTables.h"
#include "RecordingPrompt.h"
#include "SystemValues.h"
#include "UdbRowSource.h"
#include "udbErrors.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

namespace skylore::cli {

namespace {

// What a command says when the log could not be opened or read: that it is
// damaged (naming the repair), or the program's cannot-be-opened message.
std::runtime_error OpeningError(const std::exception& e, const QString& path) {
    return std::runtime_error(udb::IndicatesDamagedFile(e)
                                  ? DamagedLogError(path)
                                  : QString::fromUtf8(dmmsg::CannotOpenFile).arg(path).toStdString());
}

} // namespace

TReadOnlyLog::TReadOnlyLog(const std::string& argument) : path_(QFile::decodeName(argument.c_str())) {
    if (!QFileInfo(path_).isFile())
        throw std::runtime_error(QString::fromUtf8(dmmsg::FileDoesNotExist).arg(path_).toStdString());
    try {
        dataBase_.SetReadOnly(true);
        dataBase_.SetDataBaseName(QFile::encodeName(path_).toStdString());
        encrypted_ = udb::DatabaseFileNeedsPassword(dataBase_.FilePath());
        if (!encrypted_)
            dataBase_.Open();
    } catch (const std::exception& e) {
        throw OpeningError(e, path_);
    }
}

std::string DamagedLogError(const QString& path) {
    return QStringLiteral("the flight log %1 is damaged and cannot be opened; run: skylore-cli repair %1")
        .arg(path)
        .toStdString();
}

udb::TUdbTable& TReadOnlyLog::Table(const std::string& name, const std::string& index) {
    auto table = std::make_unique<udb::TUdbTable>();
    table->SetDataBase(&dataBase_);
    table->SetTableName(name);
    if (!index.empty())
        table->SetIndexName(index);
    table->Open();
    tables_.push_back(std::move(table));
    return *tables_.back();
}

void TReadOnlyLog::CheckPassword(const std::optional<std::string>& passwordFile) {
    TLogPasswordOption password(passwordFile);
    CheckPassword(password);
}

void TReadOnlyLog::CheckPassword(TLogPasswordOption& password) {
    if (encrypted_ && !dataBase_.Connected()) {
        auto system = std::make_unique<udb::TUdbTable>();
        system->SetDataBase(&dataBase_);
        system->SetTableName("System");
        TVerifyResult r = TVerifyResult::Wrong;
        try {
            r = ConnectEncryptedLogWith(password.Get(path_), dataBase_, *system);
        } catch (const udb::EUdbDatabaseError& e) {
            throw OpeningError(e, path_);
        }
        if (r == TVerifyResult::Wrong)
            throw std::runtime_error(pwmsg::Incorrect);
        if (r == TVerifyResult::Damaged)
            throw std::runtime_error(pwmsg::Damaged);
        tables_.push_back(std::move(system));
        return;
    }
    udb::TUdbTable* system = nullptr;
    try {
        if (dataBase_.TableExists("System"))
            system = &Table("System");
    } catch (const std::exception& e) {
        throw OpeningError(e, path_);
    }
    if (!system)
        return;
    password.Pass(path_, *system);
}

// Refuses a log whose schema is not the one this program reads: an older
// one is brought up to date by the program when it opens it.
void RequireCurrentSchema(TReadOnlyLog& log) {
    int version = 0;
    try {
        const auto names = log.DataBase().TableNames();
        if (std::find(names.begin(), names.end(), "System") != names.end())
            version = TSystemValues(log.Table("System")).GetSystemInteger(kSysDBVersion);
    } catch (const std::exception& e) {
        throw OpeningError(e, log.Path());
    }
    if (version == schema::CurrentDBVersion)
        return;
    const QString text =
        version > schema::CurrentDBVersion
            ? QStringLiteral(
                  "the flight log %1 was written by a newer version of Skylore (schema version %2); "
                  "export it with that version")
            : QStringLiteral("the flight log %1 has the older schema version %2; open it once in Skylore to "
                             "bring it up to date, then export again");
    throw std::runtime_error(text.arg(log.Path()).arg(version).toStdString());
}

// The memory tables the grid reads, loaded from the log as the program loads
// them when it opens a log, with the flights that have attachments marked.
// Throws when a table cannot be read.
void LoadMemoryTables(TReadOnlyLog& log, TMemTables& mem) {
    struct TLoad {
        TMemTable* Mem;
        const char* Table;
        const char* Component;
    };
    const TLoad order[] = {{&mem.MTAircraftCategories, "Aircraft_Categories", "TableAircraftCategories"},
                           {&mem.MTAircraftTypes, "Aircraft_Types", "TableAircraftTypes"},
                           {&mem.MTAircraft, "Aircraft", "TableAircraft"},
                           {&mem.MTHoc, "HOC", "TableHOC"},
                           {&mem.MTFlightCategories, "FlightCategories", "TableFlightCategories"},
                           {&mem.MTPilots, "Pilots", "TablePilots"},
                           {&mem.MTFlights, "Flights", "TableFlights"},
                           {&mem.MTApproachTypes, "Approach_Types", "TableApproachTypes"},
                           {&mem.MTSimulators, "Simulators", "TableSimulators"}};
    RecordingPrompt prompt;
    for (const TLoad& l : order) {
        const schema::TTableSpec* spec = schema::FindFlightLogTable(l.Table);
        udb::TUdbTable& table = log.Table(l.Table, spec ? spec->ReadIndex : "");
        TUdbRowSource source(table, QString::fromLatin1(l.Component));
        l.Mem->Open(&source, mem, prompt);
        if (!l.Mem->IsOpen())
            throw std::runtime_error("a record cannot be read");
    }
    udb::TUdbTable& attachments = log.Table("Attachments");
    udb::TField& flightId = attachments.FieldByName("Flight_ID");
    for (attachments.First(); !attachments.Eof(); attachments.Next())
        if (TFlight* f = mem.MTFlights.Find(flightId.AsInteger()))
            f->HasAttachment = true;
}


} // namespace skylore::cli
