// The main window on a log made by the test, driven as a user drives it:
// opening and closing, the grid's groups and filters, a damaged stored
// layout, deleting a flight, titles, the exit sequence and Restore Database.
#include "Backup.h"
#include "DataModuleFixture.h"
#include "FlightsGrid.h"
#include "FlightsGridColumns.h"
#include "FrmDeleteAllFlights.h"
#include "FrmRepair.h"
#include "FrmFilterBuilder.h"
#include "FrmFilterTools.h"
#include "FrmImport.h"
#include "FrmMain.h"
#include "FrmSimSessions.h"
#include "FrmSetPassword.h"
#include "DMPassword.h"
#include "LogEncryption.h"
#include "LogPassword.h"
#include "FrmRestore.h"
#include "GridPrint.h"
#include "GridStore.h"
#include "PlistExport.h"
#include "FrmReportPreview.h"
#include "LogbookReport.h"
#include "LocaleFormat.h"
#include "Settings.h"
#include "UpdateCheck.h"
#include "WebServer.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QPrinter>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QTableWidget>
#include <QCheckBox>
#include <QTest>
#include <QTimer>

using namespace skylore;
using namespace skylore::test;

namespace {

int argc = 1;
char name[] = "test_frm_main";
char* argv[] = {name, nullptr};

QApplication& App() {
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class MainWindowTest : public DataModuleTest {
protected:
    void SetUp() override {
        App();
        SetLocaleFormat(LocaleFormat{});
        DataModuleTest::SetUp();
        OpenAll();
        settings = DefaultSettings();
        settings.CheckRemindersOnStartup = false; // the reminder check has tests of its own
        settings.AppQuitConfirmation = true;
        // Six flights over two years, 10.5 hours each.
        aircraft = AddAircraft("G-ABCD");
        const double days[] = {EncodeDate(2023, 11, 2), EncodeDate(2023, 12, 24), EncodeDate(2024, 1, 5),
                               EncodeDate(2024, 1, 5), EncodeDate(2024, 2, 10), EncodeDate(2024, 3, 1)};
        const char* from[] = {"EGLL", "EGKK", "LFPG", "EDDF", "EGLL", "LSZH"};
        for (int i = 0; i < 6; ++i) {
            dm.TableFlights.Append();
            dm.TableFlights.FieldByName("Aircraft_ID").SetAsInteger(aircraft);
            dm.TableFlights.FieldByName("Date_Of_Flight").SetAsDateTime(days[i]);
            dm.TableFlights.FieldByName("Off_Blocks").SetAsDateTime((8 + i) / 24.0);
            dm.TableFlights.FieldByName("Departure").SetAsString(from[i]);
            dm.TableFlights.FieldByName("Duration").SetAsFloat(10.5);
            dm.TableFlights.FieldByName("DurationHM").SetAsDateTime(10.5 / 24);
            dm.TableFlights.Post();
            ids.push_back(dm.TableFlights.FieldByName("Flight_ID").AsInteger());
        }
    }

    std::unique_ptr<TFrmMain> Window() {
        auto w = std::make_unique<TFrmMain>(dm, source, settings, prompt);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }

    TSettings settings;
    std::int32_t aircraft = 0;
    std::vector<std::int32_t> ids;
};

} // namespace

TEST_F(MainWindowTest, OpenCloseAndTheCommandsThatNeedALog) {
    auto w = Window();
    TFlightsGrid& grid = w->Grid();
    EXPECT_TRUE(grid.isVisible());
    EXPECT_FALSE(w->Action("ActionFileOpen")->isEnabled()) << "a log is open";
    EXPECT_EQ(grid.Model().View().RowCount(), 6);
    EXPECT_EQ(grid.FocusedFlightId(), ids.back()) << "the last row is focused";

    w->FileClose();
    EXPECT_FALSE(grid.isVisible());
    EXPECT_TRUE(w->Action("ActionFileOpen")->isEnabled());
    EXPECT_FALSE(w->Action("ActionRecordDelete")->isEnabled());
    EXPECT_FALSE(w->findChild<QAction*>(QStringLiteral("ActionDatabaseAircraft"))->isEnabled());
    // Closing stored the layout; opening again brings it back.
    ASSERT_TRUE(w->OpenLog(logPath));
    EXPECT_TRUE(grid.isVisible());
    EXPECT_TRUE(LoadGridLayout(dm, QString::fromLatin1(kFlightsGridName)).has_value());
    EXPECT_EQ(grid.Model().View().RowCount(), 6);
}

TEST_F(MainWindowTest, GroupsCountTheirFlightsAndSumPastADay) {
    auto w = Window();
    TFlightsGrid& grid = w->Grid();
    grid.GroupBy(colYear);
    const TFlightsGridModel& m = grid.Model();
    ASSERT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.data(m.index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("Year : 2023  (2 Flights)"));
    EXPECT_EQ(m.data(m.index(1, 0), Qt::DisplayRole).toString(), QStringLiteral("Year : 2024  (4 Flights)"));
    EXPECT_TRUE(grid.GroupByBoxVisible());
    EXPECT_EQ(m.SectionOf(colYear), -1) << "a grouped column is hidden";
    // The group footer row is the last child of a group.
    const QModelIndex y2024 = m.index(1, 0);
    ASSERT_EQ(m.rowCount(y2024), 5);
    const QModelIndex footer = m.index(4, m.SectionOf(colDurationTotal), y2024);
    EXPECT_EQ(m.data(footer, Qt::DisplayRole).toString(), QStringLiteral("42.0"));
    EXPECT_EQ(m.data(m.index(4, m.SectionOf(colDate), y2024), Qt::DisplayRole).toString(), QStringLiteral("4 Flight(s)"));
    // Focusing a flight opens its group.
    ASSERT_TRUE(grid.FocusFlight(ids[0]));
    EXPECT_TRUE(grid.Tree()->isExpanded(m.index(0, 0)));
    // The hours:minutes sums go past 24 hours.
    grid.ApplyTimeDisplayMode(false);
    const int hm = m.SectionOf(colDurationTotalHM);
    ASSERT_GE(hm, 0);
    EXPECT_EQ(m.data(m.index(4, hm, m.index(1, 0)), Qt::DisplayRole).toString(), QStringLiteral("42:00"));
    grid.Ungroup(colYear);
    EXPECT_EQ(m.rowCount(), 6);
    // Grouped by the date itself, the count moves to the first column.
    grid.GroupBy(colDate);
    ASSERT_EQ(m.rowCount(), 5);
    const QModelIndex jan5 = m.index(2, 0);
    EXPECT_EQ(m.data(m.index(2, 0, jan5), Qt::DisplayRole).toString(), QStringLiteral("2 Flight(s)"));
}

TEST_F(MainWindowTest, TypedWildcardFiltersAndTheQuickFilters) {
    auto w = Window();
    TFlightsGrid& grid = w->Grid();
    QLineEdit* from = grid.FilterEdit(colFrom);
    ASSERT_NE(from, nullptr);
    QTest::keyClicks(from, QStringLiteral("eg*"));
    QTest::keyClick(from, Qt::Key_Return);
    EXPECT_EQ(grid.Model().View().RowCount(), 3);
    EXPECT_FALSE(grid.Filter().Text().isEmpty());
    grid.ClearFilter();
    EXPECT_EQ(grid.Model().View().RowCount(), 6);

    // Before the second flight of 5 January: the two of 2023 and the first of that day.
    ASSERT_TRUE(grid.FocusFlight(ids[3]));
    w->QuickFilterBefore();
    EXPECT_EQ(grid.Model().View().RowCount(), 3);
    ASSERT_TRUE(grid.FocusFlight(ids[2]));
    w->QuickFilterAfter();
    EXPECT_EQ(grid.Model().View().RowCount(), 3) << "the later one of that day and two more";
    ASSERT_TRUE(grid.FocusFlight(ids[4]));
    w->QuickFilterPriorDays(365);
    EXPECT_EQ(grid.Model().View().RowCount(), 5);

    // The filter goes into the saved-filters window and comes back from it.
    w->ShowFilters();
    TFrmFilterTools* filters = w->FilterTools();
    ASSERT_NE(filters, nullptr);
    prompt.TextAnswers = {QStringLiteral("Last year")};
    filters->AddFilter();
    ASSERT_EQ(filters->List()->count(), 2);
    EXPECT_EQ(filters->List()->item(1)->text(), QStringLiteral("Last year"));
    filters->Apply(0); // "(Show all flights)"
    EXPECT_EQ(grid.Model().View().RowCount(), 6);
    filters->Apply(1);
    EXPECT_EQ(grid.Model().View().RowCount(), 5);
    filters->List()->setCurrentRow(0);
    filters->DeleteFilter();
    EXPECT_EQ(filters->List()->count(), 2) << "the first entry is never deleted";
    grid.ClearFilter();
    filters->AddFilter();
    EXPECT_EQ(prompt.Messages.back().Text, QString::fromUtf8(filtermsg::EmptyFilter));
}

TEST_F(MainWindowTest, ResetGoesBackToTheBuiltInLayoutAfterAsking) {
    auto w = Window();
    w->Grid().HideColumn(colFrom);
    prompt.YesNoAnswers = {false, true};
    w->ResetGridLayout();
    EXPECT_EQ(w->Grid().Model().SectionOf(colFrom), -1) << "No keeps the layout";
    w->ResetGridLayout();
    EXPECT_GE(w->Grid().Model().SectionOf(colFrom), 0);
    w->FileClose();
    w->ResetGridLayout();
    EXPECT_EQ(prompt.Messages.back().Text, QString::fromUtf8(mainmsg::ResetNoDatabase));
    EXPECT_EQ(prompt.Questions.size(), 2u);
}

TEST_F(MainWindowTest, ADamagedStoredLayoutOpensWithTheBuiltInOne) {
    ASSERT_TRUE(SaveGridLayout(dm, QString::fromLatin1(kFlightsGridName), QByteArray("{\"format\": \"skylore-grid-")));
    auto w = Window();
    EXPECT_EQ(w->Grid().Model().Columns(), TGridLayout::Factory().ShownColumns());
    EXPECT_TRUE(prompt.Messages.empty());
}

TEST_F(MainWindowTest, DeletingTheFocusedFlightAsksFirst) {
    auto w = Window();
    TFlightsGrid& grid = w->Grid();
    bool answer = false;
    int asked = 0;
    w->ConfirmDelete = [&] {
        ++asked;
        return answer;
    };
    ASSERT_TRUE(grid.FocusFlight(ids[2]));
    QTest::keyClick(grid.Tree(), Qt::Key_Delete);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(grid.Model().View().RowCount(), 6);
    answer = true;
    QTest::keyClick(grid.Tree(), Qt::Key_Delete);
    EXPECT_EQ(grid.Model().View().RowCount(), 5);
    EXPECT_EQ(dm.TableFlights.RecordCount(), 5);
    EXPECT_EQ(mem.MTFlights.RecordCount(), 5u);
    EXPECT_GE(grid.FocusedFlightId(), 0) << "a flight stays focused";
    EXPECT_NE(grid.FocusedFlightId(), ids[2]);
}

TEST_F(MainWindowTest, TitlesOfATimePairChangeTogetherAndTravelWithTheLog) {
    auto w = Window();
    w->AskTitle = [](const QString&, const QString&, const QString&) { return std::optional<QString>(QStringLiteral("Sim")); };
    w->ChangeColumnTitle(colUser1HM + 1);
    const TGridLayout l = w->Grid().CurrentLayout();
    EXPECT_EQ(l.Column(colUser1HM + 1)->Caption, QStringLiteral("Sim"));
    EXPECT_EQ(l.Column(colUser1 + 1)->Caption, QStringLiteral("Sim"));
    w->FileClose();
    ASSERT_TRUE(w->OpenLog(logPath));
    EXPECT_EQ(w->Grid().CurrentLayout().Column(colUser1 + 1)->Caption, QStringLiteral("Sim"));
}

TEST_F(MainWindowTest, CopyPutsTheSelectedRowsOnTheClipboard) {
    auto w = Window();
    TFlightsGrid& grid = w->Grid();
    grid.Tree()->selectAll();
    grid.CopySelection();
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 7);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Date\tOff\tOn\tReg")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("2023-11-02\t08:00\t00:00\tG-ABCD"))) << lines[1].toStdString();
}

