// Repairing a database file (a flight log or the airport file) around the
// engine's rebuild: the file is first kept as it is beside itself, a failed
// rebuild puts it back, and the result says what each table lost.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace skylore {

// What one table lost in a repair.
struct TRepairTableLoss {
    QString Table;
    std::int64_t RowsBefore = -1; // -1: the damaged file's count could not be read
    std::int64_t RowsAfter = 0;
    std::int64_t ValuesLost = 0; // values the copy could not convert (left empty)
    QString Error;               // why the table's copy stopped, when it did
    bool Recreated = false; // nothing of it could be read: made again with the rows a new file starts with

    bool RowsUnknown() const { return RowsBefore < 0; }
    std::int64_t RowsLost() const { return RowsBefore > RowsAfter ? RowsBefore - RowsAfter : 0; }
    bool LostAny() const { return RowsUnknown() || RowsLost() > 0 || ValuesLost > 0; }
};

struct TRepairResult {
    bool Ok = false;
    bool InUse = false;   // the file is open elsewhere: nothing was done
    QString KeptOriginal; // the copy of the file as it was (kept after success and failure)
    QString Error;        // why it failed; the file is then as it was
    std::vector<TRepairTableLoss> Tables; // every table rebuilt

    std::int64_t RowsLost() const;
    std::int64_t ValuesLost() const;
    bool AnyRowsUnknown() const;
    bool NothingLost() const;
    // Per table that lost any: "lost in TABLE: N rows, M values" ("unknown
    // rows" when the damaged file's count could not be read).
    QStringList LossLines() const;
};

// The copy kept before a repair: NAME.before-repair-YYYYMMDD-HHMMSS.EXT.
QString RepairCopyPath(const QString& path, const QDateTime& when);

// Progress in whole percent of the table being copied.
using TRepairProgress = std::function<void(int percent)>;

// Repairs the database file at `path`, which must not be open anywhere
// (this process included). A journal left by an interrupted change is played
// back first, as opening does; then the file is copied as it is to
// RepairCopyPath and rebuilt by the engine. When the rebuild fails, or the
// rebuilt file does not open, the copy is put back. `enginePassword` is the
// file's engine password, when it has one.
TRepairResult RepairDatabaseFile(const QString& path, const std::string& enginePassword = {},
                                 const TRepairProgress& progress = {},
                                 const QDateTime& when = QDateTime::currentDateTime());

} // namespace skylore

namespace skylore {

class Prompt;
class TDataModule1;

namespace repairmsg {
extern const char* const CannotRepairLocations;
extern const char* const CannotRepairMain;
extern const char* const Repaired;
extern const char* const SelectedRepaired;
extern const char* const SelectedFailed;
extern const char* const RepairingMain;
extern const char* const RepairingLocations;
extern const char* const RepairingOther;
} // namespace repairmsg

// The lines that follow "Database repaired" for one file: where the file as
// it was is kept, then what each table lost, or that nothing was lost.
QStringList RepairReportLines(const TRepairResult& result);

// What the program does around a repair of the files it has open.
struct TRepairHooks {
    // Closes the open flight log (after saving what the windows hold).
    std::function<void()> CloseLog;
    // Opens the flight log at the path again and shows it.
    std::function<bool(const QString& path)> OpenLog;
};

struct TRepairRun {
    bool MainRepaired = false, LocationsRepaired = false;
    bool MainFailed = false, LocationsFailed = false;
    TRepairResult Main, Locations;
};

// "Repair Database..." with a flight log open: repairs the open log and/or
// the airport file (each closed meanwhile and opened again afterwards, also
// when its repair failed), with progress and the closing messages.
TRepairRun RepairOpenDatabases(TDataModule1& dm, Prompt& prompt, bool main, bool locations,
                               const TRepairHooks& hooks);

// "Repair Database..." without a flight log open, on a file the user chose
// (the airport file, when that is the one chosen, is closed meanwhile and
// opened again).
TRepairResult RepairSelectedFile(TDataModule1& dm, Prompt& prompt, const QString& path);

// A damaged flight log found while opening it: repaired with progress and
// the closing message; true when repaired.
bool RepairDamagedLogFile(Prompt& prompt, const QString& path);

// Lets the data module offer the repair when it finds a log damaged.
void InstallRepairOffer(TDataModule1& dm);

} // namespace skylore
