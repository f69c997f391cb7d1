// Route statistics: counting as flights are saved, the suggestions of the
// route menu, and the rebuild from all flights.
#include "EntryFixture.h"

#include "FlightEntryMessages.h"
#include "MemTables.h"
#include "Routes.h"

#include <map>
#include <tuple>

using namespace skylore;
using namespace skylore::test;

namespace {

class RoutesTest : public EntryTest {
protected:
    void SetUp() override {
        EntryTest::SetUp();
        settings.SmartSectors = true;
    }

    // (From, To, PFrom, PTo) -> N of every row.
    using TRows = std::map<std::tuple<QString, QString, QString, QString>, int>;
    TRows Rows() {
        TRows rows;
        auto& t = dm.TableRoutes;
        auto text = [&](const char* f) { return DecodeWindows1252(t.FieldByName(f).AsString()); };
        for (t.First(); !t.Eof(); t.Next())
            rows[{text("From"), text("To"), text("PFrom"), text("PTo")}] = t.FieldByName("N").AsInteger();
        return rows;
    }

    TRouteStatistics routes{dm.TableRoutes};
};

} // namespace

TEST_F(RoutesTest, SavingCountsEachSectorAfterTheOneBeforeIt) {
    const double date = D(2025, 3, 2);
    Enter(date, kHeathrow, kParis, T(8, 0), T(9, 10));
    EXPECT_TRUE(Rows().empty()) << "the first flight has no previous flight";
    Enter(date, kParis, kHeathrow, T(10, 0), T(11, 10));
    Enter(date, kHeathrow, kParis, T(12, 0), T(13, 10));
    Enter(date, kParis, kHeathrow, T(14, 0), T(15, 10));
    const TRows expected = {{{kParis, kHeathrow, kHeathrow, kParis}, 2}, {{kHeathrow, kParis, kParis, kHeathrow}, 1}};
    EXPECT_EQ(Rows(), expected);

    StartNew();
    entry.LeaveDate(date);
    entry.BlockTimesChanged(T(16, 0), T(17, 0));
    EXPECT_EQ(entry.RouteSuggestions(), QStringList{QStringLiteral("EGLL - LFPG")});
    entry.ChooseRoute(QStringLiteral("EGLL - LFPG"));
    EXPECT_EQ(entry.Fields().Departure, kHeathrow);
    EXPECT_EQ(entry.Fields().Destination, kParis);
    EXPECT_EQ(entry.Fields().DestinationIATA, QStringLiteral("CDG"));
    entry.Cancel();

    settings.SmartSectors = false;
    Enter(date, kParis, kHeathrow, T(18, 0), T(19, 10));
    EXPECT_EQ(Rows(), expected) << "without SmartSectors nothing is counted";
}

TEST_F(RoutesTest, EditingARouteMovesItsCountAndTheEditedSectorIsUncounted) {
    const double date = D(2025, 3, 2);
    Enter(date, kGatwick, kHeathrow, T(8, 0), T(9, 0));
    const std::int32_t edited = Enter(date, kHeathrow, kParis, T(10, 0), T(11, 0));
    ASSERT_EQ((Rows()), (TRows{{{kHeathrow, kParis, kGatwick, kHeathrow}, 1}}));
    StartEdit(edited);
    entry.RouteEndValidated(TRouteEnd::Destination, kFrankfurt);
    ASSERT_TRUE(entry.Ok());
    EXPECT_EQ((Rows()), (TRows{{{kHeathrow, kFrankfurt, kGatwick, kHeathrow}, 1}}));

    // Moved before the first flight: its count goes and it follows nothing
    // (the counts of other flights are not revisited).
    StartEdit(edited);
    entry.DateChanged(date - 1);
    ASSERT_TRUE(entry.Ok());
    EXPECT_TRUE(Rows().empty());
}