TEST_F(MainWindowTest, ClosingAsksAndTheExitSequenceStoresTheLayoutAndClosesTheLog) {
    auto w = Window();
    w->Grid().SortBy(colFrom, false);
    prompt.YesNoAnswers = {false};
    EXPECT_FALSE(w->close()) << "No keeps the program running";
    EXPECT_TRUE(dm.DatabaseOpen);
    prompt.YesNoAnswers = {true};
    EXPECT_TRUE(w->close());
    EXPECT_FALSE(dm.DatabaseOpen);
    ASSERT_TRUE(dm.OpenFlightLog(logPath));
    const auto stored = LoadGridLayout(dm, QString::fromLatin1(kFlightsGridName));
    ASSERT_TRUE(stored.has_value());
    const auto layout = TGridLayout::Deserialize(*stored);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->Sort, (std::vector<TGridSortKey>{{colFrom, false}}));
}

TEST_F(MainWindowTest, PrintPreviewPagesTheGridAndPrintsToPdf) {
    auto w = Window();
    w->Grid().GroupBy(colYear);
    TGridPages pages(w->Grid().Model(), QStringLiteral("log.udb"));
    pages.Paginate(QSizeF(1000, 12.0 / 72 * 96 * 7), 96); // three lines of flights a page
    EXPECT_EQ(pages.PageCount(), 3) << "six flights and two group lines";
    QImage image(1000, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    pages.PaintPage(painter, 2, QSizeF(1000, 200), 96);
    painter.end();
    EXPECT_NE(image.pixel(10, 30), QColor(Qt::white).rgb()) << "the captions are drawn";

    TFrmGridPreview preview(w->Grid().Model(), QStringLiteral("log.udb"), w.get());
    EXPECT_EQ(preview.PageCount(), 1);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = dir.filePath(QStringLiteral("grid.pdf"));
    printer.setOutputFileName(pdf);
    preview.Print(printer);
    EXPECT_GT(QFileInfo(pdf).size(), 1000);

    // File - Print Preview... shows the same pages in the grid-style preview.
    w->Action("ActionFilePrintPreview")->trigger();
    ASSERT_NE(w->GridPreview(), nullptr);
    EXPECT_EQ(w->GridPreview()->windowTitle(), QStringLiteral("Print Preview"));
    EXPECT_EQ(w->GridPreview()->PageCount(), 1);
    const QString saved = dir.filePath(QStringLiteral("grid-preview.pdf"));
    ASSERT_TRUE(w->GridPreview()->SaveAsPdf(saved));
    EXPECT_GT(QFileInfo(saved).size(), 1000);
    w->GridPreview()->close();
}

// The logbook prints what the grid shows, in date and off-blocks order, with
// the grid's filter in its footer.
TEST_F(MainWindowTest, TheLogbookReportPrintsTheFlightsTheGridShows) {
    auto w = Window();
    TFlightsGrid& grid = w->Grid();
    w->Action("ActionReportJAR")->trigger();
    reports::TFrmReportPreview* preview = w->ReportPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("JAR Logbook"));
    auto* logbook = dynamic_cast<reports::TLogbookReport*>(preview->Report());
    ASSERT_NE(logbook, nullptr);
    ASSERT_EQ(logbook->Lines().size(), 6u);
    EXPECT_EQ(logbook->Lines()[2].Id, ids[2]);
    EXPECT_EQ(logbook->Lines()[3].Id, ids[3]); // same day, later off blocks
    EXPECT_EQ(logbook->SumTexts(logbook->Pages()[0].Totals, reports::TSumLine::Totals)[10], QStringLiteral("63.0"));

    QLineEdit* from = grid.FilterEdit(colFrom);
    ASSERT_NE(from, nullptr);
    QTest::keyClicks(from, QStringLiteral("eg*"));
    QTest::keyClick(from, Qt::Key_Return);
    w->Action("ActionReportJAR")->trigger();
    logbook = dynamic_cast<reports::TLogbookReport*>(w->ReportPreview()->Report());
    ASSERT_NE(logbook, nullptr);
    EXPECT_EQ(logbook->Lines().size(), 3u);
    // From a date: the flights the grid shows before it are brought forward.
    w->ReportPreview()->Choices().From = EncodeDate(2024, 1, 1);
    w->ReportPreview()->Rebuild();
    logbook = dynamic_cast<reports::TLogbookReport*>(w->ReportPreview()->Report());
    ASSERT_NE(logbook, nullptr);
    EXPECT_EQ(logbook->Lines().size(), 1u);
    EXPECT_EQ(logbook->SumTexts(logbook->Pages()[0].BroughtForward, reports::TSumLine::BroughtForward)[10],
              QStringLiteral("21.0"));
    grid.ClearFilter();
    w->ReportPreview()->close();
}

