#include "UpdateCommand.h"

#include "CliArgs.h"
#include "LogSession.h"
#include "UpdateCheck.h"

#include <QDir>
#include <QFileInfo>

#include <ostream>
#include <stdexcept>

namespace skylore::cli {

int RunCheckUpdate(const std::vector<std::string>& args, std::ostream& out) {
    const CliArgs a(args, {"url", "download"});
    if (!a.Positional().empty())
        throw UsageError("unexpected argument \"" + a.Positional().front() + "\"");
    // The address: --url, else the preference, else the program's own.
    const auto given = a.Get("url");
    const update::TListAddress address =
        update::ListAddress(given ? QString::fromStdString(*given) : StoredSettings().UpdateListURL);
    const QString& url = address.Url;
    const bool givenByUser = address.GivenByUser;
    if (!update::ListUrlAllowed(url, givenByUser))
        throw UsageError("the version list's address must be http:// or https://, not \"" + url.toStdString() + "\"");
    QString folder;
    if (const auto dir = a.Get("download")) {
        folder = QFileInfo(QString::fromStdString(*dir)).absoluteFilePath();
        if (!QFileInfo(folder).isDir())
            throw std::runtime_error("the folder " + folder.toStdString() + " does not exist");
    }

    const QString installed = update::ProgramVersion();
    const update::TCheckResult check = update::CheckForNewVersion(url, givenByUser, installed);
    if (check.Answer == update::TCheckAnswer::Unreadable)
        throw std::runtime_error("the version list cannot be fetched or read: " + check.Error.toStdString());
    out << "installed: " << installed.toStdString() << "\n";
    out << "latest: " << check.List->Version.toStdString() << " (released "
        << check.List->Released.toString(Qt::ISODate).toStdString() << ")\n";
    const char* status = check.Answer == update::TCheckAnswer::UpdateAvailable ? "update-available"
                         : check.Answer == update::TCheckAnswer::UpToDate      ? "up-to-date"
                                                                               : "installed-newer";
    out << "status: " << status << "\n";
    if (!folder.isEmpty() && check.Answer == update::TCheckAnswer::UpdateAvailable) {
        const update::TDownloadResult r = update::DownloadInstaller(*check.List, url, folder);
        if (!r.Ok)
            throw std::runtime_error("the installer was not downloaded: " + r.Error.toStdString());
        out << "downloaded: " << r.Path.toStdString() << "\n";
    }
    out.flush();
    return 0;
}

} // namespace skylore::cli
