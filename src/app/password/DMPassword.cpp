/*
 * Connects the data module to the password and encryption code. InstallPasswordCheck sets hooks
 * that ask through the module's prompt. Setting or removing a password either writes the gate into
 * System directly or, when encryption is involved, closes the log, rewrites it with
 * RewriteLogProtection and reopens it through ReopenRewritten.
 */
#include "DMPassword.h"

#include "DM.h"
#include "LogEncryption.h"
#include "LogPassword.h"
#include "Prompt.h"

#include <QFile>

namespace skylore {

namespace {

// Closes the log, rewrites it with other protection and opens it again with
// the password it has afterwards (the one just given: no prompt).
bool ReopenRewritten(TDataModule1& dm, TProtectionChange& change) {
    // The path is read before closing, since the rewrite and the reopen both need it once the
    // database is closed.
    const QString path = QFile::decodeName(dm.UdbDatabaseMain.FilePath().c_str());
    dm.CloseFlightLog();
    const TProtectionResult result = RewriteLogProtection(path, change);
    // After success the log opens with the new password when it was encrypted, and with none when
    // it was decrypted. After a failure the file is unchanged, so the current password still opens
    // it.
    const QString& openWith = result.Ok ? (change.Encrypt ? change.NewPassword : QString()) : change.CurrentPassword;
    const std::string engine = EnginePasswordOf(openWith);
    // The password texts are overwritten once the engine form has been derived; fill keeps their
    // length.
    change.CurrentPassword.fill(QLatin1Char(' '));
    change.NewPassword.fill(QLatin1Char(' '));
    if (!engine.empty())
        dm.UdbDatabaseMain.SetPassword(engine);
    const bool reopened = dm.OpenFlightLog(path);
    if (!result.Ok)
        dm.GetPrompt().ShowMessage(MessageKind::Error, result.Error);
    else if (change.Encrypt)
        dm.GetPrompt().ShowMessage(MessageKind::Information, EncryptedMessage(result.UnprotectedCopies));
    return result.Ok && reopened;
}

} // namespace

void InstallPasswordCheck(TDataModule1& dm) {
    // Both hooks capture dm by reference, so dm must outlive them.
    dm.CheckPassword = [&dm] { return AskPassword(dm.GetPrompt(), ReadStoredPassword(dm.TableSystem)); };
    dm.OpenEncryptedLog = [&dm] { return ConnectEncryptedLog(dm.GetPrompt(), dm.UdbDatabaseMain, dm.TableSystem); };
}

bool OpenLogEncrypted(TDataModule1& dm) {
    return dm.UdbDatabaseMain.Connected() && dm.UdbDatabaseMain.PasswordProtected();
}

void SetLogPassword(TDataModule1& dm, const QString& password, const QDateTime& now) {
    StorePassword(dm.UdbDatabaseMain, dm.TableSystem, password, now);
    dm.PasswordProtected = true;
}

bool SetLogPassword(TDataModule1& dm, const QString& password, bool encrypt, const QDateTime& now) {
    // When encryption is neither asked for nor present, only the gate in System changes and the
    // file is not rewritten.
    if (!encrypt && !OpenLogEncrypted(dm)) {
        SetLogPassword(dm, password, now);
        return true;
    }
    TProtectionChange change;
    change.NewPassword = password;
    change.Encrypt = true;
    change.Now = now;
    return ReopenRewritten(dm, change);
}

bool RemoveLogPassword(TDataModule1& dm) {
    const TStoredPassword stored = ReadStoredPassword(dm.TableSystem);
    if (!OpenLogEncrypted(dm)) {
        if (!AskPassword(dm.GetPrompt(), stored))
            return false;
        ClearPassword(dm.UdbDatabaseMain, dm.TableSystem);
        dm.PasswordProtected = false;
        return true;
    }
    // The prompt checks each typed text against the stored gate and yields the accepted text,
    // which is needed to open the encrypted source for the rewrite.
    std::optional<QString> current =
        AskPasswordText(dm.GetPrompt(), [&](const QString& typed) { return VerifyPassword(stored, typed); }, true);
    if (!current)
        return false;
    TProtectionChange change;
    change.CurrentPassword = *current;
    current->fill(QLatin1Char(' '));
    return ReopenRewritten(dm, change);
}

} // namespace skylore
