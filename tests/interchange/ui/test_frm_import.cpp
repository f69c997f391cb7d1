// The import window under QTest (offscreen): its tabs and lists, the title
// line above a header, the same-file question, the checks before a run, a
// run with its results, cancel, setups and presets, and the last setup.
#include "DataModuleFixture.h"
#include "FrmImport.h"
#include "ImportSetup.h"
#include "Settings.h"
#include "FrmLocations.h"
#include "RecordEditors.h"
#include "RefEditors.h"
#include "TimeCalc.h"
#include "Windows1252.h"
#include "udbUdbTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace skylore;
using namespace skylore::test;

namespace {

int argc = 1;
char name[] = "test_frm_import";
char* argv[] = {name, nullptr};

QApplication& App() {
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class TNoEditors : public TImportEditors {
public:
    std::optional<std::int32_t> AddAircraftType(const QString&) override { return std::nullopt; }
    bool AddAirport(const QString&) override { return false; }
    bool EditAirport(const QString&) override { return false; }
};

class FrmImportTest : public DataModuleTest {
protected:
    void SetUp() override {
        App();
        DataModuleTest::SetUp();
        OpenAll();
        AddAircraft("G-ABCD");
        window = std::make_unique<TFrmImport>(dm, calc, settings, prompt, editors);
        window->LastSetupPath = dir.filePath(QStringLiteral("import-setup.json"));
    }
    void TearDown() override { window.reset(); }

    QString Write(const QByteArray& bytes, const char* file = "flights.csv") {
        const QString path = dir.filePath(QString::fromLatin1(file));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    std::vector<QString> MessagesOf(MessageKind kind) const {
        std::vector<QString> texts;
        for (const auto& m : prompt.Messages)
            if (m.Kind == kind)
                texts.push_back(m.Text);
        return texts;
    }

    TSettings settings = DefaultSettings();
    TTimeCalc calc;
    TNoEditors editors;
    std::unique_ptr<TFrmImport> window;
};

const QByteArray kFile = "Flights of J. Doe\n"
                         "Date,Reg,From,To,Off,On,Notes\n"
                         "2020-01-05,G-ABCD,EGLL,EDDF,09:00,10:30,one\n"
                         "2020-01-06,G-ZZZZ,EGLL,EDDF,09:00,10:30,two\n"
                         "2020-01-07,G-ABCD,EGLL,EDDF,09:00,10:30,three\n";

TEST_F(FrmImportTest, TabsListsAndTheTitleLineAboveTheHeader) {
    window->OwnFieldCaptions = [] { return QStringList{QStringLiteral("Sim time")}; };
    ASSERT_TRUE(window->OpenImportFile(Write(kFile)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Import"));
    const QStringList tabs = [&] {
        QStringList t;
        for (int i = 0; i < window->Tabs()->count(); ++i)
            t.append(window->Tabs()->tabText(i));
        return t;
    }();
    EXPECT_EQ(tabs, (QStringList{"Aircraft / Date Range", "General:", "Date and Time:", "Operating Capacity",
                                 "Own Fields", "Results"}));
    // Every list: "(Unassigned)", then the header's columns (the title line skipped).
    QComboBox* date = window->ColumnList(itDate);
    ASSERT_EQ(date->count(), 8);
    EXPECT_EQ(date->itemText(0), QStringLiteral("(Unassigned)"));
    EXPECT_EQ(date->itemText(1), QStringLiteral("Date"));
    EXPECT_EQ(date->currentIndex(), 0);
    EXPECT_EQ(window->CapacityList(clP1UnderSupervision, 5)->count(), 8);
    EXPECT_EQ(window->OwnFieldList(15)->count(), 8);
    EXPECT_EQ(window->OwnFieldLabel(0)->text(), QStringLiteral("Sim time:"));
    EXPECT_EQ(window->OwnFieldLabel(1)->text(), QStringLiteral("User2:"));
    EXPECT_EQ(window->DateFormatList()->currentIndex(), -1);
    EXPECT_EQ(window->DateFormatList()->count(), 6);
    EXPECT_EQ(window->File().FirstDataLine, 2);

    // Enabling follows the choices.
    EXPECT_FALSE(window->ColumnList(itDuration)->isEnabled());
    EXPECT_TRUE(window->ColumnList(itOffBlocks)->isEnabled());
    window->TimeModeButton(TTimeMode::Combined)->setChecked(true);
    EXPECT_TRUE(window->ColumnList(itDuration)->isEnabled());
    EXPECT_TRUE(window->ColumnList(itOffBlocks)->isEnabled());
    window->TimeModeButton(TTimeMode::Durations)->setChecked(true);
    EXPECT_FALSE(window->ColumnList(itOffBlocks)->isEnabled());
    window->CalculateTakeOffsCheck()->setChecked(true);
    EXPECT_FALSE(window->ColumnList(itDayLandings)->isEnabled());
    EXPECT_TRUE(window->ColumnList(itCapacity)->isEnabled());
    window->CapacityFromDurationsButton()->setChecked(true);
    EXPECT_FALSE(window->ColumnList(itCapacity)->isEnabled());
    EXPECT_FALSE(window->SkipBeforeDate()->isEnabled());
    window->SkipBeforeCheck()->setChecked(true);
    EXPECT_TRUE(window->SkipBeforeDate()->isEnabled());
}

TEST_F(FrmImportTest, SameFileQuestionKeepsOrResetsTheAssignments) {
    const QString path = Write(kFile);
    ASSERT_TRUE(window->OpenImportFile(path));
    window->ColumnList(itRemarks)->setCurrentIndex(7);
    prompt.YesNoAnswers = {true};
    ASSERT_TRUE(window->OpenImportFile(path));
    EXPECT_EQ(prompt.Questions.back(), QString::fromUtf8(importmsg::SameFileQuestion));
    EXPECT_EQ(window->ColumnList(itRemarks)->currentIndex(), 7);
    prompt.YesNoAnswers = {false};
    ASSERT_TRUE(window->OpenImportFile(path));
    EXPECT_EQ(window->ColumnList(itRemarks)->currentIndex(), 0);

    EXPECT_FALSE(window->OpenImportFile(dir.filePath(QStringLiteral("none.csv"))));
    EXPECT_TRUE(MessagesOf(MessageKind::Error).back().startsWith(QStringLiteral("File not found: ")));
    EXPECT_FALSE(window->OpenImportFile(Write("Date,Reg\n", "empty.csv")));
    EXPECT_EQ(MessagesOf(MessageKind::Error).back(), QString::fromUtf8(importmsg::NoFlights));
}

TEST_F(FrmImportTest, ChecksThenARunWithItsResults) {
    ASSERT_TRUE(window->OpenImportFile(Write(kFile)));
    QTest::mouseClick(window->BtnImport(), Qt::LeftButton);
    EXPECT_EQ(MessagesOf(MessageKind::Warning),
              (std::vector<QString>{QString::fromUtf8(importmsg::NoDateColumn),
                                    QString::fromUtf8(importmsg::NoDateFormat),
                                    QString::fromUtf8(importmsg::NoRegistrationColumn)}));
    EXPECT_EQ(dm.TableFlights.RecordCount(), 0);

    window->ColumnList(itDate)->setCurrentIndex(1);
    window->ColumnList(itRegistration)->setCurrentIndex(2);
    window->ColumnList(itDeparture)->setCurrentIndex(3);
    window->ColumnList(itDestination)->setCurrentIndex(4);
    window->ColumnList(itOffBlocks)->setCurrentIndex(5);
    window->ColumnList(itOnBlocks)->setCurrentIndex(6);
    window->ColumnList(itRemarks)->setCurrentIndex(7);
    window->DateFormatList()->setCurrentIndex(static_cast<int>(TDateFormat::YyyyMmDd));
    window->CalculateTakeOffsCheck()->setChecked(true);
    prompt.Messages.clear();
    QTest::mouseClick(window->BtnImport(), Qt::LeftButton);
    EXPECT_TRUE(prompt.Messages.empty());
    EXPECT_EQ(dm.TableFlights.RecordCount(), 2);
    EXPECT_EQ(mem.MTFlights.RecordCount(), 2u);
    EXPECT_TRUE(window->BtnImport()->isEnabled());
    EXPECT_TRUE(window->Tabs()->isEnabled());
    EXPECT_TRUE(window->BtnCancelImport()->isHidden());
    EXPECT_TRUE(window->Progress()->isHidden());
    ASSERT_EQ(window->SkippedList()->count(), 1);
    EXPECT_EQ(window->SkippedList()->item(0)->text(),
              QStringLiteral("2020-01-06,G-ZZZZ,EGLL,EDDF,09:00,10:30,two"));
    EXPECT_EQ(window->ProblemText()->text(), QStringLiteral("n/a"));
    window->SkippedList()->setCurrentRow(0);
    EXPECT_EQ(window->ProblemText()->text(), QStringLiteral("Aircraft registration not present in database: G-ZZZZ"));

    const QString out = dir.filePath(QStringLiteral("skipped.txt"));
    window->AskSkippedLinesPath = [&] { return out; };
    window->SaveSkippedLinesClick();
    QFile saved(out);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("Date,Reg,From,To,Off,On,Notes\n"
                                          "2020-01-06,G-ZZZZ,EGLL,EDDF,09:00,10:30,two\n"));

    // The run saved its choices as the last setup.
    QStringList problems;
    QFile last(window->LastSetupPath);
    ASSERT_TRUE(last.open(QIODevice::ReadOnly));
    const auto setup = ParseImportSetup(last.readAll(), QStringLiteral("last"), problems);
    ASSERT_TRUE(setup);
    EXPECT_EQ(std::get<int>(setup->Columns[itRemarks].Ref), 6);
    EXPECT_TRUE(setup->CalculateTakeOffsAndLandings);

    // A window of a later program run takes that setup for a file with the same headers.
    TFrmImport later(dm, calc, settings, prompt, editors);
    later.LastSetupPath = window->LastSetupPath;
    ASSERT_TRUE(later.OpenImportFile(Write(kFile, "again.csv")));
    EXPECT_EQ(later.ColumnList(itRemarks)->currentIndex(), 7);
    EXPECT_EQ(later.DateFormatList()->currentIndex(), static_cast<int>(TDateFormat::YyyyMmDd));
    EXPECT_TRUE(later.CalculateTakeOffsCheck()->isChecked());
    // ... and only its other choices for a file with other headers.
    TFrmImport other(dm, calc, settings, prompt, editors);
    other.LastSetupPath = window->LastSetupPath;
    ASSERT_TRUE(other.OpenImportFile(Write("Datum,Kennzeichen\n2020-01-05,G-ABCD\n", "other.csv")));
    EXPECT_EQ(other.ColumnList(itDate)->currentIndex(), 0);
    EXPECT_EQ(other.DateFormatList()->currentIndex(), static_cast<int>(TDateFormat::YyyyMmDd));
}

TEST_F(FrmImportTest, EmptyResultsCannotBeSaved) {
    ASSERT_TRUE(window->OpenImportFile(Write(kFile)));
    bool asked = false;
    window->AskSkippedLinesPath = [&] {
        asked = true;
        return QString();
    };
    window->SaveSkippedLinesClick();
    EXPECT_FALSE(asked);
    EXPECT_EQ(MessagesOf(MessageKind::Information),
              std::vector<QString>{QString::fromUtf8(importmsg::EmptyListCannotBeSaved)});
    // Help explains the steps.
    prompt.Messages.clear();
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("&Help"))
            b->click();
    const auto help = MessagesOf(MessageKind::Information);
    ASSERT_EQ(help.size(), 1u);
    EXPECT_TRUE(help.front().startsWith(QStringLiteral("Importing flights:")));
}

TEST_F(FrmImportTest, CancelStopsTheRunAndKeepsWhatWasImported) {
    QByteArray bytes = "Date,Reg\n";
    for (int d = 1; d <= 9; ++d)
        bytes += "2020-01-0" + QByteArray::number(d) + ",G-ABCD\n";
    ASSERT_TRUE(window->OpenImportFile(Write(bytes)));
    window->ColumnList(itDate)->setCurrentIndex(1);
    window->ColumnList(itRegistration)->setCurrentIndex(2);
    window->DateFormatList()->setCurrentIndex(static_cast<int>(TDateFormat::YyyyMmDd));
    prompt.CancelAfterPolls = 3;
    window->ImportClick();
    EXPECT_TRUE(window->LastResult().Cancelled);
    EXPECT_EQ(dm.TableFlights.RecordCount(), 4);
}

TEST_F(FrmImportTest, PresetsAndSavedSetups) {
    ASSERT_TRUE(window->OpenImportFile(
        Write("Date,Departure Place,Departure Time,Arrival Place,Arrival Time,Aircraft Model,Aircraft Reg,"
              "Time Total,Time PIC\n07/06/2020,EGLL,0900,EDDF,1030,C172,G-ABCD,2:00,2:00\n")));
    // A preset whose header marker the file lacks is refused; the file stays read as it was.
    EXPECT_FALSE(window->ApplySetup(ImportPresetJson(QStringLiteral("foreflight")), QStringLiteral("foreflight")));
    EXPECT_EQ(MessagesOf(MessageKind::Error).back(),
              QStringLiteral("No line of the file starts with \"Flights Table\"."));
    EXPECT_EQ(window->ColumnList(itDate)->count(), 10);
    ASSERT_GE(window->SetupList()->findText(QStringLiteral("weblogbook")), 1);
    ASSERT_TRUE(window->ApplySetup(ImportPresetJson(QStringLiteral("weblogbook")), QStringLiteral("weblogbook")));
    EXPECT_EQ(window->ColumnList(itDate)->currentIndex(), 1);
    EXPECT_EQ(window->ColumnList(itAircraftType)->currentIndex(), 6);
    EXPECT_EQ(window->DateFormatList()->currentText(), QStringLiteral("dd-mm-yyyy"));
    EXPECT_TRUE(window->TimeModeButton(TTimeMode::Combined)->isChecked());
    EXPECT_TRUE(window->CapacityFromDurationsButton()->isChecked());
    EXPECT_EQ(window->CapacityList(clPilotInCommand, 0)->currentIndex(), 9);
    // The preset's columns this file lacks are noted.
    ASSERT_FALSE(MessagesOf(MessageKind::Information).empty());
    EXPECT_TRUE(MessagesOf(MessageKind::Information).back().contains(QStringLiteral("\"Remarks\"")));

    window->ImportClick();
    EXPECT_EQ(window->LastResult().Imported, 1) << (window->LastResult().Skipped.empty()
                                                        ? std::string()
                                                        : window->LastResult().Skipped[0].Problem.toStdString());

    // Saved and loaded back onto the same file: the same choices.
    const QString path = dir.filePath(QStringLiteral("mine.json"));
    window->AskSaveSetupPath = [&] { return path; };
    window->SaveSetupClick();
    window->ColumnList(itDate)->setCurrentIndex(0);
    window->AskLoadSetupPath = [&] { return path; };
    window->LoadSetupClick();
    EXPECT_EQ(window->ColumnList(itDate)->currentIndex(), 1);
    // Onto a file with other headers it asks first; No leaves the window alone.
    ASSERT_TRUE(window->OpenImportFile(Write("A,B\n1,2\n", "ab.csv")));
    window->ColumnList(itDate)->setCurrentIndex(2);
    prompt.YesNoAnswers = {false};
    window->LoadSetupClick();
    EXPECT_EQ(prompt.Questions.back(), QString::fromUtf8(importmsg::OtherHeadersQuestion));
    EXPECT_EQ(window->ColumnList(itDate)->currentIndex(), 2);
}

// The program's editors: the aircraft-types editor on the new type, the
// airports editor on a new airport; OK stores the record, Cancel drops it.
TEST_F(FrmImportTest, TheProgramsEditorsStoreOnOkAndDropOnCancel) {
    TRecordEditors dialogs(dm, nullptr);
    TGuiImportEditors gui(dm, dialogs);
    auto answer = [&](QDialog& dialog, bool ok) {
        QTimer::singleShot(50, &dialog, [&dialog, ok] {
            if (ok) {
                if (auto* ref = dynamic_cast<TRefEditor*>(&dialog))
                    ref->Ok();
                else
                    static_cast<TFrmLocations&>(dialog).Ok();
            } else {
                dialog.reject();
            }
        });
    };
    const int types = dm.TableAircraftTypes.RecordCount();
    answer(dialogs.AircraftTypes(), false);
    EXPECT_FALSE(gui.AddAircraftType(QStringLiteral("B744")));
    EXPECT_EQ(dm.TableAircraftTypes.RecordCount(), types);
    answer(dialogs.AircraftTypes(), true);
    const auto id = gui.AddAircraftType(QStringLiteral("B744"));
    ASSERT_TRUE(id);
    EXPECT_EQ(dm.TableAircraftTypes.RecordCount(), types + 1);
    ASSERT_TRUE(dm.TableAircraftTypes.Locate("Aircraft_Type_ID", {udb::TValue(*id)}));
    EXPECT_EQ(DecodeWindows1252(dm.TableAircraftTypes.FieldByName("Aircraft_ICAO_Type").AsString()),
              QStringLiteral("B744"));

    answer(dialogs.Locations(), false);
    EXPECT_FALSE(gui.AddAirport(QStringLiteral("ZZZZ")));
    EXPECT_FALSE(dm.LocateAirport(QStringLiteral("ZZZZ")));
    answer(dialogs.Locations(), true);
    EXPECT_TRUE(gui.AddAirport(QStringLiteral("ZZZZ")));
    EXPECT_TRUE(dm.LocateAirport(QStringLiteral("ZZZZ")));
    answer(dialogs.Locations(), true);
    EXPECT_TRUE(gui.EditAirport(QStringLiteral("XYZ")));
}

} // namespace
