// What is due on a day: reminder rows, expiring simulator checks and the
// recent-experience currency, with their boundaries; the silences, and the
// stop flags a renewed item loses when its expiry is changed.
#include "DataModuleFixture.h"
#include "LocaleFormat.h"
#include "Reminders.h"
#include "TimeHelpers.h"

#include <gtest/gtest.h>

using namespace skylore;
using namespace skylore::test;

namespace {

const double D = EncodeDate(2025, 3, 1);
using S = TReminderState;

std::optional<double> Opt(double d) {
    return d;
}

class RemindersTest : public ::testing::Test {
protected:
    void SetUp() override { SetLocaleFormat(LocaleFormat{}); }
};

TEST_F(RemindersTest, ReminderRowsByTheirDates) {
    struct Case {
        const char* Name;
        std::optional<double> Expiry, Reminder;
        bool StopAbout, StopExpired;
        S State;
        bool Silenced;
        const char* Text;
    };
    const std::optional<double> none;
    const Case cases[] = {
        {"reminding from today", Opt(D + 10), Opt(D), false, false, S::Expiring, false,
         "Medical will expire on 2025-03-11"},
        {"reminding from tomorrow", Opt(D + 10), Opt(D + 1), false, false, S::Valid, false, ""},
        {"no reminder date counts as started", Opt(D + 300), none, false, false, S::Expiring, false,
         "Medical will expire on 2025-12-26"},
        {"expiring today is expired only", Opt(D), Opt(D - 30), false, false, S::Expired, false,
         "Medical expired on 2025-03-01"},
        {"no expiry date never expires", none, Opt(D - 30), false, false, S::Valid, false, ""},
        {"silenced while expired", Opt(D - 1), none, false, true, S::Expired, true, "Medical expired on 2025-02-28"},
        {"the other flag does not silence", Opt(D + 1), none, false, true, S::Expiring, false,
         "Medical will expire on 2025-03-02"},
        {"silenced while expiring", Opt(D + 1), none, true, false, S::Expiring, true,
         "Medical will expire on 2025-03-02"},
    };
    for (const Case& c : cases) {
        TReminderInput in;
        in.Reminders.push_back({7, "Medical", c.Expiry, c.Reminder, c.StopAbout, c.StopExpired});
        const auto out = ComputeReminders(in, D + 0.75, {});
        ASSERT_EQ(out.size(), 1u) << c.Name;
        const TReminderEntry& e = out[0];
        EXPECT_EQ(e.Source, TReminderSource::Reminder);
        EXPECT_EQ(e.Id, 7);
        EXPECT_EQ(e.State, c.State) << c.Name;
        EXPECT_EQ(e.Silenced, c.Silenced) << c.Name;
        EXPECT_EQ(e.Text, c.Text) << c.Name;
        EXPECT_EQ(e.Due, c.Expiry) << c.Name;
        EXPECT_EQ(e.WarnFrom, c.Reminder) << c.Name;
    }
}

TEST_F(RemindersTest, SimulatorChecksWarnForLessThan28Days) {
    struct Case {
        bool Expires;
        std::optional<double> Expiry;
        std::size_t Entries;
        S State;
    };
    const Case cases[] = {
        {true, Opt(D + 27), 1, S::Expiring}, {true, Opt(D + 28), 1, S::Valid}, {true, Opt(D), 1, S::Expired},
        {true, std::nullopt, 1, S::Valid},   {false, Opt(D - 5), 0, S::Valid},
    };
    for (const Case& c : cases) {
        TReminderInput in;
        in.Sessions.push_back({3, c.Expires, c.Expiry, false, false});
        const auto out = ComputeReminders(in, D, {});
        ASSERT_EQ(out.size(), c.Entries);
        if (!c.Entries)
            continue;
        EXPECT_EQ(out[0].State, c.State);
        EXPECT_EQ(out[0].Description, "Simulator check");
        EXPECT_EQ(out[0].Due, c.Expiry);
        EXPECT_EQ(out[0].WarnFrom, c.Expiry ? Opt(*c.Expiry - 27) : std::nullopt);
    }
}

TReminderInput ThreeOnFirstMarch() {
    TReminderInput in;
    in.AircraftTypes = {{5, "C172"}};
    in.Flights.push_back({EncodeDate(2025, 3, 1) + 0.4, 5, 3, 0, 3, 0});
    return in;
}

TEST_F(RemindersTest, CurrencyIsDueOnTheNinetyFirstDay) {
    // Three take-offs and landings on 1 March 2025: current through 30 May.
    const double due = EncodeDate(2025, 5, 31);
    struct Case {
        double Day;
        S State;
    };
    const Case cases[] = {
        {EncodeDate(2025, 3, 1), S::Valid},    {EncodeDate(2025, 5, 3), S::Valid},
        {EncodeDate(2025, 5, 4), S::Expiring}, {EncodeDate(2025, 5, 30), S::Expiring},
        {EncodeDate(2025, 5, 31), S::Expired}, {EncodeDate(2026, 2, 1), S::Expired},
    };
    for (const Case& c : cases) {
        const auto out = ComputeReminders(ThreeOnFirstMarch(), c.Day, {TCurrencyRule::EasaDayNight});
        ASSERT_EQ(out.size(), 1u);
        const TReminderEntry& e = out[0];
        EXPECT_EQ(e.Due, due);
        EXPECT_EQ(e.WarnFrom, due - 27);
        EXPECT_EQ(e.State, c.State) << DecodeDate(c.Day).month << "/" << DecodeDate(c.Day).day;
        EXPECT_EQ(e.AircraftType, "C172");
        EXPECT_EQ(e.Description, "C172: EASA FCL.060(b)(1)");
        EXPECT_EQ(e.Required, 3);
    }
    // Before the flight it does not count: never met.
    const auto before = ComputeReminders(ThreeOnFirstMarch(), D - 1, {TCurrencyRule::FaaDayNight});
    EXPECT_TRUE(before.empty()) << "no flight on or before the day: no type to report";
}

TEST_F(RemindersTest, CurrencyCountsBackPerRule) {
    TReminderInput in;
    in.AircraftTypes = {{5, "C172"}, {6, "PA28"}};
    // C172: two landings on 1 Feb, one take-off and landing on 10 Feb, two
    // take-offs on 20 Feb; one night take-off and landing on 15 Jan.
    in.Flights = {
        {EncodeDate(2025, 2, 1), 5, 2, 0, 2, 0},
        {EncodeDate(2025, 2, 10), 5, 1, 0, 1, 0},
        {EncodeDate(2025, 2, 20), 5, 2, 0, 0, 0},
        {EncodeDate(2025, 1, 15), 5, 0, 1, 0, 1},
        {EncodeDate(2025, 3, 2), 5, 9, 9, 9, 9}, // after the day
        {EncodeDate(2023, 1, 1), 6, 3, 3, 3, 3}, // type flown only long ago
        {EncodeDate(2025, 2, 25), 0, 3, 0, 3, 0}, // no known type
    };
    const auto out = ComputeReminders(in, D, {kCurrencyRules[0], kCurrencyRules[1], kCurrencyRules[2],
                                              kCurrencyRules[3]});
    auto find = [&](std::int32_t type, TCurrencyRule rule) -> const TReminderEntry* {
        for (const TReminderEntry& e : out)
            if (e.AircraftTypeId == type && e.Rule == rule)
                return &e;
        return nullptr;
    };
    EXPECT_EQ(find(6, TCurrencyRule::EasaDayNight), nullptr) << "PA28 last flown over a year ago";
    struct Case {
        std::int32_t Type;
        TCurrencyRule Rule;
        std::optional<double> Due;
        S State;
        int TakeOffs, Landings;
        const char* Text;
    };
    const Case cases[] = {
        // Take-offs reach 3 on 10 Feb (2 + 1), landings on 1 Feb (1 + 2): the earlier counts.
        {5, TCurrencyRule::EasaDayNight, Opt(EncodeDate(2025, 2, 1) + 91), S::Valid, 6, 4, ""},
        {5, TCurrencyRule::EasaNight, Opt(EncodeDate(2025, 1, 15) + 91), S::Valid, 1, 1, ""},
        {5, TCurrencyRule::FaaNight, std::nullopt, S::Expired, 1, 1, "C172: FAA 14 CFR 61.57(b) not met"},
        {0, TCurrencyRule::FaaDayNight, Opt(EncodeDate(2025, 2, 25) + 91), S::Valid, 3, 3, ""},
    };
    for (const Case& c : cases) {
        const TReminderEntry* e = find(c.Type, c.Rule);
        ASSERT_NE(e, nullptr) << CurrencyRuleName(c.Rule).toStdString();
        EXPECT_EQ(e->Due, c.Due) << CurrencyRuleName(c.Rule).toStdString();
        EXPECT_EQ(e->State, c.State) << CurrencyRuleName(c.Rule).toStdString();
        EXPECT_EQ(e->TakeOffs, c.TakeOffs);
        EXPECT_EQ(e->Landings, c.Landings);
        EXPECT_EQ(e->Text, c.Text);
    }
    EXPECT_FALSE(find(0, TCurrencyRule::FaaDayNight)->AircraftType.has_value());
    EXPECT_EQ(find(0, TCurrencyRule::FaaDayNight)->Description, "(no aircraft type): FAA 14 CFR 61.57(a)");

    // A type flown only long ago is reported when it is the latest flight.
    TReminderInput old;
    old.AircraftTypes = {{6, "PA28"}};
    old.Flights = {{EncodeDate(2023, 1, 1), 6, 3, 0, 3, 0}};
    const auto stale = ComputeReminders(old, D, CurrencyRulesOf(2));
    ASSERT_EQ(stale.size(), 2u);
    EXPECT_EQ(stale[0].State, S::Expired);
    EXPECT_EQ(stale[0].Text, "PA28: FAA 14 CFR 61.57(a) expired on 2023-04-02");
    EXPECT_EQ(stale[0].TakeOffs, 0);
    EXPECT_TRUE(CurrencyRulesOf(0).empty());

    // Expiring within 28 days of the night rule's due day.
    in.Flights.erase(in.Flights.begin() + 4); // without the flight of 2 March
    const auto soon = ComputeReminders(in, EncodeDate(2025, 3, 20), {TCurrencyRule::EasaNight});
    ASSERT_EQ(soon.size(), 2u); // C172 and the flights without a type
    EXPECT_EQ(soon[1].State, S::Expiring);
    EXPECT_EQ(soon[1].Text, "C172: EASA FCL.060(b)(2) will expire on 2025-04-16");
    EXPECT_EQ(soon[0].Text, "(no aircraft type): EASA FCL.060(b)(2) not met");
}

TEST_F(RemindersTest, ACurrencySilenceHoldsWhileRuleTypeStateAndDueMatch) {
    const double day = EncodeDate(2025, 5, 10);
    const double due = EncodeDate(2025, 5, 31);
    struct Case {
        const char* Name;
        TCurrencySilence Silence;
        double Day;
        bool Silenced;
    };
    const Case cases[] = {
        {"all four match", {TCurrencyRule::EasaDayNight, 5, S::Expiring, due}, day, true},
        {"another rule", {TCurrencyRule::FaaDayNight, 5, S::Expiring, due}, day, false},
        {"another type", {TCurrencyRule::EasaDayNight, 6, S::Expiring, due}, day, false},
        {"now expired", {TCurrencyRule::EasaDayNight, 5, S::Expiring, due}, due, false},
        {"a new landing moved the due date", {TCurrencyRule::EasaDayNight, 5, S::Expiring, due - 1}, day, false},
    };
    for (const Case& c : cases) {
        TReminderInput in = ThreeOnFirstMarch();
        in.Silences = {c.Silence};
        const auto out = ComputeReminders(in, c.Day, {TCurrencyRule::EasaDayNight});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].Silenced, c.Silenced) << c.Name;
    }
}

