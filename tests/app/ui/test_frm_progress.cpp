// The progress windows driven as the long operations drive them.
#include "FrmProgress.h"
#include "GuiPrompt.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace skylore;

namespace {

int argc = 1;
char name[] = "test_frm_progress";
char* argv[] = {name, nullptr};

// One application object for the whole run, never destroyed: tearing it
// down during static destruction, after Qt's own globals, crashes.
QApplication& App() {
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace

TEST(TFrmProgress, CancelOnlySetsTheFlagAndShowingClearsIt) {
    App();
    TFrmProgress w;
    w.State().Status = QStringLiteral("Altering structure...");
    w.State().CancelVisible = true;
    w.State().BarVisible = false;
    w.ShowProgress();
    auto* cancel = w.findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_EQ(cancel->text(), QStringLiteral("&Cancel"));
    auto* bar = w.findChild<QProgressBar*>();
    EXPECT_FALSE(bar->isVisible());
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_TRUE(w.State().Cancelled());
    EXPECT_TRUE(w.isVisible()) << "cancel does not close the window";

    // The animation steps and the bar follows the state.
    w.State().BarVisible = true;
    w.SetProgress(1, 4);
    EXPECT_EQ(bar->value(), 25);
    const int frame = w.Frame();
    QTest::qWait(120);
    EXPECT_NE(w.Frame(), frame);
    EXPECT_TRUE(bar->isVisible());
    bool statusShown = false;
    for (auto* label : w.findChildren<QLabel*>())
        statusShown = statusShown || label->text() == QStringLiteral("Altering structure...");
    EXPECT_TRUE(statusShown);

    w.CloseProgress();
    w.ShowProgress();
    EXPECT_FALSE(w.State().Cancelled());
    w.CloseProgress();
}

TEST(TFrmSimpleProgress, StepsUpToItsMaximum) {
    App();
    TFrmSimpleProgress w;
    w.SetText(QStringLiteral("Rebuilding routes..."));
    w.SetMaximum(3);
    w.ShowProgress();
    for (int i = 0; i < 5; ++i)
        w.StepIt();
    EXPECT_EQ(w.Position(), 3);
    w.hide();
}

// A quick operation through the prompt: the progress dialog never shows up
// after it ended, and a long one shows while it runs and goes at its end.
TEST(GuiPromptProgress, AFinishedOperationLeavesNoDialogBehind) {
    App();
    QWidget window;
    window.show();
    GuiPrompt prompt(&window);
    const auto visibleDialog = [&] {
        for (QProgressDialog* d : window.findChildren<QProgressDialog*>())
            if (d->isVisible())
                return true;
        return false;
    };
    prompt.ReportProgress(0, 100, QStringLiteral("Preparing report..."));
    prompt.ReportProgress(100, 100, QStringLiteral("Preparing report..."));
    QTest::qWait(600); // past the dialog's delay before it shows itself
    EXPECT_FALSE(visibleDialog());

    prompt.ReportProgress(0, 100, QStringLiteral("Working..."));
    QTest::qWait(600);
    prompt.ReportProgress(50, 100, QStringLiteral("Working..."));
    EXPECT_TRUE(visibleDialog());
    prompt.ReportProgress(100, 100, QStringLiteral("Working..."));
    QTest::qWait(100);
    EXPECT_FALSE(visibleDialog());
}
