// The simulator session lists and their editors, driven as a user drives
// them on a log made by the test: adding and opening sessions, the crew
// fields that find or create pilots, the expiry date, deleting, exporting
// and the layouts kept in the log.
#include "DataModuleFixture.h"
#include "FrmEditSimSession.h"
#include "FrmSimSessions.h"
#include "GridStore.h"
#include "LocaleFormat.h"
#include "RecordEditors.h"
#include "RecordsMessages.h"
#include "RefEditors.h"
#include "SessionCombos.h"
#include "Settings.h"
#include "TimeCalc.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace skylore;
using namespace skylore::test;

namespace {

int argc = 1;
char name[] = "test_sim_session_windows";
char* argv[] = {name, nullptr};

QApplication& App() {
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class SessionWindowTest : public DataModuleTest {
protected:
    void SetUp() override {
        App();
        SetLocaleFormat(LocaleFormat{}); // dates as yyyy-MM-dd
        DataModuleTest::SetUp();
        OpenAll();
        settings = DefaultSettings();
        settings.UseDecimalHours = true;
        settings.StoreDecimalDigits = 1;
    }

    std::int32_t AddSimulator(const char* code, const char* location, bool visible = true) {
        dm.TableSimulators.Append();
        dm.TableSimulators.FieldByName("Simulator_Code").SetAsString(code);
        dm.TableSimulators.FieldByName("Location").SetAsString(location);
        dm.TableSimulators.FieldByName("Simulator_Visible").SetAsBoolean(visible);
        dm.TableSimulators.Post();
        return dm.TableSimulators.FieldByName("Simulator_ID").AsInteger();
    }

    void Hide(std::int32_t pilot) {
        ASSERT_TRUE(dm.TablePilots.Locate("PilotID", {udb::TValue(pilot)}));
        dm.TablePilots.Edit();
        dm.TablePilots.FieldByName("Visible").SetAsBoolean(false);
        dm.TablePilots.Post();
    }

    static void Leave(QLineEdit* edit, const QString& text) {
        edit->setText(text);
        emit edit->editingFinished();
    }
    static void LeaveCrew(QComboBox* combo, const QString& text) {
        combo->setEditText(text);
        emit combo->lineEdit()->editingFinished();
    }

    udb::TField& Field(udb::TUdbTable& t, const char* name) { return t.FieldByName(name); }

    TSettings settings;
    TTimeCalc calc;
    TRecordEditors editors{dm, nullptr};
};

} // namespace

TEST_F(SessionWindowTest, AddingATraineeSessionComputesTheDurationProposesTheExpiryAndCreatesCrew) {
    const std::int32_t p2Only = CreatePilot(dm, "Smith", {.P2 = true});
    const std::int32_t sim = AddSimulator("B737-1", "Gatwick");
    TFrmTraineeSimSessions w(dm, settings, calc, editors);
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Simulator Training"));
    EXPECT_EQ(w.ActionPrior->text(), QStringLiteral("Prior"));
    std::int32_t created = 0;
    w.RunEditor = [&](TSimSessionEditor&) {
        TFrmEditSimSession& e = w.Editor();
        e.show();
        EXPECT_EQ(e.windowTitle(), QStringLiteral("Simulator Session - Trainee"));
        EXPECT_EQ(dm.TableSimSessions.State(), udb::dsInsert);
        EXPECT_EQ(e.EditDate->text(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))
            << "a new session is dated today";
        EXPECT_TRUE(e.EditStart->text().isEmpty());
        EXPECT_FALSE(e.EditExpiryDate->isEnabled());

        // 23:30 to 00:30 is an hour, past midnight.
        Leave(e.EditStart, QStringLiteral("23:30"));
        Leave(e.EditFinish, QStringLiteral("00:30"));
        EXPECT_DOUBLE_EQ(Field(dm.TableSimSessions, "Sim_Session_Duration").AsFloat(), 1.0);
        EXPECT_NEAR(Field(dm.TableSimSessions, "Sim_Session_Duration_HM").AsDateTime(), 1.0 / 24, 1e-9);
        EXPECT_EQ(e.EditDuration->text(), QStringLiteral("1"));

        // Leaving the date proposes an expiry only while "expires on" is ticked.
        Leave(e.EditDate, QStringLiteral("2024-03-15"));
        EXPECT_TRUE(Field(dm.TableSimSessions, "Sim_Session_ExpiryDate").IsNull());
        e.CheckExpires->click();
        EXPECT_EQ(Field(dm.TableSimSessions, "Sim_Session_ExpiryDate").AsDateTime(), EncodeDate(2025, 3, 31));
        EXPECT_TRUE(e.EditExpiryDate->isEnabled());
        EXPECT_EQ(e.EditExpiryDate->text(), QStringLiteral("2025-03-31"));
        Leave(e.EditDate, QStringLiteral("2024-02-29"));
        EXPECT_EQ(Field(dm.TableSimSessions, "Sim_Session_ExpiryDate").AsDateTime(), EncodeDate(2025, 2, 28));
        // Up and down step the date by a day.
        QTest::keyClick(e.EditDate, Qt::Key_Up);
        EXPECT_EQ(Field(dm.TableSimSessions, "Sim_Session_Date").AsDateTime(), EncodeDate(2024, 3, 1));
        EXPECT_EQ(e.EditDate->text(), QStringLiteral("2024-03-01"));
        QTest::keyClick(e.EditDate, Qt::Key_Down);
        QTest::keyClick(e.EditDate, Qt::Key_Down);
        EXPECT_EQ(Field(dm.TableSimSessions, "Sim_Session_Date").AsDateTime(), EncodeDate(2024, 2, 28));

        const int index = e.ComboSimulator->findData(sim);
        EXPECT_GE(index, 0);
        e.ComboSimulator->setCurrentIndex(index);
        emit e.ComboSimulator->activated(index);
        EXPECT_EQ(Field(dm.TableSimSessions, "Sim_Session_Simulator_ID").AsInteger(), sim);

        // A P2-only pilot of that name is no P1: a second pilot is made.
        LeaveCrew(e.ComboP1, QStringLiteral("smith"));
        created = Field(dm.TableSimSessions, "P1_ID").AsInteger();
        EXPECT_GT(created, 0);
        EXPECT_NE(created, p2Only);
        EXPECT_EQ(e.ComboP1->currentText(), QStringLiteral("smith"));
        EXPECT_EQ(ChosenId(e.ComboP1), created);
        LeaveCrew(e.ComboP2, QStringLiteral("SMITH"));
        EXPECT_EQ(Field(dm.TableSimSessions, "P2_ID").AsInteger(), p2Only) << "the P2 is found";
        e.BtnOk()->click();
        return e.result();
    };
    w.ActionAdd->trigger();
    EXPECT_EQ(dm.TableSimSessions.State(), udb::dsBrowse);
    ASSERT_EQ(w.RowCount(), 1);
    const TPilot* pilot = mem.MTPilots.Find(created);
    ASSERT_NE(pilot, nullptr);
    EXPECT_TRUE(pilot->P1 && pilot->Visible);
    EXPECT_FALSE(pilot->P2 || pilot->TRITRE);
    EXPECT_EQ(w.CurrentId(), w.Sessions()[0].Id) << "the new session is current";
    EXPECT_EQ(w.CellText(0, tcDate), QStringLiteral("2024-02-28"));
    EXPECT_EQ(w.CellText(0, tcSimulator), QStringLiteral("B737-1"));
    EXPECT_EQ(w.CellText(0, tcExpiryDate), QStringLiteral("2025-02-28"));
    EXPECT_EQ(w.CellText(0, tcStart), QStringLiteral("23:30"));
    EXPECT_EQ(w.CellText(0, tcP1), QStringLiteral("smith"));
    EXPECT_TRUE(w.Grid()->isColumnHidden(tcDurationHM)) << "decimal hours: the clock duration is hidden";
}

TEST_F(SessionWindowTest, OpeningASessionUntickingExpiryAndCancelOrOk) {
    const std::int32_t hidden = CreatePilot(dm, "Harry Hidden", {.P1 = true});
    Hide(hidden);
    dm.TableSimSessions.Append();
    Field(dm.TableSimSessions, "Sim_Session_Date").SetAsDateTime(EncodeDate(2024, 3, 15));
    Field(dm.TableSimSessions, "Sim_Session_Expires").SetAsBoolean(true);
    Field(dm.TableSimSessions, "Sim_Session_ExpiryDate").SetAsDateTime(EncodeDate(2025, 3, 31));
    Field(dm.TableSimSessions, "stopWarningHasExpired").SetAsBoolean(true);
    dm.TableSimSessions.Post();
    const std::int32_t pilots = static_cast<std::int32_t>(mem.MTPilots.RecordCount());

    TFrmTraineeSimSessions w(dm, settings, calc, editors);
    w.show();
    bool ok = false;
    int opened = 0;
    w.RunEditor = [&](TSimSessionEditor&) {
        ++opened;
        TFrmEditSimSession& e = w.Editor();
        e.show();
        EXPECT_TRUE(e.CheckExpires->isChecked());
        e.CheckExpires->click();
        EXPECT_TRUE(Field(dm.TableSimSessions, "Sim_Session_ExpiryDate").IsNull());
        EXPECT_FALSE(e.EditExpiryDate->isEnabled());
        EXPECT_TRUE(e.EditExpiryDate->text().isEmpty());
        // The trainee's crew fields find hidden pilots too.
        LeaveCrew(e.ComboP1, QStringLiteral("harry hidden"));
        EXPECT_EQ(Field(dm.TableSimSessions, "P1_ID").AsInteger(), hidden);
        (ok ? e.BtnOk() : e.BtnCancel())->click();
        return e.result();
    };
    QTest::keyClick(w.Grid(), Qt::Key_Return); // Enter opens the current session
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(Field(dm.TableSimSessions, "Sim_Session_Expires").AsBoolean()) << "Cancel changed nothing";
    EXPECT_EQ(w.CellText(0, tcExpiryDate), QStringLiteral("2025-03-31"));
    EXPECT_EQ(static_cast<std::int32_t>(mem.MTPilots.RecordCount()), pilots);

    ok = true;
    w.Open();
    EXPECT_FALSE(Field(dm.TableSimSessions, "Sim_Session_Expires").AsBoolean());
    EXPECT_FALSE(Field(dm.TableSimSessions, "stopWarningHasExpired").AsBoolean())
        << "a changed expiry is watched again";
    EXPECT_EQ(w.CellText(0, tcExpiryDate), QString());
    EXPECT_EQ(w.CellText(0, tcP1), QStringLiteral("Harry Hidden"));
    EXPECT_EQ(static_cast<std::int32_t>(mem.MTPilots.RecordCount()), pilots) << "no pilot was made";
}

TEST_F(SessionWindowTest, TrainerSessionsCreateCrewAmongVisiblePilotsCopyTheLocationAndDeleteByKey) {
    const std::int32_t hidden = CreatePilot(dm, "Harry Hidden", {.P1 = true});
    Hide(hidden);
    const std::int32_t sim = AddSimulator("A320-2", "Toulouse");
    const std::int32_t other = AddSimulator("ATR-3", "Bristol");
    CreatePilot(dm, "Sam", {.P2 = true});
    const std::int32_t twin = CreatePilot(dm, "Sam", {.P2 = true});
    dm.TableSimSessionTypes.Append();
    Field(dm.TableSimSessionTypes, "Session_Type").SetAsString("Line check");
    dm.TableSimSessionTypes.Post();
    TFrmTrainerSimSessions w(dm, settings, editors);
    w.show();
    EXPECT_EQ(w.ActionPrior->text(), QStringLiteral("Previous"));
    std::int32_t created = 0;
    w.RunEditor = [&](TSimSessionEditor&) {
        TFrmEditTrainerSimSession& e = w.Editor();
        e.show();
        EXPECT_EQ(e.windowTitle(), QStringLiteral("Simulator Session - Trainer"));
        EXPECT_TRUE(e.EditDate->text().isEmpty()) << "the date is not preset";
        Leave(e.EditDate, QStringLiteral("2024-05-02"));
        const int index = e.ComboSimulator->findData(sim);
        e.ComboSimulator->setCurrentIndex(index);
        emit e.ComboSimulator->activated(index);
        EXPECT_EQ(Field(dm.TableSimSessionsTrainer, "Simulator_ID").AsInteger(), sim);
        EXPECT_EQ(e.EditLocation->text(), QStringLiteral("Toulouse")) << "the simulator's location is copied";
        // "..." takes the simulator and the session type the reference editors end on.
        e.RunRefEditor = [&](QDialog& editor) {
            if (&editor == static_cast<QDialog*>(&editors.Simulators()))
                dm.TableSimulators.Locate("Simulator_ID", {udb::TValue(other)});
            else
                dm.TableSimSessionTypes.Last();
            return int(QDialog::Accepted);
        };
        e.BtnSimulators->click();
        EXPECT_EQ(Field(dm.TableSimSessionsTrainer, "Simulator_ID").AsInteger(), other);
        EXPECT_EQ(e.EditLocation->text(), QStringLiteral("Bristol"));
        EXPECT_EQ(e.ComboSimulator->currentText(), QStringLiteral("ATR-3"));
        e.P2.BtnSessionTypes->click();
        EXPECT_EQ(Field(dm.TableSimSessionsTrainer, "P2_Session_Type").AsInteger(),
                  Field(dm.TableSimSessionTypes, "ID").AsInteger());
        EXPECT_FALSE(e.P2.ComboSessionType->currentText().isEmpty());
        // Of two pilots of one name, the one chosen in the list is taken.
        const int second = e.P2.ComboName->findData(twin);
        EXPECT_GE(second, 0);
        e.P2.ComboName->setCurrentIndex(second);
        emit e.P2.ComboName->activated(second);
        EXPECT_EQ(Field(dm.TableSimSessionsTrainer, "P2_ID").AsInteger(), twin);
        LeaveCrew(e.P1.ComboName, QStringLiteral("Harry Hidden"));
        created = Field(dm.TableSimSessionsTrainer, "P1_ID").AsInteger();
        e.P1.CheckPass->click();
        e.BtnOk()->click();
        return e.result();
    };
    QTest::keyClick(w.Grid(), Qt::Key_Insert);
    ASSERT_EQ(w.RowCount(), 1);
    EXPECT_NE(created, hidden) << "the trainer editor does not take a hidden pilot";
    EXPECT_EQ(w.CellText(0, rcLocation), QStringLiteral("Bristol"));
    EXPECT_EQ(w.CellText(0, rcP1Name), QStringLiteral("Harry Hidden"));
    EXPECT_EQ(w.CellText(0, rcP1Pass), QStringLiteral("Yes"));

    bool answer = false;
    int asked = 0;
    w.ConfirmDelete = [&] {
        ++asked;
        return answer;
    };
    QTest::keyClick(w.Grid(), Qt::Key_Delete);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(w.RowCount(), 1) << "No keeps the session";
    answer = true;
    w.ActionDelete->trigger();
    EXPECT_EQ(w.RowCount(), 0);
    EXPECT_EQ(dm.TableSimSessionsTrainer.RecordCount(), 0);
    w.ActionDelete->trigger();
    EXPECT_EQ(asked, 2) << "nothing to delete: no question";
}

TEST_F(SessionWindowTest, ExportWritesAWorkbookOrTextOfTheShownColumns) {
    EXPECT_FALSE(ExportDialogFilter().contains(QStringLiteral("plist"), Qt::CaseInsensitive))
        << "the companion format is not one of the grid's";
    const std::int32_t pilot = CreatePilot(dm, "Pat", {.P1 = true});
    dm.TableSimSessionsTrainer.Append();
    Field(dm.TableSimSessionsTrainer, "Date").SetAsDateTime(EncodeDate(2024, 5, 2));
    Field(dm.TableSimSessionsTrainer, "P1_ID").SetAsInteger(pilot);
    Field(dm.TableSimSessionsTrainer, "P1_Pass").SetAsBoolean(true);
    dm.TableSimSessionsTrainer.Post();
    TFrmTrainerSimSessions w(dm, settings, editors);
    w.show();
    const QString xlsx = dir.filePath(QStringLiteral("sessions.xlsx"));
    const QString text = dir.filePath(QStringLiteral("sessions.txt"));
    w.AskExportFile = [&] { return std::optional<TExportChoice>({xlsx, TExportFormat::Xlsx, {}}); };
    w.ActionExport->trigger();
    QFile book(xlsx);
    ASSERT_TRUE(book.open(QIODevice::ReadOnly)) << Dump();
    EXPECT_TRUE(book.read(4) == QByteArray("PK\x03\x04", 4)) << "a real workbook is a zip archive";

    w.AskExportFile = [&] { return std::optional<TExportChoice>({text, TExportFormat::Text, {}}); };
    w.ActionExport->trigger();
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Date\tSimulator\tLocation\tP1 Name\tP1 Session Type")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("2024-05-02\t\t\tPat\t\t\tYes")))
        << lines[1].toStdString();
}

TEST_F(SessionWindowTest, ListsRaiseTheirErrorForAnUnlistedRecord) {
    const std::int32_t pilot = CreatePilot(dm, "Pat", {.P1 = true});
    const std::int32_t sim = AddSimulator("SIM", "Here", false);
    QComboBox pilots, simulators;
    FillPilotList(dm, &pilots, false, {.P2 = true});
    EXPECT_EQ(pilots.count(), 0);
    try {
        SelectPilotInList(dm, &pilots, pilot);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QString::fromUtf8(recmsg::PilotNotInList) + QString::number(pilot));
    }
    EnsurePilotListed(dm, &pilots, pilot);
    SelectPilotInList(dm, &pilots, pilot);
    EXPECT_EQ(pilots.currentText(), QStringLiteral("Pat"));
    SelectPilotInList(dm, &pilots, 999); // no such pilot: nothing selected
    EXPECT_EQ(pilots.currentIndex(), -1);

