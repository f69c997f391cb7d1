// What the preferences dialog does with the values it edits, below the
// window: the fixed IFR subtraction in both time formats, the appearance
// defaults, the lengths texts are cut to, taking an edited copy of the
// preferences into force, and writing the time-field rules of the open log.
#pragma once

#include "TimeFieldHandling.h"

#include <QString>

#include <vector>

namespace skylore {

class SettingsStore;
class TDataModule1;
struct TSettings;

// The fixed IFR subtraction as typed in the dialog: decimal hours while
// UseDecimalHours is set, else minutes. Both stored forms follow: from hours
// the minutes are value x 60 rounded to the nearest integer (halves to even);
// from minutes the hours are value / 60 rounded to StoreDecimalDigits.
void SetIFRSubtraction(TSettings& settings, double typed);
// The value the subtraction shows in the current time format.
double IFRSubtractionShown(const TSettings& settings);

// Every grid-style value (even, odd, selected and inactive selected rows)
// back to its default.
void ResetAppearance(TSettings& settings);

// The texts cut to the lengths they are kept at: default P1 and P2 100,
// default departure and destination 64, the backup folders and the FTP
// server texts 255.
void CutPreferenceTexts(TSettings& settings);

// Takes the edited copy into force: every value of `edited` with its texts
// cut, except the two expanded paths, which keep what the program started
// with (a new database folder or auto-open file counts from the next start).
void AdoptPreferences(TSettings& inForce, const TSettings& edited);

// The rows of timeFieldHandling in their order, at most eight.
std::vector<TTimeFieldRule> ReadTimeFieldRules(TDataModule1& dm);
// Writes `rules` onto the table's rows in their order, all in one
// transaction; only rows whose values differ are posted. False (nothing
// written) when the log refused; `error` then says why.
bool WriteTimeFieldRules(TDataModule1& dm, const std::vector<TTimeFieldRule>& rules, QString* error = nullptr);

} // namespace skylore
