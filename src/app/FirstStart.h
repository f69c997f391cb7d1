// The first start of the program: no flight log at the auto-open path yet.
// The program offers to create an empty log there and puts the bundled
// airport file into the database folder when that holds none.
#pragma once

#include <QString>

namespace skylore {

class Prompt;
struct TSettings;

// The airport file that comes with the program: the one the build made
// (when running from the build tree), else LOCATIONS.UDB beside the program
// or in ../share/skylore of an installation. Empty when none is found.
QString BundledLocationsFile();

// Whether the program should offer a new log: auto-opening is on and no file
// exists at the auto-open path.
bool NeedsNewLog(const TSettings& settings);

// Copies `bundled` into the database folder as LOCATIONS.UDB unless one is
// there (a file of that name in any case counts). The copy is written under
// a temporary name and renamed, so no half-copied file is left. False (with
// an error message) when it cannot be copied.
bool InstallLocationsFile(const QString& bundled, const QString& databaseFolder, Prompt& prompt);

// Creates the folders, the airport file (from `bundled`, when given) and an
// empty log at `logPath`. False after telling the user what failed.
bool CreateNewLog(const QString& logPath, const QString& databaseFolder, const QString& bundled,
                  Prompt& prompt);

// At start: when NeedsNewLog, asks whether to create an empty log at the
// auto-open path and does so on Yes. True when a new log was created.
bool OfferNewLogAtFirstStart(const TSettings& settings, const QString& bundled, Prompt& prompt);

// The question asked at first start ("%1" is the log's path).
extern const char* const kNewLogQuestion;

} // namespace skylore
