// The progress windows driven as the long operations drive them.
#include "FrmProgress.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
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
