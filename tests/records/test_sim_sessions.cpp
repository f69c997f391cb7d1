// The simulator session rules below the editors: the proposed expiry date,
// and the pilot found or created for a crew field.
#include "DataModuleFixture.h"
#include "MemTables.h"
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
