// The table dataset against SQLite on the same workload, measured in the same
// run so that each figure is a ratio: read a 100,000-row Flights table in
// index order, post 10,000 rows one transaction each and all in one
// transaction, seek 10,000 random keys; import 1,000,000 rows in one
// transaction and check the file, each with its peak memory; and
// `udb dump --index` of the 100,000 rows against `sqlite3 -csv`. Both files live in one temporary
// folder on the same disk; SQLite runs with its default settings (rollback
// journal, synchronous FULL), as the engine makes every commit durable too.
#include "DbFields.h"
#include "UdbCheck.h"
#include "udbUdbTable.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace udb;

namespace {

constexpr int kRows = 100000;

struct TColumn {
    const char* Name;
    TFieldType Type;
    int Size;
};

// The Flights layout: 66 columns, memo remarks, three indexes.
std::vector<TColumn> FlightColumns() {
    std::vector<TColumn> c = {{"Flight_ID", ftAutoInc, 0},
                              {"Aircraft_ID", ftInteger, 0},
                              {"HOC_ID", ftInteger, 0},
                              {"P1_ID", ftInteger, 0},
                              {"P2_ID", ftInteger, 0},
                              {"Flight_Category_ID", ftInteger, 0},
                              {"Date_Of_Flight", ftDate, 0},
                              {"Off_Blocks", ftTime, 0},
                              {"On_Blocks", ftTime, 0},
                              {"Departure", ftString, 15},
                              {"Destination", ftString, 15},
                              {"Duration", ftFloat, 0},
                              {"DuringDay", ftFloat, 0},
                              {"DuringNight", ftFloat, 0},
                              {"Remarks", ftMemo, 0},
                              {"App1_Count", ftInteger, 0},
                              {"App2_Count", ftInteger, 0},
                              {"DayTakeOffs", ftInteger, 0},
                              {"DayLandings", ftInteger, 0},
                              {"NightTakeOffs", ftInteger, 0},
                              {"NightLandings", ftInteger, 0},
                              {"INS", ftFloat, 0},
                              {"User1", ftFloat, 0},
                              {"User2", ftFloat, 0},
                              {"User3", ftFloat, 0},
                              {"User4", ftFloat, 0},
                              {"DurationHM", ftDateTime, 0},
                              {"DuringDayHM", ftDateTime, 0},
                              {"DuringNightHM", ftDateTime, 0},
                              {"INSHM", ftDateTime, 0},
                              {"User1HM", ftDateTime, 0},
                              {"User2HM", ftDateTime, 0},
                              {"User3HM", ftDateTime, 0},
                              {"User4HM", ftDateTime, 0},
                              {"GC_Dist_NM", ftInteger, 0},
                              {"Departure_IATA", ftString, 3},
                              {"Destination_IATA", ftString, 3},
                              {"AutoLand", ftBoolean, 0}};
    for (const char* name : {"User1Bool", "User2Bool", "User3Bool", "User4Bool"})
        c.push_back({name, ftBoolean, 0});
    for (const char* name : {"User1Double", "User2Double", "User3Double", "User4Double"})
        c.push_back({name, ftFloat, 0});
    for (const char* name : {"User1Int", "User2Int", "User3Int", "User4Int"})
        c.push_back({name, ftInteger, 0});
    for (const char* name : {"App1_Type_ID", "App2_Type_ID", "Status_Code"})
        c.push_back({name, ftInteger, 0});
    return c;
}

const char* SqlType(TFieldType type) {
    switch (type) {
    case ftString:
    case ftMemo:
        return "TEXT";
    case ftFloat:
    case ftDate:
    case ftTime:
    case ftDateTime:
        return "REAL";
    default:
        return "INTEGER";
    }
}

// The values of row i, the same for both engines.
struct TRowValues {
    int32_t Ints[4];
    double Date, Off, On, Duration;
    std::string Dep, Dest, Remarks;
};

TRowValues RowValues(int i) {
    TRowValues v;
    v.Ints[0] = i % 37;
    v.Ints[1] = i % 5;
    v.Ints[2] = i % 101;
    v.Ints[3] = i % 53;
    v.Date = 38000 + i / 3;
    v.Off = (i % 24) / 24.0;
    v.On = v.Off + 0.05;
    v.Duration = 1.2 + (i % 7) * 0.1;
    v.Dep = i % 2 ? "EGLL" : "EHAM";
    v.Dest = i % 3 ? "LFPG" : "KJFK";
    v.Remarks = i % 10 == 0 ? "Line check, crosswind landing" : "";
    return v;
}

// ---- the engine -------------------------------------------------------------------

class TUdbSide {
public:
    explicit TUdbSide(const std::string& path) {
        Db.SetDataBaseName(path);
        Db.SetExclusive(true);
    }
    void Create() {
        Db.CreateDatabase();
        Db.Open();
        TUdbTable table;
        table.SetDataBase(&Db);
        table.SetTableName("Flights");
        for (const auto& c : FlightColumns())
            table.FieldDefs().Add(c.Name, c.Type, c.Size);
        table.IndexDefs().Add("IndexOnFlightID", "Flight_ID", ixPrimary);
        table.IndexDefs().Add("IndexOnAircraft_ID", "Aircraft_ID");
        table.IndexDefs().Add("IndexOnDateOffBlocks", "Date_Of_Flight;Off_Blocks");
        table.CreateTable();
    }
    void OpenTable() {
        Db.Open();
        Table = std::make_unique<TUdbTable>();
        Table->SetDataBase(&Db);
        Table->SetTableName("Flights");
        Table->SetIndexName("IndexOnFlightID");
        Table->Open();
        Aircraft = &Table->FieldByName("Aircraft_ID");
        Hoc = &Table->FieldByName("HOC_ID");
        P1 = &Table->FieldByName("P1_ID");
        P2 = &Table->FieldByName("P2_ID");
        Date = &Table->FieldByName("Date_Of_Flight");
        Off = &Table->FieldByName("Off_Blocks");
        On = &Table->FieldByName("On_Blocks");
        Duration = &Table->FieldByName("Duration");
        Dep = &Table->FieldByName("Departure");
        Dest = &Table->FieldByName("Destination");
        Remarks = &Table->FieldByName("Remarks");
    }
    void Close() {
        Table.reset();
        Db.Close();
    }
    void Insert(int i) {
        const TRowValues v = RowValues(i);
        Table->Append();
        Aircraft->SetAsInteger(v.Ints[0]);
        Hoc->SetAsInteger(v.Ints[1]);
        P1->SetAsInteger(v.Ints[2]);
        P2->SetAsInteger(v.Ints[3]);
        Date->SetAsDateTime(v.Date);
        Off->SetAsDateTime(v.Off);
        On->SetAsDateTime(v.On);
        Duration->SetAsFloat(v.Duration);
        Dep->SetAsString(v.Dep);
        Dest->SetAsString(v.Dest);
        if (!v.Remarks.empty())
            Remarks->SetAsString(v.Remarks);
        Table->Post();
    }
    double ReadAll() {
        double sum = 0;
        for (Table->First(); !Table->Eof(); Table->Next())
            sum += Duration->AsFloat() + Aircraft->AsInteger() + Date->AsDateTime() +
                   static_cast<double>(Dep->AsString().size());
        return sum;
    }
    bool Seek(int id) { return Table->FindKey({TValue(id)}); }

