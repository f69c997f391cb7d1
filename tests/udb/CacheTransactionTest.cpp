// The page cache, page ciphers on the file, and transactions.
#include "UdbTestSupport.h"
#include "udbDisk.h"
#include "udbIOInterface.h"

#include <gtest/gtest.h>

using namespace udb;

namespace {

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.File("cache.udb");
        disk.SetFileName(path);
        disk.SetSleep([](uint32_t) {});
        disk.CreateNewFile(false);
        disk.Open();
        disk.SetStrongKeyFromPassword();
    }

    uint64_t NewPages(uint32_t n, uint32_t tableId, uint32_t flags, uint8_t fill) {
        return disk.AllocatePages(n, MakePageTag(tableId, usage::Records),
                                  std::vector<uint8_t>(n * 4096u, fill), flags, tableId);
    }

    std::vector<uint8_t> ReadVia(uint64_t address, size_t length, uint32_t flags, uint32_t tableId) {
        std::vector<uint8_t> out(length);
        disk.Read(address, out, flags, tableId);
        return out;
    }

    udbtest::TTempDir dir;
    std::string path;
    TDiskMgr disk;
};

} // namespace

TEST_F(FileTest, CacheIsSizedFromTheFileAndCountsHits) {
    const TCacheMgr& cache = disk.File().TableCache();
    EXPECT_EQ(cache.Capacity(), 50u);
    EXPECT_EQ(TCacheMgr::CapacityForFile(4096ull * 1000, 4096), 250u);
    EXPECT_EQ(TCacheMgr::CapacityForFile(4096ull * 100000, 4096), 1000u);
    uint64_t a = NewPages(1, 1, 1, 0x21);
    uint64_t misses = cache.Misses();
    uint64_t hits = cache.Hits();
    ReadVia(a + 10, 20, 1, 1);
    ReadVia(a + 100, 20, 1, 1);
    EXPECT_EQ(cache.Hits() - hits + cache.Misses() - misses, 2u);
    EXPECT_GE(cache.Hits() - hits, 1u);
    // Another table id at the same address is a miss.
    uint64_t before = cache.Misses();
    ReadVia(a, 4, 1, 2);
    EXPECT_EQ(cache.Misses(), before + 1);
}

TEST_F(FileTest, LeastRecentlyUsedPagesMakeRoom) {
    uint64_t first = NewPages(60, 1, 1, 0x01);
    const TCacheMgr& cache = disk.File().TableCache();
    for (int i = 0; i < 60; ++i)
        ReadVia(first + i * 4096ull, 8, 1, 1);
    EXPECT_EQ(cache.UsedPages(), 50u);
    EXPECT_EQ(cache.Capacity(), 50u);
    EXPECT_EQ(cache.Find(first), nullptr);                // oldest gone
    EXPECT_NE(cache.Find(first + 59 * 4096ull), nullptr); // newest kept
}

TEST_F(FileTest, ByReferenceReadsReturnTheCachedPageItself) {
    uint64_t a = NewPages(1, 1, 1, 0x10);
    auto view1 = disk.ReadByRef(a, 1, 1);
    auto view2 = disk.ReadByRef(a, 1, 1);
    EXPECT_EQ(view1.data(), view2.data());
    EXPECT_EQ(view1.size(), 4096u);
    view1[5] = 0x77;
    disk.WriteByRef(a, 4096, 1);
    EXPECT_EQ(udbtest::ReadAll(path)[a + 5], 0x77); // written through
    EXPECT_UDB_ERROR(disk.WriteByRef(a, 100, 1), 8581, "WriteCacheByRef - error in write size");
    EXPECT_UDB_ERROR(disk.ReadByRef(a, 0, 1), 8581, "SeekAndReadUdbFileByRef failed to access cache");
}

