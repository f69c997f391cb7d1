#include "SplitZip.h"

#include "ZipArchive.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <optional>

namespace skylore::backup {

namespace {

static_assert(std::endian::native == std::endian::little, "zip headers are little-endian");

constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint32_t kSplitSig = 0x08074b50;
constexpr std::uint32_t kDescriptorSig = 0x08074b50;
constexpr qint64 kEndSize = 22;

[[noreturn]] void Fail(const QString& text) {
    throw EZipError(text.toStdString());
}

template <class T> T Get(const QByteArray& b, qint64 at) {
    if (at < 0 || at + qint64(sizeof(T)) > b.size())
        Fail(QStringLiteral("The zip archive is damaged (a header runs past its end)."));
    T v;
    std::memcpy(&v, b.constData() + at, sizeof v);
    return v;
}

template <class T> void Set(QByteArray& b, qint64 at, T v) {
    std::memcpy(b.data() + at, &v, sizeof v);
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("Cannot read %1.").arg(path));
    return file.readAll();
}

// The end-of-central-directory record: its offset, or nothing.
std::optional<qint64> FindEnd(const QByteArray& b) {
    for (qint64 at = b.size() - kEndSize; at >= 0 && at >= b.size() - kEndSize - 65535; --at)
        if (Get<std::uint32_t>(b, at) == kEndSig && at + kEndSize + Get<std::uint16_t>(b, at + 20) == b.size())
            return at;
    return std::nullopt;
}

// Writes the set's parts to temporary files, never cutting a header.
class TPartWriter {
public:
    TPartWriter(QString zipPath, qint64 chunk) : zip_(std::move(zipPath)), chunk_(chunk) { Next(); }
    ~TPartWriter() {
        for (auto& f : files_)
            if (f->isOpen())
                f->cancelWriting();
    }
    // Bytes that may run over a part boundary (file data) or must stay whole.
    void Write(const char* data, qint64 n, bool whole) {
        if (whole && used_ + n > chunk_ && used_ > 0)
            Next();
        while (n > 0) {
            if (used_ == chunk_)
                Next();
            const qint64 room = chunk_ - used_;
            const qint64 now = whole ? n : std::min(n, room);
            if (files_.back()->write(data, now) != now)
                Fail(QStringLiteral("Cannot write a part of %1 (is the disk full?).").arg(zip_));
            used_ += now;
            data += now;
            n -= now;
        }
    }
    void Write(const QByteArray& bytes, bool whole) { Write(bytes.constData(), bytes.size(), whole); }
    // Starts a new part when the next `n` bytes would not fit whole.
    void Reserve(qint64 n) {
        if (used_ + n > chunk_ && used_ > 0)
            Next();
    }
    int Disk() const { return static_cast<int>(files_.size()) - 1; }
    qint64 Offset() const { return used_; }
    // Commits the parts under their names: the last becomes the archive.
    QStringList Commit() {
        QStringList names;
        for (size_t i = 0; i < files_.size(); ++i) {
            if (!files_[i]->commit()) {
                for (const QString& n : names)
                    QFile::remove(n);
                Fail(QStringLiteral("Cannot write a part of %1 (is the disk full?).").arg(zip_));
            }
            names << SplitPartName(zip_, static_cast<int>(i) + 1);
        }
        // The last part takes the archive's name, replacing the whole archive.
        if (::rename(QFile::encodeName(names.back()).constData(), QFile::encodeName(zip_).constData()) != 0) {
            for (const QString& n : names)
                QFile::remove(n);
            Fail(QStringLiteral("Cannot write a part of %1.").arg(zip_));
        }
        names.removeLast();
        names.prepend(zip_);
        return names;
    }

private:
    void Next() {
        const int number = static_cast<int>(files_.size()) + 1;
        // Every part is first written under a part name; the last is renamed
        // to the archive's name on commit (see Commit).
        files_.push_back(std::make_unique<QSaveFile>(SplitPartName(zip_, number)));
        if (!files_.back()->open(QIODevice::WriteOnly))
            Fail(QStringLiteral("Cannot create a part of %1.").arg(zip_));
        used_ = 0;
    }
    QString zip_;
    qint64 chunk_;
    qint64 used_ = 0;
    std::vector<std::unique_ptr<QSaveFile>> files_;
};

} // namespace

QString SplitPartName(const QString& zipPath, int number) {
    const QString stem = zipPath.left(zipPath.size() - 4);
    const QChar z = zipPath.size() >= 3 && zipPath.at(zipPath.size() - 3).isUpper() ? u'Z' : u'z';
    return stem + u'.' + z + QStringLiteral("%1").arg(number, 2, 10, QChar(u'0'));
}

