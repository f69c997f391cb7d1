/*
 * Rewrites a flight log into a new file with different protection, and swaps it in only once the
 * copy has been checked. RewriteLogProtection opens the log read-only and exclusively and copies
 * it into a work file beside it with the new engine password and table encryption. It then writes
 * the password gate into the copy's System table, compares row counts, verifies the copy, flushes
 * it and renames it over the log. Any exception on the way closes both databases and removes the
 * work files, leaving the log unchanged. The other functions derive the engine password and report
 * copies of the log that stay unencrypted.
 */
#include "LogEncryption.h"

#include "LogPassword.h"
#include "LogUpgrade.h"
#include "Windows1252.h"
#include "udbDatabase.h"
#include "udbJournal.h"
#include "udbMaintenance.h"
#include "udbUdbTable.h"
#include "udbUserMonitor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <stdexcept>

namespace skylore {

namespace encmsg {
// User-facing texts. CouldNotRewrite takes the log path as %1 and the reason as %2.
const char* const CheckBoxCaption = "Also encrypt the file";
const char* const EncryptSentence =
    "Skylore encrypts this log with its file format's Blowfish cipher. It keeps out someone who opens the file, "
    "but it is an old scheme: with a copy and time, a short or common password can be found. Choose a long one. "
    "Earlier copies and backups are not protected, and a forgotten password cannot be recovered.";
const char* const UnprotectedCopies = "These copies beside the log are not encrypted:";
const char* const BackupsStayReadable =
    "Backups made before the log was encrypted stay readable without the password.";
const char* const CouldNotRewrite = "The flight log %1 could not be rewritten: %2. It is unchanged.";
} // namespace encmsg

namespace {

namespace fs = std::filesystem;

std::string Local(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Example: /logs/My.log gives /logs/My.rewrite.log, and a name without a suffix such as log gives
// log.rewrite. completeBaseName keeps every dot but the last, so a.b.log gives a.b.rewrite.log.
QString WorkPath(const QString& logPath) {
    const QFileInfo info(logPath);
    QString name = info.completeBaseName() + QStringLiteral(".rewrite");
    if (!info.suffix().isEmpty())
        name += QLatin1Char('.') + info.suffix();
    return info.dir().filePath(name);
}

// The new file and whatever the engine leaves beside it.
void RemoveWorkFiles(const QString& work) {
    const std::string w = Local(work);
    // Errors go into ec and are ignored, so files that do not exist are no obstacle.
    std::error_code ec;
    fs::remove(w, ec);
    fs::remove(udb::TRollbackJournal::PathFor(w), ec);
    fs::remove(udb::TDBUserMonitor::LockFileNameFor(w), ec);
    fs::path udx = w;
    udx.replace_extension(".udx");
    fs::remove(udx, ec);
}

// Each step is tried on its own and its exception swallowed, so cleanup in the error path can go
// on.
void CloseQuietly(udb::TUdbDataBase& db) {
    try {
        db.Close();
    } catch (const std::exception&) {
    }
    try {
        db.ForgetPassword();
    } catch (const std::exception&) {
    }
}

} // namespace

std::string EnginePasswordOf(const QString& password) {
    const TPasswordText text = PasswordBytes(password);
    // An empty result means no engine password; the callers here then open or write without one.
    if (!text.Bytes)
        return {};
    return text.Bytes->toStdString();
}

bool LogIsEncrypted(const QString& path) {
    return udb::DatabaseFileNeedsPassword(Local(path));
}

TProtectionResult RewriteLogProtection(const QString& path, const TProtectionChange& change) {
    TProtectionResult result;
    const QString work = WorkPath(path);
    udb::TFileSystem& fileSystem = change.FileSystem ? *change.FileSystem : udb::TFileSystem::Default();
    udb::TUdbDataBase source;
    udb::TUdbDataBase target;
    try {
        // The new password is checked before any file is touched, and encrypting without a
        // password is refused.
        if (!change.NewPassword.isEmpty()) {
            const TPasswordText text = PasswordBytes(change.NewPassword);
            if (!text.Bytes)
                throw std::runtime_error(text.Error.toStdString());
        } else if (change.Encrypt) {
            throw std::runtime_error("encrypting needs a password");
        }
        const std::string newEngine = change.Encrypt ? EnginePasswordOf(change.NewPassword) : std::string();
        // A new file an interrupted run left behind is not the log.
        RemoveWorkFiles(work);

        source.SetFileSystem(fileSystem);
        // Read-only and exclusive, so nothing changes the log while it is copied. The row counts
        // taken here are the reference for the checks below.
        source.SetExclusive(true);
        source.SetReadOnly(true);
        source.SetDataBaseName(Local(path));
        const std::string current = EnginePasswordOf(change.CurrentPassword);
        if (!current.empty())
            source.SetPassword(current);
        source.Open();
        const auto countsBefore = TableRowCounts(source);

        udb::TDatabaseProtection protection;
        protection.Password = newEngine;
        protection.EncryptTables = change.Encrypt;
        const udb::TRebuildReport report = udb::CopyDatabaseProtected(source, Local(work), protection);
        // Any row or value the copy could not carry, or any change in a table's row count, aborts
        // the rewrite.
        for (const udb::TRebuildTableReport& t : report.Tables)
            if (t.RowsFailed > 0 || t.ValuesFailed > 0 || t.RowsAfter != t.RowsBefore)
                throw std::runtime_error("the table " + t.Table + " could not be copied whole");

        target.SetFileSystem(fileSystem);
        target.SetExclusive(true);
        target.SetDataBaseName(Local(work));
        if (!newEngine.empty())
            target.SetPassword(newEngine);
        target.Open();
        {
            udb::TUdbTable system;
            system.SetDataBase(&target);
            system.SetTableName("System");
            system.Open();
            // An empty new password clears the gate; otherwise the gate is stored and then read
            // back to prove that the new password passes it.
            if (change.NewPassword.isEmpty())
                ClearPassword(target, system);
            else
                StorePassword(target, system, change.NewPassword, change.Now);
            const TStoredPassword stored = ReadStoredPassword(system);
            const bool gateRight = change.NewPassword.isEmpty()
                                       ? !stored.Protected()
                                       : VerifyPassword(stored, change.NewPassword) == TVerifyResult::Correct;
            if (!gateRight)
                throw std::runtime_error("the new password does not pass its check");
        }
        const std::vector<QString> problems = VerifyUpgradedLog(target, countsBefore);
        if (!problems.empty())
            throw std::runtime_error("the new file did not pass its verification: " + problems.front().toStdString());
        // Every table holds the rows it held; System may have gained the gate's rows.
        const auto countsAfter = TableRowCounts(target);
        if (countsAfter.size() != countsBefore.size())
            throw std::runtime_error("the new file does not hold every table");
        // Counts are compared by position, so a table in another position fails as if it had lost
        // rows. System may only grow; every other table must match exactly.
        for (size_t i = 0; i < countsAfter.size(); ++i) {
            const bool system = countsBefore[i].first == "System";
            if (countsAfter[i].first != countsBefore[i].first ||
                (system ? countsAfter[i].second < countsBefore[i].second
                        : countsAfter[i].second != countsBefore[i].second))
                throw std::runtime_error("the table " + countsBefore[i].first + " did not keep its rows");
        }
        target.Close();
        target.ForgetPassword();
        // The new file must be durable before it takes the log's name.
        {
            udb::TOpenOptions flushOptions;
            flushOptions.Write = true;
            std::string error;
            std::unique_ptr<udb::TOsFile> file = fileSystem.Open(Local(work), flushOptions, error);
            if (!file || !file->Flush() || !fileSystem.SyncDirectoryOf(Local(work)))
                throw std::runtime_error("the new file could not be written out");
        }
        // The source holds the log exclusively, so it is closed before the rename replaces the
        // log. A failed rename throws and is handled like any other failure.
        source.Close();
        source.ForgetPassword();
        fs::rename(Local(work), Local(path));
        fileSystem.SyncDirectoryOf(Local(path));
        // The work file now has the log's name; this removes what the engine left beside the work
        // path.
        RemoveWorkFiles(work);
        result.Ok = true;
        if (change.Encrypt)
            result.UnprotectedCopies = UnprotectedCopiesBeside(path);
    } catch (const std::exception& e) {
        CloseQuietly(target);
        CloseQuietly(source);
        RemoveWorkFiles(work);
        // The reason is the exception's text, such as the message naming the table that could not
        // be copied whole.
        result.Error = QString::fromUtf8(encmsg::CouldNotRewrite).arg(path, QString::fromLocal8Bit(e.what()));
    }
    return result;
}

QStringList UnprotectedCopiesBeside(const QString& path) {
    const QFileInfo info(path);
    const QString base = info.completeBaseName();
    const QString ext = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // For My.log the patterns are My.v*.log, My.udx, My.before-repair-*.log and
    // My.before-delete-all-*.log. They are matched only among files in the log's folder and sorted
    // by name.
    const QStringList patterns = {base + QStringLiteral(".v*") + ext, base + QStringLiteral(".udx"),
                                  base + QStringLiteral(".before-repair-*") + ext,
                                  base + QStringLiteral(".before-delete-all-*") + ext};
    QStringList copies;
    for (const QString& name : info.dir().entryList(patterns, QDir::Files, QDir::Name)) {
        const QString copy = info.dir().filePath(name);
        // A file that resolves to the log itself is skipped.
        if (QFileInfo(copy).canonicalFilePath() == info.canonicalFilePath())
            continue;
        bool encrypted = false;
        try {
            // A copy that cannot be checked is listed as not encrypted.
            encrypted = udb::DatabaseFileNeedsPassword(Local(copy));
        } catch (const std::exception&) {
        }
        if (!encrypted)
            copies.push_back(copy);
    }
    return copies;
}

QString EncryptedMessage(const QStringList& unprotectedCopies) {
    QString text;
    if (!unprotectedCopies.isEmpty()) {
        text = QString::fromUtf8(encmsg::UnprotectedCopies);
        for (const QString& copy : unprotectedCopies)
            text += QLatin1Char('\n') + QDir::toNativeSeparators(copy);
        text += QLatin1Char('\n');
    }
    // The backups sentence always ends the message, even when no copies are listed.
    return text + QString::fromUtf8(encmsg::BackupsStayReadable);
}

} // namespace skylore
