// Filters over 100,000 flights held in memory: a date range on an indexed
// date column (answered from the index) and a text search on an unindexed
// remarks column (every record tested), with the date range also run as a
// full scan for comparison, and the cost of preparing a filter.
#include "DbConvert.h"
#include "udbExprParser.h"
#include "udbFilterEvaluator.h"
#include "udbMemoryIndexData.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

using namespace udb;

namespace {

constexpr int kRows = 100000;

TMemoryIndexData& Flights() {
    static std::unique_ptr<TMemoryIndexData> data = [] {
        auto d = std::make_unique<TMemoryIndexData>(std::vector<TMemoryField>{{"Flight_ID", ftInteger},
                                                                              {"Date_Of_Flight", ftDate},
                                                                              {"Remarks", ftString, 255},
                                                                              {"Duration", ftFloat},
                                                                              {"Dep_ICAO", ftString, 4}},
                                                    TSortOrder::soANSI);
        std::mt19937 random(42);
        const char* remarks[] = {"Line training",    "Night checkout with the chief pilot", "Ferry flight",
                                 "Base check",       "Engine run after maintenance",        "",
                                 "Circuit training", "Route check, night landing at EGLL"};
        const char* airports[] = {"EGLL", "EDDF", "LFPG", "EHAM", "LSZH", "LEMD"};
        const double first = EncodeDate(1995, 1, 1);
        for (int i = 0; i < kRows; ++i) {
            // About ten flights a day over 30 years, in date order as logs grow.
            d->AddRow({TValue(i + 1), TValue(first + i / 10 + (random() % 3)), TValue(remarks[random() % 8]),
                       TValue((random() % 600) / 60.0), TValue(airports[random() % 6])});
        }
        d->AddIndex("ixFlightID", 0);
        d->AddIndex("ixDate", 1);
        d->SetCurrentIndex(1);
        d->RecordsInCurrentOrder(); // sorts the indexes once, outside the timings
        return d;
    }();
    return *data;
}

void RunFilter(benchmark::State& state, const char* filter, bool useIndexes, bool caseInsensitive) {
    TMemoryIndexData& data = Flights();
    TUdbFilterEvaluator evaluator(data);
    evaluator.SetUseIndexes(useIndexes);
    TExprOptions options;
    options.CaseInsensitive = caseInsensitive;
    size_t passing = 0;
    for (auto _ : state) {
        evaluator.AssignExpr(filter, data, options);
        TRecordList result = evaluator.Evaluate();
        passing = result.size();
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["passing"] = static_cast<double>(passing);
    state.counters["tested"] = static_cast<double>(evaluator.LastTested());
}

void BM_IndexedDateRange(benchmark::State& state) {
    RunFilter(state, "Date_Of_Flight between '2010-01-01' and '2010-03-31'", true, false);
}
BENCHMARK(BM_IndexedDateRange)->Unit(benchmark::kMillisecond);

void BM_IndexedDateRangeFullScan(benchmark::State& state) {
    RunFilter(state, "Date_Of_Flight between '2010-01-01' and '2010-03-31'", false, false);
}
BENCHMARK(BM_IndexedDateRangeFullScan)->Unit(benchmark::kMillisecond);

void BM_UnindexedTextLike(benchmark::State& state) {
    RunFilter(state, "Remarks like '%night%'", true, true);
}
BENCHMARK(BM_UnindexedTextLike)->Unit(benchmark::kMillisecond);

void BM_UnindexedTextEquals(benchmark::State& state) {
    RunFilter(state, "Remarks = 'Ferry flight'", true, false);
}
BENCHMARK(BM_UnindexedTextEquals)->Unit(benchmark::kMillisecond);

void BM_IndexedDateRangeAndText(benchmark::State& state) {
    RunFilter(state, "Date_Of_Flight >= '2010-01-01' and Date_Of_Flight < '2011-01-01' and Dep_ICAO = 'EGLL'",
              true, false);
}
BENCHMARK(BM_IndexedDateRangeAndText)->Unit(benchmark::kMillisecond);

void BM_PrepareFilter(benchmark::State& state) {
    TMemoryIndexData& data = Flights();
    TExprOptions options;
    for (auto _ : state) {
        auto expr = TUdbExprParser::Prepare("(Date_Of_Flight between '2010-01-01' and '2010-03-31' or "
                                            "Remarks like 'Night%') and Duration > 1.5",
                                            data, options);
        benchmark::DoNotOptimize(expr.get());
    }
}
BENCHMARK(BM_PrepareFilter)->Unit(benchmark::kMicrosecond);

} // namespace