QStringList ExistingSplitParts(const QString& zipPath) {
    QStringList parts;
    for (int n = 1;; ++n) {
        QString lower = zipPath.left(zipPath.size() - 4) + QStringLiteral(".z%1").arg(n, 2, 10, QChar(u'0'));
        QString upper = zipPath.left(zipPath.size() - 4) + QStringLiteral(".Z%1").arg(n, 2, 10, QChar(u'0'));
        if (QFileInfo(lower).isFile())
            parts << lower;
        else if (QFileInfo(upper).isFile())
            parts << upper;
        else
            break;
    }
    return parts;
}

bool IsSplitArchive(const QString& zipPath) {
    QFile file(zipPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    const qint64 tail = std::min<qint64>(size, kEndSize + 65535);
    file.seek(size - tail);
    const QByteArray b = file.read(tail);
    const auto end = FindEnd(b);
    return end && Get<std::uint16_t>(b, *end + 4) > 0;
}

QStringList SplitZipArchive(const QString& zipPath, qint64 chunkSize) {
    if (chunkSize < kMinimumChunkSize)
        Fail(QStringLiteral("A split backup needs parts of at least 64 Kb."));
    if (QFileInfo(zipPath).size() <= chunkSize)
        return {zipPath};
    const QByteArray in = ReadAll(zipPath);
    const auto endAt = FindEnd(in);
    if (!endAt)
        Fail(QStringLiteral("%1 is not a zip archive.").arg(zipPath));
    const qint64 end = *endAt;
    const int count = Get<std::uint16_t>(in, end + 10);
    const qint64 cdSize = Get<std::uint32_t>(in, end + 12);
    const qint64 cdAt = Get<std::uint32_t>(in, end + 16);
    if (count == 0xffff || cdAt == 0xffffffff || cdAt + cdSize > end)
        Fail(QStringLiteral("%1 cannot be split (its layout is not supported).").arg(zipPath));

    TPartWriter out(zipPath, chunkSize);
    const std::uint32_t splitSig = kSplitSig;
    out.Write(reinterpret_cast<const char*>(&splitSig), 4, true);
    std::vector<QByteArray> central;
    qint64 at = cdAt;
    for (int i = 0; i < count; ++i) {
        if (Get<std::uint32_t>(in, at) != kCentralSig)
            Fail(QStringLiteral("%1 is damaged (central directory).").arg(zipPath));
        const qint64 length = 46 + Get<std::uint16_t>(in, at + 28) + Get<std::uint16_t>(in, at + 30) +
                              Get<std::uint16_t>(in, at + 32);
        central.push_back(in.mid(at, length));
        at += length;
    }
    // Local records in the order they lie in the file.
    for (QByteArray& record : central) {
        const qint64 local = Get<std::uint32_t>(record, 42);
        const std::uint16_t flags = Get<std::uint16_t>(record, 8);
        const qint64 packed = Get<std::uint32_t>(record, 20);
        if (Get<std::uint32_t>(in, local) != kLocalSig || packed == 0xffffffff)
            Fail(QStringLiteral("%1 cannot be split (its layout is not supported).").arg(zipPath));
        const qint64 header = 30 + Get<std::uint16_t>(in, local + 26) + Get<std::uint16_t>(in, local + 28);
        if (local + header + packed > cdAt)
            Fail(QStringLiteral("%1 is damaged (an entry runs past its end).").arg(zipPath));
        out.Reserve(header);
        Set<std::uint16_t>(record, 34, static_cast<std::uint16_t>(out.Disk()));
        Set<std::uint32_t>(record, 42, static_cast<std::uint32_t>(out.Offset()));
        out.Write(in.constData() + local, header, true);
        out.Write(in.constData() + local + header, packed, false);
        if (flags & 0x0008) {
            qint64 d = local + header + packed;
            const qint64 length = Get<std::uint32_t>(in, d) == kDescriptorSig ? 16 : 12;
            out.Write(in.constData() + d, length, true);
        }
    }
    int cdDisk = -1;
    qint64 cdOffset = 0;
    std::vector<int> recordDisks;
    for (const QByteArray& record : central) {
        out.Reserve(record.size());
        if (cdDisk < 0) {
            cdDisk = out.Disk();
            cdOffset = out.Offset();
        }
        recordDisks.push_back(out.Disk());
        out.Write(record, true);
    }
    QByteArray eocd = in.mid(end);
    out.Reserve(eocd.size());
    const int endDisk = out.Disk();
    const auto onDisk = std::count(recordDisks.begin(), recordDisks.end(), endDisk);
    Set<std::uint16_t>(eocd, 4, static_cast<std::uint16_t>(endDisk));
    Set<std::uint16_t>(eocd, 6, static_cast<std::uint16_t>(cdDisk));
    Set<std::uint16_t>(eocd, 8, static_cast<std::uint16_t>(onDisk));
    Set<std::uint32_t>(eocd, 16, static_cast<std::uint32_t>(cdOffset));
    out.Write(eocd, true);
    return out.Commit();
}

void JoinSplitArchive(const QString& zipPath, const QString& joinedPath) {
    const QByteArray last = ReadAll(zipPath);
    const auto endAt = FindEnd(last);
    if (!endAt)
        Fail(QStringLiteral("%1 is not a zip archive.").arg(zipPath));
    const int endDisk = Get<std::uint16_t>(last, *endAt + 4);
    const int cdDisk = Get<std::uint16_t>(last, *endAt + 6);
    const int count = Get<std::uint16_t>(last, *endAt + 10);
    const qint64 cdSize = Get<std::uint32_t>(last, *endAt + 12);
    const qint64 cdOffset = Get<std::uint32_t>(last, *endAt + 16);
    const QStringList parts = ExistingSplitParts(zipPath);
    if (parts.size() < endDisk)
        Fail(QStringLiteral("The part %1 of this split backup is missing: put every part of the backup in one folder.")
                 .arg(QFileInfo(SplitPartName(zipPath, static_cast<int>(parts.size()) + 1)).fileName()));
    if (cdDisk > endDisk)
        Fail(QStringLiteral("%1 is damaged (central directory).").arg(zipPath));

    QSaveFile out(joinedPath);
    if (!out.open(QIODevice::WriteOnly))
        Fail(QStringLiteral("Cannot create %1.").arg(joinedPath));
    std::vector<qint64> base; // where each part starts in the joined archive
    qint64 written = 0;
    for (int disk = 0; disk <= endDisk; ++disk) {
        QByteArray bytes = disk == endDisk ? last : ReadAll(parts[disk]);
        if (disk == 0) {
            if (Get<std::uint32_t>(bytes, 0) != kSplitSig)
                Fail(QStringLiteral("%1 is damaged (no split signature).").arg(parts.value(0)));
            bytes.remove(0, 4);
            base.push_back(-4);
        } else {
            base.push_back(written);
        }
        if (disk == endDisk)
            bytes.truncate(*endAt - (disk == 0 ? 4 : 0)); // the end record is written anew
        if (out.write(bytes) != bytes.size())
            Fail(QStringLiteral("Cannot write %1 (is the disk full?).").arg(joinedPath));
        written += bytes.size();
    }
    out.commit();
    // Rewrite the central directory in the joined file.
    QFile file(joinedPath);
    if (!file.open(QIODevice::ReadWrite))
        Fail(QStringLiteral("Cannot write %1.").arg(joinedPath));
    const qint64 cdAt = base[static_cast<size_t>(cdDisk)] + cdOffset;
    if (cdAt < 0 || cdAt + cdSize != written) {
        file.close();
        QFile::remove(joinedPath);
        Fail(QStringLiteral("%1 is damaged (central directory).").arg(zipPath));
    }
    file.seek(cdAt);
    QByteArray cd = file.read(cdSize);
    qint64 at = 0;
    for (int i = 0; i < count; ++i) {
        if (Get<std::uint32_t>(cd, at) != kCentralSig) {
            file.close();
            QFile::remove(joinedPath);
            Fail(QStringLiteral("%1 is damaged (central directory).").arg(zipPath));
        }
        const int disk = Get<std::uint16_t>(cd, at + 34);
        if (disk > endDisk) {
            file.close();
            QFile::remove(joinedPath);
            Fail(QStringLiteral("%1 is damaged (central directory).").arg(zipPath));
        }
        const qint64 local = base[static_cast<size_t>(disk)] + Get<std::uint32_t>(cd, at + 42);
        Set<std::uint16_t>(cd, at + 34, 0);
        Set<std::uint32_t>(cd, at + 42, static_cast<std::uint32_t>(local));
        at += 46 + Get<std::uint16_t>(cd, at + 28) + Get<std::uint16_t>(cd, at + 30) + Get<std::uint16_t>(cd, at + 32);
    }
    QByteArray eocd = last.mid(*endAt);
    Set<std::uint16_t>(eocd, 4, 0);
    Set<std::uint16_t>(eocd, 6, 0);
    Set<std::uint16_t>(eocd, 8, static_cast<std::uint16_t>(count));
    Set<std::uint32_t>(eocd, 16, static_cast<std::uint32_t>(cdAt));
    file.seek(cdAt);
    if (file.write(cd) != cd.size() || file.write(eocd) != eocd.size() || !file.flush()) {
        file.close();
        QFile::remove(joinedPath);
        Fail(QStringLiteral("Cannot write %1 (is the disk full?).").arg(joinedPath));
    }
}

} // namespace skylore::backup
