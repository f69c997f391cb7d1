/*
 * Keeps a log's password gate in three rows of its System table (salt, check value and a copy of
 * it) and checks typed passwords against them. A typed text becomes Windows-1252 bytes, is
 * prefixed with the salt and is hashed by HashText into the check value. StorePassword and
 * VerifyPassword both build the value this way, so they must stay in step. The prompt helpers ask
 * through a Prompt with at most two checked attempts. ConnectEncryptedLogWith puts the engine's
 * own password before the gate check and leaves the database open only when both pass.
 */
#include "LogPassword.h"

#include "Prompt.h"
#include "Windows1252.h"
#include "udbDatabase.h"
#include "udbErrors.h"
#include "udbUdbTable.h"

#include <QCryptographicHash>

#include <strings.h>

namespace skylore {

namespace pwmsg {
const char* const PromptCaption = "Password Protection";
const char* const PromptText =
    "Please enter the correct pasword in order to complete the requested operation.";
const char* const PromptLabel = "Please enter your password:";
const char* const Incorrect = "The password you entered is incorrect.";
const char* const MaximumAttempts =
    "The password you entered is incorrect. You have reached the maximum number of attempts. Please contact "
    "Brantwick for information on how to reset a lost password.";
const char* const MaximumAttemptsEncrypted =
    "The password you entered is incorrect. You have reached the maximum number of attempts.";
const char* const Damaged =
    "The password that is stored in the database has become corrupted. Please contact Brantwick for help.";
const char* const NoValidPassword =
    "You did not specify a valid password. Please type a password in the edit box, or click Cancel";
const char* const NotTheSame = "The two passwords you entered are not the same. Please re-enter them.";
const char* const TooShortOrLong = "A password must have at least 4 and at most 100 characters.";
const char* const NotWindows1252 =
    "A password may only use letters, digits and the signs of the Western European character set.";
const char* const GateSentence =
    "Please note that setting a password does not encrypt your database, it just prevents the database from "
    "being opened by, for instance, your children.";
const char* const SetCaption = "Set Password:";
const char* const SetIntro =
    "You can set a password on your database to prevent opening by unauthorized persons. You will have to "
    "specify the correct password in order to open this file.";
const char* const CaseSensitive = "Please note that passwords are case-sensitive.";
} // namespace pwmsg

namespace {

const char* const kSalt = "Salt";
const char* const kPassword = "Password";
const char* const kBackup = "Password Backup";

// Walks the table from its first row and stops on the first row whose Key matches without regard
// to case, leaving the cursor there for the caller to read or edit; without a match it ends at Eof
// and answers false.
bool FindRow(udb::TUdbTable& system, const char* key) {
    for (system.First(); !system.Eof(); system.Next())
        if (strcasecmp(system.FieldByName("Key").AsString().c_str(), key) == 0)
            return true;
    return false;
}

// A missing row reads as an empty value, which Protected() treats as no password.
QByteArray ReadRow(udb::TUdbTable& system, const char* key) {
    if (!FindRow(system, key))
        return {};
    const std::string value = system.FieldByName("ValueAsString").AsString();
    return QByteArray(value.data(), static_cast<qsizetype>(value.size()));
}

// Edits the matching row in place or appends one with the key, so writing the same key twice here
// keeps a single row.
void WriteRow(udb::TUdbTable& system, const char* key, const QByteArray& value) {
    if (FindRow(system, key)) {
        system.Edit();
    } else {
        system.Append();
        system.FieldByName("Key").SetAsString(key);
    }
    system.FieldByName("ValueAsString").SetAsString(value.toStdString());
    system.Post();
}

} // namespace

// Splits n into four base-255 digits with 255^3 = 16581375, 255^2 = 65025 and 255: n = 65281 gives
// d1 = 0, d2 = 1 (remainder 256), d3 = 1 (remainder 1), d4 = 1, so the bytes 0, 1, 1, 1.
QByteArray EncodeBase255(quint32 n) {
    const quint32 d1 = (n / 16581375u) & 0xFFu;
    n -= d1 * 16581375u;
    const quint32 d2 = (n / 65025u) & 0xFFu;
    n -= d2 * 65025u;
    const quint32 d3 = (n / 255u) & 0xFFu;
    n -= d3 * 255u;
    const quint32 d4 = n & 0xFFu;
    QByteArray out;
    for (quint32 d : {d1, d2, d3, d4})
        out.append(static_cast<char>(d));
    return out;
}

// Empty input is not hashed at all: every word stays zero, giving five groups of four zero bytes.
QByteArray HashText(const QByteArray& bytes) {
    quint32 words[5] = {0, 0, 0, 0, 0};
    if (!bytes.isEmpty()) {
        const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
        for (int w = 0; w < 5; ++w)
            for (int b = 0; b < 4; ++b)
                words[w] = (words[w] << 8) | static_cast<quint8>(digest[w * 4 + b]);
    }
    QByteArray out;
    for (int w = 0; w < 5; ++w) {
        if (w > 0)
            out.append('-');
        out.append(EncodeBase255(words[w]));
    }
    return out;
}

// The salt has a resolution of one second, so StorePassword steps the moment with addSecs(1) to
// get a different salt.
QByteArray SaltOf(const QDateTime& moment) {
    return moment.toString(QStringLiteral("dd-MM-yyyy hh:mm:ss")).toLatin1();
}

TPasswordText PasswordBytes(const QString& password) {
    TPasswordText result;
    const auto bytes = EncodeWindows1252(password);
    if (!bytes) {
        result.Error = QString::fromUtf8(pwmsg::NotWindows1252);
        return result;
    }
    // The limits count encoded bytes: "abc" gives 3 bytes and the TooShortOrLong message.
    if (bytes->size() < 4 || bytes->size() > 100) {
        result.Error = QString::fromUtf8(pwmsg::TooShortOrLong);
        return result;
    }
    result.Bytes = QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
    return result;
}

TStoredPassword ReadStoredPassword(udb::TUdbTable& system) {
    TStoredPassword stored;
    stored.Salt = ReadRow(system, kSalt);
    stored.Value = ReadRow(system, kPassword);
    stored.Backup = ReadRow(system, kBackup);
    return stored;
}

TVerifyResult VerifyPassword(const TStoredPassword& stored, const QString& typed) {
    // A check value that differs from its copy is Damaged before the typed text is looked at, so
    // even the right password cannot pass.
    if (stored.Value != stored.Backup)
        return TVerifyResult::Damaged;
    const auto bytes = EncodeWindows1252(typed);
    // Unlike PasswordBytes, no length limit applies here, so a stored password is compared
    // whatever its length.
    if (!bytes)
        return TVerifyResult::Wrong;
    const QByteArray value = HashText(stored.Salt + QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size())));
    if (stored.Value == value)
        return TVerifyResult::Correct;
    // Older files store the value only up to its first code-0 byte.
    const qsizetype zero = value.indexOf('\0');
    // The zero > 0 test keeps an empty stored value from matching value.left(0), so a value
    // starting with code 0 cannot let any text through.
    if (zero > 0 && stored.Value == value.left(zero))
        return TVerifyResult::Correct;
    return TVerifyResult::Wrong;
}

