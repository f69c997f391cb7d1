#include "UpdateCheck.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

#include <curl/curl.h>

#include <mutex>

#include <unistd.h>

#ifndef SKYLORE_VERSION
#define SKYLORE_VERSION "0.0.0.0"
#endif

namespace skylore::update {

const char* const kDefaultUpdateListUrl = "https://updates.skylore.app/skylore-version.txt";

namespace {

constexpr qint64 kMaxListBytes = 64 * 1024;
constexpr long kListTimeoutSeconds = 10;

std::optional<QList<int>> VersionParts(const QString& text) {
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    QList<int> out;
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    for (const QString& p : parts) {
        if (!digits.match(p).hasMatch())
            return std::nullopt;
        const int v = p.toInt();
        if (v > 65535)
            return std::nullopt;
        out.append(v);
    }
    return out;
}

bool PlainFileName(const QString& name) {
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

void InitCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TTransfer {
    std::function<bool(const char*, size_t)> Sink; // false stops the transfer
    std::function<bool()> KeepGoing;               // false cancels
    bool Cancelled = false;
    bool SinkRefused = false;
};

size_t WriteToSink(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<TTransfer*>(user);
    const size_t n = size * count;
    if (!t->Sink(data, n)) {
        t->SinkRefused = true;
        return 0;
    }
    return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<TTransfer*>(user);
    if (t->KeepGoing && !t->KeepGoing()) {
        t->Cancelled = true;
        return 1;
    }
    return 0;
}

// One GET over http or https. Answers an empty text on success, else why.
QString Get(const QString& url, const char* protocols, TTransfer& transfer, long totalTimeout, long stallSeconds) {
    InitCurl();
    CURL* c = curl_easy_init();
    if (!c)
        return QStringLiteral("the transfer could not be started");
    char error[CURL_ERROR_SIZE] = {};
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, address.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Skylore/" SKYLORE_VERSION);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
    if (totalTimeout > 0)
        curl_easy_setopt(c, CURLOPT_TIMEOUT, totalTimeout);
    if (stallSeconds > 0) {
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    }
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteToSink);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_cleanup(c);
    if (rc == CURLE_OK)
        return {};
    if (transfer.Cancelled)
        return QStringLiteral("cancelled");
    if (transfer.SinkRefused)
        return QStringLiteral("more data than expected");
    const QString why = QString::fromUtf8(error[0] ? error : curl_easy_strerror(rc));
    return why.isEmpty() ? QStringLiteral("the transfer failed") : why;
}

QString SchemeOf(const QString& url) {
    return QUrl(url).scheme().toLower();
}

} // namespace

QString ProgramVersion() {
    QStringList parts = QString::fromLatin1(SKYLORE_VERSION).split(QLatin1Char('.'), Qt::SkipEmptyParts);
    while (parts.size() < 4)
        parts.append(QStringLiteral("0"));
    for (QString& p : parts)
        p = QString::number(p.toInt());
    return parts.mid(0, 4).join(QLatin1Char('.'));
}

std::optional<int> CompareVersions(const QString& local, const QString& remote) {
    const auto l = VersionParts(local), r = VersionParts(remote);
    if (!l || !r)
        return std::nullopt;
    for (int i = 0; i < 4; ++i) {
        if ((*r)[i] > (*l)[i])
            return 1;
        if ((*r)[i] < (*l)[i])
            return 0;
    }
    return 2;
}

std::optional<TVersionList> ParseVersionList(const QByteArray& bytes) {
    // Lines end with a line feed; a carriage return before it is dropped; a
    // last line without its line feed reads as empty.
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (true) {
        const qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            break;
        QByteArray line = bytes.mid(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        lines.append(line);
        start = end + 1;
    }
    while (lines.size() < 8)
        lines.append(QByteArray());
    const auto text = [&](int n) { return QString::fromUtf8(lines[n - 1]); };
    bool ok = false;

    TVersionList list;
    list.Version = text(1).trimmed();
    if (!VersionParts(list.Version))
        return std::nullopt;
    const QString date = text(2);
    if (date.size() < 10)
        return std::nullopt;
    bool dOk = false, mOk = false, yOk = false;
    const int day = date.mid(0, 2).toInt(&dOk), month = date.mid(3, 2).toInt(&mOk), year = date.mid(6, 4).toInt(&yOk);
    list.Released = QDate(year, month, day);
    if (!dOk || !mOk || !yOk || !list.Released.isValid())
        return std::nullopt;
    list.Size = text(3).trimmed().toLongLong(&ok);
    if (!ok || list.Size < 0)
        return std::nullopt;
    list.FileName = text(4);
    if (!PlainFileName(list.FileName))
        return std::nullopt;
    list.Folder = text(5).trimmed();
    if (list.Folder.isEmpty())
        return std::nullopt;
    if (!list.Folder.endsWith(QLatin1Char('/')))
        list.Folder += QLatin1Char('/');
    text(6).trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    const QString sha = text(8).trimmed();
    if (!sha.isEmpty()) {
        static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
        if (!hex.match(sha).hasMatch())
            return std::nullopt;
        list.Sha256 = sha.toLower();
    }
    return list;
}

TListAddress ListAddress(const QString& given) {
    const QString url = given.trimmed();
    if (url.isEmpty())
        return {QString::fromLatin1(kDefaultUpdateListUrl), false};
    return {url, true};
}

bool ListUrlAllowed(const QString& url, bool givenByUser) {
    const QUrl u(url);
    if (!u.isValid() || u.host().isEmpty())
        return false;
    const QString scheme = u.scheme().toLower();
    return scheme == QStringLiteral("https") || (givenByUser && scheme == QStringLiteral("http"));
}

QString InstallerUrl(const TVersionList& list, const QString& listUrl) {
    const QString url = list.Folder + QString::fromUtf8(QUrl::toPercentEncoding(list.FileName));
    const QUrl u(url);
    if (!u.isValid() || u.host().isEmpty())
        return {};
    const QString scheme = u.scheme().toLower();
    if (scheme == QStringLiteral("https"))
        return url;
    if (scheme == QStringLiteral("http") && SchemeOf(listUrl) == QStringLiteral("http"))
        return url;
    return {};
}

TCheckResult CheckForNewVersion(const QString& listUrl, bool givenByUser, const QString& installed) {
    TCheckResult result;
    if (!ListUrlAllowed(listUrl, givenByUser)) {
        result.Error = QStringLiteral("the address of the version list is not allowed: %1").arg(listUrl);
        return result;
    }
    QByteArray bytes;
    TTransfer transfer;
    transfer.Sink = [&](const char* data, size_t n) {
        if (bytes.size() + static_cast<qsizetype>(n) > kMaxListBytes)
            return false;
        bytes.append(data, static_cast<qsizetype>(n));
        return true;
    };
    const char* protocols = givenByUser ? "http,https" : "https";
    const QString error = Get(listUrl, protocols, transfer, kListTimeoutSeconds, 0);
    if (!error.isEmpty()) {
        result.Error = error;
        return result;
    }
    result.List = ParseVersionList(bytes);
    if (!result.List) {
        result.Error = QStringLiteral("the version list cannot be read");
        return result;
    }
    const std::optional<int> compared = CompareVersions(installed, result.List->Version);
    if (!compared) {
        result.Error = QStringLiteral("the installed version %1 is not four numbers").arg(installed);
        return result;
    }
    result.Answer = static_cast<TCheckAnswer>(*compared);
    return result;
}

TDownloadResult DownloadInstaller(const TVersionList& list, const QString& listUrl, const QString& folder,
                                  const TDownloadOptions& options) {
    TDownloadResult result;
    if (list.Sha256.isEmpty()) {
        result.Error = QStringLiteral("the version list gives no checksum for the installer");
        return result;
    }
    const QString url = InstallerUrl(list, listUrl);
    if (url.isEmpty()) {
        result.Error = QStringLiteral("the installer's address is not allowed: %1%2").arg(list.Folder, list.FileName);
        return result;
    }
    if (!QFileInfo(folder).isDir()) {
        result.Error = QStringLiteral("the folder %1 does not exist").arg(folder);
        return result;
    }
    QTemporaryFile part(QDir(folder).filePath(QStringLiteral(".%1.part-XXXXXX").arg(list.FileName)));
    if (!part.open()) {
        result.Error = QStringLiteral("cannot write in %1: %2").arg(folder, part.errorString());
        return result;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 received = 0;
    bool writeFailed = false;
    TTransfer transfer;
    transfer.Sink = [&](const char* data, size_t n) {
        if (received + static_cast<qint64>(n) > list.Size)
            return false; // past the stated size
        if (part.write(data, static_cast<qint64>(n)) != static_cast<qint64>(n)) {
            writeFailed = true;
            return false;
        }
        hash.addData(QByteArrayView(data, static_cast<qsizetype>(n)));
        received += static_cast<qint64>(n);
        return true;
    };
    transfer.KeepGoing = [&] { return !options.Progress || options.Progress(received, list.Size); };
    const char* protocols = SchemeOf(url) == QStringLiteral("http") ? "http" : "https";
    const QString error = Get(url, protocols, transfer, 0, options.StallSeconds);
    if (transfer.Cancelled) {
        result.Cancelled = true;
        return result; // the temporary file goes with `part`
    }
    if (writeFailed) {
        result.Error = QStringLiteral("cannot write in %1: %2").arg(folder, part.errorString());
        return result;
    }
    if (!error.isEmpty()) {
        result.Error = error;
        return result;
    }
    if (received != list.Size) {
        result.Error = QStringLiteral("received %1 bytes, the list states %2").arg(received).arg(list.Size);
        return result;
    }
    if (QString::fromLatin1(hash.result().toHex()) != list.Sha256) {
        result.Error = QStringLiteral("the installer's checksum does not match the list");
        return result;
    }
    // A file that may not be on disk whole is not kept.
    if (!part.flush() || ::fsync(part.handle()) != 0) {
        result.Error = QStringLiteral("cannot write in %1: %2").arg(folder, part.errorString());
        return result;
    }
    const QString target = QDir(folder).filePath(list.FileName);
    QFile::remove(target);
    if (!part.rename(target)) {
        result.Error = QStringLiteral("cannot store %1: %2").arg(target, part.errorString());
        return result;
    }
    part.setAutoRemove(false);
    result.Ok = true;
    result.Path = QFileInfo(target).absoluteFilePath();
    return result;
}

QString DownloadFolder() {
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && QFileInfo(downloads).isDir())
        return downloads;
    return QDir::homePath();
}

} // namespace skylore::update
