// The first start (a new log and the bundled airport file) and the progress
// state shared by long operations.
#include "FirstStart.h"
#include "LogSchema.h"
#include "Progress.h"
#include "RecordingPrompt.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace skylore;

namespace {

class FirstStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        bundled = dir.filePath(QStringLiteral("bundled.udb"));
        QFile f(bundled);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("airport file bytes");
        f.close();
        settings.DatabaseDirectoryExpanded = dir.filePath(QStringLiteral("My Skylore"));
        settings.AutoOpenFilenameExpanded = dir.filePath(QStringLiteral("My Skylore/log.udb"));
        settings.AutoOpen = true;
    }
    QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QString bundled;
    TSettings settings;
    RecordingPrompt prompt;
};

} // namespace

TEST_F(FirstStartTest, OffersANewLogOnlyWhenNoneExistsAndCreatesItOnYes) {
    prompt.YesNoAnswers = {false};
    EXPECT_FALSE(OfferNewLogAtFirstStart(settings, bundled, prompt));
    ASSERT_EQ(prompt.Questions.size(), 1u);
    EXPECT_EQ(
        prompt.Questions[0],
        QString::fromUtf8(kNewLogQuestion).arg(QDir::toNativeSeparators(settings.AutoOpenFilenameExpanded)));
    EXPECT_FALSE(QFileInfo::exists(settings.AutoOpenFilenameExpanded));

    prompt.YesNoAnswers = {true};
    EXPECT_TRUE(OfferNewLogAtFirstStart(settings, bundled, prompt));
    EXPECT_TRUE(QFileInfo(settings.AutoOpenFilenameExpanded).isFile());
    EXPECT_EQ(Read(QDir(settings.DatabaseDirectoryExpanded).filePath(QStringLiteral("LOCATIONS.UDB"))),
              QByteArray("airport file bytes"));
    EXPECT_TRUE(prompt.Messages.empty());

    // The log exists now: no question, nothing changed.
    EXPECT_FALSE(NeedsNewLog(settings));
    EXPECT_FALSE(OfferNewLogAtFirstStart(settings, bundled, prompt));
    EXPECT_EQ(prompt.Questions.size(), 2u);

    settings.AutoOpen = false;
    settings.AutoOpenFilenameExpanded = dir.filePath(QStringLiteral("other.udb"));
    EXPECT_FALSE(NeedsNewLog(settings)) << "no auto-open, no offer";
}

TEST_F(FirstStartTest, AnAirportFileAlreadyThereIsKept) {
    QDir().mkpath(settings.DatabaseDirectoryExpanded);
    const QString own = QDir(settings.DatabaseDirectoryExpanded).filePath(QStringLiteral("Locations.udb"));
    QFile f(own);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("the user's own");
    f.close();
    EXPECT_TRUE(InstallLocationsFile(bundled, settings.DatabaseDirectoryExpanded, prompt));
    EXPECT_EQ(Read(own), QByteArray("the user's own"));
    EXPECT_EQ(QDir(settings.DatabaseDirectoryExpanded).entryList(QDir::Files).size(), 1);

    EXPECT_FALSE(InstallLocationsFile(dir.filePath(QStringLiteral("missing.udb")),
                                      dir.filePath(QStringLiteral("x")), prompt));
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_EQ(prompt.Messages[0].Kind, MessageKind::Error);
}

TEST(ProgressState, PercentageRoundsHalvesToEvenAndShowingClearsTheCancelFlag) {
    struct Case {
        double done, total;
        int percent;
    };
    const Case cases[] = {{0, 10, 0},    {1, 3, 33}, {2, 3, 67}, {1, 8, 12} /* 12.5 */, {3, 8, 38} /* 37.5 */,
                          {10, 10, 100}, {5, 0, 100} /* ignored: stays */};
    TProgressState state;
    EXPECT_EQ(state.Status, QStringLiteral("Idle"));
    for (const Case& c : cases) {
        state.SetProgress(c.done, c.total);
        EXPECT_EQ(state.Percentage, c.percent) << c.done << "/" << c.total;
    }
    state.ExtendedStatus = QStringLiteral("file 3 of 9");
    state.RequestCancel();
    EXPECT_TRUE(state.Cancelled());
    state.Shown();
    EXPECT_FALSE(state.Cancelled());
    EXPECT_TRUE(state.ExtendedStatus.isEmpty());
}
