// The logbook report without widgets: its lines, sums, pages and texts, and
// its PDF read back as text.
#include "LogbookReport.h"
#include "LocaleFormat.h"
#include "MemTables.h"
#include "Paginator.h"
#include "ReportFormats.h"
#include "Settings.h"
#include "TimeHelpers.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPicture>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <deque>
#include <limits>

// Readable QString values in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

using namespace skylore;
using namespace skylore::reports;

QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "test_logbook_report";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return *app;
}

constexpr double kMinute = 1.0 / 1440.0;

// Flights made in the test, with the records they link to.
class LogFixture {
public:
    LogFixture() {
        LocaleFormat format;
        SetLocaleFormat(format);
        sep_ = Type("C152", false, false, "Piston");
        mep_ = Type("PA34", false, true, "Piston");
        mcc_ = Type("A320", true, true, "Jet");
        glider_ = Type("ASK21", false, false, "Glider");
        pic_ = Hoc(true, false, false, false);
        picInstructor_ = Hoc(true, false, false, true);
        dual_ = Hoc(false, false, true, false);
        copilot_ = Hoc(false, true, false, false);
    }

    TAircraftType* Type(const char* icao, bool multicrew, bool multiEngine, const char* engine) {
        TAircraftType& t = types_.emplace_back();
        t.Aircraft_ICAO_Type = QString::fromLatin1(icao);
        t.Multicrew = multicrew;
        t.MultiEngine = multiEngine;
        t.EngineType = QString::fromLatin1(engine);
        TAircraft& a = aircraft_.emplace_back();
        a.Aircraft_Registration = QStringLiteral("G-") + t.Aircraft_ICAO_Type.left(4).toUpper();
        a.AircraftType = &t;
        return &t;
    }
    TAircraft* AircraftOf(const TAircraftType* type) {
        for (TAircraft& a : aircraft_)
            if (a.AircraftType == type)
                return &a;
        return nullptr;
    }
    THOC* Hoc(bool pic, bool copilot, bool dual, bool instructor) {
        THOC& h = hocs_.emplace_back();
        h.LOGASPIC = pic;
        h.LOGASCOPILOT = copilot;
        h.LOGASDUAL = dual;
        h.LOGASINSTRUCTOR = instructor;
        return &h;
    }
    // A flight of `minutes` on day `day` of June 2024, off blocks at `offHour`.
    TFlight Flight(int id, int day, int minutes, const TAircraftType* type, THOC* hoc, int offHour = 10) {
        TFlight f;
        f.ID = id;
        f.Date_Of_Flight = EncodeDate(2024, 6, day);
        f.Off_Blocks = offHour / 24.0;
        f.On_Blocks = f.Off_Blocks + minutes * kMinute;
        f.Departure = QStringLiteral("EGKB");
        f.Destination = QStringLiteral("LFAT");
        f.Duration = minutes / 60.0;
        f.DurationHM = minutes * kMinute;
        f.DayLandings = 1;
        f.Aircraft = type ? AircraftOf(type) : nullptr;
        f.Hoc = hoc;
        return f;
    }

    TAircraftType *sep_, *mep_, *mcc_, *glider_;
    THOC *pic_, *picInstructor_, *dual_, *copilot_;

private:
    std::deque<TAircraftType> types_;
    std::deque<TAircraft> aircraft_;
    std::deque<THOC> hocs_;
};

// ---------------------------------------------------------------------------

TEST(Paginator, FixedLinesGiveRoundedUpPagesWithAPartFilledLastPage) {
    struct Case {
        std::size_t rows;
        int perPage;
        std::size_t pages, lastFirst, lastCount;
    };
    const Case cases[] = {{1, 20, 1, 0, 1}, {20, 20, 1, 0, 20}, {21, 20, 2, 20, 1}, {45, 10, 5, 40, 5},
                          {50000, 20, 2500, 49980, 20}};
    for (const Case& c : cases) {
        const auto pages = PaginateFixed(c.rows, c.perPage);
        ASSERT_EQ(pages.size(), c.pages) << c.rows;
        EXPECT_EQ(pages.back().First, c.lastFirst) << c.rows;
        EXPECT_EQ(pages.back().Count, c.lastCount) << c.rows;
    }
    EXPECT_TRUE(PaginateFixed(0, 20).empty());
}

