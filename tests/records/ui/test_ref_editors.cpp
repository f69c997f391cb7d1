// The reference-list editors, the delete confirmation, the new-job dialog,
// the airport search and the airports editor, driven as a user drives them
// on a log and an airport file made by the test. Messages are answered
// through the prompt interface.
#include "DataModuleFixture.h"
#include "FrmDelete.h"
#include "FrmLocations.h"
#include "FrmNewJob.h"
#include "FrmSearchLocation.h"
#include "RecordsMessages.h"
#include "RefEditors.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolBar>

using namespace skylore;
using namespace skylore::test;

namespace {

int argc = 1;
char name[] = "test_ref_editors";
char* argv[] = {name, nullptr};

// One application object for the whole run, never destroyed.
QApplication& App() {
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class EditorTest : public DataModuleTest {
protected:
    void SetUp() override {
        App();
        DataModuleTest::SetUp();
        OpenAll();
    }

    // Shows the editor as the program does (modal), without blocking.
    void Show(QDialog& dialog) {
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }

    QString Text(udb::TUdbTable& table, const char* field) {
        return QString::fromLatin1(table.FieldByName(field).AsString());
    }

    bool LastMessageIs(const char* text) {
        return !prompt.Messages.empty() && prompt.Messages.back().Text == QString::fromUtf8(text);
    }
};

} // namespace

TEST_F(EditorTest, AircraftTypeInUseIsKeptAndAFreeOneGoesOnlyOnYes) {
    AddAircraft("G-ABCD", "C172");
    dm.TableAircraftTypes.Append();
    dm.TableAircraftTypes.FieldByName("Aircraft_ICAO_Type").SetAsString("PA28");
    dm.TableAircraftTypes.Post();

    TFrmAircraftTypes w(dm);
    int asked = 0;
    bool answer = false;
    w.ConfirmDelete = [&] {
        ++asked;
        return answer;
    };
    Show(w);
    ASSERT_TRUE(dm.TableAircraftTypes.Locate("Aircraft_ICAO_Type", {udb::TValue(std::string("C172"))}));
    w.ActionDelete()->trigger();
    EXPECT_TRUE(LastMessageIs(recmsg::AircraftTypeInUse));
    EXPECT_EQ(prompt.Messages.back().Kind, MessageKind::Information);
    EXPECT_EQ(asked, 0) << "a guarded record is never offered for deletion";
    EXPECT_EQ(dm.TableAircraftTypes.RecordCount(), 2);
    EXPECT_EQ(Text(dm.TableAircraftTypes, "Aircraft_ICAO_Type"), QStringLiteral("C172"));

    ASSERT_TRUE(dm.TableAircraftTypes.Locate("Aircraft_ICAO_Type", {udb::TValue(std::string("PA28"))}));
    w.ActionDelete()->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(dm.TableAircraftTypes.RecordCount(), 2) << "No keeps the record";
    EXPECT_EQ(Text(dm.TableAircraftTypes, "Aircraft_ICAO_Type"), QStringLiteral("PA28")) << "and stays on it";

    answer = true;
    w.SetEditLock(false);
    w.ActionDelete()->trigger();
    EXPECT_EQ(dm.TableAircraftTypes.RecordCount(), 1);
    EXPECT_EQ(mem.MTAircraftTypes.RecordCount(), 1u) << "the memory table follows";
    EXPECT_TRUE(w.EditLock());
    EXPECT_EQ(w.RecordList()->count(), 1);
    w.BtnCancel()->click();
}

TEST_F(EditorTest, AddingAnAircraftByKeyboardPostsItOnOkAndStandsOnIt) {
    AddAircraft("G-ABCD", "C172");
    dm.TableAircraftTypes.Append();
    dm.TableAircraftTypes.FieldByName("Aircraft_ICAO_Type").SetAsString("PA28");
    dm.TableAircraftTypes.Post();
    const std::int32_t pa28 = dm.TableAircraftTypes.FieldByName("Aircraft_Type_ID").AsInteger();

    TFrmAircraftTypes types(dm);
    TFrmAircraft w(dm, types);
    Show(w);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Aircraft:"));
    EXPECT_TRUE(w.EditLock());
    EXPECT_FALSE(w.EditRegistration->isEnabled()) << "locked: the details are disabled";
    EXPECT_EQ(w.RecordList()->currentText(), QStringLiteral("G-ABCD"));

    QTest::keyClick(w.EditRegistration, Qt::Key_Insert); // the dialog sees keys first
    EXPECT_EQ(dm.TableAircraft.State(), udb::dsInsert);
    EXPECT_FALSE(w.EditLock());
    EXPECT_EQ(w.focusWidget(), w.EditRegistration);
    QTest::keyClicks(w.EditRegistration, QStringLiteral("d-eabc"));
    EXPECT_EQ(Text(dm.TableAircraft, "Aircraft_Registration"), QStringLiteral("d-eabc"));
    EXPECT_TRUE(w.CheckVisible->isChecked()) << "a new aircraft is visible in lists";
    const int index = w.ComboType->findText(QStringLiteral("PA28"));
    ASSERT_GE(index, 0);
    w.ComboType->setCurrentIndex(index);
    emit w.ComboType->activated(index);
    EXPECT_EQ(dm.TableAircraft.FieldByName("Aircraft_Type_ID").AsInteger(), pa28);

    QTest::keyClick(w.EditRegistration, Qt::Key_Return); // Enter is "&Ok"
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(dm.TableAircraft.State(), udb::dsBrowse);
    EXPECT_EQ(dm.TableAircraft.RecordCount(), 2);
    EXPECT_EQ(Text(dm.TableAircraft, "Aircraft_Registration"), QStringLiteral("d-eabc"));
    EXPECT_EQ(mem.MTAircraft.RecordCount(), 2u);
}

TEST_F(EditorTest, DuplicateRegistrationIsRefusedAndTheRecordStaysForCorrection) {
    AddAircraft("G-ABCD", "C172");
    TFrmAircraftTypes types(dm);
    TFrmAircraft w(dm, types);
    Show(w);
    w.ActionAdd()->trigger();
    QTest::keyClicks(w.EditRegistration, QStringLiteral("g-abcd"));
    w.BtnOk()->click();
    EXPECT_TRUE(LastMessageIs(dmmsg::AircraftPostError));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(dm.TableAircraft.State(), udb::dsInsert);
    EXPECT_EQ(mem.MTAircraft.RecordCount(), 1u);
    QTest::keyClick(w.EditRegistration, Qt::Key_Backspace);
    QTest::keyClicks(w.EditRegistration, QStringLiteral("e"));
    w.BtnOk()->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(dm.TableAircraft.RecordCount(), 2);
}

TEST_F(EditorTest, DeleteKeyWhileTypingARegistrationTakesTheDeletePath) {
    const std::int32_t used = AddAircraft("G-ABCD", "C172");
    AddFlight(used, 45000, 1.0);
    TFrmAircraftTypes types(dm);
    TFrmAircraft w(dm, types);
    int asked = 0;
    w.ConfirmDelete = [&] {
        ++asked;
        return true;
    };
    Show(w);
    w.ActionEdit()->trigger();
    EXPECT_FALSE(w.EditLock());
    QTest::keyClicks(w.EditRegistration, QStringLiteral("X"));
    QTest::keyClick(w.EditRegistration, Qt::Key_Delete);
    EXPECT_TRUE(LastMessageIs(recmsg::AircraftInUse));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(dm.TableAircraft.RecordCount(), 1);
    // Escape drops the pending edit.
    QTest::keyClick(w.EditRegistration, Qt::Key_Escape);
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_EQ(dm.TableAircraft.State(), udb::dsBrowse);
    EXPECT_EQ(Text(dm.TableAircraft, "Aircraft_Registration"), QStringLiteral("G-ABCD"));
}

TEST_F(EditorTest, CapacityKeysActOnlyWhileLockedAndANewOneHasNoCorrection) {
    TFrmHoc w(dm);
    Show(w);
    const int before = dm.TableHOC.RecordCount();
    w.ActionEdit()->trigger(); // unlocked: Insert is typing
    QTest::keyClick(w.EditCapacity, Qt::Key_Insert);
    EXPECT_EQ(dm.TableHOC.State(), udb::dsBrowse);
    w.ActionEdit()->trigger(); // locked again
    ASSERT_TRUE(w.EditLock());
    QTest::keyClick(w.BtnOk(), Qt::Key_Plus, Qt::KeypadModifier);
    ASSERT_EQ(dm.TableHOC.State(), udb::dsInsert);
    EXPECT_EQ(w.SpinMinutes->value(), 0);
    EXPECT_DOUBLE_EQ(w.SpinFactor->value(), 1.0);
    QTest::keyClicks(w.EditCapacity, QStringLiteral("SPIC"));
    w.CheckPIC->click();
    w.BtnOk()->click();
    EXPECT_EQ(dm.TableHOC.RecordCount(), before + 1);
    ASSERT_TRUE(dm.TableHOC.Locate("HOC", {udb::TValue(std::string("SPIC"))}));
    EXPECT_EQ(dm.TableHOC.FieldByName("minutesToSubtract").AsInteger(), 0);
    EXPECT_DOUBLE_EQ(dm.TableHOC.FieldByName("timeFactor").AsFloat(), 1.0);
    EXPECT_TRUE(dm.TableHOC.FieldByName("LOGASPIC").AsBoolean());
}

TEST_F(EditorTest, PilotsLockOnShowMoveWithoutLockingAndCancelDropsANewOne) {
    AddPilot("Alpha");
    AddPilot("Bravo");
    TFrmPilots w(dm);
    w.SetEditLock(false);
    Show(w);
    EXPECT_TRUE(w.EditLock()) << "showing locks the pilots editor";
    w.ActionFirst()->trigger();
    EXPECT_EQ(w.EditName->text(), QStringLiteral("Alpha"));
    w.ActionEdit()->trigger();
    w.ActionNext()->trigger();
    EXPECT_FALSE(w.EditLock()) << "moves keep the pilots editor unlocked";
    EXPECT_EQ(w.EditName->text(), QStringLiteral("Bravo"));
    EXPECT_EQ(w.RecordList()->currentText(), QStringLiteral("Bravo"));
    QTest::keyClick(w.EditName, Qt::Key_Insert);
    EXPECT_EQ(dm.TablePilots.State(), udb::dsBrowse) << "no keys in the pilots editor";

    w.ActionAdd()->trigger();
    EXPECT_EQ(w.RecordList()->currentIndex(), -1);
    QTest::keyClicks(w.EditName, QStringLiteral("Charlie"));
    QTest::keyClicks(w.EditNotes, QStringLiteral("Met at the club"));
    w.BtnCancel()->click();
    EXPECT_EQ(dm.TablePilots.RecordCount(), 2);
    EXPECT_EQ(mem.MTPilots.RecordCount(), 2u);
}

TEST_F(EditorTest, AMovePostsAChangedRecordAndTheListFollowsTheTable) {
    TFrmFlightCategories w(dm);
    Show(w);
    EXPECT_EQ(w.ActionAdd()->text(), QStringLiteral("New"));
    w.ActionAdd()->trigger();
    QTest::keyClicks(w.EditName, QStringLiteral("Ferry"));
    w.ActionFirst()->trigger();
    EXPECT_TRUE(w.EditLock());
    EXPECT_EQ(dm.TableFlightCategories.State(), udb::dsBrowse);
    EXPECT_GE(w.RecordList()->findText(QStringLiteral("Ferry")), 0);
    // Jumping by the list.
    const int ferry = w.RecordList()->findText(QStringLiteral("Ferry"));
    w.RecordList()->setCurrentIndex(ferry);
    emit w.RecordList()->activated(ferry);
    EXPECT_EQ(w.EditName->text(), QStringLiteral("Ferry"));
    // A character the log cannot store is refused and the text stays.
    w.ActionEdit()->trigger();
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("\u4e2d"));
    QApplication::sendEvent(w.EditName, &typed);
    EXPECT_EQ(prompt.Messages.back().Kind, MessageKind::Warning);
    EXPECT_EQ(w.EditName->text(), QStringLiteral("Ferry"));
    w.BtnOk()->click();
    EXPECT_EQ(mem.MTFlightCategories.RecordCount(), static_cast<std::size_t>(dm.TableFlightCategories.RecordCount()));
}

