// The flight form's logic without its widgets: showing a flight, the copy
// from the previous flight, the reactions of the fields, the recompute
// chain and saving, on a log and an airport file made in the test.
#include "EntryFixture.h"

#include "AviationMath.h"
#include "FlightEntryMessages.h"
#include "MemTables.h"
#include "TimeFieldHandling.h"

#include <QTemporaryFile>

#include <numbers>

using namespace skylore;
using namespace skylore::test;

namespace {

constexpr double kMinute = 1.0 / 1440.0;
using TCounts = std::array<int, 4>; // day take-offs, night take-offs, day landings, night landings

class FlightEntryTest : public EntryTest {
protected:
    const TFlightFields& F() const { return entry.Fields(); }
    TCounts Counts() const { return {F().DayTakeOffs, F().NightTakeOffs, F().DayLandings, F().NightLandings}; }

    TPilot* Pilot(std::int32_t id) { return mem.MTPilots.Find(id); }
    int Flights() { return dm.TableFlights.RecordCount(); }
    QString Stored(std::int32_t id, const char* column) {
        EXPECT_TRUE(dm.TableFlights.Locate("Flight_ID", {udb::TValue(id)}));
        return DecodeWindows1252(dm.TableFlights.FieldByName(column).AsString());
    }
    std::int32_t StoredInt(std::int32_t id, const char* column) {
        EXPECT_TRUE(dm.TableFlights.Locate("Flight_ID", {udb::TValue(id)}));
        return dm.TableFlights.FieldByName(column).AsInteger();
    }
};

} // namespace

TEST_F(FlightEntryTest, ANewFlightStartsOnTheLastDateWithTheDefaultsAndUnmodified) {
    settings.DefaultP1 = QStringLiteral("Smith, John");
    settings.DefaultFrom = QStringLiteral("lgw");
    StartNew();
    EXPECT_TRUE(entry.IsNewFlight());
    EXPECT_EQ(F().Date, entry.LastFlightDate) << "the date shown is the date stored";
    const TPilot* p1 = Pilot(F().P1ID);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p1->Name, QStringLiteral("Smith, John"));
    EXPECT_TRUE(p1->Visible);
    EXPECT_TRUE(p1->P1);
    EXPECT_FALSE(p1->P2) << "a new pilot is marked for its seat only";
    EXPECT_TRUE(entry.CrewListsStale);
    EXPECT_EQ(F().P2ID, 0);
    EXPECT_EQ(F().Departure, kGatwick);
    EXPECT_EQ(F().DepartureIATA, QStringLiteral("LGW"));
    EXPECT_TRUE(F().DepartureEnd.Known());
    EXPECT_EQ(entry.EndDescription(TRouteEnd::Departure), QStringLiteral("London Gatwick Airport (LGW)"));
    EXPECT_EQ(F().Destination, QString());
    EXPECT_EQ(F().DestinationIATA, QStringLiteral("---"));
    EXPECT_FALSE(F().FlightModified) << "defaults are not the user's changes";

    EXPECT_TRUE(entry.Ok());
    EXPECT_EQ(Flights(), 0) << "an untouched new flight is not stored";
    EXPECT_EQ(dm.TableFlights.State(), udb::dsBrowse);
}

TEST_F(FlightEntryTest, AStoredFlightShowsItsValuesAndIsRewrittenOnlyWhenChanged) {
    const std::int32_t id = Store({D(2025, 1, 15), T(12, 0), T(13, 0), kHeathrow, kParis, 0, 1, 0, 0, 0, 321, 9, 8,
                                   7, 0, 0, 0, 0});
    StartEdit(id);
    EXPECT_FALSE(entry.IsNewFlight());
    EXPECT_FALSE(F().FlightModified);
    EXPECT_DOUBLE_EQ(F().Times[tfDuration].Decimal, 9);
    EXPECT_DOUBLE_EQ(F().Times[tfDuringDay].Decimal, 8);
    EXPECT_EQ(F().Distance, 321);
    EXPECT_EQ(F().DepartureIATA, QStringLiteral("LHR")) << "the airport lookup runs on showing";
    EXPECT_TRUE(entry.Ok());
    EXPECT_EQ(Stored(id, "Departure_IATA"), QStringLiteral("---")) << "unchanged: nothing written";

    StartEdit(id);
    entry.BlockTimesChanged(T(12, 0), T(13, 30));
    EXPECT_DOUBLE_EQ(F().Times[tfDuration].Decimal, 1.5);
    EXPECT_EQ(F().DayTakeOffs + F().NightTakeOffs, 0) << "logged without take-offs: keeps none";
    EXPECT_TRUE(entry.Ok());
    EXPECT_EQ(Stored(id, "Departure_IATA"), QStringLiteral("LHR"));
    EXPECT_DOUBLE_EQ(mem.MTFlights.Find(id)->Duration, 1.5);
}

