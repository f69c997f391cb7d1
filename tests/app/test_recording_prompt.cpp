// The scripted prompt every test of non-UI code answers through, and the
// locale formats tests fix.
#include "LocaleFormat.h"
#include "RecordingPrompt.h"

#include <gtest/gtest.h>

namespace {

using namespace skylore;

TEST(RecordingPrompt, RecordsWhatIsShownAndAnswersFromItsQueues) {
    RecordingPrompt prompt;
    Prompt& ui = prompt; // used through the interface, as the program's code does
    prompt.YesNoAnswers = {true, false};
    prompt.TextAnswers = {QString("typed"), std::nullopt};

    ui.ShowMessage(MessageKind::Warning, "careful");
    EXPECT_TRUE(ui.AskYesNo("first?"));
    EXPECT_FALSE(ui.AskYesNo("second?"));
    EXPECT_FALSE(ui.AskYesNo("unscripted?")); // an empty queue answers No
    EXPECT_EQ(ui.AskText("Password", "Enter the password", "", true), QString("typed"));
    EXPECT_EQ(ui.AskText("Name", "Filter name", "old", false), std::nullopt);
    EXPECT_EQ(ui.AskText("Name", "Filter name", "old", false), std::nullopt); // empty queue: cancelled
    ui.ReportProgress(3, 10, "Copying");

    const std::vector<RecordingPrompt::Message> messages = {{MessageKind::Warning, "careful"}};
    EXPECT_EQ(prompt.Messages, messages);
    EXPECT_EQ(prompt.Questions, (std::vector<QString>{"first?", "second?", "unscripted?"}));
    ASSERT_EQ(prompt.TextRequests.size(), 3u);
    EXPECT_TRUE(prompt.TextRequests[0].Secret);
    EXPECT_EQ(prompt.TextRequests[1].Initial, "old");
    ASSERT_EQ(prompt.ProgressReports.size(), 1u);
    EXPECT_EQ(prompt.ProgressReports[0].Position, 3);
    EXPECT_EQ(prompt.ProgressReports[0].Maximum, 10);
    EXPECT_EQ(prompt.ProgressReports[0].Caption, "Copying");
}

TEST(RecordingPrompt, CancelsAfterTheScriptedNumberOfPolls) {
    RecordingPrompt never;
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(never.CancelRequested());
    RecordingPrompt prompt;
    prompt.CancelAfterPolls = 2;
    EXPECT_FALSE(prompt.CancelRequested());
    EXPECT_FALSE(prompt.CancelRequested());
    EXPECT_TRUE(prompt.CancelRequested());
    EXPECT_TRUE(prompt.CancelRequested());
    EXPECT_EQ(prompt.CancelPolls, 4);
}

TEST(LocaleFormat, TestsCanFixTheFormats) {
    const LocaleFormat saved = CurrentLocaleFormat();
    LocaleFormat german;
    german.DecimalSeparator = ',';
    german.ShortDateOrder = DateOrder::DayMonthYear;
    german.ShortDateFormat = "dd.MM.yyyy";
    SetLocaleFormat(german);
    EXPECT_EQ(CurrentLocaleFormat().DecimalSeparator, QChar(','));
    EXPECT_EQ(CurrentLocaleFormat().ShortDateOrder, DateOrder::DayMonthYear);
    SetLocaleFormat(saved);
    EXPECT_EQ(CurrentLocaleFormat().ShortDateFormat, saved.ShortDateFormat);

    const LocaleFormat plain;
    EXPECT_EQ(plain.DecimalSeparator, QChar('.'));
    EXPECT_EQ(plain.ShortDateFormat, "yyyy-MM-dd");
}

} // namespace
