// skylore-cli aircraft and pilots: the reference lists of a flight log.
//
// Text output is one header line and one line per row, the columns separated
// by a tab; flags are "yes" or "no", and a tab or line break inside a text is
// written as a blank so that every row stays on its line. With --json the
// output is one JSON array of objects, flags as true or false.
#include "CliArgs.h"
#include "LogCommands.h"
#include "ReadOnlyLog.h"

#include "DM.h"
#include "Windows1252.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <map>
#include <ostream>
#include <stdexcept>

namespace skylore::cli {

namespace {

// One row: a text (QString) or a flag (bool) for each column.
using TRow = std::vector<QJsonValue>;

QString Text(const udb::TField& field) {
    return field.IsNull() ? QString() : DecodeWindows1252(field.AsString());
}

bool Flag(const udb::TField& field) {
    return !field.IsNull() && field.AsBoolean();
}

std::string TextCell(const QJsonValue& value) {
    if (value.isBool())
        return value.toBool() ? "yes" : "no";
    QString text = value.toString();
    for (QChar& c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    return text.toStdString();
}

void WriteRows(std::ostream& out, bool json, const std::vector<const char*>& keys,
               const std::vector<TRow>& rows) {
    if (json) {
        QJsonArray array;
        for (const TRow& row : rows) {
            QJsonObject object;
            for (size_t i = 0; i < keys.size(); ++i)
                object.insert(QLatin1String(keys[i]), row[i]);
            array.append(object);
        }
        out << QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString() << "\n";
        return;
    }
    for (size_t i = 0; i < keys.size(); ++i)
        out << (i ? "\t" : "") << keys[i];
    out << "\n";
    for (const TRow& row : rows) {
        for (size_t i = 0; i < row.size(); ++i)
            out << (i ? "\t" : "") << TextCell(row[i]);
        out << "\n";
    }
}

// Parses LOG [--json], opens the log read-only, refuses a protected one and
// writes the rows `read` gives; a failure while reading is the program's
// message about a damaged file.
int RunList(const std::vector<std::string>& args, std::ostream& out, const std::vector<const char*>& keys,
            const std::function<std::vector<TRow>(TReadOnlyLog&)>& read) {
    const CliArgs parsed(args, {"password-file"}, {"json"});
    if (parsed.Positional().size() != 1)
        throw UsageError("expected one argument: the flight log");
    TReadOnlyLog log(parsed.Positional().front());
    log.CheckPassword(parsed.Get("password-file"));
    std::vector<TRow> rows;
    try {
        rows = read(log);
    } catch (const std::exception&) {
        throw std::runtime_error(QString::fromUtf8(dmmsg::SomethingWrong).arg(log.Path()).toStdString());
    }
    WriteRows(out, parsed.Has("json"), keys, rows);
    return 0;
}

} // namespace

int RunAircraft(const std::vector<std::string>& args, std::ostream& out) {
    return RunList(args, out, {"registration", "type", "category", "visible"}, [](TReadOnlyLog& log) {
        std::map<std::int32_t, QString> categories;
        udb::TUdbTable& c = log.Table("Aircraft_Categories");
        for (c.First(); !c.Eof(); c.Next())
            categories[c.FieldByName("Aircraft_Category_ID").AsInteger()] =
                Text(c.FieldByName("Aircraft_Category_Name"));
        struct TType {
            QString Icao, Category;
        };
        std::map<std::int32_t, TType> types;
        udb::TUdbTable& t = log.Table("Aircraft_Types");
        for (t.First(); !t.Eof(); t.Next()) {
            const udb::TField& category = t.FieldByName("Aircraft_Category_ID");
            const auto found = category.IsNull() ? categories.end() : categories.find(category.AsInteger());
            types[t.FieldByName("Aircraft_Type_ID").AsInteger()] = {
                Text(t.FieldByName("Aircraft_ICAO_Type")),
                found == categories.end() ? QString() : found->second};
        }
        std::vector<TRow> rows;
        udb::TUdbTable& a = log.Table("Aircraft", "IndexOnRegistration");
        for (a.First(); !a.Eof(); a.Next()) {
            const udb::TField& typeId = a.FieldByName("Aircraft_Type_ID");
            const auto type = typeId.IsNull() ? types.end() : types.find(typeId.AsInteger());
            const TType none;
            const TType& of = type == types.end() ? none : type->second;
            rows.push_back({Text(a.FieldByName("Aircraft_Registration")), of.Icao, of.Category,
                            Flag(a.FieldByName("Visible"))});
        }
        return rows;
    });
}

int RunPilots(const std::vector<std::string>& args, std::ostream& out) {
    return RunList(args, out, {"name", "p1", "p2", "visible"}, [](TReadOnlyLog& log) {
        std::vector<TRow> rows;
        udb::TUdbTable& p = log.Table("Pilots", "IndexOnName");
        for (p.First(); !p.Eof(); p.Next())
            rows.push_back({Text(p.FieldByName("Name")), Flag(p.FieldByName("P1")), Flag(p.FieldByName("P2")),
                            Flag(p.FieldByName("Visible"))});
        return rows;
    });
}

} // namespace skylore::cli
