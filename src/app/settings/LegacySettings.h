// The one-time import of the settings file "LOG.INI" written by the first
// versions of the program: a 4392-byte binary record followed by one 12-byte
// record per backup job.
#pragma once

#include <QString>

namespace skylore {

struct TSettings;

inline constexpr int kLegacyRecordSize = 4392;
inline constexpr int kLegacyJobRecordSize = 12;

// Reads the file at `path` into `settings`: the FTP password is descrambled,
// the two stored paths are stripped of a trailing backslash and expanded, and
// values the record does not hold keep what `settings` had. False, leaving
// `settings` unchanged, when the file cannot be opened or is shorter than the
// record and the job records it announces.
bool ImportLegacySettings(TSettings& settings, const QString& path);

} // namespace skylore
