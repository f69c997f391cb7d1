// The flight form driven as a new user drives it, with QTest on a log and an
// airport file made by the test: typing a whole flight with the automatic
// advance, the copy on leaving the date, two letters of a registration, the
// route menu, "&New Flight" twice, Cancel after adding an attachment, and an
// edited flight that keeps its values until a field changes.
#include "EntryFixture.h"

#include "FrmFlt.h"
#include "LocaleFormat.h"
#include "MemTables.h"
#include "RecordEditors.h"
#include "RefEditors.h"
#include "Routes.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QTest>
#include <QTimeEdit>

using namespace skylore;
using namespace skylore::test;

namespace {

int argc = 1;
char name[] = "test_frm_flt";
char* argv[] = {name, nullptr};

QApplication& App() {
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class FormTest : public EntryTest {
protected:
    void SetUp() override {
        App();
        SetLocaleFormat(LocaleFormat{});
        EntryTest::SetUp();
        type = AddType({"PA28", 1, 3, 120});
        plane = AddPlane("G-ABCD", type);
    }
    void TearDown() override {
        form.reset();
        editors.reset();
        EntryTest::TearDown();
    }

    TFrmFlt& Form() {
        if (!form) {
            editors = std::make_unique<TRecordEditors>(dm, nullptr);
            form = std::make_unique<TFrmFlt>(dm, settings, calc, prompt, *editors);
        }
        return *form;
    }

    // The form on a new flight (or on a stored one), shown as the main
    // window shows it, without blocking.
    void Open(std::int32_t flightId = 0) {
        if (flightId > 0)
            ASSERT_TRUE(dm.TableFlights.Locate("Flight_ID", {udb::TValue(flightId)}));
        else
            dm.TableFlights.Append();
        TFrmFlt& f = Form();
        f.setWindowModality(Qt::ApplicationModal);
        f.show();
        QApplication::setActiveWindow(&f);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        ASSERT_TRUE(Focused(f.EditDate)) << "the date has the focus";
    }

    // Keys typed where the focus is, as a user types them.
    void Type(const QString& text) {
        for (const QChar c : text) {
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            QTest::keyClicks(focus, QString(c));
            QApplication::processEvents();
        }
    }
    void Key(Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget(), key);
        QApplication::processEvents();
    }
    bool Focused(QWidget* w) {
        QWidget* focus = QApplication::focusWidget();
        return focus == w || (focus && w->isAncestorOf(focus));
    }
    // Tab moves through the date's sections, then on to the next field.
    void TabOutOfDate() {
        for (int i = 0; i < 4 && Focused(Form().EditDate); ++i)
            Key(Qt::Key_Tab);
    }
    void SetDate(int y, int m, int d) {
        Form().EditDate->setDate(QDate(y, m, d));
        QApplication::processEvents();
    }

    std::unique_ptr<TRecordEditors> editors;
    std::unique_ptr<TFrmFlt> form;
    std::int32_t type = 0, plane = 0;
};

} // namespace

