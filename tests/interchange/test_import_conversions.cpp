// The import's conversions: dates in the six formats, durations, yes/no,
// block times and the capacity deduction.
#include "ImportConversions.h"
#include "LocaleFormat.h"
#include "TimeHelpers.h"

#include <gtest/gtest.h>

using namespace skylore;

namespace {

struct TDateCase {
    const char* Text;
    TDateFormat Format;
    int Year, Month, Day; // 0: not converted
};

TEST(ImportConversions, Dates) {
    const TDateCase cases[] = {
        {"05/06/07", TDateFormat::MmDdYy, 2007, 5, 6},
        {"05/06/07", TDateFormat::YyMmDd, 2005, 6, 7},
        {"5-6-29", TDateFormat::DdMmYy, 2029, 6, 5},
        {"5-6-30", TDateFormat::DdMmYy, 1930, 6, 5},
        {"2019-12-31", TDateFormat::YyyyMmDd, 2019, 12, 31},
        {"2019-12-31", TDateFormat::YyMmDd, 2019, 12, 31},
        {"31/12-2019", TDateFormat::DdMmYyyy, 2019, 12, 31},
        {"12/31/2019", TDateFormat::MmDdYyyy, 2019, 12, 31},
        {" 01-02-2003 ", TDateFormat::DdMmYyyy, 2003, 2, 1},
        {"05.06.07", TDateFormat::DdMmYy, 0, 0, 0},
        {"31-02-2019", TDateFormat::DdMmYyyy, 0, 0, 0},
        {"5-6-", TDateFormat::DdMmYy, 0, 0, 0},
        {"1-2-3-4", TDateFormat::DdMmYy, 0, 0, 0},
        {"", TDateFormat::DdMmYy, 0, 0, 0},
        {"2019-12-31", TDateFormat::None, 0, 0, 0},
    };
    for (const TDateCase& c : cases) {
        const auto d = ParseImportDate(QString::fromLatin1(c.Text), c.Format);
        if (c.Year == 0) {
            EXPECT_FALSE(d) << c.Text;
        } else {
            ASSERT_TRUE(d) << c.Text;
            EXPECT_EQ(*d, EncodeDate(c.Year, c.Month, c.Day)) << c.Text;
        }
    }
}

TEST(ImportConversions, Durations) {
    struct TCase {
        const char* Text;
        int Digits;
        double Hours;
        double ClockMinutes;
    } cases[] = {
        {"1:20", 2, 1.33, 80},  {"1.5", 2, 1.5, 90},      {" 2:00 ", 1, 2.0, 120}, {"25:30", 1, 25.5, 1530},
        {"9:30:00", 1, 9.5, 570}, {"", 2, 0, 0},          {"abc", 2, 0, 0},        {"1:75", 2, 0, 0},
        {"0.25", 1, 0.25, 15},  {"1:02", 1, 1.0, 62},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.Text);
        EXPECT_DOUBLE_EQ(ParseDurationHours(text, c.Digits), c.Hours) << c.Text;
        EXPECT_NEAR(ParseDurationClock(text) * 1440.0, c.ClockMinutes, 1e-9) << c.Text;
    }
}

TEST(ImportConversions, DecimalDurationsFollowTheLocale) {
    const LocaleFormat saved = CurrentLocaleFormat();
    LocaleFormat comma = saved;
    comma.DecimalSeparator = QLatin1Char(',');
    SetLocaleFormat(comma);
    EXPECT_DOUBLE_EQ(ParseDurationHours(QStringLiteral("1,5"), 1), 1.5);
    EXPECT_DOUBLE_EQ(ParseDurationHours(QStringLiteral("1.5"), 1), 0.0);
    SetLocaleFormat(saved);
}

TEST(ImportConversions, YesNo) {
    for (const char* yes : {"yes", "Y", "1", "TRUE", "true", " True ", "Ja, yes", "10"})
        EXPECT_TRUE(ParseYesNo(QString::fromLatin1(yes))) << yes;
    for (const char* no : {"", "no", "N", "0", "FALSE", "x"})
        EXPECT_FALSE(ParseYesNo(QString::fromLatin1(no))) << no;
}

TEST(ImportConversions, BlockTimes) {
    EXPECT_EQ(ParseBlockTime(QStringLiteral("09:30")), EncodeTime(9, 30));
    EXPECT_EQ(ParseBlockTime(QStringLiteral("9:30:00")), EncodeTime(9, 30));
    EXPECT_EQ(ParseBlockTime(QStringLiteral(" 23:59 ")), EncodeTime(23, 59));
    EXPECT_FALSE(ParseBlockTime(QStringLiteral("0930")));
    EXPECT_FALSE(ParseBlockTime(QStringLiteral("24:00")));
    EXPECT_FALSE(ParseBlockTime(QString()));
}

TEST(ImportConversions, Numbers) {
    EXPECT_EQ(ParseWholeNumber(QStringLiteral(" 3 ")), 3);
    EXPECT_FALSE(ParseWholeNumber(QStringLiteral("3.5")));
    EXPECT_FALSE(ParseWholeNumber(QString()));
    EXPECT_EQ(ParseDecimalNumber(QStringLiteral(" 2.25")), 2.25);
    EXPECT_FALSE(ParseDecimalNumber(QStringLiteral("x")));
}

TEST(ImportConversions, DeduceCapacity) {
    TImportOptions o;
    o.CapacityColumns[clPilotInCommand][0] = 0;
    o.CapacityColumns[clPilotInCommand][5] = 5;
    o.CapacityColumns[clCoPilot][0] = 1;
    o.CapacityColumns[clDual][2] = 2;
    o.CapacityColumns[clInstructor][0] = 3;
    o.CapacityColumns[clP1UnderSupervision][0] = 4;
    struct TCase {
        QStringList Fields;
        const char* Name;
    } cases[] = {
        {{"1:00", "", "", "", "", ""}, "PIC"},
        {{"", "", "", "", "", "0.5"}, "PIC"},
        {{"1.0", "", "1:00", "", "", ""}, "DUAL"},
        {{"1.0", "1.0", "", "", "", ""}, "Co-Pilot"},
        {{"1.0", "1.0", "1.0", "1.0", "", ""}, "Instructor"},
        {{"1.0", "1.0", "1.0", "1.0", "0:01", ""}, "P1/S"},
        {{"0", "0:00", "", "x", "", ""}, ""},
        {{"1.0"}, "PIC"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeduceCapacity(o, c.Fields, 2), QString::fromLatin1(c.Name)) << c.Fields.join(u'|').toStdString();
}

} // namespace
