// The import of a generated 50,000-line file into a new log: the calculate
// mode with both airports of every line found in the bundled airport file,
// take-offs and landings calculated, 200 aircraft of 12 types and 500 crew
// names, every record made on the way. The figure runs from the first line
// through the commit (goal: under 10 s); heap_peak_MB is the most heap the
// run held above what the opened log held before it.
#include "DM.h"
#include "DataProvider.h"
#include "FlightImport.h"
#include "ImportConversions.h"
#include "MemTables.h"
#include "NewLog.h"
#include "RecordingPrompt.h"
#include "Settings.h"
#include "TimeCalc.h"
#include "TimeHelpers.h"
#include "Windows1252.h"
#include "udbUdbTable.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <random>
#include <stdexcept>

using namespace skylore;

namespace {

constexpr int kLines = 50000;

const char* const kAirports[] = {"EGLL", "KJFK", "RJTT", "YSSY", "FAOR", "SBGR", "OMDB", "VHHH", "KLAX", "CYYZ",
                                 "LFPG", "EDDF", "LEMD", "WSSS", "ZBAA", "VIDP", "SAEZ", "NZAA", "ENGM", "BIKF",
                                 "PANC", "KORD", "MMMX", "HECA", "LTFM", "UUEE", "EHAM", "LSZH", "EGKK", "KSFO"};
const char* const kTypes[] = {"A320", "A321", "A333", "B738", "B77W", "B789", "E190", "C172", "PA28", "DH8D",
                              "AT76", "CRJ9"};

std::size_t HeapInUse() {
    return mallinfo2().uordblks;
}

QByteArray MakeFile() {
    std::mt19937 rng(16);
    std::uniform_int_distribution<int> airport(0, std::size(kAirports) - 1), day(0, 3652), offMinute(0, 1439),
        length(20, 14 * 60), aircraft(0, 199), crew(0, 499);
    QByteArray bytes = "Date,Type,Registration,From,To,Off,On,Captain,First Officer,Capacity,Remarks\r\n";
    for (int i = 0; i < kLines; ++i) {
        const CalendarDate d = DecodeDate(EncodeDate(2015, 1, 1) + day(rng));
        const int off = offMinute(rng), on = (off + length(rng)) % 1440;
        const int a = aircraft(rng);
        const int from = airport(rng);
        const int to = (from + 1 + airport(rng) % (static_cast<int>(std::size(kAirports)) - 1)) %
                       static_cast<int>(std::size(kAirports));
        bytes += QStringLiteral("%1-%2-%3,%4,G-%5,%6,%7,%8:%9,%10:%11,Pilot %12,Pilot %13,%14,line %15\r\n")
                     .arg(d.day, 2, 10, QLatin1Char('0'))
                     .arg(d.month, 2, 10, QLatin1Char('0'))
                     .arg(d.year)
                     .arg(QString::fromLatin1(kTypes[a % std::size(kTypes)]))
                     .arg(a, 4, 10, QLatin1Char('0'))
                     .arg(QString::fromLatin1(kAirports[from]), QString::fromLatin1(kAirports[to]))
                     .arg(off / 60, 2, 10, QLatin1Char('0'))
                     .arg(off % 60, 2, 10, QLatin1Char('0'))
                     .arg(on / 60, 2, 10, QLatin1Char('0'))
                     .arg(on % 60, 2, 10, QLatin1Char('0'))
                     .arg(crew(rng))
                     .arg(crew(rng))
                     .arg(i % 3 ? QStringLiteral("PIC") : QStringLiteral("Co-pilot"))
                     .arg(i)
                     .toLatin1();
    }
    return bytes;
}

// Accepts every new aircraft type as the editor would store it.
class TAcceptingEditors : public TImportEditors {
public:
    explicit TAcceptingEditors(TDataModule1& dm) : dm_(dm) {}
    std::optional<std::int32_t> AddAircraftType(const QString& icaoType) override {
        udb::TUdbTable& t = dm_.TableAircraftTypes;
        t.Append();
        t.FieldByName("Aircraft_ICAO_Type").SetAsString(*EncodeWindows1252(icaoType));
        t.Post();
        return t.FieldByName("Aircraft_Type_ID").AsInteger();
    }
    bool AddAirport(const QString&) override { return false; }
    bool EditAirport(const QString&) override { return false; }

private:
    TDataModule1& dm_;
};

// Samples the heap between lines.
class THeapPrompt : public RecordingPrompt {
public:
    bool CancelRequested() override {
        Peak = std::max(Peak, HeapInUse());
        return false;
    }
    std::size_t Peak = 0;
};

// range(0): 1 for the calculate mode (the figure of the goal), 0 for the
// durations mode on the same file, which leaves the calculator out: the
// difference is the calculator's share.
void BM_ImportNewLog(benchmark::State& state) {
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("flights.csv"));
    {
        QFile f(csv);
        if (!f.open(QIODevice::WriteOnly) || f.write(MakeFile()) < 0)
            throw std::runtime_error("cannot write the generated file");
    }
    TImportFile file;
    if (file.Load(csv) != TImportFile::TLoadResult::Ok)
        throw std::runtime_error("cannot read the generated file");
    TImportOptions o;
    for (int i = 0; i < file.Headers.size(); ++i)
        o.Columns[(std::array<TImportTarget, 11>{itDate, itAircraftType, itRegistration, itDeparture, itDestination,
                                                 itOffBlocks, itOnBlocks, itPilotInCommand, itCoPilot, itCapacity,
                                                 itRemarks})[static_cast<std::size_t>(i)]] = i;
    o.DateFormat = TDateFormat::DdMmYyyy;
    o.TimeMode = state.range(0) ? TTimeMode::Calculate : TTimeMode::Durations;
    o.CalculateTakeOffsAndLandings = state.range(0) != 0;

