#include "PathHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

#include <algorithm>

namespace skylore {

namespace {

const QChar kSeparator = QDir::separator();

QString WithTrailingSeparator(QString folder) {
    folder = QDir::toNativeSeparators(folder);
    if (!folder.endsWith(kSeparator))
        folder.append(kSeparator);
    return folder;
}

bool IsSeparator(QChar c) {
    return c == QLatin1Char('\\') || c == kSeparator;
}

} // namespace

QString MyDocumentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        throw EPathError("Could not determine My Documents path");
    return WithTrailingSeparator(documents);
}

QString ProgramFolder() {
    QString folder;
    if (QCoreApplication::instance() != nullptr)
        folder = QCoreApplication::applicationDirPath();
    else // before the application object exists (tools, tests): ask the system
        folder =
            QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    if (folder.isEmpty())
        folder = QDir::currentPath();
    return WithTrailingSeparator(folder);
}

QString TempFolder() {
    return WithTrailingSeparator(QDir::tempPath());
}

QString StripTrailingBackslash(const QString& path) {
    if (path.isEmpty() || !IsSeparator(path.back()))
        return path;
    if (path.size() == 1 && path.front() == kSeparator)
        return path; // the root folder stays the root folder
    return path.left(path.size() - 1);
}

QString ExpandPathMacros(const QString& path) {
    static const QString kMyDocuments = QStringLiteral("[MYDOCUMENTS]");
    static const QString kProgDir = QStringLiteral("[PROGDIR]");
    qsizetype at = path.indexOf(kMyDocuments, 0, Qt::CaseInsensitive);
    qsizetype macroLength = kMyDocuments.size();
    bool documents = true;
    if (at < 0) {
        at = path.indexOf(kProgDir, 0, Qt::CaseInsensitive);
        macroLength = kProgDir.size();
        documents = false;
    }
    if (at < 0)
        return path;
    qsizetype restStart = at + macroLength;
    if (restStart < path.size() && IsSeparator(path.at(restStart)))
        ++restStart;
    QString rest = path.mid(restStart);
    if (!rest.isEmpty() && IsSeparator(rest.back()))
        rest.chop(1);
    rest.replace(QLatin1Char('\\'), kSeparator);
    const QString folder = documents ? MyDocumentsFolder() : ProgramFolder();
    return path.left(at) + folder + rest;
}

qint64 FreeSpaceOnDrive(const QString& path) {
    QFileInfo info(path);
    // A folder that does not exist yet lives on the volume of its nearest existing parent.
    QString existing = info.absoluteFilePath();
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing)
            break;
        existing = parent;
    }
    const QStorageInfo storage(existing);
    if (!storage.isValid() || !storage.isReady())
        return -1;
    return storage.bytesAvailable();
}

qint64 FreeSpaceOnDrive() {
    return FreeSpaceOnDrive(TempFolder());
}

qint64 FileSizeOf(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return -1;
    return info.size();
}

bool FolderIsWritable(const QString& folder) {
    const QDir dir(folder);
    for (int i = 0; i <= 1000; ++i) {
        const QString name = dir.filePath(QStringLiteral("tmp%1").arg(i));
        if (QFileInfo::exists(name) || QFileInfo(name).isSymLink())
            continue;
        QFile file(name);
        // NewOnly: never open (and then delete) a file that appeared meanwhile.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return false;
        file.close();
        return file.remove();
    }
    return false;
}

bool IsValidPath(const QString& path) {
    static const QString kInvalidEverywhere = QStringLiteral("\"*<>?|");
    if (path.count(QLatin1Char(':')) > 1)
        return false;
    QString rest = path;
#ifdef Q_OS_WIN
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        for (qsizetype i = 0; i < colon; ++i)
            if (!rest.at(i).isLetter())
                return false;
        rest = rest.mid(colon + 1);
    }
    const qsizetype lastSeparator =
        std::max(rest.lastIndexOf(QLatin1Char('\\')), rest.lastIndexOf(QLatin1Char('/')));
#else
    const qsizetype lastSeparator = rest.lastIndexOf(QLatin1Char('/'));
#endif
    const QString folderPart = lastSeparator >= 0 ? rest.left(lastSeparator + 1) : QString();
    const QString namePart = rest.mid(lastSeparator + 1);
    for (const QChar c : folderPart)
        if (kInvalidEverywhere.contains(c))
            return false;
    for (const QChar c : namePart)
        if (kInvalidEverywhere.contains(c) || c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return false;
    return true;
}

} // namespace skylore
