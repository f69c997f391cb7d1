// Reading a backup's catalog from the end of its archive alone: the end of
// central directory names where the directory lies, the directory where
// CATALOG.DAT lies, and only those bytes are read. Used where the archive is
// far away (an FTP server) or where many archives are listed.
#pragma once

#include "BackupCatalog.h"

#include <QByteArray>

#include <functional>

namespace skylore::backup {

struct TArchiveSummary {
    TCatalogRead Read = TCatalogRead::NotACatalog;
    TBackupCatalog Catalog;
    // Entries in the archive, and the number of the last part (0: not split).
    int Files = 0;
    int LastDisk = 0;
};

// Bytes of one part of the archive: `disk` counts from 0 (NAME.z01) to the
// last part, which is the .zip itself; fewer bytes than asked only at its end.
using TReadPart = std::function<QByteArray(int disk, qint64 offset, qint64 length)>;
using TPartSize = std::function<qint64(int disk)>;

// Reads the catalog of the archive whose last part (the .zip) is
// `lastSize` bytes long. Throws EZipError when the file is no zip archive,
// has no CATALOG.DAT or a damaged one; a catalog of another program is
// answered as NotACatalog.
TArchiveSummary ReadArchiveCatalog(qint64 lastSize, const TReadPart& read, const TPartSize& sizeOf);

} // namespace skylore::backup
