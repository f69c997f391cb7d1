// skylore-cli reminders, run in-process on a log the data module filled.
#include "CliArgs.h"
#include "DataModuleFixture.h"
#include "RecordsCommands.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sstream>

using namespace skylore;
using namespace skylore::cli;

namespace {

class CliRemindersTest : public test::DataModuleTest {
protected:
    void Fill() {
        OpenAll();
        dm.TableReminders.Append();
        dm.TableReminders.FieldByName("Description").SetAsString("Medical");
        dm.TableReminders.FieldByName("ExpiryDate").SetAsDateTime(EncodeDate(2025, 3, 10));
        dm.TableReminders.FieldByName("ReminderDate").SetAsDateTime(EncodeDate(2025, 2, 1));
        dm.TableReminders.Post();
        dm.TableSimSessions.Append();
        dm.TableSimSessions.FieldByName("Sim_Session_Expires").SetAsBoolean(true);
        dm.TableSimSessions.FieldByName("Sim_Session_ExpiryDate").SetAsDateTime(EncodeDate(2025, 2, 1));
        dm.TableSimSessions.FieldByName("stopWarningHasExpired").SetAsBoolean(true);
        dm.TableSimSessions.Post();
        dm.TableSimSessions.Append();
        dm.TableSimSessions.FieldByName("Sim_Session_Expires").SetAsBoolean(false);
        dm.TableSimSessions.Post();
        const std::int32_t aircraft = AddAircraft("G-ABCD", "C172");
        dm.TableFlights.Append();
        dm.TableFlights.FieldByName("Aircraft_ID").SetAsInteger(aircraft);
        dm.TableFlights.FieldByName("Date_Of_Flight").SetAsDateTime(EncodeDate(2025, 1, 1));
        dm.TableFlights.FieldByName("DayTakeOffs").SetAsInteger(3);
        dm.TableFlights.FieldByName("DayLandings").SetAsInteger(3);
        dm.TableFlights.FieldByName("NightTakeOffs").SetAsInteger(1);
        dm.TableFlights.FieldByName("NightLandings").SetAsInteger(1);
        dm.TableFlights.Post();
        dm.CloseFlightLog();
    }
    std::string Run(const std::vector<std::string>& args) {
        std::ostringstream out;
        EXPECT_EQ(RunReminders(args, out), 0);
        return out.str();
    }
};

TEST_F(CliRemindersTest, ListsEveryEntryAsTextAndJson) {
    Fill();
    const std::string log = test::Local(logPath);
    EXPECT_EQ(Run({log, "--at", "2025-03-01"}), "expiring\t2025-03-10\t-\tMedical\n"
                                                 "expired\t2025-02-01\tsilenced\tSimulator check\n"
                                                 "valid\t2025-04-02\t-\tC172: EASA FCL.060(b)(1)\n"
                                                 "valid\t2025-04-02\t-\tC172: EASA FCL.060(b)(2)\n"
                                                 "valid\t2025-04-02\t-\tC172: FAA 14 CFR 61.57(a)\n"
                                                 "expired\t-\t-\tC172: FAA 14 CFR 61.57(b)\n");

    const QJsonObject root =
        QJsonDocument::fromJson(QByteArray::fromStdString(Run({log, "--at", "2025-03-20", "--json"}))).object();
    EXPECT_EQ(root["at"].toString(), "2025-03-20");
    const QJsonArray list = root["reminders"].toArray();
    ASSERT_EQ(list.size(), 6);
    const QJsonObject medical = list[0].toObject();
    EXPECT_EQ(medical["source"].toString(), "reminder");
    EXPECT_EQ(medical["state"].toString(), "expired");
    EXPECT_EQ(medical["warn_from"].toString(), "2025-02-01");
    EXPECT_EQ(medical["text"].toString(), "Medical expired on 2025-03-10");
    EXPECT_FALSE(medical.contains("rule"));
    const QJsonObject sim = list[1].toObject();
    EXPECT_EQ(sim["description"].toString(), "Simulator check");
    EXPECT_EQ(sim["warn_from"].toString(), "2025-01-05");
    EXPECT_TRUE(sim["silenced"].toBool());
    const QJsonObject easa = list[2].toObject();
    EXPECT_EQ(easa["source"].toString(), "currency");
    EXPECT_TRUE(easa["id"].isNull());
    EXPECT_EQ(easa["rule"].toString(), "EASA FCL.060(b)(1)");
    EXPECT_EQ(easa["aircraft_type"].toString(), "C172");
    EXPECT_EQ(easa["required"].toInt(), 3);
    EXPECT_EQ(easa["take_offs"].toInt(), 4);
    EXPECT_EQ(easa["landings"].toInt(), 4);
    EXPECT_EQ(easa["state"].toString(), "expiring");
    EXPECT_EQ(easa["warn_from"].toString(), "2025-03-06");
    EXPECT_EQ(easa["text"].toString(), "C172: EASA FCL.060(b)(1) will expire on 2025-04-02");
    const QJsonObject faaNight = list[5].toObject();
    EXPECT_TRUE(faaNight["due"].isNull());
    EXPECT_TRUE(faaNight["warn_from"].isNull());
    EXPECT_EQ(faaNight["text"].toString(), "C172: FAA 14 CFR 61.57(b) not met");
}

TEST_F(CliRemindersTest, RefusesBadArgumentsAndMissingLogs) {
    Fill();
    const std::string log = test::Local(logPath);
    std::ostringstream out;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{log, "--at", "2025-02-30"}, {log, "--at", "tomorrow"}, {}, {log, "--what"}})
        EXPECT_THROW(RunReminders(args, out), UsageError);
    try {
        RunReminders({test::Local(dir.filePath("missing.udb"))}, out);
        ADD_FAILURE() << "a missing log is refused";
    } catch (const UsageError&) {
        ADD_FAILURE() << "not a usage error";
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(out.str().empty());
}

