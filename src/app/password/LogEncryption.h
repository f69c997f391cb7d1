// The opt-in encryption of a flight log: the log rewritten into a new file
// beside it with the engine password and every table at the strong cipher
// level (or without either), verified and renamed over the log.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace udb {
class TFileSystem;
}

namespace skylore {

namespace encmsg {
extern const char* const CheckBoxCaption;
extern const char* const EncryptSentence;
extern const char* const UnprotectedCopies;
extern const char* const BackupsStayReadable;
extern const char* const CouldNotRewrite;
} // namespace encmsg

// The engine password of a typed password: its Windows-1252 bytes (the
// same text the gate checks). Empty when the text cannot be a password.
std::string EnginePasswordOf(const QString& password);

// Whether the log at `path` is encrypted (its engine header asks for a
// password). Throws the engine's error when the header cannot be read.
bool LogIsEncrypted(const QString& path);

struct TProtectionChange {
    // The password the log opens with now, for an encrypted log.
    QString CurrentPassword;
    // The new password; empty removes the password (and the encryption).
    QString NewPassword;
    // Whether the new file is encrypted (needs a new password).
    bool Encrypt = false;
    QDateTime Now = QDateTime::currentDateTime();
    // The file system the new file is written through (tests put in one
    // that fails); the host's own when null.
    udb::TFileSystem* FileSystem = nullptr;
};

struct TProtectionResult {
    bool Ok = false;
    QString Error; // one line, for a failure
    // After encrypting: copies beside the log that are not encrypted.
    QStringList UnprotectedCopies;
};

// Rewrites the closed log at `path` with the chosen protection: a new file
// beside it gets the engine password and encrypted tables (or neither),
// every row, counter and generator, and the gate's check value of the new
// password (or none). It is verified (opens with the password, integrity
// clean, every table kept its rows, the gate passes) and only then renamed
// over the log. A failure leaves the log as it was and no new file behind.
TProtectionResult RewriteLogProtection(const QString& path, const TProtectionChange& change);

// The copies beside the log that earlier work left unencrypted: an
// upgrade's kept original (NAME.vN.EXT), a repair's NAME.udx and
// NAME.before-repair-*.EXT, and NAME.before-delete-all-*.EXT.
QStringList UnprotectedCopiesBeside(const QString& path);

// The message after encrypting: the copies that are not protected and that
// earlier backups stay readable.
QString EncryptedMessage(const QStringList& unprotectedCopies);

} // namespace skylore
