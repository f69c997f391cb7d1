// The upgrade of flight logs of every older version: values kept and
// converted, the schema of a new log, the original kept, and a log that is
// left as it was whenever the upgrade does not finish.
#include "AviationMath.h"
#include "DMUpgrade.h"
#include "DataModuleFixture.h"
#include "Progress.h"
#include "LogSchema.h"
#include "LogUpgrade.h"
#include "NewLog.h"
#include "OldLogs.h"
#include "CrashingFileSystem.h"
#include "udbDatabase.h"
#include "udbUdbTable.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace skylore {
namespace {

using test::Local;

bool HasMessage(const RecordingPrompt& prompt, MessageKind kind, const QString& text) {
    for (const auto& m : prompt.Messages)
        if (m.Kind == kind && m.Text == text)
            return true;
    return false;
}

QByteArray FileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// "Table: column:type:size ..." and "Table index name(fields)options" of every table.
std::vector<std::string> Schema(const QString& path) {
    udb::TUdbDataBase db;
    db.SetDataBaseName(Local(path));
    db.SetReadOnly(true);
    db.Open();
    std::vector<std::string> lines;
    std::vector<std::string> names = db.TableNames(false);
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    for (const std::string& name : names) {
        udb::TUdbTable t;
        t.SetDataBase(&db);
        t.SetTableName(name);
        t.Open();
        std::string columns = name + ":";
        for (const auto& d : t.FieldDefs())
            columns += " " + d.Name + ":" + udb::FieldTypeName(d.DataType) + ":" + std::to_string(d.Size);
        lines.push_back(columns);
        for (const auto& i : t.IndexDefs())
            lines.push_back(name + " index " + i.Name + "(" + i.Fields + ")" + std::to_string(i.Options));
    }
    return lines;
}

struct TRows {
    udb::TUdbDataBase Db;
    explicit TRows(const QString& path) {
        Db.SetDataBaseName(Local(path));
        Db.Open();
    }
    // Runs `visit` on every row of the table.
    template <class Visit> int Each(const char* table, Visit visit) {
        udb::TUdbTable t;
        t.SetDataBase(&Db);
        t.SetTableName(table);
        t.Open();
        int n = 0;
        for (t.First(); !t.Eof(); t.Next(), ++n)
            visit(t);
        return n;
    }
    int Count(const char* table) {
        return Each(table, [](udb::TUdbTable&) {});
    }
};

class LogUpgradeTest : public test::DataModuleTest {
protected:
    QString LocationsPath() const { return dir.filePath(QStringLiteral("LOCATIONS.UDB")); }
    QString OldLog(int version, const std::set<std::string>& leaveOut = {}, bool personalDetails = true) {
        const QString path = dir.filePath(QStringLiteral("old%1.udb").arg(version));
        oldlogs::MakeOldLog(Local(path), version, leaveOut, personalDetails);
        return path;
    }
    TUpgradeOptions Options() const {
        TUpgradeOptions o;
        o.LocationsPath = LocationsPath();
        return o;
    }
    // Only the log, its kept original and the upgrade log are beside it.
    void ExpectNoWorkingFiles() {
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files)) {
            EXPECT_FALSE(name.contains(QStringLiteral("upgrading"))) << name.toStdString();
            EXPECT_FALSE(name.endsWith(QStringLiteral(".udx"))) << name.toStdString();
            EXPECT_FALSE(name.endsWith(QStringLiteral("-journal"))) << name.toStdString();
        }
    }
};

class LogUpgradeVersions : public LogUpgradeTest, public ::testing::WithParamInterface<int> {};

