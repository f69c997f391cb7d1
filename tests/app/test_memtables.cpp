#include "DataProvider.h"
#include "MemTables.h"
#include "MemoryRowSource.h"
#include "RecordingPrompt.h"
#include "TimeHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace skylore;
using skylore::test::MemoryRowSource;

// ---------------------------------------------------------------------------
// TIndex

namespace {

struct Dummy : TMemRecord {
    void LoadFromDataSet(const TRowReader&, TMemTables&) override {}
};

} // namespace

TEST(TIndex, AddItemRefusesADuplicateKey) {
    Dummy a, b;
    TIndex index;
    index.AddItem(7, &a);
    try {
        index.AddItem(7, &b);
        FAIL() << "no key violation";
    } catch (const EIndexKeyViolation& e) {
        EXPECT_STREQ(e.what(), "TIndex.AddItem : Key Violation. Keyvalue: 7");
    }
}

TEST(TIndex, FindKeyNeedsASortedIndex) {
    Dummy a;
    TIndex index;
    index.AddItem(3, &a);
    EXPECT_THROW(index.FindKey(3), EIndexNotSorted);
    index.Sort();
    EXPECT_EQ(index.FindKey(3), &a);
}

TEST(TIndex, FindsEveryKeyAndNoOther) {
    // Sizes around the shortcuts (empty, one item, last item) and a larger
    // random set with gaps.
    std::mt19937 rng(42);
    for (int size : {0, 1, 2, 3, 4, 5, 17, 1000}) {
        std::vector<Dummy> records(size);
        std::vector<std::int32_t> keys;
        for (int i = 0; i < size; ++i)
            keys.push_back(i * 3 + 1);
        std::shuffle(keys.begin(), keys.end(), rng);
        TIndex index;
        for (int i = 0; i < size; ++i)
            index.AddItem(keys[i], &records[i]);
        index.Sort();
        for (int i = 0; i < size; ++i) {
            ASSERT_EQ(index.FindKey(keys[i]), &records[i]) << size << " " << keys[i];
            ASSERT_EQ(index.FindKey(keys[i]), &records[i]) << "cached";
        }
        for (std::int32_t missing : {0, 2, 3 * size + 1, -5})
            EXPECT_EQ(index.FindKey(missing), nullptr) << size << " " << missing;
    }
}

TEST(TIndex, DeleteLeavesNoStaleCachedPosition) {
    Dummy r[4];
    TIndex index;
    for (int i = 0; i < 4; ++i)
        index.AddItem(10 * (i + 1), &r[i]);
    index.Sort();
    ASSERT_EQ(index.FindKey(30), &r[2]);
    ASSERT_EQ(index.FindKey(10), &r[0]);
    index.DeleteFoundItem(); // removes 10: every later item moves down
    EXPECT_EQ(index.FindKey(10), nullptr);
    EXPECT_EQ(index.FindKey(30), &r[2]);
    EXPECT_EQ(index.FindKey(40), &r[3]);
    index.DeleteFoundItem();
    index.DeleteFoundItem(); // nothing found since the last delete: no effect
    EXPECT_EQ(index.Count(), 2u);
    EXPECT_EQ(index.FindKey(20), &r[1]);
    EXPECT_EQ(index.FindKey(30), &r[2]);
}

// ---------------------------------------------------------------------------
// Memory tables

namespace {

using Row = MemoryRowSource::Row;

struct Log {
    MemoryRowSource categories{"TableAircraftCategories",
                               {{{"Aircraft_Category_ID", 1}, {"Aircraft_Category_Name", "SEP"}}}};
    MemoryRowSource types{"TableAircraftTypes",
                          {{{"Aircraft_Type_ID", 5},
                            {"Aircraft_ICAO_Type", "C172"},
                            {"Aircraft_Type_Description", "Cessna 172"},
                            {"Aircraft_Category_ID", 1},
                            {"MTOW", 1111},
                            {"Complex", false}}}};
    MemoryRowSource aircraft{"TableAircraft",
                             {{{"Aircraft_ID", 9}, {"Aircraft_Type_ID", 5}, {"Aircraft_Registration", "G-ABCD"}},
                              {{"Aircraft_ID", 10}, {"Aircraft_Type_ID", 77}, {"Aircraft_Registration", "G-NOTYPE"}}}};
    MemoryRowSource hoc{"TableHOC", {{{"HOC_ID", 1}, {"HOC", "PIC"}, {"LOGASPIC", true}}}};
    MemoryRowSource categoriesOfFlight{"TableFlightCategories",
                                       {{{"FLIGHT_CATEGORY_ID", 2}, {"FLIGHT_CATEGORY_DESCRIPTION", "Training"}}}};
    MemoryRowSource pilots{"TablePilots", {{{"PilotID", 3}, {"Name", "SELF"}}, {{"PilotID", 4}, {"Name", "Smith"}}}};
    MemoryRowSource flights{"TableFlights"};
    MemoryRowSource approaches{"TableApproachTypes", {{{"Approach_Type_ID", 20}, {"Approach_Type_Name", "ILS"}}}};
    MemoryRowSource simulators{"TableSimulators", {}};

