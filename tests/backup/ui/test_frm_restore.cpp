// The restore window through QTest offscreen, on archives backed up from a
// log made by the test: what the catalog holds is shown, an invalid
// destination keeps the window open, and a restore closes the log once and
// ends with its result log.
#include "Backup.h"
#include "DataModuleFixture.h"
#include "FrmRestore.h"
#include "LocaleFormat.h"
#include "NewLog.h"
#include "Settings.h"
#include "ZipArchive.h"
#include "udbDatabase.h"
#include "udbUdbTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace skylore::backup {
namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class FrmRestoreTest : public test::DataModuleTest {
protected:
    void SetUp() override {
        App();
        SetLocaleFormat(LocaleFormat{});
        DataModuleTest::SetUp();
        OpenAll();
        const auto aircraft = AddAircraft("G-ABCD");
        AddFlight(aircraft, 45000, 1.5 / 24);
        AddFlight(aircraft, 45010, 2.0 / 24);
        ASSERT_TRUE(out.isValid());
        QDir().mkpath(out.filePath("tmp"));
        qputenv("TMPDIR", QFile::encodeName(out.filePath("tmp")));
        settings = DefaultSettings();
    }

    // A backup of the open log and airport file (or only the airport file).
    QString Archive(const QString& name, bool flights = true) {
        TBackupChoices c;
        c.Flights = flights;
        c.Folder = out.path();
        c.ArchiveName = name;
        EXPECT_TRUE(RunBackup(dm, prompt, c)) << Dump();
        return out.filePath(name);
    }

    // A window whose results go into `results` and whose log closing is counted.
    std::unique_ptr<TFrmRestore> Form() {
        auto form = std::make_unique<TFrmRestore>(prompt, settings);
        form->ShowResults = [this](const QString& caption, const QStringList& lines) {
            resultsCaption = caption;
            results = lines;
        };
        form->CloseLog = [this] {
            ++closed;
            dm.CloseFlightLog();
        };
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }

    QTemporaryDir out;
    TSettings settings;
    QString resultsCaption;
    QStringList results;
    int closed = 0;
};

TEST_F(FrmRestoreTest, ShowsWhatTheCatalogHolds) {
    const QString both = Archive("both.zip");
    const QString airportsOnly = Archive("airports.zip", false);
    auto form = Form();
    EXPECT_EQ(form->windowTitle(), "Restore");
    EXPECT_FALSE(form->WhatGroup->isVisible());
    EXPECT_FALSE(form->OptionsGroup->isVisible());
    EXPECT_TRUE(form->ArchivePath->isReadOnly());

    ASSERT_TRUE(form->OpenArchive(both));
    EXPECT_EQ(form->ArchivePath->text(), both);
    EXPECT_TRUE(form->WhatGroup->isVisible() && form->WhatGroup->isEnabled());
    EXPECT_TRUE(form->OptionsGroup->isVisible());
    EXPECT_FALSE(form->Flights->isChecked() || form->Locations->isChecked() || form->OpenInFuture->isChecked());
    EXPECT_EQ(form->FlightsFile->text(), "log.udb");
    EXPECT_EQ(form->FlightCount->text(), "2");
    EXPECT_EQ(form->LatestFlight->text(), "2023-03-25 10:00");
    EXPECT_EQ(form->FlightsFolder->text(), dir.path() + "/");
    EXPECT_EQ(form->LocationsFile->text(), "LOCATIONS.UDB");
    EXPECT_EQ(form->LocationCount->text(), "5");
    EXPECT_TRUE(form->Flights->hasFocus());

    ASSERT_TRUE(form->OpenArchive(airportsOnly));
    EXPECT_FALSE(form->Flights->isEnabled());
    EXPECT_FALSE(form->FlightsFolder->isVisible());
    EXPECT_FALSE(form->LatestFlight->isVisible());
    EXPECT_EQ(form->FlightsFile->text(), "This backup does not contain a copy of the flights database.");
    EXPECT_TRUE(form->Locations->isEnabled() && form->LocationsFolder->isVisible());
    EXPECT_TRUE(form->Locations->hasFocus());

    // No catalog: the warning, and nothing to restore.
    WriteZip(out.filePath("plain.zip"), {dir.filePath("LOCATIONS.UDB")}, true);
    prompt.Messages.clear();
    EXPECT_FALSE(form->OpenArchive(out.filePath("plain.zip")));
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_TRUE(prompt.Messages[0].Text.endsWith("(Error: No catalog present)")) << prompt.Messages[0].Text.toStdString();
    EXPECT_FALSE(form->WhatGroup->isVisible());

    // Each showing starts again from nothing.
    form->PrepareToShow();
    EXPECT_TRUE(form->ArchivePath->text().isEmpty());
    EXPECT_FALSE(form->WhatGroup->isVisible());
}