TEST_F(EditorTest, SessionTypeInUseAsTraineeAndTrainerGivesTheMultipleMessage) {
    dm.TableSimSessionTypes.Append();
    dm.TableSimSessionTypes.FieldByName("Session_Type").SetAsString("LPC");
    dm.TableSimSessionTypes.Post();
    const std::int32_t id = dm.TableSimSessionTypes.FieldByName("ID").AsInteger();
    dm.TableSimSessions.Append();
    dm.TableSimSessions.FieldByName("Session_Type").SetAsInteger(id);
    dm.TableSimSessions.Post();
    dm.TableSimSessionsTrainer.Append();
    dm.TableSimSessionsTrainer.FieldByName("P2_Session_Type").SetAsInteger(id);
    dm.TableSimSessionsTrainer.Post();
    const int types = dm.TableSimSessionTypes.RecordCount();
    ASSERT_TRUE(dm.TableSimSessionTypes.Locate("ID", {udb::TValue(id)}));
    TFrmSimSessionTypes w(dm);
    Show(w);
    EXPECT_EQ(w.EditSessionType->text(), QStringLiteral("LPC"));
    w.ActionDelete()->trigger();
    EXPECT_TRUE(LastMessageIs(recmsg::SessionTypeInUseBoth));
    EXPECT_EQ(dm.TableSimSessionTypes.RecordCount(), types);
    w.BtnOk()->click();
}

