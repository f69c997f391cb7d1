#include "Restore.h"

#include "Backup.h"
#include "PathHelpers.h"
#include "Prompt.h"
#include "Settings.h"
#include "SplitZip.h"
#include "ZipArchive.h"
#include "udbDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace skylore::backup {

namespace rmsg {
const char* const NotABackup =
    "The file you have selected does not appear to be a valid Skylore backup file. Please select another file, "
    "or contact Brantwick for help. (Error: %1)";
const char* const NoFlightsCopy = "This backup does not contain a copy of the flights database.";
const char* const NoLocationsCopy = "This backup does not contain a copy of the location database.";
const char* const InvalidFolder = "Error: the name of the destination folder for %1 is invalid.";
const char* const TheFlights = "the flights database";
const char* const TheLocations = "the locations database";
const char* const Starting = "Starting restore process...";
const char* const CreatingFolder = "Creating folder: %1";
const char* const FolderCreated = "Folder created successfully.";
const char* const CannotCreateFolder = "Error: unable to create folder: %1";
const char* const OverwriteQuestion =
    "The selected folder (%1) already contains a file with the same name (%2). Do you want to overwrite the "
    "existing file?";
const char* const UserOverwrites = "User chose to overwrite existing file: %1";
const char* const Restored = "Database has been restored: %1";
const char* const KeptAs = "The file it replaced was kept as: %1";
const char* const OpenNextTime = "The following database will be opened the next time you start the program: %1.";
const char* const FolderSet = "The database folder has been set to: %1";
const char* const Total = "A total of %1 files have been restored.";
const char* const NoErrors = "The operation completed without errors.";
const char* const Errors = "Errors occured during the restore process.";
const char* const ResultsCaption = "Restore Database - results:";
} // namespace rmsg

