// skylore-cli: Skylore's computations and log files from the command line.
#include "BackupCommands.h"
#include "CalcCommand.h"
#include "CliArgs.h"
#include "FlightCommands.h"
#include "ImportCommand.h"
#include "DeleteAllCommand.h"
#include "RepairCommand.h"
#include "LogCommands.h"
#include "UpdateCommand.h"
#include "RecordsCommands.h"
#include "ReportCommand.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

// The text printed for help and for a call without arguments. It ends with a newline, so neither
// writer adds one. It is a raw string literal with an empty delimiter, so quotes and backslashes
// stand as typed. Any added text that holds a closing parenthesis followed by a double quote would
// end the literal early. Each of the 24 commands it lists has exactly one branch in main, and the
// Run functions parse the options it describes, so a change on either side must be mirrored here.
const char* const kUsage = R"(usage: skylore-cli <command> [options]

Commands:
  calc   day and night time of one flight, as JSON
         --date YYYY-MM-DD --off HH:MM --on HH:MM --dep LAT,LON --dest LAT,LON
         [--before-sunrise N] [--after-sunset N] [--digits D]
         [--minutes-to-subtract M] [--factor F] [--night offset|civil]
         LAT and LON in decimal degrees, north and east positive. --night
         civil: night by civil twilight (the sun 6 degrees below the
         horizon); the sunrise and sunset keys then hold its beginning and
         end, and --before-sunrise and --after-sunset are refused.
  new-log PATH
         create an empty flight log of the current schema version
         (an existing file is never overwritten)
  info LOG [--password-file F]
         schema version, password yes/no, encrypted yes/no, the night
         definition in force and the row count of every table
  upgrade LOG [--locations F] [--password-file F]
         convert a log of an older version (0 to 20) to version 21 as the
         program does when it opens one: on a verified copy renamed over the
         log, the original kept as NAME.vN.EXT, what was done appended to
         NAME.upgrade.txt. Below version 7 the airport file is needed.
         Progress on stderr; any failure leaves the log as it was (exit 1).
  password LOG --set [--encrypt] [--password-file F] [--new-password-file F]
  password LOG --clear [--password-file F]
         set, change or remove the log's password: a gate before opening,
         and with --encrypt the file is also encrypted (rewritten with the
         password as its key). A change keeps the kind of protection the log
         has; --clear also removes the encryption. The new password is the
         first line of --new-password-file or asked twice on the terminal.
         Every command that opens a password-protected or encrypted log
         needs its password: the first line of --password-file F, else
         asked on the terminal.
  airport [--locations FILE] CODE|NAME
         look an airport up as the program does: 3 characters IATA code,
         4 characters ICAO code, otherwise the beginning of a name, in any
         case and with or without accents (of several names, the airport
         with the lowest ICAO code); prints ICAO, IATA, name, country,
         latitude and longitude in degrees.
         The airport file is LOCATIONS.UDB of the configured database
         folder unless --locations names one.
  distance [--locations FILE] FROM TO
         great-circle distance between two airports looked up as airport
         does: "km: K" (one decimal) and "nm: N" (whole nautical miles)
  aircraft LOG [--json] [--password-file F]
         the aircraft of a log in registration order: registration, type,
         category, visible
  pilots LOG [--json] [--password-file F]
         the pilots of a log in name order: name, p1, p2, visible
         Both print a header line and one tab-separated line per row (flags
         yes/no), or with --json one JSON array of objects. The log is only
         read.
  export LOG --xlsx FILE | --csv FILE | --html FILE [--from D] [--to D]
         [--password-file F]
         write the flights as File - Export does, in the grid's built-in
         layout: its visible columns in their order with their captions as
         the header row, sorted by date and off-blocks time. --xlsx writes an
         Excel workbook (dates, times and hours:minutes durations as such),
         --csv comma-separated text (RFC 4180, UTF-8), --html one table.
         --from and --to (YYYY-MM-DD) keep the flights of those dates, both
         included. Prints "exported N flights to FILE". The log is only read;
         a failed export leaves no file.
  export LOG --plist FILE [--from D] [--to D] [--locations F] [--password-file F]
         the whole log in the Skylore companion export format (an XML
         property list) as File - Export writes it: reference lists, the
         airports of the flights (from the airport file, LOCATIONS.UDB of the
         configured database folder unless --locations), flights,
         attachments and simulator sessions; the user-field captions of the
         stored layout. --from and --to keep those flights with their
         airports and attachments. Prints "exported N flights to FILE" (an
         absolute path). No airport file or any failure: exit 1, no file
         left, an existing FILE unchanged.
  add-flight LOG --date YYYY-MM-DD --off HH:MM --on HH:MM --from CODE --to CODE
         --aircraft REG [--type ICAO] [--capacity NAME] [--p1 NAME] [--p2 NAME]
         [--category NAME] [--ifr TIME] [--day-takeoffs N] [--night-takeoffs N]
         [--day-landings N] [--night-landings N] [--remarks TEXT]
         [--allow-unknown-airport] [--locations F] [--password-file F]
         add one flight as the flight form adds a new flight saved with "Ok":
         the stored preferences' defaults and the copy from the previous
         flight first, then each option in the form's entry order. Times are
         UTC; an on-blocks time before the off-blocks time lands after
         midnight. CODE is looked up as airport does (not found: refused
         unless --allow-unknown-airport keeps the text); REG is a whole
         registration (unknown: refused unless --type adds the aircraft);
         --capacity and --category name existing rows; --ifr is 1:30 or 1.5
         and replaces the computed IFR time; a count (0-10000) replaces the
         computed one. Prints the stored flight as one JSON object of the
         flights --json form. A refused flight leaves the log untouched.
  flights LOG [--json|--csv] [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--password-file F]
         the flights dated from --from to --to (both included) by date,
         off-blocks and Flight_ID: every Flights column, then
         Aircraft_Registration, Aircraft_Type, HOC, P1, P2 and
         Flight_Category. --json gives one array of objects, --csv RFC 4180
         text with a header row; without either, a table for reading.
  recalc LOG [--locations F] [--password-file F] [--night offset|civil]
         "Recalculate Times" with the stored preferences: duration and day
         and night time of every flight from its block times and airports;
         --night recalculates under that night definition and stores it;
         prints "<changed> of <total> flights changed". A failure leaves the
         log unchanged.
         The airport file of add-flight and recalc is LOCATIONS.UDB of the
         configured database folder unless --locations names one. A
         password-protected or encrypted log needs its password
         (--password-file F, else asked on the terminal).
  backup LOG --to DIR|ftp://[USER@]HOST[:PORT]/PATH [--include all|flights|airports]
         [--locations F] [--name NAME.zip] [--store] [--split KB] [FTP options]
         a verified backup archive of the log and/or the airport file (the
         airport file of the configured database folder unless --locations),
         named "yy-mm-dd hhnn logbook backup.zip" unless --name; deflated
         unless --store; --split KB (64 or more) writes NAME.z01 ... NAME.zip.
         Prints every file written, the archive first, then records the
         backup date in the log. A failure leaves nothing at the destination.
  backups DIR|URL [--json] [FTP options]
         one tab-separated line per backup, oldest first: date-time, archive,
         size, files, contents, flight count, latest flight, airport count,
         log file, airport file, log folder, airport folder; --json an array.
  restore ARCHIVE|URL --to DIR [--include all|flights|airports] [--overwrite]
         [FTP options]
         restores the archive (a split set with its parts beside it) into DIR
         after every check; an existing file is replaced only with
         --overwrite and kept as NAME.before-restore. Prints the result log.
         FTP options: --ftp-password-file F (else asked on the terminal),
         --active, --tls (explicit FTPS), --cacert F. PATH is relative to the
         login folder; no USER@ logs in anonymously; an address holding a
         password is refused.
  repair FILE [--password-file F]
         rebuilds a damaged flight log or any database file (not open
         elsewhere) from what its record blocks hold. The file as it was is
         first kept beside it as NAME.before-repair-YYYYMMDD-HHMMSS.udb; a
         failed rebuild puts it back (exit 1). Prints original kept as PATH,
         lost in TABLE: N rows, M values for every table that lost any
         (unknown rows when the damaged file's count cannot be read), and
         last repair: nothing lost or repair: N rows and M values lost.
  delete-all LOG [--yes] [--password-file F]
         deletes every flight and its attachments in one transaction, after
         a safety copy LOG's-name.before-delete-all-YYYYMMDD-HHMMSS.udb beside
         it (nothing is deleted when the copy fails); asks for YES on the
         terminal unless --yes (no terminal and no --yes: exit 2). Prints
         safety copy: PATH and deleted N flights and M attachments, or
         nothing to delete for an empty log. Everything else stays.
  check-update [--url URL] [--download DIR]
         asks the version list (--url, else the UpdateListURL preference,
         else the program's https address; http only when given) and prints
         the lines installed: V, latest: V (released YYYY-MM-DD) and
         status: update-available|up-to-date|installed-newer. --download DIR, with
         an update available, receives the installer into DIR and keeps it
         only when its size and SHA-256 match the list (downloaded: PATH).
         Exit 1 when the list cannot be fetched or read or the download
         fails (nothing is left in DIR).
  import LOG FILE (--setup SETUP.json | --preset NAME) [--skipped OUT]
         [--locations F] [--password-file F]
         import the flights of FILE as the import window's "&Import" does,
         with the choices of a setup file or a built-in preset (myflightbook,
         logtenpro, foreflight, mccpilotlog, weblogbook); every editor the
         import would open is answered Cancel. Prints "line N: PROBLEM" for
         each skipped line (N: the line of FILE where it starts), then
         "imported N, skipped M" (", cancelled" after Ctrl-C, which keeps
         the lines imported so far). --skipped writes the header line and
         the skipped lines to OUT as they stood in FILE. Exit 2 for an
         invalid setup (one line per problem) or failed checks; a failure
         in the run leaves the log unchanged (exit 1).
  reminders LOG [--at YYYY-MM-DD] [--json] [--password-file F]
         what is due on the day (today without --at): every reminder, every
         simulator session with "expires on" ticked and the recent-experience
         currency per aircraft type under all four rules. One tab-separated
         line per entry: state (valid, expiring, expired), due date or "-",
         "silenced" or "-", description; --json {"at", "reminders": [...]}.
  sims LOG [--json] [--password-file F]
         the simulator sessions as trainee and as trainer, date ascending
         (no date first), then start time, then id; --json
         {"trainee": [...], "trainer": [...]}.

  report LOG KIND --out FILE.pdf [--from YYYY-MM-DD] [--to YYYY-MM-DD]
         [--paper a4|letter] [--time decimal|hm] [--lines N] [--layout jar|easa]
         [--password-file F]
         the report as the preview's "Save as PDF" writes it; KIND is
         logbook, employment, simulator or types. Rows: the flights (or
         sessions) dated from --from to --to, both included; with --from,
         page 1 brings the earlier flights' sums forward. Options left out
         come from the preferences. Prints "N pages written to FILE"; a
         failure leaves no file and an existing FILE unchanged.
  totals LOG [--at YYYY-MM-DD] [--window W] [--days N] [--time decimal|hm]
         [--json] [--password-file F]
         rolling totals: for each day from --at - N to --at (default today)
         the hours of the W days ending on it, one line each as the Rolling
         Totals window writes them, then the periods last_28_days,
         last_90_days, last_365_days, this_month, last_12_months and
         this_year; --json prints one object with "series" and "periods".
         W is 1 to 10000, N 0 to 36500; left out, they come from the
         preferences.

Run "skylore-cli --help" for this text.
)";

} // namespace

