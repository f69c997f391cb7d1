// SQL statements against SQLite in the same run:
//   - a script of 100,000 INSERTs into a Flights-shaped table run as
//     `udb exec --transaction` runs it, and the same script in sqlite3
//     between BEGIN and COMMIT;
//   - adding a column to a 50,000-row table (ALTER TABLE ... ADD), which
//     rebuilds the udb table; SQLite is measured both with its own ALTER
//     (a change of the schema text only) and with a full copy of the table
//     (CREATE, INSERT ... SELECT, DROP, RENAME), the work udb does;
//   - adding an index to a 50,000-row table (CREATE INDEX), which builds the
//     keys from the rows in place, against SQLite's CREATE INDEX.
#include "UdbSqlCommands.h"
#include "udbDatabase.h"
#include "udbQuery.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const char* kCreateFlights =
    "CREATE TABLE Flights (Flight_ID INTEGER, Date_Of_Flight DATE, Aircraft_ID INTEGER,"
    " P1_ID INTEGER, P2_ID INTEGER, HOC_ID INTEGER, Departure CHAR(4), Destination CHAR(4),"
    " Off_Blocks TIME, On_Blocks TIME, Duration FLOAT, DuringDay FLOAT, DuringNight FLOAT,"
    " IFR FLOAT, DayTakeOffs INTEGER, DayLandings INTEGER, NightTakeOffs INTEGER,"
    " NightLandings INTEGER, Remarks CHAR(100), PRIMARY KEY (Flight_ID))";

std::string FlightValues(int i) {
    const int day = i % 28 + 1;
    const int month = i / 28 % 12 + 1;
    const int year = 1990 + i / 336 % 30;
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
    return "(" + std::to_string(i) + ", '" + date + "', " + std::to_string(i % 40) + ", 1, " +
           std::to_string(i % 200) +
           ", 1, 'EGLL', 'LFPG', '08:15', '09:30', 1.25, 1.25, 0, 0.5, 1, 1, 0, 0, 'Flight number " +
           std::to_string(i) + "')";
}

std::string InsertScript(int rows) {
    std::string script;
    script.reserve(static_cast<size_t>(rows) * 220);
    for (int i = 1; i <= rows; ++i)
        script += "INSERT INTO Flights VALUES " + FlightValues(i) + ";\n";
    return script;
}

struct TTempDir {
    TTempDir() {
        std::string pattern = (fs::temp_directory_path() / "udbsqlbench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        Path = pattern;
    }
    ~TTempDir() {
        std::error_code ec;
        fs::remove_all(Path, ec);
    }
    std::string File(const std::string& name) const { return (Path / name).string(); }
    fs::path Path;
};

void NewUdbFile(const std::string& path) {
    udb::TUdbDataBase db;
    db.SetDataBaseName(path);
    db.CreateDatabase();
    udb::TUdbQuery query;
    query.SetDataBase(&db);
    query.SetSQL(kCreateFlights);
    query.ExecSQL();
}

void SqliteExec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", error ? error : "?");
        std::abort();
    }
}

