// skylore-cli aircraft and pilots, run in-process on a log the data module
// filled.
#include "CliArgs.h"
#include "DataModuleFixture.h"
#include "LogCommands.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace skylore;
using namespace skylore::cli;

namespace {

class CliListTest : public test::DataModuleTest {
protected:
    // Three aircraft and three pilots whose index order differs from the
    // order of their bytes, one of each hidden.
    void Fill() {
        OpenAll();
        AddAircraft("G-ZZZZ", "C172");
        AddAircraft("d-eabc", "PA34");
        dm.TableAircraftTypes.Edit();
        dm.TableAircraftTypes.FieldByName("Aircraft_Category_ID").SetAsInteger(2); // MEP
        dm.TableAircraftTypes.Post();
        AddAircraft("G-ABCD", "A320");
        dm.TableAircraft.Edit();
        dm.TableAircraft.FieldByName("Visible").SetAsBoolean(false);
        dm.TableAircraft.Post();

        AddPilot("M\xFCller, Zo\xEB");
        dm.TablePilots.Edit();
        dm.TablePilots.FieldByName("P1").SetAsBoolean(true);
        dm.TablePilots.Post();
        AddPilot("Adams, Ann");
        dm.TablePilots.Edit();
        dm.TablePilots.FieldByName("P2").SetAsBoolean(true);
        dm.TablePilots.FieldByName("Visible").SetAsBoolean(false);
        dm.TablePilots.Post();
        AddPilot("\xC4rnold\tTab");
        dm.CloseFlightLog();
    }

    std::string Run(int (*command)(const std::vector<std::string>&, std::ostream&),
                    const std::vector<std::string>& args) {
        std::ostringstream out;
        EXPECT_EQ(command(args, out), 0);
        return out.str();
    }
};

} // namespace

TEST_F(CliListTest, ListsAircraftAndPilotsInIndexOrderAsTextOrJson) {
    Fill();
    const std::string log = test::Local(logPath);
    struct Case {
        int (*command)(const std::vector<std::string>&, std::ostream&);
        bool json;
        const char* expected; // UTF-8
    };
    const Case cases[] = {
        {RunAircraft, false,
         "registration\ttype\tcategory\tvisible\n"
         "d-eabc\tPA34\tMEP\tyes\n"
         "G-ABCD\tA320\tSEP\tno\n"
         "G-ZZZZ\tC172\tSEP\tyes\n"},
        {RunAircraft, true,
         "[{\"category\":\"MEP\",\"registration\":\"d-eabc\",\"type\":\"PA34\",\"visible\":true},"
         "{\"category\":\"SEP\",\"registration\":\"G-ABCD\",\"type\":\"A320\",\"visible\":false},"
         "{\"category\":\"SEP\",\"registration\":\"G-ZZZZ\",\"type\":\"C172\",\"visible\":true}]\n"},
        {RunPilots, false,
         "name\tp1\tp2\tvisible\n"
         "Adams, Ann\tno\tyes\tno\n"
         "Ärnold Tab\tno\tno\tyes\n"
         "Müller, Zoë\tyes\tno\tyes\n"},
        {RunPilots, true,
         "[{\"name\":\"Adams, Ann\",\"p1\":false,\"p2\":true,\"visible\":false},"
         "{\"name\":\"Ärnold\\tTab\",\"p1\":false,\"p2\":false,\"visible\":true},"
         "{\"name\":\"Müller, Zoë\",\"p1\":true,\"p2\":false,\"visible\":true}]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        std::vector<std::string> args{log};
        if (c.json)
            args.insert(args.begin(), "--json");
        EXPECT_EQ(Run(c.command, args), c.expected);
    }
}

TEST_F(CliListTest, AnEmptyListIsTheHeaderOrAnEmptyArray) {
    const std::string log = test::Local(logPath);
    EXPECT_EQ(Run(RunAircraft, {log}), "registration\ttype\tcategory\tvisible\n");
    EXPECT_EQ(Run(RunPilots, {log, "--json"}), "[]\n");
}

TEST_F(CliListTest, ErrorsAreOneLineExceptions) {
    OpenAll();
    ASSERT_TRUE(dm.SetSystemString(kSysPassword, QStringLiteral("check-value")));
    ASSERT_TRUE(dm.SetSystemString(kSysPasswordBackup, QStringLiteral("check-value")));
    dm.CloseFlightLog();
    const std::string log = test::Local(logPath);
    const std::string wrong = test::Local(dir.filePath(QStringLiteral("wrong.txt")));
    {
        QFile f(dir.filePath(QStringLiteral("wrong.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not it\r\n");
    }
    const std::string missing = test::Local(dir.filePath(QStringLiteral("none.udb")));
    const std::string airports = test::Local(dir.filePath(QStringLiteral("LOCATIONS.UDB")));
    struct Case {
        int (*command)(const std::vector<std::string>&, std::ostream&);
        std::vector<std::string> args;
        bool usage;
        const char* text;
    };
    const std::vector<Case> cases = {
        {RunAircraft, {log, "--password-file", wrong}, false, "The password you entered is incorrect."},
        {RunPilots, {"--json", log, "--password-file", wrong}, false, "The password you entered is incorrect."},
        {RunAircraft, {missing}, false, "does not exist"},
        {RunPilots, {airports}, false, "There is something wrong with the file"},
        {RunAircraft, {}, true, "expected one argument"},
        {RunPilots, {log, log}, true, "expected one argument"},
        {RunPilots, {"--json=yes", log}, true, "takes no value"},
        {RunAircraft, {"--password", "x", log}, true, "unknown option --password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::ostringstream out;
        try {
            c.command(c.args, out);
            ADD_FAILURE() << "no error";
        } catch (const UsageError& e) {
            EXPECT_TRUE(c.usage);
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
        } catch (const std::exception& e) {
            EXPECT_FALSE(c.usage);
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
        }
        EXPECT_EQ(out.str(), "");
    }
}