void StorePassword(udb::TUdbDataBase& db, udb::TUdbTable& system, const QString& password, QDateTime moment) {
    const TPasswordText text = PasswordBytes(password);
    if (!text.Bytes)
        throw std::invalid_argument(text.Error.toStdString());
    QByteArray salt = SaltOf(moment);
    QByteArray value = HashText(salt + *text.Bytes);
    // Stepping the salt until no code-0 byte is left keeps a new value from being one the
    // shortened comparison above could match; moment is a copy, so the caller's time is untouched.
    while (value.contains('\0')) {
        moment = moment.addSecs(1);
        salt = SaltOf(moment);
        value = HashText(salt + *text.Bytes);
    }
    // The three writes share one transaction so Value and Backup never disagree, which
    // VerifyPassword would report as Damaged.
    db.RunAtomically([&] {
        WriteRow(system, kSalt, salt);
        WriteRow(system, kPassword, value);
        WriteRow(system, kBackup, value);
    });
}

void ClearPassword(udb::TUdbDataBase& db, udb::TUdbTable& system) {
    db.RunAtomically([&] {
        WriteRow(system, kPassword, {});
        WriteRow(system, kBackup, {});
        WriteRow(system, kSalt, {});
    });
}

std::optional<QString> AskPasswordText(Prompt& prompt, const std::function<TVerifyResult(const QString&)>& verify,
                                       bool encrypted) {
    int attempts = 0;
    for (;;) {
        std::optional<QString> typed = prompt.AskText(QString::fromUtf8(pwmsg::PromptCaption),
                                                      QString::fromUtf8(pwmsg::PromptText) + QLatin1Char('\n') +
                                                          QString::fromUtf8(pwmsg::PromptLabel),
                                                      QString(), true);
        if (!typed)
            return std::nullopt;
        ++attempts;
        // The third answer is refused without calling verify, so verify runs at most twice per
        // call; Cancel returns earlier without using an attempt.
        if (attempts > 2) {
            typed->fill(QLatin1Char(' '));
            prompt.ShowMessage(MessageKind::Information,
                               QString::fromUtf8(encrypted ? pwmsg::MaximumAttemptsEncrypted : pwmsg::MaximumAttempts));
            return std::nullopt;
        }
        const TVerifyResult r = verify(*typed);
        if (r == TVerifyResult::Correct)
            return typed;
        // A refused text is blanked before the next prompt; Damaged shows its own message but
        // still allows another try.
        typed->fill(QLatin1Char(' '));
        prompt.ShowMessage(MessageKind::Error,
                           QString::fromUtf8(r == TVerifyResult::Damaged ? pwmsg::Damaged : pwmsg::Incorrect));
    }
}

