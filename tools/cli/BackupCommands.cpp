#include "BackupCommands.h"

#include "CliArgs.h"
#include "LogSession.h"

#include "ArchiveEnd.h"
#include "Backup.h"
#include "BackupCatalog.h"
#include "BackupJobs.h"
#include "DM.h"
#include "FtpTransfer.h"
#include "LogSchema.h"
#include "PathHelpers.h"
#include "Prompt.h"
#include "Restore.h"
#include "Settings.h"
#include "SettingsStore.h"
#include "SplitZip.h"
#include "SystemValues.h"
#include "ZipArchive.h"
#include "udbDatabase.h"
#include "udbUdbTable.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>

namespace skylore::cli {

namespace {

using backup::TBackupCatalog;
using backup::TFtpSettings;

QString Decode(const std::string& argument) {
    return QString::fromUtf8(argument.data(), static_cast<qsizetype>(argument.size()));
}

std::string Encode(const QString& text) {
    return text.toUtf8().toStdString();
}

// One line for stderr: a message box text may hold line breaks.
std::string OneLine(QString text) {
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return Encode(text.simplified());
}

// Answers the backup and restore code as a script would: no questions are
// asked (a yes/no question gets the answer given beforehand), the first
// warning or error is kept as the reason of a failure.
class TCliPrompt : public Prompt {
public:
    void ShowMessage(MessageKind kind, const QString& text) override {
        if ((kind == MessageKind::Warning || kind == MessageKind::Error) && Reason.isEmpty())
            Reason = text;
    }
    bool AskYesNo(const QString&) override { return Answer; }
    std::optional<QString> AskText(const QString&, const QString&, const QString&, bool) override {
        return std::nullopt;
    }
    void ReportProgress(qint64, qint64, const QString&) override {}
    bool CancelRequested() override { return false; }

