// The table descriptions `udb create --schema` reads from a JSON file.
#pragma once

#include "udbTableDef.h"

#include <string>
#include <vector>

namespace udbtool {

// Throws std::runtime_error saying what is wrong (and where) for a file that
// is not a valid schema.
std::vector<udb::TTableDef> ReadSchemaFile(const std::string& path);
std::vector<udb::TTableDef> ParseSchemaJson(const std::string& json);

} // namespace udbtool
