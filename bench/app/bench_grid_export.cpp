// File - Export of a grid of 50,000 flights (200 aircraft of 40 types, 500
// pilots), sorted as the built-in layout sorts: the Excel workbook (goal:
// under 3 s) in the built-in layout and in hours:minutes mode grouped by year
// and month, and the CSV file. The flights are loaded into the memory tables
// from rows held in memory, so only the export is measured.
#include "DataProvider.h"
#include "FlightsView.h"
#include "GridExport.h"
#include "GridLayout.h"
#include "MemTables.h"
#include "MemoryRowSource.h"
#include "RecordingPrompt.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>
#include <stdexcept>
#include <string>

using namespace skylore;
using test::MemoryRowSource;

namespace {

constexpr int kFlights = 50000;
constexpr int kAircraft = 200;
constexpr int kTypes = 40;
constexpr int kPilots = 500;

const char* const kAirports[] = {"EGLL", "EDDF", "LFPG", "EHAM", "LEMD", "LIRF", "LSZH",
                                 "EKCH", "ESSA", "ENGM", "EIDW", "EBBR", "LOWW", "EPWA",
                                 "LPPT", "LGAV", "EGKK", "EGCC", "EDDM", "LEBL"};

QString Text(const std::string& s) {
    return QString::fromStdString(s);
}

struct TGeneratedGrid {
    TMemTables Mem;
    TFlightsDataSource Source{Mem};
    RecordingPrompt Prompt;
    QTemporaryDir Dir;

    TGeneratedGrid() {
        std::mt19937 rng(7);
        std::vector<MemoryRowSource::Row> categories, types, aircraft, hoc, pilots, flights;
        for (int i = 1; i <= 6; ++i)
            categories.push_back(
                {{"Aircraft_Category_ID", i}, {"Aircraft_Category_Name", Text("CAT" + std::to_string(i))}});
        for (int i = 1; i <= kTypes; ++i)
            types.push_back({{"Aircraft_Type_ID", i},
                             {"Aircraft_ICAO_Type", Text("T" + std::to_string(100 + i))},
                             {"Aircraft_Type_Description", Text("Type " + std::to_string(i))},
                             {"Aircraft_Category_ID", 1 + i % 6},
                             {"MTOW", 1000 + 500 * i},
                             {"Multicrew", i % 2 == 0}});
        for (int i = 1; i <= kAircraft; ++i)
            aircraft.push_back({{"Aircraft_ID", i},
                                {"Aircraft_Type_ID", 1 + i % kTypes},
                                {"Aircraft_Registration", Text("G-" + std::to_string(1000 + i))},
                                {"Visible", true}});
        for (int i = 1; i <= 4; ++i)
            hoc.push_back({{"HOC_ID", i}, {"HOC", Text("HOC" + std::to_string(i))}});
        for (int i = 1; i <= kPilots; ++i)
            pilots.push_back(
                {{"PilotID", i}, {"Name", Text("Pilot " + std::to_string(i))}, {"Visible", true}});
        std::uniform_int_distribution<int> airport(0, 19), ac(1, kAircraft), pilot(1, kPilots),
            minutes(30, 600);
        double date = 40000; // 2009
        for (int i = 0; i < kFlights; ++i) {
            if (i % 8 == 0)
                date += 1;
            const double hours = minutes(rng) / 60.0;
            MemoryRowSource::Row f = {{"Flight_ID", i + 1},
                                      {"Aircraft_ID", ac(rng)},
                                      {"HOC_ID", 1 + i % 4},
                                      {"P1_ID", pilot(rng)},
                                      {"P2_ID", pilot(rng)},
                                      {"Date_Of_Flight", date},
                                      {"Off_Blocks", (i % 8) * 2.0 / 24},
                                      {"On_Blocks", (i % 8) * 2.0 / 24 + hours / 24},
                                      {"Departure", QString::fromLatin1(kAirports[airport(rng)])},
                                      {"Destination", QString::fromLatin1(kAirports[airport(rng)])},
                                      {"Duration", hours},
                                      {"DuringDay", hours * 0.75},
                                      {"DuringNight", hours * 0.25},
                                      {"DurationHM", hours / 24},
                                      {"DuringDayHM", hours * 0.75 / 24},
                                      {"DuringNightHM", hours * 0.25 / 24},
                                      {"DayTakeOffs", 1},
                                      {"DayLandings", 1},
                                      {"GC_Dist_NM", minutes(rng)}};
            if (i % 5 == 0)
                f["Remarks"] = Text("Line check, crosswind landing " + std::to_string(i));
            flights.push_back(std::move(f));
        }
        auto load = [this](TMemTable& table, const char* name, std::vector<MemoryRowSource::Row> rows) {
            MemoryRowSource source(QString::fromLatin1(name), std::move(rows));
            table.Open(&source, Mem, Prompt);
            if (!table.IsOpen())
                throw std::runtime_error(std::string("cannot load ") + name);
        };
        load(Mem.MTAircraftCategories, "Aircraft_Categories", std::move(categories));
        load(Mem.MTAircraftTypes, "Aircraft_Types", std::move(types));
        load(Mem.MTAircraft, "Aircraft", std::move(aircraft));
        load(Mem.MTHoc, "HOC", std::move(hoc));
        load(Mem.MTFlightCategories, "FlightCategories", {});
        load(Mem.MTPilots, "Pilots", std::move(pilots));
        load(Mem.MTFlights, "Flights", std::move(flights));
        load(Mem.MTApproachTypes, "Approach_Types", {});
        load(Mem.MTSimulators, "Simulators", {});
    }
};

TGeneratedGrid& Grid() {
    static TGeneratedGrid grid;
    return grid;
}

void Export(benchmark::State& state, TExportFormat format, bool hoursMinutesGrouped) {
    TGeneratedGrid& grid = Grid();
    TGridLayout layout = TGridLayout::Factory();
    if (hoursMinutesGrouped) {
        layout.ApplyTimeDisplayMode(false);
        layout.Groups = {colYear, colMonth};
    }
    TFlightsView view(grid.Source);
    view.SetSort(layout.Sort);
    view.SetGroups(layout.Groups);
    view.Rebuild();
    const QString path = grid.Dir.filePath(QStringLiteral("flights.") + ExportDefaultSuffix(format));
    for (auto _ : state) {
        const TExportResult r = ExportGrid(view, layout, format, path, grid.Prompt);
        if (!r.Ok())
            state.SkipWithError(r.Error.toStdString().c_str());
    }
    state.counters["flights"] = view.RowCount();
    state.counters["file_MB"] = static_cast<double>(QFileInfo(path).size()) / (1024.0 * 1024.0);
}

void BM_ExportXlsx(benchmark::State& state) {
    Export(state, TExportFormat::Xlsx, false);
}
void BM_ExportXlsxHoursMinutesGrouped(benchmark::State& state) {
    Export(state, TExportFormat::Xlsx, true);
}
void BM_ExportCsv(benchmark::State& state) {
    Export(state, TExportFormat::Csv, false);
}

BENCHMARK(BM_ExportXlsx)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportXlsxHoursMinutesGrouped)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
