#include "CliArgs.h"
#include "LogCommands.h"

#include "DM.h"
#include "SystemValues.h"
#include "udbDatabase.h"
#include "udbUdbTable.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <ostream>
#include <stdexcept>

namespace skylore::cli {

int RunInfo(const std::vector<std::string>& args, std::ostream& out) {
    const CliArgs parsed(args, {});
    if (parsed.Positional().size() != 1)
        throw UsageError("expected one argument: the flight log");
    const QString path = QFile::decodeName(parsed.Positional().front().c_str());
    if (!QFileInfo(path).isFile())
        throw std::runtime_error(QString::fromUtf8(dmmsg::FileDoesNotExist).arg(path).toStdString());

    struct TRow {
        std::string Name;
        int Count;
    };
    std::vector<TRow> rows;
    int version = 0;
    bool password = false;
    try {
        udb::TUdbDataBase db;
        db.SetReadOnly(true);
        db.SetDataBaseName(QFile::encodeName(path).toStdString());
        db.Open();
        const auto names = db.TableNames();
        if (std::find(names.begin(), names.end(), "System") != names.end()) {
            udb::TUdbTable system;
            system.SetDataBase(&db);
            system.SetTableName("System");
            system.Open();
            TSystemValues values(system);
            version = values.GetSystemInteger(kSysDBVersion);
            password = !values.GetSystemString(kSysPassword).isEmpty();
        }
        for (const std::string& name : names) {
            udb::TUdbTable table;
            table.SetDataBase(&db);
            table.SetTableName(name);
            table.Open();
            rows.push_back({name, table.RecordCount()});
        }
    } catch (const std::exception&) {
        throw std::runtime_error(QString::fromUtf8(dmmsg::CannotOpenFile).arg(path).toStdString());
    }
    out << "file: " << parsed.Positional().front() << "\n";
    out << "schema version: " << version << "\n";
    out << "password: " << (password ? "yes" : "no") << "\n";
    out << "tables: " << rows.size() << "\n";
    size_t width = 0;
    for (const TRow& r : rows)
        width = std::max(width, r.Name.size());
    for (const TRow& r : rows)
        out << "  " << r.Name << std::string(width - r.Name.size() + 2, ' ') << r.Count << "\n";
    return 0;
}

} // namespace skylore::cli
