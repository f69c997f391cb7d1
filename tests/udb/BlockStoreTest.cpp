// Block stores: allocation from FreeRun chains and whole pages, release, and
// damaged chains.
#include "UdbTestSupport.h"
#include "udbDisk.h"
#include "udbIOInterface.h"

#include <gtest/gtest.h>

using namespace udb;
using udbtest::LE32;

namespace {

class BlockStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.File("blocks.udb");
        disk.SetFileName(path);
        disk.SetSleep([](uint32_t) {});
        disk.CreateNewFile(false);
        disk.Open();
    }

    void Setup(TDiskIOInterface& store, uint32_t blockSize, uint32_t tableId, uint16_t usageCode,
               uint32_t globalItem, uint32_t flags = storeflags::None) {
        store.SetDiskMgr(&disk);
        store.SetBlockSize(blockSize);
        store.SetTableId(tableId);
        store.SetUsage(usageCode);
        store.SetFlags(flags);
        store.SetGlobalFreeRunItem(globalItem);
        store.Open();
    }

    int32_t HeaderItem(uint32_t item) {
        disk.LockHeaderForRead();
        int32_t v = disk.GetHeaderItem(item);
        disk.ReleaseHeaderLock();
        return v;
    }

    udbtest::TTempDir dir;
    std::string path;
    TDiskMgr disk;
};

std::vector<uint8_t> Filled(size_t n, uint8_t v) {
    return std::vector<uint8_t>(n, v);
}

} // namespace

TEST_F(BlockStoreTest, GlobalStoreCarvesPagesIntoRunsAndKeepsItsHeadInTheHeader) {
    TDiskIOInterface store;
    Setup(store, 256, 0, usage::System, gh::SystemHeaderFreeRun);
    uint64_t first = store.AllocateNewAddress(256, Filled(256, 1));
    EXPECT_EQ(first, 6u * 4096);
    EXPECT_EQ(static_cast<uint64_t>(HeaderItem(gh::SystemHeaderFreeRun)), first + 256);
    auto bytes = udbtest::ReadAll(path);
    EXPECT_EQ(udbtest::ReadLE32(bytes, first + 256 + 12), 15u); // the rest of the page is one run
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(store.AllocateNewAddress(10, Filled(10, 2)), first + 256u * i);
    EXPECT_EQ(HeaderItem(gh::SystemHeaderFreeRun), 0);
    EXPECT_EQ(store.AllocateNewAddress(256, {}), 7u * 4096); // a new page
    EXPECT_EQ(store.CountFreeBlocks(), 15u);
}

TEST_F(BlockStoreTest, ReleasedBlocksAreReusedFirst) {
    TDiskIOInterface store;
    Setup(store, 256, 0, usage::System, gh::UserHeaderFreeRun);
    std::vector<uint64_t> blocks;
    for (int i = 0; i < 5; ++i)
        blocks.push_back(store.AllocateNewAddress(256, Filled(256, static_cast<uint8_t>(i + 1))));
    store.ReleaseBlock(blocks[2], 256);
    store.ReleaseBlock(blocks[0], 256);
    std::vector<uint8_t> block(256);
    store.ReadBlock(blocks[0], block);
    EXPECT_EQ(udbtest::ReadLE32(block, 8), blocks[2]); // next run
    EXPECT_EQ(udbtest::ReadLE32(block, 12), 1u);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(store.AllocateNewAddress(256, {}), blocks[0]);
    EXPECT_EQ(store.AllocateNewAddress(256, {}), blocks[2]);
    EXPECT_EQ(store.AllocateNewAddress(256, {}), blocks[4] + 256);
    EXPECT_UDB_ERROR(store.ReleaseBlock(blocks[4] + 512, 256), 8451, "");
}

TEST_F(BlockStoreTest, RequestsAndSettingsAreChecked) {
    TDiskIOInterface store;
    store.SetDiskMgr(&disk);
    store.SetUsage(usage::Records);
    EXPECT_UDB_ERROR(store.Open(), 8581, "Unable to open Disk IOInterface - Block size is 0");
    TDiskIOInterface noDisk;
    EXPECT_UDB_ERROR(noDisk.Open(), 8581, "Unable to open Disk IOInterface - DiskMgr is null");
    TDiskIOInterface records;
    Setup(records, 100, 7, usage::Records, 0);
    EXPECT_UDB_ERROR(records.AllocateNewAddress(100, {}), 8581,
                     "DiskIOInterface - non global first empty not set");
    records.SetFirstEmpty(0);
    EXPECT_UDB_ERROR(records.AllocateNewAddress(101, {}), 8581, "Block request sizes < block size");
    TBaseIOInterface base;
    EXPECT_UDB_ERROR(base.AllocateNewAddress(1, {}), 10065, "");
}

TEST_F(BlockStoreTest, MultiPageUnitsAreListedBlockByBlock) {
    TDiskIOInterface records;
    Setup(records, 1500, 7, usage::Records, 0);
    records.SetFirstEmpty(0);
    uint64_t a = records.AllocateNewAddress(1500, Filled(1500, 9));
    EXPECT_EQ(records.FirstEmpty(), a + 1500);
    EXPECT_EQ(disk.FileSize(), (6u + 7u) * 4096); // 28672 bytes hold 19 blocks
    auto list = records.ListAllocatedFixedBlocks();
    ASSERT_EQ(list.size(), 19u);
    EXPECT_EQ(list[0], a);
    EXPECT_EQ(list[18], a + 18 * 1500);
    std::vector<uint8_t> back(1500);
    records.ReadBlock(a, back);
    EXPECT_EQ(back, Filled(1500, 9));
    // A block that crosses a page boundary reads back whole.
    uint64_t crossing = list[2];
    records.WriteBlock(crossing, Filled(1500, 0x3C));
    records.ReadBlock(crossing, back);
    EXPECT_EQ(back, Filled(1500, 0x3C));
}