    FillSimulatorList(dm, &simulators, false);
    EXPECT_EQ(simulators.count(), 0) << "a hidden simulator is not offered";
    EXPECT_THROW(SelectSimulatorInList(dm, &simulators, sim), std::runtime_error);
    EnsureSimulatorListed(dm, &simulators, sim);
    SelectSimulatorInList(dm, &simulators, sim);
    EXPECT_EQ(simulators.currentText(), QStringLiteral("SIM"));
}

TEST_F(SessionWindowTest, TheLayoutIsKeptInTheLogUnderTheGridsName) {
    {
        TFrmTraineeSimSessions w(dm, settings, calc, editors);
        w.show();
        w.Grid()->horizontalHeader()->setSectionHidden(tcRemarks, true);
        w.Grid()->horizontalHeader()->moveSection(w.Grid()->horizontalHeader()->visualIndex(tcP1), 0);
        w.SaveLayout();
    }
    const auto stored = LoadGridLayout(dm, QStringLiteral("FrmTraineeSimSessions.SessionsView"));
    ASSERT_TRUE(stored);
    TFrmTraineeSimSessions again(dm, settings, calc, editors);
    EXPECT_FALSE(again.Grid()->isColumnHidden(tcRemarks)) << "the built-in layout until shown";
    again.show();
    EXPECT_TRUE(again.Grid()->isColumnHidden(tcRemarks));
    EXPECT_EQ(again.Grid()->horizontalHeader()->logicalIndex(0), tcP1);
    again.ResetLayout();
    EXPECT_FALSE(again.Grid()->isColumnHidden(tcRemarks));
    EXPECT_EQ(again.Grid()->horizontalHeader()->logicalIndex(0), tcDate);
}