TEST_F(FrmRestoreTest, AnInvalidDestinationKeepsTheWindowOpen) {
    const QString archive = Archive("b.zip");
    auto form = Form();
    ASSERT_TRUE(form->OpenArchive(archive));
    struct Case {
        bool Flights;
        const char* What;
    };
    for (const Case& k : {Case{true, "the flights database"}, Case{false, "the locations database"}}) {
        prompt.Messages.clear();
        form->Flights->setChecked(k.Flights);
        form->Locations->setChecked(!k.Flights);
        (k.Flights ? form->FlightsFolder : form->LocationsFolder)->setText(out.filePath("a|b"));
        form->OkClicked();
        ASSERT_EQ(prompt.Messages.size(), 1u) << k.What;
        EXPECT_EQ(prompt.Messages[0].Text,
                  QString("Error: the name of the destination folder for %1 is invalid.").arg(k.What));
        EXPECT_TRUE(form->isVisible()) << k.What;
        EXPECT_EQ(closed, 0) << "the log stays open";
        EXPECT_TRUE(results.isEmpty());
    }
    EXPECT_TRUE(dm.DatabaseOpen);
}

TEST_F(FrmRestoreTest, ARestoreClosesTheLogOnceAndShowsItsLog) {
    const QString archive = Archive("b.zip");
    auto form = Form();
    ASSERT_TRUE(form->OpenArchive(archive));
    const QString target = out.filePath("new/deep/");
    form->Flights->setChecked(true);
    form->Locations->setChecked(true);
    form->FlightsFolder->setText(target);
    form->LocationsFolder->setText(target);
    form->OpenInFuture->setChecked(true);
    form->OkClicked();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(dm.DatabaseOpen);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_TRUE(form->Succeeded());
    EXPECT_EQ(resultsCaption, "Restore Database - results:");
    EXPECT_EQ(results, (QStringList{"Starting restore process...", "Creating folder: " + target,
                                    "Folder created successfully.", "Database has been restored: log.udb",
                                    "The following database will be opened the next time you start the program: " +
                                        target + "log.udb.",
                                    "Database has been restored: LOCATIONS.UDB",
                                    "The database folder has been set to: " + target,
                                    "A total of 2 files have been restored.", "The operation completed without errors."}));
    EXPECT_EQ(settings.AutoOpenFilename, target + "log.udb");
    EXPECT_TRUE(settings.AutoOpen);
    TZipReader reader(archive);
    QFile restored(target + "log.udb");
    ASSERT_TRUE(restored.open(QIODevice::ReadOnly));
    EXPECT_EQ(restored.readAll(), reader.ReadEntry(reader.Find("log.udb"), 1 << 30));
}

TEST_F(FrmRestoreTest, NothingTickedStillClosesTheLogAndCountsNone) {
    const QString archive = Archive("b.zip");
    auto form = Form();
    ASSERT_TRUE(form->OpenArchive(archive));
    form->OkClicked();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(results, (QStringList{"Starting restore process...", "A total of 0 files have been restored.",
                                    "The operation completed without errors."}));
}


TEST_F(FrmRestoreTest, AnEncryptedLogAsksItsPasswordOnce) {
    const QString secret = out.filePath("secret.udb");
    udb::TUdbDataBase db;
    db.SetDataBaseName(test::Local(secret));
    db.SetPassword("hunter22");
    db.CreateDatabase();
    db.Open();
    for (const schema::TTableSpec& spec : schema::FlightLogTables())
        schema::CreateTableFromSpec(db, spec);
    schema::WriteDefaultRows(db);
    TBackup backup(prompt);
    ASSERT_TRUE(backup.PrepareBackup(&db, nullptr));
    ASSERT_TRUE(backup.BackupFiles(backup.FileList(), out.path(), false, true, false, true, 0, "s.zip")) << Dump();
    backup.CleanupBackupTemp();
    db.Close();

    auto form = Form();
    prompt.TextAnswers = {QString("wrong"), QString("hunter22")};
    prompt.Messages.clear();
    EXPECT_FALSE(form->OpenArchive(out.filePath("s.zip")));
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_TRUE(prompt.Messages[0].Text.contains("secret.udb in the archive does not open"));
    ASSERT_TRUE(form->OpenArchive(out.filePath("s.zip"))) << Dump();
    EXPECT_EQ(prompt.TextRequests.size(), 2u);
    EXPECT_TRUE(prompt.TextRequests.back().Secret);
    form->Flights->setChecked(true);
    form->FlightsFolder->setText(out.filePath("r/"));
    form->OkClicked();
    EXPECT_TRUE(form->Succeeded()) << results.join("\n").toStdString();
    EXPECT_EQ(prompt.TextRequests.size(), 2u) << "asked once for the archive";
}

} // namespace
} // namespace skylore::backup