sqlite3* NewSqliteFile(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    SqliteExec(db, kCreateFlights);
    return db;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The udb time is the benchmark's figure; SQLite runs the same work in the
// same iteration, and the counters give its time and the ratio udb / SQLite.
void BM_InsertScript(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const std::string script = InsertScript(rows);
    const std::string sqliteScript = "BEGIN;\n" + script + "COMMIT;\n";
    double udbTotal = 0, sqliteTotal = 0;
    for (auto _ : state) {
        TTempDir dir;
        const std::string file = dir.File("log.udb");
        NewUdbFile(file);
        std::istringstream in(script);
        std::ostringstream out, err;
        auto start = Clock::now();
        int code = udbtool::RunExec({file, "--transaction"}, in, out, err, {});
        const double udbTime = Seconds(start);
        state.SetIterationTime(udbTime);
        if (code != 0) {
            state.SkipWithError(err.str().c_str());
            return;
        }
        sqlite3* db = NewSqliteFile(dir.File("log.sqlite"));
        start = Clock::now();
        SqliteExec(db, sqliteScript);
        sqliteTotal += Seconds(start);
        sqlite3_close(db);
        udbTotal += udbTime;
    }
    state.counters["rows"] = rows;
    state.counters["sqlite_ms"] = sqliteTotal * 1000 / static_cast<double>(state.iterations());
    state.counters["ratio"] = udbTotal / sqliteTotal;
}

// Fills a new file with the INSERT script as `udb exec --transaction` does,
// then times one statement on it.
double TimeOnFilledFile(const std::string& file, const std::string& script, const std::string& statement) {
    NewUdbFile(file);
    {
        std::istringstream in(script);
        std::ostringstream out, err;
        udbtool::RunExec({file, "--transaction"}, in, out, err, {});
    }
    udb::TUdbDataBase db;
    db.SetDataBaseName(file);
    db.Open();
    udb::TUdbQuery query;
    query.SetDataBase(&db);
    query.SetSQL(statement);
    auto start = Clock::now();
    query.ExecSQL();
    return Seconds(start);
}

void BM_AddColumn(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const std::string script = InsertScript(rows);
    const std::string sqliteScript = "BEGIN;\n" + script + "COMMIT;\n";
    double udbTotal = 0, alterTotal = 0, copyTotal = 0;
    for (auto _ : state) {
        TTempDir dir;
        const double udbTime = TimeOnFilledFile(dir.File("log.udb"), script,
                                                "ALTER TABLE Flights ADD CruiseSpeedKnots INTEGER");
        state.SetIterationTime(udbTime);
        udbTotal += udbTime;
        for (int fullCopy = 0; fullCopy < 2; ++fullCopy) {
            sqlite3* db = NewSqliteFile(dir.File("log" + std::to_string(fullCopy) + ".sqlite"));
            SqliteExec(db, sqliteScript);
            auto start = Clock::now();
            if (fullCopy)
                SqliteExec(
                    db, "BEGIN; CREATE TABLE Flights2 AS SELECT *, CAST(NULL AS INTEGER) AS CruiseSpeedKnots "
                        "FROM Flights; DROP TABLE Flights; ALTER TABLE Flights2 RENAME TO Flights; "
                        "CREATE UNIQUE INDEX pk ON Flights (Flight_ID); COMMIT;");
            else
                SqliteExec(db, "ALTER TABLE Flights ADD CruiseSpeedKnots INTEGER");
            (fullCopy ? copyTotal : alterTotal) += Seconds(start);
            sqlite3_close(db);
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["rows"] = rows;
    state.counters["sqlite_alter_ms"] = alterTotal * 1000 / n;
    state.counters["ratio_alter"] = udbTotal / alterTotal;
    state.counters["sqlite_copy_ms"] = copyTotal * 1000 / n;
    state.counters["ratio_copy"] = udbTotal / copyTotal;
}

void BM_CreateIndex(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const std::string script = InsertScript(rows);
    const std::string sqliteScript = "BEGIN;\n" + script + "COMMIT;\n";
    const char* kIndex = "CREATE INDEX ixAircraftDate ON Flights (Aircraft_ID, Date_Of_Flight)";
    double udbTotal = 0, sqliteTotal = 0;
    for (auto _ : state) {
        TTempDir dir;
        const double udbTime = TimeOnFilledFile(dir.File("log.udb"), script, kIndex);
        state.SetIterationTime(udbTime);
        udbTotal += udbTime;
        sqlite3* db = NewSqliteFile(dir.File("log.sqlite"));
        SqliteExec(db, sqliteScript);
        auto start = Clock::now();
        SqliteExec(db, kIndex);
        sqliteTotal += Seconds(start);
        sqlite3_close(db);
    }
    state.counters["rows"] = rows;
    state.counters["sqlite_ms"] = sqliteTotal * 1000 / static_cast<double>(state.iterations());
    state.counters["ratio"] = udbTotal / sqliteTotal;
}

} // namespace

BENCHMARK(BM_CreateIndex)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_InsertScript)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AddColumn)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