TEST_F(MainWindowTest, TheOtherReportsOpenInThePreviewOrSayWhyNot) {
    auto w = Window();
    prompt.Messages.clear();
    w->Action("ActionReportSimulatorSessions")->trigger();
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_EQ(prompt.Messages[0].Text,
              QStringLiteral("Unable to create report because no simulator sessions are present."));
    EXPECT_EQ(w->ReportPreview(), nullptr);

    w->Action("ActionReportEmploymentHistory")->trigger();
    ASSERT_NE(w->ReportPreview(), nullptr);
    EXPECT_EQ(w->ReportPreview()->windowTitle(), QStringLiteral("Employment History"));
    EXPECT_EQ(w->ReportPreview()->PageCount(), 1); // no employers: header and footer only

    w->Action("ActionReportSummaryByAircraftType")->trigger();
    ASSERT_NE(w->ReportPreview(), nullptr);
    EXPECT_EQ(w->ReportPreview()->Report()->Orientation(), QPageLayout::Portrait);
    EXPECT_EQ(w->ReportPreview()->PageCount(), 1);
    w->ReportPreview()->close();
}

TEST_F(MainWindowTest, TheFilterBuilderEditsConditionsAndKeepsNestedParts) {
    auto w = Window();
    TFlightsGrid& grid = w->Grid();
    ASSERT_TRUE(grid.FocusFlight(ids[3]));
    w->QuickFilterBefore(); // an "or" with an "and" inside
    TFrmFilterBuilder builder(grid.Filter(), grid.Model().Layout(), prompt);
    ASSERT_EQ(builder.Table()->rowCount(), 1) << "the date condition; the nested part is kept";
    auto value = [&](int row) { return static_cast<QLineEdit*>(builder.Table()->cellWidget(row, 2)); };
    EXPECT_EQ(value(0)->text(), QStringLiteral("2024-01-05"));
    builder.AddCondition(colFrom, TFilterOp::Like, QStringLiteral("L*"));
    auto result = builder.Result();
    ASSERT_TRUE(result.has_value());
    grid.SetFilter(*result);
    EXPECT_EQ(grid.Model().View().RowCount(), 4) << "before the flight, or from L...";

    // All of: date at least 2024-01-05 and from E...
    TFrmFilterBuilder all(TGridFilter(), grid.Model().Layout(), prompt);
    all.Join()->setCurrentIndex(0);
    auto col0 = static_cast<QComboBox*>(all.Table()->cellWidget(0, 0));
    col0->setCurrentIndex(col0->findData(static_cast<int>(colDate)));
    static_cast<QComboBox*>(all.Table()->cellWidget(0, 1))->setCurrentIndex(static_cast<int>(TFilterOp::GreaterOrEqual));
    static_cast<QLineEdit*>(all.Table()->cellWidget(0, 2))->setText(QStringLiteral("2024-01-05"));
    all.AddCondition(colFrom, TFilterOp::Like, QStringLiteral("E*"));
    result = all.Result();
    ASSERT_TRUE(result.has_value());
    grid.SetFilter(*result);
    EXPECT_EQ(grid.Model().View().RowCount(), 2);

    // A value the column cannot hold is refused with a message.
    static_cast<QLineEdit*>(all.Table()->cellWidget(0, 2))->setText(QStringLiteral("31 Febtember"));
    EXPECT_FALSE(all.Result().has_value());
    EXPECT_EQ(prompt.Messages.back().Kind, MessageKind::Warning);
}

