/*
 * Asks twice for a new log password and whether to encrypt the log. Each showing empties both
 * fields and unticks encryption. OK runs CheckNewPassword on the two entries and, only when it
 * returns an empty message, keeps the first entry in accepted_ and accepts. done clears both edits
 * however the dialog ends, and the caller collects the password once through TakePassword.
 */
#include "FrmSetPassword.h"

#include "LogEncryption.h"
#include "LogPassword.h"
#include "Prompt.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace skylore {

TFrmSetPassword::TFrmSetPassword(Prompt& prompt, QWidget* parent) : QDialog(parent), prompt_(prompt) {
    setObjectName(QStringLiteral("FrmSetPassword"));
    setWindowTitle(QString::fromUtf8(pwmsg::SetCaption));
    auto* layout = new QVBoxLayout(this);
    // The three explanation paragraphs come from the shared password texts, one word-wrapped label
    // each.
    for (const char* text : {pwmsg::SetIntro, pwmsg::GateSentence, pwmsg::CaseSensitive}) {
        auto* label = new QLabel(QString::fromUtf8(text));
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    auto* group = new QGroupBox(QStringLiteral("Password:"));
    auto* form = new QFormLayout(group);
    first_ = new QLineEdit;
    first_->setObjectName(QStringLiteral("EditPassword1"));
    first_->setEchoMode(QLineEdit::Password);
    second_ = new QLineEdit;
    second_->setObjectName(QStringLiteral("EditPassword2"));
    second_->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Please &enter your password:"), first_);
    form->addRow(QStringLiteral("Please &re-enter your password:"), second_);
    layout->addWidget(group);
    encrypt_ = new QCheckBox(QString::fromUtf8(encmsg::CheckBoxCaption));
    encrypt_->setObjectName(QStringLiteral("CheckEncrypt"));
    layout->addWidget(encrypt_);
    auto* encryptNote = new QLabel(QString::fromUtf8(encmsg::EncryptSentence));
    encryptNote->setObjectName(QStringLiteral("LabelEncrypt"));
    encryptNote->setWordWrap(true);
    layout->addWidget(encryptNote);
    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(QStringLiteral("&Ok"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BtnOk"));
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { BtnOkClick(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TFrmSetPassword::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    first_->clear();
    second_->clear();
    // Encryption is unticked on every showing, so an earlier choice does not carry over.
    encrypt_->setChecked(false);
    first_->setFocus();
}

bool TFrmSetPassword::Encrypt() const {
    return encrypt_->isChecked();
}

void TFrmSetPassword::BtnOkClick() {
    const QString message = CheckNewPassword(first_->text(), second_->text());
    // An empty message from the check means the two entries are acceptable.
    if (message.isEmpty()) {
        accepted_ = first_->text();
        accept();
        return;
    }
    // A mismatch is shown as an error and both fields are cleared so both are typed again; any
    // other message is a warning that leaves the entries for correction.
    if (message == QString::fromUtf8(pwmsg::NotTheSame)) {
        prompt_.ShowMessage(MessageKind::Error, message);
        first_->clear();
        second_->clear();
        first_->setFocus();
    } else {
        prompt_.ShowMessage(MessageKind::Warning, message);
    }
}

// done runs for OK, Cancel and closing the window alike, so the edits never keep their text after
// the dialog ends.
void TFrmSetPassword::done(int result) {
    first_->clear();
    second_->clear();
    QDialog::done(result);
}

// Hands over the accepted text and leaves accepted_ empty, so a second call returns an empty
// string.
QString TFrmSetPassword::TakePassword() {
    QString password = accepted_;
    accepted_.fill(QLatin1Char(' '));
    accepted_.clear();
    return password;
}

} // namespace skylore
