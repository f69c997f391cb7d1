// Looking airports up from what a pilot types: codes exactly, names by their
// beginning without regard to case and accents, airports with an ICAO code
// first. Every case runs on an airport file of each sort order: the soANSI
// file is searched through its name index, the soASCII one read through.
#include "AirportLookup.h"
#include "LogSchema.h"
#include "NewLog.h"
#include "udbDatabase.h"
#include "udbUdbTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace skylore;

namespace {

struct TRow {
    const char* Icao;
    const char* Iata;
    const char* Name; // Windows-1252
};

// In file order: neither the order of the names nor the order of the rows
// agrees with the ICAO order, and the airports without ICAO code come first
// in the name index wherever they share a beginning with one that has one.
const TRow kAirports[] = {
    {"", "", "Frankfurt Accident Clinic Heliport"},
    {"EDFH", "HHN", "Frankfurt-Hahn Airport"},
    {"EDFE", "", "Frankfurt-Egelsbach Airport"},
    {"EDDF", "FRA", "Frankfurt Main Airport"},
    {"", "", "Z\xFCrich Waid City Hospital Heliport"},
    {"LSZH", "ZRH", "Z\xFCrich Airport"},
    {"", "", "Zurich Zoo Heliport"}, // after the accented names that begin alike
    {"EDDT", "TXL", "Berlin Tegel Airport"},
    {"EDDB", "BER", "Berlin Brandenburg Airport"},
    {"EDAZ", "", "Berlin Sch\xF6nhagen Airport"},
    {"LEMG", "AGP", "Malaga Airport"},
    {"1FL0", "", "Londono's Landing Seaplane Base"}, // a local code in the ICAO column
    {"EGLL", "LHR", "London Heathrow Airport"},
    {"00LN", "", "London Farm Strip"},
    {"", "", "Nowhere Strip"},
    {"", "", "Nowhere Field"},
    {"", "",
     "\xC6r\xF8sk\xF8"
     "bing Heliport"},
};

class AirportLookupTest : public ::testing::TestWithParam<udb::TSortOrder> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const std::string path =
            QFile::encodeName(dir.filePath(QStringLiteral("LOCATIONS.UDB"))).toStdString();
        {
            udb::TUdbDataBase file;
            file.SetDataBaseName(path);
            file.SetDefaultSortOrder(GetParam());
            file.CreateDatabase();
            file.Open();
            schema::CreateTableFromSpec(file, schema::LocationsTable());
            udb::TUdbTable rows;
            rows.SetDataBase(&file);
            rows.SetTableName("Locations");
            rows.Open();
            for (const TRow& r : kAirports) {
                rows.Append();
                rows.FieldByName("NAME").SetAsString(r.Name);
                if (*r.Icao)
                    rows.FieldByName("ICAO").SetAsString(r.Icao);
                if (*r.Iata)
                    rows.FieldByName("IATA").SetAsString(r.Iata);
                rows.Post();
            }
            rows.Close();
            file.Close();
        }
        dataBase.SetDataBaseName(path);
        dataBase.SetReadOnly(true);
        dataBase.Open();
        ASSERT_EQ(dataBase.SortOrder(), GetParam());
        table.SetDataBase(&dataBase);
        table.SetTableName("Locations");
        table.Open();
    }

    QTemporaryDir dir;
    udb::TUdbDataBase dataBase;
    udb::TUdbTable table;
    bool open = true;
    TAirportLookup lookup{table, open};
};

