// The time-field rules on a calculator fed by hand, and "Recalculate Times"
// over a log made in the test.
#include "EntryFixture.h"

#include "FlightEntryMessages.h"
#include "MemTables.h"
#include "Recalculate.h"
#include "TimeFieldHandling.h"

#include <numbers>

using namespace skylore;
using namespace skylore::test;

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;
constexpr double kMinute = 1.0 / 1440.0;

const std::vector<TTimeFieldRule> kDefaultRules = {{1, false}, {2, false}, {3, false}, {4, false},
                                                   {0, false}, {0, false}, {0, false}, {0, false}};

// A flight from Heathrow to Gatwick on midsummer's day between the given
// times, both ends known, the correction of a capacity set.
struct TFlightSetup {
    TTimeCalc calc;
    TFlightFields f{calc};
    TSettings settings;

    TFlightSetup(double off, double on, int minutesToSubtract = 0, double factor = 1.0) {
        calc.SetDayStartsBeforeSR(30);
        calc.SetDayEndsAfterSS(30);
        calc.SetDecimalDigits(settings.StoreDecimalDigits);
        calc.SetTimeCorrectionMinutesToSubtract(minutesToSubtract);
        calc.SetTimeCorrectionFactor(factor);
        calc.SetDate(D(2025, 6, 21));
        SetEnd(TRouteEnd::Departure, 51.4706, -0.4619);
        SetEnd(TRouteEnd::Destination, 51.1481, -0.1903);
        calc.SetTime1(off);
        calc.SetTime2(on);
    }
    void SetEnd(TRouteEnd end, double latDeg, double lonDeg) {
        const bool dep = end == TRouteEnd::Departure;
        dep ? calc.SetLat1(latDeg * kDeg) : calc.SetLat2(latDeg * kDeg);
        dep ? calc.SetLon1(lonDeg * kDeg) : calc.SetLon2(lonDeg * kDeg);
        (dep ? f.DepartureEnd : f.DestinationEnd) = {latDeg * kDeg, lonDeg * kDeg};
    }
    void Digits(int digits) {
        settings.StoreDecimalDigits = digits;
        calc.SetDecimalDigits(digits);
    }
};

} // namespace

