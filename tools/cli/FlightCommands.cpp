#include "FlightCommands.h"

#include "CalcCommand.h"
#include "CliArgs.h"
#include "FlightRows.h"
#include "LogSession.h"
#include "ReadOnlyLog.h"

#include "DM.h"
#include "DataProvider.h"
#include "FlightEntry.h"
#include "LogSchema.h"
#include "MemTables.h"
#include "Recalculate.h"
#include "RecordingPrompt.h"
#include "Settings.h"
#include "SettingsStore.h"
#include "TimeCalc.h"
#include "TimeEdit.h"
#include "TimeHelpers.h"
#include "Windows1252.h"
#include "udbUdbTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>
#include <stdexcept>

namespace skylore::cli {

namespace {

// ---------------------------------------------------------------------------
// Options

QString Decode(const std::string& argument) {
    return QString::fromUtf8(argument.data(), static_cast<qsizetype>(argument.size()));
}

// A text option that the log must be able to store: Windows-1252 and, when
// `maxLength` is above 0, at most that many characters once trimmed.
std::optional<QString> TextOption(const CliArgs& args, const std::string& flag, int maxLength) {
    const auto given = args.Get(flag);
    if (!given)
        return std::nullopt;
    const QString text = Decode(*given);
    if (!EncodeWindows1252(text))
        throw UsageError("--" + flag + " \"" + *given + "\" holds a character the flight log cannot store");
    if (maxLength > 0 && text.trimmed().size() > maxLength)
        throw UsageError("--" + flag + " \"" + *given + "\" is too long: the flight log holds at most " +
                         std::to_string(maxLength) + " characters");
    return text;
}

double ParseDateOption(const std::string& text, const std::string& flag) {
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const auto m = form.match(Decode(text));
    if (m.hasMatch()) {
        const int y = m.captured(1).toInt(), mo = m.captured(2).toInt(), d = m.captured(3).toInt();
        if (IsValidDate(y, mo, d))
            return EncodeDate(y, mo, d);
    }
    throw UsageError("--" + flag + " must be a date YYYY-MM-DD, not \"" + text + "\"");
}

double ParseTimeOption(const std::string& text, const std::string& flag) {
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    const auto m = form.match(Decode(text));
    if (m.hasMatch()) {
        const int h = m.captured(1).toInt(), mi = m.captured(2).toInt();
        if (h < 24 && mi < 60)
            return EncodeTime(h, mi);
    }
    throw UsageError("--" + flag + " must be a time HH:MM (UTC), not \"" + text + "\"");
}

std::optional<std::int32_t> CountOption(const CliArgs& args, const std::string& flag) {
    const auto given = args.Get(flag);
    if (!given)
        return std::nullopt;
    const int n = ParseInt(*given, "--" + flag);
    if (n < 0 || n > 10000)
        throw UsageError("--" + flag + " must be a count from 0 to 10000, not " + *given);
    return n;
}

// The IFR time as the IFR editor reads typed text: hours:minutes when it
// holds a colon, decimal hours otherwise.
TTimeValue ParseIfr(const std::string& text, int storeDecimalDigits) {
    static const QRegularExpression clock(QStringLiteral("^\\d{0,4}:[0-5]\\d$"));
    static const QRegularExpression decimal(QStringLiteral("^\\d+(\\.\\d+)?$"));
    const QString typed = Decode(text);
    if (clock.match(typed).hasMatch()) {
        const TTimeEditValue v = ReadTimeEdit(typed, false, storeDecimalDigits);
        return {v.DecimalHours, v.HoursMinutes};
    }
    if (decimal.match(typed).hasMatch()) {
        const double hours = typed.toDouble();
        return {hours, hours / 24.0};
    }
    throw UsageError("--ifr must be hours:minutes (1:30) or decimal hours (1.5), not \"" + text + "\"");
}

// ---------------------------------------------------------------------------

template <class Record, class Table, class Text>
Record* FindByText(Table& table, const QString& wanted, Text text) {
    if (!table.IsOpen())
        return nullptr;
    for (const auto& r : table.Records()) {
        auto* record = static_cast<Record*>(r.get());
        if (text(*record).trimmed().compare(wanted.trimmed(), Qt::CaseInsensitive) == 0)
            return record;
    }
    return nullptr;
}

TFlightRowReader RowReader(udb::TUdbTable& flights, TDataModule1& dm) {
    return TFlightRowReader(flights, dm.TableAircraft, dm.TableAircraftTypes, dm.TableHOC, dm.TablePilots,
                            dm.TableFlightCategories);
}

} // namespace

// ---------------------------------------------------------------------------
// add-flight

int RunAddFlight(const std::vector<std::string>& args, std::ostream& out) {
    const CliArgs parsed(args,
                         {"date", "off", "on", "from", "to", "aircraft", "type", "capacity", "p1", "p2", "category",
                          "ifr", "day-takeoffs", "night-takeoffs", "day-landings", "night-landings", "remarks",
                          "locations", "password-file"},
                         {"allow-unknown-airport"});
    if (parsed.Positional().size() != 1)
        throw UsageError("expected one argument: the flight log");
    // Everything the command line says is checked before the log is opened.
    const double date = ParseDateOption(parsed.Required("date"), "date");
    const double off = ParseTimeOption(parsed.Required("off"), "off");
    const double on = ParseTimeOption(parsed.Required("on"), "on");
    parsed.Required("from");
    parsed.Required("to");
    parsed.Required("aircraft");
    const QString from = *TextOption(parsed, "from", 15);
    const QString to = *TextOption(parsed, "to", 15);
    const QString registration = TextOption(parsed, "aircraft", 10)->trimmed();
    if (registration.isEmpty())
        throw UsageError("--aircraft must name a registration");
    const auto type = TextOption(parsed, "type", 10);
    const auto capacity = TextOption(parsed, "capacity", 15);
    const auto p1 = TextOption(parsed, "p1", 25);
    const auto p2 = TextOption(parsed, "p2", 25);
    const auto category = TextOption(parsed, "category", 25);
    const auto remarks = TextOption(parsed, "remarks", 0);
    if (type && type->trimmed().isEmpty())
        throw UsageError("--type must name an ICAO type designator");
    const std::pair<const char*, TCount> countFlags[] = {{"day-takeoffs", TCount::DayTakeOffs},
                                                          {"night-takeoffs", TCount::NightTakeOffs},
                                                          {"day-landings", TCount::DayLandings},
                                                          {"night-landings", TCount::NightLandings}};
    std::vector<std::pair<TCount, std::int32_t>> counts;
    for (const auto& [flag, count] : countFlags)
        if (const auto n = CountOption(parsed, flag))
            counts.emplace_back(count, *n);
    const auto ifrText = parsed.Get("ifr");
    if (ifrText)
        ParseIfr(*ifrText, 1); // the form only; read again with the stored digits
    const bool allowUnknownAirport = parsed.Has("allow-unknown-airport");

    TLogSession log(parsed.Positional().front(), parsed.Get("locations"), parsed.Get("password-file"));
    TDataModule1& dm = log.Dm();
    TMemTables& mem = log.Mem();
    TSettings& settings = log.Settings();

    // What the files refuse, before anything is written.
    for (const auto& [flag, code] : {std::pair{"from", from}, std::pair{"to", to}})
        if (!dm.LocateAirport(code.trimmed()) && !allowUnknownAirport)
            throw std::runtime_error("no airport found for \"" + *parsed.Get(flag) + "\"");
    TAircraft* known = FindByText<TAircraft>(mem.MTAircraft, registration,
                                             [](const TAircraft& a) { return a.Aircraft_Registration; });
    if (!known && !type)
        throw std::runtime_error("no aircraft with the registration \"" + registration.toStdString() +
                                 "\" in the log (give --type ICAO to add it)");
    std::int32_t hocId = 0, categoryId = 0;
    if (capacity) {
        const THOC* h = FindByText<THOC>(mem.MTHoc, *capacity, [](const THOC& h) { return h.HOC; });
        if (!h)
            throw std::runtime_error("no operating capacity \"" + capacity->toStdString() + "\" in the log");
        hocId = h->ID;
    }
    if (category) {
        const TFlightCategory* c = FindByText<TFlightCategory>(
            mem.MTFlightCategories, *category, [](const TFlightCategory& c) { return c.FLIGHT_CATEGORY_DESCRIPTION; });
        if (!c)
            throw std::runtime_error("no flight category \"" + category->toStdString() + "\" in the log");
        categoryId = c->ID;
    }

    udb::TUdbDataBase& db = dm.UdbDatabaseMain;
    TTimeCalc calc;
    TFlightEntry entry(dm, settings, calc, log.GetPrompt());
    db.StartTransaction();
    try {
        if (!known) {
            // A new aircraft, visible, of the type named (added when missing).
            TAircraftType* t = FindByText<TAircraftType>(mem.MTAircraftTypes, *type,
                                                         [](const TAircraftType& t) { return t.Aircraft_ICAO_Type; });
            std::int32_t typeId = t ? t->ID : 0;
            if (!t) {
                dm.TableAircraftTypes.Append();
                dm.TableAircraftTypes.FieldByName("Aircraft_ICAO_Type").SetAsString(*EncodeWindows1252(type->trimmed()));
                dm.TableAircraftTypes.Post();
                typeId = dm.TableAircraftTypes.FieldByName("Aircraft_Type_ID").AsInteger();
            }
            dm.TableAircraft.Append();
            dm.TableAircraft.FieldByName("Aircraft_Type_ID").SetAsInteger(typeId);
            dm.TableAircraft.FieldByName("Aircraft_Registration").SetAsString(*EncodeWindows1252(registration));
            dm.TableAircraft.FieldByName("Visible").SetAsBoolean(true);
            dm.TableAircraft.Post();
        }

        // The form's entry order; an option equal to what the field holds
        // changes nothing.
        dm.TableFlights.Append();
        entry.Show();
        entry.LeaveDate(date);
        if (entry.AircraftText().trimmed().compare(registration, Qt::CaseInsensitive) != 0 ||
            entry.Fields().AircraftID <= 0)
            entry.AircraftTextChanged(registration);
        if (capacity && hocId != entry.Fields().HocID)
            entry.SetCapacity(hocId);
        for (const auto& [seat, name] : {std::pair{TCrewSeat::P1, p1}, std::pair{TCrewSeat::P2, p2}}) {
            if (!name)
                continue;
            const std::int32_t current = seat == TCrewSeat::P1 ? entry.Fields().P1ID : entry.Fields().P2ID;
            const TPilot* pilot = current > 0 ? mem.MTPilots.Find(current) : nullptr;
            const QString shown = pilot ? pilot->Name : QString();
            if (shown.trimmed().compare(name->trimmed(), Qt::CaseInsensitive) != 0)
                entry.SetPilotByName(seat, *name);
        }
        if (from.trimmed() != entry.Fields().Departure)
            entry.RouteEndValidated(TRouteEnd::Departure, from);
        if (to.trimmed() != entry.Fields().Destination)
            entry.RouteEndValidated(TRouteEnd::Destination, to);
        if (off != entry.Fields().OffBlocks || on != entry.Fields().OnBlocks)
            entry.BlockTimesChanged(off, on);
        for (const auto& [count, n] : counts)
            entry.SetCount(count, n);
        if (category && categoryId != entry.Fields().CategoryID)
            entry.SetCategory(categoryId);
        if (ifrText)
            entry.SetTimeField(tfINS, ParseIfr(*ifrText, settings.StoreDecimalDigits));
        if (remarks && *remarks != entry.Fields().Remarks)
            entry.SetRemarks(*remarks);
        if (!entry.Ok())
            throw std::runtime_error("the flight could not be saved");
        db.Commit();
    } catch (...) {
        if (db.InTransaction())
            db.Rollback();
        throw;
    }

    udb::TUdbTable& flights = dm.TableFlights;
    if (!flights.Locate("Flight_ID", {udb::TValue(entry.Fields().FlightID)}))
        throw std::runtime_error("the flight was saved but cannot be read back");
    const TFlightRowReader reader = RowReader(flights, dm);
    TFlightRowReader::WriteJsonObject(out, reader.Keys(), reader.Current());
    out << "\n";
    return 0;
}

// ---------------------------------------------------------------------------
// flights

int RunFlights(const std::vector<std::string>& args, std::ostream& out) {
    const CliArgs parsed(args, {"from", "to", "password-file"}, {"json", "csv"});
    if (parsed.Positional().size() != 1)
        throw UsageError("expected one argument: the flight log");
    const bool json = parsed.Has("json"), csv = parsed.Has("csv");
    if (json && csv)
        throw UsageError("give --json or --csv, not both");
    const auto from = parsed.Get("from");
    const auto to = parsed.Get("to");
    const double first = from ? ParseDateOption(*from, "from") : -1e9;
    const double last = to ? ParseDateOption(*to, "to") : 1e9;

    TReadOnlyLog log(parsed.Positional().front());
    log.CheckPassword(parsed.Get("password-file"));
    std::vector<std::string> keys;
    std::vector<TFlightRow> rows;
    try {
        udb::TUdbTable& flights = log.Table("Flights");
        const TFlightRowReader reader(flights, log.Table("Aircraft"), log.Table("Aircraft_Types"), log.Table("HOC"),
                                      log.Table("Pilots"), log.Table("FlightCategories"));
        keys = reader.Keys();
        for (flights.First(); !flights.Eof(); flights.Next()) {
            TFlightRow row = reader.Current();
            const double day = std::floor(row.Date);
            if (day >= first && day <= last)
                rows.push_back(std::move(row));
        }
    } catch (const std::exception&) {
        throw std::runtime_error(QString::fromUtf8(dmmsg::SomethingWrong).arg(log.Path()).toStdString());
    }
    std::sort(rows.begin(), rows.end(), [](const TFlightRow& a, const TFlightRow& b) {
        if (std::floor(a.Date) != std::floor(b.Date))
            return a.Date < b.Date;
        if (a.OffBlocks != b.OffBlocks)
            return a.OffBlocks < b.OffBlocks;
        return a.FlightId < b.FlightId;
    });

    if (json) {
        out << "[";
        for (std::size_t i = 0; i < rows.size(); ++i) {
            out << (i ? "," : "");
            TFlightRowReader::WriteJsonObject(out, keys, rows[i]);
        }
        out << "]\n";
        return 0;
    }
    if (csv) {
        TFlightRowReader::WriteCsvRecord(out, keys);
        for (const TFlightRow& row : rows) {
            std::vector<std::string> fields;
            for (const TFlightValue& v : row.Values)
                fields.push_back(TFlightRowReader::CsvField(v));
            TFlightRowReader::WriteCsvRecord(out, fields);
        }
        return 0;
    }
    // A table for reading.
    const char* const shown[] = {"Flight_ID", "Date_Of_Flight", "Off_Blocks", "On_Blocks",   "Departure",
                                 "Destination", "Aircraft_Registration", "Aircraft_Type", "DurationHM",
                                 "DuringNightHM", "HOC", "P1", "P2"};
    const char* const titles[] = {"id", "date", "off", "on", "from", "to", "aircraft", "type", "total", "night",
                                  "capacity", "p1", "p2"};
    std::vector<std::size_t> columns;
    for (const char* key : shown)
        columns.push_back(static_cast<std::size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin()));
    std::vector<std::vector<std::string>> table{{std::begin(titles), std::end(titles)}};
    for (const TFlightRow& row : rows) {
        std::vector<std::string> line;
        for (std::size_t c : columns) {
            std::string text = c < row.Values.size() ? TFlightRowReader::CsvField(row.Values[c]) : std::string();
            std::replace_if(text.begin(), text.end(), [](char ch) { return ch == '\n' || ch == '\r' || ch == '\t'; },
                            ' ');
            line.push_back(text);
        }
        table.push_back(line);
    }
    std::vector<std::size_t> widths(columns.size(), 0);
    for (const auto& line : table)
        for (std::size_t i = 0; i < line.size(); ++i)
            widths[i] = std::max(widths[i], static_cast<std::size_t>(Decode(line[i]).size()));
    for (const auto& line : table) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            out << line[i];
            if (i + 1 < line.size())
                out << std::string(widths[i] - static_cast<std::size_t>(Decode(line[i]).size()) + 2, ' ');
        }
        out << "\n";
    }
    out << rows.size() << (rows.size() == 1 ? " flight\n" : " flights\n");
    return 0;
}