TEST_F(MainWindowTest, DraggedColumnsMoveWithinTheirBand) {
    auto w = Window();
    TFlightsGrid& grid = w->Grid();
    QHeaderView* header = grid.Tree()->header();
    const TFlightsGridModel& m = grid.Model();
    // "To" dragged before "From": both in the From / To band.
    header->moveSection(header->visualIndex(m.SectionOf(colTo)), header->visualIndex(m.SectionOf(colFrom)));
    EXPECT_EQ(m.SectionOf(colTo) + 1, m.SectionOf(colFrom));
    EXPECT_EQ(header->visualIndex(m.SectionOf(colTo)), m.SectionOf(colTo)) << "the header shows the model's order";
    // "Reg" dragged among the crew columns stays in the Aircraft band.
    const std::vector<int> before = m.Columns();
    header->moveSection(header->visualIndex(m.SectionOf(colAircraftReg)), header->visualIndex(m.SectionOf(colP2)));
    EXPECT_EQ(m.Columns(), before);
}

// Restore Database... over the open log itself: the log and the airport file
// are closed only for the move, the replaced log is kept, the airport file
// opens again; a refused restore leaves the log open.
TEST_F(MainWindowTest, RestoreDatabaseClosesTheLogOnlyWhenEveryCheckPassed) {
    QTemporaryDir backups;
    qputenv("TMPDIR", QFile::encodeName(backups.path()));
    backup::TBackupChoices c;
    c.Folder = backups.path();
    c.ArchiveName = "b.zip";
    ASSERT_TRUE(backup::RunBackup(dm, prompt, c)) << Dump();
    auto w = Window();
    QAction* restore = w->Action("ActionToolsRestore");
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->text(), "Restore Database...");
    QStringList results;
    w->RestoreForm().ShowResults = [&](const QString&, const QStringList& lines) { results = lines; };
    auto restoreInto = [&](const QString& folder) {
        QTimer::singleShot(0, [&, folder] {
            backup::TFrmRestore& form = w->RestoreForm();
            ASSERT_TRUE(form.OpenArchive(backups.filePath("b.zip")));
            form.Flights->setChecked(true);
            form.FlightsFolder->setText(folder);
            form.OkClicked();
        });
        w->ToolsRestore();
    };

    // A target with an unfinished change is refused before anything closes.
    QTemporaryDir other;
    QFile::copy(logPath, other.filePath("log.udb"));
    QFile journal(other.filePath("log.udb-journal"));
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    journal.close();
    restoreInto(other.path() + "/");
    EXPECT_TRUE(results.last().startsWith("Errors occured")) << results.join("\n").toStdString();
    EXPECT_TRUE(dm.DatabaseOpen);
    EXPECT_TRUE(w->Grid().isVisible());

    // Over the open log: answered Yes to the overwrite question.
    prompt.YesNoAnswers = {true};
    restoreInto(dir.path() + "/");
    EXPECT_EQ(results.last(), "The operation completed without errors.") << results.join("\n").toStdString();
    EXPECT_TRUE(QFileInfo::exists(logPath + ".before-restore"));
    EXPECT_FALSE(dm.DatabaseOpen) << "the restored log is not opened by the restore";
    EXPECT_TRUE(dm.LocationsOpen) << "the airport file opens again" << Dump();
    EXPECT_TRUE(w->Action("ActionFileOpen")->isEnabled());
    ASSERT_TRUE(w->OpenLog(logPath));
    EXPECT_EQ(w->Grid().Model().View().RowCount(), 6);
}

