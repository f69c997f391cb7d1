// Opening a flight log of 50,000 flights (200 aircraft of 40 types, 500
// pilots) through OpenFlightLog until every memory table is loaded, and the
// heap the loaded log takes.
#include "DM.h"
#include "DataProvider.h"
#include "MemTables.h"
#include "GeneratedLog.h"
#include "RecordingPrompt.h"
#include "udbDatabase.h"
#include "udbUdbTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <random>
#include <stdexcept>

using namespace skylore;

namespace {

using namespace skylore::bench;

std::size_t HeapInUse() {
    return mallinfo2().uordblks;
}

void BM_OpenFlightLog(benchmark::State& state) {
    TGeneratedLog& log = Log();
    std::size_t heap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::size_t before = HeapInUse();
        {
            TMemTables mem;
            TFlightsDataSource source(mem);
            RecordingPrompt prompt;
            TDataModule1 dm(mem, source, prompt);
            state.ResumeTiming();
            if (!dm.OpenFlightLog(log.Path))
                throw std::runtime_error("the generated log did not open");
            state.PauseTiming();
            if (mem.MTFlights.RecordCount() != kFlights)
                throw std::runtime_error("not every flight was loaded");
            heap = HeapInUse() - before;
            dm.CloseFlightLog();
        }
        state.ResumeTiming();
    }
    state.counters["flights"] = kFlights;
    state.counters["heap_MB"] = static_cast<double>(heap) / (1024.0 * 1024.0);
}
BENCHMARK(BM_OpenFlightLog)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