TEST_P(LogUpgradeVersions, EveryVersionOpensAsTheCurrentOneWithItsData) {
    const int v = GetParam();
    const QString path = OldLog(v);
    const QByteArray before = FileHash(path);
    {
        TRows rows(path);
        EXPECT_EQ(ReadLogVersion(rows.Db), v);
    }

    std::vector<QString> statuses;
    TUpgradeOptions options = Options();
    options.Events.Status = [&](const QString& s, bool) { statuses.push_back(s); };
    const TUpgradeResult r = UpgradeFlightLogFile(path, options);
    ASSERT_EQ(r.Outcome, TUpgradeResult::TOutcome::Upgraded) << r.Error.toStdString();
    EXPECT_EQ(r.FromVersion, v);
    EXPECT_EQ(r.KeptOriginal, dir.filePath(QStringLiteral("old%1.v%1.udb").arg(v)));
    EXPECT_EQ(FileHash(r.KeptOriginal), before);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("old%1.upgrade.txt").arg(v))));
    ExpectNoWorkingFiles();
    EXPECT_EQ(statuses.front(), QStringLiteral("Altering structure..."));

    // The schema of a new log.
    const QString fresh = dir.filePath(QStringLiteral("fresh.udb"));
    schema::CreateEmptyFlightLog(Local(fresh));
    EXPECT_EQ(Schema(path), Schema(fresh));

    TRows rows(path);
    EXPECT_EQ(ReadLogVersion(rows.Db), 21);
    std::map<int, std::map<std::string, std::string>> flights;
    rows.Each("Flights", [&](udb::TUdbTable& t) {
        auto& f = flights[t.FieldByName("Flight_ID").AsInteger()];
        for (const char* c : {"Departure", "Destination", "Departure_IATA", "Destination_IATA", "GC_Dist_NM",
                              "App1_Count", "App2_Count", "App1_Type_ID", "App2_Type_ID", "Remarks", "P1_ID"})
            f[c] = t.FieldByName(c).IsNull() ? "<null>" : t.FieldByName(c).AsString();
        EXPECT_DOUBLE_EQ(t.FieldByName("DurationHM").AsFloat(), t.FieldByName("Flight_ID").AsInteger() * 0.0625);
        EXPECT_DOUBLE_EQ(t.FieldByName("Duration").AsFloat(), t.FieldByName("Flight_ID").AsInteger() * 1.5);
    });
    ASSERT_EQ(flights.size(), oldlogs::OldFlights().size());
    EXPECT_EQ(flights[1]["Remarks"], "Flight 1");
    EXPECT_EQ(flights[4]["Departure"], "Nowhere Strip");

    // Distances and IATA codes below version 7.
    if (v < 7) {
        const double k = std::numbers::pi / 180.0;
        const int nm = static_cast<int>(
            std::nearbyint(GreatCircleKm(51.4706 * k, -0.461941 * k, 49.0128 * k, 2.55 * k) / 1.852));
        EXPECT_EQ(flights[1]["GC_Dist_NM"], std::to_string(nm));
        EXPECT_EQ(flights[1]["Departure_IATA"], "LHR");
        EXPECT_EQ(flights[1]["Destination_IATA"], "CDG");
        EXPECT_EQ(flights[2]["Departure_IATA"], "LHR");
        EXPECT_EQ(flights[2]["Destination_IATA"], "FRA");
        EXPECT_EQ(flights[3]["Departure_IATA"], "LGW");
        EXPECT_EQ(flights[3]["Destination_IATA"], "<null>"); // not found
        EXPECT_EQ(flights[3]["GC_Dist_NM"], "<null>");
        EXPECT_EQ(flights[4]["Departure_IATA"], "XYZ"); // found by name
        EXPECT_EQ(flights[4]["Destination_IATA"], "FRA");
        EXPECT_EQ(flights[4]["GC_Dist_NM"], "<null>"); // no position
        EXPECT_EQ(flights[5]["Departure_IATA"], "<null>");
    } else {
        EXPECT_EQ(flights[1]["GC_Dist_NM"], "<null>");
    }

    // Approaches: counts to types below version 9, the new identifiers below 11.
    if (v < 9) {
        EXPECT_EQ(flights[1]["App1_Type_ID"] + "/" + flights[1]["App2_Type_ID"], "1/2");
        EXPECT_EQ(flights[1]["App1_Count"] + "/" + flights[1]["App2_Count"], "2/3");
        EXPECT_EQ(flights[2]["App1_Type_ID"] + "/" + flights[2]["App2_Type_ID"], "2/<null>");
        EXPECT_EQ(flights[2]["App1_Count"] + "/" + flights[2]["App2_Count"], "3/0");
        EXPECT_EQ(flights[3]["App1_Type_ID"] + "/" + flights[3]["App1_Count"], "1/1");
        EXPECT_EQ(flights[5]["App1_Type_ID"], "<null>");
    } else if (v < 11) {
        EXPECT_EQ(flights[1]["App1_Type_ID"] + "/" + flights[1]["App2_Type_ID"], "20/60"); // VOR, GPS
        EXPECT_EQ(flights[2]["App1_Type_ID"] + "/" + flights[2]["App2_Type_ID"], "1/2");
        EXPECT_EQ(flights[3]["App1_Type_ID"] + "/" + flights[3]["App2_Type_ID"], "0/0"); // ILS C2
    }
    std::vector<std::string> approachTypes;
    rows.Each("Approach_Types", [&](udb::TUdbTable& t) {
        approachTypes.push_back(t.FieldByName("Approach_Type_ID").AsString());
    });
    EXPECT_EQ(approachTypes.size(), schema::DefaultApproachTypes().size());

    // Pilots.
    std::map<int, std::string> pilots;
    rows.Each("Pilots", [&](udb::TUdbTable& t) {
        auto flag = [&](const char* c) { return t.FieldByName(c).IsNull() ? "-" : t.FieldByName(c).AsBoolean() ? "T" : "F"; };
        pilots[t.FieldByName("PilotID").AsInteger()] =
            t.FieldByName("Name").AsString() + " " + flag("Visible") + flag("P1") + flag("P2") + flag("TRITRE");
    });
    if (v < 8) {
        EXPECT_EQ(pilots[1], "Self TTTF");
        EXPECT_EQ(pilots[2], "Jones TTTF");
        EXPECT_EQ(pilots[3], "Smith TFFF");
    } else if (v < 18) {
        EXPECT_EQ(pilots[3].substr(0, 7), "Smith T");
        EXPECT_EQ(pilots[3].back(), 'F');
    }

    // Employment from the personal details below version 8.
    std::vector<std::string> employment;
    rows.Each("Employment_History", [&](udb::TUdbTable& t) {
        employment.push_back(t.FieldByName("Employer_Name").AsString() + "|" +
                             t.FieldByName("Employer_Address_1").AsString() + "|" +
                             t.FieldByName("Employer_Staffnumber").AsString() + "|" +
                             std::to_string(static_cast<int>(t.FieldByName("Employer_StartDate").AsFloat())) + "|" +
                             (t.FieldByName("Employer_EndDate").IsNull() ? "open" : "ended"));
    });
    if (v < 8)
        EXPECT_EQ(employment, (std::vector<std::string>{"Brant Air|1 Runway Road|S123|36982|open"}));
    else
        EXPECT_TRUE(employment.empty());

    EXPECT_EQ(rows.Count("Sim_Session_Types"), 8);
    EXPECT_EQ(rows.Count("timeFieldHandling"), 8);
    EXPECT_EQ(rows.Count("Filters_flights"), 1);
    EXPECT_EQ(rows.Count("Duty_Types"), 5);
    EXPECT_EQ(rows.Count("HOC"), 2);
    if (v < 16)
        rows.Each("HOC", [&](udb::TUdbTable& t) {
            EXPECT_EQ(t.FieldByName("minutesToSubtract").AsInteger(), 0);
            EXPECT_DOUBLE_EQ(t.FieldByName("timeFactor").AsFloat(), 1.0);
        });
    EXPECT_FALSE(rows.Db.TableExists("ColumnTitles"));
    EXPECT_FALSE(rows.Db.TableExists("Expressions"));
}