    TUdbDataBase Db;
    std::unique_ptr<TUdbTable> Table;
    TField *Aircraft{}, *Hoc{}, *P1{}, *P2{}, *Date{}, *Off{}, *On{}, *Duration{}, *Dep{}, *Dest{},
        *Remarks{};
};

// ---- SQLite -------------------------------------------------------------------------

void Check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

class TSqliteSide {
public:
    explicit TSqliteSide(const std::string& path) : FPath(path) {}
    ~TSqliteSide() { Close(); }
    void Create() {
        std::filesystem::remove(FPath);
        Check(sqlite3_open(FPath.c_str(), &FDb), FDb, "open");
        std::string sql = "CREATE TABLE Flights (";
        bool first = true;
        for (const auto& c : FlightColumns()) {
            sql += first ? "" : ", ";
            first = false;
            sql += std::string(c.Name) + " " + SqlType(c.Type);
            if (c.Type == ftAutoInc)
                sql += " PRIMARY KEY AUTOINCREMENT";
        }
        sql += ")";
        Exec(sql);
        Exec("CREATE INDEX IndexOnAircraft_ID ON Flights (Aircraft_ID)");
        Exec("CREATE INDEX IndexOnDateOffBlocks ON Flights (Date_Of_Flight, Off_Blocks)");
        sqlite3_close(FDb);
        FDb = nullptr;
        Open();
    }
    void Open() {
        Check(sqlite3_open(FPath.c_str(), &FDb), FDb, "open");
        Check(sqlite3_prepare_v2(
                  FDb,
                  "INSERT INTO Flights (Aircraft_ID, HOC_ID, P1_ID, P2_ID, Date_Of_Flight, Off_Blocks, "
                  "On_Blocks, Duration, Departure, Destination, Remarks) VALUES (?,?,?,?,?,?,?,?,?,?,?)",
                  -1, &FInsert, nullptr),
              FDb, "prepare insert");
        Check(sqlite3_prepare_v2(FDb, "SELECT * FROM Flights WHERE Flight_ID = ?", -1, &FSeek, nullptr), FDb,
              "prepare seek");
        Check(sqlite3_prepare_v2(FDb, "SELECT * FROM Flights ORDER BY Flight_ID", -1, &FScan, nullptr), FDb,
              "prepare scan");
    }
    void Close() {
        for (sqlite3_stmt* s : {FInsert, FSeek, FScan})
            sqlite3_finalize(s);
        FInsert = FSeek = FScan = nullptr;
        if (FDb)
            sqlite3_close(FDb);
        FDb = nullptr;
    }
    void Exec(const std::string& sql) {
        Check(sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, nullptr), FDb, "exec");
    }
    void Insert(int i) {
        const TRowValues v = RowValues(i);
        for (int k = 0; k < 4; ++k)
            sqlite3_bind_int(FInsert, k + 1, v.Ints[k]);
        sqlite3_bind_double(FInsert, 5, v.Date);
        sqlite3_bind_double(FInsert, 6, v.Off);
        sqlite3_bind_double(FInsert, 7, v.On);
        sqlite3_bind_double(FInsert, 8, v.Duration);
        sqlite3_bind_text(FInsert, 9, v.Dep.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(FInsert, 10, v.Dest.c_str(), -1, SQLITE_TRANSIENT);
        if (v.Remarks.empty())
            sqlite3_bind_null(FInsert, 11);
        else
            sqlite3_bind_text(FInsert, 11, v.Remarks.c_str(), -1, SQLITE_TRANSIENT);
        Check(sqlite3_step(FInsert), FDb, "insert");
        sqlite3_reset(FInsert);
    }
    double ReadAll() {
        double sum = 0;
        while (sqlite3_step(FScan) == SQLITE_ROW)
            sum += sqlite3_column_double(FScan, 11) + sqlite3_column_int(FScan, 1) +
                   sqlite3_column_double(FScan, 6) + static_cast<double>(sqlite3_column_bytes(FScan, 9));
        sqlite3_reset(FScan);
        return sum;
    }
    bool Seek(int id) {
        sqlite3_bind_int(FSeek, 1, id);
        const bool found = sqlite3_step(FSeek) == SQLITE_ROW;
        sqlite3_reset(FSeek);
        return found;
    }

private:
    std::string FPath;
    sqlite3* FDb = nullptr;
    sqlite3_stmt *FInsert = nullptr, *FSeek = nullptr, *FScan = nullptr;
};

// ---- fixtures ---------------------------------------------------------------------------

std::filesystem::path Folder() {
    static const std::filesystem::path folder = [] {
        const char* base = std::getenv("UDB_BENCH_DIR");
        std::filesystem::path dir = std::filesystem::path(base ? base : "/tmp") / "udb-table-bench";
        std::filesystem::create_directories(dir);
        return dir;
    }();
    return folder;
}

// The 100,000-row files, built once per run.
void EnsureFullFiles() {
    static bool built = false;
    if (built)
        return;
    // UDB_BENCH_REUSE=1 keeps the files of an earlier run (for profiling).
    if (std::getenv("UDB_BENCH_REUSE") && std::filesystem::exists(Folder() / "full.udb") &&
        std::filesystem::exists(Folder() / "full.sqlite")) {
        built = true;
        return;
    }
    TUdbSide udb((Folder() / "full.udb").string());
    udb.Create();
    udb.Close();
    udb.OpenTable();
    udb.Db.StartTransaction();
    for (int i = 0; i < kRows; ++i)
        udb.Insert(i);
    udb.Db.Commit();
    udb.Close();
    TSqliteSide lite((Folder() / "full.sqlite").string());
    lite.Create();
    lite.Exec("BEGIN");
    for (int i = 0; i < kRows; ++i)
        lite.Insert(i);
    lite.Exec("COMMIT");
    built = true;
}

using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point since) {
    return std::chrono::duration<double>(TClock::now() - since).count();
}

