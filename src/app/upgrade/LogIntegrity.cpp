// The integrity check of every table of a file, on the engine's own storage
// (kept apart from the dataset headers, whose record-buffer name clashes).
#include "LogIntegrity.h"

#include "udbDatabase.h"
#include "udbSystemTables.h"
#include "udbTableData.h"
#include "udbTableDefMgr.h"

namespace skylore {

std::vector<std::string> CheckTablesIntegrity(udb::TUdbDataBase& db) {
    std::vector<std::string> problems;
    for (const std::string& name : db.TableNames(false)) {
        udb::TOpenTableDef* open = nullptr;
        try {
            open = &db.OpenTableDefConnection(name);
            {
                udb::TSystemTable table(*open, db.SortOrder());
                for (const auto& p : table.Data().CheckIntegrity().Problems)
                    problems.push_back(name + ": " + p);
                for (uint64_t address : table.Data().Records().ListRecords())
                    table.Data().ReadRecord(address);
            }
            db.CloseTableDefConnection(*open);
        } catch (const std::exception& e) {
            if (open)
                db.CloseTableDefConnection(*open);
            problems.push_back(name + ": " + e.what());
        }
    }
    return problems;
}

} // namespace skylore