TEST_F(FormTest, AWholeFlightTypedWithTheAutomaticAdvance) {
    settings.AutoAdvanceToNextField = true;
    Open();
    TFrmFlt& f = Form();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Add new flight:"));
    EXPECT_EQ(f.EditDate->toolTip(), QStringLiteral("Date on which flight began. Click arrow for calendar"));
    SetDate(2025, 3, 3);
    Key(Qt::Key_Down); // the down arrow: one day earlier
    EXPECT_EQ(f.EditDate->date(), QDate(2025, 3, 2));
    TabOutOfDate();
    ASSERT_TRUE(Focused(f.ComboAircraft));
    Type(QStringLiteral("cd"));
    EXPECT_EQ(f.ComboAircraft->currentText(), QStringLiteral("G-ABCD"));
    ASSERT_TRUE(Focused(f.ComboP1)) << "the capacity has the type's default and is skipped";
    EXPECT_EQ(f.ComboCapacity->currentText(), QStringLiteral("PIC"));
    Type(QStringLiteral("Smith"));
    Key(Qt::Key_Tab);
    ASSERT_TRUE(Focused(f.ComboP2));
    Key(Qt::Key_Tab);
    ASSERT_TRUE(Focused(f.EditFrom));
    Type(QStringLiteral("lgw"));
    ASSERT_TRUE(Focused(f.EditTo)) << "three letters of a known airport advance";
    EXPECT_EQ(f.EditFrom->text(), QStringLiteral("EGKK"));
    Type(QStringLiteral("cdg"));
    ASSERT_TRUE(Focused(f.EditOff));
    Type(QStringLiteral("1740"));
    ASSERT_TRUE(Focused(f.EditOn)) << "four digits of a block time advance";
    Type(QStringLiteral("1855"));
    ASSERT_TRUE(Focused(f.SpinDayTakeOffs));
    EXPECT_EQ(f.EditTotal->text(), QStringLiteral("1.3"));
    EXPECT_EQ(f.SpinDayTakeOffs->value(), 1);
    EXPECT_EQ(f.SpinNightLandings->value(), 1);
    Type(QStringLiteral("2"));
    ASSERT_TRUE(Focused(f.SpinNightTakeOffs)) << "one digit of a count advances";
    f.BtnOk->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    ASSERT_EQ(Count(dm.TableFlights), 1) << Dump();
    const TFlight* saved = static_cast<const TFlight*>(mem.MTFlights.RecordAt(0));
    EXPECT_EQ(saved->Date_Of_Flight, D(2025, 3, 2));
    ASSERT_NE(saved->Aircraft, nullptr);
    EXPECT_EQ(saved->Aircraft->ID, plane);
    ASSERT_NE(saved->P1, nullptr);
    EXPECT_EQ(saved->P1->Name, QStringLiteral("Smith"));
    EXPECT_EQ(saved->Departure, kGatwick);
    EXPECT_EQ(saved->Destination, kParis);
    EXPECT_DOUBLE_EQ(saved->Duration, 1.3);
    EXPECT_EQ(saved->DayTakeOffs, 2) << "the typed count replaced the computed one";
    EXPECT_EQ(saved->NightLandings, 1);
    ASSERT_NE(saved->Hoc, nullptr);
    EXPECT_EQ(saved->Hoc->HOC, QStringLiteral("PIC"));
}

TEST_F(FormTest, LeavingTheDateCopiesThePreviousFlight) {
    const std::int32_t smith = AddCrew("Smith", true, false);
    Store({D(2025, 3, 2), T(10, 0), T(11, 10), kGatwick, kParis, plane, 2, smith, 0, 4, 166});
    Open();
    TFrmFlt& f = Form();
    SetDate(2025, 3, 2);
    TabOutOfDate();
    EXPECT_TRUE(Focused(f.EditTo)) << "with the aircraft copied the route comes next";
    EXPECT_EQ(f.ComboAircraft->currentText(), QStringLiteral("G-ABCD"));
    EXPECT_EQ(f.ComboCapacity->currentText(), QStringLiteral("Co-pilot"));
    EXPECT_EQ(f.ComboP1->currentText(), QStringLiteral("Smith"));
    EXPECT_EQ(f.EditFrom->text(), kParis);
    EXPECT_EQ(f.EditTo->text(), kGatwick);
    EXPECT_EQ(f.ComboCategory->currentText(), QStringLiteral("Test flight"));
    EXPECT_EQ(f.SpinDistance->value(), 166);
    EXPECT_EQ(f.EditFrom->toolTip(), QStringLiteral("Charles de Gaulle Intl Airport (CDG)"));
    f.BtnCancel->click();
    EXPECT_EQ(Count(dm.TableFlights), 1);
}

TEST_F(FormTest, TwoLettersOfARegistrationTakeTheAircraftAndItsDefaults) {
    AddPlane("D-EFGH", AddType({"C172"}));
    Open();
    TFrmFlt& f = Form();
    f.ComboAircraft->setFocus();
    Type(QStringLiteral("CD"));
    EXPECT_EQ(f.ComboAircraft->currentText(), QStringLiteral("G-ABCD"));
    EXPECT_EQ(f.ComboCapacity->currentText(), QStringLiteral("PIC"));
    EXPECT_EQ(f.ComboCategory->currentText(), QStringLiteral("Private"));
    EXPECT_EQ(f.ComboApp1Type->currentText(), QStringLiteral("ILS 1"));
    EXPECT_EQ(f.SpinApp1Count->value(), 1);
    EXPECT_TRUE(Focused(f.ComboAircraft)) << "no automatic advance unless the preferences ask for it";
    f.BtnCancel->click();
}