namespace {

QString WithSeparator(QString folder) {
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

constexpr double kOneSecond = 1.0 / 86400.0;

// True when another open file holds a lock on the file: the engine locks
// regions of every database it has open.
bool LockedElsewhere(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    const bool locked = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

} // namespace

QString KeptFileName(const QString& target) {
    QString name = target + QStringLiteral(".before-restore");
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = target + QStringLiteral(".before-restore-%1").arg(n);
    return name;
}

TRestore::TRestore(Prompt& prompt) : prompt_(prompt) {}

void TRestore::PrepareDatabase(udb::TUdbDataBase& db) const {
    if (Login)
        db.BeforeLogin = Login;
}

TRestore::~TRestore() = default;

bool TRestore::Refuse(const QString& why) {
    reader_.reset();
    temp_.reset();
    catalog_ = TBackupCatalog();
    prompt_.ShowMessage(MessageKind::Warning, QString::fromLatin1(rmsg::NotABackup).arg(why));
    return false;
}

bool TRestore::OpenBackupArchive(const QString& path) {
    reader_.reset();
    catalog_ = TBackupCatalog();
    RestoreFlights = RestoreLocations = false;
    temp_ = std::make_unique<QTemporaryDir>(TempFolder() + QStringLiteral("Skylore restore-XXXXXX"));
    if (!temp_->isValid())
        return Refuse(QStringLiteral("the temporary folder cannot be created"));
    try {
        QString readable = path;
        if (IsSplitArchive(path)) {
            readable = temp_->filePath(QStringLiteral("joined.zip"));
            JoinSplitArchive(path, readable);
        }
        reader_ = std::make_unique<TZipReader>(readable);
    } catch (const std::exception& e) {
        return Refuse(QString::fromStdString(e.what()));
    }
    for (const auto& entry : reader_->Entries())
        if (!IsSafeEntryName(entry.Name))
            return Refuse(QStringLiteral("the archive holds an entry with a folder or drive in its name: %1").arg(entry.Name));
    const int at = reader_->Find(QLatin1String(kCatalogFileName));
    if (at < 0)
        return Refuse(QStringLiteral("No catalog present"));
    TBackupCatalog c;
    try {
        switch (ReadCatalog(reader_->ReadEntry(at, 1 << 20), c)) {
        case TCatalogRead::Damaged:
            return Refuse(QStringLiteral("the catalog is damaged"));
        case TCatalogRead::NotACatalog:
            catalog_ = TBackupCatalog();
            return true; // it holds nothing that could be restored
        case TCatalogRead::Ok:
            break;
        }
        // The catalog must name plain files that the archive holds, and the
        // archive must hold nothing else.
        QStringList named{QLatin1String(kCatalogFileName)};
        auto need = [&](bool included, const QString& name) {
            if (!included)
                return QString();
            if (!IsPlainFileName(name) || name == QLatin1String(kCatalogFileName))
                return QStringLiteral("the catalog names a file that is not a plain file name: %1").arg(name);
            if (reader_->Find(name) < 0)
                return QStringLiteral("the catalog names %1, which the archive does not hold").arg(name);
            named << name;
            return QString();
        };
        for (const QString& why : {need(c.FlightsIncluded, c.FlightsFileName), need(c.LocationsIncluded, c.LocationsFileName)})
            if (!why.isEmpty())
                return Refuse(why);
        for (const auto& entry : reader_->Entries())
            if (!named.contains(entry.Name))
                return Refuse(QStringLiteral("the archive holds %1, which its catalog does not name").arg(entry.Name));
        reader_->VerifyAll([this](double) { return prompt_.CancelRequested(); });
        // The databases must open and agree with the catalog.
        TDatabaseFacts facts;
        if (c.FlightsIncluded) {
            const QString copy = temp_->filePath(QStringLiteral("check-flights"));
            reader_->ExtractEntry(reader_->Find(c.FlightsFileName), copy);
            try {
                ReadFlightFacts(copy, facts, [this](udb::TUdbDataBase& db) { PrepareDatabase(db); });
            } catch (const std::exception&) {
                return Refuse(QStringLiteral("%1 in the archive does not open").arg(c.FlightsFileName));
            }
            QFile::remove(copy);
            if (facts.FlightCount != c.FlightCount)
                return Refuse(QStringLiteral("the catalog counts %1 flights but %2 holds %3")
                                  .arg(c.FlightCount).arg(c.FlightsFileName).arg(facts.FlightCount));
            if (std::fabs(facts.LatestFlight - c.LatestFlight) > kOneSecond)
                return Refuse(QStringLiteral("the latest flight in %1 is not the one the catalog states").arg(c.FlightsFileName));
        }
        if (c.LocationsIncluded) {
            const QString copy = temp_->filePath(QStringLiteral("check-locations"));
            reader_->ExtractEntry(reader_->Find(c.LocationsFileName), copy);
            try {
                ReadLocationFacts(copy, facts, [this](udb::TUdbDataBase& db) { PrepareDatabase(db); });
            } catch (const std::exception&) {
                return Refuse(QStringLiteral("%1 in the archive does not open").arg(c.LocationsFileName));
            }
            QFile::remove(copy);
            if (facts.LocationCount != c.LocationCount)
                return Refuse(QStringLiteral("the catalog counts %1 airports but %2 holds %3")
                                  .arg(c.LocationCount).arg(c.LocationsFileName).arg(facts.LocationCount));
        }
    } catch (const EZipCancelled&) {
        reader_.reset();
        return false;
    } catch (const std::exception& e) {
        return Refuse(QString::fromStdString(e.what()));
    }
    catalog_ = c;
    // A folder recorded on another system (such as C:\...) does not exist here.
    const QString fallback = WithSeparator(QFileInfo(path).absolutePath());
    FlightsFolder = QFileInfo(c.FlightsFolder).isAbsolute() && !c.FlightsFolder.contains(u'\\') ? c.FlightsFolder : fallback;
    LocationsFolder = QFileInfo(c.LocationsFolder).isAbsolute() && !c.LocationsFolder.contains(u'\\') ? c.LocationsFolder : fallback;
    return true;
}

bool TRestore::CheckRestoreTargets() {
    if (RestoreFlights && catalog_.FlightsIncluded && !IsValidPath(FlightsFolder)) {
        prompt_.ShowMessage(MessageKind::Error, QString::fromLatin1(rmsg::InvalidFolder).arg(QLatin1String(rmsg::TheFlights)));
        return false;
    }
    if (RestoreLocations && catalog_.LocationsIncluded && !IsValidPath(LocationsFolder)) {
        prompt_.ShowMessage(MessageKind::Error, QString::fromLatin1(rmsg::InvalidFolder).arg(QLatin1String(rmsg::TheLocations)));
        return false;
    }
    return RunRestore();
}

// Creates the folder when needed, asks before an existing file is replaced,
// and extracts and checks the file beside its target. False on an error
// (logged); a file the user chose to keep leaves plan.Temp empty.
bool TRestore::PrepareFile(TPlan& plan) {
    if (!QFileInfo(plan.Folder).isDir()) {
        RestoreLog << QString::fromLatin1(rmsg::CreatingFolder).arg(plan.Folder);
        if (QDir().mkpath(plan.Folder)) {
            RestoreLog << QLatin1String(rmsg::FolderCreated);
        } else {
            RestoreLog << QString::fromLatin1(rmsg::CannotCreateFolder).arg(plan.Folder);
            return false;
        }
    }
    plan.Target = WithSeparator(plan.Folder) + plan.FileName;
    if (QFileInfo::exists(plan.Target)) {
        if (QFileInfo::exists(plan.Target + QStringLiteral("-journal"))) {
            RestoreLog << QStringLiteral("Error: %1 has an unfinished change (a journal lies beside it). Open it in "
                                         "Skylore once so that the change is rolled back, then restore again.")
                              .arg(plan.Target);
            return false;
        }
        if (!prompt_.AskYesNo(QString::fromLatin1(rmsg::OverwriteQuestion).arg(plan.Folder, plan.FileName)))
            return true;
        RestoreLog << QString::fromLatin1(rmsg::UserOverwrites).arg(plan.FileName);
    }
    plan.Temp = WithSeparator(plan.Folder) + QStringLiteral(".%1.restore-partial").arg(plan.FileName);
    try {
        reader_->ExtractEntry(reader_->Find(plan.FileName), plan.Temp);
        TDatabaseFacts facts;
        if (plan.Flights)
            ReadFlightFacts(plan.Temp, facts, [this](udb::TUdbDataBase& db) { PrepareDatabase(db); });
        else
            ReadLocationFacts(plan.Temp, facts, [this](udb::TUdbDataBase& db) { PrepareDatabase(db); });
        if (plan.Flights ? facts.FlightCount != catalog_.FlightCount : facts.LocationCount != catalog_.LocationCount)
            throw std::runtime_error("the restored copy does not match the catalog");
    } catch (const std::exception& e) {
        QFile::remove(plan.Temp);
        plan.Temp.clear();
        RestoreLog << QStringLiteral("Error: %1 could not be restored (%2).").arg(plan.FileName, QString::fromStdString(e.what()));
        return false;
    }
    return true;
}

bool TRestore::RunRestore() {
    RestoreLog.clear();
    RestoreLog << QLatin1String(rmsg::Starting);
    std::vector<TPlan> plans;
    if (reader_ && catalog_.FlightsIncluded && RestoreFlights)
        plans.push_back({catalog_.FlightsFileName, FlightsFolder, {}, {}, true});
    if (reader_ && catalog_.LocationsIncluded && RestoreLocations)
        plans.push_back({catalog_.LocationsFileName, LocationsFolder, {}, {}, false});
    auto failed = [&] {
        for (const TPlan& p : plans)
            if (!p.Temp.isEmpty())
                QFile::remove(p.Temp);
        RestoreLog << QLatin1String(rmsg::Errors);
        return false;
    };
    for (TPlan& plan : plans)
        if (!PrepareFile(plan))
            return failed();
    if (CloseLog)
        CloseLog();
    for (const TPlan& plan : plans)
        if (!plan.Temp.isEmpty() && LockedElsewhere(plan.Target)) {
            RestoreLog << QStringLiteral("Error: %1 is open in another program. Close it there, then restore again.")
                              .arg(plan.Target);
            return failed();
        }
    int restored = 0;
    for (TPlan& plan : plans) {
        if (plan.Temp.isEmpty())
            continue;
        if (QFileInfo::exists(plan.Target)) {
            const QString kept = KeptFileName(plan.Target);
            if (::rename(QFile::encodeName(plan.Target).constData(), QFile::encodeName(kept).constData()) != 0) {
                RestoreLog << QStringLiteral("Error: %1 could not be set aside.").arg(plan.Target);
                return failed();
            }
            RestoreLog << QString::fromLatin1(rmsg::KeptAs).arg(kept);
        }
        if (::rename(QFile::encodeName(plan.Temp).constData(), QFile::encodeName(plan.Target).constData()) != 0) {
            RestoreLog << QStringLiteral("Error: %1 could not be moved into place.").arg(plan.Target);
            return failed();
        }
        plan.Temp.clear();
        RestoreLog << QString::fromLatin1(rmsg::Restored).arg(plan.FileName);
        ++restored;
        if (OpenInFuture && Settings) {
            if (plan.Flights) {
                Settings->AutoOpenFilename = plan.Target;
                Settings->AutoOpenFilenameExpanded = plan.Target;
                Settings->AutoOpen = true;
                RestoreLog << QString::fromLatin1(rmsg::OpenNextTime).arg(plan.Target);
            } else {
                Settings->DatabaseDirectory = WithSeparator(plan.Folder);
                Settings->DatabaseDirectoryExpanded = WithSeparator(plan.Folder);
                RestoreLog << QString::fromLatin1(rmsg::FolderSet).arg(WithSeparator(plan.Folder));
            }
        }
    }
    RestoreLog << QString::fromLatin1(rmsg::Total).arg(restored) << QLatin1String(rmsg::NoErrors);
    return true;
}

} // namespace skylore::backup