// ---------------------------------------------------------------------------
// recalc

int RunRecalc(const std::vector<std::string>& args, std::ostream& out) {
    const CliArgs parsed(args, {"locations", "password-file", "night"});
    if (parsed.Positional().size() != 1)
        throw UsageError("expected one argument: the flight log");
    std::optional<TNightDefinition> night;
    if (const auto given = parsed.Get("night"))
        night = ParseNightDefinition(*given);
    TLogSession log(parsed.Positional().front(), parsed.Get("locations"), parsed.Get("password-file"));
    if (night)
        log.Settings().NightDefinition = static_cast<int>(*night);
    TTimeCalc calc;
    const TRecalculation r = RecalculateAllFlights(log.Dm(), calc, log.Settings(), log.GetPrompt());
    if (!r.Succeeded)
        throw std::runtime_error(log.LastMessage("the recalculation was stopped; no flight has been changed"));
    // The rule the flights now follow becomes the preference.
    if (night) {
        TSettings stored = StoredSettings();
        SettingsStore store;
        stored.NightDefinition = static_cast<int>(*night);
        if (!SaveSettings(stored, store))
            throw std::runtime_error("the flights were recalculated, but the night definition could not be stored");
    }
    out << r.Changed << " of " << r.Total << " flights changed\n";
    return 0;
}

} // namespace skylore::cli