class RemindersLogTest : public DataModuleTest {
protected:
    void SetUp() override {
        SetLocaleFormat(LocaleFormat{});
        DataModuleTest::SetUp();
        OpenAll();
    }
    std::int32_t AddReminder(const char* description, double expiry, bool stopAbout, bool stopExpired) {
        udb::TUdbTable& t = dm.TableReminders;
        t.Append();
        t.FieldByName("Description").SetAsString(description);
        t.FieldByName("ExpiryDate").SetAsDateTime(expiry);
        t.FieldByName("stopWarningAboutToExpire").SetAsBoolean(stopAbout);
        t.FieldByName("stopWarningHasExpired").SetAsBoolean(stopExpired);
        t.Post();
        return t.FieldByName("Reminder_ID").AsInteger();
    }
    std::pair<bool, bool> Flags(udb::TUdbTable& t) {
        return {t.FieldByName("stopWarningAboutToExpire").AsBoolean(), t.FieldByName("stopWarningHasExpired").AsBoolean()};
    }
};

TEST_F(RemindersLogTest, AChangedExpiryClearsBothStopFlags) {
    AddReminder("Medical", D, true, true);
    udb::TUdbTable& t = dm.TableReminders;
    t.Edit();
    t.FieldByName("Notes").SetAsString("new phone number");
    t.Post();
    EXPECT_EQ(Flags(t), std::make_pair(true, true)) << "other edits keep them";
    t.Edit();
    t.FieldByName("ExpiryDate").SetAsDateTime(D + 365);
    t.Post();
    EXPECT_EQ(Flags(t), std::make_pair(false, false)) << "a renewed medical is watched again";

    udb::TUdbTable& s = dm.TableSimSessions;
    for (const char* column : {"Sim_Session_ExpiryDate", "Sim_Session_Expires"}) {
        s.Append();
        s.FieldByName("Sim_Session_Expires").SetAsBoolean(true);
        s.FieldByName("Sim_Session_ExpiryDate").SetAsDateTime(D);
        s.FieldByName("stopWarningAboutToExpire").SetAsBoolean(true);
        s.FieldByName("stopWarningHasExpired").SetAsBoolean(true);
        s.Post();
        s.Edit();
        if (std::string(column) == "Sim_Session_Expires")
            s.FieldByName(column).SetAsBoolean(false);
        else
            s.FieldByName(column).SetAsDateTime(D + 200);
        s.Post();
        EXPECT_EQ(Flags(s), std::make_pair(false, false)) << column;
    }
}

