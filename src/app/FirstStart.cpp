#include "FirstStart.h"

#include "LogSchema.h"
#include "NewLog.h"
#include "PathHelpers.h"
#include "Prompt.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace skylore {

const char* const kNewLogQuestion =
    "There is no flight log at %1 yet. Do you want Skylore to create a new, empty "
    "flight log there?";

namespace {

QString LocationsName() {
    return QString::fromLatin1(schema::kLocationsFileName);
}

} // namespace

QString BundledLocationsFile() {
    QStringList candidates;
#ifdef SKYLORE_BUILD_LOCATIONS_UDB
    candidates << QStringLiteral(SKYLORE_BUILD_LOCATIONS_UDB);
#endif
    candidates << ExpandPathMacros(QStringLiteral("[PROGDIR]\\") + LocationsName())
               << ExpandPathMacros(QStringLiteral("[PROGDIR]\\..\\share\\skylore\\") + LocationsName());
    for (const QString& c : candidates)
        if (QFileInfo(c).isFile())
            return QFileInfo(c).absoluteFilePath();
    return {};
}

bool NeedsNewLog(const TSettings& settings) {
    return settings.AutoOpen && !settings.AutoOpenFilenameExpanded.isEmpty() &&
           !QFileInfo::exists(settings.AutoOpenFilenameExpanded);
}

bool InstallLocationsFile(const QString& bundled, const QString& databaseFolder, Prompt& prompt) {
    QDir folder(databaseFolder);
    for (const QString& name : folder.entryList(QDir::Files))
        if (name.compare(LocationsName(), Qt::CaseInsensitive) == 0)
            return true;
    const QString target = folder.filePath(LocationsName());
    const QString temp = folder.filePath(QStringLiteral(".~copy-") + LocationsName());
    QFile::remove(temp);
    if (!QFile::copy(bundled, temp) || !QFile::rename(temp, target)) {
        QFile::remove(temp);
        prompt.ShowMessage(MessageKind::Error,
                           QStringLiteral("The airport file could not be copied from %1 to %2.")
                               .arg(QDir::toNativeSeparators(bundled), QDir::toNativeSeparators(target)));
        return false;
    }
    return true;
}

bool CreateNewLog(const QString& logPath, const QString& databaseFolder, const QString& bundled,
                  Prompt& prompt) {
    const QString logFolder = QFileInfo(logPath).absolutePath();
    for (const QString& f : {logFolder, databaseFolder}) {
        if (!f.isEmpty() && !QDir().mkpath(f)) {
            prompt.ShowMessage(
                MessageKind::Error,
                QStringLiteral("The folder %1 could not be created.").arg(QDir::toNativeSeparators(f)));
            return false;
        }
    }
    if (!bundled.isEmpty() && !databaseFolder.isEmpty())
        InstallLocationsFile(bundled, databaseFolder, prompt);
    try {
        schema::CreateEmptyFlightLog(QFile::encodeName(logPath).toStdString());
    } catch (const std::exception& e) {
        prompt.ShowMessage(MessageKind::Error,
                           QStringLiteral("The new flight log %1 could not be created: %2")
                               .arg(QDir::toNativeSeparators(logPath), QString::fromUtf8(e.what())));
        return false;
    }
    return true;
}

bool OfferNewLogAtFirstStart(const TSettings& settings, const QString& bundled, Prompt& prompt) {
    if (!NeedsNewLog(settings))
        return false;
    const QString path = settings.AutoOpenFilenameExpanded;
    if (!prompt.AskYesNo(QString::fromUtf8(kNewLogQuestion).arg(QDir::toNativeSeparators(path))))
        return false;
    return CreateNewLog(path, settings.DatabaseDirectoryExpanded, bundled, prompt);
}

} // namespace skylore