TEST_F(MainWindowTest, FileImportOpensTheImportWindowAndTheGridShowsTheImportedFlights) {
    auto w = Window();
    ASSERT_NE(w->Action("ActionFileImport"), nullptr);
    EXPECT_TRUE(w->Action("ActionFileImport")->isEnabled());
    const QString path = dir.filePath(QStringLiteral("import.csv"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Date,Reg\n2024-03-02,G-ABCD\n2024-03-03,G-ABCD\n");
    }
    w->AskImportFile = [&] { return path; };
    w->ImportWindow().LastSetupPath = dir.filePath(QStringLiteral("import-setup.json"));
    w->Action("ActionFileImport")->trigger();
    TFrmImport& import = w->ImportWindow();
    EXPECT_TRUE(import.isVisible());
    EXPECT_EQ(import.LastImportFile(), path);
    import.ColumnList(itDate)->setCurrentIndex(1);
    import.ColumnList(itRegistration)->setCurrentIndex(2);
    import.DateFormatList()->setCurrentIndex(static_cast<int>(TDateFormat::YyyyMmDd));
    import.ImportClick();
    EXPECT_EQ(import.LastResult().Imported, 2);
    EXPECT_EQ(w->Grid().Model().View().RowCount(), 8);
    w->FileClose();
    EXPECT_FALSE(w->Action("ActionFileImport")->isEnabled());
}

// File - Export...: the companion format writes the whole log with the
// grid's captions; the grid's own types still export the grid.
TEST_F(MainWindowTest, FileExportWritesTheCompanionFormatOrTheGrid) {
    auto w = Window();
    w->Grid().SetColumnCaption(colUser1Int, QStringLiteral("Legs"));
    const QString plistFilter = QString::fromLatin1(kPlistDialogFilter);
    const QString excelFilter = ExportDialogFileTypes().front().Filter;
    struct TCase {
        QString Name, Filter;
        QByteArray Start;
    };
    const TCase cases[] = {{QStringLiteral("companion"), plistFilter, "<?xml"},
                           {QStringLiteral("named.plist"), excelFilter, "<?xml"},
                           {QStringLiteral("grid.xlsx"), plistFilter, "PK"}};
    for (const TCase& c : cases) {
        const QString path = dir.filePath(c.Name);
        w->AskExportFile = [&] { return std::optional(std::pair(path, c.Filter)); };
        w->Action("ActionFileExport")->trigger();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.Name.toStdString();
        const QByteArray bytes = f.readAll();
        EXPECT_TRUE(bytes.startsWith(c.Start)) << c.Name.toStdString();
        if (c.Start == "<?xml") {
            EXPECT_TRUE(bytes.contains("<key>flightCount</key>\r\n\t\t<integer>6</integer>"));
            EXPECT_TRUE(bytes.contains("<key>User1Int</key>\r\n\t\t<string>Legs</string>"));
        }
    }
    EXPECT_TRUE(prompt.Messages.empty());

    // A folder that does not exist: the reason, and no file.
    const QString missing = dir.filePath(QStringLiteral("no/such/companion.plist"));
    w->AskExportFile = [&] { return std::optional(std::pair(missing, plistFilter)); };
    w->Action("ActionFileExport")->trigger();
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_EQ(prompt.Messages[0].Kind, MessageKind::Error);
    EXPECT_TRUE(prompt.Messages[0].Text.contains(QStringLiteral("companion.plist")));
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// Help - Check for updates... against a local web server: each answer's
// message, and on Yes the installer kept in the download folder, never run.
TEST_F(MainWindowTest, CheckForUpdatesSaysWhatTheListSaysAndKeepsAVerifiedInstaller) {
    QTemporaryDir site, downloads;
    const QByteArray installer(4096, 's');
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(QDir(site.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    skylore::test::WebServer server(site.path());
    ASSERT_GT(server.Port(), 0);
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex());
    const auto list = [&](const QString& version) {
        return QStringLiteral("%1\n24.12.2026\n4096\nskylore-setup.bin\n%2\n0\nx\n%3\n")
            .arg(version, server.Url(""), sha)
            .toUtf8();
    };
    write("skylore-setup.bin", installer);
    write("same.txt", list(update::ProgramVersion()));
    write("older.txt", list(QStringLiteral("0.0.0.1")));
    write("newer.txt", list(QStringLiteral("99.0.0.0")));
    auto w = Window();
    ASSERT_NE(w->Action("ActionHelpChecknewversion"), nullptr);
    QString shown;
    w->UpdateDownloadFolder = [&] { return downloads.path(); };
    w->ShowFolder = [&](const QString& folder) { shown = folder; };

    const struct {
        const char* list;
        MessageKind kind;
        const char* text;
    } answers[] = {
        {"same.txt", MessageKind::Information, "Your version of Skylore is up-to-date."},
        {"older.txt", MessageKind::Information,
         "Your version is more recent than the latest publicly available version."},
        {"missing.txt", MessageKind::Error,
         "Unable to check for new version - please check your internet connection, or try again later."},
    };
    for (const auto& a : answers) {
        settings.UpdateListURL = server.Url(QString::fromLatin1(a.list));
        prompt.Messages.clear();
        w->Action("ActionHelpChecknewversion")->trigger();
        ASSERT_FALSE(prompt.Messages.empty()) << a.list;
        EXPECT_EQ(prompt.Messages.back().Kind, a.kind) << a.list;
        EXPECT_EQ(prompt.Messages.back().Text, QString::fromLatin1(a.text));
    }

    // A newer version: No leaves everything alone, Yes receives and keeps it.
    settings.UpdateListURL = server.Url(QStringLiteral("newer.txt"));
    prompt.YesNoAnswers = {false};
    w->HelpCheckForUpdates();
    EXPECT_TRUE(prompt.Questions.back().startsWith(QStringLiteral("A new version (99.0.0.0, released on ")));
    EXPECT_TRUE(QDir(downloads.path()).isEmpty());
    prompt.YesNoAnswers = {true};
    prompt.Messages.clear();
    w->HelpCheckForUpdates();
    const QString kept = QDir(downloads.path()).filePath(QStringLiteral("skylore-setup.bin"));
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_EQ(shown, downloads.path());
    ASSERT_FALSE(prompt.Messages.empty());
    EXPECT_TRUE(prompt.Messages.back().Text.contains(QStringLiteral("skylore-setup.bin")));
    EXPECT_FALSE(QFileInfo(kept).isExecutable()) << "the installer is never made runnable or run";
}

// Tools - Delete all flights: the typed YES, then the flights go and the
// message names the safety copy; an empty log says so without the dialog.
TEST_F(MainWindowTest, DeleteAllFlightsNeedsATypedYesAndKeepsACopy) {
    TFrmDeleteAllFlights dialog;
    dialog.show();
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    for (const auto& [typed, enabled] : std::vector<std::pair<const char*, bool>>{
             {"yes", true}, {"Yes", true}, {"YES", true}, {"YES ", false}, {" YES", false}, {"YE", false}}) {
        dialog.Answer()->setText(QString::fromLatin1(typed));
        EXPECT_EQ(dialog.OkButton()->isEnabled(), enabled) << '"' << typed << '"';
    }
    dialog.hide();
    dialog.show();
    EXPECT_TRUE(dialog.Answer()->text().isEmpty()) << "each showing starts empty";
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    dialog.hide();

    auto w = Window();
    QAction* action = w->Action("ActionToolsDeleteAllFlights");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("Delete all flights"));
    bool asked = false;
    w->ConfirmDeleteAll = [&] {
        asked = true;
        return false;
    };
    action->trigger();
    EXPECT_TRUE(asked);
    EXPECT_EQ(w->Grid().Model().View().RowCount(), 6) << "Cancel deletes nothing";
    w->ConfirmDeleteAll = [] { return true; };
    prompt.Messages.clear();
    action->trigger();
    EXPECT_EQ(w->Grid().Model().View().RowCount(), 0);
    ASSERT_FALSE(prompt.Messages.empty());
    EXPECT_TRUE(prompt.Messages.back().Text.startsWith(QStringLiteral("6 flights and 0 attachments have been deleted")))
        << prompt.Messages.back().Text.toStdString();
    EXPECT_TRUE(prompt.Messages.back().Text.contains(QStringLiteral("log.before-delete-all-")));
    asked = false;
    w->ConfirmDeleteAll = [&] {
        asked = true;
        return true;
    };
    action->trigger();
    EXPECT_FALSE(asked);
    EXPECT_EQ(prompt.Messages.back().Text, QStringLiteral("Nothing to delete: the table does not contain any records."));
}

// Tools - Repair Database...: "&Repair" only while a box is ticked; with the
// log open it is rebuilt, opened again and shown; without a log any chosen
// file is repaired.
TEST_F(MainWindowTest, RepairDatabaseRebuildsTheOpenLogAndShowsItAgain) {
    TFrmRepair dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Repair database:"));
    EXPECT_FALSE(dialog.MainBox()->isChecked());
    EXPECT_FALSE(dialog.LocationsBox()->isChecked());
    EXPECT_FALSE(dialog.RepairButton()->isEnabled());
    dialog.MainBox()->setChecked(true);
    dialog.LocationsBox()->setChecked(true);
    dialog.MainBox()->setChecked(false);
    EXPECT_TRUE(dialog.RepairButton()->isEnabled());
    dialog.LocationsBox()->setChecked(false);
    EXPECT_FALSE(dialog.RepairButton()->isEnabled()) << "unticking the last box disables it again";

    auto w = Window();
    QAction* action = w->Action("ActionToolsRepair");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("Repair Database..."));
    w->ChooseRepair = [] { return std::optional<std::pair<bool, bool>>(); };
    prompt.Messages.clear();
    action->trigger();
    EXPECT_TRUE(prompt.Messages.empty()) << "Cancel: no message";

    w->ChooseRepair = [] { return std::optional<std::pair<bool, bool>>(std::make_pair(true, true)); };
    action->trigger();
    ASSERT_FALSE(prompt.Messages.empty());
    const QString message = prompt.Messages.back().Text;
    EXPECT_TRUE(message.startsWith(QStringLiteral("Database repaired\n\nThe file as it was before the repair is kept as")))
        << message.toStdString();
    EXPECT_EQ(message.count(QStringLiteral("Nothing was lost.")), 2) << "both files";
    EXPECT_TRUE(dm.DatabaseOpen);
    EXPECT_TRUE(dm.LocationsOpen);
    EXPECT_EQ(w->Grid().Model().View().RowCount(), 6) << "the grid shows the log again";

    w->FileClose();
    w->AskRepairFile = [this] { return logPath; };
    action->trigger();
    EXPECT_TRUE(prompt.Messages.back().Text.startsWith(QStringLiteral("The selected database has been repaired.")))
        << prompt.Messages.back().Text.toStdString();
}

// The File menu's password commands: the set-password dialog with its
// checks, then removal after the current password.
TEST_F(MainWindowTest, SetAndRemovePasswordFromTheFileMenu) {
    auto w = Window();
    EXPECT_TRUE(w->Action("ActionFileSetPassword")->isVisible());
    EXPECT_FALSE(w->Action("ActionFileRemovePassword")->isVisible());
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<TFrmSetPassword*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Set Password:"));
        EXPECT_EQ(dialog->EditFirst()->echoMode(), QLineEdit::Password);
        dialog->EditFirst()->setText(QStringLiteral("Secret1"));
        dialog->EditSecond()->setText(QStringLiteral("Secret2"));
        dialog->BtnOkClick();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->EditFirst()->text().isEmpty());
        dialog->EditFirst()->setText(QStringLiteral("Secret1"));
        dialog->EditSecond()->setText(QStringLiteral("Secret1"));
        dialog->BtnOkClick();
        EXPECT_TRUE(dialog->EditFirst()->text().isEmpty()) << "closing clears the fields";
        checked = true;
    });
    w->Action("ActionFileSetPassword")->trigger();
    ASSERT_TRUE(checked);
    ASSERT_FALSE(prompt.Messages.empty());
    EXPECT_EQ(prompt.Messages.back().Text, QString::fromUtf8(pwmsg::NotTheSame));
    EXPECT_TRUE(dm.PasswordProtected);
    EXPECT_FALSE(w->Action("ActionFileSetPassword")->isVisible());
    EXPECT_TRUE(w->Action("ActionFileRemovePassword")->isVisible());
    EXPECT_EQ(VerifyPassword(ReadStoredPassword(dm.TableSystem), QStringLiteral("Secret1")), TVerifyResult::Correct);

    prompt.TextAnswers = {QStringLiteral("Secret1")};
    w->Action("ActionFileRemovePassword")->trigger();
    EXPECT_FALSE(dm.PasswordProtected);
    EXPECT_TRUE(w->Action("ActionFileSetPassword")->isVisible());
    EXPECT_FALSE(ReadStoredPassword(dm.TableSystem).Protected());
}

