// The report preview under QTest, offscreen: page steps, zoom limits,
// commands disabled until the report is ready, Save as PDF, the choices of
// the tool bar, and the window placement kept per orientation.
#include "FrmReportPreview.h"
#include "LogbookReport.h"
#include "RecordingPrompt.h"
#include "ReportMessages.h"
#include "Settings.h"
#include "TimeHelpers.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <QCheckBox>
#include <QDateEdit>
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
    static char name[] = "test_frm_report_preview";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// `count` logbook lines of one hour each.
std::vector<TLogbookLine> Lines(int count) {
    std::vector<TLogbookLine> lines;
    for (int i = 0; i < count; ++i) {
        TLogbookLine l;
        l.Id = i + 1;
        l.Date = EncodeDate(2024, 1, 1) + i;
        l.Decimal[ltTotal] = 1;
        l.Clock[ltTotal] = 1 / 24.0;
        l.Present[ltTotal] = true;
        lines.push_back(l);
    }
    return lines;
}

// A one-page portrait document.
class TPortraitDocument : public TReportDocument {
public:
    QString Title() const override { return QStringLiteral("Employment History"); }
    QPageLayout::Orientation Orientation() const override { return QPageLayout::Portrait; }
    QPageSize PageSize() const override { return QPageSize(QPageSize::A4); }
    int PageCount() const override { return 1; }
    void PaintPage(QPainter& painter, int) override { painter.drawText(QPointF(50, 50), QStringLiteral("x")); }
};

class ReportPreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        (void)App();
        settings_ = TSettings{};
        settings_.ReportLinesPerPage = 10;
    }
    TPreviewRequest LogbookRequest(int flights) {
        TPreviewRequest r;
        r.Title = QStringLiteral("JAR Logbook");
        r.Dated = true;
        r.Logbook = true;
        r.Build = [this, flights](const TPreviewChoices& c, QString* refusal) -> std::unique_ptr<TReportDocument> {
            ++builds_;
            if (flights == 0) {
                *refusal = QString::fromUtf8(msg::NoFlights);
                return nullptr;
            }
            TLogbookOptions o;
            o.LinesPerPage = c.LinesPerPage;
            o.Easa = c.Easa;
            o.Paper = c.Paper;
            return std::make_unique<TLogbookReport>(Lines(flights), o);
        };
        return r;
    }
    TSettings settings_;
    RecordingPrompt prompt_;
    int builds_ = 0;
};

TEST_F(ReportPreviewTest, StepsThroughThePagesWithTheCommandsEnabledWhereTheyMove) {
    TFrmReportPreview preview(settings_, prompt_, LogbookRequest(45));
    EXPECT_FALSE(preview.Command("Print")->isEnabled()); // nothing made yet
    EXPECT_FALSE(preview.Command("Save as PDF")->isEnabled());
    ASSERT_TRUE(preview.Prepare());
    preview.show();
    EXPECT_TRUE(preview.PreviewReady());
    EXPECT_EQ(preview.PageCount(), 5);
    EXPECT_EQ(preview.PageIndex(), 0);
    EXPECT_TRUE(preview.PageText().startsWith("Page 1 of 5"));
    EXPECT_FALSE(preview.Command("First")->isEnabled());
    EXPECT_FALSE(preview.Command("Previous")->isEnabled());
    EXPECT_TRUE(preview.Command("Next")->isEnabled());
    EXPECT_TRUE(preview.Command("Print")->isEnabled());
    EXPECT_TRUE(preview.Command("Print Setup")->isEnabled());

    preview.Command("Next")->trigger();
    EXPECT_EQ(preview.PageIndex(), 1);
    EXPECT_TRUE(preview.Command("Previous")->isEnabled());
    preview.Command("Last")->trigger();
    EXPECT_EQ(preview.PageIndex(), 4);
    EXPECT_FALSE(preview.Command("Next")->isEnabled());
    EXPECT_FALSE(preview.Command("Last")->isEnabled());
    EXPECT_TRUE(preview.PageText().startsWith("Page 5 of 5"));
    preview.Command("Next")->trigger(); // disabled: nothing happens
    EXPECT_EQ(preview.PageIndex(), 4);
    preview.Command("First")->trigger();
    EXPECT_EQ(preview.PageIndex(), 0);
    QTest::qWait(10); // the page is drawn on demand
}

TEST_F(ReportPreviewTest, ZoomStepsStopAtTheirLimits) {
    TFrmReportPreview preview(settings_, prompt_, LogbookRequest(5));
    ASSERT_TRUE(preview.Prepare());
    const int out[] = {75, 50, 25, 25};
    for (int expected : out) {
        preview.Command("Zoom Out")->trigger();
        EXPECT_EQ(preview.Zoom(), expected);
    }
    EXPECT_FALSE(preview.Command("Zoom Out")->isEnabled());
    for (int i = 0; i < 10; ++i)
        preview.ZoomIn();
    EXPECT_EQ(preview.Zoom(), 200);
    EXPECT_FALSE(preview.Command("Zoom In")->isEnabled());
    preview.resize(800, 600);
    preview.show();
    QTest::qWait(10);
    preview.Command("Fit Width")->trigger();
    const int fit = preview.Zoom();
    preview.Command("Whole Page")->trigger();
    EXPECT_LE(preview.Zoom(), fit); // a landscape page fits its width before its height
    EXPECT_GE(preview.Zoom(), 10);
}

