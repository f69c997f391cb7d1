#include "Recalculate.h"

#include "DM.h"
#include "FlightEntryMessages.h"
#include "MemTables.h"
#include "Prompt.h"
#include "Settings.h"
#include "TimeCalc.h"
#include "Windows1252.h"
#include "udbUdbTable.h"

#include <QByteArray>
#include <QHash>

#include <memory>
#include <utility>
#include <vector>

namespace skylore {

namespace {

constexpr int kProgressStep = 250;

class ECancelled : public std::exception {};

// The six fields the recalculation writes, in pairs of decimal hours and
// clock value.
enum { rDuration, rDurationHM, rDay, rDayHM, rNight, rNightHM, kWritten };
const char* const kWrittenColumns[kWritten] = {"Duration",    "DurationHM",  "DuringDay",
                                               "DuringDayHM", "DuringNight", "DuringNightHM"};

struct TEndPosition {
    bool Known = false;
    double Lat = 0.0, Lon = 0.0;
};

// Airport positions by stored identifier, each looked up once per run.
class TPositions {
public:
    explicit TPositions(TDataModule1& dm) : dm_(dm) {}

    TEndPosition Of(const udb::TField& field) {
        if (field.IsNull())
            return {};
        const std::string stored = field.AsString();
        const QByteArray key(stored.data(), static_cast<qsizetype>(stored.size()));
        const auto found = cache_.constFind(key);
        if (found != cache_.constEnd())
            return *found;
        TEndPosition position;
        if (dm_.LocateAirport(DecodeWindows1252(stored).trimmed())) {
            const TAirport airport = dm_.Airports().CurrentAirport();
            if (airport.WGS_DLAT && airport.WGS_DLON)
                position = {true, *airport.WGS_DLAT, *airport.WGS_DLON};
        }
        cache_.insert(key, position);
        return position;
    }

private:
    TDataModule1& dm_;
    QHash<QByteArray, TEndPosition> cache_;
};

} // namespace

TRecalculation RecalculateAllFlights(TDataModule1& dm, TTimeCalc& calc, const TSettings& settings, Prompt& prompt) {
    TRecalculation result;
    ApplyDaylightSettings(calc, settings);
    calc.SetDecimalDigits(settings.StoreDecimalDigits);
    // The recalculation applies no capacity correction.
    calc.SetTimeCorrectionMinutesToSubtract(0);
    calc.SetTimeCorrectionFactor(1.0);

    udb::TUdbTable& t = dm.TableFlights;
    TMTableFlights& mem = dm.MemTables().MTFlights;
    udb::TUdbDataBase& db = dm.UdbDatabaseMain;
    const QString caption = QString::fromUtf8(entrymsg::RecalculatingTimes);
    const bool suppressed = dm.SuppressGridRefresh;
    dm.SuppressGridRefresh = true;
    t.DisableControls();
    const udb::TBookmark bookmark = t.IsEmpty() ? udb::TBookmark() : t.GetBookmark();
    const bool hadFlight = !t.IsEmpty();
    const std::int32_t current = hadFlight ? t.FieldByName("Flight_ID").AsInteger() : 0;
    // Copies of the memory records of the flights written, to put back when
    // the transaction is undone.
    std::vector<std::pair<TFlight*, std::unique_ptr<TMemRecord>>> undo;
    bool progressShown = false;
    try {
        t.CheckBrowseMode();
        result.Total = t.RecordCount();
        TPositions positions(dm);
        udb::TField& date = t.FieldByName("Date_Of_Flight");
        udb::TField& off = t.FieldByName("Off_Blocks");
        udb::TField& on = t.FieldByName("On_Blocks");
        udb::TField& departure = t.FieldByName("Departure");
        udb::TField& destination = t.FieldByName("Destination");
        udb::TField& key = t.FieldByName("Flight_ID");
        udb::TField* written[kWritten];
        for (int i = 0; i < kWritten; ++i)
            written[i] = &t.FieldByName(kWrittenColumns[i]);

        db.StartTransaction();
        prompt.ReportProgress(0, result.Total, caption);
        progressShown = true;
        int done = 0;
        for (t.First(); !t.Eof(); t.Next()) {
            const bool timesPresent =
                !off.IsNull() && !on.IsNull() && !(off.AsDateTime() == 0 && on.AsDateTime() == 0);
            const bool dateValid = !date.IsNull() && date.AsDateTime() != 0;
            if (dateValid)
                calc.SetDate(date.AsDateTime());
            // Each flight on its own airports: an end that is not found
            // leaves the day and night parts alone.
            const TEndPosition from = positions.Of(departure);
            const TEndPosition to = positions.Of(destination);
            if (from.Known) {
                calc.SetLat1(from.Lat);
                calc.SetLon1(from.Lon);
            }
            if (to.Known) {
                calc.SetLat2(to.Lat);
                calc.SetLon2(to.Lon);
            }
            double values[kWritten] = {};
            bool write[kWritten] = {};
            if (timesPresent) {
                calc.SetTime1(off.AsDateTime());
                calc.SetTime2(on.AsDateTime());
                values[rDuration] = calc.Duration();
                values[rDurationHM] = calc.DurationHM();
                write[rDuration] = write[rDurationHM] = true;
                if (dateValid && from.Known && to.Known) {
                    values[rDay] = calc.Day();
                    values[rDayHM] = calc.DayHM();
                    values[rNight] = calc.Night();
                    values[rNightHM] = calc.NightHM();
                    write[rDay] = write[rDayHM] = write[rNight] = write[rNightHM] = true;
                }
            }
            bool changed = false;
            for (int i = 0; i < kWritten && !changed; ++i)
                if (write[i]) {
                    const udb::TField& f = *written[i];
                    const double stored = (i % 2 == 0) ? f.AsFloat() : f.AsDateTime();
                    changed = f.IsNull() || stored != values[i];
                }
            if (changed) {
                if (TFlight* record = mem.IsOpen() ? mem.Find(key.AsInteger()) : nullptr)
                    undo.emplace_back(record, mem.CopyRecord(*record));
                t.Edit();
                for (int i = 0; i < kWritten; ++i)
                    if (write[i]) {
                        if (i % 2 == 0)
                            written[i]->SetAsFloat(values[i]);
                        else
                            written[i]->SetAsDateTime(values[i]);
                    }
                t.Post();
                ++result.Changed;
            }
            if (++done % kProgressStep == 0) {
                prompt.ReportProgress(done, result.Total, caption);
                progressShown = true;
                if (prompt.CancelRequested())
                    throw ECancelled();
            }
        }
        db.Commit();
        result.Succeeded = true;
    } catch (const std::exception& e) {
        const bool cancelled = dynamic_cast<const ECancelled*>(&e) != nullptr;
        try {
            if (db.InTransaction())
                db.Rollback();
            else if (t.State() == udb::dsEdit)
                t.Cancel();
        } catch (...) {
        }
        for (auto& [record, before] : undo)
            mem.AssignRecord(*record, *before);
        result.Changed = 0;
        result.Cancelled = cancelled;
        if (!cancelled)
            prompt.ShowMessage(MessageKind::Error,
                               QString::fromUtf8(entrymsg::RecalculationFailed).arg(QString::fromUtf8(e.what())));
    }
    // Back on the flight the table stood on (by its key when an undone
    // transaction left the bookmark behind).
    try {
        if (!bookmark.empty() && t.BookmarkValid(bookmark))
            t.GotoBookmark(bookmark);
        if (hadFlight && t.FieldByName("Flight_ID").AsInteger() != current)
            t.Locate("Flight_ID", {udb::TValue(current)});
    } catch (...) {
    }
    t.EnableControls();
    dm.SuppressGridRefresh = suppressed;
    if (progressShown)
        prompt.ReportProgress(result.Total, result.Total, caption);
    dm.RefreshFlightsGrid();
    return result;
}

} // namespace skylore
