// Bringing a flight log of an older schema version to the current one.
//
// The steps and conversions run on a working copy in the log's folder; only
// a complete, verified copy is renamed over the log, and the original is kept
// beside it as <name>.v<N>.<ext>. The log's path therefore always holds
// either the whole original or the whole result. What was done is appended
// to <name>.upgrade.txt beside the log.
#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace udb {
class TUdbDataBase;
class TFileSystem;
} // namespace udb

namespace skylore {

class TAirportLookup;

namespace upgrademsg {
extern const char* const AlteringStructure;
extern const char* const UpdatingDistances;
extern const char* const UpdatingPilots;
extern const char* const UpdatingApproaches;
extern const char* const NeedsLocations;
extern const char* const NoRoom;
extern const char* const Cancelled;
extern const char* const NewerVersion;
} // namespace upgrademsg

// One structural step: its statements, each run by a query of its own,
// bring the file to `Target`.
struct TUpgradeStep {
    int Target;
    std::vector<std::string> Statements;
};
// The steps to versions 2 ... 21 in order.
const std::vector<TUpgradeStep>& UpgradeSteps();

// The first approach list (identifiers 1 to 19) and the mapping of its
// identifiers to those of the current list (0 for none).
const std::vector<const char*>& FirstApproachList();
int MapApproachType(int oldId);

// "DBVersion" of a connected log (0 when the row is missing).
int ReadLogVersion(udb::TUdbDataBase& db);

// What an upgrade reports while it runs. Every member may be empty.
struct TUpgradeEvents {
    // A status text of the progress window and whether its bar shows.
    std::function<void(const QString& status, bool barVisible)> Status;
    std::function<void(int percent)> Progress;
    // Polled between statements and every 10 flights; true stops the
    // upgrade, leaving the log as it was.
    std::function<bool()> Cancelled;
};

// Lines of the upgrade log, as they are written to <name>.upgrade.txt.
using TUpgradeLogSink = std::function<void(const QString& line)>;

// Runs the steps above `fromVersion` on a connected, exclusive database,
// with the missing-table and missing-column rules, and writes "DBVersion"
// after each. Raises on an engine error.
void UpgradeStructure(udb::TUdbDataBase& db, int fromVersion, const TUpgradeLogSink& log,
                      const TUpgradeEvents& events = {}, int toVersion = 21);
// Creates whatever table, column or index of the current schema the file
// lacks (empty, as a new log has it), and logs each.
void CompleteCurrentSchema(udb::TUdbDataBase& db, const TUpgradeLogSink& log);
// The data conversions for a file that was of `fromVersion`. `airports`
// is needed below version 7.
void ConvertUpgradedData(udb::TUdbDataBase& db, int fromVersion, TAirportLookup* airports,
                         const TUpgradeLogSink& log, const TUpgradeEvents& events = {});
// Problems with a finished file: integrity of every table, the version,
// and row counts that dropped below `countsBefore` (table name -> rows).
std::vector<QString> VerifyUpgradedLog(udb::TUdbDataBase& db,
                                       const std::vector<std::pair<std::string, int>>& countsBefore);
// Rows of every user table.
std::vector<std::pair<std::string, int>> TableRowCounts(udb::TUdbDataBase& db);

// ---------------------------------------------------------------------------
// The whole upgrade of a log file.

struct TUpgradeOptions {
    // The airport file; needed below version 7.
    QString LocationsPath;
    // The engine password of an encrypted log (empty for none).
    std::string EnginePassword;
    TUpgradeEvents Events;
    // The file system the log and its working copy are written through
    // (tests put in one that fails); the host's own when null.
    udb::TFileSystem* FileSystem = nullptr;
};

struct TUpgradeResult {
    enum class TOutcome { Upgraded, AlreadyCurrent, Failed, Cancelled };
    TOutcome Outcome = TOutcome::Failed;
    int FromVersion = -1;
    QString KeptOriginal; // the original's new name
    QString LogFile;      // <name>.upgrade.txt
    QString Error;        // one line, for the failure
    bool Ok() const { return Outcome == TOutcome::Upgraded || Outcome == TOutcome::AlreadyCurrent; }
};

// The path the original of `logPath` at `version` is kept under: the first
// free one of <name>.v<N>.<ext>, <name>.v<N>.2.<ext>, ...
QString KeptOriginalPath(const QString& logPath, int version);
QString UpgradeLogPath(const QString& logPath);
QString WorkingCopyPath(const QString& logPath);

// Upgrades the (closed) log at `path`. The log is held exclusively for the
// whole run; a failure or cancel leaves it byte for byte as it was and no
// working file behind.
TUpgradeResult UpgradeFlightLogFile(const QString& path, const TUpgradeOptions& options);

} // namespace skylore
