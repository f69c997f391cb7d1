#include "FtpTransfer.h"

#include "Prompt.h"
#include "Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace skylore::backup {

namespace fmsg {
const char* const Connecting = "Establishing connection...";
const char* const ChangingDirectory = "Changing directory...";
const char* const Disconnecting = "Disconnecting...";
const char* const Uploading = "Uploading file";
const char* const TestError = "An error occured whilst testing the settings for the FTP server;";
const char* const CannotConnect = " Unable to connect to host. Please check the host, account and password are all "
                                  "correct. Please remember passwords are case-sensitive.";
const char* const NoRemoteDirectory = " The remote directory is not accessible.";
const char* const NotConnected =
    "Unable to establish a connection to the specified FTP server - please check that the settings are correct "
    "and that your computer is connected to the internet.";
const char* const SendError = "An error occured whilst trying to send information to the specified FTP server; "
                              "Please check that the settings are correct and that your computer is connected to "
                              "the internet.";
const char* const SettingsCorrect =
    "The settings for the FTP server appear to be correct. It has been possible to establish a connection to the "
    "server.";
const char* const UntrustedServer =
    " The server's certificate could not be verified: the encrypted connection (TLS) was not made and the password "
    "was not sent. Name the certificate to trust in the FTP settings.";
const char* const Downloading = "Downloading file";
const char* const ReceiveError = "An error occured whilst trying to receive information from the specified FTP "
                                 "server; Please check that the settings are correct and that your computer is "
                                 "connected to the internet.";
const char* const NoTls = " The server does not offer an encrypted connection (TLS); the password was not sent.";
} // namespace fmsg

