// Day/night calculator throughput on a realistic mix of flights: 1 to 14
// hours long, departures and destinations at all latitudes, every season.
// Reported as sampled minutes per second (items_per_second).
#include "TimeCalc.h"
#include "TimeHelpers.h"

#include <benchmark/benchmark.h>

#include <numbers>
#include <random>
#include <vector>

namespace {

struct Flight {
    double date, off, on, lat1, lon1, lat2, lon2;
    int minutes;
};

std::vector<Flight> MakeFlights(std::size_t count) {
    std::mt19937 rng(20261213);
    std::uniform_real_distribution<double> lat(-80, 80), lon(-180, 180), hop(-25, 25);
    std::uniform_int_distribution<int> day(0, 3650), offMinute(0, 1439), length(60, 14 * 60);
    constexpr double kDeg = std::numbers::pi / 180.0;
    std::vector<Flight> flights;
    for (std::size_t i = 0; i < count; ++i) {
        Flight f{};
        f.date = skylore::EncodeDate(2015, 1, 1) + day(rng);
        f.minutes = length(rng);
        const int off = offMinute(rng);
        f.off = off / 1440.0;
        f.on = ((off + f.minutes) % 1440) / 1440.0;
        const double la = lat(rng), lo = lon(rng);
        // Long flights travel further; keep destinations on the globe.
        const double scale = f.minutes / 120.0;
        double la2 = la + hop(rng) * scale / 3, lo2 = lo + hop(rng) * scale;
        la2 = std::max(-85.0, std::min(85.0, la2));
        if (lo2 > 180)
            lo2 -= 360;
        if (lo2 < -180)
            lo2 += 360;
        f.lat1 = la * kDeg;
        f.lon1 = lo * kDeg;
        f.lat2 = la2 * kDeg;
        f.lon2 = lo2 * kDeg;
        flights.push_back(f);
    }
    return flights;
}

void BM_TimeCalcFlightMix(benchmark::State& state) {
    const auto flights = MakeFlights(512);
    skylore::TTimeCalc calc;
    calc.SetDayStartsBeforeSR(30);
    calc.SetDayEndsAfterSS(30);
    calc.SetDecimalDigits(1);
    calc.SetTimeCorrectionFactor(1.0);
    std::size_t i = 0;
    std::int64_t minutes = 0;
    for (auto _ : state) {
        const Flight& f = flights[i++ % flights.size()];
        calc.SetDate(f.date);
        calc.SetLat1(f.lat1);
        calc.SetLon1(f.lon1);
        calc.SetLat2(f.lat2);
        calc.SetLon2(f.lon2);
        calc.SetTime1(f.off);
        calc.SetTime2(f.on);
        benchmark::DoNotOptimize(calc.Day());
        minutes += f.minutes;
    }
    state.SetItemsProcessed(minutes);
    state.counters["sampled_minutes_per_second"] =
        benchmark::Counter(static_cast<double>(minutes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TimeCalcFlightMix);

} // namespace