// The set-password dialog's check box: off by default, with the sentence
// saying what encryption protects; ticked, the log is rewritten encrypted
// and shown again, and removing the password removes the encryption.
TEST_F(MainWindowTest, TheEncryptCheckBoxEncryptsTheLogAndRemovingDecryptsIt) {
    auto w = Window();
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<TFrmSetPassword*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->CheckEncrypt()->text(), QString::fromUtf8(encmsg::CheckBoxCaption));
        EXPECT_FALSE(dialog->CheckEncrypt()->isChecked());
        auto* note = dialog->findChild<QLabel*>(QStringLiteral("LabelEncrypt"));
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->text(), QString::fromUtf8(encmsg::EncryptSentence));
        dialog->EditFirst()->setText(QStringLiteral("Secret1"));
        dialog->EditSecond()->setText(QStringLiteral("Secret1"));
        QTest::mouseClick(dialog->CheckEncrypt(), Qt::LeftButton, {}, QPoint(6, dialog->CheckEncrypt()->height() / 2));
        EXPECT_TRUE(dialog->CheckEncrypt()->isChecked());
        dialog->BtnOkClick();
        checked = true;
    });
    w->Action("ActionFileSetPassword")->trigger();
    ASSERT_TRUE(checked);
    EXPECT_TRUE(dm.DatabaseOpen);
    EXPECT_TRUE(dm.PasswordProtected);
    EXPECT_TRUE(OpenLogEncrypted(dm));
    EXPECT_TRUE(LogIsEncrypted(logPath));
    EXPECT_EQ(w->Grid().Model().View().RowCount(), 6) << "the grid shows the log again";
    ASSERT_FALSE(prompt.Messages.empty());
    EXPECT_TRUE(prompt.Messages.back().Text.contains(QString::fromUtf8(encmsg::BackupsStayReadable)));
    EXPECT_FALSE(w->Action("ActionFileSetPassword")->isVisible());

    prompt.TextAnswers = {QStringLiteral("Secret1")};
    w->Action("ActionFileRemovePassword")->trigger();
    EXPECT_TRUE(dm.DatabaseOpen);
    EXPECT_FALSE(dm.PasswordProtected);
    EXPECT_FALSE(LogIsEncrypted(logPath));
    EXPECT_EQ(w->Grid().Model().View().RowCount(), 6);
    EXPECT_TRUE(w->Action("ActionFileSetPassword")->isVisible());
}

