// The key/value table System of a flight log: one row per key, found by its
// Key without regard to letter case. Each accessor works on one value column
// and leaves the row's other columns as they are.
#pragma once

#include <QString>

#include <cstdint>

namespace udb {
class TUdbTable;
}

namespace skylore {

// Keys in use.
inline const QString kSysDBVersion = QStringLiteral("DBVersion");
inline const QString kSysPassword = QStringLiteral("Password");
inline const QString kSysPasswordBackup = QStringLiteral("Password Backup");
inline const QString kSysSalt = QStringLiteral("Salt");
inline const QString kSysLastBackupDate = QStringLiteral("LastBackupDate");
inline const QString kSysLastBackupReminderDate = QStringLiteral("LastBackupReminderDate");

class TSystemValues {
public:
    // `table` is the data module's System table; it must be open.
    explicit TSystemValues(udb::TUdbTable& table) : table_(table) {}

    // Empty text, 0 or date 0 when the key is absent (or the value null).
    QString GetSystemString(const QString& key);
    std::int32_t GetSystemInteger(const QString& key);
    double GetSystemDateTime(const QString& key);

    // Edit the row's value, or append a row with the key and the value. True
    // when the row was posted; false when the engine refused (no message).
    bool SetSystemString(const QString& key, const QString& value);
    bool SetSystemInteger(const QString& key, std::int32_t value);
    bool SetSystemDateTime(const QString& key, double value);

private:
    // Moves to the row of the key; false when there is none.
    bool FindRow(const QString& key);
    template <class Assign> bool SetValue(const QString& key, Assign assign);

    udb::TUdbTable& table_;
};

} // namespace skylore