TEST_F(FileTest, CipheredPagesDifferOnDiskAndReadBackOnEveryPath) {
    for (uint32_t flags : {3u, 5u, 2u, 4u}) {
        SCOPED_TRACE(flags);
        uint64_t a = NewPages(1, 4, flags, 0x5A);
        auto raw = udbtest::ReadAll(path);
        EXPECT_NE(raw[a + 1], 0x5A);
        EXPECT_EQ(ReadVia(a + 1000, 10, flags, 4), std::vector<uint8_t>(10, 0x5A));
        disk.Write(a + 2000, std::vector<uint8_t>{1, 2, 3}, flags, 4);
        disk.File().DropTablePages(4);
        auto back = ReadVia(a + 1999, 5, flags, 4);
        EXPECT_EQ(back, (std::vector<uint8_t>{0x5A, 1, 2, 3, 0x5A}));
    }
}

TEST_F(FileTest, FailedReadLeavesTheCacheAsItWas) {
    uint64_t a = NewPages(1, 1, 1, 0x10);
    ReadVia(a, 8, 1, 1);
    size_t used = disk.File().TableCache().UsedPages();
    EXPECT_UDB_ERROR(ReadVia(a + 4096, 8, 1, 1), 9217, "Unable to complete file read operation");
    EXPECT_UDB_ERROR(ReadVia(a + 4000, 200, 0, 1), 9217, "Unable to complete file read operation");
    EXPECT_EQ(disk.File().TableCache().UsedPages(), used);
}

TEST_F(FileTest, TransactionChangesReachTheFileOnlyAtCommit) {
    uint64_t a = NewPages(2, 1, 3, 0x10);
    auto before = udbtest::ReadAll(path);
    disk.StartTransaction();
    EXPECT_UDB_ERROR(disk.StartTransaction(), 10256, "");
    disk.Write(a + 10, std::vector<uint8_t>(3000, 0x99), 3, 1);  // across two pages, cached
    uint64_t b = NewPages(3, 1, 1, 0x42);                        // appended pages and map change
    disk.Write(a + 4096 + 50, std::vector<uint8_t>{7, 7}, 2, 1); // uncached, weak cipher
    EXPECT_EQ(udbtest::ReadAll(path), before);
    EXPECT_EQ(disk.FileSize(), before.size() + 3 * 4096);
    EXPECT_EQ(ReadVia(a + 3005, 10, 3, 1),
              (std::vector<uint8_t>{0x99, 0x99, 0x99, 0x99, 0x99, 0x10, 0x10, 0x10, 0x10, 0x10}));
    EXPECT_EQ(ReadVia(a + 4096 + 49, 4, 3, 1), (std::vector<uint8_t>{0x10, 7, 7, 0x10}));
    EXPECT_EQ(ReadVia(b + 8000, 2, 0, 1), (std::vector<uint8_t>{0x42, 0x42}));
    disk.Commit();
    EXPECT_UDB_ERROR(disk.Commit(), 10257, "");
    disk.Close();

    disk.Open();
    EXPECT_EQ(disk.FileSize(), before.size() + 3 * 4096);
    EXPECT_EQ(ReadVia(a + 3005, 2, 3, 1), (std::vector<uint8_t>{0x99, 0x99}));
    EXPECT_EQ(ReadVia(a + 4096 + 50, 2, 3, 1), (std::vector<uint8_t>{7, 7}));
    EXPECT_EQ(disk.MapEntry(b / 4096 + 2), MakePageTag(1, usage::Records));
}

TEST_F(FileTest, RollbackForgetsEverythingIncludingAppends) {
    uint64_t a = NewPages(1, 1, 1, 0x10);
    auto before = udbtest::ReadAll(path);
    disk.StartTransaction();
    disk.Write(a, std::vector<uint8_t>(10, 0xEE), 1, 1);
    uint64_t b = NewPages(2, 1, 1, 0x42);
    TDiskIOInterface store;
    store.SetDiskMgr(&disk);
    store.SetBlockSize(256);
    store.SetUsage(usage::System);
    store.SetGlobalFreeRunItem(gh::SystemHeaderFreeRun);
    store.Open();
    store.AllocateNewAddress(256, std::vector<uint8_t>(256, 1));
    disk.Rollback();
    EXPECT_UDB_ERROR(disk.Rollback(), 10257, "");
    EXPECT_EQ(udbtest::ReadAll(path), before);
    EXPECT_EQ(disk.FileSize(), before.size());
    EXPECT_EQ(ReadVia(a, 2, 1, 1), (std::vector<uint8_t>{0x10, 0x10}));
    // The map and header are as before: the next allocation reuses the same place.
    EXPECT_EQ(NewPages(2, 1, 1, 0x43), b);
    EXPECT_EQ(ReadVia(b, 1, 1, 1), std::vector<uint8_t>{0x43});
    disk.LockHeaderForRead();
    EXPECT_EQ(disk.GetHeaderItem(gh::SystemHeaderFreeRun), 0);
    disk.ReleaseHeaderLock();
}