void Report(benchmark::State& state, double udbSeconds, double sqliteSeconds, int iterations) {
    state.counters["udb_ms"] = udbSeconds * 1000 / iterations;
    state.counters["sqlite_ms"] = sqliteSeconds * 1000 / iterations;
    state.counters["ratio"] = udbSeconds / sqliteSeconds;
}

void BM_ReadAllInIndexOrder(benchmark::State& state) {
    EnsureFullFiles();
    double udbTotal = 0, liteTotal = 0;
    int n = 0;
    for (auto _ : state) {
        auto start = TClock::now();
        TUdbSide udb((Folder() / "full.udb").string());
        udb.OpenTable();
        benchmark::DoNotOptimize(udb.ReadAll());
        udb.Close();
        const double u = Seconds(start);
        start = TClock::now();
        TSqliteSide lite((Folder() / "full.sqlite").string());
        lite.Open();
        benchmark::DoNotOptimize(lite.ReadAll());
        lite.Close();
        const double s = Seconds(start);
        state.SetIterationTime(u);
        udbTotal += u;
        liteTotal += s;
        ++n;
    }
    Report(state, udbTotal, liteTotal, n);
}

void BM_SeekRandomKeys(benchmark::State& state) {
    EnsureFullFiles();
    TUdbSide udb((Folder() / "full.udb").string());
    udb.OpenTable();
    TSqliteSide lite((Folder() / "full.sqlite").string());
    lite.Open();
    std::mt19937 random(42);
    std::uniform_int_distribution<int> key(1, kRows);
    std::vector<int> keys(10000);
    for (int& k : keys)
        k = key(random);
    double udbTotal = 0, liteTotal = 0;
    int n = 0;
    for (auto _ : state) {
        auto start = TClock::now();
        for (int k : keys)
            if (!udb.Seek(k))
                state.SkipWithError("a key was not found");
        const double u = Seconds(start);
        start = TClock::now();
        for (int k : keys)
            if (!lite.Seek(k))
                state.SkipWithError("a key was not found");
        const double s = Seconds(start);
        state.SetIterationTime(u);
        udbTotal += u;
        liteTotal += s;
        ++n;
    }
    Report(state, udbTotal, liteTotal, n);
}

