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

} // namespace