TEST_F(BlockStoreTest, PageSizedBlocksComeAndGoAsPages) {
    TDiskIOInterface nodes;
    Setup(nodes, 4096, 3, usage::IndexNodes, gh::IndexFreeRun, storeflags::Strong);
    disk.SetStrongKeyFromPassword();
    uint64_t a = nodes.AllocateNewAddress(4096, Filled(4096, 0x11));
    EXPECT_EQ(disk.MapEntry(a / 4096), MakePageTag(3, usage::IndexNodes));
    auto raw = udbtest::ReadAll(path);
    EXPECT_NE(raw[a + 100], 0x11); // enciphered on disk
    auto view = nodes.ReadBlockByRef(a, 4096);
    EXPECT_EQ(view[100], 0x11);
    nodes.ReleaseBlock(a, 4096);
    EXPECT_EQ(disk.MapEntry(a / 4096) & 0x8000, 0x8000);
}

TEST_F(BlockStoreTest, DamagedFreeRunChainsAreRefused) {
    struct TCase {
        const char* name;
        uint32_t headOffset;       // where the head points, relative to the first block
        uint32_t patchOffset;      // which block gets patched, relative to the first block
        std::vector<uint8_t> next; // value at +8
        std::vector<uint8_t> count;
        const char* message;
    };
    const std::vector<TCase> cases = {
        {"run points into itself", 256, 256, LE32(0), LE32(0), "The FreeRun chain is damaged"},
        {"run longer than the file", 256, 256, LE32(0), LE32(100000), "The FreeRun chain is damaged"},
        {"next run inside this run", 256, 256, LE32(6 * 4096 + 512), LE32(3), "The FreeRun chain is damaged"},
        {"head on a used block", 0, 256, LE32(0), LE32(15), "The FreeRun chain is damaged"},
        {"head past the end of the file", 4096 * 40, 256, LE32(0), LE32(15),
         "The block address is out of range"},
        {"head in the fixed pages", 0, 256, LE32(0), LE32(15), "The block address is out of range"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        disk.Close();
        disk.CreateNewFile(true);
        disk.Open();
        TDiskIOInterface store;
        Setup(store, 256, 0, usage::System, gh::SystemHeaderFreeRun);
        uint64_t first = store.AllocateNewAddress(256, Filled(256, 0xEE));
        disk.Close();
        uint32_t head = static_cast<uint32_t>(first + c.headOffset);
        if (i == cases.size() - 1)
            head = 1024;
        udbtest::Patch(path, 1024 + gh::SystemHeaderFreeRun, LE32(head));
        udbtest::Patch(path, first + c.patchOffset + 8, c.next);
        udbtest::Patch(path, first + c.patchOffset + 12, c.count);
        disk.Open();
        EXPECT_UDB_ERROR(store.AllocateNewAddress(256, {}), 8451, c.message);
    }
}

TEST_F(BlockStoreTest, LoopingChainIsRefusedWhenWalked) {
    TDiskIOInterface store;
    Setup(store, 256, 0, usage::System, gh::SystemHeaderFreeRun);
    std::vector<uint64_t> blocks;
    for (int i = 0; i < 16; ++i)
        blocks.push_back(store.AllocateNewAddress(256, {}));
    store.ReleaseBlock(blocks[3], 256);
    store.ReleaseBlock(blocks[7], 256); // 7 -> 3
    EXPECT_EQ(store.CountFreeBlocks(), 2u);
    disk.Close();
    udbtest::Patch(path, blocks[3] + 8, LE32(static_cast<uint32_t>(blocks[7]))); // 3 -> 7: a loop
    disk.Open();
    EXPECT_UDB_ERROR(store.CountFreeBlocks(), 8451, "The FreeRun chain is damaged");
}

TEST(MemoryStore, BlocksAreSeparateBuffers) {
    TMemoryIOInterface store;
    store.SetBlockSize(64);
    store.Open();
    uint64_t a = store.AllocateNewAddress(64, std::vector<uint8_t>(64, 5));
    uint64_t b = store.AllocateNewAddress(10, std::vector<uint8_t>(10, 6));
    EXPECT_TRUE(store.OwnsAddress(a));
    std::vector<uint8_t> out(64);
    store.ReadBlock(b, out);
    EXPECT_EQ(out[9], 6);
    EXPECT_EQ(out[10], 0);
    store.WriteBlock(a, std::vector<uint8_t>(3, 7));
    EXPECT_EQ(store.ReadBlockByRef(a, 64)[2], 7);
    EXPECT_EQ(store.ListAllocatedFixedBlocks().size(), 2u);
    store.ReleaseBlock(a, 64);
    EXPECT_FALSE(store.OwnsAddress(a));
    EXPECT_UDB_ERROR(store.ReadBlock(a, out), 8581, "Read page error - block address not found");
    EXPECT_UDB_ERROR(store.ReadBlock(0, out), 8581, "Unassigned memory pointer");
    EXPECT_UDB_ERROR(store.ReadBlock(b, std::span<uint8_t>(store.ReadBlockByRef(b, 64))), 8581,
                     "Read page error - buffers equal");
}
