// Every reminder on a day of a log of 50,000 flights of 200 aircraft (40
// types), with 50 reminder rows and 50 expiring simulator sessions, once the
// memory tables are loaded: reading the inputs (rows and memory tables) and
// computing the entries with the currency of all four rules. Goal: under
// 20 ms for the whole.
#include "DM.h"
#include "DataProvider.h"
#include "GeneratedLog.h"
#include "MemTables.h"
#include "RecordingPrompt.h"
#include "Reminders.h"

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
    double Day = 0;

    TOpenLog() {
        if (!Dm.OpenFlightLog(Log().Path))
            throw std::runtime_error("the generated log did not open");
        for (const auto& r : Mem.MTFlights.Records())
            Day = std::max(Day, static_cast<const TFlight&>(*r).Date_Of_Flight);
        for (int i = 0; i < 50; ++i) {
            Dm.TableReminders.Append();
            Dm.TableReminders.FieldByName("Description").SetAsString("Item " + std::to_string(i));
            Dm.TableReminders.FieldByName("ExpiryDate").SetAsDateTime(Day - 100 + 5 * i);
            Dm.TableReminders.Post();
            Dm.TableSimSessions.Append();
            Dm.TableSimSessions.FieldByName("Sim_Session_Expires").SetAsBoolean(true);
            Dm.TableSimSessions.FieldByName("Sim_Session_ExpiryDate").SetAsDateTime(Day - 100 + 5 * i);
            Dm.TableSimSessions.Post();
        }
    }
};

TOpenLog& Open() {
    static TOpenLog log;
    return log;
}

const std::vector<TCurrencyRule> kAll(std::begin(kCurrencyRules), std::end(kCurrencyRules));

void BM_AllReminders(benchmark::State& state) {
    TOpenLog& log = Open();
    std::size_t entries = 0;
    for (auto _ : state) {
        const auto out = ComputeReminders(ReadReminderInput(log.Dm), log.Day, kAll);
        entries = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["entries"] = static_cast<double>(entries);
}

void BM_ReadInputs(benchmark::State& state) {
    TOpenLog& log = Open();
    for (auto _ : state) {
        const TReminderInput in = ReadReminderInput(log.Dm);
        benchmark::DoNotOptimize(in.Flights.data());
    }
}

void BM_ComputeOnly(benchmark::State& state) {
    TOpenLog& log = Open();
    const TReminderInput in = ReadReminderInput(log.Dm);
    for (auto _ : state) {
        const auto out = ComputeReminders(in, log.Day, kAll);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_DialogEntries(benchmark::State& state) {
    TOpenLog& log = Open();
    for (auto _ : state) {
        const auto out = RemindersToShow(log.Dm, log.Day, 1);
        benchmark::DoNotOptimize(out.data());
    }
}

BENCHMARK(BM_AllReminders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadInputs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DialogEntries)->Unit(benchmark::kMillisecond);

} // namespace