TEST_F(RoutesTest, SuggestionsAreTheTenMostFrequentAndHonourTheMinimum) {
    // Eleven routes after EGLL-LFPG: A - Z counted 11 times, B - Z 10 times, ...
    for (int i = 0; i < 11; ++i)
        for (int n = 0; n <= 10 - i; ++n)
            routes.CountRoute(kHeathrow, kParis, QString(QChar('A' + i)), QStringLiteral("Z"));
    routes.CountRoute(kHeathrow, kParis, QStringLiteral("K"), QStringLiteral("Y")); // ties with K - Z
    routes.CountRoute(kParis, kHeathrow, QStringLiteral("Q"), QStringLiteral("Q")); // another previous sector
    QStringList list;
    routes.SuggestRoutes(kHeathrow, kParis, list, settings);
    ASSERT_EQ(list.size(), 10);
    EXPECT_EQ(list.front(), QStringLiteral("A - Z"));
    EXPECT_EQ(list.back(), QStringLiteral("J - Z"));
    routes.UncountRoute(kHeathrow, kParis, QStringLiteral("A"), QStringLiteral("Z"));
    routes.UncountRoute(kHeathrow, kParis, QStringLiteral("A"), QStringLiteral("Z"));
    routes.SuggestRoutes(kHeathrow, kParis, list, settings);
    EXPECT_EQ(list.mid(0, 2), (QStringList{QStringLiteral("B - Z"), QStringLiteral("A - Z")}));

    settings.SmartSectorsUseN = true;
    settings.SmartSectorMinN = 1;
    routes.SuggestRoutes(kHeathrow, kParis, list, settings);
    EXPECT_EQ(list.size(), 10);
    EXPECT_FALSE(list.contains(QStringLiteral("K - Y"))) << "counted once: hidden by the minimum";
    EXPECT_FALSE(list.contains(QStringLiteral("K - Z")));
    EXPECT_FALSE(dm.TableRoutes.Filtered()) << "the filter is switched off again";
    EXPECT_TRUE(dm.TableRoutes.Filter().empty());
}

TEST_F(RoutesTest, UncountingRemovesARowBelowTwoAndIgnoresUnknownPairs) {
    routes.CountRoute(kHeathrow, kParis, kParis, kHeathrow);
    routes.CountRoute(kHeathrow, kParis, kParis, kHeathrow);
    routes.UncountRoute(kHeathrow, kParis, kParis, kHeathrow);
    EXPECT_EQ((Rows()), (TRows{{{kParis, kHeathrow, kHeathrow, kParis}, 1}}));
    routes.UncountRoute(kHeathrow, kParis, kParis, kFrankfurt);
    EXPECT_EQ(Rows().size(), 1u);
    routes.UncountRoute(kHeathrow, kParis, kParis, kHeathrow);
    EXPECT_TRUE(Rows().empty());
}

TEST_F(RoutesTest, AQuoteInAnIdentifierNeitherBreaksNorWidensTheSuggestions) {
    const QString quoted = QStringLiteral("O'HARE");
    const QString sneaky = QStringLiteral("X' OR PTo <> 'Y");
    routes.CountRoute(quoted, kParis, kParis, quoted);
    routes.CountRoute(kHeathrow, kParis, kParis, kHeathrow);
    routes.CountRoute(QStringLiteral("SM*"), kParis, kParis, kFrankfurt);
    QStringList list;
    routes.SuggestRoutes(quoted, kParis, list, settings);
    EXPECT_EQ(list, QStringList{QStringLiteral("LFPG - O'HARE")});
    routes.SuggestRoutes(sneaky, kParis, list, settings);
    EXPECT_TRUE(list.isEmpty());
    routes.SuggestRoutes(QStringLiteral("SMITH"), kParis, list, settings);
    EXPECT_TRUE(list.isEmpty()) << "a star is a character, not a wildcard";
    routes.SuggestRoutes(QStringLiteral("SM*"), kParis, list, settings);
    EXPECT_EQ(list, QStringList{QStringLiteral("LFPG - EDDF")});
}

