// skylore-cli: Skylore's computations and log files from the command line.
#include "CalcCommand.h"
#include "CliArgs.h"
#include "LogCommands.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

const char* const kUsage = R"(usage: skylore-cli <command> [options]

Commands:
  calc   day and night time of one flight, as JSON
         --date YYYY-MM-DD --off HH:MM --on HH:MM --dep LAT,LON --dest LAT,LON
         [--before-sunrise N] [--after-sunset N] [--digits D]
         [--minutes-to-subtract M] [--factor F]
         LAT and LON in decimal degrees, north and east positive.
  new-log PATH
         create an empty flight log of the current schema version
         (an existing file is never overwritten)
  info LOG
         schema version, password yes/no and the row count of every table
  airport [--locations FILE] CODE|NAME
         look an airport up as the program does: 3 characters IATA code,
         4 characters ICAO code, otherwise the beginning of a name; prints
         ICAO, IATA, name, country, latitude and longitude in degrees.
         The airport file is LOCATIONS.UDB of the configured database
         folder unless --locations names one.

Run "skylore-cli --help" for this text.
)";

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string command = args.front();
    args.erase(args.begin());
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsage;
        return 0;
    }
    try {
        if (command == "calc")
            return skylore::cli::RunCalc(args, std::cout);
        if (command == "new-log")
            return skylore::cli::RunNewLog(args, std::cout);
        if (command == "info")
            return skylore::cli::RunInfo(args, std::cout);
        if (command == "airport")
            return skylore::cli::RunAirport(args, std::cout);
        std::cerr << "skylore-cli: unknown command \"" << command << "\" (see skylore-cli --help)\n";
        return 2;
    } catch (const skylore::cli::UsageError& e) {
        std::cerr << "skylore-cli " << command << ": " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "skylore-cli " << command << ": " << e.what() << "\n";
        return 1;
    }
}
