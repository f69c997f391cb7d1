// The stored values of TSettings, in the order they are read, with their
// types and the members they fill. Reading, writing and the legacy import all
// walk this one table.
#pragma once

#include "Settings.h"

#include <variant>
#include <vector>

namespace skylore {

struct TextValue {
    QString TSettings::*Member;
    int MaxLength; // 0: no limit
};
struct BooleanValue {
    bool TSettings::*Member;
};
struct IntegerValue {
    int TSettings::*Member;
};
struct FloatValue {
    double TSettings::*Member;
};
// BU_Jobcount: the length of TSettings::BackupJobList.
struct JobCountValue {};

struct SettingsValue {
    const char* Name;
    std::variant<TextValue, BooleanValue, IntegerValue, FloatValue, JobCountValue> Target;
    // The report-preview values, read only when PreviewReportLandscapeW exists.
    bool PreviewPlacement = false;
};

const std::vector<SettingsValue>& SettingsValueTable();

// `text` cut to `maxLength` characters (no limit when 0).
QString CutText(const QString& text, int maxLength);

// Stored beside BU_FTPPass: 0 when the password is stored as typed. Stores
// written before it existed hold the password scrambled.
inline const QString kFtpPasswordScrambledName = QStringLiteral("BU_FTPPassScrambled");

} // namespace skylore
