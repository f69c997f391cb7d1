// The airports editor: one airport of the airport file at a time, its
// position as degrees, minutes and hemisphere, and sunrise and sunset there
// on a chosen date.
//
// A position is written back only when the user changed it, so stepping
// through the file never rounds coordinates to whole minutes or gives an
// airport without a position the position 0°, 0°.
#pragma once

#include "TimeCalc.h"

#include <QDialog>

#include <functional>

class QAction;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace skylore {

class TDataBinder;
class TDataModule1;
class TFrmSearchLocation;

class TFrmLocations : public QDialog {
public:
    explicit TFrmLocations(TDataModule1& dm, QWidget* parent = nullptr);

    void First();
    void Prior();
    void Next();
    void Last();
    void Add();
    void Delete();
    void Search();
    void ToggleEdit();
    void Ok();
    void CancelEdit();
    void reject() override;

    bool EditLock() const { return editLock_; }
    void SetEditLock(bool locked);
    // Writes the shown position into the record when the user changed it.
    void StorePosition();
    void ShowPosition();
    void RefreshDaylight();

    // The delete confirmation; the shared dialog unless replaced (tests).
    std::function<bool()> ConfirmDelete;
    // The search dialog; the real one unless replaced (tests).
    std::function<bool()> RunSearch;

    QLineEdit *EditName, *EditICAO, *EditIATA;
    QSpinBox *SpinLatDeg, *SpinLatMin, *SpinLonDeg, *SpinLonMin;
    QComboBox *ComboLatHem, *ComboLonHem;
    QDateEdit* DateDaylight;
    QLabel *LabelSunrise, *LabelSunset, *LabelCivilDawn, *LabelCivilDusk;
    QAction *ActionFirst, *ActionPrior, *ActionNext, *ActionLast, *ActionAdd, *ActionDelete, *ActionSearch,
        *ActionEdit;
    QPushButton *BtnOk, *BtnCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Move(const std::function<void()>& move);
    bool Guarded(const std::function<void()>& command);
    bool Editing() const;

    TDataModule1& dm_;
    TDataBinder* binder_;
    TFrmSearchLocation* search_;
    TTimeCalc calc_;
    std::vector<QGroupBox*> dataGroups_;
    std::vector<QLabel*> civilRows_;
    bool editLock_ = true;
    bool showing_ = false;
    bool positionChanged_ = false;
};

} // namespace skylore
