#include "CliArgs.h"
#include "LogSession.h"
#include "LogCommands.h"

#include "ReadOnlyLog.h"

#include "DM.h"
#include "SystemValues.h"

#include <QString>

#include <algorithm>
#include <ostream>
#include <stdexcept>

namespace skylore::cli {

int RunInfo(const std::vector<std::string>& args, std::ostream& out) {
    const CliArgs parsed(args, {"password-file"});
    if (parsed.Positional().size() != 1)
        throw UsageError("expected one argument: the flight log");
    TReadOnlyLog log(parsed.Positional().front());
    log.CheckPassword(parsed.Get("password-file"));

    struct TRow {
        std::string Name;
        int Count;
    };
    std::vector<TRow> rows;
    int version = 0;
    bool password = false;
    try {
        const auto names = log.DataBase().TableNames();
        if (std::find(names.begin(), names.end(), "System") != names.end()) {
            TSystemValues values(log.Table("System"));
            version = values.GetSystemInteger(kSysDBVersion);
            password = !values.GetSystemString(kSysPassword).isEmpty();
        }
        for (const std::string& name : names)
            rows.push_back({name, log.Table(name).RecordCount()});
    } catch (const std::exception&) {
        throw std::runtime_error(QString::fromUtf8(dmmsg::CannotOpenFile).arg(log.Path()).toStdString());
    }
    out << "file: " << parsed.Positional().front() << "\n";
    out << "schema version: " << version << "\n";
    out << "password: " << (password ? "yes" : "no") << "\n";
    out << "encrypted: " << (log.DataBase().PasswordProtected() ? "yes" : "no") << "\n";
    out << "night: " << NightDefinitionText(StoredSettings()) << "\n";
    out << "tables: " << rows.size() << "\n";
    size_t width = 0;
    for (const TRow& r : rows)
        width = std::max(width, r.Name.size());
    for (const TRow& r : rows)
        out << "  " << r.Name << std::string(width - r.Name.size() + 2, ' ') << r.Count << "\n";
    return 0;
}

} // namespace skylore::cli