// Returns the process exit status. It is 0 for help, or whatever the chosen command's handler
// returns. It is 2 for no arguments, an unknown command or a UsageError, and 1 for any other
// std::exception that escapes a handler.
int main(int argc, char** argv) {
    // Copies every argument after the program name. For skylore-cli info log.udb that is {"info",
    // "log.udb"}; with no arguments at all (argc 1) the range is empty.
    std::vector<std::string> args(argv + 1, argv + argc);
    // Without a command the usage goes to stderr rather than stdout, and status 2 marks the call
    // as wrong rather than as a help request.
    if (args.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    // The command is copied before the erase, so the remaining vector holds only the command's own
    // options ({"log.udb"} in the example above). The copy is declared outside the try block so
    // that both catch handlers can name the command in their messages.
    const std::string command = args.front();
    args.erase(args.begin());
    // Help is recognised only as the first argument. In skylore-cli calc --help the "--help" is
    // passed to RunCalc like any other option. Here the text goes to stdout with status 0, unlike
    // the no-argument case.
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsage;
        return 0;
    }
    // Commands are matched by exact, case-sensitive comparison, and the first match returns the
    // handler's result directly as the exit status. Every handler gets the argument vector without
    // the command and writes its results to std::cout.
    try {
        if (command == "calc")
            return skylore::cli::RunCalc(args, std::cout);
        if (command == "new-log")
            return skylore::cli::RunNewLog(args, std::cout);
        if (command == "info")
            return skylore::cli::RunInfo(args, std::cout);
        // airport and distance take no log path. Their args hold only the lookup text and an
        // optional --locations, which their handlers read.
        if (command == "airport")
            return skylore::cli::RunAirport(args, std::cout);
        if (command == "upgrade")
            return skylore::cli::RunUpgrade(args, std::cout);
        if (command == "password")
            return skylore::cli::RunPassword(args, std::cout);
        if (command == "distance")
            return skylore::cli::RunDistance(args, std::cout);
        if (command == "aircraft")
            return skylore::cli::RunAircraft(args, std::cout);
        if (command == "pilots")
            return skylore::cli::RunPilots(args, std::cout);
        // Both export forms in the help text, the --xlsx/--csv/--html one and the --plist one,
        // reach this single handler with all their options; it tells them apart.
        if (command == "export")
            return skylore::cli::RunExport(args, std::cout);
        if (command == "add-flight")
            return skylore::cli::RunAddFlight(args, std::cout);
        if (command == "flights")
            return skylore::cli::RunFlights(args, std::cout);
        if (command == "recalc")
            return skylore::cli::RunRecalc(args, std::cout);
        // backup, backups and restore use handlers with a Command suffix. backup and backups
        // differ only by the final s, and the exact comparison keeps them apart.
        if (command == "backup")
            return skylore::cli::RunBackupCommand(args, std::cout);
        if (command == "backups")
            return skylore::cli::RunBackupsCommand(args, std::cout);
        if (command == "restore")
            return skylore::cli::RunRestoreCommand(args, std::cout);
        // sims and reminders list entries of a log. Their --json choice, like every option, is
        // read by the handler, not here.
        if (command == "sims")
            return skylore::cli::RunSims(args, std::cout);
        if (command == "reminders")
            return skylore::cli::RunReminders(args, std::cout);
        // report and import are the only handlers that also receive std::cerr as a second stream
        // next to std::cout. Which lines they write to which stream is decided inside them.
        if (command == "report")
            return skylore::cli::RunReport(args, std::cout, std::cerr);
        if (command == "totals")
            return skylore::cli::RunTotals(args, std::cout);
        if (command == "import")
            return skylore::cli::RunImport(args, std::cout, std::cerr);
        // delete-all and repair, like every handler, get only the options and std::cout from main.
        // Their confirmation prompts and safety copies happen entirely inside the handlers.
        if (command == "delete-all")
            return skylore::cli::RunDeleteAll(args, std::cout);
        if (command == "repair")
            return skylore::cli::RunRepair(args, std::cout);
        // check-update takes no log path; its --url and --download options alone fill args.
        if (command == "check-update")
            return skylore::cli::RunCheckUpdate(args, std::cout);
        // A name that matches no branch ends here, including a differently cased help flag such as
        // --HELP. It gets status 2 and a pointer to the help text on stderr.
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
