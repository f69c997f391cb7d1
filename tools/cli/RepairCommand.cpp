#include "RepairCommand.h"

#include "CliArgs.h"
#include "LogPasswordOption.h"
#include "ReadOnlyLog.h"

#include "LogEncryption.h"
#include "LogRepair.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>
#include <ostream>
#include <stdexcept>

namespace skylore::cli {

namespace {

// A protected log keeps its gate: where the file can still be read, its
// password is asked before anything is done. A file too damaged to tell is
// repaired without (the repair shows nothing of its content). Answers the
// engine password an encrypted log opens with.
std::string PassGateWhereReadable(const std::string& argument, const std::optional<std::string>& passwordFile) {
    std::optional<TReadOnlyLog> log;
    try {
        log.emplace(argument);
    } catch (const std::exception&) {
        return {};
    }
    TLogPasswordOption password(passwordFile);
    try {
        log->CheckPassword(password);
    } catch (const std::exception& e) {
        // Only a damaged System table lets the repair go on.
        if (std::string(e.what()).find("is damaged") == std::string::npos)
            throw;
    }
    return log->Encrypted() ? EnginePasswordOf(password.Get(log->Path())) : std::string();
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
    std::string enginePassword = PassGateWhereReadable(argument, a.Get("password-file"));

    const TRepairResult r = RepairDatabaseFile(path, enginePassword);
    std::fill(enginePassword.begin(), enginePassword.end(), '\0');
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