TEST(Paginator, HeightsFillPagesAndAnOversizedRowGetsItsOwnPage) {
    const auto pages = PaginateByHeight({40, 40, 30, 150, 10}, 100);
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(pages[0].Count, 2u); // 40 + 40; 30 more would pass 100
    EXPECT_EQ(pages[1].First, 2u);
    EXPECT_EQ(pages[1].Count, 1u);
    EXPECT_EQ(pages[2].First, 3u); // 150 alone
    EXPECT_EQ(pages[2].Count, 1u);
    EXPECT_EQ(pages[3].First, 4u);
    EXPECT_EQ(PaginateByHeight({}, 100).size(), 1u); // header and footer only
}

TEST(LogbookLine, CapacityFlagsMarksAndTypesFollowTheFlightsRecords) {
    LogFixture log;
    struct Case {
        const char* what;
        const TAircraftType* type;
        THOC* hoc;
        bool se, me, mp;
        bool pic, copilot, dual, instructor;
    };
    const Case cases[] = {
        {"single-engine PIC", log.sep_, log.pic_, true, false, false, true, false, false, false},
        {"two flags: PIC and instructor", log.sep_, log.picInstructor_, true, false, false, true, false, false, true},
        {"multi-engine dual", log.mep_, log.dual_, false, true, false, false, false, true, false},
        {"multi-crew co-pilot", log.mcc_, log.copilot_, false, false, true, false, true, false, false},
        {"glider: both boxes empty", log.glider_, log.pic_, false, false, false, true, false, false, false},
        {"no capacity: no function time", log.sep_, nullptr, true, false, false, false, false, false, false},
        {"no aircraft: no marks", nullptr, log.pic_, false, false, false, true, false, false, false},
    };
    for (const Case& c : cases) {
        const TLogbookLine line = LogbookLineFromFlight(log.Flight(1, 1, 90, c.type, c.hoc));
        EXPECT_EQ(line.SingleEngine, c.se) << c.what;
        EXPECT_EQ(line.MultiEngine, c.me) << c.what;
        EXPECT_EQ(line.MultiPilot, c.mp) << c.what;
        const bool present[] = {c.pic, c.copilot, c.dual, c.instructor};
        const TLogbookTime columns[] = {ltPic, ltCopilot, ltDual, ltInstructor};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(line.Present[columns[i]], present[i]) << c.what << " column " << i;
            EXPECT_DOUBLE_EQ(line.Decimal[columns[i]], present[i] ? 1.5 : 0.0) << c.what << " column " << i;
        }
    }
}

TEST(LogbookLine, SortsByDateOffBlocksAndIdWithSessionsAfterTheirDaysFlights) {
    LogFixture log;
    std::vector<TLogbookLine> lines = {
        LogbookLineFromSession(1, EncodeDate(2024, 6, 2), 0.1, "B738", 2, 2 / 24.0, "LPC"),
        LogbookLineFromFlight(log.Flight(7, 2, 60, log.sep_, log.pic_, 14)),
        LogbookLineFromFlight(log.Flight(5, 2, 60, log.sep_, log.pic_, 14)),
        LogbookLineFromFlight(log.Flight(9, 2, 60, log.sep_, log.pic_, 8)),
        LogbookLineFromFlight(log.Flight(3, 3, 60, log.sep_, log.pic_, 6)),
        LogbookLineFromFlight(log.Flight(4, 1, 60, log.sep_, log.pic_, 23)),
    };
    SortLogbookLines(lines);
    std::vector<std::pair<bool, int>> order;
    for (const TLogbookLine& l : lines)
        order.emplace_back(l.Session, l.Id);
    const std::vector<std::pair<bool, int>> expected = {{false, 4}, {false, 9}, {false, 5},
                                                        {false, 7}, {true, 1},  {false, 3}};
    EXPECT_EQ(order, expected);
}