bool AskPassword(Prompt& prompt, const TStoredPassword& stored, bool encrypted) {
    std::optional<QString> text =
        AskPasswordText(prompt, [&](const QString& typed) { return VerifyPassword(stored, typed); }, encrypted);
    if (!text)
        return false;
    text->fill(QLatin1Char(' '));
    return true;
}

TVerifyResult ConnectEncryptedLogWith(const QString& password, udb::TUdbDataBase& db, udb::TUdbTable& system) {
    const TPasswordText text = PasswordBytes(password);
    if (!text.Bytes)
        return TVerifyResult::Wrong;
    // A text that PasswordBytes refuses is Wrong before the file is touched.
    db.SetPassword(text.Bytes->toStdString());
    try {
        db.Open();
    } catch (const udb::EUdbDatabaseError& e) {
        db.ForgetPassword();
        // Only a wrong-password error becomes Wrong, so the prompt can ask again; any other engine
        // error reaches the caller after the password is forgotten.
        if (udb::IndicatesWrongPassword(e))
            return TVerifyResult::Wrong;
        throw;
    }
    TVerifyResult r = TVerifyResult::Correct;
    try {
        // Any failure reading the System table closes both and forgets the password before
        // rethrowing, so nothing stays half connected.
        system.Open();
        const TStoredPassword stored = ReadStoredPassword(system);
        // A log encrypted without the gate's value needs only the engine's password.
        if (stored.Protected())
            r = VerifyPassword(stored, password);
    } catch (...) {
        system.Close();
        db.Close();
        db.ForgetPassword();
        throw;
    }
    // Wrong or Damaged disconnects too; only Correct leaves db and system open.
    if (r != TVerifyResult::Correct) {
        system.Close();
        db.Close();
        db.ForgetPassword();
    }
    return r;
}

bool ConnectEncryptedLog(Prompt& prompt, udb::TUdbDataBase& db, udb::TUdbTable& system) {
    std::optional<QString> text = AskPasswordText(
        prompt, [&](const QString& typed) { return ConnectEncryptedLogWith(typed, db, system); }, true);
    if (!text)
        return false;
    text->fill(QLatin1Char(' '));
    return true;
}

QString CheckNewPassword(const QString& first, const QString& second) {
    // Two empty entries get NoValidPassword; one empty entry falls to NotTheSame, and a matching
    // pair is held to PasswordBytes' rules.
    if (first.isEmpty() && second.isEmpty())
        return QString::fromUtf8(pwmsg::NoValidPassword);
    if (first != second)
        return QString::fromUtf8(pwmsg::NotTheSame);
    const TPasswordText text = PasswordBytes(first);
    return text.Bytes ? QString() : text.Error;
}

} // namespace skylore
