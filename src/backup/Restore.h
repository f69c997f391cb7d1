// Restoring a backup archive: every check (names, catalog, checksums, the
// databases themselves) runs before the open log is closed; files are
// extracted beside their targets under temporary names, checked, and only
// then moved into place, a replaced file being kept as NAME.before-restore.
#pragma once

#include "BackupCatalog.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>

namespace udb {
class TUdbDataBase;
}

namespace skylore {
class Prompt;
struct TSettings;
}

namespace skylore::backup {

namespace rmsg {
extern const char* const NotABackup;
extern const char* const NoFlightsCopy;
extern const char* const NoLocationsCopy;
extern const char* const InvalidFolder;
extern const char* const TheFlights;
extern const char* const TheLocations;
extern const char* const Starting;
extern const char* const CreatingFolder;
extern const char* const FolderCreated;
extern const char* const CannotCreateFolder;
extern const char* const OverwriteQuestion;
extern const char* const UserOverwrites;
extern const char* const Restored;
extern const char* const KeptAs;
extern const char* const OpenNextTime;
extern const char* const FolderSet;
extern const char* const Total;
extern const char* const NoErrors;
extern const char* const Errors;
extern const char* const ResultsCaption;
} // namespace rmsg

class TRestore {
public:
    explicit TRestore(Prompt& prompt);
    ~TRestore();

    // Opens the archive (a split set is joined first) and checks it whole.
    // False, with a warning saying what is wrong, when it is no usable backup.
    bool OpenBackupArchive(const QString& path);
    const TBackupCatalog& Catalog() const { return catalog_; }
    bool ArchiveOpen() const { return reader_ != nullptr; }

    // The user's choices, preset from the catalog by OpenBackupArchive.
    bool RestoreFlights = false;
    bool RestoreLocations = false;
    bool OpenInFuture = false;
    QString FlightsFolder;
    QString LocationsFolder;

    // Checks the destination folders; false with an error message when one
    // is invalid. Otherwise runs the restore and answers its result.
    bool CheckRestoreTargets();
    // Restores what is ticked; true when it completed without errors.
    bool RunRestore();
    QStringList RestoreLog;

    // Closes the open flight log (and the airport file), called only once
    // every check passed. Without it nothing needs closing.
    std::function<void()> CloseLog;
    // Asked for the password when a database in the archive is encrypted
    // (its checks read it); without it an encrypted database is refused.
    std::function<bool(udb::TUdbDataBase&, std::string& user, std::string& password)> Login;
    // Settings changed when OpenInFuture is ticked; may be null.
    TSettings* Settings = nullptr;

private:
    struct TPlan {
        QString FileName;
        QString Folder;
        QString Target;
        QString Temp;
        bool Flights;
    };
    bool Refuse(const QString& why);
    bool PrepareFile(TPlan& plan);
    void PrepareDatabase(udb::TUdbDataBase& db) const;

    Prompt& prompt_;
    TBackupCatalog catalog_;
    std::unique_ptr<QTemporaryDir> temp_;
    std::unique_ptr<class TZipReader> reader_;
};

// The name a replaced file is kept under: NAME.before-restore, then
// NAME.before-restore-2, -3 ... when that is taken.
QString KeptFileName(const QString& target);

} // namespace skylore::backup
