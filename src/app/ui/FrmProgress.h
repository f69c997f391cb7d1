// TFrmProgress: the progress window shared by the long operations, and
// TFrmSimpleProgress, the plainer one of the route rebuild.
#pragma once

#include "Progress.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace skylore {

// A borderless window on top of the others, centred on the screen: caption
// "Progress:", a small animation (ten frames, one every 25 ms while shown),
// "Status:" with the status text, the extended status, a percentage bar and
// "&Cancel", which only sets the cancel flag of State().
class TFrmProgress : public QWidget {
public:
    explicit TFrmProgress(QWidget* parent = nullptr);

    TProgressState& State() { return state_; }
    // Shows the window: clears the cancel flag and the extended status and
    // takes the bar's and the Cancel button's visibility from State().
    void ShowProgress();
    void CloseProgress();
    // Sets the percentage from done / total and moves the bar at once.
    void SetProgress(double done, double total);
    // Shows the state's texts now (the animation does so every step).
    void UpdateFromState();
    int Frame() const { return frame_; }

private:
    void Step();

    TProgressState state_;
    QLabel* animation_;
    QLabel* status_;
    QLabel* extended_;
    QProgressBar* bar_;
    QPushButton* cancel_;
    QTimer* timer_;
    int frame_ = 0;
};

// A borderless white window on top, centred: a status text and a bar (0 to
// 100 unless another maximum is set), advanced one step at a time.
class TFrmSimpleProgress : public QWidget {
public:
    explicit TFrmSimpleProgress(QWidget* parent = nullptr);

    void SetText(const QString& text);
    void SetMaximum(int maximum);
    // Advances the bar by one and lets pending GUI messages run.
    void StepIt();
    void ShowProgress();
    int Position() const;

private:
    QLabel* text_;
    QProgressBar* bar_;
};

} // namespace skylore
