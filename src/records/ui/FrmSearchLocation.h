// Finding an airport by its IATA or ICAO code or the beginning of its name.
// On OK the airport table stands on the airport found.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace skylore {

class Prompt;
class TAirportLookup;

class TFrmSearchLocation : public QDialog {
public:
    TFrmSearchLocation(TAirportLookup& lookup, Prompt& prompt, QWidget* parent = nullptr);

    QLineEdit* EditCode;
    QLineEdit* EditName;
    QPushButton* BtnOk;
    QPushButton* BtnCancel;

    void BtnOkClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TAirportLookup& lookup_;
    Prompt& prompt_;
};

} // namespace skylore
