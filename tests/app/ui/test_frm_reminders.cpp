// The reminders dialog, the start-up check and the personal records dialog
// on a log made by the test.
#include "DataModuleFixture.h"
#include "FrmMain.h"
#include "FrmPersonal.h"
#include "FrmReminders.h"
#include "LocaleFormat.h"
#include "Reminders.h"
#include "Settings.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace skylore;
using namespace skylore::test;

namespace {

int argc = 1;
char name[] = "test_frm_reminders";
char* argv[] = {name, nullptr};

QApplication& App() {
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

QStringList Lines(const QListWidget* list) {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

double Today() {
    const QDate d = QDate::currentDate();
    return EncodeDate(d.year(), d.month(), d.day());
}

class RemindersWindowTest : public DataModuleTest {
protected:
    void SetUp() override {
        App();
        SetLocaleFormat(LocaleFormat{});
        DataModuleTest::SetUp();
        OpenAll();
    }
    std::int32_t AddReminder(const char* description, double expiry, double reminder = 0) {
        udb::TUdbTable& t = dm.TableReminders;
        t.Append();
        t.FieldByName("Description").SetAsString(description);
        t.FieldByName("ExpiryDate").SetAsDateTime(expiry);
        if (reminder != 0)
            t.FieldByName("ReminderDate").SetAsDateTime(reminder);
        t.Post();
        return t.FieldByName("Reminder_ID").AsInteger();
    }
};

TEST_F(RemindersWindowTest, SilencesTheSelectedLinesAndKeepsThoseItCannot) {
    const double d = EncodeDate(2025, 3, 1);
    AddReminder("Medical", d - 2);
    AddReminder("Licence", d - 1);
    AddReminder("Passport", d + 5);
    AddReminder("Visa", d + 50, d + 10); // not reminding yet
    TFrmReminders form(dm);
    int shown = 0;
    const bool any = CheckReminders(dm, 0, d, form, [&](TFrmReminders& f) {
        ++shown;
        f.show();
        return 0;
    });
    ASSERT_TRUE(any);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(form.windowTitle(), "Reminders:");
    EXPECT_EQ(Lines(form.Expired),
              (QStringList{"Medical expired on 2025-02-27", "Licence expired on 2025-02-28"}));
    EXPECT_EQ(Lines(form.Expiring), (QStringList{"Passport will expire on 2025-03-06"}));
    EXPECT_FALSE(form.CurrencyNote->isVisible());
    EXPECT_FALSE(form.StopExpired->isEnabled());
    EXPECT_FALSE(form.StopExpiring->isEnabled());

    // The licence's row is gone before it is silenced: its line stays.
    dm.TableReminders.First();
    dm.TableReminders.Next();
    dm.TableReminders.Delete();
    form.Expired->selectAll();
    EXPECT_TRUE(form.StopExpired->isEnabled());
    QTest::mouseClick(form.StopExpired, Qt::LeftButton);
    EXPECT_EQ(Lines(form.Expired), (QStringList{"Licence expired on 2025-02-28"}));
    form.Expiring->selectAll();
    QTest::mouseClick(form.StopExpiring, Qt::LeftButton);
    EXPECT_TRUE(Lines(form.Expiring).isEmpty());

    // Checking again: the medical is silenced, the passport too.
    TFrmReminders again(dm);
    EXPECT_FALSE(CheckReminders(dm, 0, d, again, [](TFrmReminders&) { return 0; }));
    // Renewed: watched again.
    dm.TableReminders.First();
    dm.TableReminders.Edit();
    dm.TableReminders.FieldByName("ExpiryDate").SetAsDateTime(d - 1);
    dm.TableReminders.Post();
    EXPECT_TRUE(CheckReminders(dm, 0, d, again, [](TFrmReminders&) { return 0; }));
    EXPECT_EQ(Lines(again.Expired), (QStringList{"Medical expired on 2025-02-28"}));
    EXPECT_EQ(Lines(again.Expiring), (QStringList{"(No reminders found)"}));
    again.Expiring->selectAll();
    EXPECT_FALSE(again.StopExpiring->isEnabled()) << "the empty line carries no item";
}

TEST_F(RemindersWindowTest, CurrencyEntriesComeWithTheNoteAndTheirSilence) {
    const double d = EncodeDate(2025, 3, 1);
    const std::int32_t aircraft = AddAircraft("G-ABCD", "C172");
    dm.TableFlights.Append();
    dm.TableFlights.FieldByName("Aircraft_ID").SetAsInteger(aircraft);
    dm.TableFlights.FieldByName("Date_Of_Flight").SetAsDateTime(d - 70);
    dm.TableFlights.FieldByName("DayTakeOffs").SetAsInteger(3);
    dm.TableFlights.FieldByName("DayLandings").SetAsInteger(3);
    dm.TableFlights.Post();
    TFrmReminders form(dm);
    ASSERT_TRUE(CheckReminders(dm, 2, d, form, [](TFrmReminders& f) {
        f.show();
        return 0;
    }));
    EXPECT_EQ(Lines(form.Expiring), (QStringList{"C172: FAA 14 CFR 61.57(a) will expire on 2025-03-22"}));
    EXPECT_EQ(Lines(form.Expired), (QStringList{"C172: FAA 14 CFR 61.57(b) not met"}));
    EXPECT_TRUE(form.CurrencyNote->isVisible());
    EXPECT_TRUE(form.CurrencyNote->text().contains("sole manipulator"));
    form.Expired->selectAll();
    QTest::mouseClick(form.StopExpired, Qt::LeftButton);
    EXPECT_TRUE(Lines(form.Expired).isEmpty());
    TFrmReminders again(dm);
    ASSERT_TRUE(CheckReminders(dm, 2, d, again, [](TFrmReminders&) { return 0; }));
    EXPECT_EQ(Lines(again.Expired), (QStringList{"(No expired items found)"}));
    EXPECT_FALSE(CheckReminders(dm, 0, d, again, [](TFrmReminders&) { return 0; })) << "no currency rules";
}

TEST_F(RemindersWindowTest, TheStartUpCheckFollowsTheSetting) {
    AddReminder("Medical", Today() - 1);
    for (const bool check : {true, false}) {
        TSettings settings = DefaultSettings();
        settings.CheckRemindersOnStartup = check;
        settings.CurrencyAuthority = 0;
        TFrmMain w(dm, source, settings, prompt);
        int shown = 0;
        w.RunReminders = [&](TFrmReminders& f) {
            ++shown;
            EXPECT_EQ(f.Expired->count(), 1);
            return 0;
        };
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(50);
        EXPECT_EQ(shown, check ? 1 : 0);
        w.SkipQuitConfirmation = true;
    }
}

TEST_F(RemindersWindowTest, PersonalRecordsEditAndCancelAllThreeTables) {
    // A log without its personal details row.
    while (dm.TablePersonalDetails.RecordCount() > 0) {
        dm.TablePersonalDetails.First();
        dm.TablePersonalDetails.Delete();
    }
    AddReminder("Medical", Today() + 400, Today() + 300);
    TFrmPersonal form(dm, prompt);
    int shown = 0;
    form.RunReminders = [&](TFrmReminders& f) {
        ++shown;
        EXPECT_EQ(f.Expired->count(), 1);
        return 0;
    };
    form.Prepare();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), "Personal Details:");
    EXPECT_EQ(form.Item->text(), "Medical");
    EXPECT_FALSE(form.ActAdd->isEnabled()) << "nothing on the first page";

    // Cancel undoes the pending edits of all three tables.
    QTest::keyClicks(form.Name, "A. Pilot");
    form.Pages->setCurrentIndex(1);
    QTest::keyClicks(form.Item, " renewed");
    form.Pages->setCurrentIndex(2);
    QTest::keyClicks(form.EmployerName, "Skyways");
    EXPECT_EQ(dm.TablePersonalDetails.State(), udb::dsInsert) << "a row is appended on the first edit";
    EXPECT_EQ(dm.TableReminders.State(), udb::dsEdit);
    EXPECT_EQ(dm.TableEmploymentHistory.State(), udb::dsInsert);
    QTest::mouseClick(form.CancelButton, Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(dm.TablePersonalDetails.RecordCount(), 0);
    EXPECT_EQ(dm.TableEmploymentHistory.RecordCount(), 0);
    dm.TableReminders.First();
    EXPECT_EQ(dm.TableReminders.FieldByName("Description").AsString(), "Medical");

    // OK posts them.
    form.Prepare();
    form.show();
    QTest::keyClicks(form.Name, "A. Pilot");
    form.DateOfBirth->setText("1980-05-17");
    emit form.DateOfBirth->editingFinished();
    form.Pages->setCurrentIndex(2);
    EXPECT_TRUE(form.ActAdd->isEnabled());
    form.Add();
    QTest::keyClicks(form.EmployerName, "Skyways");
    QTest::mouseClick(form.OkButton, Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    ASSERT_EQ(dm.TablePersonalDetails.RecordCount(), 1);
    dm.TablePersonalDetails.First();
    EXPECT_EQ(dm.TablePersonalDetails.FieldByName("Name").AsString(), "A. Pilot");
    EXPECT_EQ(dm.TablePersonalDetails.FieldByName("DateOfBirth").AsDateTime(), EncodeDate(1980, 5, 17));
    ASSERT_EQ(dm.TableEmploymentHistory.RecordCount(), 1);

    // The toolbar on the reminders page, the delete question and the check.
    form.Prepare();
    form.Pages->setCurrentIndex(1);
    EXPECT_EQ(form.PageTable(), &dm.TableReminders);
    int asked = 0;
    form.ConfirmDelete = [&] { return ++asked == 2; };
    form.Delete();
    EXPECT_EQ(dm.TableReminders.RecordCount(), 1) << "No keeps it";
    prompt.Messages.clear();
    form.CheckRemindersNow();
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_EQ(prompt.Messages[0].Text, "There are no overdue items.");
    EXPECT_EQ(shown, 0);
    form.Delete();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(dm.TableReminders.RecordCount(), 0) << Dump();
    form.Add();
    QTest::keyClicks(form.Item, "Medical");
    form.ExpiryDate->setText(QDate::currentDate().addDays(-1).toString("yyyy-MM-dd"));
    emit form.ExpiryDate->editingFinished();
    form.CurrencyAuthority = 0;
    prompt.Messages.clear();
    form.CheckRemindersNow();
    EXPECT_EQ(shown, 1) << "what was typed is checked";
    EXPECT_TRUE(prompt.Messages.empty());
    form.reject();
}

} // namespace
