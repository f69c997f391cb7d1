// Creating and opening files, the page map, and damaged files.
#include "UdbTestSupport.h"
#include "udbDisk.h"
#include "udbMapPage.h"

#include <gtest/gtest.h>

using namespace udb;
using udbtest::LE16;
using udbtest::LE32;

namespace {

class DiskTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.File("log.udb");
        disk.SetFileName(path);
        disk.SetSleep([](uint32_t) {});
    }

    void CreateAndOpen() {
        disk.CreateNewFile(false);
        disk.Open();
    }

    // Allocates single pages until the file has the given number of pages.
    std::vector<uint64_t> GrowTo(uint64_t pages) {
        std::vector<uint64_t> addresses;
        while (disk.FileSize() / 4096 < pages)
            addresses.push_back(disk.AllocatePages(1, MakePageTag(1, usage::Records), {}, 1, 1));
        return addresses;
    }

    uint16_t Entry(uint64_t pageNo) { return disk.MapEntry(pageNo); }

    udbtest::TTempDir dir;
    std::string path;
    TDiskMgr disk;
};

} // namespace

TEST_F(DiskTest, FreshFileHasSixPagesAndItsFirstMapPage) {
    disk.CreateNewFile(false);
    auto bytes = udbtest::ReadAll(path);
    ASSERT_EQ(bytes.size(), 24576u);
    EXPECT_EQ(udbtest::ReadLE32(bytes, 1024 + 16), 20480u);
    EXPECT_EQ(udbtest::ReadLE32(bytes, 1024 + 20), 20480u);
    EXPECT_EQ(udbtest::ReadLE32(bytes, 1024 + 24), 1u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(udbtest::ReadLE16(bytes, 20480 + 20 + 2 * i), 1) << i;
    EXPECT_EQ(udbtest::ReadLE16(bytes, 20480 + 20 + 10), 2);
    EXPECT_EQ(udbtest::ReadLE16(bytes, 20480 + 20 + 12), 0);
    EXPECT_EQ(udbtest::ReadLE32(bytes, 20480), 0u); // ordinal
    EXPECT_EQ(udbtest::ReadLE32(bytes, 20484), 0u); // next
}

TEST_F(DiskTest, CreatingOverAnExistingFileNeedsOverwrite) {
    udbtest::WriteAll(path, {1, 2, 3});
    EXPECT_UDB_ERROR(disk.CreateNewFile(false), 11043, path);
    EXPECT_EQ(udbtest::ReadAll(path), (std::vector<uint8_t>{1, 2, 3}));
    disk.CreateNewFile(true);
    EXPECT_EQ(udbtest::ReadAll(path).size(), 24576u);
}

TEST_F(DiskTest, OpeningChecksPageSizeAndFile) {
    EXPECT_UDB_ERROR(disk.Open(), 11010, path);
    disk.SetPageSize(64);
    EXPECT_UDB_ERROR(disk.CreateNewFile(false), 8581, "Invalid database page size");
    disk.SetPageSize(0);
    EXPECT_UDB_ERROR(disk.Open(), 8581, "PageSize is 0");
}

TEST_F(DiskTest, HeaderItemsNeedTheHeaderLock) {
    CreateAndOpen();
    EXPECT_UDB_ERROR(disk.ReadHeader(), 10248, "");
    EXPECT_UDB_ERROR(disk.GetHeaderItem(gh::MapPageCount), 10248, "");
    disk.LockHeaderForRead();
    EXPECT_EQ(disk.GetHeaderItem(gh::MapPageCount), 1);
    EXPECT_UDB_ERROR(disk.SetHeaderItem(gh::IndexFreeRun, 5), 10248, "");
    disk.LockHeaderForWrite(); // upgrades the held lock
    disk.SetHeaderItem(40, 77);
    disk.ReleaseHeaderLock();
    disk.ReleaseHeaderLock();
    EXPECT_EQ(udbtest::ReadLE32(udbtest::ReadAll(path), 1024 + 40), 77u);
}

TEST_F(DiskTest, AllocatingAppendsAndTagsPages) {
    CreateAndOpen();
    std::vector<uint8_t> data(100, 0xAB);
    uint64_t a = disk.AllocatePages(2, MakePageTag(3, usage::BlobBlocks), data, 1, 3);
    EXPECT_EQ(a, 6u * 4096);
    EXPECT_EQ(disk.FileSize(), 8u * 4096);
    EXPECT_EQ(Entry(6), MakePageTag(3, usage::BlobBlocks));
    EXPECT_EQ(Entry(7), (3 << 4) | 10);
    EXPECT_EQ(Entry(8), 0);
    std::vector<uint8_t> back(4096 * 2);
    disk.Read(a, back, 1, 3);
    EXPECT_EQ(back[99], 0xAB);
    EXPECT_EQ(back[100], 0);
}

TEST_F(DiskTest, PageBeyondTheFirstMapPageGetsASecondMapPage) {
    CreateAndOpen();
    GrowTo(2038); // pages 0..2037 are described by the first map page
    uint64_t a = disk.AllocatePages(1, MakePageTag(1, usage::Records), {}, 1, 1);
    EXPECT_EQ(a, 2038u * 4096);
    disk.LockHeaderForRead();
    EXPECT_EQ(disk.GetHeaderItem(gh::MapPageCount), 2);
    disk.ReleaseHeaderLock();
    auto bytes = udbtest::ReadAll(path);
    uint64_t second = udbtest::ReadLE32(bytes, 20480 + 4);
    EXPECT_EQ(second, 2039u * 4096); // appended after the data page
    EXPECT_EQ(udbtest::ReadLE32(bytes, second), 1u);
    EXPECT_EQ(Entry(2038), MakePageTag(1, usage::Records));
    EXPECT_EQ(Entry(2039), usage::MapPage);
    // The next allocation lands after the new map page.
    EXPECT_EQ(disk.AllocatePages(1, MakePageTag(1, usage::Records), {}, 1, 1), 2040u * 4096);
}

TEST_F(DiskTest, FreedPagesFormAnAscendingChain) {
    CreateAndOpen();
    GrowTo(14);
    disk.ReleasePages(10 * 4096, 1);
    disk.ReleasePages(12 * 4096, 1);
    disk.ReleasePages(11 * 4096, 1);
    auto bytes = udbtest::ReadAll(path);
    const size_t map = 20480;
    EXPECT_EQ(udbtest::ReadLE16(bytes, map + 8), 20 + 2 * 10);
    EXPECT_EQ(udbtest::ReadLE16(bytes, map + 20 + 2 * 10), 0x8000 | (20 + 2 * 11));
    EXPECT_EQ(udbtest::ReadLE16(bytes, map + 20 + 2 * 11), 0x8000 | (20 + 2 * 12));
    EXPECT_EQ(udbtest::ReadLE16(bytes, map + 20 + 2 * 12), 0x8000);
    // A run of two is taken from the chain.
    EXPECT_EQ(disk.AllocatePages(2, MakePageTag(2, usage::Records), {}, 1, 2), 10u * 4096);
    EXPECT_EQ(disk.AllocatePages(1, MakePageTag(2, usage::Records), {}, 1, 2), 12u * 4096);
    disk.LockHeaderForRead();
    EXPECT_EQ(disk.GetHeaderItem(gh::FirstFreeMapPage), 0);
    disk.ReleaseHeaderLock();
}

TEST_F(DiskTest, TwoPagesAreAppendedWhenOnlySinglePagesAreFree) {
    CreateAndOpen();
    GrowTo(14);
    disk.ReleasePages(8 * 4096, 1);
    disk.ReleasePages(11 * 4096, 1);
    uint64_t a = disk.AllocatePages(2, MakePageTag(1, usage::Records), {}, 1, 1);
    EXPECT_EQ(a, 14u * 4096);
    EXPECT_EQ(Entry(8), 0x8000 | (20 + 22));
    EXPECT_EQ(Entry(11), 0x8000);
}

TEST_F(DiskTest, ReleasedPagesAreZeroedAndBadReleasesRefused) {
    CreateAndOpen();
    std::vector<uint8_t> data(4096, 0x55);
    uint64_t a = disk.AllocatePages(1, MakePageTag(1, usage::Records), data, 0, 1);
    disk.ReleasePages(a, 1);
    EXPECT_EQ(udbtest::ReadAll(path)[a + 17], 0);
    EXPECT_UDB_ERROR(disk.ReleasePages(a, 1), 8581, "Error in setting map flags - mapping corrupted");
    EXPECT_UDB_ERROR(disk.ReleasePages(5 * 4096, 1), 8581, "Map Page address invalid");
    EXPECT_UDB_ERROR(disk.ReleasePages(a + 100, 1), 8581, "Map Page address invalid");
}

TEST_F(DiskTest, ReleasingATableFreesItsPagesAndListsBlocks) {
    CreateAndOpen();
    for (int i = 0; i < 3; ++i) {
        disk.AllocatePages(1, MakePageTag(4, usage::Records), {}, 1, 4);
        disk.AllocatePages(1, MakePageTag(4, usage::BlobBlocks), {}, 1, 4);
        disk.AllocatePages(1, MakePageTag(5, usage::Records), {}, 1, 5);
    }
    EXPECT_EQ(disk.ListAllocatedFixedBlocks(1024, 4, usage::Records).size(), 12u);
    disk.ReleaseTablePages(4, usage::Records);
    EXPECT_TRUE(disk.ListAllocatedFixedBlocks(1024, 4, usage::Records).empty());
    EXPECT_EQ(disk.ListAllocatedFixedBlocks(1024, 4, usage::BlobBlocks).size(), 12u);
    disk.ReleaseTablePages(4, -1);
    EXPECT_TRUE(disk.ListAllocatedFixedBlocks(1024, 4, usage::BlobBlocks).empty());
    EXPECT_EQ(disk.ListAllocatedFixedBlocks(4096, 5, usage::Records).size(), 3u);
    EXPECT_UDB_ERROR(disk.ReleaseTablePages(0, -1), 8577, "");
    EXPECT_UDB_ERROR(disk.ListAllocatedFixedBlocks(0, 5, usage::Records), 8581,
                     "Invalid block size of 0 in ListAllocatedFixedBlocks");
}

TEST(GetBestPageRequestSize, WastesLessThanAQuarterPagePerBlock) {
    struct {
        uint32_t request, expected;
    } cases[] = {{4096, 4096}, {256, 4096},   {1024, 4096}, {1500, 28672},
                 {4000, 4096}, {5000, 45056}, {100, 4096}};
    for (const auto& c : cases)
        EXPECT_EQ(GetBestPageRequestSize(c.request, 4096), c.expected) << c.request;
}

// Damaged files: every one ends in an engine error, never a crash or a hang.
TEST_F(DiskTest, DamagedMapAndHeaderAreRefused) {
    struct TCase {
        const char* name;
        uint64_t offset;
        std::vector<uint8_t> bytes;
        int code;
        const char* message;
    };
    const std::vector<TCase> cases = {
        {"map page ordinal", 20480, LE32(7), 8451, "Map Page pageno invalid"},
        {"first map page address", 1024 + 20, LE32(0), 8451, "Illegal map page address"},
        {"first map page past the end", 1024 + 20, LE32(4096 * 100), 8451, "Map Page address invalid"},
        {"map page count", 1024 + 24, LE32(0), 8451, "Map Page pageno invalid"},
        {"hint not a map page", 1024 + 16, LE32(4096 * 2), 8451, "Map Page address invalid"},
        {"free chain head", 20480 + 8, LE16(4), 8451, "Empty segment found is invalid"},
        {"free chain looping", 20480 + 20 + 2 * 7, LE16(0x8000 | (20 + 2 * 6)), 8451,
         "Empty segment found is invalid"},
        {"free entry past the end", 20480 + 8, LE16(20 + 2 * 40), 8451, "Empty segment found is invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path);
        disk.CreateNewFile(false);
        disk.Open();
        GrowTo(8);
        disk.ReleasePages(6 * 4096, 1);
        disk.ReleasePages(7 * 4096, 1);
        disk.Close();
        udbtest::Patch(path, c.offset, c.bytes);
        try {
            disk.Open();
            disk.AllocatePages(1, MakePageTag(1, usage::Records), {}, 1, 1);
            ADD_FAILURE() << "no error";
        } catch (const EUdbDatabaseError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code) << e.what();
            EXPECT_EQ(e.CustomMessage(), c.message);
        }
        disk.Close();
    }
}

TEST_F(DiskTest, FreeMapEntryBeyondTheEndOfTheFileIsCorruption) {
    CreateAndOpen();
    disk.Close();
    // Page 40 marked free in the map, but the file has only six pages.
    udbtest::Patch(path, 20480 + 8, LE16(20 + 2 * 40));
    udbtest::Patch(path, 20480 + 20 + 2 * 40, LE16(0x8000));
    udbtest::Patch(path, 1024 + 16, LE32(20480));
    disk.Open();
    EXPECT_UDB_ERROR(disk.AllocatePages(1, MakePageTag(1, usage::Records), {}, 1, 1), 8451,
                     "A free map entry points past the end of the file");
    EXPECT_EQ(udbtest::ReadAll(path).size(), 24576u); // nothing written
}

TEST_F(DiskTest, UsedMapEntryBeyondTheEndIsRefusedBeforeAnyWrite) {
    CreateAndOpen();
    disk.Close();
    udbtest::Patch(path, 20480 + 20 + 2 * 6, LE16(MakePageTag(9, usage::Records))); // page 6 "in use"
    disk.Open();
    EXPECT_UDB_ERROR(disk.AllocatePages(1, MakePageTag(1, usage::Records), {}, 1, 1), 8581,
                     "Error in setting map flags - mapping corrupted");
    EXPECT_EQ(udbtest::ReadAll(path).size(), 24576u);
}

TEST_F(DiskTest, TruncatedFileFailsOnRead) {
    disk.CreateNewFile(false);
    std::filesystem::resize_file(path, 1100);
    EXPECT_UDB_ERROR(disk.Open(), 9217, "Unable to complete file read operation");
    EXPECT_FALSE(disk.IsOpen());
    std::filesystem::resize_file(path, 20000); // cuts the first map page
    disk.Open();
    EXPECT_UDB_ERROR(disk.AllocatePages(1, MakePageTag(1, usage::Records), {}, 1, 1), 8451,
                     "Map Page address invalid");
}

TEST_F(DiskTest, DatabaseAndSecurityHeadersGoThroughTheDiskManager) {
    CreateAndOpen();
    TDatabaseHeader h;
    h.DatabaseName = u"log.udb";
    h.ProtectionLevel = 1;
    disk.WriteDatabaseHeader(h);
    disk.SetPassword({'p', 'a', 's', 's'});
    disk.WriteSecurityHeader();
    EXPECT_EQ(disk.ReadDatabaseHeader().DatabaseName, u"log.udb");
    EXPECT_NO_THROW(disk.ReadSecurityHeader());
    disk.SetPassword({'p', 'a', 's', 'x'});
    EXPECT_UDB_ERROR(disk.ReadSecurityHeader(), 8451, "The MasterKey is incorrect");
    disk.Close();
    udbtest::Patch(path, 30, {0x42});
    disk.Open();
    EXPECT_UDB_ERROR(disk.ReadDatabaseHeader(), 8961, "");
}

TEST_F(DiskTest, CopyFileWritesACompleteCopy) {
    CreateAndOpen();
    disk.AllocatePages(3, MakePageTag(1, usage::Records), std::vector<uint8_t>(5000, 7), 1, 1);
    disk.CopyFile(dir.File("copy.udb"));
    EXPECT_EQ(udbtest::ReadAll(dir.File("copy.udb")), udbtest::ReadAll(path));
}