class CliSimsTest : public test::DataModuleTest {};

TEST_F(CliSimsTest, ListsBothKindsInTheGridsOrder) {
    OpenAll();
    const std::int32_t p1 = AddPilot("Able, Ann");
    const std::int32_t trainer = AddPilot("Baker, Bob");
    dm.TableSimulators.Append();
    dm.TableSimulators.FieldByName("Simulator_Code").SetAsString("A320-FFS");
    dm.TableSimulators.FieldByName("Location").SetAsString("Toulouse");
    dm.TableSimulators.Post();
    const std::int32_t sim = dm.TableSimulators.FieldByName("Simulator_ID").AsInteger();
    dm.TableSimSessionTypes.Append();
    dm.TableSimSessionTypes.FieldByName("Session_Type").SetAsString("OPC");
    dm.TableSimSessionTypes.Post();
    const std::int32_t opc = dm.TableSimSessionTypes.FieldByName("ID").AsInteger();
    struct Session {
        double Date;
        double Start;
        bool Expires;
    };
    const Session sessions[] = {{EncodeDate(2025, 3, 1), 14.0 / 24, true},
                                {EncodeDate(2025, 3, 1), 8.5 / 24, false},
                                {0, 9.0 / 24, true}};
    for (const Session& k : sessions) {
        udb::TUdbTable& t = dm.TableSimSessions;
        t.Append();
        if (k.Date != 0)
            t.FieldByName("Sim_Session_Date").SetAsDateTime(k.Date);
        t.FieldByName("Time_in").SetAsDateTime(k.Start);
        t.FieldByName("Time_Out").SetAsDateTime(k.Start + 4.0 / 24);
        t.FieldByName("Sim_Session_Duration").SetAsFloat(4.0);
        t.FieldByName("Sim_Session_Duration_HM").SetAsDateTime(4.0 / 24);
        t.FieldByName("Sim_Session_Simulator_ID").SetAsInteger(sim);
        t.FieldByName("Session_Type").SetAsInteger(opc);
        t.FieldByName("Sim_Session_Expires").SetAsBoolean(k.Expires);
        t.FieldByName("Sim_Session_ExpiryDate").SetAsDateTime(EncodeDate(2026, 3, 31));
        t.FieldByName("P1_ID").SetAsInteger(p1);
        t.FieldByName("TRAINER_ID").SetAsInteger(trainer);
        t.FieldByName("P2_ID").SetAsInteger(9999); // unknown
        t.Post();
    }
    dm.TableSimSessionsTrainer.Append();
    dm.TableSimSessionsTrainer.FieldByName("Date").SetAsDateTime(EncodeDate(2025, 4, 2));
    dm.TableSimSessionsTrainer.FieldByName("Simulator_ID").SetAsInteger(sim);
    dm.TableSimSessionsTrainer.FieldByName("P1_ID").SetAsInteger(p1);
    dm.TableSimSessionsTrainer.FieldByName("P1_Session_Type").SetAsInteger(opc);
    dm.TableSimSessionsTrainer.FieldByName("P1_Pass").SetAsBoolean(true);
    dm.TableSimSessionsTrainer.FieldByName("Location").SetAsString("Toulouse");
    dm.TableSimSessionsTrainer.Post();
    dm.CloseFlightLog();

    std::ostringstream out;
    ASSERT_EQ(RunSims({test::Local(logPath), "--json"}, out), 0);
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(out.str())).object();
    const QJsonArray trainee = root["trainee"].toArray();
    ASSERT_EQ(trainee.size(), 3);
    EXPECT_TRUE(trainee[0].toObject()["date"].isNull()) << "no date first";
    EXPECT_EQ(trainee[1].toObject()["start"].toString(), "08:30");
    EXPECT_EQ(trainee[1].toObject()["finish"].toString(), "12:30");
    const QJsonObject last = trainee[2].toObject();
    EXPECT_EQ(last["date"].toString(), "2025-03-01");
    EXPECT_EQ(last["start"].toString(), "14:00");
    EXPECT_DOUBLE_EQ(last["duration"].toDouble(), 4.0);
    EXPECT_EQ(last["duration_hm"].toString(), "04:00");
    EXPECT_EQ(last["simulator"].toString(), "A320-FFS");
    EXPECT_EQ(last["session_type"].toString(), "OPC");
    EXPECT_TRUE(last["expires"].toBool());
    EXPECT_EQ(last["expiry_date"].toString(), "2026-03-31");
    EXPECT_TRUE(trainee[1].toObject()["expiry_date"].isNull()) << "only while it expires";
    EXPECT_EQ(last["p1"].toString(), "Able, Ann");
    EXPECT_TRUE(last["p2"].isNull()) << "an unknown pilot";
    EXPECT_EQ(last["trainer"].toString(), "Baker, Bob");
    EXPECT_TRUE(last["remarks"].isNull());
    const QJsonArray trainerList = root["trainer"].toArray();
    ASSERT_EQ(trainerList.size(), 1);
    const QJsonObject t = trainerList[0].toObject();
    EXPECT_EQ(t["location"].toString(), "Toulouse");
    EXPECT_EQ(t["p1"].toObject()["name"].toString(), "Able, Ann");
    EXPECT_EQ(t["p1"].toObject()["session_type"].toString(), "OPC");
    EXPECT_TRUE(t["p1"].toObject()["pass"].toBool());
    EXPECT_FALSE(t["p1"].toObject()["licence_signed"].toBool());
    EXPECT_TRUE(t["p2"].toObject()["name"].isNull());
    EXPECT_FALSE(t["p2"].toObject()["pass"].toBool());

    std::ostringstream text;
    ASSERT_EQ(RunSims({test::Local(logPath)}, text), 0);
    EXPECT_NE(text.str().find("1\t2025-03-01\t14:00\t18:00\t04:00\tA320-FFS\tOPC\t2026-03-31\tAble, Ann\t-\tBaker, Bob\n"),
              std::string::npos)
        << text.str();
    EXPECT_THROW(RunSims({}, text), UsageError);
}

} // namespace
