// What keeps a reference record from being deleted, the airport search and
// the daylight display, on a log and an airport file made by the test.
#include "Airports.h"
#include "DataModuleFixture.h"
#include "DeleteGuards.h"
#include "RecordsMessages.h"
#include "TimeCalc.h"
#include "TimeHelpers.h"

using namespace skylore;
using namespace skylore::test;

namespace {

class RecordsTest : public DataModuleTest {
protected:
    std::int32_t Append(udb::TUdbTable& table, const char* key,
                        std::initializer_list<std::pair<const char*, std::int32_t>> values,
                        const char* textField = nullptr, const char* text = nullptr) {
        table.Append();
        for (const auto& [field, value] : values)
            table.FieldByName(field).SetAsInteger(value);
        if (textField)
            table.FieldByName(textField).SetAsString(text);
        table.Post();
        return table.FieldByName(key).AsInteger();
    }
};

} // namespace

TEST_F(RecordsTest, EachGuardRefusesWhileUsedAndAllowsOtherwise) {
    OpenAll();
    const std::int32_t usedCategory = Append(dm.TableAircraftCategories, "Aircraft_Category_ID", {},
                                             "Aircraft_Category_Name", "Multi");
    const std::int32_t freeCategory = Append(dm.TableAircraftCategories, "Aircraft_Category_ID", {},
                                             "Aircraft_Category_Name", "Glider");
    const std::int32_t usedType = Append(dm.TableAircraftTypes, "Aircraft_Type_ID",
                                         {{"Aircraft_Category_ID", usedCategory}}, "Aircraft_ICAO_Type", "PA34");
    const std::int32_t freeType =
        Append(dm.TableAircraftTypes, "Aircraft_Type_ID", {}, "Aircraft_ICAO_Type", "ASK21");
    const std::int32_t usedAircraft = Append(dm.TableAircraft, "Aircraft_ID", {{"Aircraft_Type_ID", usedType}},
                                             "Aircraft_Registration", "G-ABCD");
    const std::int32_t freeAircraft = Append(dm.TableAircraft, "Aircraft_ID", {{"Aircraft_Type_ID", usedType}},
                                             "Aircraft_Registration", "G-WXYZ");
    const std::int32_t p1 = AddPilot("Captain One");
    const std::int32_t p2 = AddPilot("First Officer");
    const std::int32_t freePilot = AddPilot("Nobody");
    const std::int32_t usedFlightCategory = Append(dm.TableFlightCategories, "FLIGHT_CATEGORY_ID", {},
                                                   "FLIGHT_CATEGORY_DESCRIPTION", "Training");
    const std::int32_t freeFlightCategory = Append(dm.TableFlightCategories, "FLIGHT_CATEGORY_ID", {},
                                                   "FLIGHT_CATEGORY_DESCRIPTION", "Leisure");
    const std::int32_t flight = AddFlight(usedAircraft, 45000, 1.5, p1);
    ASSERT_TRUE(dm.TableFlights.Locate("Flight_ID", {udb::TValue(flight)}));
    dm.TableFlights.Edit();
    dm.TableFlights.FieldByName("P2_ID").SetAsInteger(p2);
    dm.TableFlights.FieldByName("Flight_Category_ID").SetAsInteger(usedFlightCategory);
    dm.TableFlights.Post();
    const std::int32_t freeHoc = Append(dm.TableHOC, "HOC_ID", {}, "HOC", "SPARE");

    const std::int32_t usedSim = Append(dm.TableSimulators, "Simulator_ID", {}, "Simulator_Code", "SIM1");
    const std::int32_t freeSim = Append(dm.TableSimulators, "Simulator_ID", {}, "Simulator_Code", "SIM2");
    auto sessionType = [&](const char* name) {
        return Append(dm.TableSimSessionTypes, "ID", {}, "Session_Type", name);
    };
    const std::int32_t both = sessionType("LPC"), traineeOnly = sessionType("OPC"),
                       trainerP1 = sessionType("Type rating"), trainerP2 = sessionType("Line check"),
                       unusedType = sessionType("Recurrent");
    Append(dm.TableSimSessions, "Sim_Session_ID", {{"Sim_Session_Simulator_ID", usedSim}, {"Session_Type", both}});
    Append(dm.TableSimSessions, "Sim_Session_ID",
           {{"Sim_Session_Simulator_ID", usedSim}, {"Session_Type", traineeOnly}});
    Append(dm.TableSimSessionsTrainer, "ID", {{"P1_Session_Type", both}, {"P2_Session_Type", trainerP1}});
    Append(dm.TableSimSessionsTrainer, "ID", {{"P2_Session_Type", trainerP2}});

    const char* none = nullptr;
    const struct {
        TRefList list;
        std::int32_t key;
        const char* message;
    } cases[] = {
        {TRefList::AircraftCategories, usedCategory, recmsg::CategoryInUse},
        {TRefList::AircraftCategories, freeCategory, none},
        {TRefList::AircraftTypes, usedType, recmsg::AircraftTypeInUse},
        {TRefList::AircraftTypes, freeType, none},
        {TRefList::Aircraft, usedAircraft, recmsg::AircraftInUse},
        {TRefList::Aircraft, freeAircraft, none},
        {TRefList::Pilots, p1, recmsg::PilotInUse},
        {TRefList::Pilots, p2, recmsg::PilotInUse},
        {TRefList::Pilots, freePilot, none},
        {TRefList::OperatingCapacities, 1, recmsg::CapacityInUse},
        {TRefList::OperatingCapacities, freeHoc, none},
        {TRefList::FlightCategories, usedFlightCategory, recmsg::FlightCategoryInUse},
        {TRefList::FlightCategories, freeFlightCategory, none},
        {TRefList::Simulators, usedSim, recmsg::SimulatorInUse},
        {TRefList::Simulators, freeSim, none},
        {TRefList::SimSessionTypes, both, recmsg::SessionTypeInUseBoth},
        {TRefList::SimSessionTypes, traineeOnly, recmsg::SessionTypeInUseTrainee},
        {TRefList::SimSessionTypes, trainerP1, recmsg::SessionTypeInUseTrainer},
        {TRefList::SimSessionTypes, trainerP2, recmsg::SessionTypeInUseTrainer},
        {TRefList::SimSessionTypes, unusedType, none},
    };
    // The tables the guards read keep their places.
    ASSERT_TRUE(dm.TableFlights.Locate("Flight_ID", {udb::TValue(flight)}));
    ASSERT_TRUE(dm.TableAircraft.Locate("Aircraft_ID", {udb::TValue(freeAircraft)}));
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "list " << static_cast<int>(c.list) << " key " << c.key);
        const std::optional<QString> message = DeleteGuard(dm, c.list, c.key);
        if (c.message) {
            ASSERT_TRUE(message.has_value());
            EXPECT_EQ(*message, QString::fromUtf8(c.message));
        } else {
            EXPECT_FALSE(message.has_value()) << message->toStdString();
        }
    }
    EXPECT_EQ(dm.TableFlights.FieldByName("Flight_ID").AsInteger(), flight);
    EXPECT_EQ(dm.TableAircraft.FieldByName("Aircraft_ID").AsInteger(), freeAircraft);
}

