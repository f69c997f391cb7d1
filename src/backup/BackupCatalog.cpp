#include "BackupCatalog.h"

#include "PathHelpers.h"
#include "Windows1252.h"

#include <QSaveFile>

#include <bit>
#include <cstring>

namespace skylore::backup {

namespace {

constexpr int kTextField = 256;

void PutText(QByteArray& out, int offset, const std::string& bytes) {
    const auto length = static_cast<int>(std::min<size_t>(bytes.size(), 255));
    out[offset] = static_cast<char>(length);
    std::memcpy(out.data() + offset + 1, bytes.data(), static_cast<size_t>(length));
}

std::string EncodeName(const QString& name, const char* what) {
    const auto bytes = EncodeWindows1252(name);
    if (!bytes)
        throw ECatalogError(QStringLiteral("The %1 name \"%2\" holds characters a backup catalog cannot store; rename the file first.")
                                .arg(QString::fromLatin1(what), name).toStdString());
    if (bytes->size() > 255)
        throw ECatalogError(QStringLiteral("The %1 name \"%2\" is longer than the 255 bytes a backup catalog can store; rename the file first.")
                                .arg(QString::fromLatin1(what), name).toStdString());
    return *bytes;
}

// A folder is only a suggestion for the restore: characters without a
// Windows-1252 form become "_" and a long folder is cut.
std::string EncodeFolder(const QString& folder) {
    QString text;
    for (const QChar c : folder)
        text += EncodeWindows1252(QString(c)) ? c : QChar(u'_');
    std::string bytes = EncodeWindows1252(text).value_or(std::string());
    if (bytes.size() > 255)
        bytes.resize(255);
    return bytes;
}

template <class T> void Put(QByteArray& out, int offset, T value) {
    std::memcpy(out.data() + offset, &value, sizeof value); // little-endian hosts only
}

template <class T> T Get(const QByteArray& in, int offset) {
    T value;
    std::memcpy(&value, in.constData() + offset, sizeof value);
    return value;
}

bool GetText(const QByteArray& in, int offset, QString& text) {
    const int length = static_cast<unsigned char>(in[offset]);
    if (length >= kTextField)
        return false;
    text = DecodeWindows1252(std::string_view(in.constData() + offset + 1, static_cast<size_t>(length)));
    return true;
}

} // namespace

static_assert(std::endian::native == std::endian::little, "the catalog is little-endian");

QByteArray CatalogBytes(const TBackupCatalog& c) {
    const std::string flights = EncodeName(c.FlightsFileName, "flight log file");
    const std::string locations = EncodeName(c.LocationsFileName, "airport file");
    QByteArray out(kCatalogSize, '\0');
    PutText(out, 0, kCatalogMagic);
    Put<std::int32_t>(out, 256, 1);
    Put<double>(out, 260, c.BackupDateTime);
    out[268] = c.FlightsIncluded ? 1 : 0;
    out[269] = c.LocationsIncluded ? 1 : 0;
    PutText(out, 270, flights);
    PutText(out, 526, locations);
    PutText(out, 782, EncodeFolder(c.FlightsFolder));
    PutText(out, 1038, EncodeFolder(c.LocationsFolder));
    Put<double>(out, 1294, c.LatestFlight);
    Put<std::int32_t>(out, 1302, c.FlightCount);
    Put<std::int32_t>(out, 1306, c.LocationCount);
    return out;
}

void WriteCatalog(const QString& path, const TBackupCatalog& catalog) {
    const QByteArray bytes = CatalogBytes(catalog);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()).toStdString());
}

TCatalogRead ReadCatalog(const QByteArray& in, TBackupCatalog& catalog) {
    catalog = TBackupCatalog();
    if (in.size() < 260)
        return TCatalogRead::Damaged;
    QString magic;
    if (!GetText(in, 0, magic) || magic != QLatin1String(kCatalogMagic) || Get<std::int32_t>(in, 256) != 1)
        return TCatalogRead::NotACatalog;
    if (in.size() < kCatalogSize)
        return TCatalogRead::Damaged;
    TBackupCatalog c;
    c.BackupDateTime = Get<double>(in, 260);
    c.FlightsIncluded = in[268] != 0;
    c.LocationsIncluded = in[269] != 0;
    if (!GetText(in, 270, c.FlightsFileName) || !GetText(in, 526, c.LocationsFileName) ||
        !GetText(in, 782, c.FlightsFolder) || !GetText(in, 1038, c.LocationsFolder))
        return TCatalogRead::Damaged;
    c.FlightsFolder = ExpandPathMacros(c.FlightsFolder);
    c.LocationsFolder = ExpandPathMacros(c.LocationsFolder);
    c.LatestFlight = Get<double>(in, 1294);
    c.FlightCount = Get<std::int32_t>(in, 1302);
    c.LocationCount = Get<std::int32_t>(in, 1306);
    catalog = c;
    return TCatalogRead::Ok;
}

bool IsPlainFileName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(u'/') ||
        name.contains(u'\\') || name.contains(u':') || name.contains(QChar(0)))
        return false;
    const auto bytes = EncodeWindows1252(name);
    return bytes && bytes->size() <= 255;
}

} // namespace skylore::backup