TEST_F(SessionWindowTest, TypedDurationsFollowTheTimeDisplayAndAnUnstorableNameMakesNoPilot) {
    const struct {
        bool Decimal;
        const char* Typed;
        double Hours;   // decimal hours stored
        double HMHours; // the clock value stored, in hours
        const char* Shown;
    } cases[] = {
        {true, "1.5", 1.5, 1.5, "1.5"},
        {false, "1:30", 1.5, 1.5, "01:30"},
        {false, "0:45", 0.8, 0.75, "00:45"}, // decimal hours rounded to the stored digits
    };
    TFrmTraineeSimSessions w(dm, settings, calc, editors);
    w.show();
    for (const auto& c : cases) {
        settings.UseDecimalHours = c.Decimal;
        const std::size_t messages = prompt.Messages.size();
        w.RunEditor = [&](TSimSessionEditor&) {
            TFrmEditSimSession& e = w.Editor();
            e.show();
            Leave(e.EditDuration, QString::fromLatin1(c.Typed));
            EXPECT_NEAR(Field(dm.TableSimSessions, "Sim_Session_Duration").AsFloat(), c.Hours, 1e-9)
                << c.Typed;
            EXPECT_NEAR(Field(dm.TableSimSessions, "Sim_Session_Duration_HM").AsDateTime() * 24, c.HMHours,
                        1e-9)
                << c.Typed;
            EXPECT_EQ(e.EditDuration->text(), QString::fromLatin1(c.Shown));
            LeaveCrew(e.ComboTrainer, QStringLiteral("Jos\u00e9 \u65e5"));
            e.BtnCancel()->click();
            return e.result();
        };
        w.ActionAdd->trigger();
        EXPECT_EQ(prompt.Messages.size(), messages + 1) << "the name cannot be stored";
        EXPECT_EQ(prompt.Messages.back().Kind, MessageKind::Warning);
    }
    EXPECT_EQ(mem.MTPilots.RecordCount(), 0u);
    EXPECT_EQ(w.RowCount(), 0) << "Cancel drops a new session";
}
