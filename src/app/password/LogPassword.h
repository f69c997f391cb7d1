// The password gate of a flight log: a salted check value in the System
// table, asked for before the log is opened. It does not encrypt the file.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace udb {
class TUdbDataBase;
class TUdbTable;
} // namespace udb

namespace skylore {

class Prompt;

namespace pwmsg {
extern const char* const PromptCaption;
extern const char* const PromptText;
extern const char* const PromptLabel;
extern const char* const Incorrect;
extern const char* const MaximumAttempts;
extern const char* const MaximumAttemptsEncrypted;
extern const char* const Damaged;
extern const char* const NoValidPassword;
extern const char* const NotTheSame;
extern const char* const TooShortOrLong;
extern const char* const NotWindows1252;
extern const char* const GateSentence;
extern const char* const SetCaption;
extern const char* const SetIntro;
extern const char* const CaseSensitive;
} // namespace pwmsg

// The four characters of n in base 255, most significant first (as bytes).
QByteArray EncodeBase255(quint32 n);
// The 24-byte check value of a text of bytes: the five SHA-1 words, each as
// four base-255 bytes, joined by "-". An empty text gives five zero words.
QByteArray HashText(const QByteArray& bytes);
// The salt of a moment: "dd-mm-yyyy hh:nn:ss".
QByteArray SaltOf(const QDateTime& moment);

// A password's bytes in Windows-1252, or the message why it cannot be one
// (4 to 100 characters, Windows-1252 only).
struct TPasswordText {
    std::optional<QByteArray> Bytes;
    QString Error;
};
TPasswordText PasswordBytes(const QString& password);

enum class TVerifyResult { Correct = 0, Wrong = 1, Damaged = 2 };

// The stored check values of a log (its System table open).
struct TStoredPassword {
    QByteArray Salt, Value, Backup;
    bool Protected() const { return !Value.isEmpty(); }
};
TStoredPassword ReadStoredPassword(udb::TUdbTable& system);

// Compares exactly; a stored value cut at the first code-0 byte of the right
// value (older files) is accepted too.
TVerifyResult VerifyPassword(const TStoredPassword& stored, const QString& typed);

// Writes salt, check value and its copy in one transaction. The salt starts
// at `moment` and is stepped by a second while the check value would hold a
// code-0 byte. The password must be acceptable (PasswordBytes).
void StorePassword(udb::TUdbDataBase& db, udb::TUdbTable& system, const QString& password, QDateTime moment);
// Empties the three rows in one transaction.
void ClearPassword(udb::TUdbDataBase& db, udb::TUdbTable& system);

// The password prompt with its two checked attempts: asks through the
// prompt until the right password, Cancel, or the third OK. `encrypted`
// drops the reset promise from the maximum-attempts message.
bool AskPassword(Prompt& prompt, const TStoredPassword& stored, bool encrypted = false);
// The same prompt with a check of the caller's; answers the text that
// passed (the caller wipes it), nothing after Cancel or the third OK.
std::optional<QString> AskPasswordText(Prompt& prompt, const std::function<TVerifyResult(const QString&)>& verify,
                                       bool encrypted);

// Connects the database of an encrypted log with the password asked through
// the prompt: the typed text must open the engine and pass the gate's check
// of its System table (left open). False after Cancel or too many attempts,
// with the database disconnected and its password forgotten.
bool ConnectEncryptedLog(Prompt& prompt, udb::TUdbDataBase& db, udb::TUdbTable& system);
// The same with one given text: answers how it checked. A text that does
// not open the engine is Wrong.
TVerifyResult ConnectEncryptedLogWith(const QString& password, udb::TUdbDataBase& db, udb::TUdbTable& system);

// Checks a new password typed twice; the message to show, or empty.
QString CheckNewPassword(const QString& first, const QString& second);

} // namespace skylore
