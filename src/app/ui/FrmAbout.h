// "About this program:": product, version with the database engine's, the
// copyright and the airport data's attribution, and a disclaimer.
#pragma once

#include <QDialog>

class QLabel;

namespace skylore {

class TFrmAbout : public QDialog {
public:
    explicit TFrmAbout(QWidget* parent = nullptr);

    QLabel* ProductLine() const { return product_; }
    QLabel* VersionLine() const { return version_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel *product_, *version_, *copyright_;
};

} // namespace skylore
