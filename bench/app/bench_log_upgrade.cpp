// Upgrading a generated version-0 log of 50,000 flights (200 aircraft, 500
// pilots, remarks, approaches, real airport codes) to version 21 with every
// conversion and the safety copy; then setting and removing a password on
// the result, and encrypting and decrypting it (each a rewrite of the file).
#include "LogEncryption.h"
#include "LogPassword.h"
#include "LogSchema.h"
#include "LogUpgrade.h"
#include "NewLog.h"
#include "OldLogs.h"
#include "udbDatabase.h"
#include "udbUdbTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>
#include <stdexcept>

using namespace skylore;

namespace {

constexpr int kFlights = 50000;
constexpr int kAircraft = 200;
constexpr int kPilots = 500;

std::vector<std::string> AirportCodes(int count) {
    udb::TUdbDataBase db;
    db.SetReadOnly(true);
    db.SetDataBaseName(SKYLORE_LOCATIONS_UDB);
    db.Open();
    udb::TUdbTable t;
    t.SetDataBase(&db);
    t.SetTableName(schema::LocationsTable().Name);
    t.Open();
    std::vector<std::string> codes;
    for (t.First(); !t.Eof() && static_cast<int>(codes.size()) < count; t.Next()) {
        const std::string icao = t.FieldByName("ICAO").AsString();
        if (icao.size() == 4)
            codes.push_back(icao);
    }
    return codes;
}

struct TVersion0Log {
    QTemporaryDir Dir;
    QString Path;
    TVersion0Log() {
        Path = Dir.filePath(QStringLiteral("old.udb"));
        const std::vector<std::string> codes = AirportCodes(400);
        schema::BuildDatabaseFile(QFile::encodeName(Path).toStdString(), [&](udb::TUdbDataBase& db) {
            oldlogs::CreateVersion0Tables(db);
            std::mt19937 random(19);
            auto fill = [&](const char* name, int rows, const std::function<void(udb::TUdbTable&, int)>& set) {
                udb::TUdbTable t;
                t.SetDataBase(&db);
                t.SetTableName(name);
                t.Open();
                db.StartTransaction();
                for (int i = 0; i < rows; ++i) {
                    t.Append();
                    set(t, i);
                    t.Post();
                    if (i % 1000 == 999) {
                        db.Commit();
                        db.StartTransaction();
                    }
                }
                db.Commit();
            };
            fill("Pilots", kPilots, [](udb::TUdbTable& t, int i) {
                t.FieldByName("Name").SetAsString("Pilot " + std::to_string(i));
            });
            fill("Aircraft", kAircraft, [](udb::TUdbTable& t, int i) {
                t.FieldByName("Aircraft_Registration").SetAsString("G-" + std::to_string(1000 + i));
                t.FieldByName("Aircraft_Type_ID").SetAsInteger(1 + i % 40);
            });
            fill("HOC", 4, [](udb::TUdbTable& t, int i) { t.FieldByName("HOC").SetAsString("HOC " + std::to_string(i)); });
            fill("PersonalDetails", 1, [](udb::TUdbTable& t, int) {
                t.FieldByName("EmployerName").SetAsString("Brant Air");
            });
            fill("Flights", kFlights, [&](udb::TUdbTable& t, int i) {
                t.FieldByName("Date_Of_Flight").SetAsDateTime(36000 + i / 8);
                t.FieldByName("Aircraft_ID").SetAsInteger(1 + static_cast<int>(random() % kAircraft));
                t.FieldByName("P1_ID").SetAsInteger(1 + static_cast<int>(random() % kPilots));
                t.FieldByName("P2_ID").SetAsInteger(1 + static_cast<int>(random() % kPilots));
                t.FieldByName("Departure").SetAsString(codes[random() % codes.size()]);
                t.FieldByName("Destination").SetAsString(codes[random() % codes.size()]);
                t.FieldByName("Duration").SetAsFloat(1.5);
                t.FieldByName("DurationHM").SetAsFloat(1.5 / 24);
                t.FieldByName("PrecisionApproaches").SetAsInteger(static_cast<int>(random() % 3));
                t.FieldByName("NonPrecisionApproaches").SetAsInteger(static_cast<int>(random() % 2));
                if (i % 3 == 0)
                    t.FieldByName("Remarks").SetAsString("Remark on flight " + std::to_string(i) +
                                                         ": a routine sector with a line check.");
            });
        });
    }
};

TVersion0Log& Log() {
    static TVersion0Log log;
    return log;
}

void BM_UpgradeVersion0Log(benchmark::State& state) {
    TVersion0Log& log = Log();
    const QString work = log.Dir.filePath(QStringLiteral("log.udb"));
    for (auto _ : state) {
        state.PauseTiming();
        for (const QString& name : QDir(log.Dir.path()).entryList({QStringLiteral("log*")}, QDir::Files))
            QFile::remove(log.Dir.filePath(name));
        if (!QFile::copy(log.Path, work))
            throw std::runtime_error("copy");
        TUpgradeOptions options;
        options.LocationsPath = QStringLiteral(SKYLORE_LOCATIONS_UDB);
        state.ResumeTiming();
        const TUpgradeResult r = UpgradeFlightLogFile(work, options);
        if (!r.Ok())
            throw std::runtime_error(r.Error.toStdString());
    }
    state.counters["flights"] = kFlights;
    state.counters["file_MB"] = static_cast<double>(QFileInfo(log.Path).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_UpgradeVersion0Log)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SetAndRemovePassword(benchmark::State& state) {
    TVersion0Log& log = Log();
    const QString work = log.Dir.filePath(QStringLiteral("log.udb"));
    if (!QFile::exists(work)) {
        QFile::copy(log.Path, work);
        TUpgradeOptions options;
        options.LocationsPath = QStringLiteral(SKYLORE_LOCATIONS_UDB);
        UpgradeFlightLogFile(work, options);
    }
    udb::TUdbDataBase db;
    db.SetDataBaseName(QFile::encodeName(work).toStdString());
    db.Open();
    udb::TUdbTable system;
    system.SetDataBase(&db);
    system.SetTableName("System");
    system.Open();
    for (auto _ : state) {
        StorePassword(db, system, QStringLiteral("a long pass phrase"), QDateTime::currentDateTime());
        ClearPassword(db, system);
    }
}
BENCHMARK(BM_SetAndRemovePassword)->Unit(benchmark::kMillisecond);

// Encrypting the upgraded log and decrypting it again: two rewrites of the
// whole file with their verification.
void BM_EncryptAndDecrypt(benchmark::State& state) {
    TVersion0Log& log = Log();
    const QString work = log.Dir.filePath(QStringLiteral("log.udb"));
    if (!QFile::exists(work)) {
        QFile::copy(log.Path, work);
        TUpgradeOptions options;
        options.LocationsPath = QStringLiteral(SKYLORE_LOCATIONS_UDB);
        UpgradeFlightLogFile(work, options);
    }
    for (auto _ : state) {
        TProtectionChange encrypt;
        encrypt.NewPassword = QStringLiteral("a long pass phrase");
        encrypt.Encrypt = true;
        if (!RewriteLogProtection(work, encrypt).Ok)
            throw std::runtime_error("encrypt");
        TProtectionChange decrypt;
        decrypt.CurrentPassword = QStringLiteral("a long pass phrase");
        if (!RewriteLogProtection(work, decrypt).Ok)
            throw std::runtime_error("decrypt");
    }
    state.counters["file_MB"] = static_cast<double>(QFileInfo(work).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_EncryptAndDecrypt)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
