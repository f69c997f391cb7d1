// The flights grid on a log of 50,000 flights: what the window does when the
// pilot sorts, groups, reads the footer or types a filter. Each figure is
// the work behind one such step; the goal is well under half a second.
#include "DM.h"
#include "DataProvider.h"
#include "FlightsGridColumns.h"
#include "FlightsView.h"
#include "GeneratedLog.h"
#include "MemTables.h"
#include "RecordingPrompt.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

using namespace skylore;
using namespace skylore::bench;

namespace {

struct TOpenLog {
    TMemTables Mem;
    TFlightsDataSource Source{Mem};
    RecordingPrompt Prompt;
    TDataModule1 Dm{Mem, Source, Prompt};
    TOpenLog() {
        if (!Dm.OpenFlightLog(Log().Path))
            throw std::runtime_error("the generated log did not open");
    }
};

TOpenLog& Open() {
    static TOpenLog log;
    return log;
}

void Run(benchmark::State& state, const std::function<void(TFlightsView&)>& setUp) {
    TFlightsView view(Open().Source);
    setUp(view);
    for (auto _ : state) {
        view.Rebuild();
        benchmark::DoNotOptimize(view.RowCount());
    }
    state.counters["rows"] = view.RowCount();
    state.counters["groups"] = static_cast<double>(view.Groups().size());
}

void BM_SortByDateAndOffBlocks(benchmark::State& state) {
    Run(state, [](TFlightsView& v) { v.SetSort({{colDate, true}, {colOffBlocks, true}}); });
}
BENCHMARK(BM_SortByDateAndOffBlocks)->Unit(benchmark::kMillisecond);

void BM_SortByPilotName(benchmark::State& state) {
    Run(state, [](TFlightsView& v) { v.SetSort({{colP1, false}}); });
}
BENCHMARK(BM_SortByPilotName)->Unit(benchmark::kMillisecond);

void BM_GroupByYearAndMonth(benchmark::State& state) {
    Run(state, [](TFlightsView& v) {
        v.SetSort({{colDate, true}, {colOffBlocks, true}});
        v.SetGroups({colYear, colMonth});
    });
}
BENCHMARK(BM_GroupByYearAndMonth)->Unit(benchmark::kMillisecond);

void BM_WildcardFilter(benchmark::State& state) {
    Run(state, [](TFlightsView& v) {
        v.SetSort({{colDate, true}, {colOffBlocks, true}});
        TGridFilter f;
        f.SetColumnText(colFrom, QStringLiteral("E?L*"));
        v.SetFilter(f);
    });
}
BENCHMARK(BM_WildcardFilter)->Unit(benchmark::kMillisecond);

void BM_FooterSums(benchmark::State& state) {
    TFlightsView view(Open().Source);
    view.Rebuild();
    for (auto _ : state)
        for (const TGridColumnDef& c : FlightsGridColumnDefs())
            benchmark::DoNotOptimize(view.FooterValue(c.Id));
}
BENCHMARK(BM_FooterSums)->Unit(benchmark::kMillisecond);

} // namespace
