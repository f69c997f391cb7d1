// Blob and memo values: block chains of the blob store, gzip compression,
// the application's compressor, rewriting and damaged chains.
#include "TableTestSupport.h"
#include "udbBlob.h"
#include "udbEndian.h"
#include "udbErrors.h"
#include "udbGzip.h"

#include <gtest/gtest.h>

#include <random>

using namespace udb;
using namespace udbtest;

namespace {

TInternalFields MemoFields() {
    TInternalFields f;
    f.AddField("ID", TFieldType::ftAutoInc);
    f.AddField("Memo", TFieldType::ftMemo);
    f.AddField("Pic", TFieldType::ftGraphic);
    return f;
}

std::vector<uint8_t> Text(size_t n, uint32_t seed = 1) {
    // Words from a small vocabulary: compressible, not trivially so.
    static const char* words[] = {"flight ", "night ", "landing ", "IFR ", "P1 ", "EGLL ", "LFPG ", "42 "};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n)
        s += words[rng() % 8];
    s.resize(n);
    return {s.begin(), s.end()};
}

std::vector<uint8_t> Noise(size_t n, uint32_t seed = 7) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

struct TMemoTable {
    explicit TMemoTable(TTestDatabase& db, bool compression = false)
        : T(db, MemoFields(), {IndexDef("ById", "ID", true)},
            TTableOptions{TSortOrder::soANSI, compression, 512}) {}

    uint64_t Add(const std::vector<uint8_t>& memo) {
        auto rec = T.NewRecord();
        TBlobMgr blobs;
        blobs.SetValue(T.Field("Memo").FieldNo, memo);
        return T.Data->AddRecord(rec, &blobs);
    }
    std::vector<uint8_t> Memo(uint64_t address) {
        auto rec = T.Data->ReadRecord(address);
        return T.Data->ReadBlob(rec, T.Field("Memo"));
    }
    TBlobRef Ref(uint64_t address) {
        auto rec = T.Data->ReadRecord(address);
        return T.Buffer(rec).GetBlobRef(T.Field("Memo"));
    }
    void Set(uint64_t address, const std::vector<uint8_t>& memo) {
        auto rec = T.Data->ReadRecord(address);
        TBlobMgr blobs;
        blobs.SetValue(T.Field("Memo").FieldNo, memo);
        T.Data->UpdateRecord(address, rec, &blobs);
    }
    uint64_t FreeBlobBlocks() { return T.Blobs.CountFreeBlocks(); }

    TTestTable T;
};

} // namespace

TEST(BlobTest, ValuesOfEverySizeRoundTrip) {
    struct Case {
        size_t Size;
        bool Compressed;
        bool Random;
        int32_t Blocks; // chain length, -1: not checked
    };
    const Case cases[] = {
        {0, false, false, 0},      {1, false, false, 1},    {504, false, false, 1},
        {505, false, false, 2},    {1008, false, false, 2}, {3 << 20, false, true, -1},
        {0, true, false, 0},       {504, true, false, 1},   {4 << 20, true, false, -1},
        {2 << 20, true, true, -1},
    };
    TTestDatabase db;
    TMemoTable plain(db, false);
    TMemoTable packed(db, true);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Size) + (c.Compressed ? " compressed" : " plain"));
        TMemoTable& m = c.Compressed ? packed : plain;
        auto value = c.Random ? Noise(c.Size) : Text(c.Size);
        uint64_t address = m.Add(value);
        EXPECT_EQ(m.Memo(address), value);
        TBlobRef ref = m.Ref(address);
        auto rec = m.T.Data->ReadRecord(address);
        EXPECT_EQ(m.T.Buffer(rec).IsNull(m.T.Field("Memo")), c.Size == 0);
        if (c.Size == 0) {
            EXPECT_EQ(ref, TBlobRef{});
            continue;
        }
        EXPECT_EQ(ref.Mode, c.Compressed ? 1 : 0);
        EXPECT_EQ(ref.Detail, c.Compressed ? 1 : 0);
        if (!c.Compressed) {
            EXPECT_EQ(ref.Length, static_cast<int32_t>(c.Size));
        }
        if (c.Blocks >= 0 && !c.Compressed) {
            EXPECT_EQ(static_cast<int32_t>(m.T.Data->BlobInterface().ChainBlocks(ref).size()), c.Blocks);
        }
    }
    EXPECT_TRUE(plain.T.Data->CheckIntegrity().Ok());
}