// The printed texts of the edge cases, in both time forms.
TEST(LogbookReport, PrintsTheEdgeCasesInBothTimeForms) {
    (void)App();
    LogFixture log;
    for (const bool decimal : {true, false}) {
        SCOPED_TRACE(decimal ? "decimal" : "hours:minutes");
        std::vector<TLogbookLine> lines;
        TFlight ninety = log.Flight(1, 1, 90, log.sep_, log.picInstructor_);
        ninety.DayLandings = 0; // 0 landings print nothing
        lines.push_back(LogbookLineFromFlight(ninety));
        TFlight corrected = log.Flight(2, 2, 60, log.sep_, log.pic_);
        corrected.INS = -0.5; // a negative correction keeps its sign
        corrected.INSHM = -30 * kMinute;
        lines.push_back(LogbookLineFromFlight(corrected));
        TLogbookOptions options;
        options.Decimal = decimal;
        TLogbookReport report(lines, options);
        ASSERT_EQ(report.PageCount(), 1);

        const QStringList first = report.LineTexts(report.Lines()[0]);
        EXPECT_EQ(first[0], "2024-06-01");
        EXPECT_EQ(first[2], "10:00");
        EXPECT_EQ(first[4], "11:30");
        EXPECT_EQ(first[5], "C152");
        EXPECT_EQ(first[7], kTicked);
        EXPECT_EQ(first[8], kEmptyBox);
        EXPECT_EQ(first[9], kEmptyBox);
        EXPECT_EQ(first[10], decimal ? "1.5" : "01:30");
        EXPECT_EQ(first[12], "");                         // 0 day landings
        EXPECT_EQ(first[14], "");                         // no night time
        EXPECT_EQ(first[16], decimal ? "1.5" : "01:30");  // PIC
        EXPECT_EQ(first[17], "");                         // not co-pilot
        EXPECT_EQ(first[19], decimal ? "1.5" : "01:30");  // and instructor
        const QStringList second = report.LineTexts(report.Lines()[1]);
        EXPECT_EQ(second[15], decimal ? "-0.5" : "-00:30");

        const TLogbookPage& page = report.Pages()[0];
        const QStringList sums = report.SumTexts(page.ThisPage, TSumLine::ThisPage);
        EXPECT_EQ(sums[10], decimal ? "2.5" : "02:30");
        EXPECT_EQ(sums[12], "1");
        EXPECT_EQ(sums[13], "0");
        EXPECT_EQ(sums[14], decimal ? "0.0" : "00:00"); // a page without night time
        EXPECT_EQ(sums[15], decimal ? "-0.5" : "-00:30");
        EXPECT_EQ(sums[16], decimal ? "2.5" : "02:30");
        EXPECT_EQ(sums[19], decimal ? "1.5" : "01:30");
        // Nothing brought forward: the total prints nothing in decimal form.
        const QStringList carried = report.SumTexts(page.BroughtForward, TSumLine::BroughtForward);
        EXPECT_EQ(carried[10], decimal ? "" : "00:00");
        EXPECT_EQ(carried[16], decimal ? "0.0" : "00:00");
        EXPECT_FALSE(report.HadUnprintableValue());
    }
}

TEST(LogbookReport, HundredHoursPrintPastADayInTheSums) {
    (void)App();
    LogFixture log;
    std::vector<TLogbookLine> lines;
    for (int i = 0; i < 40; ++i) // 40 flights of 2:30
        lines.push_back(LogbookLineFromFlight(log.Flight(i + 1, 1 + i % 28, 150, log.sep_, log.pic_)));
    for (const bool decimal : {true, false}) {
        TLogbookOptions options;
        options.Decimal = decimal;
        options.LinesPerPage = 20;
        TLogbookReport report(lines, options);
        const QStringList totals = report.SumTexts(report.Pages().back().Totals, TSumLine::Totals);
        EXPECT_EQ(totals[10], decimal ? "100.0" : "100:00");
        EXPECT_EQ(totals[16], decimal ? "100.0" : "100:00");
    }
}

TEST(LogbookReport, SumsAreCarriedFromPageToPageAndFromBeforeFrom) {
    (void)App();
    LogFixture log;
    std::vector<TLogbookLine> lines;
    for (int i = 0; i < 25; ++i) {
        TFlight f = log.Flight(i + 1, 1 + i, 30 + i, i % 2 ? log.mep_ : log.sep_, log.pic_);
        f.DuringNight = i % 3 ? 0 : 0.25;
        f.DuringNightHM = i % 3 ? 0 : 15 * kMinute;
        f.NightLandings = i % 3 ? 0 : 1;
        lines.push_back(LogbookLineFromFlight(f));
    }
    TLogbookSums before; // flights dated before From
    before.Add(LogbookLineFromFlight(log.Flight(100, 1, 600, log.sep_, log.pic_)));
    for (const bool withCarried : {false, true}) {
        TLogbookOptions options;
        options.LinesPerPage = 10;
        if (withCarried)
            options.Carried = before;
        TLogbookReport report(lines, options);
        ASSERT_EQ(report.PageCount(), 3);
        const auto& pages = report.Pages();
        EXPECT_EQ(pages[2].Lines.Count, 5u);
        const double start = withCarried ? 10.0 : 0.0;
        EXPECT_DOUBLE_EQ(pages[0].BroughtForward.Decimal[ltTotal], start);
        for (int p = 0; p < 3; ++p) {
            const auto& page = pages[static_cast<std::size_t>(p)];
            TLogbookSums expectedPage;
            for (std::size_t i = page.Lines.First; i < page.Lines.First + page.Lines.Count; ++i)
                expectedPage.Add(report.Lines()[i]);
            EXPECT_NEAR(page.ThisPage.Clock[ltTotal], expectedPage.Clock[ltTotal], 1e-12);
            EXPECT_EQ(page.ThisPage.NightLandings, expectedPage.NightLandings);
            if (p > 0) {
                EXPECT_NEAR(page.BroughtForward.Decimal[ltTotal], pages[p - 1].Totals.Decimal[ltTotal], 1e-9);
                EXPECT_NEAR(page.Totals.Decimal[ltPic],
                            pages[p - 1].Totals.Decimal[ltPic] + page.ThisPage.Decimal[ltPic], 1e-9);
            }
        }
        // 25 flights of 30 to 54 minutes: 1050 minutes, plus 600 carried.
        EXPECT_EQ(report.SumTexts(pages[2].Totals, TSumLine::Totals)[10], withCarried ? "27.5" : "17.5");
        EXPECT_EQ(pages[2].Totals.NightLandings, 9);
        EXPECT_EQ(pages[2].Totals.DayLandings, withCarried ? 26 : 25);
    }
}