    TMemTables tables;
    RecordingPrompt prompt;

    Log() {
        flights.Rows() = {
            Flight(1, 9, "2024-03-01", 10 * 60, 1.5),
            Flight(2, 10, "2024-03-02", 8 * 60, 0.0),
            Flight(3, 99, "2024-03-02", 7 * 60, 2.0),
        };
    }

    static Row Flight(int id, int aircraftId, const char* date, int offMinutes, double duration) {
        int y, m, d;
        std::sscanf(date, "%d-%d-%d", &y, &m, &d);
        return {{"Flight_ID", id},
                {"Aircraft_ID", aircraftId},
                {"HOC_ID", 1},
                {"P1_ID", 3},
                {"P2_ID", 4},
                {"Flight_Category_ID", 2},
                {"Date_Of_Flight", EncodeDate(y, m, d)},
                {"Off_Blocks", offMinutes / 1440.0},
                {"Departure", "EGLL-LONDON-HEATHROW"},
                {"Duration", duration},
                {"User2Int", 5},
                {"App1_Type_ID", 20},
                {"App2_Type_ID", 20},
                {"App2_Count", 1}};
    }

    void OpenAll() {
        TRowSource* sources[] = {&categories, &types,   &aircraft,   &hoc,       &categoriesOfFlight,
                                 &pilots,     &flights, &approaches, &simulators};
        auto order = tables.InLoadingOrder();
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i]->Open(sources[i], tables, prompt);
    }
};

} // namespace

TEST(TMemTable, OperationsNeedAnOpenTable) {
    TMemTables tables;
    EXPECT_FALSE(tables.MTFlights.IsOpen());
    EXPECT_THROW(tables.MTFlights.RecordCount(), EMemTableNotOpen);
    EXPECT_THROW(tables.MTFlights.First(), EMemTableNotOpen);
    EXPECT_THROW(tables.MTFlights.FindKey(1), EMemTableNotOpen);
    try {
        tables.MTFlights.Next();
    } catch (const EMemTableNotOpen& e) {
        EXPECT_STREQ(e.what(), "Memory table not open");
    }
}

TEST(TMemTable, OpeningNeedsAnActiveSource) {
    TMemTables tables;
    RecordingPrompt prompt;
    EXPECT_THROW(tables.MTPilots.Open(nullptr, tables, prompt), ESourceTableNotAssigned);
    MemoryRowSource pilots("TablePilots");
    pilots.SetActive(false);
    try {
        tables.MTPilots.Open(&pilots, tables, prompt);
        FAIL();
    } catch (const ESourceTableNotActive& e) {
        EXPECT_STREQ(e.what(), "Cannot open memory table because the source table (TablePilots) is not active.");
    }
}

TEST(TMemTable, LoadsInSourceOrderWithLinksAndRestoresTheSource) {
    Log log;
    log.flights.GoTo(1);
    log.OpenAll();
    auto& flights = log.tables.MTFlights;
    ASSERT_TRUE(flights.IsOpen());
    EXPECT_EQ(flights.RecordCount(), 3u);
    EXPECT_EQ(log.flights.Position(), 1u) << "the source is back on its bookmark";
    EXPECT_EQ(log.flights.DisableDepth, 0);

    const TFlight* f = flights.At(0);
    ASSERT_NE(f->Aircraft, nullptr);
    ASSERT_NE(f->Aircraft->AircraftType, nullptr);
    ASSERT_NE(f->Aircraft->AircraftType->Category, nullptr);
    EXPECT_EQ(f->Aircraft->AircraftType->Category->Aircraft_Category_Name, "SEP");
    EXPECT_EQ(f->Departure, "EGLL-LONDON-HEA") << "cut to 15 characters";
    EXPECT_EQ(f->Year, 2024);
    EXPECT_EQ(f->Month, 3);
    EXPECT_EQ(flights.At(1)->Aircraft->AircraftType, nullptr) << "a type that is not there";
    EXPECT_EQ(flights.At(2)->Aircraft, nullptr) << "an aircraft that is not there";
}

TEST(TMemTable, ALoadErrorKeepsTheTableClosedAndTellsTheUser) {
    Log log;
    log.flights.FailAt(2);
    log.OpenAll();
    EXPECT_FALSE(log.tables.MTFlights.IsOpen());
    ASSERT_EQ(log.prompt.Messages.size(), 1u);
    EXPECT_EQ(log.prompt.Messages[0].Kind, MessageKind::Plain);
    EXPECT_TRUE(log.prompt.Messages[0].Text.startsWith(
        "Error reading record from physical table into memory table. Physical table: Flights Record ID: "));
    EXPECT_EQ(log.flights.DisableDepth, 0) << "controls enabled again after the failure";
}

