#include "Reminders.h"

#include "DM.h"
#include "LocaleFormat.h"
#include "MemTables.h"
#include "TimeHelpers.h"
#include "Windows1252.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <set>

namespace skylore {

namespace remindermsg {
const char* const ExpiredHeading = "The following items have expired:";
const char* const ExpiringHeading = "The following items are about to expire:";
const char* const NoExpired = "(No expired items found)";
const char* const NoReminders = "(No reminders found)";
const char* const NoOverdue = "There are no overdue items.";
const char* const SimulatorCheck = "Simulator check";
} // namespace remindermsg

const char* const kCurrencyCaveat =
    "Currency is worked out from the take-offs and landings in the log. The log cannot show whether you were "
    "the sole manipulator of the controls, whether a landing was to a full stop, or (for the FAA's night rule) "
    "whether it fell in the period from one hour after sunset to one hour before sunrise.";

namespace {

constexpr int kWarningDays = 28;
constexpr int kCountDays = 90;
constexpr int kCurrencyDays = 91;
constexpr int kRecentTypeDays = 365;
const QString kSilenceKeyPrefix = QStringLiteral("CurrencySilence ");

QString ShortDate(double date) {
    const CalendarDate d = DecodeDate(date);
    return QDate(d.year, d.month, d.day).toString(CurrentLocaleFormat().ShortDateFormat);
}

QString Line(const QString& description, TReminderState state, const std::optional<double>& due) {
    if (state == TReminderState::Valid)
        return {};
    if (!due)
        return description + QStringLiteral(" not met");
    return description + (state == TReminderState::Expired ? QStringLiteral(" expired on ")
                                                           : QStringLiteral(" will expire on ")) +
           ShortDate(*due);
}

std::optional<double> Day(const std::optional<double>& d) {
    if (!d || *d == 0)
        return std::nullopt;
    return std::floor(*d);
}

int Index(TCurrencyRule rule) {
    return static_cast<int>(rule);
}

} // namespace

QString CurrencyRuleName(TCurrencyRule rule) {
    switch (rule) {
    case TCurrencyRule::EasaDayNight: return QStringLiteral("EASA FCL.060(b)(1)");
    case TCurrencyRule::EasaNight: return QStringLiteral("EASA FCL.060(b)(2)");
    case TCurrencyRule::FaaDayNight: return QStringLiteral("FAA 14 CFR 61.57(a)");
    case TCurrencyRule::FaaNight: return QStringLiteral("FAA 14 CFR 61.57(b)");
    }
    return {};
}

int CurrencyRequired(TCurrencyRule rule) {
    return rule == TCurrencyRule::EasaNight ? 1 : 3;
}

bool CurrencyCountsNightOnly(TCurrencyRule rule) {
    return rule == TCurrencyRule::EasaNight || rule == TCurrencyRule::FaaNight;
}

std::vector<TCurrencyRule> CurrencyRulesOf(int authority) {
    switch (authority) {
    case 1: return {TCurrencyRule::EasaDayNight, TCurrencyRule::EasaNight};
    case 2: return {TCurrencyRule::FaaDayNight, TCurrencyRule::FaaNight};
    default: return {};
    }
}

std::vector<TReminderEntry> ComputeReminders(const TReminderInput& in, double dayValue,
                                             const std::vector<TCurrencyRule>& rules) {
    const double day = std::floor(dayValue);
    std::vector<TReminderEntry> out;
    out.reserve(in.Reminders.size() + in.Sessions.size());

    for (const TReminderRow& r : in.Reminders) {
        TReminderEntry e;
        e.Source = TReminderSource::Reminder;
        e.Id = r.Id;
        e.Description = r.Description;
        e.Due = Day(r.ExpiryDate);
        e.WarnFrom = Day(r.ReminderDate);
        if (e.Due) {
            if (day >= *e.Due)
                e.State = TReminderState::Expired;
            else if (!e.WarnFrom || day >= *e.WarnFrom)
                e.State = TReminderState::Expiring;
        }
        e.Silenced = e.State == TReminderState::Expired    ? r.StopHasExpired
                     : e.State == TReminderState::Expiring ? r.StopAboutToExpire
                                                           : false;
        e.Text = Line(e.Description, e.State, e.Due);
        out.push_back(std::move(e));
    }

    for (const TSessionRow& s : in.Sessions) {
        if (!s.Expires)
            continue;
        TReminderEntry e;
        e.Source = TReminderSource::Simulator;
        e.Id = s.Id;
        e.Description = QString::fromUtf8(remindermsg::SimulatorCheck);
        e.Due = Day(s.ExpiryDate);
        if (e.Due) {
            e.WarnFrom = *e.Due - (kWarningDays - 1);
            if (day >= *e.Due)
                e.State = TReminderState::Expired;
            else if (day + kWarningDays > *e.Due)
                e.State = TReminderState::Expiring;
        }
        e.Silenced = e.State == TReminderState::Expired    ? s.StopHasExpired
                     : e.State == TReminderState::Expiring ? s.StopAboutToExpire
                                                           : false;
        e.Text = Line(e.Description, e.State, e.Due);
        out.push_back(std::move(e));
    }

    if (rules.empty())
        return out;

    // The flights on or before the day, per aircraft type, newest first.
    std::map<std::int32_t, std::vector<const TCurrencyFlight*>> byType;
    const TCurrencyFlight* latest = nullptr;
    std::set<std::int32_t> types;
    for (const TCurrencyFlight& f : in.Flights) {
        const double date = std::floor(f.Date);
        if (date > day)
            continue;
        byType[f.AircraftTypeId].push_back(&f);
        if (date >= day - kRecentTypeDays)
            types.insert(f.AircraftTypeId);
        if (!latest || f.Date > latest->Date)
            latest = &f;
    }
    if (latest)
        types.insert(latest->AircraftTypeId);

    for (const std::int32_t type : types) {
        std::vector<const TCurrencyFlight*>& flights = byType[type];
        std::sort(flights.begin(), flights.end(),
                  [](const TCurrencyFlight* a, const TCurrencyFlight* b) { return a->Date > b->Date; });
        const auto name = in.AircraftTypes.find(type);
        for (const TCurrencyRule rule : rules) {
            const bool night = CurrencyCountsNightOnly(rule);
            const int required = CurrencyRequired(rule);
            std::optional<double> t, l;
            int takeOffs = 0, landings = 0, recentTakeOffs = 0, recentLandings = 0;
            for (const TCurrencyFlight* f : flights) {
                const double date = std::floor(f->Date);
                const int to = f->NightTakeOffs + (night ? 0 : f->DayTakeOffs);
                const int ld = f->NightLandings + (night ? 0 : f->DayLandings);
                takeOffs += to;
                landings += ld;
                if (date >= day - kCountDays) {
                    recentTakeOffs += to;
                    recentLandings += ld;
                }
                if (!t && takeOffs >= required)
                    t = date;
                if (!l && landings >= required)
                    l = date;
                if (t && l && date < day - kCountDays)
                    break;
            }
            TReminderEntry e;
            e.Source = TReminderSource::Currency;
            e.Rule = rule;
            e.AircraftTypeId = type;
            if (name != in.AircraftTypes.end() && type != 0)
                e.AircraftType = name->second;
            e.Required = required;
            e.TakeOffs = recentTakeOffs;
            e.Landings = recentLandings;
            e.Description = (e.AircraftType ? *e.AircraftType : QStringLiteral("(no aircraft type)")) +
                            QStringLiteral(": ") + CurrencyRuleName(rule);
            if (t && l) {
                e.Due = std::min(*t, *l) + kCurrencyDays;
                e.WarnFrom = *e.Due - (kWarningDays - 1);
                e.State = day >= *e.Due                ? TReminderState::Expired
                          : day + kWarningDays > *e.Due ? TReminderState::Expiring
                                                        : TReminderState::Valid;
            } else {
                e.State = TReminderState::Expired;
            }
            if (e.State != TReminderState::Valid) {
                const TCurrencySilence now{rule, type, e.State, e.Due};
                e.Silenced = std::find(in.Silences.begin(), in.Silences.end(), now) != in.Silences.end();
            }
            e.Text = Line(e.Description, e.State, e.Due);
            out.push_back(std::move(e));
        }
    }
    return out;
}

namespace {

std::optional<double> DateOf(udb::TField& f) {
    if (f.IsNull() || f.AsDateTime() == 0)
        return std::nullopt;
    return f.AsDateTime();
}

QString SilenceKey(TCurrencyRule rule, std::int32_t type) {
    return kSilenceKeyPrefix + QString::number(Index(rule)) + QLatin1Char(' ') + QString::number(type);
}

QString SilenceValue(TReminderState state, const std::optional<double>& due) {
    return QString::number(static_cast<int>(state)) + QLatin1Char(' ') +
           (due ? QString::number(static_cast<qint64>(*due)) : QStringLiteral("-"));
}

} // namespace

// Puts the table back on the row it stood on when the scan began.
class TKeepPosition {
public:
    explicit TKeepPosition(udb::TUdbTable& t) : t_(t), bookmark_(t.IsEmpty() ? udb::TBookmark() : t.GetBookmark()) {}
    ~TKeepPosition() {
        try {
            if (!bookmark_.empty() && t_.BookmarkValid(bookmark_))
                t_.GotoBookmark(bookmark_);
            else
                t_.First();
        } catch (...) {
        }
    }

private:
    udb::TUdbTable& t_;
    udb::TBookmark bookmark_;
};

std::vector<TReminderRow> ReadReminderRows(udb::TUdbTable& t) {
    std::vector<TReminderRow> rows;
    t.CheckBrowseMode();
    const TKeepPosition keep(t);
    udb::TField& id = t.FieldByName("Reminder_ID");
    udb::TField& description = t.FieldByName("Description");
    udb::TField& expiry = t.FieldByName("ExpiryDate");
    udb::TField& reminder = t.FieldByName("ReminderDate");
    udb::TField& about = t.FieldByName("stopWarningAboutToExpire");
    udb::TField& expired = t.FieldByName("stopWarningHasExpired");
    for (t.First(); !t.Eof(); t.Next())
        rows.push_back({id.AsInteger(), DecodeWindows1252(description.AsString()), DateOf(expiry), DateOf(reminder),
                        !about.IsNull() && about.AsBoolean(), !expired.IsNull() && expired.AsBoolean()});
    return rows;
}

std::vector<TSessionRow> ReadSessionRows(udb::TUdbTable& t) {
    std::vector<TSessionRow> rows;
    t.CheckBrowseMode();
    const TKeepPosition keep(t);
    udb::TField& id = t.FieldByName("Sim_Session_ID");
    udb::TField& expires = t.FieldByName("Sim_Session_Expires");
    udb::TField& expiry = t.FieldByName("Sim_Session_ExpiryDate");
    udb::TField& about = t.FieldByName("stopWarningAboutToExpire");
    udb::TField& expired = t.FieldByName("stopWarningHasExpired");
    for (t.First(); !t.Eof(); t.Next())
        rows.push_back({id.AsInteger(), !expires.IsNull() && expires.AsBoolean(), DateOf(expiry),
                        !about.IsNull() && about.AsBoolean(), !expired.IsNull() && expired.AsBoolean()});
    return rows;
}

std::vector<TCurrencySilence> ReadCurrencySilences(udb::TUdbTable& t) {
    std::vector<TCurrencySilence> silences;
    t.CheckBrowseMode();
    const TKeepPosition keep(t);
    udb::TField& key = t.FieldByName("Key");
    udb::TField& value = t.FieldByName("ValueAsString");
    for (t.First(); !t.Eof(); t.Next()) {
        const QString k = DecodeWindows1252(key.AsString());
        if (!k.startsWith(kSilenceKeyPrefix))
            continue;
        const QStringList parts = k.mid(kSilenceKeyPrefix.size()).split(QLatin1Char(' '));
        const QStringList values = DecodeWindows1252(value.AsString()).split(QLatin1Char(' '));
        if (parts.size() != 2 || values.size() != 2)
            continue;
        bool ok1 = false, ok2 = false, ok3 = false;
        const int rule = parts[0].toInt(&ok1);
        const std::int32_t type = parts[1].toInt(&ok2);
        const int state = values[0].toInt(&ok3);
        if (!ok1 || !ok2 || !ok3 || rule < 0 || rule > 3 || state < 0 || state > 2)
            continue;
        TCurrencySilence s{static_cast<TCurrencyRule>(rule), type, static_cast<TReminderState>(state), {}};
        if (values[1] != QStringLiteral("-")) {
            bool ok = false;
            const qint64 due = values[1].toLongLong(&ok);
            if (!ok)
                continue;
            s.Due = static_cast<double>(due);
        }
        silences.push_back(s);
    }
    return silences;
}

TReminderInput ReadReminderInput(TDataModule1& dm) {
    TReminderInput in;
    if (dm.TableReminders.Active())
        in.Reminders = ReadReminderRows(dm.TableReminders);
    if (dm.TableSimSessions.Active())
        in.Sessions = ReadSessionRows(dm.TableSimSessions);
    TMemTables& mem = dm.MemTables();
    if (mem.MTAircraftTypes.IsOpen())
        for (const auto& r : mem.MTAircraftTypes.Records())
            in.AircraftTypes[r->ID] = static_cast<const TAircraftType&>(*r).Aircraft_ICAO_Type;
    if (mem.MTFlights.IsOpen()) {
        in.Flights.reserve(mem.MTFlights.Records().size());
        for (const auto& r : mem.MTFlights.Records()) {
            const auto& f = static_cast<const TFlight&>(*r);
            if (f.Date_Of_Flight == 0)
                continue;
            std::int32_t type = 0;
            if (f.Aircraft && f.Aircraft->AircraftType)
                type = f.Aircraft->AircraftType->ID;
            in.Flights.push_back({f.Date_Of_Flight, type, f.DayTakeOffs, f.NightTakeOffs, f.DayLandings,
                                  f.NightLandings});
        }
    }
    if (dm.TableSystem.Active())
        in.Silences = ReadCurrencySilences(dm.TableSystem);
    return in;
}

std::vector<TReminderEntry> RemindersToShow(TDataModule1& dm, double day, int currencyAuthority) {
    if (!dm.TableReminders.Active() || !dm.TableSimSessions.Active())
        return {};
    std::vector<TReminderEntry> all = ComputeReminders(ReadReminderInput(dm), day, CurrencyRulesOf(currencyAuthority));
    std::vector<TReminderEntry> shown;
    for (TReminderEntry& e : all)
        if (e.State != TReminderState::Valid && !e.Silenced)
            shown.push_back(std::move(e));
    return shown;
}

bool SilenceReminder(TDataModule1& dm, const TReminderEntry& e) {
    if (e.State == TReminderState::Valid)
        return false;
    if (e.Source == TReminderSource::Currency) {
        if (!e.Rule)
            return false;
        return dm.SetSystemString(SilenceKey(*e.Rule, e.AircraftTypeId), SilenceValue(e.State, e.Due));
    }
    udb::TUdbTable& t = e.Source == TReminderSource::Reminder ? dm.TableReminders : dm.TableSimSessions;
    const char* key = e.Source == TReminderSource::Reminder ? "Reminder_ID" : "Sim_Session_ID";
    if (!t.Active() || !e.Id)
        return false;
    try {
        t.CheckBrowseMode();
        const TKeepPosition keep(t);
        udb::TField& id = t.FieldByName(key);
        bool found = false;
        for (t.First(); !t.Eof(); t.Next())
            if (id.AsInteger() == *e.Id) {
                found = true;
                break;
            }
        if (!found)
            return false;
        t.Edit();
        t.FieldByName(e.State == TReminderState::Expired ? "stopWarningHasExpired" : "stopWarningAboutToExpire")
            .SetAsBoolean(true);
        t.Post();
        return true;
    } catch (...) {
        try {
            if (t.State() != udb::dsBrowse)
                t.Cancel();
        } catch (...) {
        }
        return false;
    }
}

} // namespace skylore
