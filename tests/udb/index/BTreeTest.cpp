// The B+-tree under load: thousands of inserts in ascending, descending and
// random order and deletes down to an empty tree, with the tree's
// invariants checked after each phase; positions; damaged nodes.
#include "TableTestSupport.h"
#include "udbEndian.h"
#include "udbErrors.h"
#include "udbIndexCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

using namespace udb;
using namespace udbtest;

namespace {

// A 100-character key keeps nodes small (about 30 entries), so a few
// thousand rows make a three-level tree.
TInternalFields TreeFields() {
    TInternalFields f;
    f.AddField("Key", TFieldType::ftString, 100);
    f.AddField("Group", TFieldType::ftInteger);
    return f;
}

std::string KeyText(int n) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "k%06d", n);
    return std::string(buffer) + std::string(80, 'x');
}

class BTreeTest : public ::testing::Test {
protected:
    BTreeTest()
        : table(db, TreeFields(),
                {IndexDef("ByKey", "Key", true), IndexDef("ByGroup", "Group"),
                 IndexDef("ByKeyDesc", "Key", false, true)}) {}

    uint64_t Add(int n) {
        auto rec = table.NewRecord();
        table.Buffer(rec).SetString(table.Field("Key"), KeyText(n));
        table.Buffer(rec).SetInt32(table.Field("Group"), n % 7); // many duplicates
        uint64_t address = table.Data->AddRecord(rec);
        addresses[n] = address;
        return address;
    }

    void ExpectSound(const char* phase) {
        SCOPED_TRACE(phase);
        auto check = table.Data->CheckIntegrity();
        for (const auto& p : check.Problems)
            ADD_FAILURE() << p;
        EXPECT_EQ(table.Data->RecordCount(), static_cast<int64_t>(addresses.size()));
    }

    // Walks an index both ways and checks the keys come in order.
    void ExpectScan(TIndexItem& index) {
        std::vector<TKeyBuffer> forward;
        if (index.Tree().First())
            do
                forward.push_back(index.Tree().CurrentKey());
            while (index.Tree().Next());
        std::vector<TKeyBuffer> backward;
        if (index.Tree().Last())
            do
                backward.push_back(index.Tree().CurrentKey());
            while (index.Tree().Prior());
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(forward.size(), addresses.size());
        EXPECT_EQ(forward, backward);
        for (size_t i = 1; i < forward.size(); ++i)
            ASSERT_LT(index.Layout().CompareKeys(forward[i - 1], forward[i]), 0);
    }

    TTestDatabase db;
    TTestTable table;
    std::map<int, uint64_t> addresses;
};

} // namespace