// Posts 10,000 rows into fresh files; range(0) 1 gives each row its own
// transaction, 0 puts them all in one.
void BM_Post10000(benchmark::State& state) {
    const bool each = state.range(0) == 1;
    const int rows = 10000;
    double udbTotal = 0, liteTotal = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TUdbSide udb((Folder() / "post.udb").string());
        udb.Create();
        udb.Close();
        udb.OpenTable();
        TSqliteSide lite((Folder() / "post.sqlite").string());
        lite.Create();
        state.ResumeTiming();
        auto start = TClock::now();
        if (!each)
            udb.Db.StartTransaction();
        for (int i = 0; i < rows; ++i) {
            if (each)
                udb.Db.StartTransaction();
            udb.Insert(i);
            if (each)
                udb.Db.Commit();
        }
        if (!each)
            udb.Db.Commit();
        const double u = Seconds(start);
        start = TClock::now();
        if (!each)
            lite.Exec("BEGIN");
        for (int i = 0; i < rows; ++i) {
            if (each)
                lite.Exec("BEGIN");
            lite.Insert(i);
            if (each)
                lite.Exec("COMMIT");
        }
        if (!each)
            lite.Exec("COMMIT");
        const double s = Seconds(start);
        state.SetIterationTime(u);
        udbTotal += u;
        liteTotal += s;
        ++n;
        state.PauseTiming();
        udb.Close();
        lite.Close();
        state.ResumeTiming();
    }
    Report(state, udbTotal, liteTotal, n);
}

