// What the shared progress window shows and the cancel flag the running
// operation polls. The window (TFrmProgress) displays this state; long
// operations change it.
#pragma once

#include <QString>

namespace skylore {

class TProgressState {
public:
    QString Status = QStringLiteral("Idle");
    QString ExtendedStatus;
    bool BarVisible = true;
    bool CancelVisible = false;
    int Percentage = 0; // 0 to 100

    // done / total as a whole percentage, halves rounded to even; ignored
    // unless total > 0.
    void SetProgress(double done, double total);

    // Clicking Cancel only sets the flag; showing the window clears it (and
    // the extended status).
    void RequestCancel() { cancelled_ = true; }
    bool Cancelled() const { return cancelled_; }
    void Shown();

private:
    bool cancelled_ = false;
};

} // namespace skylore