TEST(BlobTest, BlocksOnDiskFollowTheChainFormat) {
    TTestDatabase db;
    TMemoTable m(db, false);
    auto value = Text(1100);
    uint64_t address = m.Add(value);
    TBlobRef ref = m.Ref(address);
    auto bytes = ReadAll(db.Path);
    // Three blocks: 504 + 504 + 92, written back to front, read front to back.
    uint32_t b1 = ref.Address;
    uint32_t b2 = ReadLE32(bytes, b1);
    uint32_t b3 = ReadLE32(bytes, b2);
    EXPECT_EQ(ReadLE32(bytes, b3), 0u);
    EXPECT_EQ(ReadLE32(bytes, b1 + 4), 504u);
    EXPECT_EQ(ReadLE32(bytes, b2 + 4), 504u);
    EXPECT_EQ(ReadLE32(bytes, b3 + 4), 92u);
    EXPECT_TRUE(std::equal(value.begin(), value.begin() + 504, bytes.begin() + b1 + 8));
    EXPECT_EQ(bytes[b3 + 8 + 92], 0u); // zero padding
    // The reference in the record.
    auto rec = m.T.Data->ReadRecord(address);
    const auto& field = m.T.Field("Memo");
    EXPECT_EQ(ReadLE32(bytes, address + field.DataOffset), b1);
    EXPECT_EQ(ReadLE32(bytes, address + field.DataOffset + 4), 1100u);
    EXPECT_EQ(bytes[address + field.NullFlagOffset], 1u);
}

TEST(BlobTest, CompressedValueIsAGzipStream) {
    auto value = Text(10000);
    auto gz = GzipCompress(value);
    ASSERT_GE(gz.size(), 18u);
    EXPECT_EQ(gz[0], 0x1f);
    EXPECT_EQ(gz[1], 0x8b);
    EXPECT_EQ(gz[2], 8); // deflate
    EXPECT_LT(gz.size(), value.size() / 3);
    EXPECT_EQ(GzipDecompress(gz), value);
    // ISIZE at the end: the input length mod 2^32.
    EXPECT_EQ(ReadLE32(gz, gz.size() - 4), 10000u);
    gz.resize(gz.size() / 2);
    EXPECT_UDB_ERROR(GzipDecompress(gz), ec::DataCorruption, "");
}

TEST(BlobTest, RewritingReusesReleasesAndEmptiesChains) {
    TTestDatabase db;
    TMemoTable m(db, false);
    uint64_t address = m.Add(Text(3000)); // 6 blocks
    const uint32_t first = m.Ref(address).Address;
    uint64_t freeBefore = m.FreeBlobBlocks();

    m.Set(address, Text(600, 2)); // a new chain of 2, the old 6 released
    EXPECT_EQ(m.Memo(address), Text(600, 2));
    EXPECT_EQ(m.FreeBlobBlocks(), freeBefore + 6 - 2);

    m.Set(address, {}); // an empty memo: chain released, field null
    EXPECT_EQ(m.Ref(address), TBlobRef{});
    auto rec = m.T.Data->ReadRecord(address);
    EXPECT_TRUE(m.T.Buffer(rec).IsNull(m.T.Field("Memo")));
    EXPECT_EQ(m.FreeBlobBlocks(), freeBefore + 6);
    EXPECT_TRUE(m.Memo(address).empty());
    (void)first;

    // Updating another field keeps the memo.
    m.Set(address, Text(700, 3));
    rec = m.T.Data->ReadRecord(address);
    m.T.Data->UpdateRecord(address, rec);
    EXPECT_EQ(m.Memo(address), Text(700, 3));

    // Deleting the record releases its chain.
    uint64_t freeNow = m.FreeBlobBlocks();
    m.T.Data->DeleteRecord(address);
    EXPECT_EQ(m.FreeBlobBlocks(), freeNow + 2);
}

TEST(BlobTest, RewriteValueInPlaceKeepsTheFirstBlock) {
    TTestDatabase db;
    TMemoTable m(db, false);
    uint64_t address = m.Add(Text(1500));
    TBlobRef old = m.Ref(address);
    auto& blobs = m.T.Data->BlobInterface();
    TBlobRef longer = blobs.RewriteValue(old, 2, Text(2600, 5), false);
    EXPECT_EQ(longer.Address, old.Address);
    EXPECT_EQ(blobs.ChainBlocks(longer).size(), 6u);
    EXPECT_EQ(blobs.ReadValue(longer, 2), Text(2600, 5));
    TBlobRef shorter = blobs.RewriteValue(longer, 2, Text(10, 6), false);
    EXPECT_EQ(shorter.Address, old.Address);
    EXPECT_EQ(blobs.ChainBlocks(shorter).size(), 1u);
    EXPECT_EQ(blobs.ReadValue(shorter, 2), Text(10, 6));
}

