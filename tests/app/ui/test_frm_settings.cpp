// The preferences dialog on a log and a settings file made by the test:
// every page reachable from the tree, OK storing every control in the file,
// Cancel leaving settings, file and log alone, the IFR subtraction in both
// time formats, the buttons that need a log, "Test these settings" against a
// real FTP server, and Tools - Preferences in the main window.
#include "BackupPages.h"
#include "DataModuleFixture.h"
#include "FlightsGrid.h"
#include "FrmMain.h"
#include "FrmSettings.h"
#include "FtpServer.h"
#include "LocaleFormat.h"
#include "Preferences.h"
#include "Settings.h"
#include "SettingsStore.h"
#include "SettingsValues.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

using namespace skylore;
using namespace skylore::test;

namespace {

int argc = 1;
char name[] = "test_frm_settings";
char* argv[] = {name, nullptr};

QApplication& App() {
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

const QStringList kCaptions = {"Total", "Day", "Night", "IFR", "User 1", "User 2", "User 3", "User 4"};

// Every stored value of the settings as the store file would hold them.
QByteArray Stored(const TSettings& s, const QString& path) {
    QFile::remove(path);
    SettingsStore store(path);
    EXPECT_TRUE(SaveSettings(s, store));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SettingsDialogTest : public DataModuleTest {
protected:
    void SetUp() override {
        App();
        SetLocaleFormat(LocaleFormat{});
        DataModuleTest::SetUp();
        storePath = dir.filePath(QStringLiteral("prefs.conf"));
        settings = DefaultSettings();
        store = std::make_unique<SettingsStore>(storePath);
        ASSERT_TRUE(SaveSettings(settings, *store));
    }

    std::unique_ptr<TFrmSettings> Dialog() {
        auto d = std::make_unique<TFrmSettings>(dm, settings, store.get(), calc, prompt);
        d->SelectFolder = [this](const QString&, const QString&) { return chosenFolder; };
        d->SelectLogFile = [this](const QString&) { return chosenFolder + "/other.udb"; };
        d->SelectColour = [](int colour) -> std::optional<int> { return colour ^ 0x00102030; };
        d->Prepare(kCaptions);
        d->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d.get()));
        return d;
    }

    // The settings as they are in the store file now.
    TSettings FromFile() {
        SettingsStore again(storePath);
        TSettings s = DefaultSettings();
        LoadSettings(s, again);
        return s;
    }

    QString storePath;
    QString chosenFolder = QStringLiteral("/srv/chosen");
    TSettings settings;
    std::unique_ptr<SettingsStore> store;
    TTimeCalc calc;
};

TEST_F(SettingsDialogTest, EachTreeEntryShowsItsPage) {
    OpenAll();
    auto d = Dialog();
    EXPECT_EQ(d->windowTitle(), "Preferences:");
    EXPECT_EQ(d->CurrentPage(), 0);
    const char* headings[] = {"General Options",
                              "General Options - Files & Folders",
                              "General Options - Daylight Period",
                              "General Options - Appearance",
                              "Data Entry",
                              "Data Entry - Consecutive Sectors",
                              "Data Entry - Time Fields",
                              "Data Entry - IFR time field",
                              "Data Entry - routes",
                              "Backups",
                              "Backups - Local Harddrive",
                              "Backups - Removeable Media",
                              "Backups - FTP Server"};
    // Children counted from the top: the entries under 0, 4 and 9.
    const int parents[] = {-1, 0, 0, 0, -1, 4, 4, 4, 4, -1, 9, 9, 9};
    for (int i = 12; i >= 0; --i) {
        QTreeWidgetItem* item = d->TreeEntry(i);
        ASSERT_NE(item, nullptr) << i;
        EXPECT_EQ(item->parent() ? item->parent()->data(0, Qt::UserRole).toInt() : -1, parents[i]) << i;
        const QRect r = d->Tree->visualItemRect(item);
        QTest::mouseClick(d->Tree->viewport(), Qt::LeftButton, {}, r.center());
        EXPECT_EQ(d->CurrentPage(), i);
        auto* heading = d->Pages->currentWidget()->findChild<QLabel*>(QStringLiteral("Heading"));
        ASSERT_NE(heading, nullptr);
        EXPECT_EQ(heading->text(), headings[i]);
    }
    EXPECT_FALSE(d->ShowPage(13));
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_EQ(prompt.Messages[0].Text,
              "Internal error: cannot access page (index: 13 ). Please notify Brantwick of this error.");
    EXPECT_EQ(d->CurrentPage(), 0);
}

TEST_F(SettingsDialogTest, OkStoresEveryControlInTheFile) {
    OpenAll();
    auto d = Dialog();
    d->CheckReminders->setChecked(false);
    d->CurrencyAuthority->setCurrentIndex(2);
    d->HoursMinutes->setChecked(true);
    d->DecimalPlaces->setValue(2);
    d->QuitConfirmation->setChecked(false);
    d->UpdateListURL->setText(" https://example.org/list.txt ");
    d->DatabaseDirectory->setText("[mydocuments]\\Elsewhere");
    d->AutoOpen->setChecked(false);
    QTest::mouseClick(d->BrowseAutoOpenFile, Qt::LeftButton);
    d->NightByCivilTwilight->setChecked(true);
    d->MinutesBeforeSunrise->setValue(15);
    d->MinutesAfterSunset->setValue(1440);
    d->Appearance[0].FontName->setCurrentIndex(d->Appearance[0].FontName->count() - 1);
    const QString evenFont = d->Appearance[0].FontName->currentText();
    d->Appearance[0].FontSize->setValue(30);
    d->Appearance[1].Bold->setChecked(true);
    d->Appearance[2].Italic->setChecked(true);
    QTest::mouseClick(d->Appearance[1].Background, Qt::LeftButton);
    QTest::mouseClick(d->Appearance[2].Text, Qt::LeftButton);
    d->DefaultP1->setText(QString(120, 'p'));
    d->DefaultP2->setText("SELF");
    d->DefaultFrom->setText("EGLL");
    d->DefaultTo->setText("EDDF");
    d->AutoAdvance->setChecked(true);
    d->AutoAdvanceNewOnly->setChecked(true);
    d->AirportIdChars->setValue(4);
    d->SkipDefaults->setChecked(false);
    d->AutoCopy->setChecked(false);
    d->SwapToFrom->setChecked(false);
    d->SwapP1P2->setChecked(true);
    d->CopyAircraft->setChecked(true);
    d->Homebase->setText("EGLL EGKK");
    d->TimeFields->setCurrentRow(4);
    d->SetTo->button(3)->click();
    d->ApplyHocCorrection->setChecked(true);
    d->IfrByFixedAmount->setChecked(true);
    d->IfrSubtract->setValue(12);
    d->SmartSectors->setChecked(true);
    d->SmartSectorsUseN->setChecked(true);
    d->SmartSectorMinN->setValue(1000);
    d->JobsPage->Destination->setCurrentIndex(2);
    d->JobsPage->AddJob();
    QTest::mouseClick(d->Local.Browse, Qt::LeftButton);
    d->Local.Compress->setChecked(true);
    d->Local.Split->setChecked(true);
    d->Local.ChunkKb->setValue(2097151);
    d->Removable.Folder->setText("/media/stick");
    d->Removable.Compress->setChecked(false);
    d->Removable.ChunkKb->setValue(64);
    d->FtpPage->Host->setText("ftp.example.org");
    d->FtpPage->Account->setText("pilot");
    d->FtpPage->Password->setText("s3cret");
    d->FtpPage->RemoteDir->setText("logs");
    d->FtpPage->Passive->setChecked(false);
    d->FtpPage->Split->setChecked(true);
    d->FtpPage->ChunkKb->setValue(4096);

    QTest::mouseClick(d->OkButton, Qt::LeftButton);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_TRUE(prompt.Messages.empty()) << Dump();
    ASSERT_EQ(prompt.Questions.size(), 1u) << "the night rule changed";

    const TSettings s = FromFile();
    EXPECT_FALSE(s.CheckRemindersOnStartup);
    EXPECT_EQ(s.CurrencyAuthority, 2);
    EXPECT_FALSE(s.UseDecimalHours);
    EXPECT_EQ(s.StoreDecimalDigits, 2);
    EXPECT_FALSE(s.AppQuitConfirmation);
    EXPECT_EQ(s.UpdateListURL, "https://example.org/list.txt");
    EXPECT_EQ(s.DatabaseDirectory, "[mydocuments]\\Elsewhere");
    EXPECT_FALSE(s.AutoOpen);
    EXPECT_EQ(s.AutoOpenFilename, chosenFolder + "/other.udb");
    EXPECT_EQ(s.NightDefinition, 1);
    EXPECT_EQ(s.DayMinutesBeforeSunrise, 15);
    EXPECT_EQ(s.DayMinutesAfterSunset, 1440);
    EXPECT_EQ(s.GridStyleFontNameEven, evenFont);
    EXPECT_EQ(s.GridStyleFontSizeEven, 30);
    EXPECT_TRUE(s.GridStyleFontBoldOdd);
    EXPECT_TRUE(s.GridStyleFontItalicSelected);
    EXPECT_EQ(s.GridStyleBackgroundColorOdd, TSettings{}.GridStyleBackgroundColorOdd ^ 0x00102030);
    EXPECT_EQ(s.GridStyleTextColorSelected, TSettings{}.GridStyleTextColorSelected ^ 0x00102030);
    EXPECT_EQ(s.GridStyleBackgroundColorEven, TSettings{}.GridStyleBackgroundColorEven);
    EXPECT_EQ(s.DefaultP1, QString(100, 'p'));
    EXPECT_EQ(s.DefaultP2, "SELF");
    EXPECT_EQ(s.DefaultFrom, "EGLL");
    EXPECT_EQ(s.DefaultTo, "EDDF");
    EXPECT_TRUE(s.AutoAdvanceToNextField && s.AutoAdvanceOnlyWhenEnteringNewRecord);
    EXPECT_EQ(s.AirportIDFieldCapacity, 4);
    EXPECT_FALSE(s.SkipFieldWhenDefaultPresent || s.AutoCopy || s.SwapToFrom);
    EXPECT_TRUE(s.SwapP1P2 && s.CopyAircraftAfterLongTurnaround);
    EXPECT_EQ(s.AirportHomebase, "EGLL EGKK");
    EXPECT_FALSE(s.IFRToDurationByRatio);
    EXPECT_TRUE(s.IFRToDurationByFixedAmount);
    EXPECT_EQ(s.IFRToDurationAmountMinutes, 12);
    EXPECT_DOUBLE_EQ(s.IFRToDurationAmountDecimalHours, 0.2);
    EXPECT_TRUE(s.SmartSectors && s.SmartSectorsUseN);
    EXPECT_EQ(s.SmartSectorMinN, 1000);
    ASSERT_EQ(s.BackupJobList.size(), 1u);
    EXPECT_EQ(s.BackupJobList[0].Destination, 2);
    EXPECT_EQ(s.BU_LocalBackupDir, chosenFolder);
    EXPECT_TRUE(s.BU_LocalCompress && s.BU_LocalSplit);
    EXPECT_EQ(s.BU_LocalChunkSize, 2097151);
    EXPECT_EQ(s.BU_RemoveableMediaBackupDir, "/media/stick");
    EXPECT_FALSE(s.BU_RemoveableMediaCompress);
    EXPECT_EQ(s.BU_RemoveableMediaChunkSize, 64);
    EXPECT_EQ(s.BU_FTPHost, "ftp.example.org");
    EXPECT_EQ(s.BU_FTPUser, "pilot");
    EXPECT_EQ(s.BU_FTPPass, "s3cret");
    EXPECT_EQ(s.BU_FTPRemoteDir, "logs");
    EXPECT_FALSE(s.BU_FTPPassiveMode);
    EXPECT_TRUE(s.BU_FTPSplit);
    EXPECT_EQ(s.BU_FTPChunkSize, 4096);

    // In force as well, with the expanded paths of the start.
    EXPECT_EQ(Stored(settings, dir.filePath("a.conf")), Stored(s, dir.filePath("b.conf")));
    EXPECT_EQ(settings.DatabaseDirectoryExpanded, DefaultSettings().DatabaseDirectoryExpanded);
    // The time-field rule went into the log.
    const std::vector<TTimeFieldRule> rules = ReadTimeFieldRules(dm);
    ASSERT_EQ(rules.size(), 8u);
    EXPECT_EQ(rules[4], (TTimeFieldRule{3, true}));
    EXPECT_EQ(rules[0], (TTimeFieldRule{1, false}));
    // And into the calculator.
    EXPECT_EQ(calc.NightDefinition(), TNightDefinition::CivilTwilight);
    EXPECT_EQ(calc.DecimalDigits(), 2);
}

TEST_F(SettingsDialogTest, CancelEscapeAndCloseChangeNothing) {
    OpenAll();
    settings.GridStyleFontNameOdd = "No Such Font Installed";
    ASSERT_TRUE(SaveSettings(settings, *store));
    const QByteArray fileBefore = FileBytes(storePath);
    const QByteArray settingsBefore = Stored(settings, dir.filePath("before.conf"));
    const std::vector<TTimeFieldRule> rulesBefore = ReadTimeFieldRules(dm);
    auto d = Dialog();
    EXPECT_EQ(d->Appearance[1].FontName->currentText(), "No Such Font Installed")
        << "a font that is not installed stays as stored";

    const std::function<void()> ends[] = {
        [&] { QTest::mouseClick(d->CancelButton, Qt::LeftButton); },
        [&] { QTest::keyClick(d.get(), Qt::Key_Escape); },
        [&] { d->close(); },
    };
    for (const auto& end : ends) {
        d->Prepare(kCaptions);
        d->show();
        // Touch every page, the values written at once included.
        d->CheckReminders->toggle();
        d->CurrencyAuthority->setCurrentIndex(0);
        d->HoursMinutes->setChecked(true);
        d->DecimalPlaces->setValue(0);
        d->QuitConfirmation->toggle();
        QTest::mouseClick(d->BrowseDatabaseDirectory, Qt::LeftButton);
        QTest::mouseClick(d->BrowseAutoOpenFile, Qt::LeftButton);
        d->NightByCivilTwilight->setChecked(true);
        d->MinutesAfterSunset->setValue(99);
        d->Appearance[0].FontSize->setValue(20);
        QTest::mouseClick(d->Appearance[0].Background, Qt::LeftButton);
        QTest::mouseClick(d->ResetAppearanceButton, Qt::LeftButton);
        d->DefaultP1->setText("Someone");
        d->SwapP1P2->toggle();
        d->TimeFields->setCurrentRow(1);
        d->SetTo->button(4)->click();
        d->ApplyHocCorrection->toggle();
        d->IfrByFixedAmount->setChecked(true);
        d->IfrSubtract->setValue(30);
        d->IfrRatio->setValue(0.5);
        d->SmartSectorMinN->setValue(7);
        d->JobsPage->AddJob();
        QTest::mouseClick(d->Local.Browse, Qt::LeftButton);
        QTest::mouseClick(d->Removable.Browse, Qt::LeftButton);
        d->FtpPage->Host->setText("elsewhere");
        end();
        EXPECT_EQ(d->result(), QDialog::Rejected);
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(Stored(settings, dir.filePath("after.conf")), settingsBefore);
        EXPECT_EQ(FileBytes(storePath), fileBefore);
        EXPECT_EQ(ReadTimeFieldRules(dm), rulesBefore);
    }
    EXPECT_TRUE(prompt.Messages.empty()) << Dump();
    EXPECT_TRUE(prompt.Questions.empty());
}

TEST_F(SettingsDialogTest, WithoutALogTheLogButtonsAreDisabledAndPageSixShowsItsNotes) {
    auto d = Dialog();
    EXPECT_FALSE(d->RecalculateButton->isEnabled());
    EXPECT_FALSE(d->ResetGridLayoutButton->isEnabled());
    EXPECT_FALSE(d->RebuildRouteButton->isEnabled());
    d->ShowPage(6);
    EXPECT_TRUE(d->TimeFieldNotes->isVisible());
    EXPECT_FALSE(d->TimeFieldGroup->isVisible());
    QTest::mouseClick(d->OkButton, Qt::LeftButton);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_TRUE(prompt.Questions.empty());

    OpenAll();
    d->Prepare(kCaptions);
    d->show();
    d->ShowPage(6);
    EXPECT_TRUE(d->RecalculateButton->isEnabled());
    EXPECT_TRUE(d->ResetGridLayoutButton->isEnabled());
    EXPECT_TRUE(d->RebuildRouteButton->isEnabled());
    EXPECT_TRUE(d->TimeFieldGroup->isVisible());
    EXPECT_EQ(d->TimeFields->count(), 8);
    EXPECT_EQ(d->TimeFields->item(7)->text(), "User 4");
    EXPECT_EQ(d->TimeFields->currentRow(), 0);
    EXPECT_TRUE(d->SetTo->button(1)->isChecked()) << "Duration takes the total duration";
    d->TimeFields->setCurrentRow(2);
    EXPECT_TRUE(d->SetTo->button(3)->isChecked());

    // The buttons that work on the log.
    int resets = 0;
    d->OnResetGridLayout = [&] { ++resets; };
    QTest::mouseClick(d->ResetGridLayoutButton, Qt::LeftButton);
    EXPECT_EQ(resets, 1);
    prompt.Messages.clear();
    QTest::mouseClick(d->RebuildRouteButton, Qt::LeftButton);
    QTest::mouseClick(d->RecalculateButton, Qt::LeftButton);
    EXPECT_TRUE(prompt.Messages.empty()) << Dump();
    EXPECT_FALSE(prompt.ProgressReports.empty()) << "both report their progress";
}

TEST_F(SettingsDialogTest, CivilTwilightDisablesTheMinutesWithAHint) {
    auto d = Dialog();
    d->ShowPage(2);
    EXPECT_TRUE(d->NightBySunriseSunset->isChecked());
    EXPECT_TRUE(d->MinutesBeforeSunrise->isEnabled());
    EXPECT_FALSE(d->MinutesHint->isVisible());
    d->NightByCivilTwilight->setChecked(true);
    EXPECT_FALSE(d->MinutesBeforeSunrise->isEnabled());
    EXPECT_FALSE(d->MinutesAfterSunset->isEnabled());
    EXPECT_TRUE(d->MinutesHint->isVisible());
    EXPECT_FALSE(d->MinutesAfterSunset->toolTip().isEmpty());
    EXPECT_EQ(d->MinutesBeforeSunrise->maximum(), 1440);
}

// The subtraction typed in either format gives both stored forms.
TEST(IFRSubtraction, ConvertsBetweenHoursAndMinutes) {
    struct Case {
        bool Decimal;
        int Digits;
        double Typed;
        int Minutes;
        double Hours;
    };
    const Case cases[] = {
        {true, 1, 0.3, 18, 0.3},   {false, 1, 10, 10, 0.2},  {false, 2, 10, 10, 0.17}, {false, 0, 40, 40, 1.0},
        {true, 2, 0.125, 8, 0.125}, // 7.5 minutes: halves to even
        {true, 2, 0.375, 22, 0.375}, // 22.5 minutes
        {true, 2, 1.0, 60, 1.0},    {false, 1, 60, 60, 1.0},
    };
    for (const Case& c : cases) {
        TSettings s;
        s.UseDecimalHours = c.Decimal;
        s.StoreDecimalDigits = c.Digits;
        SetIFRSubtraction(s, c.Typed);
        EXPECT_EQ(s.IFRToDurationAmountMinutes, c.Minutes) << c.Typed;
        EXPECT_DOUBLE_EQ(s.IFRToDurationAmountDecimalHours, c.Hours) << c.Typed;
    }
}

// Taking an edited copy into force cuts the texts and keeps the paths the
// program started with; the appearance reset touches only the grid styles.
TEST(AdoptPreferences, CutsTextsAndKeepsTheExpandedPaths) {
    TSettings inForce;
    inForce.DatabaseDirectoryExpanded = "/home/pilot/Skylore";
    inForce.AutoOpenFilenameExpanded = "/home/pilot/Skylore/log.udb";
    TSettings edited = inForce;
    edited.DatabaseDirectory = "[mydocuments]\\Other";
    edited.DatabaseDirectoryExpanded = "/elsewhere";
    struct Case {
        QString TSettings::*Member;
        int Length;
    };
    const Case cases[] = {{&TSettings::DefaultP1, 100},        {&TSettings::DefaultP2, 100},
                          {&TSettings::DefaultFrom, 64},       {&TSettings::DefaultTo, 64},
                          {&TSettings::BU_LocalBackupDir, 255}, {&TSettings::BU_RemoveableMediaBackupDir, 255},
                          {&TSettings::BU_FTPHost, 255},        {&TSettings::BU_FTPUser, 255},
                          {&TSettings::BU_FTPPass, 255},        {&TSettings::BU_FTPRemoteDir, 255}};
    for (const Case& c : cases)
        edited.*c.Member = QString(300, 'x');
    AdoptPreferences(inForce, edited);
    for (const Case& c : cases)
        EXPECT_EQ((inForce.*c.Member).size(), c.Length);
    EXPECT_EQ(inForce.DatabaseDirectory, "[mydocuments]\\Other");
    EXPECT_EQ(inForce.DatabaseDirectoryExpanded, "/home/pilot/Skylore") << "counts from the next start";
    EXPECT_EQ(inForce.AutoOpenFilenameExpanded, "/home/pilot/Skylore/log.udb");

    TSettings styled;
    styled.GridStyleFontNameOdd = "Courier";
    styled.GridStyleBackgroundColorSelected = 0x123456;
    styled.GridStyleTextColorInactive = 0x654321;
    styled.DefaultP1 = "SELF";
    ResetAppearance(styled);
    EXPECT_EQ(styled.GridStyleFontNameOdd, TSettings{}.GridStyleFontNameOdd);
    EXPECT_EQ(styled.GridStyleBackgroundColorSelected, TSettings{}.GridStyleBackgroundColorSelected);
    EXPECT_EQ(styled.GridStyleTextColorInactive, TSettings{}.GridStyleTextColorInactive);
    EXPECT_EQ(styled.DefaultP1, "SELF");
}

TEST_F(SettingsDialogTest, TheSubtractSpinFollowsTheTimeFormat) {
    settings.IFRToDurationAmountMinutes = 18;
    settings.IFRToDurationAmountDecimalHours = 0.3;
    auto d = Dialog();
    struct Case {
        bool Decimal;
        int Digits;
        double Maximum;
        double Step;
        double Shown;
        const char* Unit;
    };
    const Case cases[] = {
        {true, 1, 1.0, 0.1, 0.3, "hours from the total time"},
        {true, 2, 1.0, 0.01, 0.3, "hours from the total time"},
        {true, 0, 1.0, 1.0, 0.3, "hours from the total time"},
        {false, 1, 60.0, 1.0, 18.0, "minutes from the total time"},
    };
    for (const Case& c : cases) {
        d->DecimalPlaces->setValue(c.Digits);
        (c.Decimal ? d->DecimalHours : d->HoursMinutes)->setChecked(true);
        EXPECT_DOUBLE_EQ(d->IfrSubtract->maximum(), c.Maximum);
        EXPECT_DOUBLE_EQ(d->IfrSubtract->singleStep(), c.Step) << c.Digits;
        EXPECT_DOUBLE_EQ(d->IfrSubtract->value(), c.Shown);
        EXPECT_EQ(d->IfrSubtractUnit->text(), c.Unit);
        EXPECT_EQ(d->Working().UseDecimalHours, c.Decimal) << "written to the copy at once";
        EXPECT_EQ(d->Working().StoreDecimalDigits, c.Digits);
        EXPECT_TRUE(settings.UseDecimalHours) << "but not into force";
    }
    // Typed as minutes with one decimal place: 10 minutes are 0.2 hours.
    d->DecimalPlaces->setValue(1);
    d->IfrSubtract->setValue(10);
    EXPECT_EQ(d->Working().IFRToDurationAmountMinutes, 10);
    EXPECT_DOUBLE_EQ(d->Working().IFRToDurationAmountDecimalHours, 0.2);
    d->IfrSubtract->setValue(75);
    EXPECT_EQ(d->Working().IFRToDurationAmountMinutes, 60) << "at most an hour";
    // In hours: 0.3 hours are 18 minutes.
    d->DecimalHours->setChecked(true);
    d->IfrSubtract->setValue(0.3);
    EXPECT_EQ(d->Working().IFRToDurationAmountMinutes, 18);
    EXPECT_DOUBLE_EQ(d->Working().IFRToDurationAmountDecimalHours, 0.3);
}

TEST_F(SettingsDialogTest, TestTheseSettingsAgainstARealServer) {
    FtpServer server;
    ASSERT_TRUE(server.ready) << server.process.readAll().toStdString();
    auto d = Dialog();
    d->FtpPage->AdjustTest = [](backup::TFtpSettings& f) { f.ConnectTimeoutSeconds = 5; };
    d->ShowPage(12);
    d->FtpPage->Host->setText(server.Settings().Host);
    d->FtpPage->Account->setText("pilot");
    d->FtpPage->RemoteDir->setText("backups");
    const std::pair<QString, QString> cases[] = {
        {"wrong", QString::fromUtf8(backup::fmsg::TestError) + QString::fromUtf8(backup::fmsg::CannotConnect)},
        {server.password, QString::fromUtf8(backup::fmsg::SettingsCorrect)},
    };
    for (const auto& [password, message] : cases) {
        prompt.Messages.clear();
        d->FtpPage->Password->setText(password);
        QTest::mouseClick(d->FtpPage->TestButton, Qt::LeftButton);
        ASSERT_EQ(prompt.Messages.size(), 1u);
        EXPECT_EQ(prompt.Messages[0].Text, message);
        EXPECT_EQ(d->Working().BU_FTPPass, password) << "the copy holds what was tested";
        EXPECT_TRUE(settings.BU_FTPPass.isEmpty()) << "nothing in force before OK";
    }
    d->reject();
    EXPECT_TRUE(settings.BU_FTPHost.isEmpty());
}

class PreferencesInMainWindowTest : public SettingsDialogTest {
protected:
    std::int32_t AddTimedFlight(std::int32_t aircraft, double date, double off, double on) {
        dm.TableFlights.Append();
        dm.TableFlights.FieldByName("Aircraft_ID").SetAsInteger(aircraft);
        dm.TableFlights.FieldByName("HOC_ID").SetAsInteger(1);
        dm.TableFlights.FieldByName("Date_Of_Flight").SetAsDateTime(date);
        dm.TableFlights.FieldByName("Off_Blocks").SetAsDateTime(off);
        dm.TableFlights.FieldByName("On_Blocks").SetAsDateTime(on);
        dm.TableFlights.FieldByName("Departure").SetAsString("EGLL");
        dm.TableFlights.FieldByName("Destination").SetAsString("EGKK");
        dm.TableFlights.Post();
        return dm.TableFlights.FieldByName("Flight_ID").AsInteger();
    }
};

TEST_F(PreferencesInMainWindowTest, OkAppliesTheStylesTimeFormatAndNightRule) {
    OpenAll();
    const std::int32_t aircraft = AddAircraft("G-ABCD");
    // One flight at noon, one at dusk in December (sunset near 15:55 UTC).
    AddTimedFlight(aircraft, EncodeDate(2024, 12, 1), 11.0 / 24, 12.0 / 24);
    AddTimedFlight(aircraft, EncodeDate(2024, 12, 1), 16.0 / 24, 17.0 / 24);
    settings.CheckRemindersOnStartup = false;
    TFrmMain w(dm, source, settings, prompt);
    w.Store = store.get();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QAction* action = w.Action("ActionToolsPreferences");
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isEnabled());

