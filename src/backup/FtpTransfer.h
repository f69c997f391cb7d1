// Uploading backup files to an FTP server through libcurl: one connection for
// all the files of a run, progress with speed and remaining time, Cancel, and
// the settings test of the preferences page. Files go up under a temporary
// name, are checked by their size on the server and only then renamed into
// place; a failure or Cancel removes what was sent.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace skylore {
class Prompt;
struct TSettings;
}

namespace skylore::backup {

namespace fmsg {
extern const char* const Connecting;
extern const char* const ChangingDirectory;
extern const char* const Disconnecting;
extern const char* const Uploading;
extern const char* const TestError;
extern const char* const CannotConnect;
extern const char* const NoRemoteDirectory;
extern const char* const NotConnected;
extern const char* const SendError;
extern const char* const SettingsCorrect;
extern const char* const NoTls;
extern const char* const UntrustedServer;
extern const char* const Downloading;
extern const char* const ReceiveError;
} // namespace fmsg

// The server and account to use; the password is kept here only in memory
// and handed to libcurl apart from the URL.
struct TFtpSettings {
    QString Host; // a host name, optionally with ":port"
    QString User;
    QString Password;
    QString RemoteDir;
    bool Passive = true;
    bool UseTls = false;
    QString CaFile;
    int ConnectTimeoutSeconds = 30;
    int StallSeconds = 60;
};
TFtpSettings FtpSettingsFrom(const TSettings& settings);

// "1 hour2 minutes5 seconds": hours, minutes and seconds joined without a
// separator; an empty text for 0.
QString FormatDurationText(qint64 seconds);

// The progress of one upload: fed the bytes sent so far and the milliseconds
// since the start, it gives the percentage and the extended status text.
struct TUploadProgress {
    qint64 FileSize = 0;
    qint64 PreviousBytes = 0;
    int Percent = 0;
    QString Text;
    void Work(qint64 bytes, qint64 elapsedMs);
};

class EFTPNotConnected : public std::runtime_error {
public:
    EFTPNotConnected();
};

class TFtpClient {
public:
    TFtpClient(Prompt& prompt, TFtpSettings settings);
    ~TFtpClient();
    TFtpClient(const TFtpClient&) = delete;
    TFtpClient& operator=(const TFtpClient&) = delete;

    // Logs in and changes to the remote folder; false after an error box.
    bool FtpConnect();
    // Ends the connection; true when no longer connected.
    bool FtpDisconnect();
    bool Connected() const { return connected_; }

    // Sends one file into the remote folder under `remoteName`, replacing a
    // file of that name. False after an error box, or on Cancel (the partial
    // remote file is deleted and the connection closed). Throws
    // EFTPNotConnected when no connection can be made.
    bool FtpUploadFile(const QString& localPath, const QString& remoteName);
    // The size of a remote file in the remote folder; -1 when unknown.
    qint64 RemoteSize(const QString& remoteName);
    bool RemoteRename(const QString& from, const QString& to);
    bool RemoteDelete(const QString& remoteName);

    // The names in the remote folder (NLST); false after an error box.
    bool ListNames(QStringList& names);
    // At most `length` bytes of a remote file from `offset` on; throws
    // std::runtime_error when they cannot be read.
    QByteArray DownloadRange(const QString& remoteName, qint64 offset, qint64 length);
    // Downloads a remote file into `localPath` (created or truncated), with
    // progress and Cancel. False after an error box, or on Cancel; a failed
    // download leaves no local file.
    bool DownloadFile(const QString& remoteName, const QString& localPath);

    // Uploads the files of one backup (archive first) under temporary names,
    // checks each one's size on the server, then renames them into place.
    // True only when all arrived whole; otherwise nothing of them is left.
    bool UploadBackup(const QStringList& files);

private:
    void Perform(const QString& url, bool noBody);
    QString FolderUrl() const;
    void Reset();

    Prompt& prompt_;
    TFtpSettings settings_;
    void* curl_ = nullptr;
    bool connected_ = false;
};

// "Test these settings": connect, disconnect and say so; failures are
// reported by FtpConnect.
bool TestFtpSettings(Prompt& prompt, const TFtpSettings& settings);

} // namespace skylore::backup
