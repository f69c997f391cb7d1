/*
 * Repairs a damaged database file in place and wraps that in the program's repair commands.
 * RepairDatabaseFile opens the file exclusively to tell damage from use by another program, keeps
 * a copy of it, has the engine rebuild it and makes again the flight-log or airport tables nothing
 * could be read of. On any failure it copies the kept file back. The commands ask for the engine
 * password of an encrypted file, close the open file, drive the progress display, reopen the file
 * whatever the outcome and show either the losses or an error.
 */
#include "LogRepair.h"

#include "DM.h"
#include "LogEncryption.h"
#include "LogPassword.h"
#include "LogSchema.h"
#include "NewLog.h"
#include "Prompt.h"
#include "SafetyCopy.h"
#include "udbDatabase.h"
#include "udbErrors.h"
#include "udbMaintenance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace skylore {

namespace {

std::string Local(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Copies `from` over `to` through a temporary file beside `to`, so that `to`
// holds either its old or its new content whole.
bool ReplaceFile(const QString& from, const QString& to, QString& error) {
    // A leftover temporary is removed first, since QFile::copy does not overwrite an existing
    // file.
    const QString temporary = to + QStringLiteral(".restoring");
    QFile::remove(temporary);
    if (!QFile::copy(from, temporary)) {
        error = QStringLiteral("%1 could not be copied to %2").arg(Native(from), Native(temporary));
        QFile::remove(temporary);
        return false;
    }
    // The rename puts the finished copy in place in one step; on failure the temporary is removed
    // so no ".restoring" file stays behind.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(to).constData()) != 0) {
        error = QStringLiteral("%1 could not be renamed to %2").arg(Native(temporary), Native(to));
        QFile::remove(temporary);
        return false;
    }
    return true;
}

// Puts back what the program cannot do without, for tables of the file's
// kind (flight log or airport file) that nothing could be read of: a table
// the file lacks is made again from the schema, and a flight-log table that
// came back empty after its copy failed gets the rows a new log starts with
// ("DBVersion" only when the file held every table of the current schema, so
// an older log is still offered its upgrade). Answers the tables made or
// filled.
std::vector<std::string> RestoreLostTables(udb::TUdbDataBase& db, const udb::TRebuildReport& report) {
    // The names the file holds now are read before anything is created; known holds every table
    // the rebuild reported on.
    const std::vector<std::string> present = db.TableNames(false);
    std::vector<std::string> known;
    for (const udb::TRebuildTableReport& t : report.Tables)
        known.push_back(t.Table);
    auto in = [](const std::vector<std::string>& names, const std::string& name) {
        for (const std::string& table : names)
            if (QString::fromStdString(table).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    // The file counts as a flight log when the report names any flight-log table, and everyTable
    // stays true only when it names all of them: a report naming two flight-log tables but not the
    // rest gives true and false, so the System defaults are skipped below.
    bool flightLog = false, everyTable = true;
    for (const schema::TTableSpec& spec : schema::FlightLogTables()) {
        flightLog = flightLog || in(known, spec.Name);
        everyTable = everyTable && in(known, spec.Name);
    }
    // Either the flight-log tables or else the airport table alone are handled; a file of neither
    // kind gets nothing back.
    std::vector<const schema::TTableSpec*> kind;
    if (flightLog) {
        for (const schema::TTableSpec& spec : schema::FlightLogTables())
            kind.push_back(&spec);
    } else if (in(known, schema::LocationsTable().Name)) {
        kind.push_back(&schema::LocationsTable());
    }
    std::vector<std::string> restored;
    for (const schema::TTableSpec* spec : kind) {
        if (!in(present, spec->Name)) {
            schema::CreateTableFromSpec(db, *spec);
            restored.emplace_back(spec->Name);
            continue;
        }
        // A table that is present is counted only when its copy failed and left no rows; a failed
        // copy that kept some rows stays as it is.
        for (const udb::TRebuildTableReport& t : report.Tables) {
            if (!t.CopyFailed || t.RowsAfter > 0 ||
                QString::fromStdString(t.Table).compare(QLatin1String(spec->Name), Qt::CaseInsensitive) != 0)
                continue;
            restored.emplace_back(spec->Name);
        }
    }
    // Default rows go only into flight-log tables counted above; a recreated airport table stays
    // empty.
    if (flightLog && !restored.empty())
        schema::WriteDefaultRows(db, [&](const char* table) {
            if (std::string(table) == "System" && !everyTable)
                return false;
            return std::find(restored.begin(), restored.end(), std::string(table)) != restored.end();
        });
    return restored;
}

} // namespace

std::int64_t TRepairResult::RowsLost() const {
    std::int64_t n = 0;
    for (const TRepairTableLoss& t : Tables)
        n += t.RowsLost();
    return n;
}

std::int64_t TRepairResult::ValuesLost() const {
    std::int64_t n = 0;
    for (const TRepairTableLoss& t : Tables)
        n += t.ValuesLost;
    return n;
}

bool TRepairResult::AnyRowsUnknown() const {
    for (const TRepairTableLoss& t : Tables)
        if (t.RowsUnknown())
            return true;
    return false;
}

// Nothing counts as lost only when every table's old row count was known and no rows or values
// were lost.
bool TRepairResult::NothingLost() const {
    return !AnyRowsUnknown() && RowsLost() == 0 && ValuesLost() == 0;
}

// One line per table that lost anything, such as "lost in X: 3 rows, 0 values", with "unknown
// rows" where the old count is not known.
QStringList TRepairResult::LossLines() const {
    QStringList lines;
    for (const TRepairTableLoss& t : Tables) {
        if (!t.LostAny())
            continue;
        const QString rows =
            t.RowsUnknown() ? QStringLiteral("unknown rows") : QStringLiteral("%1 rows").arg(t.RowsLost());
        lines << QStringLiteral("lost in %1: %2, %3 values").arg(t.Table, rows).arg(t.ValuesLost);
    }
    return lines;
}

QString RepairCopyPath(const QString& path, const QDateTime& when) {
    return BeforeCopyPath(path, QStringLiteral("repair"), when);
}

TRepairResult RepairDatabaseFile(const QString& path, const std::string& enginePassword,
                                 const TRepairProgress& progress, const QDateTime& when) {
    TRepairResult result;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Making the path absolute keeps messages and the kept copy's name on the same file whatever
    // the working directory.
    if (!QFileInfo(absolute).isFile()) {
        result.Error = QStringLiteral("The file %1 does not exist.").arg(Native(absolute));
        return result;
    }
    udb::TUdbDataBase db;
    db.SetDataBaseName(Local(absolute));
    if (!enginePassword.empty())
        db.SetPassword(enginePassword);

    // Taking the file for ourselves tells whether anyone else has it open,
    // and opening plays back a journal an interrupted change left beside it.
    // A damaged file may not open at all: that is what the repair is for.
    db.SetExclusive(true);
    try {
        db.Open();
        db.Close();
    } catch (const udb::EUdbDatabaseError& e) {
        try {
            db.Close();
        } catch (const std::exception&) {
        }
        // Only damage lets the repair go on; a wrong password (InvalidPasswordUser) is reported as
        // an open failure and any other engine error as the file being in use.
        if (!udb::IndicatesDamagedFile(e)) {
            result.InUse = e.ErrorCode() != udb::ec::InvalidPasswordUser;
            result.Error = result.InUse
                               ? QStringLiteral("The file %1 is in use: close the program that has it open and "
                                                "try again.")
                                     .arg(Native(absolute))
                               : QStringLiteral("The file %1 could not be opened: %2")
                                     .arg(Native(absolute), QString::fromUtf8(e.what()).simplified());
            return result;
        }
    } catch (const std::exception& e) {
        // Errors that do not come from the engine stop the repair before any copy exists.
        result.Error = QStringLiteral("The file %1 could not be opened: %2")
                           .arg(Native(absolute), QString::fromUtf8(e.what()).simplified());
        return result;
    }
    db.SetExclusive(false);

    // The file as it is, kept before anything changes.
    result.KeptOriginal = RepairCopyPath(absolute, when);
    try {
        // The copy comes before the rebuild so that a failed rebuild can be undone; if it cannot
        // be made, nothing is touched, and the partial copy is removed and KeptOriginal cleared so
        // no report names it.
        udb::CopyDatabase(db, Local(result.KeptOriginal), false);
    } catch (const std::exception& e) {
        QFile::remove(result.KeptOriginal);
        result.Error = QStringLiteral("The copy %1 could not be made, so nothing was repaired: %2")
                           .arg(Native(result.KeptOriginal), QString::fromUtf8(e.what()).simplified());
        result.KeptOriginal.clear();
        return result;
    }

    QString failure;
    try {
        udb::TUpdateProgressProc engineProgress;
        // The adapter passes on the percent only and never touches the engine callback's second
        // argument.
        if (progress)
            engineProgress = [&](int percent, bool&) { progress(percent); };
        const udb::TRebuildReport report = udb::RebuildDatabase(db, enginePassword, engineProgress);
        // With RowsBefore 10, RowsAfter 8 and 4 rows refused, 10 < 12 raises RowsBefore to 12; a
        // negative RowsBefore is left unchanged.
        for (const udb::TRebuildTableReport& t : report.Tables) {
            TRepairTableLoss& loss = result.Tables.emplace_back();
            loss.Table = QString::fromStdString(t.Table);
            loss.RowsBefore = t.RowsBefore;
            loss.RowsAfter = t.RowsAfter;
            loss.ValuesLost = t.ValuesFailed;
            loss.Error = QString::fromUtf8(t.Error.c_str()).simplified();
            // Rows found but refused count as lost even where the old count
            // could not be read.
            if (loss.RowsBefore >= 0 && loss.RowsBefore < loss.RowsAfter + t.RowsFailed)
                loss.RowsBefore = loss.RowsAfter + t.RowsFailed;
        }
        // The rebuilt file must open; tables of a flight log or airport file
        // that could not be rebuilt at all are made again, empty but for the
        // rows a new file starts with, so that the program can open it.
        db.SetExclusive(true);
        // This open also shows whether the rebuilt file opens at all; an exception here leads to
        // the restore below, like a rebuild failure.
        db.Open();
        const std::vector<std::string> recreated = RestoreLostTables(db, report);
        db.Close();
        db.SetExclusive(false);
        // Recreated is set by exact name, matching the spec names RestoreLostTables answers.
        for (TRepairTableLoss& loss : result.Tables)
            if (std::find(recreated.begin(), recreated.end(), loss.Table.toStdString()) != recreated.end())
                loss.Recreated = true;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what()).simplified();
        try {
            db.Close();
        } catch (const std::exception&) {
        }
    }
    // Ok is set only here, after the kept copy exists, so every successful result has a
    // KeptOriginal.
    if (failure.isEmpty()) {
        result.Ok = true;
        return result;
    }
    // A failed run reports no per-table losses; the kept copy goes back over the file, and the
    // message names the copy when that fails.
    result.Tables.clear();
    QString restoreError;
    if (ReplaceFile(result.KeptOriginal, absolute, restoreError))
        result.Error = QStringLiteral("The file %1 could not be repaired and is as it was before: %2")
                           .arg(Native(absolute), failure);
    else
        result.Error = QStringLiteral("The file %1 could not be repaired (%2), and putting it back failed: "
                                      "%3. The file as it was is kept as %4.")
                           .arg(Native(absolute), failure, restoreError, Native(result.KeptOriginal));
    return result;
}

} // namespace skylore

