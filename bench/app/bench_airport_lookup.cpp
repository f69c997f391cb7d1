// Looking airports up in the bundled airport file (about 60,000 places) by
// code and by name: a name reaches its candidates through the name index, so
// a one-letter prefix (thousands of candidates) costs more than a full name
// but far less than reading the whole table.
#include "DM.h"
#include "DataProvider.h"
#include "MemTables.h"
#include "RecordingPrompt.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <stdexcept>

using namespace skylore;

namespace {

struct TAirportFile {
    TMemTables Mem;
    TFlightsDataSource Source{Mem};
    RecordingPrompt Prompt;
    TDataModule1 Dm{Mem, Source, Prompt};

    TAirportFile() {
        if (!Dm.OpenLocationsFile(QString::fromUtf8(SKYLORE_LOCATIONS_UDB)))
            throw std::runtime_error("cannot open " SKYLORE_LOCATIONS_UDB);
    }
};

TAirportFile& Airports() {
    static TAirportFile file;
    return file;
}

void BM_LocateAirport(benchmark::State& state, const char* text) {
    TAirportFile& file = Airports();
    const QString typed = QString::fromUtf8(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(file.Dm.LocateAirport(typed));
}

BENCHMARK_CAPTURE(BM_LocateAirport, iata, "FRA")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LocateAirport, icao, "lszh")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LocateAirport, name, "Frankfurt")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LocateAirport, name_accent, "Zür")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LocateAirport, one_letter, "F")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LocateAirport, two_letters, "Sa")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LocateAirport, no_match, "Qqqqqq")->Unit(benchmark::kMicrosecond);

} // namespace
