// The error table, the message formats, and the engine log.
#include "UdbTestSupport.h"
#include "udbErrors.h"
#include "udbLogger.h"

#include <gtest/gtest.h>

using namespace udb;

namespace {

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        TDBLogger::Instance().Clear();
        TDBLogger::Instance().SetMaxLines(TDBLogger::kDefaultMaxLines);
        TDBLogger::Instance().SetClock([] { return std::string("2024-05-01 10:00:00"); });
    }
    void TearDown() override {
        TDBLogger::Instance().SetClock(CurrentDateTimeText);
        TDBLogger::Instance().SetMaxLines(TDBLogger::kDefaultMaxLines);
        TDBLogger::Instance().Clear();
    }
};

} // namespace

TEST(ErrorTable, KnownCodesHaveTheirTexts) {
    struct {
        int code;
        const char* text;
    } cases[] = {
        {8449, "Cannot open the requested file"},
        {8451, "Data structure corruption"},
        {8581, "There was an unexpected internal error in the database engine"},
        {8961, "Corrupt Header"},
        {9486, "Too many clients"},
        {9645, "SQL Error"},
        {10249, "The requested lock could not be obtained. The request timed out"},
        {12041, "Higher database level required"},
        {13060, "Table already exists"},
        {13062, "Update operation aborted"},
        {65535, "Error code unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorText(c.code), c.text) << c.code;
}

TEST(ErrorTable, UnknownCodesAnswerErrorCodeUnknown) {
    for (int code : {0, 1, 8452, 9999, 13061, 65534, -5}) {
        EXPECT_FALSE(ErrorTableHasCode(code)) << code;
        EXPECT_EQ(ErrorText(code), "Error code unknown") << code;
    }
}

TEST(ErrorTable, MessageFormatsWithAndWithoutCustomMessage) {
    EXPECT_EQ(FormatErrorMessage(8961, ""),
              "The Quillon database engine raised an error\r\n (error code #8961). Corrupt Header");
    EXPECT_EQ(FormatErrorMessage(11043, "/tmp/log.udb"),
              "The Quillon database engine raised an error\r\n The file already exists (error code #11043) - "
              "/tmp/log.udb");
}

TEST_F(LoggerTest, RaiseWritesOneLogLineBeforeThrowing) {
    try {
        RaiseUdbError(8581, "TDiskMgr", "TDiskMgr.Open", "PageSize is 0");
        FAIL() << "no exception";
    } catch (const EUdbDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), 8581);
        EXPECT_EQ(e.Caller(), "TDiskMgr");
        EXPECT_EQ(e.Context(), "TDiskMgr.Open");
        EXPECT_EQ(e.CustomMessage(), "PageSize is 0");
    }
    auto lines = TDBLogger::Instance().Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "2024-05-01 10:00:00;                  TDiskMgr.Open : Exception:  Caller             "
              "TDiskMgr ErrCode  8581 [ErrContext There was an unexpected internal error in the "
              "database engine]. CustomMsg PageSize is 0");
}

TEST_F(LoggerTest, MaxLinesKeepsAtMostOneMoreLine) {
    auto& log = TDBLogger::Instance();
    for (int i = 1; i <= 501; ++i)
        log.AddLine("n", "line " + std::to_string(i));
    EXPECT_EQ(log.Lines().size(), 501u);
    log.AddLine("n", "line 502");
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 501u);
    EXPECT_NE(lines.front().find("line 2"), std::string::npos);
    EXPECT_NE(lines.back().find("line 502"), std::string::npos);
}

TEST_F(LoggerTest, LoweringMaxLinesDropsOldestUntilOneLessRemains) {
    auto& log = TDBLogger::Instance();
    for (int i = 1; i <= 10; ++i)
        log.AddLine("n", "line " + std::to_string(i));
    log.SetMaxLines(4);
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines.front().find("line 8"), std::string::npos);
    log.SetMaxLines(0); // no limit
    for (int i = 0; i < 600; ++i)
        log.AddLine("n", "x");
    EXPECT_EQ(log.Lines().size(), 603u);
}

TEST_F(LoggerTest, CountersAddUpAndTreatGarbageAsZero) {
    auto& log = TDBLogger::Instance();
    log.AddToCounter("rows", 5);
    log.AddToCounter("rows", -2);
    EXPECT_EQ(log.Counter("rows"), 3);
    EXPECT_EQ(log.Counter("missing"), 0);
}

TEST_F(LoggerTest, SaveWritesLinesAndLogsItsOwnFailure) {
    udbtest::TTempDir dir;
    auto& log = TDBLogger::Instance();
    log.AddLine("A", "first");
    log.AddRawLine("raw line");
    log.Save(dir.File("dblog.txt"));
    auto bytes = udbtest::ReadAll(dir.File("dblog.txt"));
    std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text, "2024-05-01 10:00:00;                              A : first\nraw line\n");

    std::string bad = dir.File("no-such-folder/dblog.txt");
    log.Save(bad);
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines.back().find("Logger : Unable to save log file to: " + bad + ". Exception: "),
              std::string::npos);
}