// Files that do not need, or cannot have, an upgrade are left byte for byte.
TEST_F(LogUpgradeTest, CurrentNewerAndUnopenableLogsAreLeftAsTheyAre) {
    const QString current = dir.filePath(QStringLiteral("current.udb"));
    schema::CreateEmptyFlightLog(Local(current));
    const QByteArray currentHash = FileHash(current);
    TUpgradeResult r = UpgradeFlightLogFile(current, Options());
    EXPECT_EQ(r.Outcome, TUpgradeResult::TOutcome::AlreadyCurrent);
    EXPECT_EQ(r.FromVersion, 21);
    EXPECT_EQ(FileHash(current), currentHash);
    EXPECT_FALSE(QFile::exists(r.LogFile));

    const QString newer = OldLog(20);
    {
        TRows rows(newer);
        oldlogs::Run(rows.Db, "UPDATE System SET ValueAsInt = 22 WHERE Key = 'DBVersion'");
    }
    const QByteArray newerHash = FileHash(newer);
    r = UpgradeFlightLogFile(newer, Options());
    EXPECT_EQ(r.Outcome, TUpgradeResult::TOutcome::Failed);
    EXPECT_TRUE(r.Error.contains(QStringLiteral("version 22"))) << r.Error.toStdString();
    EXPECT_EQ(FileHash(newer), newerHash);

    // Held by another user of the file.
    const QString held = OldLog(12);
    const QByteArray heldHash = FileHash(held);
    {
        udb::TUdbDataBase other;
        other.SetExclusive(true);
        other.SetLockRetryMaximum(1);
        other.SetDataBaseName(Local(held));
        other.Open();
        r = UpgradeFlightLogFile(held, Options());
        EXPECT_EQ(r.Outcome, TUpgradeResult::TOutcome::Failed);
        EXPECT_TRUE(r.Error.contains(QStringLiteral("being used by another process"))) << r.Error.toStdString();
    }
    EXPECT_EQ(FileHash(held), heldHash);
    ExpectNoWorkingFiles();
}

