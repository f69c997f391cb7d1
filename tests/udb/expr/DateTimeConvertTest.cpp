// Dates and times read from text in the order of the short date format,
// with the year-month-day fallback, and the errors of values that cannot be read.
#include "DbConvert.h"
#include "udbDateTimeConvert.h"
#include "udbErrors.h"

#include <cmath>
#include <gtest/gtest.h>

namespace udb {
namespace {

// Year 0 marks a text that TryTextToDate must refuse; Month and Day are then unused.
struct TDateCase {
    const char* Format; // short date format
    const char* Text;
    int Year, Month, Day; // 0 when the text must be refused
};

// The format's order decides ambiguous text: "04/05/2005" is 5 April under mm/dd/yyyy and 4 May
// under dd/mm/yyyy. Year-first text reads under every format. Two-digit years give 1999 for 99 and
// 2049 for 49, month names are accepted, and surrounding blanks are ignored.
TEST(DateTimeConvertTest, ReadsDatesInTheFormatsOrderThenYearMonthDay) {
    const TDateCase cases[] = {{"dd/mm/yyyy", "31/03/2005", 2005, 3, 31},
                               {"dd/mm/yyyy", "2005-03-31", 2005, 3, 31},
                               {"mm/dd/yyyy", "03/31/2005", 2005, 3, 31},
                               {"mm/dd/yyyy", "2005-03-31", 2005, 3, 31},
                               {"yyyy-mm-dd", "2005-03-31", 2005, 3, 31},
                               {"mm/dd/yyyy", "04/05/2005", 2005, 4, 5},
                               {"dd/mm/yyyy", "04/05/2005", 2005, 5, 4},
                               {"dd.mm.yyyy", "1.2.99", 1999, 2, 1},
                               {"dd/mm/yyyy", "1-2-49", 2049, 2, 1},
                               {"dd/mm/yyyy", "31-mar-2005", 2005, 3, 31},
                               {"dd/mm/yyyy", "2005-Mar-31", 2005, 3, 31},
                               {"dd/mm/yyyy", " 29/02/2004 ", 2004, 2, 29},
                               {"dd/mm/yyyy", "31.02.2005", 0, 0, 0},
                               {"dd/mm/yyyy", "29/02/2005", 0, 0, 0},
                               {"dd/mm/yyyy", "2005-03", 0, 0, 0},
                               {"dd/mm/yyyy", "31/03/2005x", 0, 0, 0},
                               {"dd/mm/yyyy", "", 0, 0, 0},
                               {"dd/mm/yyyy", "a/b/c", 0, 0, 0},
                               {"dd/mm/yyyy", "99999999/1/1", 0, 0, 0}};
    for (const auto& c : cases) {
        // Fresh settings for each case, so only the short date format differs.
        TFormatSettings fs;
        fs.ShortDateFormat = c.Format;
        auto v = TryTextToDate(c.Text, fs);
        if (c.Year == 0) {
            EXPECT_FALSE(v) << c.Format << " " << c.Text;
        } else {
            // ASSERT stops the test before the empty optional is dereferenced.
            ASSERT_TRUE(v) << c.Format << " " << c.Text;
            EXPECT_EQ(*v, EncodeDate(c.Year, c.Month, c.Day)) << c.Format << " " << c.Text;
        }
    }
}

// Expected values are seconds after midnight: "1:30 PM" is 13 * 3600 + 30 * 60 = 48600, "12:15 AM"
// is 900, and a lone "7" is hours, giving 25200.
TEST(DateTimeConvertTest, ReadsTimesWithAmPmAnywhere) {
    struct {
        const char* Text;
        double Seconds; // < 0 when refused
    } cases[] = {{"13:30", 48600},    {"1:30 PM", 48600}, {"PM 1:30", 48600},  {"12:15 AM", 900},
                 {"12:15 pm", 44100}, {"0:0:1.500", 1.5}, {"23:59:59", 86399}, {"7", 25200},
                 {"24:00", -1},       {"12:60", -1},      {"13:00 PM", -1},    {"", -1},
                 {"1:2:3:4:5", -1},   {"ab", -1},         {"1h30", -1},        {"nachm. 1:30", 48600}};
    TFormatSettings fs;
    // After replacing the PM string, "nachm. 1:30" reads as afternoon, and the cases still expect
    // "PM" and "pm" to be read.
    fs.TimePMString = "nachm.";
    for (const auto& c : cases) {
        auto v = TryTextToTime(c.Text, fs);
        if (c.Seconds < 0) {
            EXPECT_FALSE(v) << c.Text;
        } else {
            ASSERT_TRUE(v) << c.Text;
            // Times are fractions of a day, so multiplying by 86400 gives seconds.
            EXPECT_NEAR(*v * 86400.0, c.Seconds, 1e-6) << c.Text;
        }
    }
    // "1.5" seconds reads 5 milliseconds (the numbers are hours, minutes, seconds, milliseconds).
    ASSERT_TRUE(TryTextToTime("0:0:1.5", fs));
    EXPECT_NEAR(*TryTextToTime("0:0:1.5", fs) * 86400.0, 1.005, 1e-6);
}

TEST(DateTimeConvertTest, FieldTypeDecidesAndFailuresCarryTheirCodes) {
    TFormatSettings fs;
    // A blank or a 'T' may separate the date and the time; 06:00 is a quarter of a day.
    EXPECT_EQ(TextToDateTimeValue("2005-03-31 06:00", ftDateTime, fs), EncodeDate(2005, 3, 31) + 0.25);
    EXPECT_EQ(TextToDateTimeValue("2005-03-31T06:00", ftDateTime, fs), EncodeDate(2005, 3, 31) + 0.25);
    EXPECT_EQ(TextToDateTimeValue("06:00", ftTime, fs), 0.25);
    // For ftDate a time part is refused too. Date failures carry code 10059 with the date format,
    // time failures 10058 with the time format, and both quote the value.
    struct {
        const char* Text;
        TFieldType Type;
        int Code;
        const char* Message;
    } failures[] = {
        {"31.02.2005", ftDate, 10059, "Value 31.02.2005 was not of the expected format yyyy-mmm-dd"},
        {"2005-03-31 06:00", ftDate, 10059,
         "Value 2005-03-31 06:00 was not of the expected format yyyy-mmm-dd"},
        {"2005-03-31 25:00", ftDateTime, 10058,
         "Value 2005-03-31 25:00 was not of the expected format hh:nn:ss"},
        {"25:00", ftTime, 10058, "Value 25:00 was not of the expected format hh:nn:ss"}};
    for (const auto& f : failures) {
        try {
            TextToDateTimeValue(f.Text, f.Type, fs);
            // Reached only when nothing was thrown; ADD_FAILURE lets the loop go on to the next
            // case.
            ADD_FAILURE() << f.Text;
        } catch (const EUdbDatabaseError& e) {
            EXPECT_EQ(e.ErrorCode(), f.Code) << f.Text;
            EXPECT_EQ(e.CustomMessage(), f.Message) << f.Text;
        }
    }
}

} // namespace
} // namespace udb
