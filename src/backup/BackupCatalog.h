// CATALOG.DAT: the 1310-byte description of what a backup archive holds.
// Texts are length-prefixed Windows-1252 fields of 256 bytes; numbers are
// little-endian; date-times count days since 30 December 1899.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>

namespace skylore::backup {

inline constexpr int kCatalogSize = 1310;
inline constexpr const char* kCatalogFileName = "CATALOG.DAT";
inline constexpr const char* kCatalogMagic = "BRANTWICK BACKUP CATALOG";

// A catalog that cannot be written (a file name without a Windows-1252 form
// or longer than 255 bytes) or a catalog file that is damaged.
class ECatalogError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TBackupCatalog {
    double BackupDateTime = 0;
    bool FlightsIncluded = false;
    bool LocationsIncluded = false;
    QString FlightsFileName;
    QString LocationsFileName;
    QString FlightsFolder;
    QString LocationsFolder;
    double LatestFlight = 0;
    std::int32_t FlightCount = 0;
    std::int32_t LocationCount = 0;

    bool operator==(const TBackupCatalog&) const = default;
};

// The catalog's bytes. Throws ECatalogError when a file name cannot be
// stored; folders that do not fit are cut to 255 bytes.
QByteArray CatalogBytes(const TBackupCatalog& catalog);

// Writes the catalog file atomically; throws ECatalogError (as above) or
// std::runtime_error when the file cannot be written.
void WriteCatalog(const QString& path, const TBackupCatalog& catalog);

enum class TCatalogRead {
    Ok,
    // Another magic or version: the catalog counts as holding nothing.
    NotACatalog,
    // Too short, or a text field whose length runs past its 256 bytes.
    Damaged,
};

// Reads a catalog. With NotACatalog or Damaged the catalog is left empty.
// The two folders are passed through ExpandPathMacros.
TCatalogRead ReadCatalog(const QByteArray& bytes, TBackupCatalog& catalog);

// True when the name can be a catalog file name: a plain file name (no
// folder part, no "..", no drive), storable in Windows-1252 in 255 bytes.
bool IsPlainFileName(const QString& name);

} // namespace skylore::backup
