// The simulator sessions as their two list windows show them: the rows of
// Sim_Sessions (as trainee) and Sim_Sessions_Trainer (as trainer) with their
// references resolved, in the lists' order, the grids' bands and columns,
// the layouts the user leaves them in, and the lists the editors' combo
// boxes offer. No widgets here.
#pragma once

#include "FlightsGridColumns.h"
#include "SimSessions.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace skylore {

class TDataModule1;

struct TTraineeSessionRow {
    std::int32_t Id = 0;
    double Date = 0; // 0: no date
    std::optional<double> Start, Finish;
    std::optional<double> Duration, DurationHM;
    QString Simulator, SessionType;
    bool Expires = false;
    double ExpiryDate = 0; // 0 when the session does not expire
    QString Practice, Remarks;
    QString P1, P2, Trainer;
};

struct TTraineeOfSession {
    QString Name, SessionType;
    bool LicenceSigned = false, Pass = false;
};

struct TTrainerSessionRow {
    std::int32_t Id = 0;
    double Date = 0;
    QString Simulator, Location;
    TTraineeOfSession P1, P2;
};

// The order of both lists: by date (sessions without one first), then by
// start time (none first), then by id.
bool SessionListedBefore(double dateA, std::optional<double> startA, std::int32_t idA, double dateB,
                         std::optional<double> startB, std::int32_t idB);

// Every row of the open log's table in the lists' order, read through a
// cursor of its own (the editors' tables do not move). Unknown references
// read as empty texts.
std::vector<TTraineeSessionRow> ReadTraineeSessions(TDataModule1& dm);
std::vector<TTrainerSessionRow> ReadTrainerSessions(TDataModule1& dm);

// ---- the grids ----

struct TSessionColumn {
    QString Name;    // the column's name in layouts and the XML export
    QString Caption; // the built-in caption
    int Band = 0;
    TCellDisplay Display = TCellDisplay::Plain;
    bool TimeOfDay = false; // an hours:minutes value that is a time of day
};

enum TTraineeColumn {
    tcDate,
    tcSimulator,
    tcDuration,
    tcDurationHM,
    tcExpiryDate,
    tcPractice,
    tcRemarks,
    tcSessionType,
    tcStart,
    tcFinish,
    tcP1,
    tcP2,
    tcTrainer,
    tcTraineeColumnCount
};
enum TTrainerColumn {
    rcDate,
    rcSimulator,
    rcLocation,
    rcP1Name,
    rcP1SessionType,
    rcP1LicenceSigned,
    rcP1Pass,
    rcP2Name,
    rcP2SessionType,
    rcP2LicenceSigned,
    rcP2Pass,
    rcTrainerColumnCount
};

const std::vector<QString>& TraineeGridBands();
const std::vector<TSessionColumn>& TraineeGridColumns();
const std::vector<QString>& TrainerGridBands();
const std::vector<TSessionColumn>& TrainerGridColumns();

// A cell's value: dates and times as date-time values, durations as decimal
// hours or clock values, flags as booleans, texts; invalid when empty.
QVariant TraineeCell(const TTraineeSessionRow& row, int column);
QVariant TrainerCell(const TTrainerSessionRow& row, int column);
// A cell's text as the grid shows it.
QString SessionCellText(const TSessionColumn& column, const QVariant& value);

// ---- layouts ----

struct TSessionGridLayoutColumn {
    QString Name;
    int Width = 0; // 0: the grid's own choice
    bool Visible = true;
    bool operator==(const TSessionGridLayoutColumn&) const = default;
};

// The columns in the order shown. Kept in the log as JSON of our own.
struct TSessionGridLayout {
    std::vector<TSessionGridLayoutColumn> Columns;

    QByteArray Serialize() const;
    // Nothing when the bytes are no session grid layout. Names not in
    // `columns` are dropped; columns the bytes leave out come back visible
    // at the end.
    static std::optional<TSessionGridLayout> Deserialize(const QByteArray& bytes,
                                                         const std::vector<TSessionColumn>& columns);
    bool operator==(const TSessionGridLayout&) const = default;
};

// The built-in layout of the trainee grid: every column, band by band; of
// the two duration columns only the one of the time display.
TSessionGridLayout TraineeFactoryLayout(bool decimalHours);
TSessionGridLayout TrainerFactoryLayout();
// Shows the duration column of the time display and hides the other.
void ApplyTraineeTimeDisplay(TSessionGridLayout& layout, bool decimalHours);

// ---- the editors' lists ----

using TIdNames = std::vector<std::pair<std::int32_t, QString>>;

// The pilots with one of the roles (only visible ones unless
// `includeHidden`), in the order of the pilots' memory table.
TIdNames PilotListItems(TDataModule1& dm, bool includeHidden, TPilotRoles roles);
// The simulators by code, only visible ones unless `includeHidden`.
TIdNames SimulatorListItems(TDataModule1& dm, bool includeHidden);
// The pilot's or simulator's name; nothing when the log has no such row.
std::optional<QString> PilotName(TDataModule1& dm, std::int32_t id);
std::optional<QString> SimulatorCode(TDataModule1& dm, std::int32_t id);

} // namespace skylore