TEST_F(EditorTest, DeleteConfirmationDefaultsToNo) {
    TFrmDelete d;
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Brantwick Skylore"));
    EXPECT_EQ(d.focusWidget(), d.BtnNo());
    EXPECT_TRUE(d.BtnNo()->isDefault());
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    d.show();
    d.BtnYes()->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(EditorTest, NewJobHidesPilotsAndAircraftWithoutFlightsAfterTheCutOff) {
    const double today = EncodeDate(2026, 12, 13);
    const std::int32_t old = AddAircraft("G-OLDY", "C152");
    const std::int32_t current = AddAircraft("G-NEWW", "A320");
    const std::int32_t formerColleague = AddPilot("Former Colleague");
    const std::int32_t colleague = AddPilot("New Colleague");
    AddFlight(old, today - 400, 1.0, formerColleague);
    AddFlight(current, today + 1, 1.0, colleague);
    TFrmNewJob w(dm);
    w.DateStart->setDate(QDate(2026, 12, 13));
    prompt.YesNoAnswers = {false, true, true};
    w.HidePilots(); // answered No: nothing changes
    EXPECT_EQ(prompt.Questions.back(), QString::fromUtf8(recmsg::HideQuestion));
    EXPECT_TRUE(dm.TablePilots.Lookup("PilotID", {udb::TValue(formerColleague)}, "Visible").front().Boolean());
    w.HidePilots();
    w.HideAircraft();
    EXPECT_TRUE(w.BtnHidePilots->isEnabled());
    auto visible = [&](udb::TUdbTable& table, const char* key, std::int32_t id) {
        return table.Lookup(key, {udb::TValue(id)}, "Visible").front().Boolean();
    };
    EXPECT_FALSE(visible(dm.TablePilots, "PilotID", formerColleague));
    EXPECT_TRUE(visible(dm.TablePilots, "PilotID", colleague));
    EXPECT_FALSE(visible(dm.TableAircraft, "Aircraft_ID", old));
    EXPECT_TRUE(visible(dm.TableAircraft, "Aircraft_ID", current));
}

TEST_F(EditorTest, SearchDialogShowsTheMessageAndReturnsToTheField) {
    TFrmSearchLocation w(dm.Airports(), prompt);
    Show(w);
    EXPECT_EQ(w.focusWidget(), w.EditCode);
    QTest::keyClicks(w.EditName, QStringLiteral("Atlantis"));
    w.BtnOk->click();
    EXPECT_TRUE(LastMessageIs("Cannot find Name: Atlantis"));
    EXPECT_EQ(w.focusWidget(), w.EditName);
    EXPECT_TRUE(w.isVisible());
    QTest::keyClicks(w.EditCode, QStringLiteral("fra"));
    QTest::keyClick(w.EditCode, Qt::Key_Return);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(dm.Airports().CurrentAirport().ICAO, QStringLiteral("EDDF"));
    // Shown again, both fields start empty.
    Show(w);
    EXPECT_TRUE(w.EditCode->text().isEmpty());
    EXPECT_TRUE(w.EditName->text().isEmpty());
    w.reject();
}

TEST_F(EditorTest, AirportsEditorShowsDegreesMinutesAndStoresOnlyWhatTheUserChanged) {
    // Heathrow's stored coordinates are not whole minutes.
    ASSERT_TRUE(dm.LocateAirport(QStringLiteral("EGLL")));
    const double lat = dm.TableLocations.FieldByName("WGS_DLAT").AsFloat();
    const double lon = dm.TableLocations.FieldByName("WGS_DLON").AsFloat();
    TFrmLocations w(dm);
    bool searchFinds = true;
    w.RunSearch = [&] { return searchFinds && dm.LocateAirport(QStringLiteral("XYZ")); };
    Show(w);
    EXPECT_EQ(w.EditICAO->text(), QStringLiteral("EGLL"));
    EXPECT_EQ(w.SpinLatDeg->value(), 51);
    EXPECT_EQ(w.SpinLatMin->value(), 28);
    EXPECT_EQ(w.ComboLatHem->currentText(), QStringLiteral("North"));
    EXPECT_EQ(w.SpinLonDeg->value(), 0);
    EXPECT_EQ(w.SpinLonMin->value(), 28);
    EXPECT_EQ(w.ComboLonHem->currentText(), QStringLiteral("West"));
    EXPECT_NE(w.LabelSunrise->text(), QStringLiteral("N/A"));
    EXPECT_FALSE(w.SpinLatDeg->isEnabled()) << "opens locked";

    // Stepping away and back leaves the stored position exactly as it was.
    w.ActionNext->trigger();
    w.ActionPrior->trigger();
    ASSERT_TRUE(dm.LocateAirport(QStringLiteral("EGLL")));
    EXPECT_EQ(dm.TableLocations.FieldByName("WGS_DLAT").AsFloat(), lat);
    EXPECT_EQ(dm.TableLocations.FieldByName("WGS_DLON").AsFloat(), lon);

    // An airport without a position shows none, keeps none and has no daylight.
    w.ActionSearch->trigger();
    EXPECT_EQ(w.EditIATA->text(), QStringLiteral("XYZ"));
    EXPECT_EQ(w.ComboLatHem->currentIndex(), -1);
    EXPECT_EQ(w.LabelSunrise->text(), QStringLiteral("N/A"));
    w.ActionFirst->trigger();
    ASSERT_TRUE(dm.LocateAirport(QStringLiteral("XYZ")));
    EXPECT_TRUE(dm.TableLocations.FieldByName("WGS_DLAT").IsNull());

    // A position the user types is stored on the next move.
    w.ActionSearch->trigger();
    w.ActionEdit->trigger();
    w.SpinLatDeg->setValue(78);
    w.SpinLatMin->setValue(15);
    w.ComboLatHem->setCurrentIndex(0);
    w.SpinLonDeg->setValue(15);
    w.SpinLonMin->setValue(30);
    w.ComboLonHem->setCurrentIndex(0);
    w.ActionNext->trigger();
    ASSERT_TRUE(dm.LocateAirport(QStringLiteral("XYZ")));
    EXPECT_NEAR(dm.TableLocations.FieldByName("WGS_DLAT").AsFloat() * 180 / std::numbers::pi, 78.25, 1e-9);
    EXPECT_NEAR(dm.TableLocations.FieldByName("WGS_DLON").AsFloat() * 180 / std::numbers::pi, 15.5, 1e-9);

    // Svalbard at midsummer: the sun never sets.
    w.ActionSearch->trigger();
    w.DateDaylight->setDate(QDate(2024, 6, 21));
    EXPECT_EQ(w.LabelSunrise->text(), QStringLiteral("Never"));
    EXPECT_EQ(w.LabelSunset->text(), QStringLiteral("Never"));
    w.BtnOk->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

TEST_F(EditorTest, AirportsEditorAddsAnAirportAndDeletesOnlyOnYes) {
    TFrmLocations w(dm);
    bool answer = false;
    w.ConfirmDelete = [&] { return answer; };
    Show(w);
    const int before = dm.TableLocations.RecordCount();
    w.ActionAdd->trigger();
    EXPECT_FALSE(w.EditLock());
    EXPECT_EQ(w.focusWidget(), w.EditICAO);
    QTest::keyClicks(w.EditICAO, QStringLiteral("ENSB"));
    QTest::keyClicks(w.EditIATA, QStringLiteral("LYR"));
    QTest::keyClicks(w.EditName, QStringLiteral("Svalbard Longyear"));
    w.SpinLatDeg->setValue(78);
    w.SpinLatMin->setValue(15);
    w.ComboLatHem->setCurrentIndex(0);
    w.SpinLonDeg->setValue(15);
    w.SpinLonMin->setValue(28);
    w.ComboLonHem->setCurrentIndex(0);
    w.BtnOk->click();
    EXPECT_EQ(dm.TableLocations.RecordCount(), before + 1);
    ASSERT_TRUE(dm.LocateAirport(QStringLiteral("LYR")));
    EXPECT_EQ(dm.Airports().CurrentAirport().NAME, QStringLiteral("Svalbard Longyear"));
    EXPECT_FALSE(dm.TableLocations.FieldByName("WGS_DLON").IsNull());

    Show(w);
    w.ActionDelete->trigger();
    EXPECT_EQ(dm.TableLocations.RecordCount(), before + 1);
    answer = true;
    w.ActionDelete->trigger();
    EXPECT_EQ(dm.TableLocations.RecordCount(), before);
    EXPECT_FALSE(dm.LocateAirport(QStringLiteral("LYR")));
    w.BtnCancel->click();
}