TEST(LogbookReport, EasaLayoutCarriesClassTimesAndSessionsInTheFstdColumnsOnly) {
    (void)App();
    LogFixture log;
    std::vector<TLogbookLine> lines = {
        LogbookLineFromFlight(log.Flight(1, 1, 90, log.sep_, log.pic_)),
        LogbookLineFromFlight(log.Flight(2, 1, 60, log.mcc_, log.copilot_)),
        LogbookLineFromSession(3, EncodeDate(2024, 6, 1), 0.5, "A320", 4.0, 4 / 24.0, "OPC"),
    };
    SortLogbookLines(lines);
    TLogbookOptions options;
    options.Easa = true;
    TLogbookReport report(lines, options);
    ASSERT_EQ(report.Columns().size(), 24u);
    const QStringList sep = report.LineTexts(report.Lines()[0]);
    EXPECT_EQ(sep[7], "1.5");
    EXPECT_EQ(sep[9], "");
    const QStringList session = report.LineTexts(report.Lines()[2]);
    EXPECT_EQ(session[0], "");
    EXPECT_EQ(session[20], "2024-06-01");
    EXPECT_EQ(session[21], "A320");
    EXPECT_EQ(session[22], "4.0");
    EXPECT_EQ(session[23], "OPC");
    const QStringList sums = report.SumTexts(report.Pages()[0].ThisPage, TSumLine::ThisPage);
    EXPECT_EQ(sums[7], "1.5");
    EXPECT_EQ(sums[8], "0.0");
    EXPECT_EQ(sums[9], "1.0");
    EXPECT_EQ(sums[10], "2.5"); // the session is not flight time
    EXPECT_EQ(sums[22], "4.0");
}

TEST(LogbookReport, AValueThatCannotBeWrittenPrintsEmptyAndIsReportedOnce) {
    (void)App();
    LogFixture log;
    TFlight broken = log.Flight(1, 1, 60, log.sep_, log.pic_);
    broken.DuringNight = std::numeric_limits<double>::quiet_NaN();
    TLogbookReport report({LogbookLineFromFlight(broken)}, {});
    EXPECT_EQ(report.LineTexts(report.Lines()[0])[14], "");
    EXPECT_TRUE(report.HadUnprintableValue());
}

TEST(LogbookReport, NightRuleNamesTheDefinitionInForce) {
    TSettings s;
    s.NightDefinition = 1;
    EXPECT_EQ(NightRuleText(s), "Night: civil twilight");
    s.NightDefinition = 0;
    s.DayMinutesBeforeSunrise = s.DayMinutesAfterSunset = 30;
    EXPECT_EQ(NightRuleText(s), QStringLiteral("Night: sunrise/sunset \u00B130 min"));
}

// ---------------------------------------------------------------------------
// The PDF, read back

