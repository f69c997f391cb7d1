// The backup dialog through QTest offscreen: shortcuts preset the choices,
// the local target is checked with the warnings, and a job's preset shows.
#include "FrmBackup.h"
#include "RecordingPrompt.h"
#include "Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace skylore::backup {
namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing it down during static destruction, after
    // Qt's own globals, crashes.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class FrmBackupTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        settings = DefaultSettings();
        settings.BU_LocalBackupDir = dir.path();
        settings.BU_LocalCompress = false;
        settings.BU_RemoveableMediaBackupDir = dir.filePath("media");
        settings.BU_RemoveableMediaSplit = true;
        settings.BU_RemoveableMediaChunkSize = 128;
        settings.BU_FTPCompress = true;
    }
    QTemporaryDir dir;
    TSettings settings;
    RecordingPrompt prompt;
};

TEST_F(FrmBackupTest, ShortcutsPresetTheChoices) {
    TFrmBackup form(prompt, settings);
    form.PrepareToShow(38412 + 9.5 / 24);
    EXPECT_EQ(form.FileName->text(), "05-03-01 0930 logbook backup.zip");
    EXPECT_EQ(form.Folder->text(), dir.path());
    EXPECT_TRUE(form.Flights->isChecked() && form.Airports->isChecked());

    form.ChooseShortcut(1);
    TBackupChoices c = form.Choices();
    EXPECT_FALSE(c.Ftp);
    EXPECT_EQ(c.Folder, dir.filePath("media"));
    EXPECT_EQ(c.SplitBytes, 128 * 1024);

    form.ChooseShortcut(2);
    c = form.Choices();
    EXPECT_TRUE(c.Ftp);
    EXPECT_TRUE(c.Folder.isEmpty());
    EXPECT_TRUE(c.Compress);
    EXPECT_EQ(c.SplitBytes, 0);
}

TEST_F(FrmBackupTest, BackupButtonChecksTheLocalTarget) {
    const QString invalid = QString::fromLatin1("This filename is invalid. Filenames cannot contain the any of the "
                                                "following characters: / \\ | < > \" * : ");
    const QString notWritable = "Cannot write to destination folder - check that the path exists and that the "
                                "drive is not write-protected";
    struct Case {
        const char* Name;
        QString Folder;
        QString FileName;
        QString Warning; // empty: accepted
    };
    const Case cases[] = {
        {"question mark", dir.path(), "a?.zip", invalid},
        {"asterisk", dir.path(), "a*.zip", invalid},
        {"missing folder", dir.filePath("none"), "b.zip", notWritable},
        {"good", dir.path(), "b.zip", QString()},
    };
    for (const Case& k : cases) {
        RecordingPrompt p;
        TFrmBackup form(p, settings);
        form.show();
        form.Folder->setText(k.Folder);
        form.FileName->setText(k.FileName);
        QTest::mouseClick(form.findChild<QPushButton*>("BackupButton"), Qt::LeftButton);
        if (k.Warning.isEmpty()) {
            EXPECT_TRUE(p.Messages.empty()) << k.Name;
            EXPECT_EQ(form.result(), QDialog::Accepted) << k.Name;
        } else {
            ASSERT_EQ(p.Messages.size(), 1u) << k.Name;
            EXPECT_EQ(p.Messages[0].Text, k.Warning) << k.Name;
            EXPECT_TRUE(form.isVisible()) << k.Name;
        }
    }
}

TEST_F(FrmBackupTest, JobPresetAndResultsWindow) {
    TFrmBackup form(prompt, settings);
    TBackupChoices c;
    c.Flights = false;
    c.Locations = true;
    c.Ftp = true;
    c.Compress = false;
    c.SplitBytes = 256 * 1024;
    form.Preset(c, 2);
    EXPECT_EQ(form.Shortcut->currentIndex(), 2);
    const TBackupChoices back = form.Choices();
    EXPECT_FALSE(back.Flights);
    EXPECT_TRUE(back.Locations && back.Ftp);
    EXPECT_EQ(back.SplitBytes, 256 * 1024);
    EXPECT_FALSE(back.Compress);

    TFrmActions results("Restore Database - results:", {"one", "two"});
    EXPECT_EQ(results.windowTitle(), "Restore Database - results:");
    EXPECT_EQ(results.Text->toPlainText(), "one\ntwo");
}

} // namespace
} // namespace skylore::backup
