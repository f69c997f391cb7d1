#include "SafetyCopy.h"

#include <QDir>
#include <QFileInfo>

namespace skylore {

QString BeforeCopyPath(const QString& path, const QString& tag, const QDateTime& when) {
    const QFileInfo file(path);
    const QString stem = file.completeBaseName() + QStringLiteral(".before-") + tag + QLatin1Char('-') +
                         when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString suffix = file.suffix().isEmpty() ? QStringLiteral("udb") : file.suffix();
    QString copy = file.dir().filePath(stem + QLatin1Char('.') + suffix);
    for (int n = 2; QFileInfo::exists(copy); ++n)
        copy = file.dir().filePath(QStringLiteral("%1-%2.%3").arg(stem).arg(n).arg(suffix));
    return copy;
}

} // namespace skylore
