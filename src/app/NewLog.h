// Making new database files: a table from its listed definition, the empty
// flight log of the current version with its default rows, and the writing
// of a finished file under its final name.
#pragma once

#include "LogSchema.h"

#include <functional>
#include <stdexcept>
#include <string>

namespace udb {
class TUdbDataBase;
}

namespace skylore::schema {

// A new file cannot be made (it exists already, or the folder refuses it).
class ENewFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Creates the table `spec` in the connected database.
void CreateTableFromSpec(udb::TUdbDataBase& dataBase, const TTableSpec& spec);

// Writes the rows every new flight log starts with ("DBVersion", approach
// types, duty types, bucket tables, time-field handling, the show-all filter,
// session types, one empty personal-details row, operating capacities,
// flight categories and aircraft categories) into the connected database;
// with `only`, into the tables it accepts.
void WriteDefaultRows(udb::TUdbDataBase& dataBase,
                      const std::function<bool(const char* table)>& only = {});

// Builds a new database file at `path` without ever leaving a half-made file
// under that name: `fill` runs on a connected database at a temporary name in
// the same folder, and only a complete file is moved to `path`. An existing
// file at `path` is never replaced (ENewFileError).
void BuildDatabaseFile(const std::string& path, const std::function<void(udb::TUdbDataBase&)>& fill);

// Creates an empty flight log of the current version at `path`.
void CreateEmptyFlightLog(const std::string& path);

} // namespace skylore::schema
