#include "LogSession.h"

#include "LogPassword.h"
#include "LogPasswordOption.h"
#include "ReadOnlyLog.h"

#include "LogSchema.h"
#include "SettingsStore.h"
#include "udbErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace skylore::cli {

std::string LastProblem(const RecordingPrompt& prompt, const char* otherwise) {
    for (auto m = prompt.Messages.rbegin(); m != prompt.Messages.rend(); ++m)
        if (m->Kind == MessageKind::Error || m->Kind == MessageKind::Warning)
            return m->Text.toStdString();
    return prompt.Messages.empty() ? otherwise : prompt.Messages.back().Text.toStdString();
}

std::string NightDefinitionText(const TSettings& settings) {
    if (settings.NightDefinition == 1)
        return "civil twilight (the sun 6 degrees below the horizon)";
    return "sunrise and sunset, day from " + std::to_string(settings.DayMinutesBeforeSunrise) +
           " minutes before sunrise to " + std::to_string(settings.DayMinutesAfterSunset) + " minutes after sunset";
}

TSettings StoredSettings() {
    TSettings settings = DefaultSettings();
    const SettingsStore store;
    if (store.HasGroup(kSettingsGroup))
        LoadSettings(settings, store);
    return settings;
}

void UsePasswordOption(TDataModule1& dm, RecordingPrompt& prompt, const QString& logPath,
                       const std::optional<std::string>& passwordFile) {
    dm.CheckPassword = [&dm, &prompt, logPath, passwordFile] {
        TLogPasswordOption password(passwordFile);
        try {
            password.Pass(logPath, dm.TableSystem);
            return true;
        } catch (const std::runtime_error& e) {
            prompt.ShowMessage(MessageKind::Error, QString::fromUtf8(e.what()));
            return false;
        }
    };
    // An encrypted log: the same text opens the engine and passes the gate.
    dm.OpenEncryptedLog = [&dm, &prompt, logPath, passwordFile] {
        TLogPasswordOption password(passwordFile);
        try {
            switch (ConnectEncryptedLogWith(password.Get(logPath), dm.UdbDatabaseMain, dm.TableSystem)) {
            case TVerifyResult::Correct: return true;
            case TVerifyResult::Wrong: throw std::runtime_error(pwmsg::Incorrect);
            case TVerifyResult::Damaged: throw std::runtime_error(pwmsg::Damaged);
            }
        } catch (const udb::EUdbDatabaseError&) {
            throw;
        } catch (const std::runtime_error& e) {
            prompt.ShowMessage(MessageKind::Error, QString::fromUtf8(e.what()));
        }
        return false;
    };
}

TLogSession::TLogSession(const std::string& log, const std::optional<std::string>& locations,
                         const std::optional<std::string>& passwordFile)
    : settings_(StoredSettings()) {
    const QString logPath = QFile::decodeName(log.c_str());
    UsePasswordOption(dm_, prompt_, logPath, passwordFile);
    const QString airports =
        locations ? QFile::decodeName(locations->c_str())
                  : QDir(settings_.DatabaseDirectoryExpanded)
                        .filePath(QString::fromLatin1(schema::kLocationsFileName));
    if (!QFileInfo(airports).isFile())
        throw std::runtime_error(QString::fromUtf8(dmmsg::NoLocationsFile).arg(airports).toStdString());
    if (!dm_.OpenLocationsFile(airports))
        throw std::runtime_error(LastMessage("the airport file cannot be opened"));
    if (!dm_.OpenFlightLog(logPath)) {
        if (dm_.LastOpenFoundDamage)
            throw std::runtime_error(DamagedLogError(logPath));
        throw std::runtime_error(LastMessage("the flight log cannot be opened"));
    }
}

} // namespace skylore::cli