namespace {

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CURL* Handle(void* p) {
    return static_cast<CURL*>(p);
}

// A host as typed in the preferences: a name or address with an optional
// port, nothing that could change the rest of the URL.
bool PlainHost(const QString& host) {
    if (host.isEmpty())
        return false;
    for (const QChar c : host)
        if (!(c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u':' || c == u'[' || c == u']' || c == u'_'))
            return false;
    return true;
}

QString PartialName(const QString& name) {
    return QStringLiteral(".%1.skylore-partial").arg(name);
}

// One file going up or coming down, with its progress and Cancel.
struct TTransferState {
    QFile* File = nullptr;
    Prompt* Ask = nullptr;
    TUploadProgress Progress;
    QElapsedTimer Clock;
    qint64 LastReported = -1;
    bool Cancelled = false;
};

size_t ReadPiece(char* buffer, size_t size, size_t count, void* user) {
    auto* state = static_cast<TTransferState*>(user);
    const qint64 n = state->File->read(buffer, static_cast<qint64>(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(n);
}

// Notes a Cancel, and reports the progress when the byte count moved.
int ReportTransfer(TTransferState& state, qint64 bytes, bool receiving) {
    if (state.Ask->CancelRequested()) {
        state.Cancelled = true;
        return 1;
    }
    if (bytes != state.LastReported) {
        state.LastReported = bytes;
        state.Progress.Work(bytes, state.Clock.elapsed());
        QString text = state.Progress.Text;
        if (receiving)
            text.replace(QStringLiteral(" Kb sent at "), QStringLiteral(" Kb received at "));
        state.Ask->ReportProgress(state.Progress.Percent, 100,
                                  QLatin1String(receiving ? fmsg::Downloading : fmsg::Uploading) + u'\n' + text);
    }
    return 0;
}

int Work(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
    return ReportTransfer(*static_cast<TTransferState*>(user), sent, false);
}

size_t Discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// Collects a download in memory, up to a limit.
struct TCollect {
    QByteArray Bytes;
    qint64 Limit = 0;
};

size_t Collect(char* buffer, size_t size, size_t count, void* user) {
    auto* c = static_cast<TCollect*>(user);
    const qint64 n = static_cast<qint64>(size * count);
    const qint64 room = c->Limit - c->Bytes.size();
    c->Bytes.append(buffer, static_cast<qsizetype>(std::min(n, std::max<qint64>(room, 0))));
    // Stopping once the limit is reached ends the transfer early.
    return n <= room ? size * count : 0;
}

size_t WritePiece(char* buffer, size_t size, size_t count, void* user) {
    auto* state = static_cast<TTransferState*>(user);
    const qint64 n = static_cast<qint64>(size * count);
    return state->File->write(buffer, n) == n ? size * count : 0;
}

int ReceiveWork(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
    return ReportTransfer(*static_cast<TTransferState*>(user), received, true);
}

} // namespace

TFtpSettings FtpSettingsFrom(const TSettings& s) {
    TFtpSettings f;
    f.Host = s.BU_FTPHost.trimmed();
    f.User = s.BU_FTPUser;
    f.Password = s.BU_FTPPass;
    f.RemoteDir = s.BU_FTPRemoteDir;
    f.Passive = s.BU_FTPPassiveMode;
    f.UseTls = s.BU_FTPUseTLS;
    f.CaFile = s.BU_FTPCAFile;
    return f;
}

QString FormatDurationText(qint64 s) {
    QString text;
    if (s >= 3600) {
        const qint64 h = s / 3600;
        text += h == 1 ? QStringLiteral("1 hour") : QString::number(h) + QStringLiteral(" hours");
        s %= 3600;
    }
    if (s > 60) {
        const qint64 m = s / 60;
        text += m == 1 ? QStringLiteral("1 minute") : QString::number(m) + QStringLiteral(" minutes");
        s %= 60;
    }
    if (s == 1)
        text += QStringLiteral("1 second");
    else if (s != 0)
        text += QString::number(s) + QStringLiteral(" seconds");
    return text;
}

void TUploadProgress::Work(qint64 bytes, qint64 elapsedMs) {
    double rate = 0;
    if (elapsedMs > 0)
        rate = double(PreviousBytes) * 1000.0 / double(elapsedMs);
    const double speed = rate / 1024.0;
    Percent = FileSize > 0 ? static_cast<int>(std::nearbyint(double(bytes) / double(FileSize) * 100.0)) : 0;
    const qint64 remaining =
        rate > 100 ? static_cast<qint64>(std::nearbyint(double(FileSize - PreviousBytes) / rate)) : 1;
    PreviousBytes = bytes;
    Text = QString::number(bytes / 1024) + QStringLiteral(" Kb sent at ") + QString::number(speed, 'f', 1) +
           QStringLiteral(" Kb / second.") + u' ' + QStringLiteral("Remaining time: ") + FormatDurationText(remaining);
}

EFTPNotConnected::EFTPNotConnected() : std::runtime_error(fmsg::NotConnected) {}

TFtpClient::TFtpClient(Prompt& prompt, TFtpSettings settings) : prompt_(prompt), settings_(std::move(settings)) {
    GlobalInit();
}

TFtpClient::~TFtpClient() {
    Reset();
    // The password is not kept longer than the client.
    settings_.Password.fill(u'\0');
}

void TFtpClient::Reset() {
    if (curl_)
        curl_easy_cleanup(Handle(curl_));
    curl_ = nullptr;
    connected_ = false;
}

QString TFtpClient::FolderUrl() const {
    QString url = QStringLiteral("ftp://") + settings_.Host;
    QString dir = settings_.RemoteDir;
    dir.replace(u'\\', u'/');
    if (dir.startsWith(u'/'))
        url += QStringLiteral("/%2F");
    for (const QString& part : dir.split(u'/', Qt::SkipEmptyParts))
        url += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(part));
    return url + u'/';
}

// One request on the shared handle: the options are set afresh each time,
// the live connection stays.
void TFtpClient::Perform(const QString& url, bool noBody) {
    if (!curl_)
        curl_ = curl_easy_init();
    CURL* c = Handle(curl_);
    curl_easy_reset(c);
    const QByteArray u = url.toUtf8();
    const QByteArray user = (settings_.User.isEmpty() ? QStringLiteral("anonymous") : settings_.User).toUtf8();
    QByteArray pass = settings_.Password.toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, u.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, pass.constData());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(settings_.ConnectTimeoutSeconds));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(settings_.StallSeconds));
    curl_easy_setopt(c, CURLOPT_FTP_RESPONSE_TIMEOUT, long(settings_.StallSeconds));
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Discard);
    if (!settings_.Passive)
        curl_easy_setopt(c, CURLOPT_FTPPORT, "-");
    if (settings_.UseTls) {
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        if (!settings_.CaFile.isEmpty())
            curl_easy_setopt(c, CURLOPT_CAINFO, QFile::encodeName(settings_.CaFile).constData());
    }
    if (noBody)
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    pass.fill('\0');
}

