// The flights grid without its window: footers and group footers, grouping,
// wildcard and quick filters, the time display mode, and layouts and filters
// stored as JSON, on flights of a log made by the test.
#include "DataModuleFixture.h"
#include "FlightsGridColumns.h"
#include "FlightsView.h"
#include "GridFilter.h"
#include "GridLayout.h"
#include "GridStore.h"
#include "LocaleFormat.h"

using namespace skylore;
using namespace skylore::test;

namespace {

class FlightsGridTest : public DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        OpenAll();
        SetLocaleFormat(LocaleFormat{});
    }

    // A flight with its block times and a duration in hours.
    void Flight(double date, int offMinutes, double hours, const char* from, const char* to) {
        dm.TableFlights.Append();
        dm.TableFlights.FieldByName("Date_Of_Flight").SetAsDateTime(date);
        dm.TableFlights.FieldByName("Off_Blocks").SetAsDateTime(offMinutes / 1440.0);
        dm.TableFlights.FieldByName("Departure").SetAsString(from);
        dm.TableFlights.FieldByName("Destination").SetAsString(to);
        dm.TableFlights.FieldByName("Duration").SetAsFloat(hours);
        dm.TableFlights.FieldByName("DurationHM").SetAsDateTime(hours / 24.0);
        dm.TableFlights.FieldByName("DayLandings").SetAsInteger(1);
        dm.TableFlights.Post();
    }

    std::vector<QString> Column(const TFlightsView& view, int column) {
        std::vector<QString> out;
        for (int row = 0; row < view.RowCount(); ++row)
            out.push_back(CellText(column, view.Value(row, column)));
        return out;
    }
};

} // namespace

TEST_F(FlightsGridTest, FootersSumPastADayAndGroupsCountTheirFlights) {
    const double jan = EncodeDate(2024, 1, 10), feb = EncodeDate(2024, 2, 3), next = EncodeDate(2025, 2, 1);
    Flight(jan, 600, 10.5, "EGLL", "KJFK");
    Flight(feb, 480, 10.5, "KJFK", "EGLL");
    Flight(next, 420, 10.5, "EGLL", "KJFK");
    TFlightsView view(source);
    view.SetSort(TGridLayout::Factory().Sort);
    view.Rebuild();
    ASSERT_EQ(view.RowCount(), 3);
    EXPECT_EQ(FooterText(colDate, view.FooterValue(colDate), false), QStringLiteral("3 Flights"));
    EXPECT_EQ(FooterText(colDurationTotal, view.FooterValue(colDurationTotal), false), QStringLiteral("31.5"));
    EXPECT_EQ(FooterText(colDurationTotalHM, view.FooterValue(colDurationTotalHM), false), QStringLiteral("31:30"));
    EXPECT_EQ(FooterText(colDayLandings, view.FooterValue(colDayLandings), false), QStringLiteral("3"));
    EXPECT_FALSE(view.FooterValue(colRemarks).isValid());
    EXPECT_EQ(FooterText(colDurationTotal, 2.0, false), QStringLiteral("2.0"));
    EXPECT_EQ(FooterText(colDurationTotal, 1.25, false), QStringLiteral("1.25"));

    // Grouped by year and then month.
    view.SetGroups({colYear, colMonth});
    view.Rebuild();
    const std::vector<int> top = view.TopGroups();
    ASSERT_EQ(top.size(), 2u);
    const auto& y2024 = view.Groups()[static_cast<std::size_t>(top[0])];
    EXPECT_EQ(y2024.Value.toInt(), 2024);
    EXPECT_EQ(y2024.RowCount, 2);
    EXPECT_EQ(y2024.Children.size(), 2u) << "January and February";
    EXPECT_EQ(FooterText(colDate, view.GroupValue(top[0], colDate), true), QStringLiteral("2 Flight(s)"));
    EXPECT_EQ(FooterText(colDurationTotalHM, view.GroupValue(top[0], colDurationTotalHM), true),
              QStringLiteral("21:00"));
    EXPECT_EQ(view.Groups()[static_cast<std::size_t>(top[1])].RowCount, 1);

    // Descending by date inside the grouping.
    view.SetGroups({});
    view.SetSort({{colDate, false}});
    view.Rebuild();
    EXPECT_EQ(CellText(colDate, view.Value(0, colDate)), QStringLiteral("2025-02-01"));
}

