// What is due on a given day: the reminder rows, the simulator checks that
// expire, and the recent-experience currency worked out from the log. One
// function computes the entries; the reminders dialog, the start-up check
// and skylore-cli all use it.
#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace udb {
class TUdbTable;
}

namespace skylore {

class TDataModule1;

enum class TReminderSource { Reminder, Simulator, Currency };
enum class TReminderState { Valid, Expiring, Expired };

// The four recent-experience rules.
enum class TCurrencyRule { EasaDayNight, EasaNight, FaaDayNight, FaaNight };
inline constexpr TCurrencyRule kCurrencyRules[] = {TCurrencyRule::EasaDayNight, TCurrencyRule::EasaNight,
                                                   TCurrencyRule::FaaDayNight, TCurrencyRule::FaaNight};
// "EASA FCL.060(b)(1)", "EASA FCL.060(b)(2)", "FAA 14 CFR 61.57(a)", "FAA 14 CFR 61.57(b)"
QString CurrencyRuleName(TCurrencyRule rule);
// 3, 1, 3, 3
int CurrencyRequired(TCurrencyRule rule);
// Whether the rule counts only night take-offs and landings.
bool CurrencyCountsNightOnly(TCurrencyRule rule);
// The rules of CurrencyAuthority: 0 none, 1 EASA, 2 FAA.
std::vector<TCurrencyRule> CurrencyRulesOf(int authority);

// What the log cannot show, for the dialog.
extern const char* const kCurrencyCaveat;

struct TReminderEntry {
    TReminderSource Source = TReminderSource::Reminder;
    std::optional<std::int32_t> Id; // Reminder_ID or Sim_Session_ID; none for currency
    QString Description;
    std::optional<double> Due;      // the first day the item is no longer valid
    std::optional<double> WarnFrom; // the first day of the warning
    TReminderState State = TReminderState::Valid;
    bool Silenced = false;          // the stop flag (or silence) of the current state
    QString Text;                   // the dialog's line; empty when valid
    // Currency only.
    std::optional<TCurrencyRule> Rule;
    std::optional<QString> AircraftType; // Aircraft_ICAO_Type; none without a known type
    std::int32_t AircraftTypeId = 0;
    int Required = 0;
    int TakeOffs = 0; // over D - 90 to D
    int Landings = 0;
};

// The inputs, as read from the log.
struct TReminderRow {
    std::int32_t Id = 0;
    QString Description;
    std::optional<double> ExpiryDate;
    std::optional<double> ReminderDate;
    bool StopAboutToExpire = false;
    bool StopHasExpired = false;
};
struct TSessionRow {
    std::int32_t Id = 0;
    bool Expires = false;
    std::optional<double> ExpiryDate;
    bool StopAboutToExpire = false;
    bool StopHasExpired = false;
};
struct TCurrencyFlight {
    double Date = 0;
    std::int32_t AircraftTypeId = 0; // 0: no known type
    int DayTakeOffs = 0, NightTakeOffs = 0, DayLandings = 0, NightLandings = 0;
};
// A silenced currency entry: it stays hidden while all four still match.
struct TCurrencySilence {
    TCurrencyRule Rule = TCurrencyRule::EasaDayNight;
    std::int32_t AircraftTypeId = 0;
    TReminderState State = TReminderState::Expired;
    std::optional<double> Due;
    bool operator==(const TCurrencySilence&) const = default;
};
struct TReminderInput {
    std::vector<TReminderRow> Reminders;
    std::vector<TSessionRow> Sessions;
    std::vector<TCurrencyFlight> Flights;
    std::map<std::int32_t, QString> AircraftTypes; // id -> Aircraft_ICAO_Type
    std::vector<TCurrencySilence> Silences;
};

// Every entry on day `day` (whole days): every reminder row, every session
// with "expires on" ticked, and the currency entries of `rules`.
//  - A reminder or session without an expiry date never expires (valid).
//  - Reminder: expired when day >= expiry; expiring from its ReminderDate
//    (empty: at once) while day < expiry. Session: expiring while
//    day + 28 > expiry and day < expiry.
//  - Currency per aircraft type, for every type flown in day - 365 to day
//    and the type of the latest flight on or before day; see the rules'
//    counts. due = min(T, L) + 91 where T and L are the dates at which take-
//    offs and landings, counted back from day, reach the number needed; never
//    reached: no due, expired. Expired when day >= due, expiring when
//    day + 28 > due.
std::vector<TReminderEntry> ComputeReminders(const TReminderInput& input, double day,
                                             const std::vector<TCurrencyRule>& rules);

// The parts of the inputs from a log's tables (each read from first to last).
std::vector<TReminderRow> ReadReminderRows(udb::TUdbTable& reminders);
std::vector<TSessionRow> ReadSessionRows(udb::TUdbTable& sessions);
std::vector<TCurrencySilence> ReadCurrencySilences(udb::TUdbTable& system);

// The inputs from the open log: the Reminders and Sim_Sessions rows, the
// flights of the memory tables and the currency silences of the System table.
TReminderInput ReadReminderInput(TDataModule1& dm);

// Silences an entry in its current state: sets the row's stop flag, or for
// currency records the silence in the System table. False when the log
// refused (the entry is then not silenced).
bool SilenceReminder(TDataModule1& dm, const TReminderEntry& entry);

// The entries the reminders dialog lists on `day`: every entry that is
// expiring or expired and not silenced, the currency ones of the rules of
// `currencyAuthority`. Nothing unless the log's Reminders and Sim_Sessions
// tables are open.
std::vector<TReminderEntry> RemindersToShow(TDataModule1& dm, double day, int currencyAuthority);

// Texts of the dialogs.
namespace remindermsg {
extern const char* const ExpiredHeading;      // "The following items have expired:"
extern const char* const ExpiringHeading;     // "The following items are about to expire:"
extern const char* const NoExpired;           // "(No expired items found)"
extern const char* const NoReminders;         // "(No reminders found)"
extern const char* const NoOverdue;           // "There are no overdue items."
extern const char* const SimulatorCheck;      // "Simulator check"
} // namespace remindermsg

} // namespace skylore