    // First the times under the rule in force.
    w.RunPreferences = [](TFrmSettings& f) {
        f.RecalculateTimes();
        f.reject();
        return f.result();
    };
    action->trigger();
    EXPECT_TRUE(prompt.Messages.empty()) << Dump();
    const double night = [&] {
        dm.TableFlights.Last();
        return dm.TableFlights.FieldByName("DuringNight").AsFloat();
    }();
    EXPECT_GT(night, 0.0);

    prompt.YesNoAnswers = {true};
    w.RunPreferences = [](TFrmSettings& f) {
        EXPECT_EQ(f.TimeFields->item(0)->text(), "Total");
        f.HoursMinutes->setChecked(true);
        f.Appearance[0].FontSize->setValue(14);
        f.NightByCivilTwilight->setChecked(true);
        QTest::mouseClick(f.OkButton, Qt::LeftButton);
        return f.result();
    };
    action->trigger();
    EXPECT_FALSE(w.Grid().DecimalHours());
    EXPECT_EQ(settings.GridStyleFontSizeEven, 14);
    EXPECT_EQ(w.Grid().Model().Styles().Even.Font, TGridStyles::FromSettings(settings).Even.Font);
    EXPECT_NE(w.Grid().Model().Styles().Even.Font, TGridStyles::FromSettings(TSettings{}).Even.Font);
    EXPECT_EQ(w.TimeCalc1.NightDefinition(), TNightDefinition::CivilTwilight);
    ASSERT_EQ(prompt.Questions.size(), 1u);
    EXPECT_EQ(prompt.Questions[0], QString::fromUtf8(prefsmsg::NightRuleChanged));
    ASSERT_EQ(prompt.Messages.size(), 1u) << Dump();
    EXPECT_EQ(prompt.Messages[0].Text, "Recalculate Times: 1 of 2 flights were changed.");
    dm.TableFlights.Last();
    EXPECT_LT(dm.TableFlights.FieldByName("DuringNight").AsFloat(), night) << "civil dusk comes later";
    EXPECT_EQ(FromFile().NightDefinition, 1) << "saved at once";
}

} // namespace
