// The names of the copies kept beside a file before an operation that
// rewrites it (delete-all, repair).
#pragma once

#include <QDateTime>
#include <QString>

namespace skylore {

// NAME.before-TAG-YYYYMMDD-HHMMSS.EXT beside `path` (EXT "udb" when the file
// has none), with -2, -3 ... before the extension when taken.
QString BeforeCopyPath(const QString& path, const QString& tag, const QDateTime& when);

} // namespace skylore
