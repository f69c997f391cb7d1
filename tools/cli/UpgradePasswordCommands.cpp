// skylore-cli upgrade and password: converting an older log as the program
// does when it opens one, and setting, changing or removing a log's password.
#include "CliArgs.h"
#include "LogCommands.h"
#include "LogPasswordOption.h"
#include "LogSession.h"
#include "ReadOnlyLog.h"

#include "DM.h"
#include "LogEncryption.h"
#include "LogPassword.h"
#include "LogSchema.h"
#include "LogUpgrade.h"
#include "udbDatabase.h"
#include "udbErrors.h"
#include "udbUdbTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <iostream>
#include <stdexcept>

namespace skylore::cli {

namespace {

QString LocationsFileFor(const std::optional<std::string>& given) {
    if (given)
        return QFile::decodeName(given->c_str());
    return QDir(StoredSettings().DatabaseDirectoryExpanded).filePath(QString::fromLatin1(schema::kLocationsFileName));
}

} // namespace

int RunUpgrade(const std::vector<std::string>& args, std::ostream& out) {
    const CliArgs parsed(args, {"locations", "password-file"});
    if (parsed.Positional().size() != 1)
        throw UsageError("expected one argument: the flight log");
    const std::string& logArg = parsed.Positional().front();
    const QString path = QFile::decodeName(logArg.c_str());
    int version = 0;
    TLogPasswordOption password(parsed.Get("password-file"));
    std::string enginePassword;
    {
        TReadOnlyLog log(logArg);
        // The password comes before anything is converted.
        log.CheckPassword(password);
        version = ReadLogVersion(log.DataBase());
        if (log.Encrypted())
            enginePassword = EnginePasswordOf(password.Get(path));
    }
    password.Forget();
    if (version == schema::CurrentDBVersion) {
        out << logArg << ": already version " << schema::CurrentDBVersion << "\n";
        return 0;
    }
    TUpgradeOptions options;
    options.LocationsPath = LocationsFileFor(parsed.Get("locations"));
    options.EnginePassword = enginePassword;
    std::fill(enginePassword.begin(), enginePassword.end(), '\0');
    int lastPercent = -1;
    options.Events.Status = [&](const QString& status, bool) {
        std::cerr << status.toStdString() << "\n";
        lastPercent = -1;
    };
    options.Events.Progress = [&](int percent) {
        if (percent / 10 != lastPercent / 10) {
            std::cerr << percent << "%\n";
            lastPercent = percent;
        }
    };
    const TUpgradeResult result = UpgradeFlightLogFile(path, options);
    if (!result.Ok())
        throw std::runtime_error(result.Error.toStdString());
    if (result.Outcome == TUpgradeResult::TOutcome::AlreadyCurrent) {
        out << logArg << ": already version " << schema::CurrentDBVersion << "\n";
        return 0;
    }
    out << "upgraded " << logArg << " from version " << result.FromVersion << " to version "
        << schema::CurrentDBVersion << "\n";
    out << "original kept as " << QFile::encodeName(result.KeptOriginal).toStdString() << "\n";
    out << "log written to " << QFile::encodeName(result.LogFile).toStdString() << "\n";
    return 0;
}

int RunPassword(const std::vector<std::string>& args, std::ostream& out) {
    const CliArgs parsed(args, {"password-file", "new-password-file"}, {"set", "clear", "encrypt"});
    if (parsed.Positional().size() != 1)
        throw UsageError("expected one argument: the flight log");
    const bool set = parsed.Has("set");
    const bool clear = parsed.Has("clear");
    if (set == clear)
        throw UsageError("give either --set or --clear");
    if (clear && (parsed.Has("encrypt") || parsed.Has("new-password-file")))
        throw UsageError("--encrypt and --new-password-file go with --set");
    const std::string& logArg = parsed.Positional().front();
    const QString path = QFile::decodeName(logArg.c_str());
    if (!QFileInfo(path).isFile())
        throw std::runtime_error(QString::fromUtf8(dmmsg::FileDoesNotExist).arg(path).toStdString());

    TLogPasswordOption current(parsed.Get("password-file"));
    udb::TUdbDataBase db;
    db.SetExclusive(true);
    db.SetDataBaseName(QFile::encodeName(path).toStdString());
    udb::TUdbTable system;
    system.SetDataBase(&db);
    system.SetTableName("System");
    bool encrypted = false;
    try {
        encrypted = LogIsEncrypted(path);
        if (encrypted) {
            // The same text opens the engine and passes the gate.
            switch (ConnectEncryptedLogWith(current.Get(path), db, system)) {
            case TVerifyResult::Correct: break;
            case TVerifyResult::Wrong: throw std::runtime_error(pwmsg::Incorrect);
            case TVerifyResult::Damaged: throw std::runtime_error(pwmsg::Damaged);
            }
        } else {
            db.Open();
            system.Open();
        }
    } catch (const udb::EUdbDatabaseError&) {
        throw std::runtime_error(QString::fromUtf8(dmmsg::CannotOpenFile).arg(path).toStdString());
    }
    const int version = ReadLogVersion(db);
    if (version != schema::CurrentDBVersion)
        throw std::runtime_error(logArg + " is of version " + std::to_string(version) +
                                 ": convert it first with skylore-cli upgrade");
    const bool wasProtected = encrypted || ReadStoredPassword(system).Protected();
    if (clear && !wasProtected) {
        out << logArg << " has no password\n";
        return 0;
    }
    if (wasProtected && !encrypted)
        current.Pass(path, system);
    // Encrypting, or any change to an encrypted log, rewrites the file.
    auto rewrite = [&](TProtectionChange& change) {
        system.Close();
        db.Close();
        db.ForgetPassword();
        if (encrypted)
            change.CurrentPassword = current.Get(path);
        const TProtectionResult result = RewriteLogProtection(path, change);
        change.CurrentPassword.fill(QLatin1Char(' '));
        change.NewPassword.fill(QLatin1Char(' '));
        current.Forget();
        if (!result.Ok)
            throw std::runtime_error(result.Error.toStdString());
        return result;
    };
    if (clear) {
        if (encrypted) {
            TProtectionChange change;
            rewrite(change);
        } else {
            ClearPassword(db, system);
        }
        out << "password removed from " << logArg << "\n";
        return 0;
    }
    QString password;
    if (const auto file = parsed.Get("new-password-file")) {
        password = PasswordFromFile(*file, "--new-password-file");
    } else {
        auto first = PasswordFromTerminal("New password of " + logArg);
        if (!first)
            throw std::runtime_error("no terminal to ask for the new password: give it with --new-password-file");
        auto second = PasswordFromTerminal("The new password again");
        if (!second || *first != *second)
            throw std::runtime_error(pwmsg::NotTheSame);
        password = *first;
        first->fill(QLatin1Char(' '));
        second->fill(QLatin1Char(' '));
    }
    const TPasswordText text = PasswordBytes(password);
    if (!text.Bytes) {
        password.fill(QLatin1Char(' '));
        throw std::runtime_error(text.Error.toStdString());
    }
    // A change keeps the kind of protection the log has.
    const bool encrypt = encrypted || parsed.Has("encrypt");
    QStringList unprotected;
    if (encrypt) {
        TProtectionChange change;
        change.NewPassword = password;
        change.Encrypt = true;
        unprotected = rewrite(change).UnprotectedCopies;
    } else {
        StorePassword(db, system, password, QDateTime::currentDateTime());
    }
    password.fill(QLatin1Char(' '));
    out << (wasProtected ? "password changed on " : "password set on ") << logArg << "\n";
    if (encrypt) {
        std::cerr << encmsg::EncryptSentence << "\n";
        if (!encrypted)
            std::cerr << EncryptedMessage(unprotected).toStdString() << "\n";
    } else {
        std::cerr << pwmsg::GateSentence << "\n";
    }
    return 0;
}

} // namespace skylore::cli
