// "Recalculate Times" over a generated log of 50,000 flights between real
// airports of the bundled airport file, sectors from 20 minutes to 14 hours
// at every time of day and season. Each run alternates no and two decimal
// places, so that nearly every flight gets new values and is written (the
// counter changed_per_run says how many): the figure includes the posts, the
// memory tables and the transaction. The calculator alone on the same
// flights is measured beside it, for its share.
#include "DM.h"
#include "DataProvider.h"
#include "MemTables.h"
#include "NewLog.h"
#include "Recalculate.h"
#include "RecordingPrompt.h"
#include "Settings.h"
#include "TimeCalc.h"
#include "TimeHelpers.h"
#include "udbDatabase.h"
#include "udbUdbTable.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace skylore;

namespace {

constexpr int kFlights = 50000;

const char* const kAirports[] = {"EGLL", "KJFK", "RJTT", "YSSY", "FAOR", "SBGR", "OMDB", "VHHH", "KLAX", "CYYZ",
                                 "LFPG", "EDDF", "LEMD", "WSSS", "ZBAA", "VIDP", "SAEZ", "NZAA", "ENGM", "BIKF",
                                 "PANC", "KORD", "MMMX", "HECA", "LTFM", "UUEE", "EHAM", "LSZH", "EGKK", "KSFO"};

struct TStoredFlight {
    double Date, Off, On;
    int From, To, Minutes;
};

std::vector<TStoredFlight> MakeFlights() {
    std::mt19937 rng(15);
    std::uniform_int_distribution<int> airport(0, std::size(kAirports) - 1), day(0, 3652), offMinute(0, 1439),
        length(20, 14 * 60);
    std::vector<TStoredFlight> flights;
    for (int i = 0; i < kFlights; ++i) {
        const int off = offMinute(rng), minutes = length(rng);
        flights.push_back({EncodeDate(2015, 1, 1) + day(rng), off / 1440.0, ((off + minutes) % 1440) / 1440.0,
                           airport(rng), airport(rng), minutes});
    }
    return flights;
}

// The log, made once per run, and a data module on it and the bundled airport file.
struct TRecalcLog {
    QTemporaryDir Dir;
    QString Path;
    std::vector<TStoredFlight> Flights = MakeFlights();
    TMemTables Mem;
    TFlightsDataSource Source{Mem};
    RecordingPrompt Prompt;
    TDataModule1 Dm{Mem, Source, Prompt};

    TRecalcLog() {
        Path = Dir.filePath(QStringLiteral("log.udb"));
        const std::string local = QFile::encodeName(Path).toStdString();
        schema::CreateEmptyFlightLog(local);
        {
            udb::TUdbDataBase db;
            db.SetDataBaseName(local);
            db.Open();
            udb::TUdbTable t;
            t.SetDataBase(&db);
            t.SetTableName("Flights");
            t.Open();
            db.StartTransaction();
            for (const TStoredFlight& f : Flights) {
                t.Append();
                t.FieldByName("Date_Of_Flight").SetAsDateTime(f.Date);
                t.FieldByName("Off_Blocks").SetAsDateTime(f.Off);
                t.FieldByName("On_Blocks").SetAsDateTime(f.On);
                t.FieldByName("Departure").SetAsString(kAirports[f.From]);
                t.FieldByName("Destination").SetAsString(kAirports[f.To]);
                t.FieldByName("HOC_ID").SetAsInteger(1);
                t.Post();
            }
            db.Commit();
        }
        if (!Dm.OpenLocationsFile(QString::fromUtf8(SKYLORE_LOCATIONS_UDB)) || !Dm.OpenFlightLog(Path))
            throw std::runtime_error("cannot open the generated log or " SKYLORE_LOCATIONS_UDB);
    }
};

// The flight minutes the calculator samples in one run over all flights.
double SampledMinutes(const std::vector<TStoredFlight>& flights) {
    double minutes = 0;
    for (const TStoredFlight& f : flights)
        minutes += f.Minutes;
    return minutes;
}

void Count(benchmark::State& state, const std::vector<TStoredFlight>& flights) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kFlights);
    state.counters["sampled_minutes_per_second"] =
        benchmark::Counter(SampledMinutes(flights) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

TRecalcLog& Log() {
    static TRecalcLog log;
    return log;
}

void BM_RecalculateAllFlights(benchmark::State& state) {
    TRecalcLog& log = Log();
    TTimeCalc calc;
    TSettings settings;
    int run = 0;
    std::int64_t changed = 0;
    for (auto _ : state) {
        settings.StoreDecimalDigits = 2 * (run++ % 2);
        const TRecalculation r = RecalculateAllFlights(log.Dm, calc, settings, log.Prompt);
        if (!r.Succeeded) {
            state.SkipWithError("the recalculation failed");
            break;
        }
        changed += r.Changed;
    }
    Count(state, log.Flights);
    state.counters["changed_per_run"] = static_cast<double>(changed) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RecalculateAllFlights)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same flights once more with the settings of the last run: nothing
// changes and nothing is written, so the difference to the figure above is
// what writing 50,000 flights costs.
void BM_RecalculateUnchanged(benchmark::State& state) {
    TRecalcLog& log = Log();
    TTimeCalc calc;
    TSettings settings;
    settings.StoreDecimalDigits = 1;
    RecalculateAllFlights(log.Dm, calc, settings, log.Prompt);
    std::int64_t changed = 0;
    for (auto _ : state)
        changed += RecalculateAllFlights(log.Dm, calc, settings, log.Prompt).Changed;
    Count(state, log.Flights);
    state.counters["changed_per_run"] = static_cast<double>(changed) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RecalculateUnchanged)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same flights through the calculator alone, positions looked up before.
void BM_CalculatorShare(benchmark::State& state) {
    TRecalcLog& log = Log();
    struct TPosition {
        double Lat, Lon;
    };
    std::vector<TPosition> positions;
    for (const char* code : kAirports) {
        if (!log.Dm.LocateAirport(QString::fromLatin1(code)))
            throw std::runtime_error(std::string("no airport ") + code);
        const TAirport a = log.Dm.Airports().CurrentAirport();
        positions.push_back({*a.WGS_DLAT, *a.WGS_DLON});
    }
    TTimeCalc calc;
    calc.SetDayStartsBeforeSR(30);
    calc.SetDayEndsAfterSS(30);
    calc.SetTimeCorrectionFactor(1.0);
    int run = 0;
    double sink = 0;
    for (auto _ : state) {
        calc.SetDecimalDigits(2 * (run++ % 2));
        for (const TStoredFlight& f : log.Flights) {
            calc.SetDate(f.Date);
            calc.SetLat1(positions[static_cast<std::size_t>(f.From)].Lat);
            calc.SetLon1(positions[static_cast<std::size_t>(f.From)].Lon);
            calc.SetLat2(positions[static_cast<std::size_t>(f.To)].Lat);
            calc.SetLon2(positions[static_cast<std::size_t>(f.To)].Lon);
            calc.SetTime1(f.Off);
            calc.SetTime2(f.On);
            sink += calc.Duration() + calc.DurationHM() + calc.Day() + calc.DayHM() + calc.Night() + calc.NightHM();
        }
    }
    benchmark::DoNotOptimize(sink);
    Count(state, log.Flights);
}
BENCHMARK(BM_CalculatorShare)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
