// Filters over a real table of 100,000 flights in a database file: an
// indexed date range taken from the index, the same range tested record by
// record, a text search on an unindexed remarks column, and the table's own
// Filter property counting its records and reading them.
#include "DbConvert.h"
#include "udbCursorIndexData.h"
#include "udbFilterEvaluator.h"
#include "udbNativeValue.h"
#include "udbTableCursor.h"
#include "udbUdbTable.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>

using namespace udb;

namespace {

constexpr int kRows = 100000;

// The database, made once for all benchmarks and removed at exit.
struct TFlightsFile {
    TFlightsFile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "udbfilterbench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder");
        Dir = pattern;
        Db.SetDataBaseName((Dir / "log.udb").string());
        Db.SetExclusive(true);
        Db.CreateDatabase();
        Db.Open();
        TUdbTable t;
        t.SetDataBase(&Db);
        t.SetTableName("Flights");
        t.FieldDefs().Add("Flight_ID", ftAutoInc);
        t.FieldDefs().Add("Date_Of_Flight", ftDate);
        t.FieldDefs().Add("Remarks", ftString, 60);
        t.FieldDefs().Add("Duration", ftFloat);
        t.IndexDefs().Add("", "Flight_ID", ixPrimary);
        t.IndexDefs().Add("ixDate", "Date_Of_Flight", 0);
        t.CreateTable();
        t.Open();
        std::mt19937 random(42);
        const char* remarks[] = {"Line training",    "Night checkout with the chief pilot", "Ferry flight",
                                 "Base check",       "Engine run after maintenance",        "",
                                 "Circuit training", "Route check, night landing at EGLL"};
        const double first = EncodeDate(1995, 1, 1);
        Db.StartTransaction();
        for (int i = 0; i < kRows; ++i) {
            t.Append();
            t.FieldByName("Date_Of_Flight").SetAsDateTime(first + i / 10 + static_cast<int>(random() % 3));
            t.FieldByName("Remarks").SetAsString(remarks[random() % 8]);
            t.FieldByName("Duration").SetAsFloat((random() % 600) / 60.0);
            t.Post();
        }
        Db.Commit();
        t.Close();
    }
    ~TFlightsFile() {
        Db.Close();
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }

    std::filesystem::path Dir;
    TUdbDataBase Db;
};

TFlightsFile& Flights() {
    static TFlightsFile file;
    return file;
}

void RunFilter(benchmark::State& state, const char* filter, bool useIndexes, bool caseInsensitive) {
    TFlightsFile& file = Flights();
    TTableCursor cursor(file.Db);
    cursor.Open("Flights");
    cursor.SetIndex(cursor.FindIndex("ixDate"));
    TCursorIndexData data(cursor, file.Db.DefaultSortOrder());
    TCursorFieldResolver resolver(cursor);
    TUdbFilterEvaluator evaluator(data);
    evaluator.SetUseIndexes(useIndexes);
    TExprOptions options;
    options.CaseInsensitive = caseInsensitive;
    size_t passing = 0;
    for (auto _ : state) {
        evaluator.AssignExpr(filter, resolver, options);
        TRecordList result = evaluator.Evaluate();
        passing = result.size();
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["passing"] = static_cast<double>(passing);
    state.counters["tested"] = static_cast<double>(evaluator.LastTested());
    cursor.Close();
}

void BM_TableIndexedDateRange(benchmark::State& state) {
    RunFilter(state, "Date_Of_Flight between '2010-01-01' and '2010-03-31'", true, false);
}
BENCHMARK(BM_TableIndexedDateRange)->Unit(benchmark::kMillisecond);

void BM_TableIndexedDateRangeFullScan(benchmark::State& state) {
    RunFilter(state, "Date_Of_Flight between '2010-01-01' and '2010-03-31'", false, false);
}
BENCHMARK(BM_TableIndexedDateRangeFullScan)->Unit(benchmark::kMillisecond);

void BM_TableUnindexedTextLike(benchmark::State& state) {
    RunFilter(state, "Remarks like '%night%'", true, true);
}
BENCHMARK(BM_TableUnindexedTextLike)->Unit(benchmark::kMillisecond);

// The dataset's Filter property counted again and again on an unchanged
// table (the filter's list of records is kept until the table changes).
void BM_TableFilterPropertyRecordCount(benchmark::State& state) {
    TFlightsFile& file = Flights();
    TUdbTable t;
    t.SetDataBase(&file.Db);
    t.SetTableName("Flights");
    t.SetIndexName("ixDate");
    t.SetFilter("Date_Of_Flight between '2010-01-01' and '2010-03-31'");
    t.SetFiltered(true);
    t.Open();
    int count = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(count = t.RecordCount());
    state.counters["passing"] = count;
    t.Close();
}
BENCHMARK(BM_TableFilterPropertyRecordCount)->Unit(benchmark::kMillisecond);

// What a logbook view does: apply the Filter, count the flights and read
// them all once in date order.
void BM_TableFilterPropertyCountAndPass(benchmark::State& state) {
    TFlightsFile& file = Flights();
    TUdbTable t;
    t.SetDataBase(&file.Db);
    t.SetTableName("Flights");
    t.SetIndexName("ixDate");
    t.SetFiltered(true);
    t.Open();
    int count = 0, read = 0;
    for (auto _ : state) {
        t.SetFilter("Date_Of_Flight between '2010-01-01' and '2010-03-31'");
        count = t.RecordCount();
        read = 0;
        for (t.First(); !t.Eof(); t.Next())
            ++read;
        benchmark::DoNotOptimize(read);
    }
    state.counters["passing"] = count;
    state.counters["read"] = read;
    t.Close();
}
BENCHMARK(BM_TableFilterPropertyCountAndPass)->Unit(benchmark::kMillisecond);

} // namespace