TEST_F(MainWindowTest, TheSimulatorMenuOpensTheSessionListsWhoseLayoutsTheLogKeeps) {
    auto w = Window();
    QMenu* simulator = nullptr;
    for (QAction* a : w->menuBar()->actions())
        if (a->text() == QStringLiteral("&Simulator"))
            simulator = a->menu();
    ASSERT_NE(simulator, nullptr);
    QAction* trainee = w->Action("ActionSimulatorSessionsAsTrainee");
    QAction* trainer = w->Action("ActionSimulatorSessionsAsTrainer");
    ASSERT_TRUE(trainee && trainer);
    EXPECT_TRUE(simulator->actions().contains(trainee) && simulator->actions().contains(trainer));
    EXPECT_EQ(trainee->text(), QStringLiteral("Sessions as Trainee..."));
    EXPECT_EQ(trainer->text(), QStringLiteral("Sessions as Trainer..."));

    trainee->trigger();
    trainer->trigger();
    EXPECT_TRUE(w->TraineeSessionsWindow().isVisible());
    EXPECT_TRUE(w->TrainerSessionsWindow().isVisible());
    EXPECT_FALSE(w->TraineeSessionsWindow().isModal()) << "the lists are modeless";
    w->TrainerSessionsWindow().Grid()->horizontalHeader()->setSectionHidden(rcLocation, true);

    // Closing the log stores both layouts and closes the lists.
    w->FileClose();
    EXPECT_FALSE(w->TraineeSessionsWindow().isVisible());
    EXPECT_FALSE(trainee->isEnabled());
    ASSERT_TRUE(w->OpenLog(logPath));
    EXPECT_TRUE(LoadGridLayout(dm, QString::fromLatin1(kTraineeSessionsGridName)).has_value());
    const auto stored = LoadGridLayout(dm, QString::fromLatin1(kTrainerSessionsGridName));
    ASSERT_TRUE(stored.has_value());
    const auto layout = TSessionGridLayout::Deserialize(*stored, TrainerGridColumns());
    ASSERT_TRUE(layout.has_value());
    EXPECT_FALSE(layout->Columns[rcLocation].Visible);
}
