// "Repair database:": which of the open files to rebuild.
#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;

namespace skylore {

class TFrmRepair : public QDialog {
public:
    explicit TFrmRepair(QWidget* parent = nullptr);

    bool RepairMain() const;
    bool RepairLocations() const;
    QCheckBox* MainBox() const { return main_; }
    QCheckBox* LocationsBox() const { return locations_; }
    QPushButton* RepairButton() const { return repair_; }

private:
    QCheckBox* main_;
    QCheckBox* locations_;
    QPushButton* repair_;
};

} // namespace skylore
