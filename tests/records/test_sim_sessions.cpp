// The simulator session rules below the editors: the proposed expiry date,
// and the pilot found or created for a crew field.
#include "DataModuleFixture.h"
#include "MemTables.h"
#include "SimSessionGrids.h"
#include "SimSessions.h"
#include "TimeHelpers.h"

#include <gtest/gtest.h>

using namespace skylore;
using namespace skylore::test;

namespace {

TEST(SimSessions, TheProposedExpiryIsTheMonthsLastDayAYearLater) {
    const std::pair<double, double> cases[] = {
        {EncodeDate(2024, 3, 15), EncodeDate(2025, 3, 31)},
        {EncodeDate(2024, 2, 29), EncodeDate(2025, 2, 28)},
        {EncodeDate(2027, 2, 1) + 0.5, EncodeDate(2028, 2, 29)},
        {EncodeDate(2024, 12, 31), EncodeDate(2025, 12, 31)},
        {0, 0},
    };
    for (const auto& [date, expiry] : cases)
        EXPECT_EQ(DefaultExpiryDate(date), expiry) << date;
}

class SimPilotsTest : public DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        OpenAll();
    }
};

TEST_F(SimPilotsTest, FindsByNameAndRoleOrCreatesWithTheRole) {
    const std::int32_t p2Only = CreatePilot(dm, "Smith, Jo", {false, false, true});
    ASSERT_GT(p2Only, 0);
    EXPECT_EQ(FindPilotByName(dm, "SMITH, JO", false, {false, false, true}), p2Only);
    EXPECT_EQ(FindPilotByName(dm, "smith, jo", false, {true, false, false}), -1) << "not a P1";
    const std::int32_t p1 = CreatePilot(dm, "Smith, Jo", {true, false, false});
    EXPECT_NE(p1, p2Only) << "a second pilot with the P1 role";
    EXPECT_EQ(FindPilotByName(dm, "Smith, Jo", false, {true, false, false}), p1);

    // A hidden pilot is found only when any pilot counts.
    dm.TablePilots.Edit();
    dm.TablePilots.FieldByName("Visible").SetAsBoolean(false);
    dm.TablePilots.Post();
    EXPECT_EQ(FindPilotByName(dm, "Smith, Jo", false, {true, false, false}), -1);
    EXPECT_EQ(FindPilotByName(dm, "Smith, Jo", true, {true, false, false}), p1);
    EXPECT_EQ(CreatePilot(dm, "   ", {true, false, false}), -1);
    const std::int32_t trainer = CreatePilot(dm, "Examiner", {false, true, false});
    const TPilot* created = dm.MemTables().MTPilots.Find(trainer);
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->TRITRE && created->Visible);
    EXPECT_FALSE(created->P1 || created->P2);
    EXPECT_EQ(FindPilotByName(dm, "examiner", false, {false, true, false}), trainer);
}

} // namespace

// ---- the lists' rows, order and layouts ----

