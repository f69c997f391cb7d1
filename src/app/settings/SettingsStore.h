// The per-user store of the preferences: named groups ("Settings",
// "BU_Jobs/0", ...) of named values that keep their type (32-bit integer,
// text or binary), in one file of the user's configuration folder.
//
// The file is text, one group header and one value per line:
//     [Settings]
//     AutoOpen=int:1
//     AutoOpenFilename=str:[mydocuments]\My Skylore\log.udb
//     IFRToDurationRatio=bin:000000000000f03f
// Texts are UTF-8 with "%", control characters (and "=" in names, "[" and
// "]" in group names) written as %XX. It is replaced atomically on Save and
// readable only by its owner, since it holds the FTP password.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <variant>

namespace skylore {

using StoredValue = std::variant<std::int32_t, QString, QByteArray>;

class SettingsStore {
public:
    // The store in `filePath`, or in the default per-user file when empty.
    // The file is read at once; a missing file is an empty store.
    explicit SettingsStore(QString filePath = {});

    // <configuration folder>/Brantwick/Skylore2.conf
    static QString DefaultFilePath();

    const QString& FilePath() const { return filePath_; }

    // Reads the file again, dropping unsaved changes. False (with LastError)
    // when the file exists but cannot be read; the store is then empty.
    bool Reload();
    // Writes the whole store to a temporary file beside the target, readable
    // only by its owner, and renames it over the target.
    bool Save();
    const QString& LastError() const { return lastError_; }

    bool HasGroup(const QString& group) const;
    void CreateGroup(const QString& group);
    // Removes the group and every group below it ("BU_Jobs" takes "BU_Jobs/0" with it).
    void RemoveGroup(const QString& group);

    // Nothing when the group or the value does not exist.
    const StoredValue* Value(const QString& group, const QString& name) const;
    // Creates the group when needed.
    void SetValue(const QString& group, const QString& name, StoredValue value);
    void RemoveValue(const QString& group, const QString& name);

private:
    bool Parse(const QByteArray& content);
    QByteArray Serialise() const;

    QString filePath_;
    QString lastError_;
    std::map<QString, std::map<QString, StoredValue>> groups_;
};

} // namespace skylore
