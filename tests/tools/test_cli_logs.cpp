// skylore-cli new-log, info, airport and distance, run in-process.
#include "CliArgs.h"
#include "LocationsFile.h"
#include "LogCommands.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <numbers>
#include <sstream>

using namespace skylore;
using namespace skylore::cli;

namespace {

std::string Local(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

class CliLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        log = Local(dir.filePath(QStringLiteral("log.udb")));
        airports = Local(dir.filePath(QStringLiteral("airports.udb")));
        const double k = std::numbers::pi / 180;
        locations::WriteLocationsFile(
            airports, {{"EGLL", "LHR", "London Heathrow Airport", "GB", 51.4706 * k, -0.461941 * k},
                       {"", "", "Nowhere Strip", "", std::nullopt, std::nullopt},
                       // 100 km apart on a meridian.
                       {"AAAA", "AAA", "Alpha Field", "", 0.0, 0.1},
                       {"BBBB", "BBB", "Bravo Field", "", 100.0 / 6371.0, 0.1},
                       {"CCCC", "CCC", "Charlie Field", "", 1.0, std::nullopt}});
    }

    std::string Run(int (*command)(const std::vector<std::string>&, std::ostream&),
                    const std::vector<std::string>& args) {
        std::ostringstream out;
        EXPECT_EQ(command(args, out), 0);
        return out.str();
    }

    QTemporaryDir dir;
    std::string log, airports;
};

} // namespace

TEST_F(CliLogTest, NewLogCreatesOnceAndInfoDescribesIt) {
    EXPECT_NE(Run(RunNewLog, {log}).find("schema version 21"), std::string::npos);
    std::ostringstream ignored;
    EXPECT_THROW(RunNewLog({log}, ignored), std::runtime_error) << "never overwrites";

    const std::string info = Run(RunInfo, {log});
    EXPECT_NE(info.find("schema version: 21\n"), std::string::npos) << info;
    EXPECT_NE(info.find("password: no\n"), std::string::npos);
    EXPECT_NE(info.find("tables: 27\n"), std::string::npos);
    EXPECT_NE(info.find("  Approach_Types              27\n"), std::string::npos) << info;
    EXPECT_NE(info.find("  Flights                     0\n"), std::string::npos) << info;
}

TEST_F(CliLogTest, AirportLooksUpByCodeOrNameAndPrintsDegrees) {
    struct Case {
        const char* query;
        const char* expected;
    };
    const Case cases[] = {
        {"lhr", "ICAO: EGLL\nIATA: LHR\nname: London Heathrow Airport\ncountry: GB\nlatitude: 51.470600\n"
                "longitude: -0.461941\n"},
        {"EGLL", "ICAO: EGLL\n"},
        {" london h ", "ICAO: EGLL\n"},
        {"Nowhere",
         "ICAO: \nIATA: \nname: Nowhere Strip\ncountry: \nlatitude: unknown\nlongitude: unknown\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const std::string out = Run(RunAirport, {"--locations", airports, c.query});
        EXPECT_EQ(out.substr(0, std::string(c.expected).size()), c.expected) << out;
    }
}

TEST_F(CliLogTest, DistanceOfTwoAirportsLookedUpAsAirportDoes) {
    struct Case {
        std::vector<std::string> airports;
        const char* expected;
    };
    const Case cases[] = {
        {{"AAA", "BBBB"}, "km: 100.0\nnm: 54\n"},
        {{"bravo", "alpha field"}, "km: 100.0\nnm: 54\n"},
        {{"AAAA", "Alpha"}, "km: 0.0\nnm: 0\n"},
        {{"lhr", "AAA"}, "km: 5752.8\nnm: 3106\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.airports[0] + " " + c.airports[1]);
        EXPECT_EQ(Run(RunDistance, {"--locations", airports, c.airports[0], c.airports[1]}), c.expected);
    }
}

TEST_F(CliLogTest, ErrorsAreOneLineExceptions) {
    std::ostringstream out;
    const std::string missing = Local(dir.filePath(QStringLiteral("none.udb")));
    struct Case {
        int (*command)(const std::vector<std::string>&, std::ostream&);
        std::vector<std::string> args;
        bool usage;
        const char* text;
    };
    const std::vector<Case> cases = {
        {RunInfo, {missing}, false, "does not exist"},
        {RunInfo, {}, true, "expected one argument"},
        {RunNewLog, {Local(dir.filePath(QStringLiteral("no/such/dir/log.udb")))}, false, "does not exist"},
        {RunAirport, {"--locations", airports, "ZZZ"}, false, "no airport found"},
        {RunAirport, {"--locations", missing, "LHR"}, false, "Cannot find the location database"},
        {RunAirport, {"--locations", log, "LHR"}, false, "Cannot"},
        {RunAirport, {"--bogus", "x", "LHR"}, true, "unknown option"},
        {RunDistance, {"--locations", airports, "AAA", "QQQ"}, false, "no airport found for \"QQQ\""},
        {RunDistance, {"--locations", airports, "Zulu", "AAA"}, false, "no airport found for \"Zulu\""},
        {RunDistance,
         {"--locations", airports, "AAA", "Nowhere"},
         false,
         "the airport found for \"Nowhere\" (Nowhere Strip) has no position"},
        {RunDistance,
         {"--locations", airports, "CCC", "AAA"},
         false,
         "\"CCC\" (Charlie Field) has no position"},
        {RunDistance, {"--locations", missing, "AAA", "BBB"}, false, "Cannot find the location database"},
        {RunDistance, {"--locations", airports, "AAA"}, true, "expected two arguments"},
        {RunDistance, {"--locations", airports, "AAA", "BBB", "CCC"}, true, "expected two arguments"},
    };
    RunNewLog({log}, out);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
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
    }
}
