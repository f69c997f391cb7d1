#pragma once

#include <string>
#include <vector>

namespace udb {
class TUdbDataBase;
}

namespace skylore {

// Problems found in the storage of the tables of a connected database
// (index trees, record blocks), one line each; empty when sound.
std::vector<std::string> CheckTablesIntegrity(udb::TUdbDataBase& db);

} // namespace skylore
