// The employment history, the simulator training record and the summary by
// aircraft type: their rows, sums, texts and pages.
#include "LocaleFormat.h"
#include "MemTables.h"
#include "OtherReports.h"
#include "ReportMessages.h"
#include "TimeHelpers.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPicture>

#include <gtest/gtest.h>

#include <deque>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

using namespace skylore;
using namespace skylore::reports;

QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "test_other_reports";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    SetLocaleFormat(LocaleFormat{});
    return *app;
}

TSimSessionRecord Session(int id, int day, int minutes, QString practice = {}) {
    TSimSessionRecord s;
    s.Id = id;
    s.Date = EncodeDate(2024, 3, day);
    s.SimulatorCode = QStringLiteral("SIM1");
    s.SimulatorType = QStringLiteral("A320");
    s.Duration = minutes / 60.0;
    s.DurationHM = minutes / 1440.0;
    s.Practice = std::move(practice);
    return s;
}

void PaintAll(TReportDocument& report) {
    for (int page = 0; page < report.PageCount(); ++page) {
        QPicture picture;
        QPainter painter(&picture);
        report.PaintPage(painter, page);
    }
}

TEST(SimulatorReport, DurationsAndSumsInBothTimeForms) {
    App();
    for (const bool decimal : {true, false}) {
        TReportCommon common;
        common.Decimal = decimal;
        common.PilotName = QStringLiteral("Jane Pilot");
        TSimulatorReport report({Session(1, 1, 90), Session(2, 2, 0)}, common);
        EXPECT_EQ(report.DurationText(1.5, 90 / 1440.0), decimal ? "1.5" : "01:30");
        EXPECT_EQ(report.DurationText(0, 0), decimal ? "" : "00:00"); // a zero sum prints nothing, or 00:00
        EXPECT_EQ(report.SumText(report.Pages()[0].ThisPage), decimal ? "1.5" : "01:30");
        EXPECT_EQ(report.SignatureName(), "Jane Pilot"); // no licence: the bare name
        PaintAll(report);
    }
}

TEST(SimulatorReport, WrappedLinesFillPagesAndTotalsRunOn) {
    App();
    std::vector<TSimSessionRecord> rows;
    for (int i = 0; i < 60; ++i)
        rows.push_back(Session(i + 1, 1 + i % 28, 60 + i,
                               i % 4 == 0 ? QString(QStringLiteral("Engine failure after take-off, ")).repeated(12)
                                          : QStringLiteral("LPC")));
    TReportCommon common;
    common.LicenceNumber = QStringLiteral("L-1");
    common.PilotName = QStringLiteral("Jane Pilot");
    TSimulatorReport report(rows, common, {2.0, 2 / 24.0});
    ASSERT_GE(report.PageCount(), 2);
    const auto& pages = report.Pages();
    EXPECT_DOUBLE_EQ(pages[0].BroughtForward.Decimal, 2.0);
    std::size_t rowsSeen = 0;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        rowsSeen += pages[p].Rows.Count;
        if (p > 0) {
            EXPECT_NEAR(pages[p].Totals.Decimal, pages[p - 1].Totals.Decimal + pages[p].ThisPage.Decimal, 1e-9);
        }
    }
    EXPECT_EQ(rowsSeen, rows.size());
    EXPECT_EQ(report.SignatureName(), "Jane Pilot (L-1)");
    PaintAll(report);
}

TEST(SimulatorReport, NoSessionsInTheRangeIsRefusedWithItsOwnMessage) {
    QString refusal;
    EXPECT_EQ(MakeSimulatorReport({Session(1, 1, 60)}, {EncodeDate(2025, 1, 1), std::nullopt}, {}, &refusal), nullptr);
    EXPECT_EQ(refusal, QString::fromUtf8(msg::NoSimulatorSessions));
    auto report = MakeSimulatorReport({Session(1, 1, 60), Session(2, 5, 30)},
                                      {EncodeDate(2024, 3, 2), std::nullopt}, {}, &refusal);
    ASSERT_NE(report, nullptr);
    EXPECT_DOUBLE_EQ(report->Pages()[0].BroughtForward.Decimal, 1.0); // the session before From
    EXPECT_DOUBLE_EQ(report->Pages()[0].Totals.Decimal, 1.5);
}