TEST_F(FlightsGridTest, WildcardAndQuickFiltersKeepTheRightFlights) {
    const double d1 = EncodeDate(2024, 3, 1), d2 = EncodeDate(2024, 3, 2), d3 = EncodeDate(2024, 3, 30);
    Flight(d1, 600, 1, "EGLL", "LFPG");
    Flight(d2, 480, 1, "LFPG", "egkk");
    Flight(d2, 600, 1, "EGKK", "EDDF");
    Flight(d2, 720, 1, "EDDF", "EGLL");
    Flight(d3, 600, 1, "EGLL", "LSZH");
    TFlightsView view(source);
    view.SetSort(TGridLayout::Factory().Sort);

    const struct {
        const char* pattern;
        int column;
        int rows;
    } patterns[] = {
        {"eg", colFrom, 3},     // no wildcard: the beginning
        {"EG*", colTo, 2},      // case does not matter
        {"?G?K", colTo, 1},
        {"*G*", colFrom, 4},
        {"L*H", colTo, 1},
        {"*", colFrom, 5},
        {"X*", colFrom, 0},
    };
    for (const auto& p : patterns) {
        SCOPED_TRACE(p.pattern);
        TGridFilter f;
        f.SetColumnText(p.column, QString::fromLatin1(p.pattern));
        view.SetFilter(f);
        view.Rebuild();
        EXPECT_EQ(view.RowCount(), p.rows);
    }
    TGridFilter both;
    both.SetColumnText(colFrom, QStringLiteral("EG*"));
    both.SetColumnText(colTo, QStringLiteral("L*"));
    EXPECT_EQ(both.ColumnText(colFrom), QStringLiteral("EG*"));
    view.SetFilter(both);
    view.Rebuild();
    EXPECT_EQ(view.RowCount(), 2);
    both.SetColumnText(colTo, QString());
    both.SetColumnText(colFrom, QString());
    EXPECT_TRUE(both.IsEmpty());

    // Before the first flight of 2 March at 08:00: 1 March only, nothing of that day.
    view.SetFilter(FlightsBefore(d2, 480 / 1440.0));
    view.Rebuild();
    EXPECT_EQ(Column(view, colFrom), (std::vector<QString>{QStringLiteral("EGLL")}));
    // After the 10:00 flight of 2 March: the 12:00 one and 30 March.
    view.SetFilter(FlightsAfter(d2, 600 / 1440.0));
    view.Rebuild();
    EXPECT_EQ(Column(view, colFrom), (std::vector<QString>{QStringLiteral("EDDF"), QStringLiteral("EGLL")}));
    // 28 days before 30 March reach back to 2 March, both ends included.
    view.SetFilter(FlightsWithinPriorDays(d3, 28));
    view.Rebuild();
    EXPECT_EQ(view.RowCount(), 4);
    EXPECT_EQ(FlightsWithinPriorDays(d3, 28).Text(),
              QStringLiteral("(Date >= 2024-03-02) and (Date <= 2024-03-30)"));
    EXPECT_EQ(FlightsBefore(d2, 0.5).Text(),
              QStringLiteral("(Date < 2024-03-02) or ((Date = 2024-03-02) and (Off < 12:00))"));
    // A filter switched off shows everything.
    TGridFilter off = FlightsWithinPriorDays(d3, 1);
    off.SetActive(false);
    view.SetFilter(off);
    view.Rebuild();
    EXPECT_EQ(view.RowCount(), 5);
}

TEST(GridFilterJson, RoundTripAndDamage) {
    TGridFilter f = FlightsBefore(45000, 0.25);
    f.SetColumnText(colP1, QStringLiteral("Smi*"));
    const auto back = TGridFilter::Deserialize(f.Serialize());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, f);
    for (const char* damaged :
         {"", "not json", "[]", R"({"format":"other","version":1})", R"({"format":"skylore-grid-filter","version":2})",
          R"({"format":"skylore-grid-filter","version":1,"root":{"column":999,"op":"=","value":{"number":1}}})",
          R"({"format":"skylore-grid-filter","version":1,"root":{"column":5,"op":"~","value":{"number":1}}})",
          R"({"format":"skylore-grid-filter","version":1,"root":{"and":7}})"})
        EXPECT_FALSE(TGridFilter::Deserialize(QByteArray(damaged)).has_value()) << damaged;
}

TEST(GridLayoutTest, TimeDisplayModeKeepsHiddenQuantitiesHidden) {
    TGridLayout l = TGridLayout::Factory();
    l.Column(colDurationDay)->Visible = false;
    l.ApplyTimeDisplayMode(false);
    EXPECT_TRUE(l.Column(colDurationTotalHM)->Visible);
    EXPECT_FALSE(l.Column(colDurationTotal)->Visible);
    EXPECT_FALSE(l.Column(colDurationDayHM)->Visible) << "the hidden Day stays hidden";
    l.ApplyTimeDisplayMode(true);
    EXPECT_TRUE(l.Column(colDurationTotal)->Visible);
    EXPECT_FALSE(l.Column(colDurationDay)->Visible);
    EXPECT_FALSE(l.Column(colUser1)->Visible);
    EXPECT_TRUE(TGridLayout::Offered(colDurationDay, true));
    EXPECT_FALSE(TGridLayout::Offered(colDurationDayHM, true));
    EXPECT_FALSE(TGridLayout::Offered(colFlightID, true));
}