TEST_F(LogUpgradeTest, BelowVersion7TheAirportFileIsNeeded) {
    for (int v : {0, 6}) {
        const QString path = OldLog(v);
        const QByteArray hash = FileHash(path);
        TUpgradeOptions options = Options();
        options.LocationsPath = dir.filePath(QStringLiteral("missing/LOCATIONS.UDB"));
        const TUpgradeResult r = UpgradeFlightLogFile(path, options);
        EXPECT_EQ(r.Outcome, TUpgradeResult::TOutcome::Failed);
        EXPECT_TRUE(r.Error.contains(options.LocationsPath)) << r.Error.toStdString();
        EXPECT_EQ(FileHash(path), hash);
    }
    // Version 7 has its distances already.
    const QString seven = OldLog(7);
    TUpgradeOptions options = Options();
    options.LocationsPath.clear();
    EXPECT_EQ(UpgradeFlightLogFile(seven, options).Outcome, TUpgradeResult::TOutcome::Upgraded);
    ExpectNoWorkingFiles();
}

// A cancel at any point of the run leaves the log as it was and no
// working copy; the next attempt succeeds.
TEST_F(LogUpgradeTest, CancelAtAnyPointLeavesTheOriginal) {
    const QString path = OldLog(0);
    const QByteArray hash = FileHash(path);
    int polls = 0;
    {
        TUpgradeOptions options = Options();
        options.Events.Cancelled = [&] { ++polls; return false; };
        const QString copy = dir.filePath(QStringLiteral("count.udb"));
        ASSERT_TRUE(QFile::copy(path, copy));
        ASSERT_TRUE(UpgradeFlightLogFile(copy, options).Ok());
    }
    ASSERT_GT(polls, 20);
    for (int stopAt : {1, 2, polls / 2, polls - 1, polls}) {
        int n = 0;
        TUpgradeOptions options = Options();
        options.Events.Cancelled = [&] { return ++n >= stopAt; };
        const TUpgradeResult r = UpgradeFlightLogFile(path, options);
        EXPECT_EQ(r.Outcome, TUpgradeResult::TOutcome::Cancelled) << stopAt;
        EXPECT_EQ(FileHash(path), hash) << stopAt;
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("old0.v0.udb"))));
        ExpectNoWorkingFiles();
    }
    const TUpgradeResult r = UpgradeFlightLogFile(path, Options());
    ASSERT_TRUE(r.Ok()) << r.Error.toStdString();
    QFile log(r.LogFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("cancelled")));
    EXPECT_TRUE(text.contains(QStringLiteral("ALTER TABLE pilots ADD Visible BOOLEAN")));
    EXPECT_TRUE(text.contains(QStringLiteral("approach counts to types: 3 rows changed")));
    EXPECT_TRUE(text.contains(QStringLiteral("before: Flights 5 rows")));
    EXPECT_TRUE(text.contains(QStringLiteral("the original is kept as ") + r.KeptOriginal));
}