TEST_F(FileTest, ClosingInsideATransactionDiscardsIt) {
    uint64_t a = NewPages(1, 1, 1, 0x10);
    auto before = udbtest::ReadAll(path);
    disk.StartTransaction();
    disk.Write(a, std::vector<uint8_t>(10, 0xEE), 1, 1);
    NewPages(1, 1, 1, 0x42);
    disk.Close();
    EXPECT_EQ(udbtest::ReadAll(path), before);
}

TEST_F(FileTest, TwoDatabaseObjectsSeeEachOthersCommittedPages) {
    TDiskMgr other;
    other.SetFileName(path);
    other.SetSleep([](uint32_t) {});
    other.Open();
    uint64_t a = NewPages(1, 1, 1, 0x10);
    std::vector<uint8_t> out(4);
    other.Read(a, out, 1, 1);
    EXPECT_EQ(out[0], 0x10);
    disk.Write(a, std::vector<uint8_t>{1, 2, 3, 4}, 1, 1);
    other.Read(a, out, 1, 1);
    EXPECT_EQ(out[0], 0x10); // the other object's cached copy is stale ...
    other.DropTablePages(1); // ... until it learns that table 1 changed
    other.Read(a, out, 1, 1);
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 4}));
    // Map pages are never cached: the other object allocates after our page.
    uint64_t b = other.AllocatePages(1, MakePageTag(2, usage::Records), {}, 1, 2);
    EXPECT_EQ(b, a + 4096);
}

TEST(CacheMgr, NeedsItsIoRoutinesAndAPageSize) {
    TCacheMgr cache("test");
    EXPECT_UDB_ERROR(cache.Open(0, 10), 8581, "Page size = 0");
    cache.Open(128, 2);
    EXPECT_UDB_ERROR(cache.Open(256, 2), 8581, "Cannot set page size on opened cache page");
    std::vector<uint8_t> out(4);
    EXPECT_UDB_ERROR(cache.Read(0, out, 1, 1), 10065, "ReadIO");
    int reads = 0;
    cache.SetReadIO([&](uint64_t address, std::span<uint8_t> page, uint32_t, uint32_t) {
        ++reads;
        std::fill(page.begin(), page.end(), static_cast<uint8_t>(address / 128));
    });
    EXPECT_UDB_ERROR(cache.Write(0, out, 1, 1), 10065, "WriteIO");
    cache.Read(128 * 3 + 5, out, 1, 1);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(reads, 1);
    cache.Read(128 * 3, out, 1, 1);
    EXPECT_EQ(reads, 1);
    std::vector<uint64_t> written;
    cache.SetWriteIO([&](const TCachePage& page) { written.push_back(page.Address); });
    cache.SetTransaction(true, true);
    for (int i = 0; i < 5; ++i)
        cache.Write(128 * i, out, 1, 1);
    EXPECT_TRUE(written.empty());
    EXPECT_GE(cache.Capacity(), 5u); // grows rather than drop dirty pages
    EXPECT_EQ(cache.DirtyPages().size(), 5u);
    cache.CommitDone();
    cache.SetTransaction(false, true);
    EXPECT_TRUE(cache.DirtyPages().empty());
    cache.Write(0, out, 1, 1);
    EXPECT_EQ(written, std::vector<uint64_t>{0});
}
