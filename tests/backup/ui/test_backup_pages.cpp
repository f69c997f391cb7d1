// The backup pages of the preferences through QTest offscreen: the job list
// with adding and deleting, and the FTP page's "Test these settings" against
// a real server.
#include "BackupPages.h"
#include "FtpServer.h"
#include "RecordingPrompt.h"
#include "Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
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

QStringList Entries(const QListWidget& list) {
    QStringList texts;
    for (int i = 0; i < list.count(); ++i)
        texts << list.item(i)->text();
    return texts;
}

TEST(BackupJobsPageTest, AddsAndDeletesJobsInTheList) {
    App();
    RecordingPrompt prompt;
    std::vector<TBackupJob> jobs{{1, 2, 2, 0, 45000.5}};
    TBackupJobsPage page(prompt, jobs);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_EQ(Entries(*page.Jobs), QStringList{"Backup my airports\nto an FTP server every day"});
    EXPECT_FALSE(page.DeleteButton->isEnabled());

    // The description starts as "Remind me to backup all my data once a week
    // to a local drive or folder".
    QTest::mouseClick(page.AddButton, Qt::LeftButton);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[1], (TBackupJob{0, 0, 0, 1, 0.0}));
    page.Action->setCurrentIndex(1);
    page.Selection->setCurrentIndex(1);
    page.Interval->setCurrentIndex(2);
    page.Destination->setCurrentIndex(1);
    page.AddJob();
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[2], (TBackupJob{1, 1, 1, 2, 0.0}));
    EXPECT_EQ(Entries(*page.Jobs), (QStringList{"Backup my airports\nto an FTP server every day",
                                                "Remind me to backup all my data\nto a local drive or folder once a week",
                                                "Backup my flights\nto removable media once a month"}));
    EXPECT_EQ(page.Jobs->visualItemRect(page.Jobs->item(0)).height(), 28);

    // Deleting asks; No keeps the job.
    page.Jobs->setCurrentRow(0);
    EXPECT_TRUE(page.DeleteButton->isEnabled());
    prompt.YesNoAnswers = {false};
    QTest::mouseClick(page.DeleteButton, Qt::LeftButton);
    ASSERT_EQ(prompt.Questions.size(), 1u);
    EXPECT_EQ(prompt.Questions[0], "Are you sure you want to delete the selected job?");
    EXPECT_EQ(jobs.size(), 3u);
    prompt.YesNoAnswers = {true};
    page.DeleteJob();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0], (TBackupJob{0, 0, 0, 1, 0.0}));
    EXPECT_EQ(page.Jobs->count(), 2);
    EXPECT_FALSE(page.DeleteButton->isEnabled());
}

TEST(FtpSettingsPageTest, TestTheseSettingsUsesWhatIsTypedAndSaysWhy) {
    App();
    test::FtpServer server;
    ASSERT_TRUE(server.ready) << server.process.readAll().toStdString();
    RecordingPrompt prompt;
    TSettings settings = DefaultSettings();
    settings.BU_FTPHost = "old.example";
    settings.BU_FTPChunkSize = 2048;
    settings.BU_FTPSplit = true;
    TFtpSettingsPage page(prompt, settings);
    page.AdjustTest = [](TFtpSettings& f) { f.ConnectTimeoutSeconds = 5; };
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_EQ(page.Host->text(), "old.example");
    EXPECT_EQ(page.Password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(page.ChunkKb->value(), 2048);
    EXPECT_TRUE(page.Split->isChecked());

    page.Host->setText(server.Settings().Host);
    page.Account->setText("pilot");
    page.Password->setText("wrong");
    page.RemoteDir->setText("backups");
    struct Case {
        const char* Password;
        const char* RemoteDir;
        QString Message;
    };
    const QString common = QLatin1String(fmsg::TestError);
    const Case cases[] = {
        {"wrong", "backups", common + QLatin1String(fmsg::CannotConnect)},
        {"Se-cret 9", "missing", common + QLatin1String(fmsg::NoRemoteDirectory)},
        {"Se-cret 9", "backups", QLatin1String(fmsg::SettingsCorrect)},
    };
    for (const Case& k : cases) {
        prompt.Messages.clear();
        page.Password->setText(k.Password);
        page.RemoteDir->setText(k.RemoteDir);
        QTest::mouseClick(page.TestButton, Qt::LeftButton);
        ASSERT_EQ(prompt.Messages.size(), 1u) << k.RemoteDir;
        EXPECT_EQ(prompt.Messages[0].Text, k.Message);
        // The server fields went into the settings at once.
        EXPECT_EQ(settings.BU_FTPPass, k.Password);
        EXPECT_EQ(settings.BU_FTPRemoteDir, k.RemoteDir);
    }
    EXPECT_EQ(settings.BU_FTPHost, server.Settings().Host);
    EXPECT_TRUE(settings.BU_FTPSplit) << "the options wait for the dialog's OK";

    page.Split->setChecked(false);
    page.UseTls->setChecked(true);
    page.CaFile->setText("/etc/ssl/mine.pem");
    page.RemoteDir->setText(QString(300, 'd'));
    page.SaveToSettings();
    EXPECT_FALSE(settings.BU_FTPSplit);
    EXPECT_TRUE(settings.BU_FTPUseTLS);
    EXPECT_EQ(settings.BU_FTPCAFile, "/etc/ssl/mine.pem");
    EXPECT_EQ(settings.BU_FTPRemoteDir.size(), 255);
}

} // namespace
} // namespace skylore::backup