TEST_F(BTreeTest, InsertOrdersThenDeleteToEmpty) {
    const int n = 2500;
    std::vector<int> ascending(n);
    std::iota(ascending.begin(), ascending.end(), 0);
    std::vector<int> descending(ascending.rbegin(), ascending.rend());
    std::vector<int> random = ascending;
    std::shuffle(random.begin(), random.end(), std::mt19937(42));
    struct Phase {
        const char* Name;
        const std::vector<int>* Order;
        int Offset;
    };
    const Phase phases[] = {
        {"ascending", &ascending, 0}, {"descending", &descending, n}, {"random", &random, 2 * n}};

    auto& byKey = table.Data->Indexes().Item(0);
    const uint64_t root = byKey.Tree().Root();
    for (const auto& phase : phases) {
        for (int k : *phase.Order)
            Add(k + phase.Offset);
        ExpectSound(phase.Name);
    }
    EXPECT_EQ(byKey.Tree().Root(), root); // the root keeps its address
    EXPECT_GE(byKey.Tree().Depth(), 3);
    for (int i = 0; i < table.Data->Indexes().Count(); ++i)
        ExpectScan(table.Data->Indexes().Item(i));

    // Positions: record number in index order, both ways.
    for (int pos : {0, 1, 777, 3 * n - 1}) {
        ASSERT_TRUE(byKey.Tree().GoToPosition(pos));
        auto rec = table.Data->ReadCurrentRecord(byKey);
        EXPECT_EQ(table.Buffer(rec).GetString(table.Field("Key")), KeyText(pos));
        EXPECT_EQ(byKey.Tree().Position(), pos);
    }
    EXPECT_FALSE(byKey.Tree().GoToPosition(3 * n));
    EXPECT_FALSE(byKey.Tree().GoToPosition(-1));

    // Delete in random order down to nothing, checking on the way.
    std::vector<int> victims;
    for (const auto& [k, address] : addresses)
        victims.push_back(k);
    std::shuffle(victims.begin(), victims.end(), std::mt19937(7));
    size_t done = 0;
    for (int k : victims) {
        ASSERT_EQ(table.Data->DeleteRecord(addresses[k]), 0);
        addresses.erase(k);
        if (++done % 2500 == 0)
            ExpectSound("deleting");
    }
    ExpectSound("empty");
    for (int i = 0; i < table.Data->Indexes().Count(); ++i) {
        auto& index = table.Data->Indexes().Item(i);
        EXPECT_EQ(index.Tree().Depth(), 1);
        EXPECT_EQ(index.Tree().Count(), 0);
        EXPECT_FALSE(index.Tree().First());
    }
    EXPECT_EQ(byKey.Tree().Root(), root);

    // The emptied tree takes new keys again.
    Add(5);
    Add(3);
    ExpectSound("refilled");
}

TEST_F(BTreeTest, DeletingRangesMergesAndBorrows) {
    for (int k = 0; k < 3000; ++k)
        Add(k);
    // Delete a contiguous block (merges) and every other key (borrowing).
    for (int k = 500; k < 1500; ++k) {
        table.Data->DeleteRecord(addresses[k]);
        addresses.erase(k);
    }
    ExpectSound("block deleted");
    for (int k = 1500; k < 3000; k += 2) {
        table.Data->DeleteRecord(addresses[k]);
        addresses.erase(k);
    }
    ExpectSound("every other deleted");
    for (int i = 0; i < table.Data->Indexes().Count(); ++i)
        ExpectScan(table.Data->Indexes().Item(i));
}

TEST_F(BTreeTest, CursorSurvivesChangesAroundIt) {
    for (int k = 0; k < 200; ++k)
        Add(k * 2);
    auto& index = table.Data->Indexes().Item(0);
    auto key = table.NewRecord();
    table.Buffer(key).SetString(table.Field("Key"), KeyText(100));
    ASSERT_TRUE(table.Data->FindKey(index, key, 1));
    // The current entry is deleted under the cursor: Next goes to the one after.
    table.Data->DeleteRecord(addresses[100]);
    addresses.erase(100);
    Add(101);
    ASSERT_TRUE(index.Tree().Next());
    auto rec = table.Data->ReadCurrentRecord(index);
    EXPECT_EQ(table.Buffer(rec).GetString(table.Field("Key")), KeyText(101));
    ASSERT_TRUE(index.Tree().Prior());
    rec = table.Data->ReadCurrentRecord(index);
    EXPECT_EQ(table.Buffer(rec).GetString(table.Field("Key")), KeyText(98));
}

TEST_F(BTreeTest, ReadAheadFollowsTheIndexAndIsClearedByChanges) {
    for (int k = 0; k < 100; ++k)
        Add(k);
    auto& index = table.Data->Indexes().Item(0);
    ASSERT_TRUE(index.Tree().GoToPosition(90));
    EXPECT_EQ(table.Data->FillReadAhead(index, 25), 10); // only ten are left
    auto& buffer = table.Data->ReadAhead();
    EXPECT_EQ(buffer.WindowStart(), 90);
    EXPECT_EQ(buffer.WindowLength(), 10);
    ASSERT_NE(buffer.At(95), nullptr);
    EXPECT_EQ(buffer.At(95)->RecordAddress, addresses[95]);
    auto rec = buffer.At(95)->Record;
    EXPECT_EQ(table.Buffer(rec).GetString(table.Field("Key")), KeyText(95));
    EXPECT_EQ(buffer.At(89), nullptr);
    EXPECT_EQ(buffer.At(100), nullptr);
    Add(1000);
    EXPECT_EQ(buffer.WindowLength(), 0);
}

