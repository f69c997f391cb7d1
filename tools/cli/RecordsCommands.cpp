#include "RecordsCommands.h"

#include "CliArgs.h"
#include "DM.h"
#include "ReadOnlyLog.h"
#include "Reminders.h"
#include "SimSessionGrids.h"
#include "TimeHelpers.h"
#include "Windows1252.h"
#include "udbUdbTable.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <stdexcept>

namespace skylore::cli {

namespace {

double ParseDay(const std::string& text, const std::string& flag) {
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const auto m = form.match(QString::fromStdString(text));
    if (m.hasMatch()) {
        const int y = m.captured(1).toInt(), mo = m.captured(2).toInt(), d = m.captured(3).toInt();
        if (IsValidDate(y, mo, d))
            return EncodeDate(y, mo, d);
    }
    throw UsageError("--" + flag + " must be a date YYYY-MM-DD, not \"" + text + "\"");
}

QString IsoDate(double day) {
    const CalendarDate d = DecodeDate(day);
    return QDate(d.year, d.month, d.day).toString(Qt::ISODate);
}

QJsonValue OptionalDate(const std::optional<double>& d) {
    return d ? QJsonValue(IsoDate(*d)) : QJsonValue(QJsonValue::Null);
}

const char* StateName(TReminderState s) {
    switch (s) {
    case TReminderState::Valid: return "valid";
    case TReminderState::Expiring: return "expiring";
    case TReminderState::Expired: return "expired";
    }
    return "";
}

const char* SourceName(TReminderSource s) {
    switch (s) {
    case TReminderSource::Reminder: return "reminder";
    case TReminderSource::Simulator: return "simulator";
    case TReminderSource::Currency: return "currency";
    }
    return "";
}

// The flights' dates, types and counts from the log's tables.
std::vector<TCurrencyFlight> ReadFlights(TReadOnlyLog& log, std::map<std::int32_t, QString>& typeNames) {
    udb::TUdbTable& types = log.Table("Aircraft_Types");
    for (types.First(); !types.Eof(); types.Next())
        typeNames[types.FieldByName("Aircraft_Type_ID").AsInteger()] =
            DecodeWindows1252(types.FieldByName("Aircraft_ICAO_Type").AsString());
    std::map<std::int32_t, std::int32_t> aircraftType;
    udb::TUdbTable& aircraft = log.Table("Aircraft");
    for (aircraft.First(); !aircraft.Eof(); aircraft.Next()) {
        const std::int32_t type = aircraft.FieldByName("Aircraft_Type_ID").AsInteger();
        aircraftType[aircraft.FieldByName("Aircraft_ID").AsInteger()] = typeNames.count(type) ? type : 0;
    }
    std::vector<TCurrencyFlight> flights;
    udb::TUdbTable& t = log.Table("Flights");
    udb::TField& date = t.FieldByName("Date_Of_Flight");
    udb::TField& ac = t.FieldByName("Aircraft_ID");
    udb::TField& dto = t.FieldByName("DayTakeOffs");
    udb::TField& nto = t.FieldByName("NightTakeOffs");
    udb::TField& dld = t.FieldByName("DayLandings");
    udb::TField& nld = t.FieldByName("NightLandings");
    for (t.First(); !t.Eof(); t.Next()) {
        if (date.IsNull() || date.AsDateTime() == 0)
            continue;
        const auto found = aircraftType.find(ac.AsInteger());
        flights.push_back({date.AsDateTime(), found == aircraftType.end() ? 0 : found->second, dto.AsInteger(),
                           nto.AsInteger(), dld.AsInteger(), nld.AsInteger()});
    }
    return flights;
}

} // namespace

int RunReminders(const std::vector<std::string>& args, std::ostream& out) {
    const CliArgs parsed(args, {"at", "password-file"}, {"json"});
    if (parsed.Positional().size() != 1)
        throw UsageError("expected one argument: the flight log");
    const auto at = parsed.Get("at");
    const double day = at ? ParseDay(*at, "at") : [] {
        const QDate today = QDate::currentDate();
        return EncodeDate(today.year(), today.month(), today.day());
    }();

    TReadOnlyLog log(parsed.Positional().front());
    log.CheckPassword(parsed.Get("password-file"));
    TReminderInput in;
    try {
        in.Reminders = ReadReminderRows(log.Table("Reminders"));
        in.Sessions = ReadSessionRows(log.Table("Sim_Sessions"));
        in.Silences = ReadCurrencySilences(log.Table("System"));
        in.Flights = ReadFlights(log, in.AircraftTypes);
    } catch (const std::exception&) {
        throw std::runtime_error(QString::fromUtf8(dmmsg::SomethingWrong).arg(log.Path()).toStdString());
    }
    const std::vector<TReminderEntry> entries =
        ComputeReminders(in, day, {std::begin(kCurrencyRules), std::end(kCurrencyRules)});

    if (parsed.Has("json")) {
        QJsonArray list;
        for (const TReminderEntry& e : entries) {
            QJsonObject o;
            o["source"] = SourceName(e.Source);
            o["id"] = e.Id ? QJsonValue(*e.Id) : QJsonValue(QJsonValue::Null);
            o["description"] = e.Description;
            o["due"] = OptionalDate(e.Due);
            o["warn_from"] = OptionalDate(e.WarnFrom);
            o["state"] = StateName(e.State);
            o["silenced"] = e.Silenced;
            o["text"] = e.Text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(e.Text);
            if (e.Source == TReminderSource::Currency) {
                o["rule"] = CurrencyRuleName(*e.Rule);
                o["aircraft_type"] = e.AircraftType ? QJsonValue(*e.AircraftType) : QJsonValue(QJsonValue::Null);
                o["aircraft_type_id"] = e.AircraftTypeId;
                o["required"] = e.Required;
                o["take_offs"] = e.TakeOffs;
                o["landings"] = e.Landings;
            }
            list.append(o);
        }
        QJsonObject root;
        root["at"] = IsoDate(day);
        root["reminders"] = list;
        out << QJsonDocument(root).toJson(QJsonDocument::Compact).toStdString() << "\n";
        return 0;
    }
    for (const TReminderEntry& e : entries) {
        QString description = e.Description;
        description.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        out << StateName(e.State) << '\t' << (e.Due ? IsoDate(*e.Due).toStdString() : std::string("-")) << '\t'
            << (e.Silenced ? "silenced" : "-") << '\t' << description.toStdString() << '\n';
    }
    return 0;
}

namespace {

// Keys of a reference table to one of its texts.
std::map<std::int32_t, QString> Names(TReadOnlyLog& log, const char* table, const char* key, const char* text) {
    std::map<std::int32_t, QString> names;
    udb::TUdbTable& t = log.Table(table);
    udb::TField& k = t.FieldByName(key);
    udb::TField& v = t.FieldByName(text);
    for (t.First(); !t.Eof(); t.Next())
        names[k.AsInteger()] = DecodeWindows1252(v.AsString());
    return names;
}

QJsonValue Lookup(const std::map<std::int32_t, QString>& names, udb::TField& key) {
    if (key.IsNull())
        return QJsonValue::Null;
    const auto found = names.find(key.AsInteger());
    return found == names.end() ? QJsonValue(QJsonValue::Null) : QJsonValue(found->second);
}

QJsonValue DateValue(udb::TField& f) {
    if (f.IsNull() || f.AsDateTime() == 0)
        return QJsonValue::Null;
    return IsoDate(std::floor(f.AsDateTime()));
}

QJsonValue TimeValue(udb::TField& f) {
    if (f.IsNull())
        return QJsonValue::Null;
    return QString::fromStdString(FormatHoursMinutes(f.AsDateTime() - std::floor(f.AsDateTime())));
}

QJsonValue TextValue(udb::TField& f) {
    if (f.IsNull())
        return QJsonValue::Null;
    return DecodeWindows1252(f.AsString());
}

bool Flag(udb::TField& f) {
    return !f.IsNull() && f.AsBoolean();
}

struct TSortedRow {
    double Date; // -1 without a date
    double Start;
    std::int32_t Id;
    QJsonObject Value;
};

QJsonArray Sorted(std::vector<TSortedRow>& rows) {
    // The order of the list windows.
    auto start = [](double s) { return s < 0 ? std::nullopt : std::optional<double>(s); };
    std::sort(rows.begin(), rows.end(), [&start](const TSortedRow& a, const TSortedRow& b) {
        return SessionListedBefore(a.Date, start(a.Start), a.Id, b.Date, start(b.Start), b.Id);
    });
    QJsonArray list;
    for (const TSortedRow& r : rows)
        list.append(r.Value);
    return list;
}

QString Cell(const QJsonValue& v) {
    if (v.isNull() || v.isUndefined())
        return QStringLiteral("-");
    if (v.isBool())
        return v.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
    if (v.isDouble())
        return QString::number(v.toDouble());
    QString text = v.toString();
    text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

int RunSims(const std::vector<std::string>& args, std::ostream& out) {
    const CliArgs parsed(args, {"password-file"}, {"json"});
    if (parsed.Positional().size() != 1)
        throw UsageError("expected one argument: the flight log");
    TReadOnlyLog log(parsed.Positional().front());
    log.CheckPassword(parsed.Get("password-file"));
    std::vector<TSortedRow> trainee, trainer;
    try {
        const auto pilots = Names(log, "Pilots", "PilotID", "Name");
        const auto simulators = Names(log, "Simulators", "Simulator_ID", "Simulator_Code");
        const auto types = Names(log, "Sim_Session_Types", "ID", "Session_Type");
        udb::TUdbTable& s = log.Table("Sim_Sessions");
        for (s.First(); !s.Eof(); s.Next()) {
            auto f = [&s](const char* name) -> udb::TField& { return s.FieldByName(name); };
            QJsonObject o;
            o["id"] = f("Sim_Session_ID").AsInteger();
            o["date"] = DateValue(f("Sim_Session_Date"));
            o["start"] = TimeValue(f("Time_in"));
            o["finish"] = TimeValue(f("Time_Out"));
            o["duration"] = f("Sim_Session_Duration").IsNull() ? QJsonValue(QJsonValue::Null)
                                                               : QJsonValue(f("Sim_Session_Duration").AsFloat());
            o["duration_hm"] = f("Sim_Session_Duration_HM").IsNull()
                                   ? QJsonValue(QJsonValue::Null)
                                   : QJsonValue(QString::fromStdString(
                                         FormatHoursMinutes(f("Sim_Session_Duration_HM").AsDateTime())));
            o["simulator"] = Lookup(simulators, f("Sim_Session_Simulator_ID"));
            o["session_type"] = Lookup(types, f("Session_Type"));
            const bool expires = Flag(f("Sim_Session_Expires"));
            o["expires"] = expires;
            o["expiry_date"] = expires ? DateValue(f("Sim_Session_ExpiryDate")) : QJsonValue(QJsonValue::Null);
            o["p1"] = Lookup(pilots, f("P1_ID"));
            o["p2"] = Lookup(pilots, f("P2_ID"));
            o["trainer"] = Lookup(pilots, f("TRAINER_ID"));
            o["practice"] = TextValue(f("Sim_Session_Practice"));
            o["remarks"] = TextValue(f("Sim_Session_Remarks"));
            const bool dated = !f("Sim_Session_Date").IsNull() && f("Sim_Session_Date").AsDateTime() != 0;
            trainee.push_back({dated ? std::floor(f("Sim_Session_Date").AsDateTime()) : -1e9,
                               f("Time_in").IsNull() ? -1.0 : f("Time_in").AsDateTime(),
                               f("Sim_Session_ID").AsInteger(), o});
        }
        udb::TUdbTable& t = log.Table("Sim_Sessions_Trainer");
        for (t.First(); !t.Eof(); t.Next()) {
            auto f = [&t](const char* name) -> udb::TField& { return t.FieldByName(name); };
            QJsonObject o;
            o["id"] = f("ID").AsInteger();
            o["date"] = DateValue(f("Date"));
            o["simulator"] = Lookup(simulators, f("Simulator_ID"));
            o["location"] = TextValue(f("Location"));
            for (const char* seat : {"P1", "P2"}) {
                const std::string p(seat);
                QJsonObject trainee;
                trainee["name"] = Lookup(pilots, f((p + "_ID").c_str()));
                trainee["session_type"] = Lookup(types, f((p + "_Session_Type").c_str()));
                trainee["licence_signed"] = Flag(f((p + "_Licence_Signed").c_str()));
                trainee["pass"] = Flag(f((p + "_Pass").c_str()));
                trainee["notes"] = TextValue(f((p + "_Notes").c_str()));
                o[QString::fromLatin1(seat).toLower()] = trainee;
            }
            const bool dated = !f("Date").IsNull() && f("Date").AsDateTime() != 0;
            trainer.push_back({dated ? std::floor(f("Date").AsDateTime()) : -1e9, 0, f("ID").AsInteger(), o});
        }
    } catch (const std::exception&) {
        throw std::runtime_error(QString::fromUtf8(dmmsg::SomethingWrong).arg(log.Path()).toStdString());
    }
    const QJsonArray traineeList = Sorted(trainee), trainerList = Sorted(trainer);
    if (parsed.Has("json")) {
        QJsonObject root;
        root["trainee"] = traineeList;
        root["trainer"] = trainerList;
        out << QJsonDocument(root).toJson(QJsonDocument::Compact).toStdString() << "\n";
        return 0;
    }
    out << "trainee: id\tdate\tstart\tfinish\tduration\tsimulator\tsession type\texpiry\tp1\tp2\ttrainer\n";
    for (const QJsonValue& v : traineeList) {
        const QJsonObject o = v.toObject();
        QStringList cells;
        for (const char* key : {"id", "date", "start", "finish", "duration_hm", "simulator", "session_type",
                                "expiry_date", "p1", "p2", "trainer"})
            cells << Cell(o[QLatin1String(key)]);
        out << cells.join(QLatin1Char('\t')).toStdString() << "\n";
    }
    out << "trainer: id\tdate\tsimulator\tlocation\tp1\tp1 pass\tp2\tp2 pass\n";
    for (const QJsonValue& v : trainerList) {
        const QJsonObject o = v.toObject();
        const QJsonObject p1 = o["p1"].toObject(), p2 = o["p2"].toObject();
        const QStringList cells{Cell(o["id"]),   Cell(o["date"]),    Cell(o["simulator"]), Cell(o["location"]),
                                Cell(p1["name"]), Cell(p1["pass"]),  Cell(p2["name"]),     Cell(p2["pass"])};
        out << cells.join(QLatin1Char('\t')).toStdString() << "\n";
    }
    return 0;
}

} // namespace skylore::cli