// A taken name for the original gets a number before the extension.
TEST_F(LogUpgradeTest, KeptOriginalNamesDoNotReplaceEachOther) {
    const QString path = OldLog(15);
    QFile taken(dir.filePath(QStringLiteral("old15.v15.udb")));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("older copy");
    taken.close();
    const TUpgradeResult r = UpgradeFlightLogFile(path, Options());
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(r.KeptOriginal, dir.filePath(QStringLiteral("old15.v15.2.udb")));
    EXPECT_EQ(KeptOriginalPath(dir.filePath(QStringLiteral("log")), 3), dir.filePath(QStringLiteral("log.v3")));
    QFile again(taken.fileName());
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("older copy"));
}

// Tables and columns the steps expect but the file lacks: a dropped one
// counts as dropped, a changed or read one is made empty; unknown ones stay.
TEST_F(LogUpgradeTest, MissingTablesAndColumnsEndAsACompleteLog) {
    const QString path = OldLog(0, {"ColumnTitles", "PersonalDetails", "NonPrecisionApproaches@Flights", "Reminders"});
    {
        TRows rows(path);
        oldlogs::Run(rows.Db, "CREATE TABLE PilotNotes (Id INTEGER, Text CHAR(40));"
                              "INSERT INTO PilotNotes VALUES (1, 'kept')");
    }
    const TUpgradeResult r = UpgradeFlightLogFile(path, Options());
    ASSERT_TRUE(r.Ok()) << r.Error.toStdString();
    TRows rows(path);
    EXPECT_EQ(ReadLogVersion(rows.Db), 21);
    EXPECT_EQ(rows.Count("Employment_History"), 0); // no personal details, no employment row
    EXPECT_EQ(rows.Count("Reminders"), 0);
    EXPECT_EQ(rows.Count("PilotNotes"), 1);
    std::vector<std::string> counts;
    rows.Each("Flights", [&](udb::TUdbTable& t) {
        counts.push_back(t.FieldByName("App1_Count").AsString() + "/" + t.FieldByName("App2_Count").AsString());
    });
    EXPECT_EQ(counts, (std::vector<std::string>{"2/", "0/", "1/", "0/", "0/"}));
    QFile log(r.LogFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("table ColumnTitles is missing: counts as dropped")));
    EXPECT_TRUE(text.contains(QStringLiteral("column Flights.NonPrecisionApproaches was missing: App2_Count added empty")));
    EXPECT_TRUE(text.contains(QStringLiteral("table PersonalDetails was missing: created empty")));
    EXPECT_TRUE(text.contains(QStringLiteral("table Reminders was missing: created empty")));
}

// Opening an old log in the data module: the question, the progress
// window's texts, the message naming the kept original, the flights loaded.
TEST_F(LogUpgradeTest, TheDataModuleConvertsAnOldLogWhenItIsOpened) {
    const QString path = OldLog(0);
    TProgressState state;
    std::vector<QString> shown;
    int closed = 0;
    InstallLogUpgrade(dm, {&state, [&] { shown.push_back(state.Status); }, [&] {
                               if (shown.empty() || shown.back() != state.Status)
                                   shown.push_back(state.Status);
                           },
                           [&] { ++closed; }});
    ASSERT_TRUE(dm.OpenLocations(dir.path() + QDir::separator()));
    prompt.YesNoAnswers = {true};
    ASSERT_TRUE(dm.OpenFlightLog(path)) << Dump();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(shown, (std::vector<QString>{QStringLiteral("Altering structure..."),
                                           QStringLiteral("Updating distances / IATA codes..."),
                                           QStringLiteral("Updating pilots..."),
                                           QStringLiteral("Updating approaches...")}));
    EXPECT_TRUE(HasMessage(prompt, MessageKind::Information,
                                 QString::fromUtf8(dmmsg::ConvertedKeptOriginal)
                                     .arg(path, dir.filePath(QStringLiteral("old0.v0.udb")))))
        << Dump();
    EXPECT_EQ(dm.GetSystemInteger(kSysDBVersion), 21);
    EXPECT_EQ(mem.MTFlights.RecordCount(), oldlogs::OldFlights().size());
    dm.CloseFlightLog();

    // A cancel in the progress window: the file stays as it was and closed.
    const QString other = OldLog(10);
    const QByteArray hash = FileHash(other);
    InstallLogUpgrade(dm, {&state, {}, [&] { state.RequestCancel(); }, {}});
    prompt.YesNoAnswers = {true};
    EXPECT_FALSE(dm.OpenFlightLog(other));
    EXPECT_FALSE(dm.DatabaseOpen);
    EXPECT_TRUE(HasMessage(prompt, MessageKind::Error, QString::fromUtf8(upgrademsg::Cancelled).arg(other)));
    EXPECT_EQ(FileHash(other), hash);
}

