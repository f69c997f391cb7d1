#include "RepairCommand.h"

#include "CliArgs.h"
#include "ReadOnlyLog.h"

#include "LogRepair.h"

#include <QFile>
#include <QFileInfo>

#include <optional>
#include <ostream>
#include <stdexcept>

namespace skylore::cli {

namespace {

// A protected log keeps its gate: where the file can still be read, its
// password is asked before anything is done. A file too damaged to tell is
// repaired without (the repair shows nothing of its content).
void PassGateWhereReadable(const std::string& argument, const std::optional<std::string>& passwordFile) {
    std::optional<TReadOnlyLog> log;
    try {
        log.emplace(argument);
    } catch (const std::exception&) {
        return;
    }
    try {
        log->CheckPassword(passwordFile);
    } catch (const std::exception& e) {
        // Only a damaged System table lets the repair go on.
        if (std::string(e.what()).find("is damaged") != std::string::npos)
            return;
        throw;
    }
}

} // namespace

int RunRepair(const std::vector<std::string>& args, std::ostream& out) {
    const CliArgs a(args, {"password-file"}, {});
    if (a.Positional().size() != 1)
        throw UsageError("expected one argument: the database file");
    const std::string& argument = a.Positional().front();
    const QString path = QFileInfo(QFile::decodeName(argument.c_str())).absoluteFilePath();
    if (!QFileInfo(path).isFile())
        throw std::runtime_error("the file " + path.toStdString() + " does not exist");
    PassGateWhereReadable(argument, a.Get("password-file"));

    const TRepairResult r = RepairDatabaseFile(path);
    if (!r.Ok)
        throw std::runtime_error(r.Error.toStdString());
    out << "original kept as " << QFileInfo(r.KeptOriginal).absoluteFilePath().toStdString() << "\n";
    for (const QString& line : r.LossLines())
        out << line.toStdString() << "\n";
    if (r.NothingLost())
        out << "repair: nothing lost\n";
    else
        out << "repair: " << r.RowsLost() << " rows and " << r.ValuesLost() << " values lost\n";
    return 0;
}

} // namespace skylore::cli
