// The operations a large flight log lives on, on a table with the layout of
// Flights (60 columns, 3 indexes): inserting 100,000 rows in one
// transaction, a full scan in index order and 10,000 random key lookups.
#include "udbDisk.h"
#include "udbHeaders.h"
#include "udbIOInterface.h"
#include "udbMapPage.h"
#include "udbTableData.h"
#include "udbTableHeader.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>

using namespace udb;

namespace {

TInternalFields FlightsFields() {
    TInternalFields f;
    f.AddField("ID", TFieldType::ftAutoInc);
    f.AddField("Date_Of_Flight", TFieldType::ftDate);
    f.AddField("Aircraft_ID", TFieldType::ftInteger);
    f.AddField("P1_ID", TFieldType::ftInteger);
    f.AddField("P2_ID", TFieldType::ftInteger);
    f.AddField("HOC_ID", TFieldType::ftInteger);
    f.AddField("Category_ID", TFieldType::ftInteger);
    f.AddField("Departure", TFieldType::ftString, 40);
    f.AddField("Destination", TFieldType::ftString, 40);
    f.AddField("Dep_ICAO", TFieldType::ftString, 4);
    f.AddField("Dest_ICAO", TFieldType::ftString, 4);
    f.AddField("Off_Blocks", TFieldType::ftDateTime);
    f.AddField("On_Blocks", TFieldType::ftDateTime);
    f.AddField("Take_Off", TFieldType::ftDateTime);
    f.AddField("Landing", TFieldType::ftDateTime);
    for (const char* name : {"Duration", "Day", "Night", "IFR", "Actual_Inst", "Sim_Inst", "P1", "P2", "P1US",
                             "Dual", "Instructor", "XC", "Multi_Pilot", "Single_Engine", "Multi_Engine"}) {
        f.AddField(name, TFieldType::ftFloat);
        f.AddField(std::string(name) + "HM", TFieldType::ftDateTime);
    }
    for (const char* name : {"Day_TO", "Night_TO", "Day_Ldg", "Night_Ldg", "Approaches", "Holds"})
        f.AddField(name, TFieldType::ftSmallint);
    f.AddField("Distance", TFieldType::ftInteger);
    f.AddField("Pilot_Flying", TFieldType::ftBoolean);
    f.AddField("Remarks", TFieldType::ftString, 255);
    f.AddField("User_1", TFieldType::ftString, 50);
    f.AddField("User_2", TFieldType::ftString, 50);
    f.AddField("Flight_No", TFieldType::ftString, 10);
    f.AddField("Route", TFieldType::ftString, 100);
    f.AddField("Attachments", TFieldType::ftBlob);
    f.AddField("Notes", TFieldType::ftMemo);
    return f;
}

TInternalIndexDef Def(const char* name, const char* fields, bool unique) {
    TInternalIndexDef d;
    d.IndexName = name;
    d.Fields = fields;
    d.Unique = unique;
    d.Primary = unique;
    return d;
}

// A flight-log file with a Flights table in a fresh temporary folder.
class TBenchLog {
public:
    TBenchLog() {
        std::string pattern = (std::filesystem::temp_directory_path() / "udbbench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        Dir = pattern;
        Disk.SetFileName((Dir / "log.udb").string());
        Disk.CreateNewFile(true);
        Disk.Open();
        Setup(HeaderStore, th::BlockSize, 0, usage::System, gh::UserHeaderFreeRun, 0);
        Headers.Open(&HeaderStore, layout::kUserTableMapOffset, 1);
        Fields = FlightsFields();
        Defs = {Def("PK_Flights", "ID", true), Def("ByDate", "Date_Of_Flight;Off_Blocks", false),
                Def("ByAircraft", "Aircraft_ID", false)};
        TKeyFields keys;
        keys.Build(Defs, Fields);
        int32_t id = Headers.AddTable(static_cast<int>(Defs.size()));
        Header = &Headers.OpenTable(id);
        const auto tableId = static_cast<uint32_t>(id);
        Setup(Indexes, 4096, tableId, usage::IndexNodes, gh::IndexFreeRun, storeflags::None);
        Setup(Records, Fields.RecordSize(), tableId, usage::Records, 0, storeflags::None);
        Setup(Blobs, 512, tableId, usage::BlobBlocks, 0, storeflags::None);
        Records.SetFirstEmpty(0);
        Blobs.SetFirstEmpty(0);
        TTableData::InitIndexes(*Header, Defs, Indexes);
        Data = std::make_unique<TTableData>(*Header, Fields, Defs, TSortOrder::soANSI,
                                            TTableStores{&Records, &Blobs, &Indexes}, true);
        Data->Open();
    }
    ~TBenchLog() {
        Data->Close();
        Headers.Close();
        Disk.Close();
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }

    // Adds n flights in one transaction, in date order with random aircraft.
    void AddFlights(int n, uint32_t seed = 1) {
        std::mt19937 rng(seed);
        std::vector<uint8_t> rec(Fields.RecordSize());
        auto field = [&](const char* name) -> const TInternalFieldItem& { return *Fields.Find(name); };
        const auto& dateField = field("Date_Of_Flight");
        const auto& aircraft = field("Aircraft_ID");
        const auto& p1 = field("P1_ID");
        const auto& departure = field("Departure");
        const auto& destination = field("Destination");
        const auto& depIcao = field("Dep_ICAO");
        const auto& destIcao = field("Dest_ICAO");
        const auto& offBlocks = field("Off_Blocks");
        const auto& onBlocks = field("On_Blocks");
        const auto& duration = field("Duration");
        const auto& durationHM = field("DurationHM");
        const auto& dayLdg = field("Day_Ldg");
        const auto& remarks = field("Remarks");
        Disk.StartTransaction();
        for (int i = 0; i < n; ++i) {
            std::fill(rec.begin(), rec.end(), 0);
            TRecordAccess b(rec, Fields);
            double date = 36526.0 + i / 3;
            b.SetDouble(dateField, date);
            b.SetInt32(aircraft, static_cast<int32_t>(rng() % 40));
            b.SetInt32(p1, 1);
            b.SetString(departure, "London Heathrow");
            b.SetString(destination, "Paris Charles de Gaulle");
            b.SetString(depIcao, "EGLL");
            b.SetString(destIcao, "LFPG");
            b.SetDouble(offBlocks, date + (i % 3) * 0.25);
            b.SetDouble(onBlocks, date + (i % 3) * 0.25 + 0.05);
            b.SetDouble(duration, 1.2);
            b.SetDouble(durationHM, 0.05);
            b.SetInt16(dayLdg, 1);
            b.SetString(remarks, "Line check, vectors for ILS 27R");
            Data->AddRecord(rec);
        }
        Disk.Commit();
    }

    std::filesystem::path Dir;
    TDiskMgr Disk;
    TDiskIOInterface HeaderStore;
    TTableHeaderMgr Headers;
    TInternalFields Fields;
    TInternalIndexDefs Defs;
    TTableHeader* Header = nullptr;
    TDiskIOInterface Indexes;
    TDiskIOInterface Records;
    TDiskIOInterface Blobs;
    std::unique_ptr<TTableData> Data;

private:
    void Setup(TDiskIOInterface& store, uint32_t blockSize, uint32_t tableId, uint16_t usageCode,
               uint32_t item, uint32_t flags) {
        store.SetDiskMgr(&Disk);
        store.SetBlockSize(blockSize);
        store.SetTableId(tableId);
        store.SetUsage(usageCode);
        store.SetFlags(flags);
        store.SetGlobalFreeRunItem(item);
        store.Open();
    }
};

constexpr int kRows = 100000;

TBenchLog& SharedLog() {
    static TBenchLog* log = [] {
        auto* l = new TBenchLog();
        l->AddFlights(kRows);
        return l;
    }();
    return *log;
}

void BM_Insert100kFlightsInOneTransaction(benchmark::State& state) {
    for (auto _ : state) {
        TBenchLog log;
        log.AddFlights(kRows);
        benchmark::DoNotOptimize(log.Data->RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Insert100kFlightsInOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FullScanInIndexOrder(benchmark::State& state) {
    TBenchLog& log = SharedLog();
    TIndexItem& index = *log.Data->Indexes().Find("ByDate");
    for (auto _ : state) {
        int64_t n = 0;
        if (index.Tree().First()) {
            do {
                auto rec = log.Data->ReadCurrentRecord(index);
                benchmark::DoNotOptimize(rec.data());
                ++n;
            } while (index.Tree().Next());
        }
        if (n != kRows)
            state.SkipWithError("scan missed records");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FullScanInIndexOrder)->Unit(benchmark::kMillisecond);

void BM_RandomKeyLookups10k(benchmark::State& state) {
    TBenchLog& log = SharedLog();
    TIndexItem& index = *log.Data->Indexes().Find("PK_Flights");
    const auto& idField = *log.Fields.Find("ID");
    std::vector<uint8_t> key(log.Fields.RecordSize());
    std::mt19937 rng(3);
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            TRecordAccess(key, log.Fields).SetInt32(idField, static_cast<int32_t>(rng() % kRows) + 1);
            if (!log.Data->FindKey(index, key, 1))
                state.SkipWithError("key not found");
            auto rec = log.Data->ReadCurrentRecord(index);
            benchmark::DoNotOptimize(rec.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_RandomKeyLookups10k)->Unit(benchmark::kMillisecond);

} // namespace