// A protected old log asks its password before the upgrade is offered; a
// wrong one changes nothing.
TEST_F(LogUpgradeTest, AProtectedOldLogAsksItsPasswordFirst) {
    const QString path = OldLog(12);
    {
        TRows rows(path);
        oldlogs::Run(rows.Db, "INSERT INTO System (Key, ValueAsString) VALUES ('Password', 'x')");
    }
    const QByteArray hash = FileHash(path);
    InstallLogUpgrade(dm, {});
    std::vector<std::string> order;
    dm.CheckPassword = [&] {
        order.push_back("password");
        return false;
    };
    EXPECT_FALSE(dm.OpenFlightLog(path));
    EXPECT_TRUE(prompt.Questions.empty());
    EXPECT_EQ(FileHash(path), hash);
    dm.CheckPassword = [&] {
        order.push_back("password");
        return prompt.Questions.empty();
    };
    prompt.YesNoAnswers = {true};
    EXPECT_TRUE(dm.OpenFlightLog(path)) << Dump();
    EXPECT_EQ(order.size(), 2u);
    EXPECT_TRUE(dm.PasswordProtected);
}

// Power lost at every write, flush, removal and rename of an upgrade: the
// log's path holds the whole original or the whole result, and the next
// run clears what the interrupted one left and succeeds.
TEST_F(LogUpgradeTest, APowerCutAtAnyWriteLeavesTheOriginalOrTheResult) {
    const QString pristine = OldLog(6);
    const QString path = dir.filePath(QStringLiteral("cut.udb"));
    const QByteArray original = FileHash(pristine);
    udbtest::TCrashingFileSystem counter(-1, false);
    {
        ASSERT_TRUE(QFile::copy(pristine, path));
        TUpgradeOptions options = Options();
        options.FileSystem = &counter;
        ASSERT_TRUE(UpgradeFlightLogFile(path, options).Ok());
        for (const QString& name : QDir(dir.path()).entryList({QStringLiteral("cut*")}, QDir::Files))
            QFile::remove(dir.filePath(name));
    }
    const int64_t total = counter.Operations();
    ASSERT_GT(total, 10);
    std::vector<int64_t> cuts;
    for (int64_t n = 0; n <= total; n += std::max<int64_t>(1, total / 10))
        cuts.push_back(n);
    for (int64_t n = std::max<int64_t>(0, total - 3); n <= total; ++n)
        cuts.push_back(n);
    int originals = 0, results = 0;
    for (int64_t cut : cuts) {
        SCOPED_TRACE(cut);
        ASSERT_TRUE(QFile::copy(pristine, path));
        udbtest::TCrashingFileSystem crashing(cut, false);
        TUpgradeOptions options = Options();
        options.FileSystem = &crashing;
        const TUpgradeResult r = UpgradeFlightLogFile(path, options);
        if (FileHash(path) == original) {
            ++originals;
            EXPECT_FALSE(r.Ok());
        } else {
            ++results;
            TRows rows(path);
            EXPECT_EQ(ReadLogVersion(rows.Db), 21);
            EXPECT_EQ(rows.Count("Flights"), static_cast<int>(oldlogs::OldFlights().size()));
        }
        // The next run, on a sound machine.
        const TUpgradeResult again = UpgradeFlightLogFile(path, Options());
        EXPECT_TRUE(again.Ok()) << again.Error.toStdString();
        ExpectNoWorkingFiles();
        for (const QString& name : QDir(dir.path()).entryList({QStringLiteral("cut*")}, QDir::Files))
            QFile::remove(dir.filePath(name));
    }
    EXPECT_GT(originals, 0);
    EXPECT_GT(results, 0);
}

INSTANTIATE_TEST_SUITE_P(Versions, LogUpgradeVersions,
                         ::testing::Values(0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20),
                         [](const auto& info) { return "v" + std::to_string(info.param); });

} // namespace
} // namespace skylore
