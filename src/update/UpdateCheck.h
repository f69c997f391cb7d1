// Asking the maker's web server whether a newer release exists, and
// receiving its installer.
//
// The version list is a text file of at least seven lines: the latest
// version (four whole numbers joined by "."), its release date dd.mm.yyyy,
// the installer's size in bytes, its file name, the web folder that holds
// it, a whole number and a text (both unused), and optionally an eighth line
// with the installer's SHA-256 in 64 hexadecimal digits. Without that line a
// check still answers, but nothing is downloaded. The installer is never run
// here: it is kept, under its own name, only when its size and checksum
// match the list.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include <functional>
#include <optional>

namespace skylore::update {

// The list's address when the preferences name none.
extern const char* const kDefaultUpdateListUrl;

// The program's version as four numbers joined by "." (missing parts 0).
QString ProgramVersion();

// 0: remote older than local; 1: remote newer; 2: equal. Compared part by
// part. Nothing when either text is not four whole numbers 0-65535.
std::optional<int> CompareVersions(const QString& local, const QString& remote);

struct TVersionList {
    QString Version;
    QDate Released;
    qint64 Size = 0;
    QString FileName;
    QString Folder; // ends with "/"
    QString Sha256; // lower case, empty when the list has no eighth line
};

// The list read from its bytes; nothing when it is unreadable (fewer than
// seven lines, a version that is not four numbers 0-65535, a date, size or
// line 6 that does not convert, a file name that is not a plain name, an
// eighth line that is not 64 hexadecimal digits).
std::optional<TVersionList> ParseVersionList(const QByteArray& bytes);

// The list's address: the one the user gave (a setting or --url), else the
// program's own; `GivenByUser` says which (plain http only for the first).
struct TListAddress {
    QString Url;
    bool GivenByUser = false;
};
TListAddress ListAddress(const QString& given);

// Whether a list may be fetched from `url`: https, or http when the user
// gave the address (a setting or --url).
bool ListUrlAllowed(const QString& url, bool givenByUser);

// The installer's address: the list's folder and file name. Empty when it is
// not https (http is allowed only when the list itself came over http).
QString InstallerUrl(const TVersionList& list, const QString& listUrl);

enum class TCheckAnswer { InstalledNewer = 0, UpdateAvailable = 1, UpToDate = 2, Unreadable = 3 };

struct TCheckResult {
    TCheckAnswer Answer = TCheckAnswer::Unreadable;
    std::optional<TVersionList> List; // set unless the list could not be read
    QString Error;                    // why, when unreadable
};

// Fetches the list (at most 64 KiB within 10 seconds, http/https only,
// certificates checked, redirects only to those schemes) and compares its
// version with `installed`.
TCheckResult CheckForNewVersion(const QString& listUrl, bool givenByUser, const QString& installed);

struct TDownloadOptions {
    // Called with the bytes received so far; answering false cancels.
    std::function<bool(qint64 received, qint64 expected)> Progress;
    int StallSeconds = 30; // no data for this long ends the transfer
};

struct TDownloadResult {
    bool Ok = false;
    bool Cancelled = false;
    QString Path;  // the kept installer when Ok
    QString Error; // why not, when not cancelled
};

// Receives the installer into `folder` under a temporary name and keeps it
// under its own name (replacing a file of that name) only when its size and
// SHA-256 match the list; otherwise nothing of it stays in the folder.
TDownloadResult DownloadInstaller(const TVersionList& list, const QString& listUrl, const QString& folder,
                                  const TDownloadOptions& options = {});

// The folder the program receives an installer into: the user's Downloads
// folder, or the home folder when there is none.
QString DownloadFolder();

} // namespace skylore::update