TEST_F(RecordsTest, SearchLocationByCodeOrNameWithTheDialogsMessages) {
    OpenAll();
    const struct {
        const char* code;
        const char* name;
        const char* foundICAO; // nullptr: not found
        const char* message;
        bool focusName;
    } cases[] = {
        {"LHR", "", "EGLL", nullptr, false},
        {"cdg", "Frankfurt", "LFPG", nullptr, false}, // a code wins over the name
        {"egkk", "", "EGKK", nullptr, false},
        {"", "frankfurt", "EDDF", nullptr, false},
        {"QQQ", "London", nullptr, "Cannot find IATA code: QQQ", false},
        {"ZZZZ", "", nullptr, "Cannot find ICAO code : ZZZZ", false},
        {" LHR", "", nullptr, "Cannot find ICAO code :  LHR", false}, // taken as typed
        {"", "Atlantis", nullptr, "Cannot find Name: Atlantis", true},
        {"", "", nullptr, "Please enter a 3-lettered IATA- or a 4-lettered ICAO code.", false},
        {"EG", "", nullptr, "Please enter a 3-lettered IATA- or a 4-lettered ICAO code.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + "|" + c.name);
        const auto problem = SearchLocation(dm.Airports(), QString::fromUtf8(c.code), QString::fromUtf8(c.name));
        if (c.foundICAO) {
            EXPECT_FALSE(problem.has_value()) << problem->Message.toStdString();
            EXPECT_EQ(dm.Airports().CurrentAirport().ICAO, QString::fromUtf8(c.foundICAO));
        } else {
            ASSERT_TRUE(problem.has_value());
            EXPECT_EQ(problem->Message, QString::fromUtf8(c.message));
            EXPECT_EQ(problem->FocusName, c.focusName);
        }
    }
}

TEST(DaylightTexts, ClockTimesNeverAndNoPosition) {
    const double k = std::numbers::pi / 180.0;
    TTimeCalc calc;
    const double midsummer = EncodeDate(2024, 6, 21);
    const double midwinter = EncodeDate(2024, 12, 21);
    // London at midsummer: sunrise 03:43, sunset 20:21 UTC (almanac figures).
    TDaylightTexts london = DaylightTexts(calc, 51.4706 * k, -0.4619 * k, midsummer);
    EXPECT_EQ(london.Sunrise.left(4), QStringLiteral("03:4"));
    EXPECT_EQ(london.Sunset.left(4), QStringLiteral("20:2"));
    // Tromsø: midnight sun in June, polar night in December.
    EXPECT_EQ(DaylightTexts(calc, 69.68 * k, 18.92 * k, midsummer).Sunrise, QStringLiteral("Never"));
    const TDaylightTexts winter = DaylightTexts(calc, 69.68 * k, 18.92 * k, midwinter);
    EXPECT_EQ(winter.Sunrise, QStringLiteral("Never"));
    EXPECT_EQ(winter.Sunset, QStringLiteral("Never"));
    // Without a position, and with only one coordinate.
    const TDaylightTexts none = DaylightTexts(calc, std::nullopt, std::nullopt, midsummer);
    EXPECT_EQ(none.Sunrise, QStringLiteral("N/A"));
    EXPECT_EQ(none.Sunset, QStringLiteral("N/A"));
    EXPECT_EQ(DaylightTexts(calc, 0.9, std::nullopt, midsummer).Sunset, QStringLiteral("N/A"));
    EXPECT_TRUE(london.CivilDawn.isEmpty()) << "civil twilight is shown only under that rule";

    // Under civil twilight: dawn and dusk beside sunrise and sunset, which stay.
    calc.SetNightDefinition(TNightDefinition::CivilTwilight);
    london = DaylightTexts(calc, 51.4706 * k, -0.4619 * k, midsummer);
    EXPECT_EQ(london.Sunrise.left(4), QStringLiteral("03:4"));
    EXPECT_EQ(london.Sunset.left(4), QStringLiteral("20:2"));
    EXPECT_EQ(london.CivilDawn.left(4), QStringLiteral("02:5")) << london.CivilDawn.toStdString();
    EXPECT_EQ(london.CivilDusk.left(4), QStringLiteral("21:1")) << london.CivilDusk.toStdString();
    EXPECT_EQ(calc.NightDefinition(), TNightDefinition::CivilTwilight) << "the calculator keeps its rule";
    const TDaylightTexts tromsoe = DaylightTexts(calc, 69.68 * k, 18.92 * k, midwinter);
    EXPECT_EQ(tromsoe.Sunrise, QStringLiteral("Never"));
    EXPECT_NE(tromsoe.CivilDawn, QStringLiteral("Never")) << "Tromso has civil twilight at midwinter";
    EXPECT_EQ(DaylightTexts(calc, std::nullopt, std::nullopt, midsummer).CivilDusk, QStringLiteral("N/A"));
}