    bool Answer = false;
    QString Reason;
};

// A failure of the command (exit 1) with the prompt's reason or `otherwise`.
[[noreturn]] void Fail(const TCliPrompt& prompt, const QString& otherwise) {
    throw std::runtime_error(OneLine(prompt.Reason.isEmpty() ? otherwise : prompt.Reason));
}

// ---------------------------------------------------------------------------
// Options

struct TInclude {
    bool Flights = true;
    bool Airports = true;
};

std::optional<TInclude> IncludeOption(const CliArgs& args) {
    const auto given = args.Get("include");
    if (!given)
        return std::nullopt;
    if (*given == "all")
        return TInclude{true, true};
    if (*given == "flights")
        return TInclude{true, false};
    if (*given == "airports")
        return TInclude{false, true};
    throw UsageError("--include must be all, flights or airports, not \"" + *given + "\"");
}

// The first line of a file holding a password.
QString FirstLineOf(const std::string& path, const char* what) {
    QFile f(QFile::decodeName(path.c_str()));
    if (!f.open(QIODevice::ReadOnly))
        throw UsageError(std::string(what) + " \"" + path + "\" cannot be read");
    QByteArray line = f.readLine(4096);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

// Asks for a password on the terminal with echo off.
QString AskTerminal(const std::string& question) {
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0)
        throw UsageError("no terminal to ask for the " + question + ": give it in a file");
    termios saved{};
    const bool isTerminal = ::tcgetattr(tty, &saved) == 0;
    if (isTerminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    const std::string ask = question + ": ";
    [[maybe_unused]] const auto w = ::write(tty, ask.data(), ask.size());
    std::string line;
    char c = 0;
    while (::read(tty, &c, 1) == 1 && c != '\n')
        line += c;
    if (isTerminal)
        ::tcsetattr(tty, TCSAFLUSH, &saved);
    [[maybe_unused]] const auto nl = ::write(tty, "\n", 1);
    ::close(tty);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    QString text = QString::fromStdString(line);
    std::fill(line.begin(), line.end(), '\0');
    return text;
}

bool IsFtpUrl(const std::string& text) {
    return QString::fromStdString(text).startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive);
}

// An FTP destination or source from its URL and the FTP options. The folder
// is relative to the login folder, as curl reads such URLs.
struct TFtpPlace {
    TFtpSettings Settings;
    QString Url;  // as given, without a trailing '/'
    QString Name; // the archive's name when the URL names one
};

TFtpPlace FtpPlace(const std::string& text, const CliArgs& args, bool namesArchive) {
    const QUrl url(Decode(text), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("ftp"), Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty() || url.hasQuery() || url.hasFragment())
        throw UsageError("the FTP address must read ftp://[USER@]HOST[:PORT]/PATH");
    // The address itself is not repeated: it may hold the password.
    const std::string authority = text.substr(text.find("://") + 3, text.find('/', text.find("://") + 3) - text.find("://") - 3);
    const auto at = authority.rfind('@');
    if (!url.password().isEmpty() || (at != std::string::npos && authority.substr(0, at).find(':') != std::string::npos))
        throw UsageError("an FTP address must not hold a password: give it with --ftp-password-file");
    TFtpPlace place;
    TFtpSettings& s = place.Settings;
    s.Host = url.host(QUrl::FullyEncoded);
    if (s.Host.contains(u':'))
        s.Host = u'[' + s.Host + u']';
    if (url.port() != -1)
        s.Host += u':' + QString::number(url.port());
    s.User = url.userName(QUrl::FullyDecoded);
    QString path = url.path(QUrl::FullyDecoded);
    if (path.startsWith(u'/'))
        path.remove(0, 1);
    while (path.endsWith(u'/') && path.size() > 1)
        path.chop(1);
    place.Url = Decode(text);
    while (place.Url.endsWith(u'/') && !place.Url.endsWith(QLatin1String("://")))
        place.Url.chop(1);
    if (namesArchive) {
        const qsizetype slash = path.lastIndexOf(u'/');
        place.Name = path.mid(slash + 1);
        path = slash < 0 ? QString() : path.left(slash);
        if (!backup::IsPlainFileName(place.Name) || !place.Name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
            throw UsageError("the FTP address must name a .zip archive");
    }
    s.RemoteDir = path;
    s.Passive = !args.Has("active");
    s.UseTls = args.Has("tls");
    if (const auto ca = args.Get("cacert")) {
        if (!QFileInfo(QFile::decodeName(ca->c_str())).isFile())
            throw UsageError("--cacert \"" + *ca + "\" is not a file");
        s.CaFile = QFileInfo(QFile::decodeName(ca->c_str())).absoluteFilePath();
    }
    if (const auto file = args.Get("ftp-password-file"))
        s.Password = FirstLineOf(*file, "--ftp-password-file");
    else if (!s.User.isEmpty() && s.User.compare(QLatin1String("anonymous"), Qt::CaseInsensitive) != 0)
        s.Password = AskTerminal("FTP password for " + Encode(s.User));
    return place;
}

// The FTP options only go with an ftp:// address.
void RefuseFtpOptionsWithoutFtp(const CliArgs& args, bool ftp) {
    if (!ftp && (args.Has("ftp-password-file") || args.Has("active") || args.Has("tls") || args.Has("cacert")))
        throw UsageError("the FTP options need an ftp:// address");
}

QString EncodedName(const QString& name) {
    return QString::fromLatin1(QUrl::toPercentEncoding(name));
}

double NowValue() {
    return backup::ToDateTimeValue(QDateTime::currentDateTime());
}

// "YYYY-MM-DD HH:MM:SS" (or without seconds) of a date-time value.
QString DateTimeText(double value, bool seconds) {
    const double day = std::floor(value);
    qint64 secs = std::llround((value - day) * 86400.0);
    QDate date = backup::DateOfValue(day);
    if (secs >= 86400) {
        secs -= 86400;
        date = date.addDays(1);
    }
    const QTime time = QTime(0, 0).addSecs(static_cast<int>(secs));
    return date.toString(QStringLiteral("yyyy-MM-dd")) + u' ' +
           time.toString(seconds ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
}

// The password of an encrypted log, asked for only when a file needs it: the
// first line of --password-file, else asked on the terminal (once).
class TLogPassword {
public:
    explicit TLogPassword(std::optional<std::string> file) : file_(std::move(file)) {}
    udb::TUdbDataBase::TLoginEvent Login() {
        return [this](udb::TUdbDataBase&, std::string&, std::string& password) {
            if (!known_) {
                known_ = file_ ? FirstLineOf(*file_, "--password-file").toStdString()
                               : AskTerminal("Password of the encrypted log").toStdString();
            }
            password = *known_;
            return !password.empty();
        };
    }

private:
    std::optional<std::string> file_;
    std::optional<std::string> known_;
};

// Opens a database file for the backup's copy: writable, so that an
// interrupted commit is rolled back first.
void OpenDatabase(udb::TUdbDataBase& db, const QString& path, TLogPassword* password) {
    if (!QFileInfo(path).isFile())
        throw std::runtime_error(OneLine(QString::fromUtf8(dmmsg::FileDoesNotExist).arg(path)));
    db.SetDataBaseName(QFile::encodeName(path).toStdString());
    if (password)
        db.BeforeLogin = password->Login();
    try {
        db.Open();
    } catch (const UsageError&) {
        throw;
    } catch (const std::exception&) {
        throw std::runtime_error(OneLine(QString::fromUtf8(dmmsg::CannotOpenFile).arg(path)));
    }
}

} // namespace

// ---------------------------------------------------------------------------
// backup

int RunBackupCommand(const std::vector<std::string>& args, std::ostream& out) {
    const CliArgs parsed(args, {"to", "include", "locations", "name", "split", "ftp-password-file", "cacert",
                                "password-file"},
                         {"store", "active", "tls"});
    if (parsed.Positional().size() != 1)
        throw UsageError("expected one argument: the flight log");
    const std::string to = parsed.Required("to");
    const TInclude include = IncludeOption(parsed).value_or(TInclude{});
    qint64 splitBytes = 0;
    if (const auto split = parsed.Get("split")) {
        const int kb = ParseInt(*split, "--split");
        if (kb < 64)
            throw UsageError("--split must be 64 (Kb) or more, not " + *split);
        splitBytes = qint64(kb) * 1024;
    }
    QString name = backup::DatedArchiveName(NowValue());
    if (const auto given = parsed.Get("name")) {
        name = Decode(*given);
        if (!backup::IsPlainFileName(name) || !name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive) ||
            name.size() <= 4)
            throw UsageError("--name must be a plain file name ending in .zip, not \"" + *given + "\"");
    }
    const bool ftp = IsFtpUrl(to);
    if (!ftp && to.find("://") != std::string::npos)
        throw UsageError("--to must be a folder or an ftp:// address");
    RefuseFtpOptionsWithoutFtp(parsed, ftp);
    std::optional<TFtpPlace> place;
    if (ftp)
        place = FtpPlace(to, parsed, false);
    const QString folder = ftp ? QString() : QFileInfo(QFile::decodeName(to.c_str())).absoluteFilePath();
    if (!ftp && !QFileInfo(folder).isDir())
        throw std::runtime_error(OneLine(QString::fromLatin1(backup::msg::DestinationMissing) + " (" + folder + ")"));

    QString airports;
    if (include.Airports) {
        if (const auto given = parsed.Get("locations")) {
            airports = QFileInfo(QFile::decodeName(given->c_str())).absoluteFilePath();
            if (!QFileInfo(airports).isFile())
                throw std::runtime_error("the airport file " + *given + " does not exist");
        } else {
            const QString folderOfSettings = StoredSettings().DatabaseDirectoryExpanded;
            airports = QDir(folderOfSettings).filePath(QString::fromLatin1(schema::kLocationsFileName));
            if (!QFileInfo(airports).isFile())
                throw std::runtime_error(OneLine(
                    QStringLiteral("no airport file: name one with --locations F, or put LOCATIONS.UDB into the "
                                   "database folder (there is no %1); --include flights backs up the log alone")
                        .arg(airports)));
        }
    }

    TLogPassword password(parsed.Get("password-file"));
    udb::TUdbDataBase log;
    udb::TUdbDataBase locations;
    if (include.Flights)
        OpenDatabase(log, QFileInfo(QFile::decodeName(parsed.Positional().front().c_str())).absoluteFilePath(),
                     &password);
    if (include.Airports)
        OpenDatabase(locations, airports, nullptr);

    TCliPrompt prompt;
    backup::TBackup backup(prompt);
    std::unique_ptr<backup::TFtpClient> client;
    if (place) {
        client = std::make_unique<backup::TFtpClient>(prompt, place->Settings);
        backup.Upload = [&](const QStringList& files) { return client->UploadBackup(files); };
    }
    if (!backup.PrepareBackup(include.Flights ? &log : nullptr, include.Airports ? &locations : nullptr))
        Fail(prompt, QStringLiteral("the databases could not be copied for the backup"));
    const bool ok = backup.BackupFiles(backup.FileList(), folder, ftp, true, false, !parsed.Has("store"),
                                       splitBytes, name);
    backup.CleanupBackupTemp();
    if (client)
        client->FtpDisconnect();
    if (!ok)
        Fail(prompt, QStringLiteral("the backup failed"));
    for (const QString& file : backup.ProducedFiles())
        out << Encode(ftp ? place->Url + u'/' + EncodedName(QFileInfo(file).fileName()) : file) << "\n";
    out.flush();
    if (include.Flights) {
        udb::TUdbTable system;
        system.SetDataBase(&log);
        system.SetTableName("System");
        system.Open();
        if (!TSystemValues(system).SetSystemDateTime(kSysLastBackupDate, std::floor(NowValue())))
            throw std::runtime_error("the backup was written, but its date could not be recorded in the log");
        system.Close();
    }
    return 0;
}

// ---------------------------------------------------------------------------
// backups

namespace {

struct TListed {
    QString Archive;
    QString Location;
    qint64 Size = 0;
    backup::TArchiveSummary Summary;
};

// A text for one tab-separated line: tabs and line breaks become blanks.
QString Cell(QString text) {
    for (QChar& c : text)
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    return text;
}

QString Contents(const TBackupCatalog& c) {
    if (c.FlightsIncluded && c.LocationsIncluded)
        return QStringLiteral("flights+airports");
    if (c.FlightsIncluded)
        return QStringLiteral("flights");
    if (c.LocationsIncluded)
        return QStringLiteral("airports");
    return QStringLiteral("none");
}

std::optional<QString> LatestFlight(const TBackupCatalog& c) {
    if (!c.FlightsIncluded || c.FlightCount == 0 || c.LatestFlight <= 0)
        return std::nullopt;
    return DateTimeText(c.LatestFlight, false);
}

void WriteListing(std::ostream& out, std::vector<TListed>& listed, bool json) {
    std::stable_sort(listed.begin(), listed.end(), [](const TListed& a, const TListed& b) {
        return a.Summary.Catalog.BackupDateTime < b.Summary.Catalog.BackupDateTime;
    });
    QByteArrayList objects;
    for (const TListed& l : listed) {
        const TBackupCatalog& c = l.Summary.Catalog;
        const auto latest = LatestFlight(c);
        if (json) {
            // The keys in the documented order (a QJsonObject would sort them).
            const std::pair<const char*, QJsonValue> fields[] = {
                {"dateTime", DateTimeText(c.BackupDateTime, true)},
                {"archive", l.Archive},
                {"location", l.Location},
                {"size", double(l.Size)},
                {"files", l.Summary.Files},
                {"flightsIncluded", c.FlightsIncluded},
                {"airportsIncluded", c.LocationsIncluded},
                {"flightCount", c.FlightCount},
                {"latestFlight", latest ? QJsonValue(*latest) : QJsonValue()},
                {"airportCount", c.LocationCount},
                {"logFileName", c.FlightsFileName},
                {"airportFileName", c.LocationsFileName},
                {"logFolder", c.FlightsFolder},
                {"airportFolder", c.LocationsFolder},
            };
            QByteArray object = "{";
            for (const auto& [key, value] : fields) {
                if (object.size() > 1)
                    object += ',';
                // A one-element array gives the value's JSON text.
                const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
                object += '"' + QByteArray(key) + "\":" + text.mid(1, text.size() - 2);
            }
            objects << object + '}';
            continue;
        }
        const QStringList cells{DateTimeText(c.BackupDateTime, true),
                                l.Archive,
                                QString::number(l.Size),
                                QString::number(l.Summary.Files),
                                Contents(c),
                                QString::number(c.FlightCount),
                                latest.value_or(QStringLiteral("-")),
                                QString::number(c.LocationCount),
                                c.FlightsFileName,
                                c.LocationsFileName,
                                c.FlightsFolder,
                                c.LocationsFolder};
        QStringList line;
        for (const QString& cell : cells)
            line << Cell(cell);
        out << Encode(line.join(u'\t')) << "\n";
    }
    if (json)
        out << '[' << objects.join(',').toStdString() << "]\n";
}

// Reads the catalog; a zip that is no backup is named on `err`.
bool Summarise(TListed& l, qint64 lastSize, const backup::TReadPart& read, const backup::TPartSize& sizeOf,
               std::ostream& err) {
    try {
        l.Summary = backup::ReadArchiveCatalog(lastSize, read, sizeOf);
        if (l.Summary.Read == backup::TCatalogRead::Ok) {
            l.Size = lastSize;
            for (int disk = 0; disk < l.Summary.LastDisk; ++disk)
                l.Size += sizeOf(disk);
            return true;
        }
        err << "skylore-cli backups: " << Encode(l.Archive) << " is no Skylore backup (its catalog is another program's)\n";
    } catch (const std::exception& e) {
        err << "skylore-cli backups: " << Encode(l.Archive) << " is no Skylore backup (" << OneLine(QString::fromStdString(e.what()))
            << ")\n";
    }
    return false;
}

QByteArray ReadLocal(const QString& path, qint64 offset, qint64 length) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(offset))
        throw backup::EZipError(QStringLiteral("%1 cannot be read").arg(QFileInfo(path).fileName()).toStdString());
    return f.read(length);
}

} // namespace

int RunBackupsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const CliArgs parsed(args, {"ftp-password-file", "cacert"}, {"json", "active", "tls"});
    if (parsed.Positional().size() != 1)
        throw UsageError("expected one argument: the backup folder or its ftp:// address");
    const std::string where = parsed.Positional().front();
    const bool json = parsed.Has("json");
    RefuseFtpOptionsWithoutFtp(parsed, IsFtpUrl(where));
    std::vector<TListed> listed;
    if (IsFtpUrl(where)) {
        const TFtpPlace place = FtpPlace(where, parsed, false);
        TCliPrompt prompt;
        backup::TFtpClient client(prompt, place.Settings);
        QStringList names;
        if (!client.ListNames(names))
            Fail(prompt, QStringLiteral("the FTP folder could not be listed"));
        names.sort();
        for (const QString& name : names) {
            if (!name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive) || name.startsWith(u'.'))
                continue;
            TListed l;
            l.Archive = name;
            l.Location = place.Url + u'/' + EncodedName(name);
            const qint64 size = client.RemoteSize(name);
            if (size < 0)
                continue; // a folder that happens to end in .zip
            auto partName = [&](int disk) {
                const QString lower = backup::SplitPartName(name, disk + 1);
                for (const QString& n : names)
                    if (n.compare(lower, Qt::CaseInsensitive) == 0)
                        return n;
                throw backup::EZipError(QStringLiteral("the part %1 is missing").arg(lower).toStdString());
            };
            auto read = [&](int disk, qint64 offset, qint64 length) {
                return client.DownloadRange(disk < 0 ? name : partName(disk), offset, length);
            };
            auto sizeOf = [&](int disk) { return client.RemoteSize(partName(disk)); };
            if (Summarise(l, size, read, sizeOf, err))
                listed.push_back(l);
        }
        client.FtpDisconnect();
    } else {
        const QString folder = QFileInfo(QFile::decodeName(where.c_str())).absoluteFilePath();
        if (!QFileInfo(folder).isDir())
            throw std::runtime_error("the folder " + where + " does not exist");
        const QFileInfoList zips =
            QDir(folder).entryInfoList({QStringLiteral("*.zip")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& zip : zips) {
            TListed l;
            l.Archive = zip.fileName();
            l.Location = zip.absoluteFilePath();
            auto partPath = [&](int disk) {
                // NAME.z01 or NAME.Z01, whichever lies there.
                const QString base = l.Location.left(l.Location.size() - 3);
                for (const char* letter : {"z", "Z"}) {
                    const QString p = base + QLatin1String(letter) + QStringLiteral("%1").arg(disk + 1, 2, 10, QChar(u'0'));
                    if (QFileInfo(p).isFile())
                        return p;
                }
                throw backup::EZipError(QStringLiteral("the part %1 is missing")
                                            .arg(QFileInfo(backup::SplitPartName(l.Location, disk + 1)).fileName())
                                            .toStdString());
            };
            auto read = [&](int disk, qint64 offset, qint64 length) {
                return ReadLocal(disk < 0 ? l.Location : partPath(disk), offset, length);
            };
            auto sizeOf = [&](int disk) { return QFileInfo(partPath(disk)).size(); };
            if (Summarise(l, zip.size(), read, sizeOf, err))
                listed.push_back(l);
        }
    }
    WriteListing(out, listed, json);
    return 0;
}