TEST(TimeFieldHandling, FillsEachFieldFromItsRowByPosition) {
    struct Case {
        const char* name;
        std::function<void(TFlightSetup&, std::vector<TTimeFieldRule>&, bool& instrument)> setUp;
        std::array<TTimeValue, kTimeFieldCount> expected; // {-1, -1}: the field keeps 9.9 / 0.5
    };
    const TTimeValue keep{-1, -1};
    const TTimeValue hour{1.0, 60 * kMinute};
    const TTimeValue none{0, 0};
    const Case cases[] = {
        {"default rows, a 15-minute correction that no row asks for",
         [](TFlightSetup& s, auto&, bool&) { s.Digits(2); },
         {hour, hour, none, hour, keep, keep, keep, keep}},
        {"the Duration row with the correction",
         [](TFlightSetup& s, auto& rules, bool&) {
             s.Digits(2);
             rules[0].ApplyHocCorrection = true;
         },
         {TTimeValue{0.75, 45 * kMinute}, hour, none, hour, keep, keep, keep, keep}},
        {"IFR by ratio 0.5 of a 1:15 flight, one decimal",
         [](TFlightSetup& s, auto&, bool& instrument) {
             s.calc.SetTime2(T(13, 15));
             s.calc.SetTimeCorrectionMinutesToSubtract(0);
             s.settings.IFRToDurationRatio = 0.5;
             instrument = true;
         },
         {TTimeValue{1.3, 75 * kMinute}, TTimeValue{1.3, 75 * kMinute}, none, TTimeValue{0.7, 37.5 * kMinute}, keep,
          keep, keep, keep}},
        {"IFR by a fixed amount larger than the flight",
         [](TFlightSetup& s, auto&, bool& instrument) {
             s.calc.SetTime2(T(12, 18));
             s.calc.SetTimeCorrectionMinutesToSubtract(0);
             s.settings.IFRToDurationByFixedAmount = true;
             s.settings.IFRToDurationAmountDecimalHours = 0.5;
             s.settings.IFRToDurationAmountMinutes = 30;
             instrument = true;
         },
         {TTimeValue{0.3, 18 * kMinute}, TTimeValue{0.3, 18 * kMinute}, none, none, keep, keep, keep, keep}},
        {"IFR by a fixed amount starts from the fresh duration, not the stored one",
         [](TFlightSetup& s, auto&, bool& instrument) {
             s.calc.SetTimeCorrectionMinutesToSubtract(0);
             s.settings.IFRToDurationByRatio = false;
             s.settings.IFRToDurationByFixedAmount = true;
             s.settings.IFRToDurationAmountDecimalHours = 0.5;
             s.settings.IFRToDurationAmountMinutes = 30;
             instrument = true;
         },
         {hour, hour, none, TTimeValue{0.5, 30 * kMinute}, keep, keep, keep, keep}},
        {"a type that does not log instrument time keeps INS",
         [](TFlightSetup&, auto&, bool& instrument) { instrument = false; },
         {hour, hour, none, keep, keep, keep, keep, keep}},
        {"two rows: the second governs every later field",
         [](TFlightSetup&, auto& rules, bool& instrument) {
             rules = {{1, false}, {2, false}};
             instrument = false;
         },
         {hour, hour, hour, keep, hour, hour, hour, hour}},
        {"no rows: nothing changes",
         [](TFlightSetup&, auto& rules, bool&) { rules.clear(); },
         {keep, keep, keep, keep, keep, keep, keep, keep}},
        {"a correction larger than the IFR time gives 0, not less",
         [](TFlightSetup& s, auto& rules, bool& instrument) {
             s.calc.SetTimeCorrectionMinutesToSubtract(90);
             rules[3].ApplyHocCorrection = true;
             rules[4] = {2, true}; // the corrected day part, also below 0
             instrument = true;
         },
         {hour, hour, none, none, none, keep, keep, keep}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFlightSetup s(T(12, 0), T(13, 0), 15, 1.0);
        std::vector<TTimeFieldRule> rules = kDefaultRules;
        bool instrument = true;
        c.setUp(s, rules, instrument);
        s.f.Times.fill({9.9, 0.5});
        ApplyTimeFieldHandling(s.f, rules, s.settings, instrument);
        for (int i = 0; i < kTimeFieldCount; ++i) {
            SCOPED_TRACE(kTimeFieldColumns[i]);
            const TTimeValue want = c.expected[i].Decimal < 0 ? TTimeValue{9.9, 0.5} : c.expected[i];
            EXPECT_NEAR(s.f.Times[i].Decimal, want.Decimal, 1e-9);
            EXPECT_NEAR(s.f.Times[i].HM, want.HM, 1e-9);
        }
    }
}

TEST(TimeFieldHandling, AnEndWithoutPositionLeavesDayNightAndItsDayMark) {
    TFlightSetup s(T(12, 0), T(13, 0));
    s.f.DestinationEnd = {};
    s.f.Times.fill({9.9, 0.5});
    s.f.TakeOffByDay = false;
    s.f.LandingByDay = false;
    ApplyTimeFieldHandling(s.f, kDefaultRules, s.settings, false);
    EXPECT_DOUBLE_EQ(s.f.Times[tfDuration].Decimal, 1.0) << "the duration needs no position";
    EXPECT_DOUBLE_EQ(s.f.Times[tfDuringDay].Decimal, 9.9);
    EXPECT_DOUBLE_EQ(s.f.Times[tfDuringNight].Decimal, 9.9);
    EXPECT_TRUE(s.f.TakeOffByDay) << "the departure is known: noon is day";
    EXPECT_FALSE(s.f.LandingByDay) << "the destination is not: its mark stays";
}

TEST(TimeFieldHandling, ALandingAfterMidnightIsJudgedOnTheLandingDate) {
    // Near the arctic circle in spring the morning twilight moves by minutes
    // a day: find a minute that is day on one date and night on the date before.
    TFlightSetup s(T(23, 0), T(1, 0));
    const double lat = 66.0 * kDeg, lon = 20.0 * kDeg;
    s.SetEnd(TRouteEnd::Destination, 66.0, 20.0);
    const double flightDate = D(2025, 3, 20);
    double landing = -1;
    for (int minute = 0; minute < 12 * 60 && landing < 0; ++minute) {
        const double t = minute * kMinute;
        if (s.calc.IsDaylight(lat, lon, flightDate + 1, t) != s.calc.IsDaylight(lat, lon, flightDate, t))
            landing = t;
    }
    ASSERT_GE(landing, 0);
    s.calc.SetDate(flightDate);
    s.calc.SetTime2(landing);
    ApplyTimeFieldHandling(s.f, kDefaultRules, s.settings, false);
    EXPECT_EQ(s.f.LandingByDay, s.calc.IsDaylight(lat, lon, flightDate + 1, landing));
}

TEST(TimeFieldHandling, TakeOffsAndLandingsFollowTheDayMarks) {
    struct Case {
        bool isNew, takeOffByDay, landingByDay, departureKnown;
        std::array<int, 4> before, after; // day take-offs, night take-offs, day landings, night landings
    };
    const Case cases[] = {
        {true, false, false, true, {0, 0, 0, 0}, {0, 1, 0, 1}},
        {true, true, true, true, {0, 2, 0, 1}, {1, 1, 1, 0}},
        {true, true, false, true, {2, 1, 0, 3}, {2, 1, 0, 3}},
        {false, true, true, true, {0, 0, 0, 0}, {0, 0, 0, 0}}, // logged without take-offs and landings
        {false, true, false, true, {0, 1, 1, 0}, {1, 0, 0, 1}},
        {true, true, true, false, {0, 0, 0, 0}, {0, 0, 1, 0}}, // departure unknown: take-offs as they were
    };
    for (const Case& c : cases) {
        TTimeCalc calc;
        TFlightFields f(calc);
        f.DestinationEnd = {0.9, 0.0};
        if (c.departureKnown)
            f.DepartureEnd = {0.9, 0.0};
        f.TakeOffByDay = c.takeOffByDay;
        f.LandingByDay = c.landingByDay;
        f.DayTakeOffs = c.before[0];
        f.NightTakeOffs = c.before[1];
        f.DayLandings = c.before[2];
        f.NightLandings = c.before[3];
        AdjustTakeOffsLandings(f, c.isNew);
        EXPECT_EQ((std::array<int, 4>{f.DayTakeOffs, f.NightTakeOffs, f.DayLandings, f.NightLandings}), c.after)
            << "new " << c.isNew << ", take-off by day " << c.takeOffByDay << ", landing by day " << c.landingByDay;
    }
}

TEST(TimeFieldHandling, HomebaseIsOneOfTheCodesWholly) {
    struct Case {
        const char* setting;
        const char* identifier;
        bool expected;
    };
    const Case cases[] = {
        {"EGKK", "egkk", true},       {"EGKK EGLL", "EGLL", true}, {"EGKK  EGLL", "LGW", false},
        {"EGKK EGLL", "EGKK EGLL", false}, {"EGKK", "EGK", false},     {"EGK", "EGKK", false},
        {"EGKK", "", false},          {"", "EGKK", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsHomebase(QString::fromLatin1(c.setting), QString::fromLatin1(c.identifier)), c.expected)
            << c.setting << " / " << c.identifier;
}

// ---------------------------------------------------------------------------
// Recalculate Times

namespace {

class RecalcTest : public EntryTest {
protected:
    double Field(std::int32_t id, const char* column) {
        EXPECT_TRUE(dm.TableFlights.Locate("Flight_ID", {udb::TValue(id)}));
        return dm.TableFlights.FieldByName(column).AsFloat();
    }
    TRecalculation Run() { return RecalculateAllFlights(dm, calc, settings, prompt); }
};

} // namespace

TEST_F(RecalcTest, RewritesDurationAndDayNightWhereTheFlightHasWhatTheyNeed) {
    const double date = D(2025, 1, 15);
    // Each stored with values the recalculation must replace or keep.
    const std::int32_t full = Store({date, T(12, 0), T(13, 15), kHeathrow, kParis, 0, 0, 0, 0, 0, 0, 9, 8, 7});
    const std::int32_t midnight = Store({date, 0, 0, kHeathrow, kParis, 0, 0, 0, 0, 0, 0, 9, 8, 7});
    const std::int32_t noPosition =
        Store({date, T(12, 0), T(13, 15), kHeathrow, QStringLiteral("XYZ"), 0, 0, 0, 0, 0, 0, 9, 8, 7});
    // It has no departure at all: it must not borrow the previous flight's.
    const std::int32_t unknownFrom =
        Store({date, T(12, 0), T(13, 15), QString(), kParis, 0, 0, 0, 0, 0, 0, 9, 8, 7});
    const std::int32_t noDate = Store({0, T(12, 0), T(12, 30), kHeathrow, kParis, 0, 0, 0, 0, 0, 0, 9, 8, 7});

    const TRecalculation r = Run();
    EXPECT_TRUE(r.Succeeded) << Dump();
    EXPECT_EQ(r.Total, 5);
    EXPECT_EQ(r.Changed, 4);
    struct Want {
        std::int32_t id;
        double duration, day, night;
    };
    for (const Want& w : {Want{full, 1.3, 1.3, 0}, Want{midnight, 9, 8, 7}, Want{noPosition, 1.3, 8, 7},
                          Want{unknownFrom, 1.3, 8, 7}, Want{noDate, 0.5, 8, 7}}) {
        SCOPED_TRACE(w.id);
        EXPECT_DOUBLE_EQ(Field(w.id, "Duration"), w.duration);
        EXPECT_DOUBLE_EQ(Field(w.id, "DuringDay"), w.day);
        EXPECT_DOUBLE_EQ(Field(w.id, "DuringNight"), w.night);
        const auto* f = mem.MTFlights.Find(w.id);
        ASSERT_NE(f, nullptr);
        EXPECT_DOUBLE_EQ(f->Duration, w.duration) << "the memory table follows";
    }
    EXPECT_NEAR(Field(full, "DurationHM"), 75 * kMinute, 1e-12);

    EXPECT_EQ(Run().Changed, 0) << "a second run finds nothing to change";
    settings.StoreDecimalDigits = 2;
    EXPECT_EQ(Run().Changed, 3);
    EXPECT_DOUBLE_EQ(Field(full, "Duration"), 1.25);
}

TEST_F(RecalcTest, AFailureLeavesEveryFlightAsItWasAndRestoresTheTable) {
    const double date = D(2025, 1, 15);
    std::vector<std::int32_t> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(Store({date + i, T(12, 0), T(13, 15), kHeathrow, kParis, 0, 0, 0, 0, 0, 0, 9, 8, 7}));
    ASSERT_TRUE(dm.TableFlights.Locate("Flight_ID", {udb::TValue(ids[1])}));
    const QByteArray before = [&] {
        QFile f(logPath);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    auto mirror = dm.TableFlights.BeforePost;
    dm.TableFlights.BeforePost = [&, mirror](udb::TDataSet& ds) {
        mirror(ds);
        if (ds.FieldByName("Flight_ID").AsInteger() == ids[2])
            throw std::runtime_error("disk full");
    };
    const TRecalculation r = Run();
    dm.TableFlights.BeforePost = mirror;
    EXPECT_FALSE(r.Succeeded);
    EXPECT_EQ(r.Changed, 0);
    EXPECT_EQ(dm.TableFlights.FieldByName("Flight_ID").AsInteger(), ids[1]) << "back on the flight it stood on";
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_EQ(prompt.Messages[0].Kind, MessageKind::Error);
    EXPECT_EQ(prompt.Messages[0].Text, QString::fromUtf8(entrymsg::RecalculationFailed).arg("disk full"));
    for (std::int32_t id : ids) {
        EXPECT_DOUBLE_EQ(mem.MTFlights.Find(id)->Duration, 9) << "memory record " << id;
        EXPECT_DOUBLE_EQ(Field(id, "Duration"), 9) << "stored flight " << id;
    }
    QFile after(logPath);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_TRUE(after.readAll() == before) << "the file is as it was";
    EXPECT_FALSE(dm.SuppressGridRefresh);
    EXPECT_FALSE(dm.TableFlights.ControlsDisabled());
    EXPECT_EQ(prompt.ProgressReports.back().Position, prompt.ProgressReports.back().Maximum)
        << "the progress window is closed";
}

TEST_F(RecalcTest, TheTablePositionAndGridRefreshAreRestoredAfterARun) {
    const std::int32_t a = Store({D(2025, 1, 15), T(12, 0), T(13, 0), kHeathrow, kParis});
    Store({D(2025, 1, 16), T(12, 0), T(13, 0), kHeathrow, kParis});
    ASSERT_TRUE(dm.TableFlights.Locate("Flight_ID", {udb::TValue(a)}));
    const int refreshesBefore = refreshes;
    EXPECT_TRUE(Run().Succeeded);
    EXPECT_EQ(dm.TableFlights.FieldByName("Flight_ID").AsInteger(), a);
    EXPECT_EQ(refreshes, refreshesBefore + 1) << "one refresh at the end, none per flight";
    EXPECT_FALSE(dm.SuppressGridRefresh);
}
