/*
 * Implements the repair and copy subcommands. Each one parses its arguments with the shared
 * parser, hands one udb::TUdbDataBase to a maintenance call, prints a short report on out, and
 * turns thrown errors into exit codes. An EToolUsage gives code 2 and any other std::exception
 * gives 1, each written as one "udb: " line on err.
 */
#include "UdbMaintenanceCommands.h"

#include "UdbToolSupport.h"
#include "udbDatabase.h"
#include "udbLogger.h"
#include "udbMaintenance.h"

#include <filesystem>
#include <ostream>

namespace udbtool {

// Checks that the file exists and installs the password hook. It then rebuilds the file and opens
// the result only to count its tables for the report.
int RunRepair(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const TPasswordSource& askPassword) {
    try {
        TToolArgs parsed = ParseToolArgs(args, {});
        if (parsed.Positional.size() != 1)
            throw EToolUsage("repair takes 1 argument; see udb --help");
        const std::string path = parsed.Positional[0];
        std::error_code ec;
        // The error_code overload keeps is_regular_file from throwing. A missing path and a
        // directory both stop here with code 1, before any engine call.
        if (!std::filesystem::is_regular_file(path, ec)) {
            err << "udb: cannot open " << path << ": no such file\n";
            return 1;
        }
        udb::TUdbDataBase db;
        PrepareDatabase(db, path, parsed, askPassword);
        // RebuildDatabase runs before Open, so the table count printed below is read from the file
        // after the rebuild.
        udb::RebuildDatabase(db);
        db.Open();
        const size_t tables = db.TableNames().size();
        db.Close();
        // The noun follows the count: 1 gives "1 table rebuilt" and 3 gives "3 tables rebuilt".
        out << "repair: " << tables << (tables == 1 ? " table" : " tables") << " rebuilt\n"
            << "old file kept as " << udb::BackupCopyPath(db) << "\n"
            << "engine log written to " << db.Directory() << udb::kEngineLogFileName << "\n";
        return 0;
    } catch (const EToolUsage& e) {
        err << "udb: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        err << "udb: " << ToolErrorLine(e) << "\n";
        return 1;
    }
}

// No password hook is set here; db only gets its name before CopyDatabase. Both paths are made
// absolute first, so the message shows the full destination.
int RunCopy(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        TToolArgs parsed = ParseToolArgs(args, {"--overwrite"});
        if (parsed.Positional.size() != 2)
            throw EToolUsage("copy takes 2 arguments; see udb --help");
        udb::TUdbDataBase db;
        db.SetDataBaseName(std::filesystem::absolute(parsed.Positional[0]).string());
        const std::string destination = std::filesystem::absolute(parsed.Positional[1]).string();
        // The flag's presence in Options becomes the overwrite argument; without --overwrite it is
        // false.
        udb::CopyDatabase(db, destination, parsed.Options.count("--overwrite") > 0);
        out << "copied to " << destination << "\n";
        return 0;
    } catch (const EToolUsage& e) {
        err << "udb: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        err << "udb: " << ToolErrorLine(e) << "\n";
        return 1;
    }
}

} // namespace udbtool