TEST_F(BTreeTest, UpdatesMoveKeysBetweenPositions) {
    for (int k = 0; k < 300; ++k)
        Add(k);
    auto rec = table.Data->ReadRecord(addresses[10]);
    table.Buffer(rec).SetString(table.Field("Key"), KeyText(100000));
    table.Data->UpdateRecord(addresses[10], rec);
    auto& index = table.Data->Indexes().Item(0);
    ASSERT_TRUE(index.Tree().Last());
    EXPECT_EQ(index.Tree().RecordAddress(), addresses[10]);
    EXPECT_EQ(index.Tree().Position(), 299);
    ExpectSound("updated");
}

TEST_F(BTreeTest, DamagedNodesRaiseAndAreReported) {
    for (int k = 0; k < 400; ++k)
        Add(k);
    auto& index = table.Data->Indexes().Item(0);
    ASSERT_GE(index.Tree().Depth(), 2);
    // Find the second leaf through the first one's next link.
    ASSERT_TRUE(index.Tree().First());
    TNode leaf(index.Layout(), index.Tree().NodeSize());
    leaf.Load(table.Indexes, index.Tree().Root());
    while (!leaf.IsLeaf())
        leaf.Load(table.Indexes, leaf.EntryAddress(0));
    const uint64_t firstLeaf = leaf.Address;
    const uint32_t secondLeaf = leaf.Next();
    ASSERT_NE(secondLeaf, 0u);
    const auto original = ReadAll(db.Path);
    const uint32_t tableId = static_cast<uint32_t>(table.TableId);

    struct Case {
        const char* Name;
        uint64_t Offset;
        std::vector<uint8_t> Bytes;
        bool ScanRaises; // else only the integrity check sees it
    };
    const Case cases[] = {
        {"used bytes beyond the node", secondLeaf + 4, LE32(5000), true},
        {"used bytes not whole entries", secondLeaf + 4, LE32(1000), true},
        {"entry length zero", secondLeaf + 16, LE16(0), false},
        {"entry out of order", secondLeaf + 16 + 10 + 1 + 2, {'z'}, false},
        {"next link to itself", firstLeaf + 8, LE32(static_cast<uint32_t>(firstLeaf)), true},
        {"next link into a record", firstLeaf + 8, LE32(static_cast<uint32_t>(addresses[0])), true},
        {"leaf flag garbage", secondLeaf, LE32(0x55), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteAll(db.Path, original);
        Patch(db.Path, c.Offset, c.Bytes);
        db.Disk.DropTablePages(tableId);
        int64_t seen = 0;
        bool raised = false;
        try {
            if (index.Tree().First())
                do
                    ++seen;
                while (index.Tree().Next() && seen < 10000);
        } catch (const EUdbDatabaseError& e) {
            raised = true;
            EXPECT_TRUE(e.ErrorCode() == ec::DataCorruption || e.ErrorCode() == ec::InternalError)
                << e.what();
        }
        EXPECT_EQ(raised, c.ScanRaises);
        EXPECT_LE(seen, 400);
        auto check = CheckIndexTree(table.Indexes, index.Layout(), index.Tree().NodeSize(),
                                    index.Tree().Root(), index.Tree().Depth());
        EXPECT_FALSE(check.Ok());
    }
    // A chain closed into a circle with consistent links both ways.
    std::vector<uint64_t> leaves;
    WriteAll(db.Path, original);
    db.Disk.DropTablePages(tableId);
    for (uint64_t a = firstLeaf; a != 0; a = leaf.Next()) {
        leaf.Load(table.Indexes, a);
        leaves.push_back(a);
    }
    ASSERT_GE(leaves.size(), 3u);
    Patch(db.Path, leaves.back() + 8, LE32(static_cast<uint32_t>(firstLeaf)));
    Patch(db.Path, firstLeaf + 12, LE32(static_cast<uint32_t>(leaves.back())));
    db.Disk.DropTablePages(tableId);
    // The chain is followed by its links alone (keys may be in another
    // order), so the circle is found by its length: a walk never takes more
    // steps than the table has index blocks, and stops with an error.
    auto walk = [&](bool forward) {
        for (int steps = 0; steps < 100000; ++steps)
            if (!(forward ? index.Tree().Next() : index.Tree().Prior()))
                return steps;
        return -1;
    };
    ASSERT_TRUE(index.Tree().Last());
    EXPECT_UDB_ERROR(walk(true), ec::DataCorruption, "The leaf chain of the index is broken");
    ASSERT_TRUE(index.Tree().First());
    EXPECT_UDB_ERROR(walk(false), ec::DataCorruption, "The leaf chain of the index is broken");

    WriteAll(db.Path, original);
    db.Disk.DropTablePages(tableId);
    EXPECT_TRUE(table.Data->CheckIntegrity().Ok());
}

TEST(BTreeRootTest, RootSplitsInPlaceAndCollapsesBack) {
    TTestDatabase db;
    TInternalFields f;
    f.AddField("N", TFieldType::ftInteger);
    TTestTable t(db, std::move(f), {IndexDef("ByN", "N", true)});
    auto& index = t.Data->Indexes().Item(0);
    const uint64_t root = index.Tree().Root();
    std::vector<uint64_t> addresses;
    int n = 0;
    while (index.Tree().Depth() == 1) {
        auto rec = t.NewRecord();
        t.Buffer(rec).SetInt32(t.Field("N"), n++);
        addresses.push_back(t.Data->AddRecord(rec));
    }
    EXPECT_EQ(index.Tree().Root(), root);
    EXPECT_EQ(index.Tree().Depth(), 2);
    // The header on disk has the new depth.
    auto bytes = ReadAll(db.Path);
    EXPECT_EQ(ReadLE32(bytes, t.Header->Address() + th::FirstIndexEntry), root);
    EXPECT_EQ(ReadLE16(bytes, t.Header->Address() + th::FirstIndexEntry + 4), 2u);
    // The root is an inner node with two children whose leaves link up.
    TNode node(index.Layout(), 4096);
    node.Load(t.Indexes, root);
    ASSERT_FALSE(node.IsLeaf());
    ASSERT_EQ(node.Count(), 2);
    TNode left(index.Layout(), 4096);
    TNode right(index.Layout(), 4096);
    left.Load(t.Indexes, node.EntryAddress(0));
    right.Load(t.Indexes, node.EntryAddress(1));
    EXPECT_EQ(left.Prev(), 0u);
    EXPECT_EQ(left.Next(), right.Address);
    EXPECT_EQ(right.Prev(), left.Address);
    EXPECT_EQ(right.Next(), 0u);
    EXPECT_EQ(node.EntryRecords(0) + node.EntryRecords(1), n);
    for (uint64_t a : addresses)
        t.Data->DeleteRecord(a);
    EXPECT_EQ(index.Tree().Depth(), 1);
    node.Load(t.Indexes, root);
    EXPECT_TRUE(node.IsLeaf());
    EXPECT_EQ(node.Count(), 0);
}

TEST(BTreeLimitTest, KeysAtTheSizeAndColumnLimits) {
    // A key of 500 counted bytes gives entries of about 520 bytes: six fit in
    // a node, so splits, merges and borrowing happen all the time.
    TTestDatabase db;
    TInternalFields f;
    f.AddField("A", TFieldType::ftString, 240);
    f.AddField("B", TFieldType::ftString, 255);
    f.AddField("C", TFieldType::ftBoolean);
    for (int i = 0; i < 32; ++i)
        f.AddField("F" + std::to_string(i), TFieldType::ftSmallint);
    std::string all;
    for (int i = 0; i < 32; ++i)
        all += (i ? ";F" : "F") + std::to_string(i);
    TTestTable t(db, std::move(f), {IndexDef("Big", "A;B;C"), IndexDef("Many", all, true)});
    EXPECT_EQ(t.Defs[0].KeyDataOffset, 1u);
    EXPECT_EQ(t.Defs[0].MaximumKeySize, 1u + 242 + 257 + 1 + 4);
    EXPECT_EQ(t.Defs[1].KeyDataOffset, 5u);

    std::mt19937 rng(11);
    std::map<int, uint64_t> rows;
    const int n = 600;
    for (int k = 0; k < n; ++k) {
        auto rec = t.NewRecord();
        auto b = t.Buffer(rec);
        const int v = static_cast<int>(rng() % 50); // duplicates in "Big"
        b.SetString(t.Field("A"), std::string(240, static_cast<char>('a' + v % 26)));
        if (k % 5 != 0) // some nulls
            b.SetString(t.Field("B"), std::string(255, static_cast<char>('A' + v % 26)));
        b.SetBoolean(t.Field("C"), v % 2 == 0);
        for (int i = 0; i < 32; ++i)
            if ((k + i) % 9 != 0)
                b.SetInt16(t.Field("F" + std::to_string(i)),
                           static_cast<int16_t>((k * (i + 1)) % 1000 - 500));
        b.SetInt16(t.Field("F31"), static_cast<int16_t>(k)); // keeps "Many" unique
        rows[k] = t.Data->AddRecord(rec);
    }
    auto check = t.Data->CheckIntegrity();
    for (const auto& p : check.Problems)
        ADD_FAILURE() << p;
    EXPECT_GE(t.Data->Indexes().Item(0).Tree().Depth(), 3);

    std::vector<int> order;
    for (const auto& [k, a] : rows)
        order.push_back(k);
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    int done = 0;
    for (int k : order) {
        ASSERT_EQ(t.Data->DeleteRecord(rows[k]), 0);
        if (++done % 150 == 0) {
            auto c = t.Data->CheckIntegrity();
            for (const auto& p : c.Problems)
                ADD_FAILURE() << done << ": " << p;
            ASSERT_TRUE(c.Ok());
            EXPECT_EQ(t.Data->RecordCount(), n - done);
        }
    }
    EXPECT_EQ(t.Data->Indexes().Item(0).Tree().Depth(), 1);
    EXPECT_EQ(t.Data->Indexes().Item(1).Tree().Depth(), 1);
}

TEST(BTreeVariableKeyTest, EntriesAsLongAsTheirData) {
    // Indexes of type ikMinStringLen (found in catalogues) store each entry
    // only as long as its data; first keys of varying length make parents
    // grow and shrink as keys come and go.
    TTestDatabase db;
    TInternalFields f;
    f.AddField("Text", TFieldType::ftString, 250);
    auto def = IndexDef("ByText", "Text");
    def.IndexKeyType = TIndexKeyType::ikMinStringLen;
    TTestTable t(db, std::move(f), {def});
    std::mt19937 rng(23);
    std::map<int, uint64_t> rows;
    auto text = [&](int k) {
        std::string s = std::to_string(k * 7919 % 10007);
        s.resize(1 + (k * 31) % 250, static_cast<char>('a' + k % 26));
        return s;
    };
    for (int k = 0; k < 1500; ++k) {
        auto rec = t.NewRecord();
        t.Buffer(rec).SetString(t.Field("Text"), text(k));
        rows[k] = t.Data->AddRecord(rec);
    }
    auto expectSound = [&](const char* phase) {
        SCOPED_TRACE(phase);
        auto check = t.Data->CheckIntegrity();
        for (const auto& p : check.Problems)
            ADD_FAILURE() << p;
        EXPECT_EQ(t.Data->RecordCount(), static_cast<int64_t>(rows.size()));
    };
    expectSound("filled");
    EXPECT_GE(t.Data->Indexes().Item(0).Tree().Depth(), 3);
    std::vector<int> order;
    for (const auto& [k, a] : rows)
        order.push_back(k);
    std::shuffle(order.begin(), order.end(), rng);
    for (size_t i = 0; i < order.size(); ++i) {
        ASSERT_EQ(t.Data->DeleteRecord(rows[order[i]]), 0);
        rows.erase(order[i]);
        if (i % 500 == 499)
            expectSound("deleting");
    }
    expectSound("empty");
}

// ReIndex fills empty trees bottom up from the sorted keys: the trees are
// sound, deep, take changes afterwards, and a record whose unique key an
// earlier record (in block order) holds goes into no index at all.
TEST_F(BTreeTest, ReIndexBuildsTreesBottomUpThatTakeChangesAfterwards) {
    std::vector<int> order(3000);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    for (int n : order)
        Add(n);
    // Three more blocks with keys the unique index holds already, written
    // straight into the record store (as a damaged or foreign file has them).
    for (int n : {10, 20, 30}) {
        auto rec = table.Data->ReadRecord(addresses[n]);
        PutI32(rec, rec::RecordNo, 100000 + n);
        table.Buffer(rec).SetInt32(table.Field("Group"), 99); // a group of its own
        table.Data->Records().Add(rec);
    }
    for (int i = 0; i < 3; ++i) {
        table.Header->SetIndexRoot(i, static_cast<uint32_t>(TBTree::CreateEmpty(table.Indexes, 4096)));
        table.Header->SetIndexDepth(i, 1);
    }
    table.Header->SetItem(th::RecordFreeRun, static_cast<int32_t>(table.Records.FirstEmpty()));
    table.Header->WriteHeader();
    table.Data->Indexes().Reload(*table.Header);
    EXPECT_EQ(table.Data->ReIndex(), 3);
    for (int i = 0; i < 3; ++i) {
        auto& index = table.Data->Indexes().Item(i);
        SCOPED_TRACE(index.Name());
        EXPECT_GE(index.Tree().Depth(), i == 1 ? 2 : 3); // small integer keys: one level less
        EXPECT_EQ(index.Tree().Count(), 3000);
        auto check = CheckIndexTree(table.Indexes, index.Layout(), index.Tree().NodeSize(), index.Tree().Root(),
                                    index.Tree().Depth());
        EXPECT_TRUE(check.Ok()) << (check.Problems.empty() ? "" : check.Problems.front());
        ExpectScan(index);
    }
    // The left-out records are in no index, the group of their own included.
    auto& byGroup = table.Data->Indexes().Item(1);
    auto probe = table.NewRecord();
    table.Buffer(probe).SetInt32(table.Field("Group"), 99);
    EXPECT_FALSE(table.Data->FindKey(byGroup, probe, 1));
    // Positions, inserts and deletes work on the built trees.
    auto& byKey = table.Data->Indexes().Item(0);
    ASSERT_TRUE(byKey.Tree().GoToPosition(1500));
    EXPECT_EQ(byKey.Tree().Position(), 1500);
    for (int n = 3000; n < 3300; ++n)
        Add(n);
    for (int n = 0; n < 3000; n += 3) {
        EXPECT_EQ(table.Data->DeleteRecord(addresses[n]), 0);
        addresses.erase(n);
    }
    for (int i = 0; i < 3; ++i) {
        auto& index = table.Data->Indexes().Item(i);
        auto check = CheckIndexTree(table.Indexes, index.Layout(), index.Tree().NodeSize(), index.Tree().Root(),
                                    index.Tree().Depth());
        EXPECT_TRUE(check.Ok()) << index.Name() << ": " << (check.Problems.empty() ? "" : check.Problems.front());
        EXPECT_EQ(index.Tree().Count(), static_cast<int64_t>(addresses.size()));
    }
}