TEST(BlobTest, ApplicationCompressorAndRefusal) {
    TTestDatabase db;
    TMemoTable m(db, true);
    auto& blobs = m.T.Data->BlobInterface();
    blobs.OnCompress = [](int, std::span<const uint8_t> value, std::vector<uint8_t>& out, int32_t& mode,
                          int32_t& detail) {
        if (value.size() == 3) {
            mode = 2;
            return;
        }
        mode = 3;
        detail = 42;
        out.assign(value.rbegin(), value.rend());
    };
    blobs.OnDecompress = [](int, std::span<const uint8_t> stored, int32_t detail, std::vector<uint8_t>& out) {
        EXPECT_EQ(detail, 42);
        out.assign(stored.rbegin(), stored.rend());
    };
    uint64_t address = m.Add(Text(900));
    EXPECT_EQ(m.Ref(address).Mode, 3);
    EXPECT_EQ(m.Ref(address).Detail, 42);
    EXPECT_EQ(m.Memo(address), Text(900));
    EXPECT_UDB_ERROR(m.Add({'a', 'b', 'c'}), ec::OperationNotApplicable,
                     "The blob compression mode is not recognized");
    EXPECT_EQ(m.T.Data->RecordCount(), 1);
}

TEST(BlobTest, DamagedChainsAreReported) {
    TTestDatabase db;
    TMemoTable m(db, false);
    const uint32_t tableId = static_cast<uint32_t>(m.T.TableId);
    struct Case {
        const char* Name;
        int Block;       // which block of the chain is patched
        uint32_t Offset; // where in it
        int Patch;       // -1: link to the first block (a loop)
    };
    const Case cases[] = {
        {"loop", 2, 0, -1},
        {"count too large", 1, 4, 600},
        {"count zero", 0, 4, 0},
        {"chain cut short", 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        uint64_t address = m.Add(Text(1500));
        TBlobRef ref = m.Ref(address);
        auto chain = m.T.Data->BlobInterface().ChainBlocks(ref);
        ASSERT_EQ(chain.size(), 3u);
        uint32_t value = c.Patch < 0 ? ref.Address : static_cast<uint32_t>(c.Patch);
        Patch(db.Path, chain[static_cast<size_t>(c.Block)] + c.Offset, LE32(value));
        db.Disk.DropTablePages(tableId);
        EXPECT_UDB_ERROR(m.Memo(address), ec::DataCorruption, "");
    }
    // A reference with an address but a length of 0 in a non-null field.
    uint64_t address = m.Add(Text(100));
    auto rec = m.T.Data->ReadRecord(address);
    Patch(db.Path, address + m.T.Field("Memo").DataOffset, LE32(0));
    db.Disk.DropTablePages(tableId);
    EXPECT_UDB_ERROR(m.Memo(address), ec::DataCorruption, "GetFieldStream. Blob address = 0");
}

TEST(BlobTest, LengthsReadFromDiskAreProvedBeforeTheyAreTrusted) {
    // A gzip stream states its own length at its end: inflating never goes
    // past it, and a stream that ends elsewhere is damaged.
    const auto value = Text(200000);
    for (uint32_t stated : {100u, 199999u, 200001u}) {
        SCOPED_TRACE(stated);
        auto gz = GzipCompress(value);
        const auto size = gz.size();
        const auto bytes = LE32(stated);
        std::copy(bytes.begin(), bytes.end(), gz.begin() + static_cast<ptrdiff_t>(size - 4));
        EXPECT_UDB_ERROR(GzipDecompress(gz), ec::DataCorruption, "");
    }
    // A reference that claims 2 GB over a chain of three blocks.
    TTestDatabase db;
    TMemoTable m(db, false);
    const uint64_t address = m.Add(Text(1500));
    Patch(db.Path, address + m.T.Field("Memo").DataOffset + 4, LE32(0x7FFFFFFF));
    db.Disk.DropTablePages(static_cast<uint32_t>(m.T.TableId));
    EXPECT_UDB_ERROR(m.Memo(address), ec::DataCorruption, "");
}
