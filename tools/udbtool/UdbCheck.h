// `udb check`: walks every structure of a database file it can reach and
// lists the problems it finds.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace udb {
class TUdbDataBase;
}

namespace udbtool {

// The file's own structures, read directly: size, database, security and
// global headers, the map chain and its free-entry chains.
std::vector<std::string> CheckFileStructures(const std::string& path);

// Through a connected database: the table-header maps, the catalogue, each
// table's block stores, records, blob chains and indexes. What is worth
// knowing but not damage (an index in another sort order, a stored
// definition read with a choice) goes into `notes`, each line starting with
// "note: ".
std::vector<std::string> CheckTables(udb::TUdbDataBase& db, std::vector<std::string>* notes = nullptr);

} // namespace udbtool