bool TFtpClient::FtpConnect() {
    Reset();
    if (!PlainHost(settings_.Host)) {
        prompt_.ShowMessage(MessageKind::Error, QLatin1String(fmsg::TestError) + QLatin1String(fmsg::CannotConnect));
        return false;
    }
    prompt_.ReportProgress(0, 100, QLatin1String(fmsg::Connecting));
    Perform(FolderUrl(), true);
    prompt_.ReportProgress(0, 100, QLatin1String(fmsg::ChangingDirectory));
    const CURLcode rc = curl_easy_perform(Handle(curl_));
    if (rc == CURLE_OK) {
        connected_ = true;
        return true;
    }
    QString why = QLatin1String(fmsg::CannotConnect);
    if (rc == CURLE_REMOTE_ACCESS_DENIED)
        why = QLatin1String(fmsg::NoRemoteDirectory);
    else if (rc == CURLE_USE_SSL_FAILED)
        why = QLatin1String(fmsg::NoTls);
    else if (settings_.UseTls && (rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CONNECT_ERROR ||
                                  rc == CURLE_SSL_CACERT_BADFILE || rc == CURLE_SSL_CERTPROBLEM))
        why = QLatin1String(fmsg::UntrustedServer);
    Reset();
    prompt_.ShowMessage(MessageKind::Error, QLatin1String(fmsg::TestError) + why);
    return false;
}

bool TFtpClient::FtpDisconnect() {
    prompt_.ReportProgress(0, 100, QLatin1String(fmsg::Disconnecting));
    Reset();
    return !connected_;
}

bool TFtpClient::FtpUploadFile(const QString& localPath, const QString& remoteName) {
    struct Finally {
        Prompt& P;
        ~Finally() { P.ReportProgress(0, 100, QString()); }
    } finally{prompt_};
    if (!connected_ && !FtpConnect())
        throw EFTPNotConnected();
    QFile file(localPath);
    TTransferState state;
    state.File = &file;
    state.Ask = &prompt_;
    state.Progress.FileSize = QFileInfo(localPath).size();
    prompt_.ReportProgress(0, 100, QLatin1String(fmsg::Uploading));
    if (!file.open(QIODevice::ReadOnly)) {
        prompt_.ShowMessage(MessageKind::Error, QLatin1String(fmsg::SendError));
        return false;
    }
    Perform(FolderUrl() + QString::fromLatin1(QUrl::toPercentEncoding(remoteName)), false);
    CURL* c = Handle(curl_);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadPiece);
    curl_easy_setopt(c, CURLOPT_READDATA, &state);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(state.Progress.FileSize));
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Work);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &state);
    state.Clock.start();
    const CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_OK)
        return true;
    if (state.Cancelled) {
        // The partly written file goes; the connection ends with the cancel.
        Reset();
        RemoteDelete(remoteName);
        Reset();
        return false;
    }
    prompt_.ShowMessage(MessageKind::Error, QLatin1String(fmsg::SendError));
    return false;
}

qint64 TFtpClient::RemoteSize(const QString& remoteName) {
    Perform(FolderUrl() + QString::fromLatin1(QUrl::toPercentEncoding(remoteName)), true);
    CURL* c = Handle(curl_);
    const CURLcode rc = curl_easy_perform(c);
    curl_off_t size = -1;
    if (rc != CURLE_OK || curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size) != CURLE_OK)
        return -1;
    connected_ = true;
    return size;
}

namespace {
// Only plain names are sent as commands: nothing that could end the line.
bool CommandSafe(const QString& name) {
    return !name.isEmpty() && !name.contains(u'\r') && !name.contains(u'\n') && !name.contains(u'/');
}
} // namespace

bool TFtpClient::RemoteRename(const QString& from, const QString& to) {
    if (!CommandSafe(from) || !CommandSafe(to))
        return false;
    Perform(FolderUrl(), true);
    CURL* c = Handle(curl_);
    const QByteArray rnfr = "RNFR " + from.toUtf8();
    const QByteArray rnto = "RNTO " + to.toUtf8();
    curl_slist* list = curl_slist_append(nullptr, rnfr.constData());
    list = curl_slist_append(list, rnto.constData());
    curl_easy_setopt(c, CURLOPT_POSTQUOTE, list);
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_setopt(c, CURLOPT_POSTQUOTE, nullptr);
    curl_slist_free_all(list);
    return rc == CURLE_OK;
}

bool TFtpClient::RemoteDelete(const QString& remoteName) {
    if (!CommandSafe(remoteName))
        return false;
    Perform(FolderUrl(), true);
    CURL* c = Handle(curl_);
    const QByteArray dele = "DELE " + remoteName.toUtf8();
    curl_slist* list = curl_slist_append(nullptr, dele.constData());
    curl_easy_setopt(c, CURLOPT_POSTQUOTE, list);
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_setopt(c, CURLOPT_POSTQUOTE, nullptr);
    curl_slist_free_all(list);
    return rc == CURLE_OK;
}

