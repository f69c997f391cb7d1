#include "DMPassword.h"

#include "DM.h"
#include "LogPassword.h"

namespace skylore {

void InstallPasswordCheck(TDataModule1& dm) {
    dm.CheckPassword = [&dm] { return AskPassword(dm.GetPrompt(), ReadStoredPassword(dm.TableSystem)); };
}

void SetLogPassword(TDataModule1& dm, const QString& password, const QDateTime& now) {
    StorePassword(dm.UdbDatabaseMain, dm.TableSystem, password, now);
    dm.PasswordProtected = true;
}

bool RemoveLogPassword(TDataModule1& dm) {
    if (!AskPassword(dm.GetPrompt(), ReadStoredPassword(dm.TableSystem)))
        return false;
    ClearPassword(dm.UdbDatabaseMain, dm.TableSystem);
    dm.PasswordProtected = false;
    return true;
}

} // namespace skylore