namespace {

TEST(SimSessionOrder, ByDateNoDateFirstThenStartNoneFirstThenId) {
    struct Case {
        double DateA;
        std::optional<double> StartA;
        std::int32_t IdA;
        double DateB;
        std::optional<double> StartB;
        std::int32_t IdB;
        bool Before;
    } cases[] = {
        {0, std::nullopt, 9, EncodeDate(2024, 1, 1), std::nullopt, 1, true},
        {EncodeDate(1899, 1, 1), std::nullopt, 1, 0, std::nullopt, 2, false},
        {EncodeDate(2024, 1, 2), std::nullopt, 1, EncodeDate(2024, 1, 1), 0.9, 2, false},
        {EncodeDate(2024, 1, 1), std::nullopt, 5, EncodeDate(2024, 1, 1), 0.0, 1, true},
        {EncodeDate(2024, 1, 1), 0.5, 1, EncodeDate(2024, 1, 1), 0.25, 2, false},
        {EncodeDate(2024, 1, 1), 0.5, 1, EncodeDate(2024, 1, 1), 0.5, 2, true},
        {EncodeDate(2024, 1, 1), 0.5, 2, EncodeDate(2024, 1, 1), 0.5, 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SessionListedBefore(c.DateA, c.StartA, c.IdA, c.DateB, c.StartB, c.IdB), c.Before)
            << c.DateA << " " << c.IdA << " / " << c.DateB << " " << c.IdB;
}

TEST(SimSessionLayout, RoundTripsAndReadsOnlyItsOwnFormat) {
    const auto& columns = TraineeGridColumns();
    TSessionGridLayout layout = TraineeFactoryLayout(true);
    std::swap(layout.Columns[0], layout.Columns[4]);
    layout.Columns[2].Width = 123;
    layout.Columns[5].Visible = false;
    EXPECT_EQ(TSessionGridLayout::Deserialize(layout.Serialize(), columns), layout);

    EXPECT_FALSE(TSessionGridLayout::Deserialize("not json", columns));
    EXPECT_FALSE(TSessionGridLayout::Deserialize(R"({"format":"skylore-grid-layout","version":1,"columns":[]})",
                                                 columns))
        << "the flights grid's layout is not one of these";
    // Unknown and repeated names go, missing columns come back shown at the end.
    const auto partial = TSessionGridLayout::Deserialize(
        R"({"format":"skylore-session-grid-layout","version":1,"columns":[
            {"name":"Remarks","width":50,"visible":false},{"name":"Nope"},{"name":"Remarks"}]})",
        columns);
    ASSERT_TRUE(partial);
    ASSERT_EQ(partial->Columns.size(), columns.size());
    EXPECT_EQ(partial->Columns[0], (TSessionGridLayoutColumn{QStringLiteral("Remarks"), 50, false}));
    EXPECT_EQ(partial->Columns[1].Name, QStringLiteral("Date"));
    EXPECT_TRUE(partial->Columns.back().Visible);
}

TEST(SimSessionLayout, OnlyTheDurationOfTheTimeDisplayShows) {
    auto shown = [](const TSessionGridLayout& layout, int column) {
        for (const auto& c : layout.Columns)
            if (c.Name == TraineeGridColumns()[static_cast<std::size_t>(column)].Name)
                return c.Visible;
        ADD_FAILURE() << column;
        return false;
    };
    for (const bool decimal : {true, false}) {
        TSessionGridLayout layout = TraineeFactoryLayout(decimal);
        EXPECT_EQ(shown(layout, tcDuration), decimal);
        EXPECT_EQ(shown(layout, tcDurationHM), !decimal);
        EXPECT_TRUE(shown(layout, tcDate));
        ApplyTraineeTimeDisplay(layout, !decimal);
        EXPECT_EQ(shown(layout, tcDuration), !decimal) << "a stored layout follows the time display";
    }
    // Band by band: the dates and times first, the crew last.
    const TSessionGridLayout factory = TraineeFactoryLayout(true);
    QStringList order;
    for (const auto& c : factory.Columns)
        order << c.Name;
    EXPECT_EQ(order.join(QLatin1Char(',')),
              QStringLiteral("Date,Duration,DurationHM,ExpiryDate,Start,Finish,Simulator,Practice,Remarks,"
                             "SessionType,P1,P2,Trainer"));
    EXPECT_EQ(TrainerFactoryLayout().Columns.size(), TrainerGridColumns().size());
}

TEST(SimSessionCells, TextsAsTheGridShowsThem) {
    const auto& t = TraineeGridColumns();
    const auto& r = TrainerGridColumns();
    EXPECT_EQ(SessionCellText(t[tcStart], 23.5 / 24), QStringLiteral("23:30"));
    EXPECT_EQ(SessionCellText(t[tcDurationHM], 25.5 / 24), QStringLiteral("25:30")) << "a duration does not wrap";
    EXPECT_EQ(SessionCellText(t[tcDurationHM], QVariant()), QString());
    EXPECT_EQ(SessionCellText(r[rcP1Pass], true), QStringLiteral("Yes"));
    EXPECT_EQ(SessionCellText(r[rcP1Pass], false), QString());
    EXPECT_EQ(SessionCellText(t[tcExpiryDate], EncodeDate(2025, 3, 31)).isEmpty(), false);
}

