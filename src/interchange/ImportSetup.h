// Import setups: every choice of the import window in a JSON file, so that
// the same kind of file can be imported again without assigning columns
// anew, and the built-in presets for the exports of other logs.
//
//   {"skyloreImportSetup": 1, "dateFormat": "dd-mm-yyyy", "timeMode": "combined",
//    "columns": {"Date of flight": 0, "Aircraft Registration": "Registration"}}
//
// Keys ignore letter case. A column reference is a 0-based position, a
// header text (the first column whose trimmed header equals it, in any
// letter case), or null / -1 for unassigned.
#pragma once

#include "CsvReader.h"
#include "ImportOptions.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

namespace skylore {

struct TColumnRef {
    // monostate: unassigned; int: a position; QString: a header text.
    std::variant<std::monostate, int, QString> Ref;
};

struct TImportSetup {
    TCsvEncoding Encoding = TCsvEncoding::Auto;
    TCsvDelimiterChoice Delimiter = TCsvDelimiterChoice::Auto;
    std::optional<QString> HeaderAfter;
    TDateFormat DateFormat = TDateFormat::None;
    TTimeMode TimeMode = TTimeMode::Calculate;
    bool CalculateTakeOffsAndLandings = false;
    std::optional<double> SkipBefore, SkipAfter;
    bool CapacityFromColumn = true;
    std::array<TColumnRef, kImportTargetCount> Columns{};
    std::array<TColumnRef, kOwnFieldCount> OwnFields{};
    std::array<std::vector<TColumnRef>, kCapacityListCount> CapacityColumns{};
    QStringList Headers; // of the file the setup was saved from; empty when not given
};

// The names of the built-in presets, and a preset's JSON text (empty when
// there is no such preset).
QStringList ImportPresetNames();
QByteArray ImportPresetJson(const QString& name);

// Reads a setup. `source` names it in the problems ("setup.json"); each
// problem is one line naming the key. A "preset" key starts from that
// preset, the other keys replacing its values (nested objects key by key).
std::optional<TImportSetup> ParseImportSetup(const QByteArray& json, const QString& source, QStringList& problems);

// The window's choices for a file with these header texts. Positions past
// the last column are problems; header texts that match no column leave the
// target unassigned with a note.
std::optional<TImportOptions> ResolveImportSetup(const TImportSetup& setup, const QStringList& headers,
                                                 const QString& source, QStringList& problems, QStringList& notes);

// A setup of the choices made, with positions and the file's headers.
QByteArray SaveImportSetup(const TImportOptions& options, const QStringList& headers,
                           TCsvEncoding encoding = TCsvEncoding::Auto,
                           TCsvDelimiterChoice delimiter = TCsvDelimiterChoice::Auto,
                           const std::optional<QString>& headerAfter = std::nullopt);

} // namespace skylore
