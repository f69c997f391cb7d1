// The rolling-totals window under QTest, offscreen: the list and the chart
// from the fields, the limit line, Save by name and filter, Copy, and the
// chart in the print preview.
#include "FrmBrantwickPreview.h"
#include "FrmRollingTotals.h"
#include "LocaleFormat.h"
#include "MemTables.h"
#include "MemoryRowSource.h"
#include "RecordingPrompt.h"
#include "Settings.h"
#include "TimeHelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineSeries>
#include <QListWidget>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

using namespace skylore;
using namespace skylore::reports;

QApplication& App() {
    static int argc = 1;
    static char name[] = "test_frm_rolling_totals";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

const double kToday = EncodeDate(2024, 6, 30);

class RollingTotalsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        SetLocaleFormat(LocaleFormat{});
        // Flights are added straight to the memory table the window reads.
        test::MemoryRowSource empty(QStringLiteral("TableFlights"));
        mem_.MTFlights.Open(&empty, mem_, prompt_);
        const struct {
            double date, hours;
        } flights[] = {{kToday - 1, 2.0}, {kToday - 1, 1.5}, {kToday - 3, 4.5}, {kToday + 2, 9.0}};
        for (const auto& f : flights) {
            auto* record = static_cast<TFlight*>(mem_.MTFlights.NewRecord());
            record->ID = next_++;
            record->Date_Of_Flight = f.date;
            record->Duration = f.hours;
            record->DurationHM = f.hours / 24;
            mem_.MTFlights.Insert(record);
        }
        settings_.RollingTotalsBucketSize = 2;
        settings_.RollingTotalsDaysBack = 3;
    }
    TMemTables mem_;
    TSettings settings_;
    RecordingPrompt prompt_;
    int next_ = 1;
};

TEST_F(RollingTotalsWindowTest, ListAndChartFollowTheFieldsAndTheFieldsAreStored) {
    TFrmRollingTotals window(mem_, settings_, prompt_);
    window.Today = [] { return kToday; };
    window.Refresh();
    ASSERT_EQ(window.List()->count(), 4);
    EXPECT_EQ(window.List()->item(0)->text(), "2024-06-26 - 2024-06-27 : 4.50"); // windows ending today − 3 … today
    EXPECT_EQ(window.List()->item(1)->text(), "2024-06-27 - 2024-06-28 : 4.50");
    EXPECT_EQ(window.List()->item(3)->text(), "2024-06-29 - 2024-06-30 : 3.50"); // the future flight never counts
    EXPECT_EQ(window.List()->currentRow(), 3);
    EXPECT_EQ(window.Series()->count(), 4);
    EXPECT_EQ(window.Series()->color(), QColor(128, 128, 255));
    EXPECT_EQ(window.LimitSeries()->count(), 0);

    settings_.UseDecimalHours = false;
    window.WindowField()->setValue(1);
    window.DaysField()->setValue(0);
    window.Calculate();
    ASSERT_EQ(window.List()->count(), 1);
    EXPECT_EQ(window.List()->item(0)->text(), "2024-06-30 - 2024-06-30 : 00:00");
    EXPECT_EQ(settings_.RollingTotalsBucketSize, 1);
    EXPECT_EQ(settings_.RollingTotalsDaysBack, 0);
}

TEST_F(RollingTotalsWindowTest, ALimitDrawsItsLineAndMarksTheLinesAboveIt) {
    settings_.RollingTotalsLimitHours = 4;
    TFrmRollingTotals window(mem_, settings_, prompt_);
    window.Today = [] { return kToday; };
    window.Refresh();
    EXPECT_EQ(window.LimitSeries()->count(), 2);
    EXPECT_EQ(window.LimitSeries()->pen().style(), Qt::DashLine);
    EXPECT_EQ(window.LimitSeries()->pen().color(), QColor(Qt::red));
    std::vector<bool> marked;
    for (int i = 0; i < window.List()->count(); ++i)
        marked.push_back(window.List()->item(i)->data(Qt::UserRole).toBool());
    EXPECT_EQ(marked, (std::vector<bool>{true, true, false, false}));
}

TEST_F(RollingTotalsWindowTest, SaveCopyAndPrintPreviewTheChart) {
    TFrmRollingTotals window(mem_, settings_, prompt_);
    window.Today = [] { return kToday; };
    window.resize(700, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTemporaryDir dir;
    ASSERT_TRUE(window.SaveChart(dir.filePath("chart"), "bmp"));
    EXPECT_FALSE(QImage(dir.filePath("chart.bmp"), "BMP").isNull());
    ASSERT_TRUE(window.SaveChart(dir.filePath("chart.png"), "pdf")); // the name's format wins
    EXPECT_FALSE(QImage(dir.filePath("chart.png"), "PNG").isNull());
    ASSERT_TRUE(window.SaveChart(dir.filePath("chart"), "pdf"));
    QFile pdf(dir.filePath("chart.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(4) == "%PDF");
    EXPECT_FALSE(window.SaveChart(dir.filePath("none/chart"), "png"));
    EXPECT_EQ(prompt_.Messages.size(), 1u);

    window.CopyChart();
    EXPECT_FALSE(QApplication::clipboard()->image().isNull());

    window.PrintPreview();
    ASSERT_NE(window.Preview(), nullptr);
    EXPECT_EQ(window.Preview()->windowTitle(), "Print Preview");
    ASSERT_NE(window.Preview()->Report(), nullptr);
    EXPECT_EQ(window.Preview()->Report()->Title(), "Rolling Totals");
    EXPECT_EQ(window.Preview()->PageCount(), 1);
    window.Preview()->close();
}

} // namespace