TEST(GridLayoutTest, RoundTripAndUnreadableLayouts) {
    TGridLayout l = TGridLayout::Factory();
    l.Column(colUser1HM + 1)->Caption = QStringLiteral("Sim");
    l.Column(colRemarks)->Width = 300;
    l.Groups = {colYear};
    l.Sort = {{colAircraftReg, false}};
    l.Bands[2].Visible = false;
    ASSERT_TRUE(l.MoveColumn(colTo, colFrom));
    EXPECT_FALSE(l.MoveColumn(colTo, colP1)) << "only within its band";
    const auto back = TGridLayout::Deserialize(l.Serialize());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, l);
    const std::vector<int> shown = back->ShownColumns();
    EXPECT_EQ(std::find(shown.begin(), shown.end(), colAircraftReg), shown.end()) << "its band is hidden";
    EXPECT_LT(std::find(shown.begin(), shown.end(), colTo), std::find(shown.begin(), shown.end(), colFrom));

    // Unknown columns are dropped, missing ones come back hidden, the ID band stays hidden.
    const QByteArray partial = R"({"format":"skylore-grid-layout","version":1,
        "bands":[{"caption":"X","visible":true}],
        "columns":[{"id":5,"visible":true,"width":9999},{"id":4242,"visible":true},{"id":0,"visible":true}]})";
    const auto p = TGridLayout::Deserialize(partial);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->Columns.size(), TGridLayout::Factory().Columns.size());
    EXPECT_EQ(p->ShownColumns(), std::vector<int>{colDate});
    EXPECT_EQ(p->Column(colDate)->Width, 2000);
    EXPECT_FALSE(p->Bands[0].Visible);
    for (const char* damaged : {"", "{", "null", R"({"format":"skylore-grid-layout","version":1})",
                                R"({"format":"skylore-grid-layout","version":1,"bands":3,"columns":[]})"})
        EXPECT_FALSE(TGridLayout::Deserialize(QByteArray(damaged)).has_value()) << damaged;
}

TEST_F(FlightsGridTest, LayoutsAndSavedFiltersLiveInTheLog) {
    const QString grid = QString::fromLatin1(kFlightsGridName);
    EXPECT_FALSE(LoadGridLayout(dm, grid).has_value()) << "a new log has no layout row";
    TGridLayout l = TGridLayout::Factory();
    l.Column(colUser1HM + 1)->Caption = QStringLiteral("Simulator");
    ASSERT_TRUE(SaveGridLayout(dm, grid, l.Serialize()));
    ASSERT_TRUE(SaveGridLayout(dm, grid, l.Serialize())) << "replaced, not added";
    EXPECT_EQ(dm.TableGridLayout.RecordCount(), 1);
    dm.CloseFlightLog();
    ASSERT_TRUE(dm.OpenFlightLog(logPath));
    const auto stored = LoadGridLayout(dm, QStringLiteral("frmmain.gridlogbookflights"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(TGridLayout::Deserialize(*stored), l);

    // The upgrade's row comes first; filters are added, renamed and deleted by id.
    std::vector<TSavedFilter> filters = SavedFilters(dm);
    const std::size_t before = filters.size();
    const TGridFilter f = FlightsWithinPriorDays(EncodeDate(2024, 5, 1), 28);
    const std::int32_t id = AddSavedFilter(dm, ProposedFilterName(f.Text()), f.Serialize());
    EXPECT_EQ(ProposedFilterName(f.Text()), QStringLiteral("(Date >= 2024-04-03) and (D..."));
    EXPECT_EQ(ProposedFilterName(QString(30, QLatin1Char('x'))), QString(30, QLatin1Char('x')));
    filters = SavedFilters(dm);
    ASSERT_EQ(filters.size(), before + 1);
    EXPECT_EQ(TGridFilter::Deserialize(filters.back().Filter), f);
    ASSERT_TRUE(RenameSavedFilter(dm, id, QString(60, QLatin1Char('n'))));
    EXPECT_EQ(SavedFilter(dm, id)->Name.size(), 50);
    ASSERT_TRUE(DeleteSavedFilter(dm, id));
    EXPECT_EQ(SavedFilters(dm).size(), before);
    EXPECT_FALSE(DeleteSavedFilter(dm, id));
}

TEST(GridFilterValues, ReadAsTheGridShowsThem) {
    SetLocaleFormat(LocaleFormat{});
    const struct {
        int column;
        const char* text;
        std::optional<QVariant> expected;
    } cases[] = {
        {colDate, "2024-01-05", QVariant(EncodeDate(2024, 1, 5))},
        {colDate, "5.1.2024", std::nullopt},
        {colOffBlocks, "10:30", QVariant(10.5 / 24)},
        {colDurationTotalHM, "123:45", QVariant((123 + 45.0 / 60) / 24)},
        {colOffBlocks, "half past", std::nullopt},
        {colAutoland, "yes", QVariant(true)},
        {colAutoland, "maybe", std::nullopt},
        {colDurationTotal, "1.5", QVariant(1.5)},
        {colDayLandings, "x", std::nullopt},
        {colP1, " Smith ", QVariant(QStringLiteral("Smith"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = ParseFilterValue(c.column, QString::fromLatin1(c.text));
        ASSERT_EQ(v.has_value(), c.expected.has_value());
        if (!v)
            continue;
        if (c.expected->typeId() == QMetaType::Double) {
            EXPECT_NEAR(v->toDouble(), c.expected->toDouble(), 1e-9);
        } else {
            EXPECT_EQ(*v, *c.expected);
        }
    }
}
