#include "SettingsStartup.h"

#include "LegacySettings.h"
#include "Prompt.h"
#include "Settings.h"
#include "SettingsStore.h"

#include <QDir>
#include <QFileInfo>

namespace skylore {

const QString kLegacySettingsUnreadableMessage = QStringLiteral(
    "An error occured whilst trying to read the file containing your preferences. Please select "
    "\"Preferences\" from the \"Tools\" menu and ensure the settings are correct.");

const QString kNoSettingsFoundMessage = QStringLiteral(
    "Skylore could not find a file containing settings, and no settings are stored in the settings store. "
    "Skylore has applied default settings.");

QString FindLegacySettingsFile(const QString& folder) {
    const QDir dir(folder);
    const QString exact = dir.filePath(kLegacySettingsFileName);
    if (QFileInfo(exact).isFile())
        return exact;
    // Copied over from Windows, the name may have changed case.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        if (name.compare(kLegacySettingsFileName, Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    return {};
}

SettingsSource LoadStartupSettings(TSettings& settings, const SettingsStore& store,
                                   const QString& currentFolder, Prompt& prompt) {
    settings = DefaultSettings();
    if (store.HasGroup(kSettingsGroup)) {
        LoadSettings(settings, store);
        return SettingsSource::Store;
    }
    const QString legacy = FindLegacySettingsFile(currentFolder);
    if (!legacy.isEmpty()) {
        if (!ImportLegacySettings(settings, legacy))
            prompt.ShowMessage(MessageKind::Plain, kLegacySettingsUnreadableMessage);
        return SettingsSource::LegacyFile;
    }
    prompt.ShowMessage(MessageKind::Information, kNoSettingsFoundMessage);
    return SettingsSource::Defaults;
}

} // namespace skylore
