// Reading the airport list the build turns into LOCATIONS.UDB.
#include "AirportCsv.h"

#include <gtest/gtest.h>

#include <numbers>
#include <sstream>

using namespace skylore::locations;

TEST(AirportCsv, SplitsQuotedFields) {
    EXPECT_EQ(SplitCsvLine("a,,\"b, c\",\"say \"\"hi\"\"\",d\r"),
              (std::vector<std::string>{"a", "", "b, c", "say \"hi\"", "d"}));
    EXPECT_EQ(SplitCsvLine(""), std::vector<std::string>{""});
}

TEST(AirportCsv, ReadsRowsAsTheAirportFileStoresThem) {
    std::istringstream in("ICAO,IATA,NAME,CTRY,LAT_DEG,LON_DEG\r\n"
                          "EGLL,LHR,London Heathrow Airport,GB,51.4706,-0.461941\n"
                          "\n"
                          ",,\"Cleveland Clinic, Marymount Hospital Heliport\",US,,\n"
                          "LOWW,VIE,Flughafen Wien-Schwechat \xC3\xA9,AT,-90,180\n");
    const auto rows = ReadAirportCsv(in);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Icao, "EGLL");
    EXPECT_EQ(rows[0].Iata, "LHR");
    EXPECT_EQ(rows[0].Country, "GB");
    EXPECT_DOUBLE_EQ(*rows[0].LatitudeRad, 51.4706 * std::numbers::pi / 180);
    EXPECT_DOUBLE_EQ(*rows[0].LongitudeRad, -0.461941 * std::numbers::pi / 180);
    // Names are cut to the column's 38 characters; missing positions stay unknown.
    EXPECT_EQ(rows[1].Name, "Cleveland Clinic, Marymount Hospital H");
    EXPECT_EQ(rows[1].Name.size(), 38u);
    EXPECT_FALSE(rows[1].LatitudeRad.has_value());
    EXPECT_TRUE(rows[1].Icao.empty());
    // UTF-8 in the list becomes Windows-1252 in the file.
    EXPECT_EQ(rows[2].Name, "Flughafen Wien-Schwechat \xE9");
    EXPECT_DOUBLE_EQ(*rows[2].LatitudeRad, -std::numbers::pi / 2);
}

TEST(AirportCsv, RefusesMalformedLinesNamingTheLine) {
    const char* const header = "ICAO,IATA,NAME,CTRY,LAT_DEG,LON_DEG\n";
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"", "line 1: the file is empty"},
        {"ICAO,NAME\n", "line 1: expected the header"},
        {std::string(header) + "EGLL,LHR,Heathrow,GB,51.4\n", "line 2: expected 6 fields"},
        {std::string(header) + "EGLL,LHR,Heathrow,GB,91,0\n", "line 2: bad latitude"},
        {std::string(header) + "EGLL,LHR,Heathrow,GB,51,east\n", "line 2: bad longitude"},
        {std::string(header) + "EGLLX,LHR,Heathrow,GB,51,0\n", "line 2: a code is longer"},
        {std::string(header) + "\nEGLL,LHR,\xE4\xB8\xAD,GB,51,0\n",
         "line 3: text without a Windows-1252 form"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        try {
            ReadAirportCsv(in);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const EAirportCsvError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}
