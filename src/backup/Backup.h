// Making a backup: copies of the open databases and their catalog in a
// private temporary folder, one zip archive (or a split set) read back and
// verified there, then copied to the destination under temporary names and
// renamed into place only when every file landed whole.
#pragma once

#include "BackupCatalog.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace udb {
class TUdbDataBase;
}

namespace skylore {
class Prompt;
class TDataModule1;
}

namespace skylore::backup {

namespace msg {
extern const char* const NotEnoughSpace;
extern const char* const TempFolderMissing;
extern const char* const DestinationMissing;
extern const char* const Compressing;
extern const char* const Storing;
extern const char* const CopyingFiles;
extern const char* const Copying;
extern const char* const MediaFull;
extern const char* const VerifyFailed;
extern const char* const CopyFailed;
extern const char* const ReplaceQuestion;
extern const char* const DefaultArchiveName;
} // namespace msg

// The archive name offered for a backup at `dateTime` (days since
// 30 December 1899): "yy-mm-dd hhnn logbook backup.zip".
QString DatedArchiveName(double dateTime);

class TBackup {
public:
    explicit TBackup(Prompt& prompt);
    ~TBackup();

    // Copies the databases given (null: not included) into a new private
    // temporary folder and writes the catalog, whose counts and latest flight
    // are read from the copies. False on failure (a message says why when
    // there is one to say).
    bool PrepareBackup(udb::TUdbDataBase* flights, udb::TUdbDataBase* locations);
    // The files PrepareBackup made, in archive order: log, airport file, catalog.
    QStringList FileList() const;

    // Archives `files`, verifies the archive and puts it (and its parts) into
    // `destination`, or hands them to Upload when `ftp`. True only when every
    // file is verified in place. On failure or cancel nothing new is left at
    // the destination and an older archive of the same name is untouched.
    bool BackupFiles(const QStringList& files, const QString& destination, bool ftp, bool overwrite,
                     bool showProgress, bool compress, qint64 splitBytes, const QString& archiveName);

    // Removes the temporary folder with everything in it.
    void CleanupBackupTemp();

    // The private folder of this run, with a trailing separator; empty
    // before PrepareBackup.
    QString BackupTempFolder() const;

    // The catalog written by PrepareBackup.
    const TBackupCatalog& Catalog() const { return catalog_; }
    // The files written at the destination, the archive first.
    const QStringList& ProducedFiles() const { return produced_; }

    // Uploads the files (archive first) to the FTP server; true when all
    // were uploaded and checked. Without it an FTP backup fails.
    std::function<bool(const QStringList& files)> Upload;
    // Called with the archive after it is written and before it is verified
    // (tests use it to damage the archive).
    std::function<void(const QString& archivePath)> BeforeVerify;

private:
    bool Verify(const QString& archive, const QStringList& parts, const QStringList& files, QString& why);
    bool CopyFilesToMedia(const QStringList& files, const QString& destination, bool overwrite,
                          bool showProgress);
    bool CopyFileWithProgress(const QString& source, const QString& target, bool showProgress);

    Prompt& prompt_;
    std::unique_ptr<QTemporaryDir> temp_;
    TBackupCatalog catalog_;
    QStringList files_;
    QStringList produced_;
};

// Reads the record count of Flights with the latest date + off-blocks, and
// the record count of Locations, from database files; throws on a file that
// does not open.
struct TDatabaseFacts {
    std::int32_t FlightCount = 0;
    double LatestFlight = 0;
    std::int32_t LocationCount = 0;
};
// `prepare` readies the database object before it connects (the password
// of an encrypted file).
using TPrepareDatabase = std::function<void(udb::TUdbDataBase&)>;
void ReadFlightFacts(const QString& path, TDatabaseFacts& facts, const TPrepareDatabase& prepare = {});
void ReadLocationFacts(const QString& path, TDatabaseFacts& facts, const TPrepareDatabase& prepare = {});

// What the backup dialog or a job asks for.
struct TBackupChoices {
    bool Flights = true;
    bool Locations = true;
    QString Folder;
    bool Ftp = false;
    bool Compress = true;
    qint64 SplitBytes = 0;
    QString ArchiveName;
};

// The whole "Backup Database..." run after the dialog: prepare, archive and
// verify, copy or upload, clean up; LastBackupDate becomes today only when
// the backup holding the flight log succeeded. True on success.
bool RunBackup(TDataModule1& dm, Prompt& prompt, const TBackupChoices& choices,
               const std::function<bool(const QStringList&)>& upload = {});

} // namespace skylore::backup