class SimRowsTest : public DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        OpenAll();
    }

    std::int32_t AddSession(std::optional<double> date, std::optional<double> start, bool expires,
                            double expiry, std::int32_t p1 = 0) {
        udb::TUdbTable& t = dm.TableSimSessions;
        t.Append();
        if (date)
            t.FieldByName("Sim_Session_Date").SetAsDateTime(*date);
        if (start)
            t.FieldByName("Time_in").SetAsDateTime(*start);
        t.FieldByName("Sim_Session_Expires").SetAsBoolean(expires);
        if (expiry != 0)
            t.FieldByName("Sim_Session_ExpiryDate").SetAsDateTime(expiry);
        if (p1)
            t.FieldByName("P1_ID").SetAsInteger(p1);
        t.Post();
        return t.FieldByName("Sim_Session_ID").AsInteger();
    }
};

TEST_F(SimRowsTest, TraineeRowsComeInTheListsOrderAndOnlyExpiringOnesShowAnExpiry) {
    const std::int32_t pilot = CreatePilot(dm, "Jo Bloggs", {true, false, false});
    const double d = EncodeDate(2024, 3, 15);
    const std::int32_t late = AddSession(d, 14.0 / 24, true, EncodeDate(2025, 3, 31), pilot);
    const std::int32_t early = AddSession(d, 9.0 / 24, false, EncodeDate(2025, 3, 31));
    const std::int32_t undated = AddSession(std::nullopt, std::nullopt, false, 0, 4711);
    const std::int32_t noStart = AddSession(d, std::nullopt, false, 0);

    const auto rows = ReadTraineeSessions(dm);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].Id, undated);
    EXPECT_EQ(rows[1].Id, noStart);
    EXPECT_EQ(rows[2].Id, early);
    EXPECT_EQ(rows[3].Id, late);
    EXPECT_EQ(rows[3].P1, QStringLiteral("Jo Bloggs"));
    EXPECT_EQ(rows[0].P1, QString()) << "an unknown pilot reads empty";
    EXPECT_EQ(rows[3].ExpiryDate, EncodeDate(2025, 3, 31));
    EXPECT_EQ(rows[2].ExpiryDate, 0) << "a session that does not expire shows no expiry date";
    EXPECT_FALSE(TraineeCell(rows[2], tcExpiryDate).isValid());
    EXPECT_EQ(dm.TableSimSessions.FieldByName("Sim_Session_ID").AsInteger(), noStart)
        << "reading does not move the editors' table";
}

TEST_F(SimRowsTest, PilotListsOfferTheRolesAskedForAndHiddenOnesOnlyWhenAsked) {
    const std::int32_t p1 = CreatePilot(dm, "Pat", {true, false, false});
    const std::int32_t p2 = CreatePilot(dm, "Sam", {false, false, true});
    const std::int32_t tri = CreatePilot(dm, "Max", {false, true, false});
    const std::int32_t hidden = CreatePilot(dm, "Lee", {true, false, false});
    ASSERT_TRUE(dm.TablePilots.Locate("PilotID", {udb::TValue(hidden)}));
    dm.TablePilots.Edit();
    dm.TablePilots.FieldByName("Visible").SetAsBoolean(false);
    dm.TablePilots.Post();
    auto ids = [](const TIdNames& items) {
        std::vector<std::int32_t> out;
        for (const auto& [id, name] : items)
            out.push_back(id);
        std::sort(out.begin(), out.end());
        return out;
    };
    const struct {
        bool Hidden;
        TPilotRoles Roles;
        std::vector<std::int32_t> Ids;
    } cases[] = {
        {false, {.P1 = true}, {p1}},
        {true, {.P1 = true}, {p1, hidden}},
        {false, {.P2 = true}, {p2}},
        {false, {.TriTre = true}, {tri}},
        {false, {.P1 = true, .TriTre = true, .P2 = true}, {p1, p2, tri}},
        {false, {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids(PilotListItems(dm, c.Hidden, c.Roles)), c.Ids);
    EXPECT_EQ(PilotName(dm, hidden), QStringLiteral("Lee"));
    EXPECT_FALSE(PilotName(dm, 999));
}

} // namespace
