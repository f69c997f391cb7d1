// The logbook of 50,000 generated flights: pagination plus painting each of
// its 2,500 pages into a picture dropped after the page (goal: under 5 s and
// 300 MB of heap), the whole PDF (goal: under 15 s), and rolling totals over
// the same flights for W 28 / N 365 and W 365 / N 3650 (goal: under 100 ms).
#include "LogbookReport.h"
#include "MemTables.h"
#include "ReportSources.h"
#include "RollingTotals.h"
#include "TimeHelpers.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPicture>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <deque>
#include <random>
#include <stdexcept>

using namespace skylore;
using namespace skylore::reports;

namespace {

constexpr int kFlights = 50000;

std::size_t HeapInUse() { return mallinfo2().uordblks; }

QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "bench_reports";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return *app;
}

// 50,000 flights over 15 years: 40 types, 6 capacities, 500 pilots,
// remarks on every fifth flight.
struct TGeneratedFlights {
    std::deque<TAircraftType> Types;
    std::deque<TAircraft> Aircraft;
    std::deque<THOC> Hocs;
    std::deque<TPilot> Pilots;
    std::vector<TFlight> Flights;
    std::vector<const TFlight*> Pointers;

    TGeneratedFlights() {
        std::mt19937 random(50000);
        for (int t = 0; t < 40; ++t) {
            TAircraftType& type = Types.emplace_back();
            type.Aircraft_ICAO_Type = QStringLiteral("T%1").arg(t, 3, 10, QLatin1Char('0'));
            type.Multicrew = t % 3 == 0;
            type.MultiEngine = t % 2 == 0;
            type.EngineType = t == 7 ? QStringLiteral("Glider") : QStringLiteral("Piston");
        }
        for (int a = 0; a < 200; ++a) {
            TAircraft& aircraft = Aircraft.emplace_back();
            aircraft.Aircraft_Registration = QStringLiteral("G-%1").arg(a, 4, 10, QLatin1Char('0'));
            aircraft.AircraftType = &Types[static_cast<std::size_t>(a % 40)];
        }
        for (int h = 0; h < 6; ++h) {
            THOC& hoc = Hocs.emplace_back();
            hoc.LOGASPIC = h % 2 == 0;
            hoc.LOGASCOPILOT = h == 1;
            hoc.LOGASDUAL = h == 3;
            hoc.LOGASINSTRUCTOR = h == 4;
        }
        for (int p = 0; p < 500; ++p)
            Pilots.emplace_back().Name = QStringLiteral("Pilot %1").arg(p);
        const double start = EncodeDate(2010, 1, 1);
        Flights.resize(kFlights);
        for (int i = 0; i < kFlights; ++i) {
            TFlight& f = Flights[static_cast<std::size_t>(i)];
            const int minutes = 20 + static_cast<int>(random() % 600);
            f.ID = i + 1;
            f.Date_Of_Flight = start + i / 9;
            f.Off_Blocks = (random() % 1440) / 1440.0;
            f.On_Blocks = f.Off_Blocks + minutes / 1440.0;
            f.Departure = QStringLiteral("EGLL");
            f.Destination = QStringLiteral("LFPG");
            f.Duration = minutes / 60.0;
            f.DurationHM = minutes / 1440.0;
            f.DuringNight = (minutes % 3) / 10.0;
            f.DuringNightHM = f.DuringNight / 24.0;
            f.DayLandings = 1;
            f.Aircraft = &Aircraft[random() % 200];
            f.Hoc = &Hocs[random() % 6];
            f.P1 = &Pilots[random() % 500];
            if (i % 5 == 0)
                f.Remarks = QStringLiteral("Line check with a remark of some length, route via the coast");
            Pointers.push_back(&f);
        }
    }
};

TGeneratedFlights& Flights() {
    static TGeneratedFlights flights;
    return flights;
}

std::unique_ptr<TLogbookReport> MakeReport() {
    TLogbookInputs inputs;
    inputs.Flights = Flights().Pointers;
    inputs.Pilot = {QStringLiteral("Jane Pilot"), QStringLiteral("GBR.FCL.123")};
    TLogbookOptions options;
    options.LinesPerPage = 20;
    QString refusal;
    return MakeLogbookReport(inputs, {}, options, &refusal);
}

void BM_LogbookPaginateAndPaintEveryPage(benchmark::State& state) {
    App();
    Flights();
    std::size_t peak = 0;
    int pages = 0;
    for (auto _ : state) {
        const std::size_t before = HeapInUse();
        auto report = MakeReport();
        pages = report->PageCount();
        for (int page = 0; page < pages; ++page) {
            QPicture picture;
            QPainter painter(&picture);
            report->PaintPage(painter, page);
            painter.end();
            peak = std::max(peak, HeapInUse() - before);
        }
    }
    if (pages != 2500)
        throw std::runtime_error("expected 2,500 pages");
    state.counters["pages"] = pages;
    state.counters["heap_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}
BENCHMARK(BM_LogbookPaginateAndPaintEveryPage)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_LogbookFirstPage(benchmark::State& state) {
    App();
    Flights();
    for (auto _ : state) {
        auto report = MakeReport();
        QPicture picture;
        QPainter painter(&picture);
        report->PaintPage(painter, 0);
    }
}
BENCHMARK(BM_LogbookFirstPage)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LogbookWholePdf(benchmark::State& state) {
    App();
    Flights();
    QTemporaryDir dir;
    for (auto _ : state) {
        auto report = MakeReport();
        QString error;
        if (!WriteReportPdf(*report, dir.filePath(QStringLiteral("logbook.pdf")), &error))
            throw std::runtime_error(error.toStdString());
    }
}
BENCHMARK(BM_LogbookWholePdf)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RollingTotals(benchmark::State& state) {
    const auto input = RollingTotalsInput(Flights().Pointers, true);
    const double at = EncodeDate(2025, 3, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(RollingTotals(input, at, static_cast<int>(state.range(0)),
                                               static_cast<int>(state.range(1))));
}
BENCHMARK(BM_RollingTotals)->Args({28, 365})->Args({365, 3650})->Unit(benchmark::kMillisecond);

} // namespace
