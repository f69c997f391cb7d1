// After a change of job: hide the aircraft and the colleagues of earlier
// jobs from the selection lists.
#pragma once

#include <QDialog>

class QDateEdit;
class QPushButton;

namespace skylore {

class TDataModule1;

class TFrmNewJob : public QDialog {
public:
    explicit TFrmNewJob(TDataModule1& dm, QWidget* parent = nullptr);

    QDateEdit* DateStart;
    QPushButton* BtnHidePilots;
    QPushButton* BtnHideAircraft;
    QPushButton* BtnOk;

    void HidePilots() { Hide(BtnHidePilots, true); }
    void HideAircraft() { Hide(BtnHideAircraft, false); }

private:
    void Hide(QPushButton* button, bool pilots);
    TDataModule1& dm_;
};

} // namespace skylore
