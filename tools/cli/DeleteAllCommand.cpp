#include "DeleteAllCommand.h"

#include "CliArgs.h"
#include "LogSession.h"
#include "ReadOnlyLog.h"

#include "DM.h"
#include "DataProvider.h"
#include "DeleteAllFlights.h"
#include "MemTables.h"
#include "RecordingPrompt.h"
#include "udbUdbTable.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <ostream>
#include <stdexcept>

namespace skylore::cli {

namespace {

// The dialog's question on the terminal; true when the answer is YES in any
// letter case. Nothing when there is no terminal to ask.
std::optional<bool> AskOnTerminal() {
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0)
        return std::nullopt;
    const std::string ask =
        "Do you really want to delete all the flights in your database?\n"
        "This action cannot be undone! Type 'YES' to delete all flights, anything else to go back: ";
    [[maybe_unused]] const auto w = ::write(tty, ask.data(), ask.size());
    std::string line;
    char c = 0;
    while (::read(tty, &c, 1) == 1 && c != '\n')
        line += c;
    ::close(tty);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line).toUpper() == QStringLiteral("YES");
}

} // namespace

int RunDeleteAll(const std::vector<std::string>& args, std::ostream& out) {
    const CliArgs a(args, {"password-file"}, {"yes"});
    if (a.Positional().size() != 1)
        throw UsageError("expected one argument: the flight log");
    TMemTables mem;
    TFlightsDataSource source{mem};
    RecordingPrompt prompt;
    TDataModule1 dm{mem, source, prompt};
    const QString path = QFileInfo(QFile::decodeName(a.Positional().front().c_str())).absoluteFilePath();
    UsePasswordOption(dm, prompt, path, a.Get("password-file"));
    if (!dm.OpenFlightLog(path)) {
        if (dm.LastOpenFoundDamage)
            throw std::runtime_error(DamagedLogError(path));
        throw std::runtime_error(LastProblem(prompt, "the flight log cannot be opened"));
    }
    if (dm.TableFlights.RecordCount() == 0) {
        out << "nothing to delete\n";
        return 0;
    }
    if (!a.Has("yes")) {
        const std::optional<bool> answer = AskOnTerminal();
        if (!answer)
            throw UsageError("no terminal to confirm on: give --yes to delete all flights");
        if (!*answer)
            throw std::runtime_error("not confirmed; nothing was deleted");
    }
    const TDeleteAllResult r = DeleteAllFlights(dm);
    if (!r.Ok)
        throw std::runtime_error(r.Error.toStdString());
    out << "safety copy: " << QFileInfo(r.SafetyCopy).absoluteFilePath().toStdString() << "\n";
    out << "deleted " << r.Flights << " flights and " << r.Attachments << " attachments\n";
    dm.CloseFlightLog();
    return 0;
}

} // namespace skylore::cli
