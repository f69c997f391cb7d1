// Page reads through the cache (hits and misses) and block allocation.
#include "udbDisk.h"
#include "udbIOInterface.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>

using namespace udb;

namespace {

// A database file in a fresh temporary folder, removed afterwards.
struct TBenchFile {
    std::filesystem::path Dir;
    TDiskMgr Disk;

    explicit TBenchFile(uint32_t dataPages) {
        std::string pattern = (std::filesystem::temp_directory_path() / "udbbench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        Dir = pattern;
        Disk.SetFileName((Dir / "bench.udb").string());
        Disk.CreateNewFile(false);
        Disk.Open();
        if (dataPages > 0)
            Disk.AllocatePages(dataPages, MakePageTag(1, usage::Records), {}, 0, 1);
    }
    ~TBenchFile() {
        Disk.Close();
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }
    uint64_t FirstDataPage() const { return 6ull * 4096; }
};

// Random pages of a file whose pages all fit in the cache: every read is a hit.
void BM_CachedPageReadHit(benchmark::State& state) {
    TBenchFile file(40);
    std::mt19937 random(1);
    std::vector<uint64_t> pages(4096);
    for (auto& p : pages)
        p = file.FirstDataPage() + (random() % 40) * 4096ull;
    for (uint64_t p : pages)
        file.Disk.ReadByRef(p, storeflags::None, 1);
    size_t i = 0;
    for (auto _ : state) {
        auto page = file.Disk.ReadByRef(pages[i++ & 4095], storeflags::None, 1);
        benchmark::DoNotOptimize(page.data());
    }
    state.counters["hit_ratio"] =
        static_cast<double>(file.Disk.File().TableCache().Hits()) /
        static_cast<double>(file.Disk.File().TableCache().Hits() + file.Disk.File().TableCache().Misses());
}
BENCHMARK(BM_CachedPageReadHit);

// A 256-byte record copied out of a cached page (the usual record read).
void BM_CachedRecordReadHit(benchmark::State& state) {
    TBenchFile file(40);
    std::mt19937 random(2);
    std::vector<uint8_t> record(256);
    for (auto _ : state) {
        uint64_t address = file.FirstDataPage() + (random() % (40 * 16)) * 256ull;
        file.Disk.Read(address, record, storeflags::None, 1);
        benchmark::DoNotOptimize(record.data());
    }
}
BENCHMARK(BM_CachedRecordReadHit);

// Random pages of a file four times larger than its cache (1000 pages):
// mostly misses, each a read from the file (the OS page cache) and a
// replacement by use stamp.
void BM_CachedPageReadMiss(benchmark::State& state) {
    const uint32_t pages = 4000;
    TBenchFile file(pages);
    file.Disk.Close();
    file.Disk.Open(); // sizes the cache for the large file
    std::mt19937 random(3);
    uint32_t flags = static_cast<uint32_t>(state.range(0));
    if (flags & kFlagStrongCipher)
        file.Disk.SetStrongKeyFromPassword();
    for (auto _ : state) {
        auto page = file.Disk.ReadByRef(file.FirstDataPage() + (random() % pages) * 4096ull, flags, 1);
        benchmark::DoNotOptimize(page.data());
    }
    const auto& cache = file.Disk.File().TableCache();
    state.counters["capacity"] = static_cast<double>(cache.Capacity());
    state.counters["miss_ratio"] =
        static_cast<double>(cache.Misses()) / static_cast<double>(cache.Hits() + cache.Misses());
}
BENCHMARK(BM_CachedPageReadMiss)->Arg(storeflags::None)->Arg(storeflags::Weak)->Arg(storeflags::Strong);

// Allocating and then freeing 100,000 256-byte blocks of a record store.
// Arg 1 runs it inside one transaction (no file writes until commit).
void BM_AllocateAndFree100000Blocks(benchmark::State& state) {
    const bool inTransaction = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            TBenchFile file(0);
            TDiskIOInterface store;
            store.SetDiskMgr(&file.Disk);
            store.SetBlockSize(256);
            store.SetTableId(1);
            store.SetUsage(usage::Records);
            store.SetFlags(storeflags::None);
            store.SetFirstEmpty(0);
            store.Open();
            std::vector<uint64_t> blocks;
            blocks.reserve(100000);
            std::vector<uint8_t> record(256, 0x5A);
            state.ResumeTiming();
            if (inTransaction)
                file.Disk.StartTransaction();
            for (int i = 0; i < 100000; ++i)
                blocks.push_back(store.AllocateNewAddress(256, record));
            for (uint64_t b : blocks)
                store.ReleaseBlock(b, 256);
            if (inTransaction)
                file.Disk.Commit();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 200000);
}
BENCHMARK(BM_AllocateAndFree100000Blocks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
