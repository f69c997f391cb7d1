#include "CalcCommand.h"
#include "CliArgs.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

using skylore::cli::RunCalc;
using skylore::cli::UsageError;

namespace {

std::string Calc(std::vector<std::string> args) {
    std::ostringstream out;
    EXPECT_EQ(RunCalc(args, out), 0);
    return out.str();
}

std::vector<std::string> Base() {
    return {"--date", "2024-01-10", "--off", "23:30", "--on", "00:45", "--dep", "51.4706,-0.4619",
            "--dest", "52.3086,4.7639"};
}

} // namespace

TEST(CliCalc, PrintsEveryKeyInOrder) {
    const std::string json = Calc(Base());
    const char* keys[] = {"Duration", "DurationHM", "Day", "DayHM", "Night", "NightHM", "CorrectedDuration",
                          "CorrectedDurationHM", "CorrectedDay", "CorrectedDayHM", "CorrectedNight",
                          "CorrectedNightHM", "SunrisePos1", "SunsetPos1", "SunrisePos2", "SunsetPos2",
                          "NeverRisesPos1", "NeverSetsPos1", "NeverRisesPos2", "NeverSetsPos2", "CanCalcDayNight"};
    std::size_t at = 0;
    for (const char* key : keys) {
        const auto found = json.find(std::string("\"") + key + "\": ", at);
        ASSERT_NE(found, std::string::npos) << key;
        at = found + 1;
    }
    EXPECT_EQ(json.front(), '{');
    EXPECT_EQ(json.substr(json.size() - 2), "}\n");
    EXPECT_NE(json.find("\"Duration\": 1.3,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"DurationHM\": \"01:15\""), std::string::npos);
    EXPECT_NE(json.find("\"Night\": 1.3,"), std::string::npos);
    EXPECT_NE(json.find("\"CanCalcDayNight\": true"), std::string::npos);
    EXPECT_TRUE(std::regex_search(json, std::regex(R"("SunrisePos1": "2024-01-10T08:0\d:\d\d")"))) << json;
}

TEST(CliCalc, OptionsReachTheCalculator) {
    auto args = Base();
    for (const char* a : {"--digits", "2", "--minutes-to-subtract", "15", "--factor", "0.5"})
        args.push_back(a);
    const std::string json = Calc(args);
    EXPECT_NE(json.find("\"Duration\": 1.25,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"CorrectedDuration\": 0.5,"), std::string::npos) << json; // (75 - 15) min x 0.5
    EXPECT_NE(json.find("\"CorrectedDurationHM\": \"00:30\""), std::string::npos) << json;
}

TEST(CliCalc, PolarNightGivesNullEventsAndSouthernPositionsParse) {
    const std::string json = Calc({"--date", "2024-12-21", "--off", "10:00", "--on", "11:00", "--dep",
                                   "69.68,18.92", "--dest=-33.95,151.18"});
    EXPECT_NE(json.find("\"SunrisePos1\": null"), std::string::npos) << json;
    EXPECT_NE(json.find("\"NeverRisesPos1\": true"), std::string::npos) << json;
    EXPECT_NE(json.find("\"NeverRisesPos2\": false"), std::string::npos) << json;
}

TEST(CliCalc, BadInputIsAUsageError) {
    const std::vector<std::pair<std::string, std::string>> replacements = {
        {"--date", "2024-02-30"}, {"--date", "10/01/2024"}, {"--off", "24:00"}, {"--on", "7"},
        {"--dep", "91,0"},        {"--dest", "10,181"},     {"--dep", "51.5"},  {"--dest", "a,b"},
    };
    for (const auto& [flag, value] : replacements) {
        auto args = Base();
        for (std::size_t i = 0; i < args.size(); ++i)
            if (args[i] == flag)
                args[i + 1] = value;
        std::ostringstream out;
        EXPECT_THROW(RunCalc(args, out), UsageError) << flag << " " << value;
        EXPECT_TRUE(out.str().empty());
    }
    std::ostringstream out;
    auto missing = Base();
    missing.resize(8); // no --dest
    EXPECT_THROW(RunCalc(missing, out), UsageError);
    auto unknown = Base();
    unknown.push_back("--colour");
    unknown.push_back("red");
    EXPECT_THROW(RunCalc(unknown, out), UsageError);
    auto badNumber = Base();
    badNumber.push_back("--digits");
    badNumber.push_back("1.5");
    EXPECT_THROW(RunCalc(badNumber, out), UsageError);
}

TEST(CliCalc, CivilTwilightReplacesTheOffsets) {
    // Washington DC at the 2002 equinox: civil twilight ends at 23:46 UTC.
    std::vector<std::string> args = {"--date", "2002-03-20", "--off", "23:30", "--on", "00:10", "--dep", "38.9,-77.0",
                                      "--dest", "38.9,-77.0"};
    const std::string offset = Calc(args);
    EXPECT_NE(offset.find("\"DayHM\": \"00:19\""), std::string::npos) << offset;
    args.push_back("--night");
    args.push_back("civil");
    const std::string civil = Calc(args);
    EXPECT_NE(civil.find("\"DayHM\": \"00:16\""), std::string::npos) << civil;
    EXPECT_TRUE(std::regex_search(civil, std::regex(R"("SunsetPos1": "2002-03-20T23:46:\d\d")"))) << civil;
    EXPECT_TRUE(std::regex_search(civil, std::regex(R"("SunrisePos1": "2002-03-20T10:45:\d\d")"))) << civil;
    // The twilight cases: Longyearbyen in December never sees it begin.
    const std::string polar = Calc({"--date", "2024-12-21", "--off", "10:00", "--on", "11:00", "--dep",
                                    "78.25,15.47", "--dest", "78.25,15.47", "--night", "civil"});
    EXPECT_NE(polar.find("\"NeverRisesPos1\": true"), std::string::npos) << polar;
    EXPECT_NE(polar.find("\"DayHM\": \"00:00\""), std::string::npos) << polar;

    for (const char* refused : {"--before-sunrise", "--after-sunset"}) {
        auto withOffset = args;
        withOffset.push_back(refused);
        withOffset.push_back("30");
        std::ostringstream out;
        EXPECT_THROW(RunCalc(withOffset, out), UsageError) << refused;
    }
    auto unknown = args;
    unknown.back() = "nautical";
    std::ostringstream out;
    EXPECT_THROW(RunCalc(unknown, out), UsageError);
}