int RunBackupsCommand(const std::vector<std::string>& args, std::ostream& out) {
    return RunBackupsCommand(args, out, std::cerr);
}

// ---------------------------------------------------------------------------
// restore

int RunRestoreCommand(const std::vector<std::string>& args, std::ostream& out) {
    const CliArgs parsed(args, {"to", "include", "ftp-password-file", "cacert", "password-file"},
                         {"overwrite", "active", "tls"});
    if (parsed.Positional().size() != 1)
        throw UsageError("expected one argument: the backup archive or its ftp:// address");
    const std::string source = parsed.Positional().front();
    const std::string to = parsed.Required("to");
    const std::optional<TInclude> include = IncludeOption(parsed);
    if (to.find("://") != std::string::npos)
        throw UsageError("--to must be a folder");
    RefuseFtpOptionsWithoutFtp(parsed, IsFtpUrl(source));
    const QString folder = QFileInfo(QFile::decodeName(to.c_str())).absoluteFilePath();
    if (QFileInfo::exists(folder) && !QFileInfo(folder).isDir())
        throw std::runtime_error("--to " + to + " is a file, not a folder");

    TCliPrompt prompt;
    QString archive;
    std::unique_ptr<QTemporaryDir> download;
    if (IsFtpUrl(source)) {
        const TFtpPlace place = FtpPlace(source, parsed, true);
        // The archive and its parts come into a private folder first.
        download = std::make_unique<QTemporaryDir>(TempFolder() + QStringLiteral("Skylore download-XXXXXX"));
        if (!download->isValid())
            throw std::runtime_error("the temporary folder cannot be created");
        backup::TFtpClient client(prompt, place.Settings);
        QStringList names;
        if (!client.ListNames(names))
            Fail(prompt, QStringLiteral("the FTP folder could not be listed"));
        if (!names.contains(place.Name))
            throw std::runtime_error(Encode(place.Name) + " is not on the server");
        QStringList wanted{place.Name};
        for (int n = 1;; ++n) {
            const QString part = backup::SplitPartName(place.Name, n);
            auto found = std::find_if(names.begin(), names.end(),
                                      [&](const QString& x) { return x.compare(part, Qt::CaseInsensitive) == 0; });
            if (found == names.end())
                break;
            wanted << *found;
        }
        for (const QString& name : wanted)
            if (!client.DownloadFile(name, download->filePath(name)))
                Fail(prompt, QStringLiteral("%1 could not be downloaded").arg(name));
        client.FtpDisconnect();
        archive = download->filePath(place.Name);
    } else {
        archive = QFileInfo(QFile::decodeName(source.c_str())).absoluteFilePath();
        if (!QFileInfo(archive).isFile())
            throw std::runtime_error(OneLine(QString::fromUtf8(dmmsg::FileDoesNotExist).arg(archive)));
    }

    backup::TRestore restore(prompt);
    TLogPassword password(parsed.Get("password-file"));
    restore.Login = password.Login();
    if (!restore.OpenBackupArchive(archive))
        Fail(prompt, QString::fromLatin1(backup::rmsg::NotABackup).arg(QStringLiteral("the archive cannot be read")));
    const TBackupCatalog& c = restore.Catalog();
    if (!c.FlightsIncluded && !c.LocationsIncluded)
        throw std::runtime_error(OneLine(QString::fromLatin1(backup::rmsg::NotABackup)
                                             .arg(QStringLiteral("its catalog holds neither database"))));
    const TInclude wanted = include.value_or(TInclude{c.FlightsIncluded, c.LocationsIncluded});
    if (wanted.Flights && !c.FlightsIncluded)
        throw std::runtime_error(backup::rmsg::NoFlightsCopy);
    if (wanted.Airports && !c.LocationsIncluded)
        throw std::runtime_error(backup::rmsg::NoLocationsCopy);
    const bool overwrite = parsed.Has("overwrite");
    for (const auto& [restoreIt, fileName] : {std::pair{wanted.Flights, c.FlightsFileName},
                                               std::pair{wanted.Airports, c.LocationsFileName}}) {
        const QString target = QDir(folder).filePath(fileName);
        if (restoreIt && !overwrite && (QFileInfo::exists(target) || QFileInfo(target).isSymLink()))
            throw std::runtime_error(Encode(target) + " already exists: give --overwrite to replace it (the file it "
                                                      "replaces is kept beside it)");
    }
    // The folders this run creates go again when it fails.
    QString firstMissing;
    for (QString f = folder; !QFileInfo::exists(f); f = QFileInfo(f).absolutePath()) {
        firstMissing = f;
        if (QFileInfo(f).absolutePath() == f)
            break;
    }
    prompt.Answer = overwrite;
    restore.FlightsFolder = restore.LocationsFolder = folder + u'/';
    restore.RestoreFlights = wanted.Flights;
    restore.RestoreLocations = wanted.Airports;
    if (!restore.CheckRestoreTargets()) {
        if (!firstMissing.isEmpty())
            for (QString f = folder; f.startsWith(firstMissing) && QDir().rmdir(f); f = QFileInfo(f).absolutePath())
                if (f == firstMissing)
                    break;
        QString why = prompt.Reason;
        for (const QString& line : restore.RestoreLog)
            if (why.isEmpty() && line.startsWith(QLatin1String("Error")))
                why = line;
        throw std::runtime_error(OneLine(why.isEmpty() ? QString::fromLatin1(backup::rmsg::Errors) : why));
    }
    for (const QString& line : restore.RestoreLog)
        out << Encode(line) << "\n";
    return 0;
}

} // namespace skylore::cli
