// The main window's Add and Edit this flight: the flight form opened from
// the tool bar, the Insert key, Enter and a double click on a cell, and the
// titles of the user columns on the form's labels.
#include "DataModuleFixture.h"
#include "FlightsGrid.h"
#include "FlightsGridColumns.h"
#include "FrmFlt.h"
#include "FrmMain.h"
#include "LocaleFormat.h"
#include "Settings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QToolBar>

using namespace skylore;
using namespace skylore::test;

namespace {

int argc = 1;
char name[] = "test_frm_main_entry";
char* argv[] = {name, nullptr};

QApplication& App() {
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class MainEntryTest : public DataModuleTest {
protected:
    void SetUp() override {
        App();
        SetLocaleFormat(LocaleFormat{});
        DataModuleTest::SetUp();
        OpenAll();
        settings = DefaultSettings();
        settings.CheckRemindersOnStartup = false; // the reminder check has tests of its own
        settings.AppQuitConfirmation = false;
        aircraft = AddAircraft("G-ABCD");
        for (int i = 0; i < 3; ++i) {
            dm.TableFlights.Append();
            dm.TableFlights.FieldByName("Aircraft_ID").SetAsInteger(aircraft);
            dm.TableFlights.FieldByName("Date_Of_Flight").SetAsDateTime(EncodeDate(2024, 1, 5 + i));
            dm.TableFlights.FieldByName("Off_Blocks").SetAsDateTime(10 / 24.0);
            dm.TableFlights.FieldByName("On_Blocks").SetAsDateTime(11 / 24.0);
            dm.TableFlights.FieldByName("Departure").SetAsString("EGLL");
            dm.TableFlights.FieldByName("Destination").SetAsString("LFPG");
            dm.TableFlights.Post();
            ids.push_back(dm.TableFlights.FieldByName("Flight_ID").AsInteger());
        }
        window = std::make_unique<TFrmMain>(dm, source, settings, prompt);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->RunFlightForm = [this](TFrmFlt& form) {
            ++opened;
            form.show();
            QApplication::processEvents();
            shownTitle = form.windowTitle();
            shownDate = form.EditDate->date();
            if (drive)
                drive(form);
            else
                form.BtnCancel->click();
            return form.result();
        };
    }
    void TearDown() override {
        window->SkipQuitConfirmation = true;
        window.reset();
    }

    TSettings settings;
    std::int32_t aircraft = 0;
    std::vector<std::int32_t> ids;
    std::unique_ptr<TFrmMain> window;
    int opened = 0;
    QString shownTitle;
    QDate shownDate;
    std::function<void(TFrmFlt&)> drive;
};

} // namespace

TEST_F(MainEntryTest, AddOpensTheFormOnANewFlightAndFocusesItWhenSaved) {
    TFlightsGrid& grid = window->Grid();
    QAction* add = window->Action("ActionRecordAdd");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->text(), QStringLiteral("Add"));
    const QList<QAction*> bar = window->findChild<QToolBar*>(QStringLiteral("ToolBarFlights"))->actions();
    ASSERT_GT(bar.indexOf(add), bar.indexOf(window->Action("ActionRecordLast")));
    EXPECT_EQ(bar.indexOf(window->Action("ActionRecordDelete")), bar.indexOf(add) + 1);

    drive = [](TFrmFlt& form) {
        form.EditDate->setDate(QDate(2024, 2, 1));
        form.ComboAircraft->setFocus();
        form.ComboAircraft->setEditText(QStringLiteral("G-ABCD"));
        form.EditOff->setTime(QTime(9, 0));
        form.EditOn->setTime(QTime(10, 30));
        form.BtnOk->click();
    };
    grid.Tree()->setFocus();
    QTest::keyClick(grid.Tree(), Qt::Key_Insert);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(shownTitle, QStringLiteral("Add new flight:"));
    ASSERT_EQ(grid.Model().View().RowCount(), 4) << Dump();
    const int added = grid.FocusedFlightId();
    EXPECT_FALSE(std::count(ids.begin(), ids.end(), added)) << "the new flight is focused";
    EXPECT_EQ(dm.TableFlights.State(), udb::dsBrowse);

    // Keypad plus, and a form cancelled: nothing is added and the grid stays.
    drive = nullptr;
    QTest::keyClick(grid.Tree(), Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(shownDate, QDate(2024, 2, 1)) << "a new flight starts on the last date saved";
    EXPECT_EQ(grid.Model().View().RowCount(), 4);
    EXPECT_EQ(dm.TableFlights.RecordCount(), 4);
    EXPECT_EQ(grid.FocusedFlightId(), added);
}

TEST_F(MainEntryTest, EnterAndADoubleClickOnACellEditTheFocusedFlight) {
    TFlightsGrid& grid = window->Grid();
    ASSERT_TRUE(grid.FocusFlight(ids[1]));
    grid.Tree()->setFocus();
    QTest::keyClick(grid.Tree(), Qt::Key_Return);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(shownTitle, QStringLiteral("Edit flight:"));
    EXPECT_EQ(shownDate, QDate(2024, 1, 6));

    ASSERT_TRUE(grid.FocusFlight(ids[2]));
    QTreeView* tree = grid.Tree();
    QRect cell;
    for (int c = 0; c < tree->model()->columnCount() && cell.isEmpty(); ++c)
        if (!tree->isColumnHidden(c))
            cell = tree->visualRect(tree->currentIndex().siblingAtColumn(c));
    ASSERT_FALSE(cell.isEmpty());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(shownDate, QDate(2024, 1, 7));

    // The context menu's command, with the form saving a change.
    drive = [](TFrmFlt& form) {
        form.EditOn->setFocus();
        form.EditOn->setTime(QTime(12, 0));
        form.BtnOk->click();
    };
    ASSERT_TRUE(grid.FocusFlight(ids[0]));
    QAction* edit = window->Action("ActionEditThisFlight");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("Edit this flight"));
    edit->trigger();
    EXPECT_EQ(opened, 3);
    EXPECT_DOUBLE_EQ(mem.MTFlights.Find(ids[0])->Duration, 2.0);
    EXPECT_EQ(grid.FocusedFlightId(), ids[0]);
    EXPECT_EQ(dm.TableFlights.RecordCount(), 3);
}

TEST_F(MainEntryTest, TheUserColumnTitlesReachTheFormsLabels) {
    std::vector<QString> answers = {QStringLiteral("Sim time"), QStringLiteral("Checkride")};
    window->AskTitle = [&](const QString&, const QString&, const QString&) -> std::optional<QString> {
        const QString a = answers.front();
        answers.erase(answers.begin());
        return a;
    };
    TFrmFlt& form = window->FlightForm();
    EXPECT_EQ(form.LabelUserTime[1]->text(), QStringLiteral("User2"));
    window->ChangeColumnTitle(colUser1HM + 1);
    EXPECT_EQ(form.LabelUserTime[1]->text(), QStringLiteral("Sim time")) << "the decimal twin shares the title";
    window->ChangeColumnTitle(colUser1Bool + 3);
    EXPECT_EQ(form.CheckUserBool[3]->text(), QStringLiteral("Checkride"));
    EXPECT_EQ(form.LabelUserInt[0]->text(), QStringLiteral("Integer 1"));
}