TEST_F(RemindersLogTest, SilencingReachesTheLogAndIsReadBack) {
    const std::int32_t medical = AddReminder("Medical", D - 1, false, false);
    AddReminder("Passport", D + 5, false, false);
    const std::int32_t aircraft = AddAircraft("G-ABCD", "C152");
    dm.TableFlights.Append();
    dm.TableFlights.FieldByName("Aircraft_ID").SetAsInteger(aircraft);
    dm.TableFlights.FieldByName("HOC_ID").SetAsInteger(1);
    dm.TableFlights.FieldByName("Date_Of_Flight").SetAsDateTime(D - 80);
    dm.TableFlights.FieldByName("DayTakeOffs").SetAsInteger(3);
    dm.TableFlights.FieldByName("DayLandings").SetAsInteger(3);
    dm.TableFlights.Post();

    auto entries = ComputeReminders(ReadReminderInput(dm), D, CurrencyRulesOf(1));
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].Id, medical);
    EXPECT_EQ(entries[0].State, S::Expired);
    EXPECT_EQ(entries[1].State, S::Expiring);
    EXPECT_EQ(entries[2].AircraftType, "C152");
    EXPECT_EQ(entries[2].State, S::Expiring) << "due 11 days from now";
    EXPECT_EQ(entries[3].State, S::Expired) << "no night landing";
    for (const TReminderEntry& e : entries)
        EXPECT_TRUE(SilenceReminder(dm, e)) << e.Description.toStdString();

    entries = ComputeReminders(ReadReminderInput(dm), D, CurrencyRulesOf(1));
    for (const TReminderEntry& e : entries)
        EXPECT_TRUE(e.Silenced) << e.Description.toStdString();
    // On the due day the currency entry turns expired and comes back; the
    // rule never met keeps its silence.
    entries = ComputeReminders(ReadReminderInput(dm), D - 80 + 91, CurrencyRulesOf(1));
    EXPECT_FALSE(entries[2].Silenced);
    EXPECT_EQ(entries[2].State, S::Expired);
    EXPECT_TRUE(entries[3].Silenced) << "still not met";
}

} // namespace

