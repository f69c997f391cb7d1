// The delimited-text reader: delimiters, line ends, RFC 4180 quoting, quoted
// line feeds, empty lines, encodings and byte-order marks.
#include "CsvReader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace skylore;

namespace {

struct TReadCase {
    const char* Name;
    QByteArray Bytes;
    QChar Delimiter;
    // Every line's fields joined with '|', lines with " / ".
    QString Fields;
};

QString Describe(const TCsvReader& r) {
    QStringList lines;
    for (const TCsvLine& l : r.Lines)
        lines.append(r.SplitFields(l.Text).join(QLatin1Char('|')));
    return lines.join(QStringLiteral(" / "));
}

class CsvReadTable : public ::testing::TestWithParam<TReadCase> {};

TEST_P(CsvReadTable, LinesAndFields) {
    const TReadCase& c = GetParam();
    TCsvReader r;
    r.LoadBytes(c.Bytes);
    EXPECT_EQ(r.Delimiter, c.Delimiter);
    EXPECT_EQ(Describe(r), c.Fields);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CsvReadTable,
    ::testing::Values(
        TReadCase{"TieCommaSemicolonIsComma", QByteArray(",,,,,,,,,,;;;;;;;;;;\t\t\t\n"), QLatin1Char(','),
                  QStringLiteral("||||||||||;;;;;;;;;;\t\t\t")},
        TReadCase{"SemicolonsOutnumberCommas", "a;b;c;d;e;f\n1,2,3,4\n", QLatin1Char(';'),
                  QStringLiteral("a|b|c|d|e|f / 1,2,3,4")},
        TReadCase{"TabsTieSemicolonsIsComma", "a\tb\tc\td\te\tf;g;h;i;j;k\n", QLatin1Char(','),
                  QStringLiteral("a\tb\tc\td\te\tf;g;h;i;j;k")},
        TReadCase{"Tabs", "a\tb,c\td\n", QLatin1Char('\t'), QStringLiteral("a|b,c|d")},
        TReadCase{"CrLfAndLfAlike", "a,b\r\nc,d\ne,f\r\n", QLatin1Char(','), QStringLiteral("a|b / c|d / e|f")},
        TReadCase{"CarriageReturnsAloneAreOneLine", "a,b\rc,d\r", QLatin1Char(','), QStringLiteral("a|bc|d")},
        TReadCase{"QuotedDelimiter", "a,\"b,c\",d\n", QLatin1Char(','), QStringLiteral("a|b,c|d")},
        TReadCase{"DoubledQuotesAreOneQuote", "x,\"\"\"word\"\"\"\n", QLatin1Char(','),
                  QStringLiteral("x|\"word\"")},
        TReadCase{"QuoteInsideFieldIsOrdinary", "5'11\" tall,b\nc,d\n", QLatin1Char(','),
                  QStringLiteral("5'11\" tall|b / c|d")},
        TReadCase{"QuotedLineFeedStays", "h1,h2\n\"one\ntwo\",3\n4,5\n", QLatin1Char(','),
                  QStringLiteral("h1|h2 / one\ntwo|3 / 4|5")},
        TReadCase{"EmptyLineKept", "a,b\n\nc,d\n", QLatin1Char(','), QStringLiteral("a|b /  / c|d")},
        TReadCase{"NoFinalLineEnd", "a,b\nc,d", QLatin1Char(','), QStringLiteral("a|b / c|d")},
        TReadCase{"UnterminatedQuoteRunsToEnd", "\"abc\n", QLatin1Char(','), QStringLiteral("abc\n")},
        TReadCase{"TextAfterClosingQuoteKept", "\"ab\"c,d\n", QLatin1Char(','), QStringLiteral("abc|d")}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(CsvReader, FieldCountAndGetField) {
    TCsvReader r;
    r.LoadBytes("a,\"b,c\",d\n\n");
    ASSERT_EQ(r.Lines.size(), 2u);
    EXPECT_EQ(r.FieldCount(r.Lines[0].Text), 3);
    EXPECT_EQ(r.FieldCount(r.Lines[1].Text), 0);
    EXPECT_EQ(r.GetField(r.Lines[0].Text, 1), QStringLiteral("b,c"));
    EXPECT_EQ(r.GetField(r.Lines[0].Text, 3), QString());
    EXPECT_EQ(TCsvReader::StripQuotes(QStringLiteral("\"a\"\"b\"")), QStringLiteral("a\"b"));
    EXPECT_EQ(TCsvReader::StripQuotes(QStringLiteral("ab\"")), QStringLiteral("ab\""));
    EXPECT_EQ(TCsvReader::StripQuotes(QString()), QString());
}

TEST(CsvReader, LineNumbersRawBytesAndJoinMarks) {
    TCsvReader r;
    const QByteArray bytes = "h1,h2\r\n\"x\r\ny\",1\r\nlast,\"open";
    r.LoadBytes(bytes);
    ASSERT_EQ(r.Lines.size(), 3u);
    EXPECT_EQ(r.Lines[0].FileLine, 1);
    EXPECT_EQ(r.Lines[1].FileLine, 2);
    EXPECT_EQ(r.Lines[2].FileLine, 4);
    EXPECT_FALSE(r.Lines[0].Joined);
    EXPECT_TRUE(r.Lines[1].Joined);
    EXPECT_FALSE(r.Lines[1].QuoteOpen);
    EXPECT_TRUE(r.Lines[2].QuoteOpen);
    EXPECT_EQ(r.RawLine(1), QByteArray("\"x\r\ny\",1\r\n"));
    EXPECT_EQ(r.RawLine(2), QByteArray("last,\"open"));
    EXPECT_EQ(r.Lines[1].Text, QStringLiteral("\"x\ny\",1"));
}

TEST(CsvReader, QuoteOnTheBlockBoundary) {
    // The opening quote of a field holding a comma and a line feed is the
    // last byte of the first 4096-byte block.
    QByteArray bytes = "h1,h2\n";
    bytes.append(QByteArray(TCsvReader::kBlockSize - bytes.size() - 2, 'x'));
    bytes.append(",\"");
    ASSERT_EQ(bytes.size(), TCsvReader::kBlockSize);
    bytes.append("\"\"a,\nb\"\nc,d\n");
    TCsvReader r;
    r.LoadBytes(bytes);
    ASSERT_EQ(r.Lines.size(), 3u);
    const QStringList f = r.SplitFields(r.Lines[1].Text);
    ASSERT_EQ(f.size(), 2);
    EXPECT_EQ(f[1], QStringLiteral("\"a,\nb"));
    EXPECT_EQ(r.Lines[2].Text, QStringLiteral("c,d"));
}

struct TEncodingCase {
    const char* Name;
    QByteArray Bytes;
    const char* Encoding;
    QString FirstField;
    QByteArray Bom;
};

class CsvEncodingTable : public ::testing::TestWithParam<TEncodingCase> {};

TEST_P(CsvEncodingTable, Decoded) {
    const TEncodingCase& c = GetParam();
    TCsvReader r;
    r.LoadBytes(c.Bytes);
    EXPECT_EQ(r.EncodingName, QString::fromLatin1(c.Encoding));
    ASSERT_FALSE(r.Lines.empty());
    EXPECT_EQ(r.SplitFields(r.Lines[0].Text).value(0), c.FirstField);
    EXPECT_EQ(r.ByteOrderMark, c.Bom);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CsvEncodingTable,
    ::testing::Values(
        TEncodingCase{"Utf8WithoutMark", "Z\xC3\xBCrich,x\n", "utf-8", QStringLiteral("Zürich"), {}},
        TEncodingCase{"Utf8Mark", "\xEF\xBB\xBFName,x\n", "utf-8", QStringLiteral("Name"), "\xEF\xBB\xBF"},
        TEncodingCase{"Windows1252WhenNotUtf8", "Z\xFCrich,\x80\n", "windows-1252", QStringLiteral("Zürich"), {}},
        TEncodingCase{"AsciiIsWindows1252", "abc,d\n", "windows-1252", QStringLiteral("abc"), {}},
        TEncodingCase{"Utf16LittleEndian", QByteArray("\xFF\xFEZ\0\xFC\0,\0x\0\n\0", 12), "utf-16le",
                      QStringLiteral("Zü"), QByteArray("\xFF\xFE")},
        TEncodingCase{"Utf16BigEndian", QByteArray("\xFE\xFF\0a\0;\0b\0\n", 10), "utf-16be", QStringLiteral("a"),
                      QByteArray("\xFE\xFF")}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(CsvReader, Utf16LinesKeepTheirBytes) {
    const QByteArray bytes("\xFF\xFE" "a\0,\0b\0\r\0\n\0c\0,\0d\0", 18);
    TCsvReader r;
    r.LoadBytes(bytes);
    ASSERT_EQ(r.Lines.size(), 2u);
    EXPECT_EQ(r.Lines[1].Text, QStringLiteral("c,d"));
    EXPECT_EQ(r.RawLine(0), QByteArray("a\0,\0b\0\r\0\n\0", 10));
}

TEST(CsvReader, MissingFileIsMinusOne) {
    QTemporaryDir dir;
    TCsvReader r;
    r.LoadBytes("a,b\n");
    EXPECT_EQ(r.LoadFile(dir.filePath(QStringLiteral("none.csv"))), -1);
    EXPECT_TRUE(r.Lines.empty());
}

} // namespace