TEST_F(FlightEntryTest, EverySavedMemberReadsBackTheSame) {
    StartNew();
    TFlightFields& f = entry.Fields();
    f.AircraftID = 0;
    f.HocID = 2;
    f.CategoryID = 3;
    f.Departure = QStringLiteral("EGLL");
    f.Destination = QStringLiteral("Strip Zürich");
    f.DepartureIATA = QStringLiteral("LHR");
    f.DestinationIATA = QStringLiteral("---");
    f.Date = D(2024, 2, 29);
    f.OffBlocks = T(23, 10);
    f.OnBlocks = T(1, 5);
    f.P1ID = 7;
    f.P2ID = 8;
    f.Distance = 123;
    f.Remarks = QStringLiteral("Line check\nGo-around");
    for (int i = 0; i < kTimeFieldCount; ++i)
        f.Times[i] = {i + 0.5, (i + 1) * 7 * kMinute};
    f.UserBool = {true, false, true, false};
    f.UserInt = {1, 2, 3, 4};
    f.UserDouble = {1.5, 2.5, 3.5, 4.5};
    f.DayTakeOffs = 1;
    f.NightTakeOffs = 2;
    f.DayLandings = 3;
    f.NightLandings = 4;
    f.App1Type = 120;
    f.App2Type = 130;
    f.App1Count = 5;
    f.App2Count = 6;
    f.AutoLand = true;
    f.FlightModified = true;
    ASSERT_TRUE(entry.Save());
    const TFlightFields saved = f;
    TTimeCalc other;
    TFlightFields read(other);
    read.LoadFromRecord(dm.TableFlights);
    EXPECT_EQ(read.FlightID, saved.FlightID);
    EXPECT_GT(read.FlightID, 0);
    for (auto [a, b] : {std::pair{read.HocID, 2}, {read.CategoryID, 3}, {read.P1ID, 7}, {read.P2ID, 8},
                        {read.Distance, 123}, {read.DayTakeOffs, 1}, {read.NightTakeOffs, 2}, {read.DayLandings, 3},
                        {read.NightLandings, 4}, {read.App1Type, 120}, {read.App2Type, 130}, {read.App1Count, 5},
                        {read.App2Count, 6}})
        EXPECT_EQ(a, b);
    EXPECT_EQ(read.Destination, saved.Destination);
    EXPECT_EQ(read.Remarks, saved.Remarks);
    EXPECT_EQ(read.Date, saved.Date);
    EXPECT_NEAR(read.OffBlocks, saved.OffBlocks, 1e-9);
    EXPECT_NEAR(read.OnBlocks, saved.OnBlocks, 1e-9);
    for (int i = 0; i < kTimeFieldCount; ++i) {
        EXPECT_DOUBLE_EQ(read.Times[i].Decimal, saved.Times[i].Decimal) << kTimeFieldColumns[i];
        EXPECT_NEAR(read.Times[i].HM, saved.Times[i].HM, 1e-9) << kTimeFieldHMColumns[i];
    }
    EXPECT_EQ(read.UserBool, saved.UserBool);
    EXPECT_EQ(read.UserInt, saved.UserInt);
    EXPECT_EQ(read.UserDouble, saved.UserDouble);
    EXPECT_TRUE(read.AutoLand);
    EXPECT_EQ(entry.LastFlightDate, D(2024, 2, 29)) << "the next new flight starts on this date";
}

