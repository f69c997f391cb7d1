// A flight log opened for writing through the data module, with the
// stored preferences and an airport file: what the commands that change a
// log (add-flight, recalc, import) work on.
#pragma once

#include "DM.h"
#include "DataProvider.h"
#include "MemTables.h"
#include "RecordingPrompt.h"
#include "Settings.h"

#include <optional>
#include <string>

namespace skylore::cli {

// The preferences as stored, over the defaults.
TSettings StoredSettings();

// The last error or warning `prompt` recorded (else its last message, else
// `otherwise`): what a data module said went wrong.
std::string LastProblem(const RecordingPrompt& prompt, const char* otherwise);

// The night definition in force, as info names it.
std::string NightDefinitionText(const TSettings& settings);

// Lets `dm` open a protected log with the password of `passwordFile`
// (--password-file) or the terminal; a wrong one is recorded in `prompt`.
void UsePasswordOption(TDataModule1& dm, RecordingPrompt& prompt, const QString& logPath,
                       const std::optional<std::string>& passwordFile);

class TLogSession {
public:
    // Opens the airport file (LOCATIONS.UDB of the configured database
    // folder unless `locations` names one) and the log; throws
    // std::runtime_error with the data module's message when either fails.
    // A protected log needs its password: `passwordFile` (--password-file)
    // or the terminal.
    TLogSession(const std::string& log, const std::optional<std::string>& locations,
                const std::optional<std::string>& passwordFile = {});
    TLogSession(const TLogSession&) = delete;
    TLogSession& operator=(const TLogSession&) = delete;

    TDataModule1& Dm() { return dm_; }
    TMemTables& Mem() { return mem_; }
    TSettings& Settings() { return settings_; }
    RecordingPrompt& GetPrompt() { return prompt_; }

    // What the data module last said went wrong.
    std::string LastMessage(const char* otherwise) const { return LastProblem(prompt_, otherwise); }

private:
    TSettings settings_;
    TMemTables mem_;
    TFlightsDataSource source_{mem_};
    RecordingPrompt prompt_;
    TDataModule1 dm_{mem_, source_, prompt_};
};

} // namespace skylore::cli
