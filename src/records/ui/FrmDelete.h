// The shared confirmation before a record is deleted. "No" is the default
// and the answer of Escape.
#pragma once

#include <QDialog>

class QPushButton;

namespace skylore {

class TFrmDelete : public QDialog {
public:
    explicit TFrmDelete(QWidget* parent = nullptr);

    QPushButton* BtnYes() const { return yes_; }
    QPushButton* BtnNo() const { return no_; }

    // Shows the dialog modally; true when the user chose "Yes".
    static bool Confirm(QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* yes_;
    QPushButton* no_;
};

} // namespace skylore