bool TFtpClient::ListNames(QStringList& names) {
    names.clear();
    if (!connected_ && !FtpConnect())
        return false;
    Perform(FolderUrl(), false);
    CURL* c = Handle(curl_);
    TCollect collect;
    collect.Limit = 16 << 20;
    curl_easy_setopt(c, CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &collect);
    if (curl_easy_perform(c) != CURLE_OK) {
        prompt_.ShowMessage(MessageKind::Error, QLatin1String(fmsg::ReceiveError));
        return false;
    }
    for (QString line : QString::fromUtf8(collect.Bytes).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Some servers list names with the folder in front.
        const qsizetype slash = line.lastIndexOf(u'/');
        if (slash >= 0)
            line = line.mid(slash + 1);
        if (!line.isEmpty())
            names << line;
    }
    return true;
}

QByteArray TFtpClient::DownloadRange(const QString& remoteName, qint64 offset, qint64 length) {
    if (!connected_ && !FtpConnect())
        throw std::runtime_error(fmsg::NotConnected);
    if (length <= 0)
        return {};
    Perform(FolderUrl() + QString::fromLatin1(QUrl::toPercentEncoding(remoteName)), false);
    CURL* c = Handle(curl_);
    TCollect collect;
    collect.Limit = length;
    const QByteArray range = QByteArray::number(offset) + '-' + QByteArray::number(offset + length - 1);
    curl_easy_setopt(c, CURLOPT_RANGE, range.constData());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &collect);
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_setopt(c, CURLOPT_RANGE, nullptr);
    // A transfer stopped at the limit is complete.
    if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && collect.Bytes.size() == length))
        throw std::runtime_error(QStringLiteral("%1 could not be read from the server.").arg(remoteName).toStdString());
    return collect.Bytes;
}

bool TFtpClient::DownloadFile(const QString& remoteName, const QString& localPath) {
    struct Finally {
        Prompt& P;
        ~Finally() { P.ReportProgress(0, 100, QString()); }
    } finally{prompt_};
    if (!connected_ && !FtpConnect())
        return false;
    const qint64 size = RemoteSize(remoteName);
    QFile file(localPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        prompt_.ShowMessage(MessageKind::Error, QLatin1String(fmsg::ReceiveError));
        return false;
    }
    TTransferState state;
    state.File = &file;
    state.Ask = &prompt_;
    state.Progress.FileSize = std::max<qint64>(size, 0);
    prompt_.ReportProgress(0, 100, QLatin1String(fmsg::Downloading));
    Perform(FolderUrl() + QString::fromLatin1(QUrl::toPercentEncoding(remoteName)), false);
    CURL* c = Handle(curl_);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WritePiece);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, ReceiveWork);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &state);
    state.Clock.start();
    const CURLcode rc = curl_easy_perform(c);
    const bool flushed = file.flush();
    file.close();
    if (rc == CURLE_OK && flushed && (size < 0 || QFileInfo(localPath).size() == size))
        return true;
    QFile::remove(localPath);
    if (state.Cancelled) {
        Reset();
        return false;
    }
    prompt_.ShowMessage(MessageKind::Error, QLatin1String(fmsg::ReceiveError));
    return false;
}

bool TFtpClient::UploadBackup(const QStringList& files) {
    QStringList sent;
    auto abandon = [&] {
        for (const QString& name : sent)
            RemoteDelete(PartialName(name));
        return false;
    };
    try {
        for (const QString& path : files) {
            const QString name = QFileInfo(path).fileName();
            if (!CommandSafe(name))
                return abandon();
            sent << name;
            if (!FtpUploadFile(path, PartialName(name)))
                return abandon();
            if (RemoteSize(PartialName(name)) != QFileInfo(path).size()) {
                prompt_.ShowMessage(MessageKind::Error, QLatin1String(fmsg::SendError));
                return abandon();
            }
        }
    } catch (const EFTPNotConnected& e) {
        prompt_.ShowMessage(MessageKind::Error, QString::fromLatin1(e.what()));
        return abandon();
    }
    // Every file is on the server whole: rename them into place.
    for (const QString& name : sent) {
        if (!RemoteRename(PartialName(name), name)) {
            // A server that will not rename over a file: the old one goes first.
            RemoteDelete(name);
            if (!RemoteRename(PartialName(name), name)) {
                prompt_.ShowMessage(MessageKind::Error, QLatin1String(fmsg::SendError));
                return abandon();
            }
        }
    }
    return true;
}

bool TestFtpSettings(Prompt& prompt, const TFtpSettings& settings) {
    TFtpClient client(prompt, settings);
    if (!client.FtpConnect())
        return false;
    client.FtpDisconnect();
    prompt.ShowMessage(MessageKind::Information, QLatin1String(fmsg::SettingsCorrect));
    return true;
}

} // namespace skylore::backup
