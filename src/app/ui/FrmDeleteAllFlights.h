// "Delete all flights:": the typed confirmation before every flight goes.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace skylore {

class TFrmDeleteAllFlights : public QDialog {
public:
    explicit TFrmDeleteAllFlights(QWidget* parent = nullptr);

    QLineEdit* Answer() const { return answer_; }
    QPushButton* OkButton() const { return ok_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* answer_;
    QPushButton* ok_;
};

} // namespace skylore