TEST_F(FormTest, TheRouteMenuOffersTheSectorsThatFollowedThePreviousOne) {
    TRouteStatistics routes(dm.TableRoutes);
    routes.CountRoute(kGatwick, kParis, kParis, kHeathrow);
    routes.CountRoute(kGatwick, kParis, kParis, kHeathrow);
    routes.CountRoute(kGatwick, kParis, kParis, kFrankfurt);
    Store({D(2025, 3, 2), T(8, 0), T(9, 10), kGatwick, kParis});
    settings.AutoCopy = false;
    Open();
    TFrmFlt& f = Form();
    SetDate(2025, 3, 2);
    f.EditOff->setTime(QTime(12, 0));
    f.EditOn->setTime(QTime(13, 0));
    QStringList offered;
    f.ExecRouteMenu = [&](QMenu& menu, const QPoint&) -> QAction* {
        for (QAction* a : menu.actions())
            offered << a->text();
        return menu.actions().value(1);
    };
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), f.GroupRoute->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(f.GroupRoute, &click);
    EXPECT_EQ(offered, (QStringList{QStringLiteral("LFPG - EGLL"), QStringLiteral("LFPG - EDDF")}));
    EXPECT_EQ(f.EditFrom->text(), kParis);
    EXPECT_EQ(f.EditTo->text(), kFrankfurt);
    EXPECT_GT(f.SpinDistance->value(), 200) << "the distance follows the chosen route";
    f.BtnCancel->click();
}

TEST_F(FormTest, NewFlightTwiceSavesEachAndStartsTheNextOnTheSameDate) {
    settings.AutoCopy = true;
    Open();
    TFrmFlt& f = Form();
    auto enter = [&](const char* from, const char* to, QTime off, QTime on) {
        f.EditFrom->setFocus();
        f.EditFrom->clear();
        Type(QString::fromLatin1(from));
        f.EditTo->setFocus();
        f.EditTo->clear();
        Type(QString::fromLatin1(to));
        f.EditOff->setFocus();
        f.EditOff->setTime(off);
        f.EditOn->setTime(on);
    };
    SetDate(2025, 3, 2);
    f.ComboAircraft->setFocus(); // leaves the date
    Type(QStringLiteral("G-ABCD"));
    enter("EGKK", "LFPG", QTime(8, 0), QTime(9, 10));
    f.BtnNewFlight->click();
    ASSERT_EQ(Count(dm.TableFlights), 1) << Dump();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Add new flight:"));
    EXPECT_EQ(f.EditDate->date(), QDate(2025, 3, 2)) << "the next flight starts on the date just saved";
    EXPECT_EQ(f.EditFrom->text(), QString());
    EXPECT_TRUE(Focused(f.EditDate));
    TabOutOfDate(); // leaving the date copies the flight just saved
    EXPECT_EQ(f.EditFrom->text(), kParis);
    EXPECT_EQ(f.ComboAircraft->currentText(), QStringLiteral("G-ABCD"));
    f.EditOff->setFocus();
    f.EditOff->setTime(QTime(10, 0));
    f.EditOn->setTime(QTime(11, 15));
    f.BtnNewFlight->click();
    ASSERT_EQ(Count(dm.TableFlights), 2);
    f.BtnCancel->click();
    EXPECT_EQ(Count(dm.TableFlights), 2) << "the third, untouched, is not stored";
    EXPECT_EQ(dm.TableFlights.State(), udb::dsBrowse);
    EXPECT_EQ(static_cast<const TFlight*>(mem.MTFlights.RecordAt(1))->Departure, kParis);
}

