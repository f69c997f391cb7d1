// Filling the preferences when the program starts, before any window exists.
#pragma once

#include <QString>

namespace skylore {

class Prompt;
class SettingsStore;
struct TSettings;

// Where the preferences came from.
enum class SettingsSource { Store, LegacyFile, Defaults };

inline const QString kLegacySettingsFileName = QStringLiteral("LOG.INI");

// "An error occured whilst trying to read the file ..." (a plain message).
extern const QString kLegacySettingsUnreadableMessage;
// "Skylore could not find a file containing settings, ..." (information).
extern const QString kNoSettingsFoundMessage;

// The legacy settings file in `folder`: "LOG.INI", or a name differing from it
// only in case; empty when there is none.
QString FindLegacySettingsFile(const QString& folder);

// Fills `settings` with the defaults, then from the store when it holds the
// "Settings" group; else, once, from LOG.INI in `currentFolder` (telling the
// user when it cannot be read); else tells the user the defaults apply.
SettingsSource LoadStartupSettings(TSettings& settings, const SettingsStore& store,
                                   const QString& currentFolder, Prompt& prompt);

} // namespace skylore