TEST_F(FlightEntryTest, AFlightTypedInIsWorkedOutAsItIsEntered) {
    const std::int32_t pa28 = AddType({});
    AddPlane("G-ABCD", pa28);
    StartNew();
    entry.LeaveDate(D(2025, 3, 2));
    EXPECT_EQ(entry.AircraftTextChanged(QStringLiteral("G-ABCD")), TAircraftMatch::Taken);
    entry.SetCapacity(1);
    entry.RouteEndValidated(TRouteEnd::Departure, QStringLiteral(" lgw "));
    entry.RouteEndValidated(TRouteEnd::Destination, QStringLiteral("lfpg"));
    entry.BlockTimesChanged(T(17, 40), T(18, 55));
    EXPECT_EQ(F().Departure, kGatwick);
    EXPECT_EQ(F().DestinationIATA, QStringLiteral("CDG"));
    EXPECT_DOUBLE_EQ(F().Times[tfDuration].Decimal, 1.3);
    EXPECT_NEAR(F().Times[tfDuration].HM, 75 * kMinute, 1e-12);
    EXPECT_DOUBLE_EQ(F().Times[tfDuringDay].Decimal + F().Times[tfDuringNight].Decimal, 1.3);
    EXPECT_GT(F().Times[tfDuringNight].Decimal, 0) << "the landing in Paris is after dusk";
    EXPECT_EQ(Counts(), (TCounts{1, 0, 0, 1}));
    const double k = std::numbers::pi / 180;
    EXPECT_EQ(F().Distance, KmToNauticalMiles(GreatCircleKm(51.1481 * k, -0.190278 * k, 49.0128 * k, 2.55 * k)));
    EXPECT_DOUBLE_EQ(F().Times[tfINS].Decimal, 0) << "the type does not log instrument time";
    ASSERT_TRUE(entry.Ok());
    EXPECT_EQ(Flights(), 1);
}

TEST_F(FlightEntryTest, ANightTakeOffOnANewFlightIsANightTakeOff) {
    StartNew();
    entry.LeaveDate(D(2025, 1, 15));
    entry.RouteEndValidated(TRouteEnd::Departure, kHeathrow);
    entry.RouteEndValidated(TRouteEnd::Destination, kParis);
    entry.BlockTimesChanged(T(12, 0), T(13, 0));
    entry.BlockTimesChanged(T(5, 0), T(6, 10));
    EXPECT_EQ(Counts(), (TCounts{0, 1, 0, 1}));
}

TEST_F(FlightEntryTest, ATypedDurationReplacesTheComputedOneUntilTheNextRecompute) {
    settings.UseDecimalHours = false;
    StartNew();
    entry.TimeFieldEdited(tfDuration, QStringLiteral("1:30"));
    EXPECT_DOUBLE_EQ(F().Times[tfDuration].Decimal, 1.5);
    EXPECT_DOUBLE_EQ(F().Times[tfDuration].HM, 0.0625);
    EXPECT_TRUE(F().FlightModified);
    entry.TimeFieldEdited(tfUser2, QStringLiteral("x"));
    EXPECT_EQ(F().Times[tfUser2], (TTimeValue{0, 0})) << "unreadable text counts as 0";
    entry.BlockTimesChanged(T(10, 0), T(10, 45));
    EXPECT_DOUBLE_EQ(F().Times[tfDuration].Decimal, 0.8);
}

// ---------------------------------------------------------------------------
// The copy from the previous flight