TEST_F(ReportPreviewTest, NothingToPrintGivesTheMessageAndNoPreview) {
    TFrmReportPreview preview(settings_, prompt_, LogbookRequest(0));
    EXPECT_FALSE(preview.Prepare());
    ASSERT_EQ(prompt_.Messages.size(), 1u);
    EXPECT_EQ(prompt_.Messages[0].Kind, MessageKind::Information);
    EXPECT_EQ(prompt_.Messages[0].Text, QString::fromUtf8(msg::NoFlights));
    EXPECT_FALSE(preview.Command("Print")->isEnabled());
}

TEST_F(ReportPreviewTest, SaveAsPdfWritesEveryPageAndACancelledDialogWritesNothing) {
    QTemporaryDir dir;
    TFrmReportPreview preview(settings_, prompt_, LogbookRequest(25));
    ASSERT_TRUE(preview.Prepare());
    preview.AskPdfFile = [] { return QString(); };
    preview.Command("Save as PDF")->trigger();
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    const QString path = dir.filePath("logbook.pdf");
    preview.AskPdfFile = [&] { return path; };
    preview.Command("Save as PDF")->trigger();
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 3);
    EXPECT_TRUE(prompt_.Messages.empty());
}

TEST_F(ReportPreviewTest, LayoutAndLinesPerPageMakeTheReportAgainAndAreKept) {
    TFrmReportPreview preview(settings_, prompt_, LogbookRequest(45));
    ASSERT_TRUE(preview.Prepare());
    auto* lines = preview.findChild<QSpinBox*>();
    ASSERT_NE(lines, nullptr);
    lines->setValue(30);
    EXPECT_EQ(preview.PageCount(), 2);
    EXPECT_EQ(settings_.ReportLinesPerPage, 30);
    lines->setValue(5); // below the range: 10
    EXPECT_EQ(preview.PageCount(), 5);
}

TEST_F(ReportPreviewTest, FromAndToAreKeptForTheNextPreview) {
    {
        TFrmReportPreview preview(settings_, prompt_, LogbookRequest(45));
        ASSERT_TRUE(preview.Prepare());
        auto boxes = preview.findChildren<QCheckBox*>();
        auto edits = preview.findChildren<QDateEdit*>();
        ASSERT_EQ(boxes.size(), 2);
        ASSERT_EQ(edits.size(), 2);
        edits[0]->setDate(QDate(2024, 3, 1));
        boxes[0]->setChecked(true);
        EXPECT_EQ(settings_.ReportFromDate, EncodeDate(2024, 3, 1));
        EXPECT_EQ(settings_.ReportToDate, 0.0) << "To stays open";
    }
    TFrmReportPreview again(settings_, prompt_, LogbookRequest(45));
    ASSERT_TRUE(again.Prepare());
    ASSERT_TRUE(again.Choices().From.has_value());
    EXPECT_EQ(*again.Choices().From, EncodeDate(2024, 3, 1));
    EXPECT_FALSE(again.Choices().To.has_value());
    EXPECT_TRUE(again.findChildren<QCheckBox*>()[0]->isChecked());
}

TEST_F(ReportPreviewTest, PlacementIsKeptPerOrientation) {
    settings_.PreviewReportLandscapeLeft = 40;
    settings_.PreviewReportLandscapeTop = 30;
    settings_.PreviewReportLandscapeW = 700;
    settings_.PreviewReportLandscapeH = 500;
    const TSettings before = settings_;
    {
        TFrmReportPreview preview(settings_, prompt_, LogbookRequest(5));
        ASSERT_TRUE(preview.Prepare());
        EXPECT_EQ(preview.geometry().size(), QSize(700, 500));
        preview.setGeometry(60, 70, 640, 480);
        preview.close();
    }
    EXPECT_EQ(settings_.PreviewReportLandscapeW, 640);
    EXPECT_EQ(settings_.PreviewReportLandscapeH, 480);
    EXPECT_EQ(settings_.PreviewReportPortraitW, before.PreviewReportPortraitW); // untouched
    EXPECT_EQ(settings_.PreviewReportPortraitLeft, before.PreviewReportPortraitLeft);

    TPreviewRequest portrait;
    portrait.Title = QStringLiteral("Employment History");
    portrait.Build = [](const TPreviewChoices&, QString*) { return std::make_unique<TPortraitDocument>(); };
    {
        TFrmReportPreview preview(settings_, prompt_, portrait);
        ASSERT_TRUE(preview.Prepare());
        EXPECT_EQ(preview.geometry().size(), QSize(before.PreviewReportPortraitW, before.PreviewReportPortraitH));
        preview.setGeometry(10, 20, 400, 620);
        preview.close();
    }
    EXPECT_EQ(settings_.PreviewReportPortraitW, 400);
    EXPECT_EQ(settings_.PreviewReportPortraitH, 620);
    EXPECT_EQ(settings_.PreviewReportLandscapeW, 640); // the landscape values stay
}

} // namespace