    TSettings settings;
    double peakMB = 0;
    int run = 0, imported = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = dir.filePath(QStringLiteral("log%1.udb").arg(run++));
        schema::CreateEmptyFlightLog(QFile::encodeName(path).toStdString());
        {
            TMemTables mem;
            TFlightsDataSource source{mem};
            THeapPrompt prompt;
            TDataModule1 dm{mem, source, prompt};
            if (!dm.OpenLocationsFile(QString::fromUtf8(SKYLORE_LOCATIONS_UDB)) || !dm.OpenFlightLog(path))
                throw std::runtime_error("cannot open the new log or " SKYLORE_LOCATIONS_UDB);
            TTimeCalc calc;
            TAcceptingEditors editors(dm);
            const std::size_t before = HeapInUse();
            prompt.Peak = before;
            state.ResumeTiming();
            const TImportResult r = TFlightImport(dm, calc, settings, prompt, editors).Run(file, o);

            state.PauseTiming();
            prompt.Peak = std::max(prompt.Peak, HeapInUse());
            peakMB = std::max(peakMB, static_cast<double>(prompt.Peak - before) / (1024.0 * 1024.0));
            imported = r.Imported;
            if (r.Failed || r.Imported != kLines) {
                state.SkipWithError("the import failed or skipped lines");
                break;
            }
            dm.CloseFlightLog();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kLines);
    state.counters["heap_peak_MB"] = peakMB;
    state.counters["imported"] = imported;

}
BENCHMARK(BM_ImportNewLog)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);

// The calculator alone on the flights of the same file (positions and
// times read before), as the calculate mode asks it: duration, day and
// night, and day or night at take-off and landing.
void BM_CalculatorShare(benchmark::State& state) {
    TMemTables mem;
    TFlightsDataSource source{mem};
    RecordingPrompt prompt;
    TDataModule1 dm{mem, source, prompt};
    if (!dm.OpenLocationsFile(QString::fromUtf8(SKYLORE_LOCATIONS_UDB)))
        throw std::runtime_error("cannot open " SKYLORE_LOCATIONS_UDB);
    TCsvReader reader;
    reader.LoadBytes(MakeFile());
    struct TFlight {
        double Date, Off, On, Lat1, Lon1, Lat2, Lon2;
    };
    std::vector<TFlight> flights;
    for (std::size_t i = 1; i < reader.Lines.size(); ++i) {
        const QStringList f = reader.SplitFields(reader.Lines[i].Text);
        TFlight flight{*ParseImportDate(f[0], TDateFormat::DdMmYyyy), *ParseBlockTime(f[5]), *ParseBlockTime(f[6]),
                       0, 0, 0, 0};
        dm.LocateAirport(f[3]);
        flight.Lat1 = *dm.Airports().CurrentAirport().WGS_DLAT;
        flight.Lon1 = *dm.Airports().CurrentAirport().WGS_DLON;
        dm.LocateAirport(f[4]);
        flight.Lat2 = *dm.Airports().CurrentAirport().WGS_DLAT;
        flight.Lon2 = *dm.Airports().CurrentAirport().WGS_DLON;
        flights.push_back(flight);
    }
    TTimeCalc calc;
    calc.SetDayStartsBeforeSR(30);
    calc.SetDayEndsAfterSS(30);
    calc.SetTimeCorrectionFactor(1.0);
    calc.SetTimeCorrectionMinutesToSubtract(0);
    calc.SetDecimalDigits(TSettings().StoreDecimalDigits);
    calc.SetDayStartsBeforeSR(TSettings().DayMinutesBeforeSunrise);
    calc.SetDayEndsAfterSS(TSettings().DayMinutesAfterSunset);
    double sink = 0;
    for (auto _ : state)
        for (const TFlight& f : flights) {
            calc.SetDate(f.Date);
            calc.SetTime1(f.Off);
            calc.SetTime2(f.On);
            calc.SetLat1(f.Lat1);
            calc.SetLon1(f.Lon1);
            calc.SetLat2(f.Lat2);
            calc.SetLon2(f.Lon2);
            sink += calc.Duration() + calc.DurationHM() + calc.Day() + calc.DayHM() + calc.Night() + calc.NightHM() +
                    calc.DayPos1Time1() + calc.DayPos2Time2();
        }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kLines);
}
BENCHMARK(BM_CalculatorShare)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