TEST_F(FlightEntryTest, LeavingTheDateCopiesFromThePreviousFlightWhenTheRulesSaySo) {
    const std::int32_t type = AddType({"PA28", 0, 0, 120});
    const std::int32_t plane = AddPlane("G-ABCD", type);
    const std::int32_t smith = AddCrew("Smith", true, false);
    const std::int32_t jones = AddCrew("Jones", false, true);
    const double today = D(2025, 3, 2);
    struct Case {
        const char* name;
        double previousDate, off, on;
        QString previousTo;
        QString homebase;
        bool swapRoute = true, swapCrew = false, longTurnaround = false;
        bool copied, aircraftCopied;
    };
    const Case cases[] = {
        {"same date", today, T(10, 0), T(11, 10), kParis, "", true, false, false, true, true},
        {"away from base, landed 19:00 the day before", today - 1, T(17, 50), T(19, 0), kParis, "EGLL", true, false,
         false, true, false},
        {"... and the aircraft after a long turnaround", today - 1, T(17, 50), T(19, 0), kParis, "EGLL", true, false,
         true, true, true},
        {"away from base, landed 22:00 the day before", today - 1, T(20, 50), T(22, 0), kParis, "EGLL", true, false,
         false, true, true},
        {"landed after midnight, short turnaround", today - 1, T(22, 30), T(0, 30), kParis, "EGLL", true, false, false,
         true, true},
        {"ended at the home base the day before", today - 1, T(10, 0), T(11, 10), kHeathrow, "EGLL", true, false,
         false, false, false},
        {"ended at one of two home bases", today - 1, T(10, 0), T(11, 10), kParis, "EGLL LFPG", true, false, false,
         false, false},
        {"home base given by IATA code", today - 1, T(10, 0), T(11, 10), kParis, "CDG", true, false, false, false,
         false},
        {"no home base, an earlier date", today - 1, T(10, 0), T(11, 10), kParis, "", true, false, false, false,
         false},
        {"unswapped route and swapped crew", today, T(10, 0), T(11, 10), kParis, "", false, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t previous = Store({c.previousDate, c.off, c.on, kGatwick, c.previousTo, plane, 2, smith, jones,
                                             3, 166});
        ASSERT_TRUE(dm.TableFlights.Locate("Flight_ID", {udb::TValue(previous)}));
        dm.TableFlights.Edit();
        dm.TableFlights.FieldByName("Destination_IATA").SetAsString(c.previousTo == kParis ? "CDG" : "LHR");
        dm.TableFlights.Post();
        settings.AirportHomebase = c.homebase;
        settings.SwapToFrom = c.swapRoute;
        settings.SwapP1P2 = c.swapCrew;
        settings.CopyAircraftAfterLongTurnaround = c.longTurnaround;
        StartNew();
        EXPECT_EQ(entry.LeaveDate(today), c.copied);
        EXPECT_EQ(entry.Copied(), c.copied);
        if (c.copied) {
            EXPECT_EQ(entry.AircraftCopied(), c.aircraftCopied);
            EXPECT_EQ(F().AircraftID, c.aircraftCopied ? plane : 0);
            EXPECT_EQ(entry.AircraftText(), c.aircraftCopied ? QStringLiteral("G-ABCD") : QString());
            EXPECT_EQ(F().App1Type, c.aircraftCopied ? 120 : 0);
            EXPECT_EQ(F().HocID, 2);
            EXPECT_EQ(F().CategoryID, 3);
            EXPECT_EQ(F().Distance, 166);
            EXPECT_EQ(F().Departure, c.swapRoute ? c.previousTo : kGatwick);
            EXPECT_EQ(F().Destination, c.swapRoute ? kGatwick : c.previousTo);
            EXPECT_EQ(F().DestinationIATA, c.swapRoute ? QStringLiteral("LGW") : QStringLiteral("CDG"));
            EXPECT_EQ(F().P1ID, c.swapCrew ? jones : smith);
            EXPECT_EQ(F().P2ID, c.swapCrew ? smith : jones);
            EXPECT_FALSE(entry.LeaveDate(today)) << "once per new flight";
        } else {
            EXPECT_EQ(F().AircraftID, 0);
            EXPECT_EQ(F().Departure, QString());
            EXPECT_EQ(F().HocID, 0);
        }
        entry.Cancel();
        ASSERT_TRUE(dm.TableFlights.Locate("Flight_ID", {udb::TValue(previous)}));
        dm.TableFlights.Delete();
    }
}

TEST_F(FlightEntryTest, ACopiedDistanceFollowsTheRoute) {
    Store({D(2025, 3, 2), T(10, 0), T(11, 10), kGatwick, kParis, 0, 0, 0, 0, 0, 166});
    struct Case {
        QString newDestination;
        int expected;
    };
    const double k = std::numbers::pi / 180;
    const Case cases[] = {
        {kGatwick, 166},                        // the route as copied
        {QStringLiteral("ZZZZ"), 0},            // an unknown airport and no cruise speed
        {kHeathrow, KmToNauticalMiles(GreatCircleKm(49.0128 * k, 2.55 * k, 51.4706 * k, -0.461941 * k))},
    };
    for (const Case& c : cases) {
        StartNew();
        ASSERT_TRUE(entry.LeaveDate(D(2025, 3, 2)));
        ASSERT_EQ(F().Distance, 166);
        entry.RouteEndValidated(TRouteEnd::Destination, c.newDestination);
        EXPECT_EQ(F().Distance, c.expected) << c.newDestination.toStdString();
        entry.Cancel();
    }
}

// ---------------------------------------------------------------------------
// Aircraft, capacity and crew

TEST_F(FlightEntryTest, TwoLettersTakeTheVisibleAircraftEndingInThemWithItsTypeDefaults) {
    const std::int32_t type = AddType({"PA28", 3, 2, 120});
    AddPlane("D-EBCD", type, false); // hidden: never completed
    const std::int32_t plane = AddPlane("G-ABCD", type);
    settings.AutoAdvanceToNextField = true;
    StartNew();
    EXPECT_EQ(entry.AircraftTextChanged(QStringLiteral("c")), TAircraftMatch::None);
    EXPECT_EQ(F().AircraftID, -1);
    EXPECT_EQ(entry.AircraftTextChanged(QStringLiteral("cd")), TAircraftMatch::Completed);
    EXPECT_EQ(entry.AircraftText(), QStringLiteral("G-ABCD"));
    EXPECT_EQ(F().AircraftID, plane);
    EXPECT_EQ(F().HocID, 3);
    EXPECT_EQ(F().CategoryID, 2);
    EXPECT_EQ(F().App1Type, 120);
    EXPECT_EQ(F().App1Count, 1);
    EXPECT_EQ(entry.NextEntryField(TEntryField::Aircraft), TEntryField::P1) << "the capacity has a default";
}

TEST_F(FlightEntryTest, UnknownHiddenAndEmptyRegistrationsAreNeverStoredAsMinusOne) {
    const std::int32_t type = AddType({});
    const std::int32_t hidden = AddPlane("D-EBCD", type, false);
    // A hidden aircraft's registration takes it and shows it again.
    StartNew();
    EXPECT_EQ(entry.AircraftTextChanged(QStringLiteral("d-ebcd")), TAircraftMatch::Taken);
    ASSERT_TRUE(entry.Ok());
    EXPECT_EQ(StoredInt(entry.Fields().FlightID, "Aircraft_ID"), hidden);
    EXPECT_TRUE(mem.MTAircraft.Find(hidden)->Visible);

    // An unknown registration: No returns to the field unsaved.
    StartNew();
    entry.AircraftTextChanged(QStringLiteral("G-NEWW"));
    EXPECT_EQ(F().AircraftID, -1);
    prompt.YesNoAnswers = {false};
    EXPECT_FALSE(entry.Ok());
    EXPECT_EQ(prompt.Questions.back(), QString::fromUtf8(entrymsg::AddAircraftQuestion).arg("G-NEWW"));
    EXPECT_EQ(Flights(), 1);
    EXPECT_EQ(dm.TableFlights.State(), udb::dsInsert) << "the flight stays open";
    // Yes opens the aircraft editor; cancelling it saves nothing either.
    int editorOpened = 0;
    std::optional<std::int32_t> added;
    entry.AddAircraft = [&](const QString& registration) {
        ++editorOpened;
        EXPECT_EQ(registration, QStringLiteral("G-NEWW"));
        return added;
    };
    prompt.YesNoAnswers = {true};
    EXPECT_FALSE(entry.Ok());
    EXPECT_EQ(editorOpened, 1);
    EXPECT_EQ(Flights(), 1);
    // ... and its OK lets the save go on with the new aircraft.
    added = AddPlane("G-NEWW", type);
    prompt.YesNoAnswers = {true};
    ASSERT_TRUE(entry.Ok());
    EXPECT_EQ(StoredInt(entry.Fields().FlightID, "Aircraft_ID"), *added);

    // An empty field is no aircraft.
    StartNew();
    entry.AircraftTextChanged(QStringLiteral("G-"));
    entry.AircraftTextChanged(QString());
    ASSERT_TRUE(entry.Ok());
    EXPECT_EQ(StoredInt(entry.Fields().FlightID, "Aircraft_ID"), 0);
}

TEST_F(FlightEntryTest, NoCapacityMeansNoCorrection) {
    SetHocCorrection(1, 15, 1.0);
    ASSERT_TRUE(dm.TableTimeFieldHandling.Locate("associatedField", {udb::TValue("Duration")}));
    dm.TableTimeFieldHandling.Edit();
    dm.TableTimeFieldHandling.FieldByName("applyHocCorrection").SetAsBoolean(true);
    dm.TableTimeFieldHandling.Post();
    settings.StoreDecimalDigits = 2;
    StartNew();
    entry.SetCapacity(1);
    entry.BlockTimesChanged(T(10, 0), T(11, 0));
    EXPECT_DOUBLE_EQ(F().Times[tfDuration].Decimal, 0.75);
    entry.Cancel();
    StartNew(); // no capacity
    entry.BlockTimesChanged(T(10, 0), T(11, 0));
    EXPECT_DOUBLE_EQ(F().Times[tfDuration].Decimal, 1.0);
    EXPECT_DOUBLE_EQ(calc.TimeCorrectionFactor(), 1.0);
    EXPECT_EQ(calc.TimeCorrectionMinutesToSubtract(), 0);
}

TEST_F(FlightEntryTest, TypeDefaultsOfNoneKeepTheFlightsValues) {
    const std::int32_t withDefaults = AddType({"C172", 3, 2});
    const std::int32_t without = AddType({"PA28"});
    AddPlane("G-AAAA", withDefaults);
    AddPlane("G-BBBB", without);
    Store({D(2025, 3, 2), T(8, 0), T(9, 0), kGatwick, kParis, 0, 4, 0, 0, 5});
    StartNew();
    ASSERT_TRUE(entry.LeaveDate(D(2025, 3, 2)));
    ASSERT_EQ(F().HocID, 4);
    entry.AircraftTextChanged(QStringLiteral("G-BBBB"));
    EXPECT_EQ(F().HocID, 4);
    EXPECT_EQ(F().CategoryID, 5);
    entry.AircraftTextChanged(QStringLiteral("G-AAAA"));
    EXPECT_EQ(F().HocID, 3) << "a new flight takes the type's defaults";
    EXPECT_EQ(F().CategoryID, 2);
}

TEST_F(FlightEntryTest, CrewNamesAreFoundAgainAndMarkedForTheirSeat) {
    const std::int32_t jones = AddCrew("Jones", false, true, false);
    StartNew();
    entry.SetPilotByName(TCrewSeat::P1, QStringLiteral("jones"));
    EXPECT_EQ(F().P1ID, jones);
    EXPECT_TRUE(Pilot(jones)->Visible);
    EXPECT_TRUE(Pilot(jones)->P1);
    EXPECT_TRUE(Pilot(jones)->P2);

    const QString longName = QStringLiteral("Bartholomew-Fitzgerald, Alexander"); // 33 characters
    const auto before = mem.MTPilots.RecordCount();
    entry.SetPilotByName(TCrewSeat::P2, longName);
    const std::int32_t first = F().P2ID;
    entry.SetPilotByName(TCrewSeat::P2, longName);
    EXPECT_EQ(F().P2ID, first);
    EXPECT_EQ(mem.MTPilots.RecordCount(), before + 1) << "one pilot, however often the name is used";
    EXPECT_EQ(Pilot(first)->Name, longName.left(25));
    entry.SetPilotByName(TCrewSeat::P2, QStringLiteral("  "));
    EXPECT_EQ(F().P2ID, 0);
}

TEST_F(FlightEntryTest, AnEndWithoutPositionKeepsItsCountsAndTheDayNightFields) {
    const std::int32_t id = Store({D(2025, 1, 15), T(12, 0), T(13, 0), kHeathrow, kParis, 0, 0, 0, 0, 0, 0, 1.0, 0.4,
                                   0.6, 0, 1, 0, 1});
    StartEdit(id);
    entry.RouteEndValidated(TRouteEnd::Departure, QStringLiteral("ZZZZ"));
    entry.BlockTimesChanged(T(12, 0), T(13, 30));
    EXPECT_DOUBLE_EQ(F().Times[tfDuration].Decimal, 1.5);
    EXPECT_DOUBLE_EQ(F().Times[tfDuringDay].Decimal, 0.4);
    EXPECT_DOUBLE_EQ(F().Times[tfDuringNight].Decimal, 0.6);
    EXPECT_EQ(F().NightTakeOffs, 1) << "the take-off end is unknown";
    EXPECT_EQ(F().DayLandings, 1) << "the landing in Paris at 13:30 is by day";
    EXPECT_EQ(F().NightLandings, 0);
}

// ---------------------------------------------------------------------------
// Automatic advance

TEST_F(FlightEntryTest, AutomaticAdvanceSkipsFieldsWithDefaults) {
    struct Case {
        bool skip;
        const char* p1;
        const char* from;
        TEntryField after, expected;
    };
    const Case cases[] = {
        {true, "Smith", "", TEntryField::Capacity, TEntryField::P2},
        {false, "Smith", "", TEntryField::Capacity, TEntryField::P1},
        {false, "", "EGLL", TEntryField::P2, TEntryField::To},
        {true, "", "", TEntryField::Category, TEntryField::TimeField1},
        {true, "", "", TEntryField::TimeField1, TEntryField::None},
    };
    for (const Case& c : cases) {
        settings.SkipFieldWhenDefaultPresent = c.skip;
        settings.DefaultP1 = QString::fromLatin1(c.p1);
        settings.DefaultFrom = QString::fromLatin1(c.from);
        EXPECT_EQ(entry.NextEntryField(c.after), c.expected) << static_cast<int>(c.after);
    }
    StartNew();
    settings.AutoAdvanceToNextField = true;
    settings.AutoAdvanceOnlyWhenEnteringNewRecord = true;
    EXPECT_TRUE(entry.AutoAdvanceActive());
    EXPECT_EQ(entry.DigitsToAdvance(TEntryField::Date), 12);
    EXPECT_EQ(entry.DigitsToAdvance(TEntryField::Off), 4);
    EXPECT_EQ(entry.DigitsToAdvance(TEntryField::DayLandings), 1);
    entry.SetTimeField(tfDuration, {30, 1.25});
    EXPECT_EQ(entry.DigitsToAdvance(TEntryField::DayLandings), 0) << "a long flight may need two digits";
    EXPECT_TRUE(entry.AirportCodeComplete(QStringLiteral("lhr")));
    EXPECT_FALSE(entry.AirportCodeComplete(QStringLiteral("egll")));
    entry.Cancel();
    StartEdit(Store({D(2025, 1, 15), T(12, 0), T(13, 0), kHeathrow, kParis}));
    EXPECT_FALSE(entry.AutoAdvanceActive()) << "only when entering a new flight";
}

// ---------------------------------------------------------------------------
// Attachments

TEST_F(FlightEntryTest, ANewFlightsAttachmentsWaitForItsIdAndGoWithCancel) {
    QTemporaryFile file(dir.filePath(QStringLiteral("XXXXXX-loadsheet.pdf")));
    ASSERT_TRUE(file.open());
    file.write("PDF bytes");
    file.close();

    StartNew();
    entry.AddAttachments({file.fileName()});
    ASSERT_EQ(entry.Attachments().size(), 1u);
    EXPECT_TRUE(entry.Attachments()[0].Pending);
    EXPECT_EQ(Count(dm.TableAttachments), 0) << "nothing stored before the flight is";
    entry.Cancel();
    EXPECT_EQ(Count(dm.TableAttachments), 0);
    EXPECT_TRUE(entry.Attachments().empty());

    // Another flight is saved meanwhile, so the id a new flight would have
    // been guessed to get is taken.
    StartNew();
    entry.AddAttachments({file.fileName()});
    const std::int32_t guessed = dm.TableFlights.NextAutoIncValue();
    const std::int32_t other = Store({D(2025, 3, 1), T(8, 0), T(9, 0), kHeathrow, kParis});
    EXPECT_EQ(other, guessed);
    dm.TableFlights.Append();
    entry.SetRemarks(QStringLiteral("with loadsheet"));
    ASSERT_TRUE(entry.Ok());
    const std::int32_t id = entry.Fields().FlightID;
    ASSERT_EQ(Count(dm.TableAttachments), 1);
    dm.TableAttachments.First();
    EXPECT_EQ(dm.TableAttachments.FieldByName("Flight_ID").AsInteger(), id);
    EXPECT_NE(id, other);
    EXPECT_TRUE(mem.MTFlights.Find(id)->HasAttachment);
    EXPECT_FALSE(mem.MTFlights.Find(other)->HasAttachment);

    // Saved out again, and deleted after asking.
    StartEdit(id);
    ASSERT_EQ(entry.Attachments().size(), 1u);
    EXPECT_FALSE(entry.Attachments()[0].Pending);
    const QString copy = dir.filePath(QStringLiteral("copy.pdf"));
    ASSERT_TRUE(entry.SaveAttachmentAs(0, copy));
    QFile written(copy);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("PDF bytes"));
    prompt.YesNoAnswers = {false};
    EXPECT_FALSE(entry.SaveAttachmentAs(0, copy)) << "No keeps the existing file";
    EXPECT_EQ(prompt.Questions.back(), QString::fromUtf8(entrymsg::OverwriteFileQuestion));
    prompt.YesNoAnswers = {true};
    EXPECT_TRUE(entry.DeleteAttachment(0));
    EXPECT_EQ(Count(dm.TableAttachments), 0);
    EXPECT_FALSE(mem.MTFlights.Find(id)->HasAttachment);
}
