// A flight log named on the command line, opened read-only: nothing of the
// user's file is ever written by the commands that only read it.
#pragma once

#include "udbDatabase.h"
#include "udbUdbTable.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace skylore {
class TMemTables;
}

namespace skylore::cli {

class TLogPasswordOption;

class TReadOnlyLog {
public:
    // Opens the file; a missing file or one the engine cannot open is an
    // error whose text is the program's message naming the file. An
    // encrypted log is opened by CheckPassword, with its password.
    explicit TReadOnlyLog(const std::string& argument);
    TReadOnlyLog(const TReadOnlyLog&) = delete;
    TReadOnlyLog& operator=(const TReadOnlyLog&) = delete;

    const QString& Path() const { return path_; }
    udb::TUdbDataBase& DataBase() { return dataBase_; }

    // An open table of the log, in the order of the given index (empty: the
    // table's stored order). It stays open as long as the log object.
    udb::TUdbTable& Table(const std::string& name, const std::string& index = {});

    // The password gate of a protected log: the password from
    // --password-file or the terminal must match; std::runtime_error with
    // the message otherwise. Nothing for an unprotected log.
    // An encrypted log is opened here: the same text must open the engine
    // and pass the gate.
    void CheckPassword(const std::optional<std::string>& passwordFile);
    void CheckPassword(TLogPasswordOption& password);
    // Whether the log is encrypted (it needs its password to be read).
    bool Encrypted() const { return encrypted_; }

private:
    QString path_;
    udb::TUdbDataBase dataBase_;
    bool encrypted_ = false;
    std::vector<std::unique_ptr<udb::TUdbTable>> tables_; // closed before the database
};

// Refuses a log whose schema is not the one this program reads: an older
// one is brought up to date by the program when it opens it.
void RequireCurrentSchema(TReadOnlyLog& log);

// The one-line error for a log that is damaged: it names the repair command.
std::string DamagedLogError(const QString& path);

// The memory tables the grid reads, loaded from the log as the program loads
// them when it opens a log, with the flights that have attachments marked.
void LoadMemoryTables(TReadOnlyLog& log, TMemTables& mem);

} // namespace skylore::cli
