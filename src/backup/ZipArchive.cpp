#include "ZipArchive.h"

#include <QFile>
#include <QFileInfo>

#include <zip.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

namespace skylore::backup {

namespace {

constexpr qint64 kPiece = 1 << 16;

QString ZipErrorText(zip_error_t* error) {
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

struct TProgressState {
    const TZipProgress* Progress;
    bool Cancelled = false;
};

void OnProgress(zip_t*, double share, void* data) {
    auto* state = static_cast<TProgressState*>(data);
    if (*state->Progress && (*state->Progress)(share))
        state->Cancelled = true;
}

int OnCancel(zip_t*, void* data) {
    return static_cast<TProgressState*>(data)->Cancelled ? 1 : 0;
}

} // namespace

bool IsSafeEntryName(const QString& name) {
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.contains(u':') ||
        name.contains(QChar(0)) || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return true;
}

void WriteZip(const QString& archivePath, const std::vector<QString>& files, bool compress,
              const TZipProgress& progress) {
    QFile::remove(archivePath);
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!zip) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString text = ZipErrorText(&error);
        zip_error_fini(&error);
        throw EZipError(QStringLiteral("Cannot create the archive %1: %2").arg(archivePath, text).toStdString());
    }
    TProgressState state{&progress};
    auto fail = [&](const QString& text) {
        zip_discard(zip);
        QFile::remove(archivePath);
        throw EZipError(text.toStdString());
    };
    for (const QString& file : files) {
        const QString name = QFileInfo(file).fileName();
        zip_source_t* source = zip_source_file(zip, QFile::encodeName(file).constData(), 0, -1);
        if (!source)
            fail(QStringLiteral("Cannot read %1: %2").arg(file, QString::fromLocal8Bit(zip_strerror(zip))));
        const zip_int64_t index = zip_file_add(zip, name.toUtf8().constData(), source,
                                               ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            fail(QStringLiteral("Cannot add %1: %2").arg(file, QString::fromLocal8Bit(zip_strerror(zip))));
        }
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                 compress ? 9 : 0);
    }
    zip_register_progress_callback_with_state(zip, 0.01, OnProgress, nullptr, &state);
    zip_register_cancel_callback_with_state(zip, OnCancel, nullptr, &state);
    if (zip_close(zip) != 0) {
        const bool cancelled = state.Cancelled;
        const QString text = QString::fromLocal8Bit(zip_strerror(zip));
        zip_discard(zip);
        QFile::remove(archivePath);
        if (cancelled)
            throw EZipCancelled();
        throw EZipError(QStringLiteral("Cannot write the archive %1: %2").arg(archivePath, text).toStdString());
    }
}

TZipReader::TZipReader(const QString& archivePath) : path_(archivePath) {
    int code = 0;
    zip_ = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!zip_) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString text = ZipErrorText(&error);
        zip_error_fini(&error);
        throw EZipError(QStringLiteral("%1 is not a readable zip archive (%2).").arg(archivePath, text).toStdString());
    }
    const zip_int64_t count = zip_get_num_entries(zip_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip_, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
            zip_discard(zip_);
            throw EZipError(QStringLiteral("%1 holds an unreadable entry.").arg(archivePath).toStdString());
        }
        entries_.push_back({QString::fromUtf8(st.name), st.size, st.crc});
    }
}

TZipReader::~TZipReader() {
    if (zip_)
        zip_discard(zip_);
}

int TZipReader::Find(const QString& name) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].Name == name)
            return static_cast<int>(i);
    return -1;
}

template <class Sink> void TZipReader::Stream(int index, Sink sink, const TZipProgress& progress) {
    const TEntry& entry = entries_.at(static_cast<size_t>(index));
    zip_file_t* file = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
    auto damaged = [&](const QString& why) {
        return EZipError(QStringLiteral("The entry %1 of %2 is damaged (%3).").arg(entry.Name, path_, why).toStdString());
    };
    if (!file)
        throw damaged(QString::fromLocal8Bit(zip_strerror(zip_)));
    std::vector<char> buffer(static_cast<size_t>(kPiece));
    std::uint64_t total = 0;
    uLong crc = crc32(0, nullptr, 0);
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
        if (n < 0) {
            const QString why = QString::fromLocal8Bit(zip_file_strerror(file));
            zip_fclose(file);
            throw damaged(why);
        }
        if (n == 0)
            break;
        total += static_cast<std::uint64_t>(n);
        if (total > entry.Size) {
            zip_fclose(file);
            throw damaged(QStringLiteral("longer than its stated size"));
        }
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(n));
        sink(buffer.data(), n);
        if (progress && entry.Size && progress(double(total) / double(entry.Size))) {
            zip_fclose(file);
            throw EZipCancelled();
        }
    }
    zip_fclose(file);
    if (total != entry.Size || crc != entry.Crc)
        throw damaged(QStringLiteral("checksum error"));
}

QByteArray TZipReader::ReadEntry(int index, std::uint64_t limit) {
    if (entries_.at(static_cast<size_t>(index)).Size > limit)
        throw EZipError(QStringLiteral("The entry %1 of %2 is larger than expected.")
                            .arg(entries_[static_cast<size_t>(index)].Name, path_).toStdString());
    QByteArray bytes;
    Stream(index, [&](const char* data, zip_int64_t n) { bytes.append(data, static_cast<qsizetype>(n)); }, {});
    return bytes;
}

void TZipReader::ExtractEntry(int index, const QString& target, const TZipProgress& progress) {
    const QByteArray local = QFile::encodeName(target);
    const int fd = ::open(local.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw EZipError(QStringLiteral("Cannot create %1.").arg(target).toStdString());
    try {
        Stream(index,
               [&](const char* data, zip_int64_t n) {
                   while (n > 0) {
                       const ssize_t w = ::write(fd, data, static_cast<size_t>(n));
                       if (w <= 0)
                           throw EZipError(QStringLiteral("Cannot write %1 (is the disk full?).").arg(target).toStdString());
                       data += w;
                       n -= w;
                   }
               },
               progress);
        if (::fsync(fd) != 0)
            throw EZipError(QStringLiteral("Cannot write %1 (is the disk full?).").arg(target).toStdString());
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0)
        throw EZipError(QStringLiteral("Cannot write %1.").arg(target).toStdString());
}

void TZipReader::VerifyAll(const TZipProgress& progress) {
    for (size_t i = 0; i < entries_.size(); ++i)
        Stream(static_cast<int>(i), [](const char*, zip_int64_t) {}, progress);
}

bool FileChecksum(const QString& path, std::uint32_t& crc, qint64& size) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    uLong c = crc32(0, nullptr, 0);
    size = 0;
    QByteArray buffer(static_cast<qsizetype>(kPiece), Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0)
            return false;
        if (n == 0)
            break;
        c = crc32(c, reinterpret_cast<const Bytef*>(buffer.constData()), static_cast<uInt>(n));
        size += n;
    }
    crc = static_cast<std::uint32_t>(c);
    return true;
}

} // namespace skylore::backup