TEST_F(FormTest, CancelAfterAddingAnAttachmentLeavesNothingBehind) {
    QTemporaryFile file(dir.filePath(QStringLiteral("XXXXXX-photo.jpg")));
    ASSERT_TRUE(file.open());
    file.write("JPEG");
    file.close();
    Open();
    TFrmFlt& f = Form();
    f.ChooseAttachmentFiles = [&] { return QStringList{file.fileName()}; };
    f.Pages->setCurrentIndex(1);
    f.BtnAttachAdd->click();
    ASSERT_EQ(f.ListAttachments->count(), 1);
    EXPECT_TRUE(f.ListAttachments->item(0)->text().endsWith(QStringLiteral("-photo.jpg")));
    f.ListAttachments->setCurrentRow(0);
    EXPECT_TRUE(f.BtnAttachDelete->isEnabled());
    f.BtnCancel->click();
    EXPECT_EQ(f.result(), QDialog::Rejected);
    EXPECT_EQ(Count(dm.TableAttachments), 0);
    EXPECT_EQ(Count(dm.TableFlights), 0);
    EXPECT_EQ(dm.TableFlights.State(), udb::dsBrowse);
}

TEST_F(FormTest, AnEditedFlightKeepsItsValuesUntilAFieldChanges) {
    const std::int32_t id = Store({D(2025, 1, 15), T(12, 0), T(13, 0), kHeathrow, kParis, plane, 2, 0, 0, 0, 321,
                                   1.0, 0.25, 0.75, 0, 1, 1, 0});
    Open(id);
    TFrmFlt& f = Form();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Edit flight:"));
    EXPECT_EQ(f.EditDay->text(), QStringLiteral("0.25"));
    EXPECT_EQ(f.EditNight->text(), QStringLiteral("0.75"));
    EXPECT_EQ(f.SpinDistance->value(), 321);
    for (int i = 0; i < 8; ++i)
        Key(Qt::Key_Tab); // through the fields without changing one
    EXPECT_EQ(f.EditDay->text(), QStringLiteral("0.25"));
    EXPECT_FALSE(f.Entry().Fields().FlightModified);
    f.BtnOk->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    ASSERT_TRUE(dm.TableFlights.Locate("Flight_ID", {udb::TValue(id)}));
    EXPECT_DOUBLE_EQ(dm.TableFlights.FieldByName("DuringDay").AsFloat(), 0.25) << "nothing was written";

    Open(id);
    f.EditOn->setFocus();
    f.EditOn->setTime(QTime(13, 30));
    EXPECT_EQ(f.EditTotal->text(), QStringLiteral("1.5"));
    EXPECT_EQ(f.EditDay->text(), QStringLiteral("1.5")) << "a January noon over the Channel is day";
    EXPECT_EQ(f.SpinNightTakeOffs->value(), 0);
    EXPECT_EQ(f.SpinDayTakeOffs->value(), 1) << "the take-off moves to the day count";
    f.BtnOk->click();
    ASSERT_TRUE(dm.TableFlights.Locate("Flight_ID", {udb::TValue(id)}));
    EXPECT_DOUBLE_EQ(dm.TableFlights.FieldByName("DuringDay").AsFloat(), 1.5);
}

TEST_F(FormTest, AnUnknownRegistrationOpensTheAircraftEditorOnSaving) {
    Open();
    TFrmFlt& f = Form();
    f.ComboAircraft->setFocus();
    Type(QStringLiteral("G-NEWW"));
    f.EditOff->setTime(QTime(10, 0));
    int opened = 0;
    f.RunAircraftEditor = [&](TFrmAircraft& editor) {
        ++opened;
        editor.show();
        QApplication::processEvents();
        QApplication::processEvents();
        const bool ok = dm.TableAircraft.State() == udb::dsInsert &&
                        dm.TableAircraft.FieldByName("Aircraft_Registration").AsString() == "G-NEWW";
        editor.Ok();
        return ok;
    };
    prompt.YesNoAnswers = {false};
    f.BtnOk->click();
    EXPECT_TRUE(f.isVisible()) << "No returns to the field";
    EXPECT_TRUE(Focused(f.ComboAircraft));
    EXPECT_EQ(opened, 0);
    prompt.YesNoAnswers = {true};
    f.BtnOk->click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(f.result(), QDialog::Accepted) << Dump();
    ASSERT_EQ(Count(dm.TableFlights), 1);
    const TFlight* saved = static_cast<const TFlight*>(mem.MTFlights.RecordAt(0));
    ASSERT_NE(saved->Aircraft, nullptr);
    EXPECT_EQ(saved->Aircraft->Aircraft_Registration, QStringLiteral("G-NEWW"));
}