TEST(TMemTable, NavigationFindAndDelete) {
    Log log;
    log.OpenAll();
    auto& t = log.tables.MTFlights;
    t.First();
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(t.Current()->ID, 1);
    t.Next();
    t.Next();
    EXPECT_EQ(t.Current()->ID, 3);
    EXPECT_FALSE(t.Eof());
    t.Next();
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.RecNo(), 2);

    ASSERT_TRUE(t.FindKey(2));
    EXPECT_EQ(t.RecNo(), 1);
    EXPECT_FALSE(t.FindKey(42));

    // Deleting the last flight makes the one before it current.
    ASSERT_TRUE(t.FindKey(3));
    t.DeleteCurrent();
    EXPECT_EQ(t.Current()->ID, 2);
    EXPECT_FALSE(t.FindKey(3));
    // Deleting in the middle makes the following one current.
    t.First();
    t.DeleteCurrent();
    EXPECT_EQ(t.Current()->ID, 2);
    t.DeleteCurrent();
    EXPECT_EQ(t.Current(), nullptr);
    EXPECT_THROW(t.DeleteCurrent(), EMemTableEmpty);
}

TEST(TMemTable, NewRecordJoinsOnInsertOnce) {
    Log log;
    log.OpenAll();
    auto& t = log.tables.MTFlights;
    auto* fresh = static_cast<TFlight*>(t.NewRecord());
    EXPECT_EQ(fresh->ID, -1);
    EXPECT_EQ(t.RecordCount(), 3u) << "not in the list before Insert";
    fresh->ID = 4;
    t.Insert(fresh);
    EXPECT_EQ(t.RecordCount(), 4u);
    EXPECT_EQ(t.Current(), fresh);
    EXPECT_TRUE(t.FindKey(4));

    auto* duplicate = t.NewRecord();
    duplicate->ID = 2;
    t.Insert(duplicate);
    EXPECT_EQ(t.RecordCount(), 4u);
    EXPECT_EQ(t.Current()->ID, 2);
    EXPECT_EQ(t.Current(), t.At(1)) << "the listed record stays";
}

TEST(TMTableFlights, LatestFlightAndFlightBefore) {
    Log log;
    log.flights.Rows().push_back(Log::Flight(4, 9, "2024-03-02", 8 * 60, 1.0)); // same instant as flight 2
    log.OpenAll();
    auto& t = log.tables.MTFlights;
    EXPECT_EQ(t.LatestFlight()->ID, 2) << "a tie goes to the first in list order";

    const double day2 = EncodeDate(2024, 3, 2);
    EXPECT_EQ(t.FlightBefore(day2, 9 / 24.0)->ID, 4) << "equal differences: the later in the list wins";
    EXPECT_EQ(t.FlightBefore(day2, 7.5 / 24.0)->ID, 3);
    EXPECT_EQ(t.FlightBefore(EncodeDate(2024, 3, 1), 0.0), nullptr);
    EXPECT_EQ(t.FlightBefore(EncodeDate(2025, 6, 1), 0.0), nullptr) << "over a year ago";
}

// ---------------------------------------------------------------------------
// The grid's data source

TEST(FlightsDataSource, CellValues) {
    Log log;
    log.OpenAll();
    TFlightsDataSource source(log.tables);
    ASSERT_EQ(source.RecordCount(), 3);
    struct Case {
        int record, column;
        QVariant want;
    } cases[] = {
        {0, colFlightID, 1},
        {0, colAircraftReg, "G-ABCD"},
        {0, colAircraftICAOType, "C172"},
        {0, colACTCategory, "SEP"},
        {0, colAircraftCategoryID, 1},
        {0, colACTComplex, false},
        {0, colP2, "Smith"},
        {0, colHOC, "PIC"},
        {0, colFlightCategory, "Training"},
        {0, colDurationTotal, 1.5},
        {1, colDurationTotal, QVariant()},     // zero duration: empty
        {0, colUser1Int, QVariant()},          // User1Int 0: empty
        {0, colUser1Int + 1, 5},               // User2Int 5
        {0, colApp1, QVariant()},              // no count: no approach name
        {0, colApp2, "ILS"},
        {0, colApp2Count, 1},
        {1, colAircraftICAOType, QVariant()},  // aircraft without its type
        {2, colAircraftReg, QVariant()},       // flight without its aircraft
        {0, colYear, 2024},
        {0, colMonth, 3},
        {0, colHasAttachment, false},
        {0, 99, QVariant()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(source.Value(c.record, c.column), c.want) << c.record << " " << c.column;
}

TEST(FlightsDataSource, ColumnTableIsIndexedByIdentifier) {
    const auto& columns = FlightsGridColumns();
    for (int i = 0; i < kColumnCount; ++i)
        EXPECT_EQ(columns[i].Id, i);
    EXPECT_EQ(columns[colDurationTotal].Suffix, "DurationTotal");
    EXPECT_EQ(columns[65].Suffix, "User3Int");
    EXPECT_EQ(columns[colApp2Count].Suffix, "App2Count");
}