// The cost of the rollback journal that makes commits atomic: range(0) 1
// with the journal, 0 without; range(1) 1 posts 1,000 flights one by one
// (each its own implicit transaction), 0 posts 100,000 in one transaction.
void BM_JournalCost(benchmark::State& state) {
    const bool journal = state.range(0) == 1;
    const bool oneByOne = state.range(1) == 1;
    const int rows = oneByOne ? 1000 : kRows;
    for (auto _ : state) {
        state.PauseTiming();
        {
            TUdbSide udb((Folder() / "journal.udb").string());
            udb.Create();
            udb.Close();
        }
        TUdbSide udb((Folder() / "journal.udb").string());
        udb.Db.SetJournaling(journal);
        udb.OpenTable();
        state.ResumeTiming();
        if (!oneByOne)
            udb.Db.StartTransaction();
        for (int i = 0; i < rows; ++i)
            udb.Insert(i);
        if (!oneByOne)
            udb.Db.Commit();
        state.PauseTiming();
        udb.Close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// Resident memory of this process now, in kB.
long ResidentKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Runs work in a child process; returns its wall time in seconds and its
// peak resident memory above what it inherited, in MB (-1 on failure).
std::pair<double, double> InChild(const std::function<void()>& work) {
    const long before = ResidentKb();
    const auto start = TClock::now();
    const pid_t child = fork();
    if (child == 0) {
        try {
            work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return {-1, -1};
    return {Seconds(start), static_cast<double>(usage.ru_maxrss - before) / 1024.0};
}

// Imports range(0) flight-like rows in one transaction into a new file, in
// a process of its own so that its peak memory can be measured, then runs
// the check of `udb check` on the file, and SQLite's import beside it.
void BM_ImportRowsOneTransaction(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const std::string udbPath = (Folder() / "import.udb").string();
    const std::string litePath = (Folder() / "import.sqlite").string();
    for (auto _ : state) {
        const auto udb = InChild([&] {
            TUdbSide side(udbPath);
            side.Create();
            side.Close();
            side.OpenTable();
            side.Db.StartTransaction();
            for (int i = 0; i < rows; ++i)
                side.Insert(i);
            side.Db.Commit();
            side.Close();
        });
        const auto lite = InChild([&] {
            TSqliteSide side(litePath);
            side.Create();
            side.Exec("BEGIN");
            for (int i = 0; i < rows; ++i)
                side.Insert(i);
            side.Exec("COMMIT");
            side.Close();
        });
        const auto check = InChild([&] {
            size_t problems = udbtool::CheckFileStructures(udbPath).size();
            TUdbDataBase db;
            db.SetDataBaseName(udbPath);
            db.SetReadOnly(true);
            db.Open();
            problems += udbtool::CheckTables(db).size();
            db.Close();
            if (problems != 0)
                throw std::runtime_error("the check found problems");
        });
        if (udb.first < 0 || lite.first < 0 || check.first < 0) {
            state.SkipWithError("a child process failed");
            break;
        }
        state.SetIterationTime(udb.first);
        state.counters["udb_ms"] = udb.first * 1000;
        state.counters["sqlite_ms"] = lite.first * 1000;
        state.counters["ratio"] = udb.first / lite.first;
        state.counters["udb_peak_MB"] = udb.second;
        state.counters["sqlite_peak_MB"] = lite.second;
        state.counters["check_ms"] = check.first * 1000;
        state.counters["check_peak_MB"] = check.second;
        state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(udbPath)) / 1048576.0;
    }
}

// What a user runs: `udb dump FILE Flights --index IndexOnFlightID` of the
// 100,000 rows, against `sqlite3 -csv -header` of the same rows in the same
// order, both writing to /dev/null.
void BM_DumpIndexAgainstSqliteCli(benchmark::State& state) {
    EnsureFullFiles();
    const std::string udbCommand = std::string("\"") + UDB_PROGRAM + "\" dump \"" +
                                   (Folder() / "full.udb").string() +
                                   "\" Flights --index IndexOnFlightID > /dev/null";
    const std::string liteCommand = "sqlite3 -csv -header \"" + (Folder() / "full.sqlite").string() +
                                    "\" \"SELECT * FROM Flights ORDER BY Flight_ID\" > /dev/null";
    double udbTotal = 0, liteTotal = 0;
    int n = 0;
    for (auto _ : state) {
        auto start = TClock::now();
        if (std::system(udbCommand.c_str()) != 0) {
            state.SkipWithError("udb dump failed");
            break;
        }
        const double u = Seconds(start);
        start = TClock::now();
        if (std::system(liteCommand.c_str()) != 0) {
            state.SkipWithError("sqlite3 is not installed or failed");
            break;
        }
        const double s = Seconds(start);
        state.SetIterationTime(u);
        udbTotal += u;
        liteTotal += s;
        ++n;
    }
    if (n > 0)
        Report(state, udbTotal, liteTotal, n);
}

} // namespace

BENCHMARK(BM_ImportRowsOneTransaction)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_DumpIndexAgainstSqliteCli)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_JournalCost)
    ->ArgsProduct({{1, 0}, {1, 0}})
    ->ArgNames({"journal", "one_by_one"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_ReadAllInIndexOrder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SeekRandomKeys)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Post10000)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