// ---------------------------------------------------------------------------
// The repair commands of the program

namespace skylore {

namespace repairmsg {
const char* const CannotRepairLocations = "Cannot repair the location database. Check that no other program is "
                                          "using the file and that the disk is not write-protected.";
const char* const CannotRepairMain = "Cannot repair the main database. Check that no other program is using the "
                                     "file and that the disk is not write-protected.";
const char* const Repaired = "Database repaired";
const char* const SelectedRepaired = "The selected database has been repaired.";
const char* const SelectedFailed = "An error occured whilst attempting to repair the selected database. Please "
                                   "contact Brantwick for help.";
const char* const RepairingMain = "Repairing main database...";
const char* const RepairingLocations = "Repairing location database...";
const char* const RepairingOther = "Repairing database...";
} // namespace repairmsg

namespace {

// The engine password of an encrypted file, asked through the password
// prompt (its two attempts; a text the file's security header refuses is
// wrong). Empty for a file without one; nothing when it was not given.
std::optional<std::string> EnginePasswordForRepair(Prompt& prompt, const QString& path) {
    // A header that cannot be read counts as unencrypted; the repair then reports what is wrong.
    bool encrypted = false;
    try {
        encrypted = udb::DatabaseFileNeedsPassword(QFile::encodeName(path).toStdString());
    } catch (const std::exception&) {
        return std::string(); // the repair finds out what is wrong
    }
    if (!encrypted)
        return std::string();
    std::string engine;
    // Each attempt probes the file read-only with salvaging, so a damaged file can still refuse a
    // wrong password; any other failure counts as Correct, since the damage is what the repair is
    // for.
    auto verify = [&](const QString& typed) {
        engine = EnginePasswordOf(typed);
        if (engine.empty())
            return TVerifyResult::Wrong;
        udb::TUdbDataBase probe;
        probe.SetReadOnly(true);
        // Past a damage it may have, to the password's own check.
        probe.SetSalvaging(true);
        probe.SetDataBaseName(QFile::encodeName(path).toStdString());
        probe.SetPassword(engine);
        try {
            probe.Open();
            probe.Close();
        } catch (const udb::EUdbDatabaseError& e) {
            if (udb::IndicatesWrongPassword(e)) {
                // Refused bytes are zeroed before clearing, and AskPasswordText returns right
                // after Correct, so engine ends up holding the text that passed.
                std::fill(engine.begin(), engine.end(), '\0');
                engine.clear();
                return TVerifyResult::Wrong;
            }
        } catch (const std::exception&) {
        }
        probe.ForgetPassword();
        return TVerifyResult::Correct;
    };
    std::optional<QString> text = AskPasswordText(prompt, verify, true);
    if (!text)
        return std::nullopt;
    text->fill(QLatin1Char(' '));
    return engine;
}

TRepairResult RepairWithProgress(Prompt& prompt, const QString& path, const char* status) {
    std::optional<std::string> engine = EnginePasswordForRepair(prompt, path);
    // Cancel or too many attempts give a failed result, and RepairDatabaseFile is not called.
    if (!engine) {
        TRepairResult refused;
        refused.Error = QStringLiteral("The file %1 is encrypted and its password was not given.")
                            .arg(QDir::toNativeSeparators(path));
        return refused;
    }
    const QString caption = QString::fromUtf8(status);
    // Progress is capped at 99 while the repair runs and set to 100 only after it returns.
    prompt.ReportProgress(0, 100, caption);
    TRepairResult result = RepairDatabaseFile(
        path, *engine, [&](int percent) { prompt.ReportProgress(std::min(percent, 99), 100, caption); });
    // The engine password is zeroed once the repair no longer needs it.
    std::fill(engine->begin(), engine->end(), '\0');
    prompt.ReportProgress(100, 100, caption);
    return result;
}

QString WithDetail(const char* message, const TRepairResult& result) {
    QString text = QString::fromUtf8(message);
    if (!result.Error.isEmpty())
        text += QStringLiteral("\n\n") + result.Error;
    return text;
}

} // namespace

QStringList RepairReportLines(const TRepairResult& result) {
    QStringList lines;
    lines << QStringLiteral("The file as it was before the repair is kept as %1.")
                 .arg(QDir::toNativeSeparators(result.KeptOriginal));
    const QStringList losses = result.LossLines();
    if (losses.isEmpty())
        lines << QStringLiteral("Nothing was lost.");
    else
        lines << losses;
    return lines;
}

TRepairRun RepairOpenDatabases(TDataModule1& dm, Prompt& prompt, bool main, bool locations,
                               const TRepairHooks& hooks) {
    TRepairRun run;
    if (!main && !locations)
        return run;
    // The log is repaired only while open; hooks.CloseLog and hooks.OpenLog, when set, take the
    // place of the data module's own close and open.
    if (main && dm.DatabaseOpen) {
        const QString path = QFile::decodeName(dm.UdbDatabaseMain.FilePath().c_str());
        if (hooks.CloseLog)
            hooks.CloseLog();
        else
            dm.CloseFlightLog();
        run.Main = RepairWithProgress(prompt, path, repairmsg::RepairingMain);
        run.MainRepaired = run.Main.Ok;
        run.MainFailed = !run.Main.Ok;
        // The log opens again whether or not it was repaired (a failed repair
        // put the file back as it was).
        const bool reopened = hooks.OpenLog ? hooks.OpenLog(path) : dm.OpenFlightLog(path);
        // A log that fails to open after a successful repair turns the run into a failure.
        if (!reopened && run.MainRepaired) {
            run.MainRepaired = false;
            run.MainFailed = true;
        }
    }
    // Errors while closing are ignored; a file still held shows up as in use at the repair's
    // exclusive open.
    if (locations && !dm.UdbDataBaseLocations.DataBaseName().empty()) {
        const QString path = QFile::decodeName(dm.UdbDataBaseLocations.FilePath().c_str());
        try {
            dm.TableLocations.Close();
            dm.UdbDataBaseLocations.Close();
        } catch (const std::exception&) {
        }
        dm.LocationsOpen = false;
        run.Locations = RepairWithProgress(prompt, path, repairmsg::RepairingLocations);
        run.LocationsRepaired = run.Locations.Ok;
        run.LocationsFailed = !run.Locations.Ok;
        if (!dm.OpenLocationsFile(path) && run.LocationsRepaired) {
            run.LocationsRepaired = false;
            run.LocationsFailed = true;
        }
    }
    if (run.LocationsFailed)
        prompt.ShowMessage(MessageKind::Error, WithDetail(repairmsg::CannotRepairLocations, run.Locations));
    if (run.MainFailed)
        prompt.ShowMessage(MessageKind::Error, WithDetail(repairmsg::CannotRepairMain, run.Main));
    // Each failed file gets its own error; the success report appears only when nothing failed, so
    // a mixed run shows just the error.
    if (!run.LocationsFailed && !run.MainFailed && (run.MainRepaired || run.LocationsRepaired)) {
        QStringList lines{QString::fromUtf8(repairmsg::Repaired)};
        if (run.MainRepaired)
            lines << QString() << RepairReportLines(run.Main);
        if (run.LocationsRepaired)
            lines << QString() << RepairReportLines(run.Locations);
        prompt.ShowMessage(MessageKind::Information, lines.join(QLatin1Char('\n')));
    }
    return run;
}

TRepairResult RepairSelectedFile(TDataModule1& dm, Prompt& prompt, const QString& path) {
    // The airport file is open while no log is: it is let go for its repair.
    QString locations;
    if (!dm.UdbDataBaseLocations.DataBaseName().empty())
        locations = QFile::decodeName(dm.UdbDataBaseLocations.FilePath().c_str());
    // Canonical paths let another spelling of the airport file's path, or a link to it, count as
    // the same file.
    const bool isLocations =
        !locations.isEmpty() && QFileInfo(locations).canonicalFilePath() == QFileInfo(path).canonicalFilePath();
    if (isLocations) {
        try {
            dm.TableLocations.Close();
            dm.UdbDataBaseLocations.Close();
        } catch (const std::exception&) {
        }
        dm.LocationsOpen = false;
    }
    TRepairResult result = RepairWithProgress(prompt, path, repairmsg::RepairingOther);
    // The airport file is reopened whatever the outcome; whether it opened is not checked here.
    if (isLocations)
        dm.OpenLocationsFile(locations);
    if (result.Ok) {
        QStringList lines{QString::fromUtf8(repairmsg::SelectedRepaired), QString()};
        lines << RepairReportLines(result);
        prompt.ShowMessage(MessageKind::Information, lines.join(QLatin1Char('\n')));
    } else {
        prompt.ShowMessage(MessageKind::Error, WithDetail(repairmsg::SelectedFailed, result));
    }
    return result;
}

bool RepairDamagedLogFile(Prompt& prompt, const QString& path) {
    const TRepairResult result = RepairWithProgress(prompt, path, repairmsg::RepairingMain);
    if (!result.Ok) {
        prompt.ShowMessage(MessageKind::Error, WithDetail(repairmsg::CannotRepairMain, result));
        return false;
    }
    QStringList lines{QString::fromUtf8(repairmsg::Repaired), QString()};
    lines << RepairReportLines(result);
    prompt.ShowMessage(MessageKind::Information, lines.join(QLatin1Char('\n')));
    return true;
}

void InstallRepairOffer(TDataModule1& dm) {
    // dm is captured by reference and its prompt is fetched at each call, so the hook depends on
    // dm staying alive.
    dm.RepairDamagedLog = [&dm](const QString& path) { return RepairDamagedLogFile(dm.GetPrompt(), path); };
}

} // namespace skylore
