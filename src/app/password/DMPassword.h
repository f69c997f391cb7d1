// The password gate as the data module uses it: the prompt when a
// protected log is opened, and setting or removing the password of the open
// log, with or without encrypting it.
#pragma once

#include <QDateTime>
#include <QString>

namespace skylore {

class TDataModule1;

// Sets the data module's CheckPassword and OpenEncryptedLog hooks: the
// prompt with its two attempts, through the data module's Prompt.
void InstallPasswordCheck(TDataModule1& dm);

// Whether the open log is encrypted.
bool OpenLogEncrypted(TDataModule1& dm);

// Protects the open log with `password` (already checked with
// CheckNewPassword); PasswordProtected becomes true.
void SetLogPassword(TDataModule1& dm, const QString& password, const QDateTime& now = QDateTime::currentDateTime());
// The same, and with `encrypt` the log is rewritten encrypted and opened
// again. Tells through the prompt what went wrong, or after encrypting
// which copies beside the log are not encrypted; true when it is protected.
bool SetLogPassword(TDataModule1& dm, const QString& password, bool encrypt,
                    const QDateTime& now = QDateTime::currentDateTime());
// Asks the current password first; true when it was removed. An encrypted
// log is rewritten without encryption and opened again.
bool RemoveLogPassword(TDataModule1& dm);

} // namespace skylore
