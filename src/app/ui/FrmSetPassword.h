// The set-password dialog: the password typed twice into masked fields.
// The checks are CheckNewPassword's; messages go through the Prompt. A
// check box asks for encrypting the file too.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace skylore {

class Prompt;

class TFrmSetPassword : public QDialog {
public:
    TFrmSetPassword(Prompt& prompt, QWidget* parent = nullptr);

    // The accepted password; read it right after exec() answered Accepted.
    // Closing clears both fields.
    QString TakePassword();
    QLineEdit* EditFirst() const { return first_; }
    QLineEdit* EditSecond() const { return second_; }
    // "Also encrypt the file", off unless ticked.
    QCheckBox* CheckEncrypt() const { return encrypt_; }
    bool Encrypt() const;
    void BtnOkClick();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    Prompt& prompt_;
    QLineEdit* first_;
    QLineEdit* second_;
    QCheckBox* encrypt_;
    QString accepted_;
};

} // namespace skylore