TEST_P(AirportLookupTest, FindsWhatAPilotTypes) {
    struct Case {
        const char* typed; // UTF-8
        const char* name;  // UTF-8; nullptr: not found
    };
    const Case cases[] = {
        // Codes: exact, in any case.
        {"ZRH", "Zürich Airport"},
        {"zrh", "Zürich Airport"},
        {"lszh", "Zürich Airport"},
        {"eDdF", "Frankfurt Main Airport"},
        {"ZZZ", nullptr},
        {"ZZZZ", nullptr},
        {"Zur", nullptr}, // a possible IATA code stays one
        {"EDD", nullptr}, // codes never match by their beginning
        // Names: the lowest ICAO code among those beginning with the text.
        {"Frankfurt", "Frankfurt Main Airport"},
        {"frankfurt-", "Frankfurt-Egelsbach Airport"},
        {"FRANKFURT-H", "Frankfurt-Hahn Airport"},
        {"Berlin", "Berlin Schönhagen Airport"},
        {"Fr", "Frankfurt Main Airport"},    // 2 characters: a name
        {"Frank", "Frankfurt Main Airport"}, // 5 characters: a name
        {"Frankfurt Acc", "Frankfurt Accident Clinic Heliport"},
        {"Nowhere", "Nowhere Field"}, // none has an ICAO code: the first name
        {"London", "London Heathrow Airport"}, // a location indicator before local codes
        {"London F", "London Farm Strip"},     // a local code before none
        // Accents and case.
        {"zurich", "Zürich Airport"},
        {"ZÜRICH A", "Zürich Airport"},
        {"Zür", "Zürich Airport"},          // cannot be a code: a name
        {"Zu\u0308rich", "Zürich Airport"}, // the accent as a combining mark
        {"zurich w", "Zürich Waid City Hospital Heliport"},
        {"Zürich Z", "Zurich Zoo Heliport"},
        {"berlin schon", "Berlin Schönhagen Airport"},
        {"Málaga", "Malaga Airport"},
        {"arosk", "Ærøskøbing Heliport"}, // æ weighs as one a, ø as o
        // Nothing.
        {"", nullptr},
        {"Frankfurt Main Airport and more besides it", nullptr}, // longer than the column
        {"Frankfurtt", nullptr},
        {"東京", nullptr}, // no Windows-1252 form
        {"東京都", nullptr},
        {"Zürich ✈", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const bool found = lookup.LocateAirport(QString::fromUtf8(c.typed));
        ASSERT_EQ(found, c.name != nullptr);
        if (found) {
            EXPECT_EQ(lookup.CurrentAirport().NAME, QString::fromUtf8(c.name));
        }
    }
}

TEST_P(AirportLookupTest, KeepsTheCurrentIndexAndStandsOnTheAirport) {
    struct Case {
        const char* typed;
        const char* name; // Windows-1252 as stored; nullptr: not found
    };
    const Case cases[] = {{"Frankfurt", "Frankfurt Main Airport"},
                          {"EDFE", "Frankfurt-Egelsbach Airport"},
                          {"HHN", "Frankfurt-Hahn Airport"},
                          {"Nowhere S", "Nowhere Strip"},
                          {"Z\xC3\xBCr", "Z\xFCrich Airport"},
                          {"QQQ", nullptr},
                          {"Q", nullptr}};
    for (const char* index : {"IndexOnIATA", "IndexOnIcaoName", "IndexOnName"}) {
        table.SetIndexName(index);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(index) + " " + c.typed);
            table.Last();
            const bool found = lookup.LocateAirport(QString::fromUtf8(c.typed));
            EXPECT_EQ(table.IndexName(), index);
            ASSERT_EQ(found, c.name != nullptr);
            if (found) {
                EXPECT_EQ(table.FieldByName("NAME").AsString(), c.name);
            }
        }
    }
}

TEST_P(AirportLookupTest, NothingIsFoundWhileTheAirportFileIsClosed) {
    open = false;
    EXPECT_FALSE(lookup.LocateAirport(QStringLiteral("LSZH")));
    EXPECT_FALSE(lookup.LocateAirport(QStringLiteral("Frankfurt")));
    open = true;
    table.Close();
    EXPECT_FALSE(lookup.LocateAirport(QStringLiteral("ZRH")));
    EXPECT_FALSE(lookup.LocateAirportName(QStringLiteral("Frankfurt")));
}

INSTANTIATE_TEST_SUITE_P(BothSortOrders, AirportLookupTest,
                         ::testing::Values(udb::TSortOrder::soANSI, udb::TSortOrder::soASCII),
                         [](const auto& info) {
                             return info.param == udb::TSortOrder::soANSI ? std::string("soANSI")
                                                                          : std::string("soASCII");
                         });

} // namespace
