// The password gate as the data module uses it: the prompt when a
// protected log is opened, and setting or removing the password of the open
// log.
#pragma once

#include <QDateTime>
#include <QString>

namespace skylore {

class TDataModule1;

// Sets the data module's CheckPassword hook: the prompt with its two
// attempts, through the data module's Prompt.
void InstallPasswordCheck(TDataModule1& dm);

// Protects the open log with `password` (already checked with
// CheckNewPassword); PasswordProtected becomes true.
void SetLogPassword(TDataModule1& dm, const QString& password, const QDateTime& now = QDateTime::currentDateTime());
// Asks the current password first; true when it was removed.
bool RemoveLogPassword(TDataModule1& dm);

} // namespace skylore
