#include "RecordsCommands.h"

#include "CliArgs.h"
#include "DM.h"
#include "ReadOnlyLog.h"
#include "Reminders.h"
#include "TimeHelpers.h"
#include "Windows1252.h"
#include "udbUdbTable.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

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
    log.RefuseProtected();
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

} // namespace skylore::cli