TEST(EmploymentReport, WithoutRowsItPrintsOnePageAndBlocksFillPages) {
    App();
    TEmploymentReport empty({}, {});
    EXPECT_EQ(empty.PageCount(), 1);
    PaintAll(empty);
    std::vector<TEmploymentRecord> rows(20);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].Name = QStringLiteral("Airline %1").arg(i);
        rows[i].Start = EncodeDate(2000 + static_cast<int>(i), 1, 1);
    }
    TEmploymentReport report(rows, {});
    EXPECT_GE(report.PageCount(), 2);
    std::size_t seen = 0;
    for (const auto& page : report.Pages())
        seen += page.Count;
    EXPECT_EQ(seen, rows.size());
    PaintAll(report);
}

TEST(TypeSummary, OneLinePerTypeInIcaoOrderWithoutATypeLastAndATotalsLine) {
    App();
    std::deque<TAircraftType> types(2);
    types[0].Aircraft_ICAO_Type = QStringLiteral("PA28");
    types[0].Aircraft_Type_Description = QStringLiteral("Cherokee");
    types[1].Aircraft_ICAO_Type = QStringLiteral("C152");
    std::deque<TAircraft> aircraft(3);
    aircraft[0].AircraftType = &types[0];
    aircraft[1].AircraftType = &types[1];
    THOC pic;
    pic.LOGASPIC = true;
    std::vector<TFlight> flights(4);
    const TAircraft* of[] = {&aircraft[0], &aircraft[1], &aircraft[2], nullptr};
    for (int i = 0; i < 4; ++i) {
        flights[static_cast<std::size_t>(i)].Aircraft = const_cast<TAircraft*>(of[i]);
        flights[static_cast<std::size_t>(i)].Hoc = i == 0 ? &pic : nullptr;
        flights[static_cast<std::size_t>(i)].Date_Of_Flight = EncodeDate(2024, 1, 1 + i);
        flights[static_cast<std::size_t>(i)].Duration = 1.5;
        flights[static_cast<std::size_t>(i)].DurationHM = 1.5 / 24;
        flights[static_cast<std::size_t>(i)].DayLandings = 1;
        flights[static_cast<std::size_t>(i)].NightLandings = i;
    }
    std::vector<const TFlight*> pointers;
    for (const TFlight& f : flights)
        pointers.push_back(&f);
    const auto lines = SummariseByType(pointers);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].Type, "C152");
    EXPECT_EQ(lines[1].Type, "PA28");
    EXPECT_EQ(lines[2].Type, "(no type)");
    EXPECT_EQ(lines[2].Flights, 2);
    for (const bool decimal : {true, false}) {
        TReportCommon common;
        common.Decimal = decimal;
        TTypeSummaryReport report(lines, common);
        const QStringList pa28 = report.LineTexts(lines[1]);
        EXPECT_EQ(pa28[1], "Cherokee");
        EXPECT_EQ(pa28[3], decimal ? "1.5" : "01:30");
        EXPECT_EQ(pa28[4], decimal ? "1.5" : "01:30"); // PIC
        EXPECT_EQ(pa28[5], decimal ? "0.0" : "00:00"); // zero prints, unlike the logbook's total
        EXPECT_EQ(pa28[10], "1");
        EXPECT_EQ(pa28[11], "2024-01-01");
        const QStringList totals = report.LineTexts(report.Totals());
        EXPECT_EQ(totals[0], "Totals:");
        EXPECT_EQ(totals[2], "4");
        EXPECT_EQ(totals[3], decimal ? "6.0" : "06:00");
        EXPECT_EQ(totals[10], "10"); // 4 day + 0 + 1 + 2 + 3 night
        EXPECT_EQ(report.PageCount(), 1);
        PaintAll(report);
    }
}

} // namespace