TEST_F(RoutesTest, TheTablesFilterIsPutBackAlsoWhenReadingFails) {
    routes.CountRoute(kHeathrow, kParis, kParis, kHeathrow);
    auto& t = dm.TableRoutes;
    t.SetFilter("N > 5");
    t.SetOnFilterRecord([](udb::TDataSet&, bool&) { throw std::runtime_error("read error"); });
    QStringList list;
    EXPECT_THROW(routes.SuggestRoutes(kHeathrow, kParis, list, settings), std::runtime_error);
    t.SetOnFilterRecord(nullptr);
    EXPECT_EQ(t.Filter(), "N > 5");
    EXPECT_FALSE(t.Filtered());
    routes.SuggestRoutes(kHeathrow, kParis, list, settings);
    EXPECT_EQ(list, QStringList{QStringLiteral("LFPG - EGLL")});
    EXPECT_EQ(t.Filter(), "N > 5");
}

TEST_F(RoutesTest, RebuildPairsEachFlightWithItsPredecessorInTime) {
    const double date = D(2025, 3, 2);
    settings.SmartSectors = false;
    // Entered out of order: the Flight_ID order is not the time order.
    Store({date, T(14, 0), T(15, 0), kParis, kHeathrow});
    Store({date, T(8, 0), T(9, 0), kGatwick, kHeathrow});
    Store({date, T(10, 0), T(11, 0), kHeathrow, kParis});
    Store({date + 400, T(10, 0), T(11, 0), kHeathrow, kFrankfurt}); // more than 365 days later: no predecessor
    routes.CountRoute(QStringLiteral("OLD"), QStringLiteral("OLD"), QStringLiteral("OLD"), QStringLiteral("OLD"));
    EXPECT_TRUE(RebuildRouteTable(dm, prompt)) << Dump();
    const TRows expected = {{{kHeathrow, kParis, kGatwick, kHeathrow}, 1}, {{kParis, kHeathrow, kHeathrow, kParis}, 1}};
    EXPECT_EQ(Rows(), expected);
    ASSERT_FALSE(prompt.ProgressReports.empty());
    EXPECT_EQ(prompt.ProgressReports.back().Position, prompt.ProgressReports.back().Maximum)
        << "the progress window is closed at the end";
    EXPECT_EQ(prompt.ProgressReports.back().Caption, QStringLiteral("Rebuilding Route Table..."));
}

TEST_F(RoutesTest, RebuildOfASingleFlightEmptiesTheTableAndAFailureKeepsIt) {
    Store({D(2025, 3, 2), T(8, 0), T(9, 0), kGatwick, kHeathrow});
    routes.CountRoute(kHeathrow, kParis, kParis, kHeathrow);
    const std::int32_t second = Store({D(2025, 3, 2), T(10, 0), T(11, 0), kHeathrow, kParis});

    dm.TableRoutes.BeforePost = [](udb::TDataSet&) { throw std::runtime_error("disk full"); };
    EXPECT_FALSE(RebuildRouteTable(dm, prompt));
    dm.TableRoutes.BeforePost = nullptr;
    EXPECT_EQ((Rows()), (TRows{{{kParis, kHeathrow, kHeathrow, kParis}, 1}})) << "the old counts stay";
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_EQ(prompt.Messages[0].Text, QString::fromUtf8(entrymsg::RebuildFailed).arg("disk full"));
    EXPECT_EQ(prompt.ProgressReports.back().Position, prompt.ProgressReports.back().Maximum);

    ASSERT_TRUE(dm.TableFlights.Locate("Flight_ID", {udb::TValue(second)}));
    dm.TableFlights.Delete();
    EXPECT_TRUE(RebuildRouteTable(dm, prompt));
    EXPECT_TRUE(Rows().empty());
}
