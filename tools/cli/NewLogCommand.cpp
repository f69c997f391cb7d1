#include "CliArgs.h"
#include "LogCommands.h"

#include "LogSchema.h"
#include "NewLog.h"

#include <ostream>

namespace skylore::cli {

int RunNewLog(const std::vector<std::string>& args, std::ostream& out) {
    const CliArgs parsed(args, {});
    if (parsed.Positional().size() != 1)
        throw UsageError("expected one argument: the path of the new log");
    const std::string& path = parsed.Positional().front();
    schema::CreateEmptyFlightLog(path);
    out << "Created an empty flight log (schema version " << schema::CurrentDBVersion << ") at " << path
        << "\n";
    return 0;
}

} // namespace skylore::cli
