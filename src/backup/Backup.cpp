#include "Backup.h"

#include "DM.h"
#include "PathHelpers.h"
#include "Prompt.h"
#include "TextHelpers.h"
#include "SplitZip.h"
#include "ZipArchive.h"
#include "udbDatabase.h"
#include "udbMaintenance.h"
#include "udbUdbTable.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>

namespace skylore::backup {

namespace msg {
const char* const NotEnoughSpace =
    "There is not enough space on drive %1.  (The required space is %2 and at the moment the free space is only "
    "%3) Please create some space by deleting some files. Skylore cannot create a backup until you do so.";
const char* const TempFolderMissing = "Cannot create a backup of your files because the temp folder does not exist.";
const char* const DestinationMissing =
    "Cannot create a backup of your files because the destination folder does not exist. Go to Tools - "
    "Preferences - Files and backups and specify an existing folder.";
const char* const Compressing = "Compressing database: ";
const char* const Storing = "Storing database:";
const char* const CopyingFiles = "Copying %1 file(s) to media.";
const char* const Copying = "Copying";
const char* const MediaFull = "There is not enough space on drive %1 - please insert a new disk, or click abort.";
const char* const VerifyFailed =
    "The backup could not be verified: %1 Nothing was written to the destination; your earlier backups are "
    "unchanged.";
const char* const CopyFailed =
    "The backup could not be copied to %1: %2 Nothing was left there; your earlier backups are unchanged.";
const char* const ReplaceQuestion = "%1 already exists. Do you want to replace it?";
const char* const DefaultArchiveName = "logbook backup.zip";
} // namespace msg

namespace {

constexpr qint64 kCopyPiece = 16384;

double NowDateTime() {
    const QDateTime now = QDateTime::currentDateTime();
    return double(now.date().toJulianDay()) - 2415019.0 + now.time().msecsSinceStartOfDay() / 86400000.0;
}

QString WithSeparator(QString folder) {
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString Local(const std::string& s) {
    return QFile::decodeName(s.c_str());
}

QString TempName(const QString& target) {
    const QFileInfo info(target);
    return info.absolutePath() + QStringLiteral("/.%1.skylore-partial").arg(info.fileName());
}

bool SyncFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

void SyncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

QString DatedArchiveName(double dateTime) {
    const double day = std::floor(dateTime);
    const QDate date = QDate::fromJulianDay(static_cast<qint64>(day) + 2415019);
    const int minutes = static_cast<int>(std::lround((dateTime - day) * 1440.0));
    const QDateTime at(date, QTime(0, 0).addSecs(std::min(minutes, 1439) * 60));
    return at.toString(QStringLiteral("yy-MM-dd hhmm")) + u' ' + QLatin1String(msg::DefaultArchiveName);
}

void ReadFlightFacts(const QString& path, TDatabaseFacts& facts, const TPrepareDatabase& prepare) {
    udb::TUdbDataBase db;
    if (prepare)
        prepare(db);
    db.SetReadOnly(true);
    db.SetDataBaseName(QFile::encodeName(path).toStdString());
    db.Open();
    udb::TUdbTable flights;
    flights.SetDataBase(&db);
    flights.SetTableName("Flights");
    flights.Open();
    facts.FlightCount = 0;
    facts.LatestFlight = 0;
    for (flights.First(); !flights.Eof(); flights.Next()) {
        ++facts.FlightCount;
        const double sum = flights.FieldByName("Date_Of_Flight").AsDateTime() +
                           flights.FieldByName("Off_Blocks").AsDateTime();
        if (sum > facts.LatestFlight)
            facts.LatestFlight = sum;
    }
    flights.Close();
    db.Close();
}

void ReadLocationFacts(const QString& path, TDatabaseFacts& facts, const TPrepareDatabase& prepare) {
    udb::TUdbDataBase db;
    if (prepare)
        prepare(db);
    db.SetReadOnly(true);
    db.SetDataBaseName(QFile::encodeName(path).toStdString());
    db.Open();
    udb::TUdbTable locations;
    locations.SetDataBase(&db);
    locations.SetTableName("Locations");
    locations.Open();
    facts.LocationCount = locations.RecordCount();
    locations.Close();
    db.Close();
}

TBackup::TBackup(Prompt& prompt) : prompt_(prompt) {}

TBackup::~TBackup() = default;

QString TBackup::BackupTempFolder() const {
    return temp_ ? WithSeparator(temp_->path()) : QString();
}

QStringList TBackup::FileList() const {
    return files_;
}

bool TBackup::PrepareBackup(udb::TUdbDataBase* flights, udb::TUdbDataBase* locations) {
    try {
        CleanupBackupTemp();
        // A private folder for each run (owner only), so that two runs never
        // meet each other's files.
        temp_ = std::make_unique<QTemporaryDir>(TempFolder() + QStringLiteral("Temporary folder for Brantwick Skylore-XXXXXX"));
        if (!temp_->isValid()) {
            temp_.reset();
            return false;
        }
        qint64 required = 2000;
        if (flights)
            required += FileSizeOf(Local(flights->FilePath())) + 2000;
        if (locations)
            required += FileSizeOf(Local(locations->FilePath()));
        required *= 2;
        const qint64 free = FreeSpaceOnDrive(temp_->path());
        if (free >= 0 && free < required) {
            prompt_.ShowMessage(MessageKind::Warning,
                                QString::fromLatin1(msg::NotEnoughSpace)
                                    .arg(StripTrailingBackslash(TempFolder()),
                                         QString::fromStdString(FormatByteSize(required)),
                                         QString::fromStdString(FormatByteSize(free))));
            CleanupBackupTemp();
            return false;
        }
        TBackupCatalog c;
        c.BackupDateTime = NowDateTime();
        c.FlightsIncluded = flights != nullptr;
        c.LocationsIncluded = locations != nullptr;
        TDatabaseFacts facts;
        files_.clear();
        if (flights) {
            const QString source = Local(flights->FilePath());
            c.FlightsFileName = QFileInfo(source).fileName();
            c.FlightsFolder = Local(flights->Directory());
            const QString copy = BackupTempFolder() + c.FlightsFileName;
            CatalogBytes(c); // refuses a name the catalog cannot hold before anything is copied
            udb::CopyDatabase(*flights, QFile::encodeName(copy).toStdString(), true);
            ReadFlightFacts(copy, facts, [flights](udb::TUdbDataBase& db) { flights->ShareCredentials(db); });
            files_ << copy;
        }
        if (locations) {
            const QString source = Local(locations->FilePath());
            c.LocationsFileName = QFileInfo(source).fileName();
            c.LocationsFolder = Local(locations->Directory());
            const QString copy = BackupTempFolder() + c.LocationsFileName;
            CatalogBytes(c);
            udb::CopyDatabase(*locations, QFile::encodeName(copy).toStdString(), true);
            ReadLocationFacts(copy, facts, [locations](udb::TUdbDataBase& db) { locations->ShareCredentials(db); });
            files_ << copy;
        }
        c.FlightCount = facts.FlightCount;
        c.LatestFlight = facts.LatestFlight;
        c.LocationCount = facts.LocationCount;
        const QString catalogPath = BackupTempFolder() + QLatin1String(kCatalogFileName);
        WriteCatalog(catalogPath, c);
        files_ << catalogPath;
        catalog_ = c;
        return true;
    } catch (const ECatalogError& e) {
        prompt_.ShowMessage(MessageKind::Error, QString::fromStdString(e.what()));
    } catch (const std::exception&) {
    }
    CleanupBackupTemp();
    return false;
}

void TBackup::CleanupBackupTemp() {
    if (temp_)
        temp_->remove();
    temp_.reset();
}

bool TBackup::Verify(const QString& archive, const QStringList& parts, const QStringList& files, QString& why) {
    try {
        QString readable = archive;
        std::unique_ptr<QTemporaryDir> joinDir;
        if (parts.size() > 1) {
            joinDir = std::make_unique<QTemporaryDir>(BackupTempFolder() + QStringLiteral("join-XXXXXX"));
            readable = joinDir->filePath(QStringLiteral("joined.zip"));
            JoinSplitArchive(archive, readable);
        }
        TZipReader reader(readable);
        if (static_cast<qsizetype>(reader.Entries().size()) != files.size()) {
            why = QStringLiteral("the archive does not hold every file.");
            return false;
        }
        reader.VerifyAll();
        for (qsizetype i = 0; i < files.size(); ++i) {
            const auto& entry = reader.Entries()[static_cast<size_t>(i)];
            std::uint32_t crc = 0;
            qint64 size = 0;
            if (entry.Name != QFileInfo(files[i]).fileName() || !FileChecksum(files[i], crc, size) ||
                crc != entry.Crc || static_cast<std::uint64_t>(size) != entry.Size) {
                why = QStringLiteral("%1 in the archive differs from its copy.").arg(entry.Name);
                return false;
            }
        }
        TBackupCatalog read;
        const int at = reader.Find(QLatin1String(kCatalogFileName));
        if (at < 0 || ReadCatalog(reader.ReadEntry(at, kCatalogSize), read) != TCatalogRead::Ok ||
            reader.ReadEntry(at, kCatalogSize) != CatalogBytes(catalog_)) {
            why = QStringLiteral("the catalog in the archive is not the one written.");
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        why = QString::fromStdString(e.what());
        return false;
    }
}

bool TBackup::BackupFiles(const QStringList& files, const QString& destination, bool ftp, bool overwrite,
                          bool showProgress, bool compress, qint64 splitBytes, const QString& archiveName) {
    produced_.clear();
    const QString temp = BackupTempFolder();
    if (temp.isEmpty() || !QFileInfo(temp).isDir()) {
        prompt_.ShowMessage(MessageKind::Warning,
                            QString::fromLatin1(msg::TempFolderMissing) + QStringLiteral(" (") + temp + u')');
        return false;
    }
    if (!ftp && !QFileInfo(destination).isDir()) {
        prompt_.ShowMessage(MessageKind::Warning,
                            QString::fromLatin1(msg::DestinationMissing) + QStringLiteral(" (") + destination + u')');
        return false;
    }
    if (!IsPlainFileName(archiveName) || !archiveName.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) {
        prompt_.ShowMessage(MessageKind::Warning,
                            QStringLiteral("The backup file name \"%1\" must be a plain file name ending in .zip.").arg(archiveName));
        return false;
    }
    if (splitBytes != 0 && splitBytes < kMinimumChunkSize) {
        prompt_.ShowMessage(MessageKind::Warning, QStringLiteral("A split backup needs parts of at least 64 Kb."));
        return false;
    }
    const QString archive = temp + archiveName;
    QStringList parts;
    auto removeParts = [&] {
        QFile::remove(archive);
        for (const QString& p : parts)
            QFile::remove(p);
    };
    try {
        // libzip compresses every file while it saves: the share done tells
        // which file it is working on.
        std::vector<qint64> ends;
        qint64 total = 0;
        for (const QString& f : files)
            ends.push_back(total += std::max<qint64>(FileSizeOf(f), 1));
        auto statusOf = [&](double share) {
            qsizetype i = 0;
            while (i + 1 < files.size() && share * double(total) > double(ends[static_cast<size_t>(i)]))
                ++i;
            const QString name =
                QString::fromStdString(TextBeforeFirstDot(QFileInfo(files[i]).fileName().toStdString()));
            return compress ? QLatin1String(msg::Compressing) + name + u'.' : QLatin1String(msg::Storing) + name + u'.';
        };
        WriteZip(archive, std::vector<QString>(files.begin(), files.end()), compress, [&](double share) {
            if (showProgress)
                prompt_.ReportProgress(std::lround(share * 100), 100, statusOf(share));
            return showProgress && prompt_.CancelRequested();
        });
        parts = splitBytes > 0 ? SplitZipArchive(archive, splitBytes) : QStringList{archive};
    } catch (const EZipCancelled&) {
        removeParts();
        return false;
    } catch (const std::exception& e) {
        removeParts();
        prompt_.ShowMessage(MessageKind::Error, QString::fromLatin1(msg::VerifyFailed).arg(QString::fromStdString(e.what())));
        return false;
    }
    if (BeforeVerify)
        BeforeVerify(archive);
    QString why;
    if (!Verify(archive, parts, files, why)) {
        removeParts();
        prompt_.ShowMessage(MessageKind::Error, QString::fromLatin1(msg::VerifyFailed).arg(why));
        return false;
    }
    if (showProgress)
        prompt_.ReportProgress(0, 100, QString::fromLatin1(msg::CopyingFiles).arg(parts.size()));
    bool ok = true;
    if (ftp)
        ok = Upload && Upload(parts);
    else if (QDir(destination).canonicalPath() != QDir(temp).canonicalPath())
        ok = CopyFilesToMedia(parts, destination, overwrite, showProgress);
    if (ok) {
        for (const QString& p : parts)
            produced_ << (ftp ? QFileInfo(p).fileName() : WithSeparator(destination) + QFileInfo(p).fileName());
    }
    removeParts();
    if (showProgress)
        prompt_.ReportProgress(0, 100, QString());
    return ok;
}

bool TBackup::CopyFilesToMedia(const QStringList& files, const QString& destination, bool overwrite,
                               bool showProgress) {
    const QString folder = WithSeparator(destination);
    QStringList temps;
    auto abandon = [&] {
        for (const QString& t : temps)
            QFile::remove(t);
        return false;
    };
    for (const QString& source : files) {
        const QString name = QFileInfo(source).fileName();
        const QString target = folder + name;
        if (showProgress && prompt_.CancelRequested())
            return abandon();
        if (showProgress)
            prompt_.ReportProgress(0, 100, QLatin1String(msg::Copying) + u' ' + name);
        if (QFileInfo::exists(target) && !overwrite &&
            !prompt_.AskYesNo(QString::fromLatin1(msg::ReplaceQuestion).arg(target)))
            return abandon();
        const qint64 size = FileSizeOf(source);
        for (;;) {
            const qint64 free = FreeSpaceOnDrive(folder);
            if (free < 0 || free > size)
                break;
            if (!prompt_.AskYesNo(QString::fromLatin1(msg::MediaFull).arg(StripTrailingBackslash(folder))))
                return abandon();
        }
        const QString temp = TempName(target);
        temps << temp;
        if (!CopyFileWithProgress(source, temp, showProgress))
            return abandon();
        std::uint32_t crcSource = 0, crcTarget = 0;
        qint64 sizeSource = 0, sizeTarget = 0;
        if (!FileChecksum(source, crcSource, sizeSource) || !FileChecksum(temp, crcTarget, sizeTarget) ||
            crcSource != crcTarget || sizeSource != sizeTarget) {
            prompt_.ShowMessage(MessageKind::Error,
                                QString::fromLatin1(msg::CopyFailed)
                                    .arg(destination, QStringLiteral("%1 did not arrive intact.").arg(name)));
            return abandon();
        }
    }
    // Every file is complete and durable: rename them into place.
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString target = folder + QFileInfo(files[i]).fileName();
        if (::rename(QFile::encodeName(temps[i]).constData(), QFile::encodeName(target).constData()) != 0) {
            prompt_.ShowMessage(MessageKind::Error,
                                QString::fromLatin1(msg::CopyFailed).arg(destination, QStringLiteral("%1 could not be renamed into place.").arg(target)));
            return abandon();
        }
    }
    SyncFolder(folder);
    return true;
}

bool TBackup::CopyFileWithProgress(const QString& source, const QString& target, bool showProgress) {
    QFile in(source);
    QFile out(target);
    const QString name = QFileInfo(target).fileName();
    auto fail = [&](bool report) {
        out.close();
        QFile::remove(target);
        if (report)
            prompt_.ShowMessage(MessageKind::Error,
                                QString::fromLatin1(msg::CopyFailed)
                                    .arg(QFileInfo(target).absolutePath(), out.errorString() + u'.'));
        return false;
    };
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(true);
    const qint64 size = in.size();
    qint64 done = 0;
    QByteArray buffer(kCopyPiece, Qt::Uninitialized);
    for (;;) {
        if (showProgress && prompt_.CancelRequested())
            return fail(false);
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            return fail(true);
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n)
            return fail(true);
        done += n;
        if (showProgress && size > 0)
            prompt_.ReportProgress(std::llrint(double(done) / double(size) * 100.0), 100, QLatin1String(msg::Copying) + u' ' + name);
    }
    if (!out.flush())
        return fail(true);
    out.close();
    if (!SyncFile(target))
        return fail(true);
    return true;
}

bool RunBackup(TDataModule1& dm, Prompt& prompt, const TBackupChoices& choices,
               const std::function<bool(const QStringList&)>& upload) {
    TBackup backup(prompt);
    backup.Upload = upload;
    const bool flights = choices.Flights && dm.DatabaseOpen;
    const bool locations = choices.Locations && dm.LocationsOpen;
    if (!backup.PrepareBackup(flights ? &dm.UdbDatabaseMain : nullptr, locations ? &dm.UdbDataBaseLocations : nullptr))
        return false;
    const bool ok = backup.BackupFiles(backup.FileList(), choices.Folder, choices.Ftp, true, true, choices.Compress,
                                       choices.SplitBytes, choices.ArchiveName);
    backup.CleanupBackupTemp();
    if (ok && flights)
        dm.SetSystemDateTime(QStringLiteral("LastBackupDate"), std::floor(NowDateTime()));
    return ok;
}

} // namespace skylore::backup