QString PdfText(const QString& pdf) {
    QProcess process;
    process.start(QStringLiteral(SKYLORE_PDFTOTEXT), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString LineWith(const QString& text, const QString& needle, int occurrence = 0) {
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (line.contains(needle) && occurrence-- == 0)
            return line.simplified();
    return {};
}

TEST(LogbookPdf, ReadsBackOneLinePerFlightAndEachFooterLineWithItsSums) {
    (void)App();
    if (QString::fromLatin1(SKYLORE_PDFTOTEXT).isEmpty())
        GTEST_SKIP() << "pdftotext not installed";
    LogFixture log;
    std::vector<TLogbookLine> lines;
    for (int i = 0; i < 25; ++i) {
        TFlight f = log.Flight(i + 1, 1 + i, 90, log.sep_, log.pic_);
        f.Remarks = i == 3 ? QStringLiteral("Check flight, certified") : QString();
        if (i == 4)
            f.Remarks = QStringLiteral("A remark far too long for its cell, so that it must shrink and then be cut "
                                       "off with an ellipsis before it runs into the margin of the page");
        lines.push_back(LogbookLineFromFlight(f));
    }
    TLogbookOptions options;
    options.LinesPerPage = 20;
    options.PilotName = QStringLiteral("Jane Pilot");
    options.LicenceNumber = QStringLiteral("GBR.FCL.123");
    options.NightRule = QStringLiteral("Night: civil twilight");
    options.PrintedAt = EncodeDate(2024, 7, 1) + EncodeTime(9, 30);
    TLogbookReport report(lines, options);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logbook.pdf"));
    QString error;
    ASSERT_TRUE(WriteReportPdf(report, path, &error)) << error.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("logbook.pdf")});

    const QString text = PdfText(path);
    if (qEnvironmentVariableIsSet("SKYLORE_DUMP_PDF_TEXT"))
        std::printf("%s\n", qPrintable(text));
    EXPECT_EQ(text.count(QLatin1Char('\f')), 2);
    EXPECT_EQ(LineWith(text, "2024-06-04"),
              QStringLiteral("2024-06-04 EGKB 10:00 LFAT 11:30 C152 G-C152 \u2611 \u2610 \u2610 1.5 1 1.5 Check "
                             "flight, certified"));
    EXPECT_TRUE(LineWith(text, "2024-06-05").endsWith(QStringLiteral("\u2026"))) << LineWith(text, "2024-06-05").toStdString();
    EXPECT_EQ(LineWith(text, "This page:"), "This page: 30.0 20 0 0.0 0.0 30.0 0.0 0.0 0.0");
    EXPECT_EQ(LineWith(text, "Brought forward:"), "Brought forward: 0 0 0.0 0.0 0.0 0.0 0.0 0.0");
    EXPECT_EQ(LineWith(text, "Totals:"), "Totals: 30.0 20 0 0.0 0.0 30.0 0.0 0.0 0.0");
    EXPECT_EQ(LineWith(text, "Brought forward:", 1), "Brought forward: 30.0 20 0 0.0 0.0 30.0 0.0 0.0 0.0");
    EXPECT_EQ(LineWith(text, "Totals:", 1), "Totals: 37.5 25 0 0.0 0.0 37.5 0.0 0.0 0.0");
    EXPECT_TRUE(LineWith(text, "Page 2").startsWith("2024-07-01 09:30")) << LineWith(text, "Page 2").toStdString();
    EXPECT_TRUE(LineWith(text, "Page 2").endsWith("All Records"));
    EXPECT_TRUE(text.contains("Pilot Logbook"));
    EXPECT_TRUE(text.contains("Jane Pilot (GBR.FCL.123)"));
    EXPECT_TRUE(text.contains("I certify that the entries in this log are true:"));
    EXPECT_TRUE(text.contains("Night: civil twilight"));
}

TEST(LogbookPdf, AFailedWriteLeavesAnExistingFileAsItWasAndNoTemporaryFile) {
    (void)App();
    LogFixture log;
    TLogbookReport report({LogbookLineFromFlight(log.Flight(1, 1, 60, log.sep_, log.pic_))}, {});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.pdf"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    QString error;
    // Cancelled after the first page: nothing replaces the old file.
    EXPECT_FALSE(WriteReportPdf(report, path, &error, 0, -1, [](int, int) { return false; }));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.pdf")});
    // A folder that does not exist: an error and no file.
    EXPECT_FALSE(WriteReportPdf(report, dir.filePath(QStringLiteral("none/x.pdf")), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(LogbookPicture, EveryPageCanBeDrawnIntoAPicture) {
    (void)App();
    LogFixture log;
    std::vector<TLogbookLine> lines;
    for (int i = 0; i < 45; ++i)
        lines.push_back(LogbookLineFromFlight(log.Flight(i + 1, 1 + i % 28, 60, log.mcc_, log.copilot_)));
    TLogbookReport report(lines, {});
    for (int page = 0; page < report.PageCount(); ++page) {
        QPicture picture;
        QPainter painter(&picture);
        report.PaintPage(painter, page);
        painter.end();
        EXPECT_GT(picture.size(), 1000u) << page;
    }
}

} // namespace
