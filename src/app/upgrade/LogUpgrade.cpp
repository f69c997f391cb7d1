#include "LogUpgrade.h"

#include "LogIntegrity.h"

#include "AirportLookup.h"
#include "AviationMath.h"
#include "LogSchema.h"
#include "NewLog.h"
#include "Windows1252.h"
#include "udbDatabase.h"
#include "udbOsFile.h"
#include "udbErrors.h"
#include "udbMaintenance.h"
#include "udbQuery.h"
#include "udbUdbTable.h"
#include "udbUserMonitor.h"
#include "udbJournal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTextStream>

#include <cmath>
#include <filesystem>
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <strings.h>

namespace skylore {

namespace upgrademsg {
const char* const AlteringStructure = "Altering structure...";
const char* const UpdatingDistances = "Updating distances / IATA codes...";
const char* const UpdatingPilots = "Updating pilots...";
const char* const UpdatingApproaches = "Updating approaches...";
const char* const NeedsLocations =
    "The flight log %1 is of version %2: converting it needs the airport file (%3) for distances and IATA "
    "codes, and that file cannot be opened.";
const char* const NoRoom = "There is not enough free space in %1 to convert the flight log %2.";
const char* const Cancelled = "The conversion was cancelled; the flight log %1 has not been changed.";
const char* const NewerVersion = "The flight log %1 is of version %2, newer than this program reads.";
} // namespace upgrademsg

namespace {

namespace fs = std::filesystem;

std::string Lines(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) {
        if (!text.empty())
            text += "\r\n";
        text += line;
    }
    return text;
}

std::vector<std::vector<std::string>> StepStatements() {
    std::vector<std::vector<std::string>> steps;
    steps.push_back({"ALTER TABLE pilots ADD Visible BOOLEAN", "UPDATE pilots SET Visible = True"});
    steps.push_back({Lines(
        {"ALTER TABLE flights", "ALTER DurationHM TYPE DATETIME,", "ALTER DuringDayHM TYPE DATETIME,",
         "ALTER DuringNightHM TYPE DATETIME,", "ALTER INSHM TYPE DATETIME,", "ALTER User1HM TYPE DATETIME,",
         "ALTER User2HM TYPE DATETIME,", "ALTER User3HM TYPE DATETIME,", "ALTER User4HM TYPE DATETIME"})});
    steps.push_back({"ALTER TABLE pilots ADD Notes BLOB(1,1)",
                     "ALTER TABLE Aircraft_Types ADD DefaultFlightCategory INTEGER",
                     "ALTER TABLE Aircraft_Types ADD DefaultPrecisionApproach BOOLEAN"});
    steps.push_back({Lines({"CREATE TABLE \"Duty\"", "(", "duty_start DATETIME,", "duty_end DATETIME,",
                            "duty_type INTEGER", "durationHM FLOAT", "PRIMARY KEY(duty_start)", ")"})});
    steps.push_back({
        Lines({"CREATE TABLE \"Bucket_Content_Definitions\"", "(", "Content_ID INTEGER,",
               "Content_Description CHAR(30),", "Content_DataSourceID INTEGER,", "Content_ColumnID INTEGER,",
               "Content_Operator INTEGER,", ")"}),
        "insert into \"Bucket_Content_Definitions\" values (1,\"Flying hours\",0,24,1)",
        "insert into \"Bucket_Content_Definitions\" values (2,\"Flights\",0,5,2)",
        Lines({"CREATE TABLE \"Bucket_Definitions\"", "(", "Bucket_ID AUTOINC,", "Bucket_Name CHAR(30),",
               "Bucket_Contents INTEGER,", "Bucket_Start_Daytype INTEGER,", "Bucket_Start_Day INTEGER,",
               "Bucket_Length INTEGER,", "Bucket_MinValue FLOAT,", "Bucket_MaxValue FLOAT,",
               "Bucket_Filter_ID INTEGER,", "Bucket_End_Daytype INTEGER,", "Bucket_Active BOOLEAN",
               "Bucket_RunOnProgramStart BOOLEAN", "Bucket_SuppressIfEmpty BOOLEAN",
               "Bucket_SuppressIfWithinLimits BOOLEAN", "Bucket_History_Daysback INTEGER,", ")"}),
        Lines({"CREATE TABLE \"Bucket_End_Types\"", "(", "Bucket_End_daytype_ID INTEGER",
               "Bucket_End_Description CHAR(30),", ")"}),
        "insert into \"Bucket_End_Types\" values (1,\"After a number of days\")",
        "insert into \"Bucket_End_Types\" values (2,\"At the end of the month\")",
        "insert into \"Bucket_End_Types\" values (3,\"At the end of the year\")",
        Lines({"CREATE TABLE \"Bucket_Start_Types\"", "(", "Bucket_Start_daytype_ID INTEGER",
               "Bucket_Start_Description CHAR(30),", ")"}),
        "insert into \"Bucket_Start_Types\" values (1,\"Any day\")",
        "insert into \"Bucket_Start_Types\" values (2,\"A specific day of the week\")",
        "insert into \"Bucket_Start_Types\" values (3,\"A specific day of the month\")",
        "insert into \"Bucket_Start_Types\" values (4,\"A specific day of the year\")",
        Lines({"CREATE TABLE \"Filters_flights\"", "(", "Filter_ID AUTOINC,", "Filter_Name Char(50),",
               "Filter BLOB(1,2),", ")"}),
        "insert into \"Filters_flights\" (Filter_Name) values (\"(Show all flights)\")",
    });
    steps.push_back({Lines({"ALTER TABLE Flights ADD GC_Dist_NM INTEGER", "ADD Departure_IATA Char(3)",
                            "ADD Destination_IATA Char(3)", "ADD AutoLand BOOLEAN"})});
    steps.push_back({
        "DROP TABLE ColumnTitles",
        Lines({"ALTER TABLE Flights ADD User1Bool BOOLEAN", "ADD User2Bool BOOLEAN", "ADD User3Bool BOOLEAN",
               "ADD User4Bool BOOLEAN", "ADD User1Double FLOAT", "ADD User2Double FLOAT",
               "ADD User3Double FLOAT", "ADD User4Double FLOAT", "ADD User1Int INTEGER",
               "ADD User2Int INTEGER", "ADD User3Int INTEGER", "ADD User4Int INTEGER"}),
        Lines({"ALTER TABLE Pilots ADD P1 BOOLEAN", "ADD P2 BOOLEAN"}),
        Lines({"CREATE TABLE \"Duty_Types\"", "(", "Duty_Type_ID AUTOINC", "Duty_Type_Name CHAR(30),",
               "Duty_Type_Description CHAR(128),", "Duty_Type_Factor FLOAT,", ")"}),
        "insert into \"Duty_Types\" values (1,\"Day Off\",\"Day Off\",0)",
        "insert into \"Duty_Types\" values (2,\"Flight Duty\",\"Normal flight duty\",1)",
        "insert into \"Duty_Types\" values (3,\"Sick Day\",\"Day Off Sick\",1)",
        "insert into \"Duty_Types\" values (4,\"Split Duty\",\"Split flight duty\",1)",
        "insert into \"Duty_Types\" values (5,\"Standby Duty\",\"Standby duty\",1)",
        Lines({"CREATE TABLE \"Attachments\"", "(", "Attachment_ID AUTOINC", "Flight_ID INTEGER",
               "Attachment_Filename CHAR(255)", "Attachment_Icon BLOB (1,5)", "Attachment BLOB(1,2)", ")"}),
        "ALTER TABLE HOC ADD EXPRESSION CHAR(255)",
        Lines({"CREATE TABLE \"Employment_History\"",
               "(",
               "Employment_ID AUTOINC",
               "Employer_Name CHAR(100)",
               "Employer_Address_1 CHAR(100)",
               "Employer_Address_2 CHAR(100)",
               "Employer_Address_3 CHAR(100)",
               "Employer_PostCode  CHAR(10)",
               "Employer_Telephone CHAR(20)",
               "Employer_Fax CHAR(20)",
               "Employer_StartDate DATE",
               "Employer_EndDate DATE",
               "Employer_Staffnumber CHAR(20)",
               "Employer_Notes BLOB(1,1)",
               "Employer_Referee_Name CHAR(100)",
               "Employer_Referee_Jobtitle CHAR(100)",
               "Employer_Referee_Address_1 CHAR(100)",
               "Employer_Referee_Address_2 CHAR(100)",
               "Employer_Referee_Address_3 CHAR(100)",
               "Employer_Referee_PostCode  CHAR(10)",
               "Employer_Referee_Telephone CHAR(20)",
               "Employer_Referee_Fax CHAR(20)",
               "Employer_Referee_Email CHAR(100)",
               ")"}),
        "CREATE DESC INDEX StartDate ON \"Employment_History\" (Employer_StartDate)",
    });
    steps.push_back({
        Lines({"ALTER TABLE Flights", "ALTER PrecisionApproaches TO App1_Count",
               "ALTER NonPrecisionApproaches TO App2_Count", "ADD App1_Type_ID INTEGER",
               "ADD App2_Type_ID INTEGER", "ADD Status_Code INTEGER"}),
        Lines({"CREATE TABLE \"Approach_Types\"", "(", "Approach_Type_ID AUTOINC",
               "Approach_Type_Name CHAR(100)", ")"}),
        Lines({"CREATE TABLE \"Simulators\"", "(", "Simulator_ID AUTOINC", "Simulator_Code CHAR(20)",
               "Simulator_Aircraft_Type_ID INTEGER", "Simulator_Visible BOOLEAN", ")"}),
        Lines({"CREATE TABLE \"Sim_Sessions\"", "(", "Sim_Session_ID AUTOINC",
               "Sim_Session_Simulator_ID INTEGER", "Sim_Session_Date DATE", "Sim_Session_Expires BOOLEAN",
               "Sim_Session_ExpiryDate DATE", "Sim_Session_Duration FLOAT", "Sim_Session_Duration_HM Time",
               "Sim_Session_Practice CHAR(255)", "Sim_Session_Remarks CHAR(255)", ")"}),
    });
    steps.push_back({
        Lines({"ALTER TABLE HOC", "DROP EXPRESSION"}),
        Lines({"CREATE TABLE \"Expressions\"", "(", "ID AUTOINC", "Name CHAR(100)",
               "Target_Fieldname CHAR(100)", "HOC_ID INTEGER", "Expression CHAR(255)", ")"}),
        "CREATE INDEX HOC_ID ON \"Expressions\" (HOC_ID)",
    });
    steps.push_back({
        Lines({"ALTER TABLE \"Aircraft_Types\"", "ADD defaultApproachType INTEGER"}),
        "DROP TABLE \"Approach_Types\"",
        Lines({"CREATE TABLE \"Approach_Types\"", "(", "Approach_Type_ID INTEGER",
               "Approach_Type_Name CHAR(100)", ")"}),
        "CREATE ASC INDEX ApproachTypeName ON \"Approach_Types\" (Approach_Type_Name)",
    });
    steps.push_back(
        {Lines({"CREATE TABLE \"gridLayout\"", "(", "gridName CHAR(100)", "layout BLOB(1,1)", ")"})});
    steps.push_back({
        "ALTER TABLE Pilots ADD licenceNumber CHAR(100)",
        Lines({"CREATE TABLE \"Sim_Sessions_Trainer\"", "(", "ID AUTOINC", "Date DATE",
               "Simulator_ID INTEGER", "P1_ID INTEGER", "P2_ID INTEGER", "P1_Session_Type INTEGER",
               "P1_Licence_Signed BOOLEAN", "P1_Pass BOOLEAN", "P1_Notes BLOB(1,1)",
               "P2_Session_Type INTEGER", "P2_Licence_Signed BOOLEAN", "P2_Pass BOOLEAN",
               "P2_Notes BLOB(1,1)", ")"}),
        "CREATE INDEX Date ON \"Sim_Sessions_Trainer\" (Date)",
    });
    steps.push_back({
        Lines({"CREATE TABLE \"Sim_Session_Types\"", "(", "ID AUTOINC", "Session_Type CHAR(100)", ")"}),
        "CREATE INDEX SessionType ON \"Sim_Session_Types\" (Session_Type)",
        "ALTER TABLE Sim_Sessions ADD Session_Type INTEGER",
    });
    steps.push_back({
        Lines({"ALTER TABLE \"Sim_Sessions\"", "ADD stopWarningAboutToExpire BOOLEAN",
               "ADD stopWarningHasExpired BOOLEAN"}),
        Lines({"ALTER TABLE \"Reminders\"", "ADD stopWarningAboutToExpire BOOLEAN",
               "ADD stopWarningHasExpired BOOLEAN"}),
    });
    steps.push_back({
        Lines({"ALTER TABLE \"HOC\"", "ADD minutesToSubtract INTEGER", "ADD timeFactor FLOAT"}),
        "DROP TABLE Expressions",
    });
    steps.push_back({
        Lines({"CREATE TABLE \"timeFieldHandling\"", "(", "associatedField CHAR(100)", "copyTimeFrom INTEGER",
               "applyHocCorrection Boolean", ")"}),
        "CREATE INDEX associatedField ON \"timeFieldHandling\" (associatedField)",
    });
    steps.push_back({
        Lines({"ALTER TABLE Sim_Sessions", "ALTER Sim_Session_Duration_HM TYPE DATETIME,", "ADD Time_in Time",
               "ADD Time_Out Time", "ADD P1_ID INTEGER", "ADD P2_ID INTEGER", "ADD TRAINER_ID INTEGER"}),
        Lines({"ALTER TABLE Pilots", "ADD TRITRE Boolean"}),
    });
    steps.push_back({
        Lines({"ALTER TABLE Sim_Sessions_Trainer", "ADD Location CHAR(25)"}),
        Lines({"ALTER TABLE Simulators", "ADD Location CHAR(25)"}),
    });
    steps.push_back({"CREATE INDEX DateTime ON \"Sim_Sessions\" (Sim_Session_Date,Time_in)"});
    steps.push_back({Lines({"ALTER TABLE Aircraft_Types", "ADD CruiseSpeedKnots INTEGER"})});
    return steps;
}


bool SameName(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string Unquote(std::string s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = s.substr(1, s.size() - 2);
    return s;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        if (c == ' ' || c == '\t' || c == '(') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
            if (c == '(')
                words.push_back("(");
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

// One line of the upgrade log per statement.
QString OneLine(const std::string& statement) {
    QString text = DecodeWindows1252(statement);
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" / "));
    text.replace(QLatin1Char('\n'), QStringLiteral(" / "));
    return text;
}

void Log(const TUpgradeLogSink& log, const QString& line) {
    if (log)
        log(line);
}

std::string SqlType(const schema::TColumnSpec& column) {
    switch (column.Type) {
    case udb::ftAutoInc: return "AUTOINC";
    case udb::ftInteger: return "INTEGER";
    case udb::ftFloat: return "FLOAT";
    case udb::ftBoolean: return "BOOLEAN";
    case udb::ftDate: return "DATE";
    case udb::ftTime: return "TIME";
    case udb::ftDateTime: return "DATETIME";
    case udb::ftMemo: return "BLOB(1,1)";
    case udb::ftBlob: return "BLOB(1,2)";
    case udb::ftGraphic: return "BLOB(1,5)";
    case udb::ftString: return "CHAR(" + std::to_string(column.Size) + ")";
    default: return "INTEGER";
    }
}

const schema::TColumnSpec* SpecColumn(const std::string& table, const std::string& column) {
    const schema::TTableSpec* spec = schema::FindFlightLogTable(table);
    if (!spec)
        return nullptr;
    for (const auto& c : spec->Columns)
        if (SameName(c.Name, column))
            return &c;
    return nullptr;
}

std::vector<std::string> ColumnNames(udb::TUdbDataBase& db, const std::string& table) {
    udb::TUdbTable t;
    t.SetDataBase(&db);
    t.SetTableName(table);
    t.Open();
    std::vector<std::string> names;
    for (const auto& d : t.FieldDefs())
        names.push_back(d.Name);
    return names;
}

std::vector<std::string> IndexNames(udb::TUdbDataBase& db, const std::string& table) {
    udb::TUdbTable t;
    t.SetDataBase(&db);
    t.SetTableName(table);
    t.Open();
    std::vector<std::string> names;
    for (const auto& d : t.IndexDefs())
        names.push_back(d.Name);
    return names;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    for (const auto& n : names)
        if (SameName(n, name))
            return true;
    return false;
}

void RunStatement(udb::TUdbDataBase& db, const std::string& text) {
    udb::TUdbQuery query;
    query.SetDataBase(&db);
    query.SetSQL(text);
    query.ExecSQL();
}

QString Q(const std::string& s) {
    return DecodeWindows1252(s);
}

// The statement as it can run on this file: the same text when the file has
// what it expects; with clauses left out or changed when a table or column
// is missing or already there; nothing when it has nothing left to do.
std::optional<std::string> AdaptStatement(udb::TUdbDataBase& db, const std::string& text,
                                          const TUpgradeLogSink& log) {
    const std::vector<std::string> lines = SplitLines(text);
    const std::vector<std::string> first = Words(lines.front());
    auto is = [&](size_t i, const char* word) { return first.size() > i && SameName(first[i], word); };
    if (is(0, "DROP") && is(1, "TABLE") && first.size() > 2) {
        const std::string name = Unquote(first[2]);
        if (!db.TableExists(name)) {
            Log(log, QStringLiteral("  table %1 is missing: counts as dropped").arg(Q(name)));
            return std::nullopt;
        }
        return text;
    }
    if (is(0, "CREATE") && is(1, "TABLE") && first.size() > 2) {
        const std::string name = Unquote(first[2]);
        if (db.TableExists(name)) {
            Log(log, QStringLiteral("  table %1 exists already: kept as it is").arg(Q(name)));
            return std::nullopt;
        }
        return text;
    }
    if (is(0, "CREATE")) {
        // CREATE [ASC|DESC] INDEX name ON "table" (...)
        size_t at = 1;
        if (is(1, "ASC") || is(1, "DESC"))
            at = 2;
        if (is(at, "INDEX") && first.size() > at + 3 && is(at + 2, "ON")) {
            const std::string index = first[at + 1];
            const std::string table = Unquote(first[at + 3]);
            if (!db.TableExists(table)) {
                Log(log, QStringLiteral("  table %1 is missing: index %2 not made").arg(Q(table), Q(index)));
                return std::nullopt;
            }
            if (Contains(IndexNames(db, table), index)) {
                Log(log, QStringLiteral("  index %1 of %2 exists already").arg(Q(index), Q(table)));
                return std::nullopt;
            }
        }
        return text;
    }
    if (!(is(0, "ALTER") && is(1, "TABLE") && first.size() > 2))
        return text;

    const std::string name = Unquote(first[2]);
    if (!db.TableExists(name)) {
        const schema::TTableSpec* spec = schema::FindFlightLogTable(name);
        if (!spec) {
            Log(log, QStringLiteral("  table %1 is missing and unknown: statement left out").arg(Q(name)));
            return std::nullopt;
        }
        schema::CreateTableFromSpec(db, *spec);
        Log(log, QStringLiteral("  table %1 was missing: created empty as the current version has it")
                     .arg(Q(spec->Name)));
    }
    std::vector<std::string> clauses;
    {
        // The rest of the first line after "ALTER TABLE name" is a clause too.
        const std::string& line = lines.front();
        size_t pos = line.find(first[2]);
        std::string rest = Trim(line.substr(pos + first[2].size()));
        if (!rest.empty())
            clauses.push_back(rest);
        for (size_t i = 1; i < lines.size(); ++i)
            if (!Trim(lines[i]).empty())
                clauses.push_back(Trim(lines[i]));
    }
    std::vector<std::string> columns = ColumnNames(db, name);
    std::vector<std::string> kept;
    bool changed = false;
    for (std::string clause : clauses) {
        if (!clause.empty() && clause.back() == ',')
            clause.pop_back();
        const std::vector<std::string> w = Words(clause);
        auto word = [&](size_t i, const char* s) { return w.size() > i && SameName(w[i], s); };
        if (word(0, "ADD") && w.size() > 1) {
            if (Contains(columns, w[1])) {
                Log(log, QStringLiteral("  column %1.%2 exists already: kept").arg(Q(name), Q(w[1])));
                changed = true;
                continue;
            }
            columns.push_back(w[1]);
        } else if (word(0, "ALTER") && word(2, "TYPE") && w.size() > 3) {
            if (!Contains(columns, w[1])) {
                const std::string type = Trim(clause.substr(clause.find(w[3], clause.find(w[2]) + w[2].size())));
                Log(log, QStringLiteral("  column %1.%2 was missing: added empty").arg(Q(name), Q(w[1])));
                kept.push_back("ADD " + w[1] + " " + type);
                columns.push_back(w[1]);
                changed = true;
                continue;
            }
        } else if (word(0, "ALTER") && word(2, "TO") && w.size() > 3) {
            if (!Contains(columns, w[1])) {
                changed = true;
                if (Contains(columns, w[3]))
                    continue;
                const schema::TColumnSpec* spec = SpecColumn(name, w[3]);
                Log(log, QStringLiteral("  column %1.%2 was missing: %3 added empty")
                             .arg(Q(name), Q(w[1]), Q(w[3])));
                kept.push_back("ADD " + w[3] + " " + (spec ? SqlType(*spec) : std::string("INTEGER")));
                columns.push_back(w[3]);
                continue;
            }
            columns.push_back(w[3]);
        } else if (word(0, "DROP") && w.size() > 1) {
            if (!Contains(columns, w[1])) {
                Log(log, QStringLiteral("  column %1.%2 is missing: counts as dropped").arg(Q(name), Q(w[1])));
                changed = true;
                continue;
            }
        }
        kept.push_back(clause);
    }
    if (!changed)
        return text;
    if (kept.empty())
        return std::nullopt;
    std::string adapted = "ALTER TABLE \"" + name + "\"";
    for (const auto& clause : kept)
        adapted += "\r\n" + clause;
    return adapted;
}

struct ECancelled {};

void CheckCancel(const TUpgradeEvents& events) {
    if (events.Cancelled && events.Cancelled())
        throw ECancelled{};
}

void SetStatus(const TUpgradeEvents& events, const char* status, bool bar) {
    if (events.Status)
        events.Status(QString::fromUtf8(status), bar);
}

void SetVersion(udb::TUdbDataBase& db, int version) {
    if (!db.TableExists("System"))
        schema::CreateTableFromSpec(db, *schema::FindFlightLogTable("System"));
    udb::TUdbTable system;
    system.SetDataBase(&db);
    system.SetTableName("System");
    system.Open();
    bool found = false;
    for (system.First(); !system.Eof(); system.Next())
        if (SameName(system.FieldByName("Key").AsString(), "DBVersion")) {
            found = true;
            break;
        }
    if (found)
        system.Edit();
    else {
        system.Append();
        system.FieldByName("Key").SetAsString("DBVersion");
    }
    system.FieldByName("ValueAsInt").SetAsInteger(version);
    system.Post();
}

// Walks every row of a table, reporting progress after every 10th.
template <class Visit>
void ForEachRow(udb::TUdbTable& table, const TUpgradeEvents& events, Visit visit) {
    const int count = table.RecordCount();
    // Changes are committed in blocks of rows: one commit per post would
    // write the changed pages out again for every flight.
    udb::TUdbDataBase& db = *table.DataBase();
    db.StartTransaction();
    try {
        int i = 0;
        for (table.First(); !table.Eof(); table.Next()) {
            visit();
            ++i;
            if (i % 10 == 0) {
                if (events.Progress && count > 0)
                    events.Progress(static_cast<int>(std::nearbyint(100.0 * i / count)));
                CheckCancel(events);
            }
            if (i % 2000 == 0) {
                db.Commit();
                db.StartTransaction();
            }
        }
        db.Commit();
    } catch (...) {
        if (db.InTransaction())
            db.Rollback();
        throw;
    }
}

void OpenTable(udb::TUdbTable& t, udb::TUdbDataBase& db, const char* name) {
    t.SetDataBase(&db);
    t.SetTableName(name);
    t.Open();
}

bool Empty(udb::TField& f) {
    return f.IsNull() || f.AsString().empty();
}

} // namespace

const std::vector<TUpgradeStep>& UpgradeSteps() {
    static const std::vector<TUpgradeStep> steps = [] {
        std::vector<TUpgradeStep> result;
        int target = 2;
        for (auto& statements : StepStatements())
            result.push_back({target++, std::move(statements)});
        return result;
    }();
    return steps;
}

const std::vector<const char*>& FirstApproachList() {
    static const std::vector<const char*> list = {"PA",    "NPA",  "GPS",    "ILS C1", "ILS/D",
                                                  "LLZ",   "LLZ/D", "MLS",   "NDB",    "NDB/D",
                                                  "PAR",   "VOR",  "VOR/D",  "RNAV",   "SRA",
                                                  "Visual", "ILS C2", "ILS C3A", "ILS C3B"};
    return list;
}

int MapApproachType(int oldId) {
    static const std::map<int, int> map = {{1, 1},    {2, 2},   {3, 60},  {4, 120}, {5, 121}, {6, 40},
                                           {7, 41},   {8, 180}, {9, 10},  {10, 11}, {11, 31}, {12, 20},
                                           {13, 21},  {14, 50}, {15, 30}, {16, 70}};
    auto it = map.find(oldId);
    return it == map.end() ? 0 : it->second;
}

int ReadLogVersion(udb::TUdbDataBase& db) {
    if (!db.TableExists("System"))
        return 0;
    udb::TUdbTable system;
    OpenTable(system, db, "System");
    for (system.First(); !system.Eof(); system.Next())
        if (SameName(system.FieldByName("Key").AsString(), "DBVersion"))
            return system.FieldByName("ValueAsInt").AsInteger();
    return 0;
}

void UpgradeStructure(udb::TUdbDataBase& db, int fromVersion, const TUpgradeLogSink& log,
                      const TUpgradeEvents& events, int toVersion) {
    SetStatus(events, upgrademsg::AlteringStructure, false);
    for (const TUpgradeStep& step : UpgradeSteps()) {
        if (step.Target <= fromVersion || step.Target > toVersion)
            continue;
        Log(log, QStringLiteral("%1 step to version %2")
                     .arg(QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss")))
                     .arg(step.Target));
        for (const std::string& statement : step.Statements) {
            CheckCancel(events);
            const std::optional<std::string> adapted = AdaptStatement(db, statement, log);
            if (!adapted)
                continue;
            Log(log, QStringLiteral("%1   %2")
                         .arg(QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss")),
                              OneLine(*adapted)));
            try {
                RunStatement(db, *adapted);
            } catch (const std::exception& e) {
                Log(log, QStringLiteral("  failed: %1").arg(QString::fromLocal8Bit(e.what())));
                throw;
            }
        }
        SetVersion(db, step.Target);
    }
}

void CompleteCurrentSchema(udb::TUdbDataBase& db, const TUpgradeLogSink& log) {
    for (const schema::TTableSpec& spec : schema::FlightLogTables()) {
        if (!db.TableExists(spec.Name)) {
            schema::CreateTableFromSpec(db, spec);
            Log(log, QStringLiteral("  table %1 was missing: created empty as the current version has it")
                         .arg(QString::fromLatin1(spec.Name)));
            continue;
        }
        const std::vector<std::string> columns = ColumnNames(db, spec.Name);
        std::string alter;
        for (const auto& column : spec.Columns)
            if (!Contains(columns, column.Name)) {
                alter += std::string("\r\nADD ") + column.Name + " " + SqlType(column);
                Log(log, QStringLiteral("  column %1.%2 was missing: added empty")
                             .arg(QString::fromLatin1(spec.Name), QString::fromLatin1(column.Name)));
            }
        if (!alter.empty())
            RunStatement(db, std::string("ALTER TABLE \"") + spec.Name + "\"" + alter);
    }
}

void ConvertUpgradedData(udb::TUdbDataBase& db, int v, TAirportLookup* airports, const TUpgradeLogSink& log,
                         const TUpgradeEvents& events) {
    auto logCount = [&](const char* what, int rows) {
        Log(log, QStringLiteral("%1 %2: %3 rows changed")
                     .arg(QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss")),
                          QString::fromUtf8(what))
                     .arg(rows));
    };
    // 1. Distances and IATA codes.
    if (v < 7) {
        SetStatus(events, upgrademsg::UpdatingDistances, true);
        udb::TUdbTable flights;
        OpenTable(flights, db, "Flights");
        int changed = 0;
        auto look = [&](udb::TField& field, QString& iata, std::optional<TAirport>& found) {
            if (field.IsNull() || !airports)
                return;
            if (!airports->LocateAirport(Q(field.AsString())))
                return;
            found = airports->CurrentAirport();
            iata = found->IATA.isEmpty() ? QStringLiteral("---") : found->IATA;
        };
        ForEachRow(flights, events, [&] {
            QString depIata, destIata;
            std::optional<TAirport> dep, dest;
            look(flights.FieldByName("Departure"), depIata, dep);
            look(flights.FieldByName("Destination"), destIata, dest);
            if (!dep && !dest)
                return;
            flights.Edit();
            if (dep)
                flights.FieldByName("Departure_IATA").SetAsString(EncodeWindows1252(depIata).value_or("---"));
            if (dest)
                flights.FieldByName("Destination_IATA").SetAsString(EncodeWindows1252(destIata).value_or("---"));
            if (dep && dest && dep->WGS_DLAT && dep->WGS_DLON && dest->WGS_DLAT && dest->WGS_DLON) {
                const double km = GreatCircleKm(*dep->WGS_DLAT, *dep->WGS_DLON, *dest->WGS_DLAT, *dest->WGS_DLON);
                flights.FieldByName("GC_Dist_NM").SetAsInteger(static_cast<int32_t>(std::nearbyint(km / 1.852)));
            }
            flights.Post();
            ++changed;
        });
        logCount("distances and IATA codes", changed);
    }
    // 2. Pilot roles.
    if (v < 8) {
        SetStatus(events, upgrademsg::UpdatingPilots, true);
        std::set<int32_t> asP1, asP2;
        udb::TUdbTable flights;
        OpenTable(flights, db, "Flights");
        ForEachRow(flights, events, [&] {
            asP1.insert(flights.FieldByName("P1_ID").AsInteger());
            asP2.insert(flights.FieldByName("P2_ID").AsInteger());
        });
        flights.Close();
        udb::TUdbTable pilots;
        OpenTable(pilots, db, "Pilots");
        int changed = 0;
        for (pilots.First(); !pilots.Eof(); pilots.Next()) {
            const int32_t id = pilots.FieldByName("PilotID").AsInteger();
            pilots.Edit();
            pilots.FieldByName("P1").SetAsBoolean(asP1.count(id) > 0);
            pilots.FieldByName("P2").SetAsBoolean(asP2.count(id) > 0);
            pilots.Post();
            ++changed;
        }
        logCount("pilot roles", changed);
    }
    // 3. Employment from the personal details.
    if (v < 8) {
        udb::TUdbTable details, employment;
        OpenTable(details, db, "PersonalDetails");
        OpenTable(employment, db, "Employment_History");
        int changed = 0;
        details.First();
        if (!details.Eof()) {
            const char* sources[] = {"EmployerName", "EmployerAddress1", "EmployerAddress2", "EmployerPostcode",
                                     "EmployerTelephone", "DateOfJoining", "StaffNumber"};
            bool any = false;
            for (const char* s : sources)
                any = any || !Empty(details.FieldByName(s));
            if (any) {
                employment.Append();
                auto copy = [&](const char* to, const char* from) {
                    udb::TField& f = details.FieldByName(from);
                    if (!f.IsNull())
                        employment.FieldByName(to).SetAsVariant(f.AsVariant());
                };
                copy("Employer_Name", "EmployerName");
                copy("Employer_Address_1", "EmployerAddress1");
                copy("Employer_Address_2", "EmployerAddress2");
                employment.FieldByName("Employer_Address_3").SetAsString("");
                copy("Employer_PostCode", "EmployerPostcode");
                copy("Employer_Telephone", "EmployerTelephone");
                employment.FieldByName("Employer_Fax").SetAsString("");
                copy("Employer_StartDate", "DateOfJoining");
                copy("Employer_Staffnumber", "StaffNumber");
                employment.Post();
                changed = 1;
            }
        }
        logCount("employment from personal details", changed);
    }
    // 4. Approach counts to types.
    if (v < 9) {
        udb::TUdbTable types;
        OpenTable(types, db, "Approach_Types");
        int id = 1;
        for (const char* name : FirstApproachList()) {
            types.Append();
            types.FieldByName("Approach_Type_ID").SetAsInteger(id++);
            types.FieldByName("Approach_Type_Name").SetAsString(name);
            types.Post();
        }
        types.Close();
        SetStatus(events, upgrademsg::UpdatingApproaches, true);
        udb::TUdbTable flights;
        OpenTable(flights, db, "Flights");
        int changed = 0;
        ForEachRow(flights, events, [&] {
            const int32_t c = flights.FieldByName("App1_Count").AsInteger();
            const int32_t e = flights.FieldByName("App2_Count").AsInteger();
            if (c <= 0 && e <= 0)
                return;
            flights.Edit();
            if (c > 0 && e > 0) {
                flights.FieldByName("App1_Type_ID").SetAsInteger(1);
                flights.FieldByName("App2_Type_ID").SetAsInteger(2);
            } else if (c > 0) {
                flights.FieldByName("App1_Type_ID").SetAsInteger(1);
            } else {
                flights.FieldByName("App1_Type_ID").SetAsInteger(2);
                flights.FieldByName("App1_Count").SetAsInteger(e);
                flights.FieldByName("App2_Count").SetAsInteger(0);
            }
            flights.Post();
            ++changed;
        });
        logCount("approach counts to types", changed);
    }
    // 5. Approach types of the current list.
    if (v < 11) {
        udb::TUdbTable types;
        OpenTable(types, db, "Approach_Types");
        types.EmptyTable();
        for (const auto& row : schema::DefaultApproachTypes()) {
            types.Append();
            types.FieldByName("Approach_Type_ID").SetAsInteger(row.Id);
            types.FieldByName("Approach_Type_Name").SetAsString(row.Name);
            types.Post();
        }
        types.Close();
        SetStatus(events, upgrademsg::UpdatingApproaches, true);
        udb::TUdbTable flights;
        OpenTable(flights, db, "Flights");
        int changed = 0;
        ForEachRow(flights, events, [&] {
            const int32_t a = flights.FieldByName("App1_Type_ID").AsInteger();
            const int32_t b = flights.FieldByName("App2_Type_ID").AsInteger();
            if (a <= 2 && b <= 2)
                return;
            flights.Edit();
            flights.FieldByName("App1_Type_ID").SetAsInteger(MapApproachType(a));
            flights.FieldByName("App2_Type_ID").SetAsInteger(MapApproachType(b));
            flights.Post();
            ++changed;
        });
        logCount("approach types", changed);
    }
    // 6. Session types.
    if (v < 14) {
        udb::TUdbTable types;
        OpenTable(types, db, "Sim_Session_Types");
        int changed = 0;
        for (const char* name : {"Stand-in", "Training", "Practice", "LST", "LPC", "OPC", "Command Evaluation",
                                 "Command Check"}) {
            types.Append();
            types.FieldByName("Session_Type").SetAsString(name);
            types.Post();
            ++changed;
        }
        logCount("simulator session types", changed);
    }
    // 7. Operating capacities.
    if (v < 16) {
        udb::TUdbTable hoc;
        OpenTable(hoc, db, "HOC");
        int changed = 0;
        for (hoc.First(); !hoc.Eof(); hoc.Next()) {
            hoc.Edit();
            hoc.FieldByName("minutesToSubtract").SetAsInteger(0);
            hoc.FieldByName("timeFactor").SetAsFloat(1.0);
            hoc.Post();
            ++changed;
        }
        logCount("operating capacities", changed);
    }
    // 8. Time-field handling.
    if (v < 17) {
        udb::TUdbTable handling;
        OpenTable(handling, db, "timeFieldHandling");
        handling.EmptyTable();
        int changed = 0;
        for (const auto& row : schema::DefaultTimeFieldHandling()) {
            handling.Append();
            handling.FieldByName("associatedField").SetAsString(row.AssociatedField);
            handling.FieldByName("copyTimeFrom").SetAsInteger(row.CopyTimeFrom);
            handling.FieldByName("applyHocCorrection").SetAsBoolean(row.ApplyHocCorrection);
            handling.Post();
            ++changed;
        }
        logCount("time-field handling", changed);
    }
    // 9. Instructor flag.
    if (v < 18) {
        udb::TUdbTable pilots;
        OpenTable(pilots, db, "Pilots");
        int changed = 0;
        for (pilots.First(); !pilots.Eof(); pilots.Next()) {
            pilots.Edit();
            pilots.FieldByName("TRITRE").SetAsBoolean(false);
            pilots.Post();
            ++changed;
        }
        logCount("instructor flags", changed);
    }
}

std::vector<std::pair<std::string, int>> TableRowCounts(udb::TUdbDataBase& db) {
    std::vector<std::pair<std::string, int>> counts;
    for (const std::string& name : db.TableNames(false)) {
        udb::TUdbTable t;
        t.SetDataBase(&db);
        t.SetTableName(name);
        t.Open();
        counts.emplace_back(name, t.RecordCount());
    }
    return counts;
}

std::vector<QString> VerifyUpgradedLog(udb::TUdbDataBase& db,
                                       const std::vector<std::pair<std::string, int>>& countsBefore) {
    std::vector<QString> problems;
    if (ReadLogVersion(db) != schema::CurrentDBVersion)
        problems.push_back(QStringLiteral("DBVersion is %1").arg(ReadLogVersion(db)));
    for (const std::string& p : CheckTablesIntegrity(db))
        problems.push_back(Q(p));
    const auto after = TableRowCounts(db);
    for (const auto& [name, rows] : countsBefore) {
        const auto it = std::find_if(after.begin(), after.end(),
                                     [&](const auto& a) { return SameName(a.first, name); });
        if (it == after.end()) {
            if (!SameName(name, "ColumnTitles") && !SameName(name, "Expressions"))
                problems.push_back(QStringLiteral("table %1 is gone").arg(Q(name)));
        } else if (it->second < rows) {
            problems.push_back(QStringLiteral("table %1 has %2 rows instead of %3").arg(Q(name)).arg(it->second).arg(rows));
        }
    }
    return problems;
}

// ---------------------------------------------------------------------------
// The whole upgrade of a file

namespace {

QString Sibling(const QString& logPath, const QString& middle) {
    const QFileInfo info(logPath);
    const QString suffix = info.suffix();
    QString name = info.completeBaseName() + middle;
    if (!suffix.isEmpty())
        name += QLatin1Char('.') + suffix;
    return info.dir().filePath(name);
}

std::string Local(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The working copy and whatever the engine leaves beside it, and the
// partial copies an interrupted run may have left (<file>.part<pid>).
void RemoveWorkingFiles(const QString& work) {
    const std::string w = Local(work);
    std::error_code ec;
    const QFileInfo info(work);
    const QString partOfWork = info.fileName() + QStringLiteral(".part");
    for (const QString& name : info.dir().entryList(QDir::Files)) {
        if (name.startsWith(partOfWork))
            fs::remove(Local(info.dir().filePath(name)), ec);
    }
    fs::remove(w, ec);
    fs::remove(udb::TRollbackJournal::PathFor(w), ec);
    fs::path udx = w;
    udx.replace_extension(".udx");
    fs::remove(udx, ec);
    fs::remove(udb::TDBUserMonitor::LockFileNameFor(w), ec);
}

class TLogFile {
public:
    explicit TLogFile(const QString& path) : file_(path) {}
    void Line(const QString& line) {
        if (!file_.isOpen() && !file_.open(QIODevice::Append | QIODevice::Text))
            return;
        QTextStream out(&file_);
        out << line << '\n';
        out.flush();
        file_.flush();
    }

private:
    QFile file_;
};

QString Now() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace

QString KeptOriginalPath(const QString& logPath, int version) {
    const QString first = Sibling(logPath, QStringLiteral(".v%1").arg(version));
    if (!QFileInfo::exists(first))
        return first;
    for (int n = 2;; ++n) {
        const QString candidate = Sibling(logPath, QStringLiteral(".v%1.%2").arg(version).arg(n));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

QString UpgradeLogPath(const QString& logPath) {
    const QFileInfo info(logPath);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".upgrade.txt"));
}

QString WorkingCopyPath(const QString& logPath) {
    return Sibling(logPath, QStringLiteral(".upgrading"));
}

TUpgradeResult UpgradeFlightLogFile(const QString& path, const TUpgradeOptions& options) {
    TUpgradeResult result;
    result.LogFile = UpgradeLogPath(path);
    const QString work = WorkingCopyPath(path);
    TLogFile logFile(result.LogFile);
    const TUpgradeLogSink log = [&](const QString& line) { logFile.Line(line); };

    udb::TUdbDataBase original;
    udb::TFileSystem& fileSystem = options.FileSystem ? *options.FileSystem : udb::TFileSystem::Default();
    original.SetFileSystem(fileSystem);
    original.SetExclusive(true);
    original.SetDataBaseName(Local(path));
    if (!options.EnginePassword.empty())
        original.SetPassword(options.EnginePassword);
    try {
        original.Open();
        result.FromVersion = ReadLogVersion(original);
    } catch (const std::exception& e) {
        result.Error = QStringLiteral("The following file cannot be opened: %1. Please check that the file is "
                                      "not being used by another process.")
                           .arg(path);
        return result;
    }
    const int v = result.FromVersion;
    if (v == schema::CurrentDBVersion) {
        result.Outcome = TUpgradeResult::TOutcome::AlreadyCurrent;
        return result;
    }
    if (v > schema::CurrentDBVersion) {
        result.Error = QString::fromUtf8(upgrademsg::NewerVersion).arg(path).arg(v);
        return result;
    }

    // The airport file, below version 7.
    udb::TUdbDataBase locationsDb;
    udb::TUdbTable locations;
    bool locationsOpen = false;
    TAirportLookup airports(locations, locationsOpen);
    if (v < 7) {
        try {
            if (options.LocationsPath.isEmpty() || !QFileInfo(options.LocationsPath).isFile())
                throw std::runtime_error("missing");
            locationsDb.SetReadOnly(true);
            locationsDb.SetDataBaseName(Local(options.LocationsPath));
            locationsDb.Open();
            locations.SetDataBase(&locationsDb);
            locations.SetTableName(schema::LocationsTable().Name);
            locations.Open();
            locationsOpen = true;
        } catch (const std::exception&) {
            result.Error = QString::fromUtf8(upgrademsg::NeedsLocations)
                               .arg(path)
                               .arg(v)
                               .arg(options.LocationsPath.isEmpty() ? QString::fromLatin1(schema::kLocationsFileName)
                                                                    : options.LocationsPath);
            return result;
        }
    }

    // Room for the working copy, its restructure copies and the kept original.
    const qint64 size = QFileInfo(path).size();
    const QStorageInfo storage(QFileInfo(path).absolutePath());
    if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < 3 * size + (1 << 20)) {
        result.Error = QString::fromUtf8(upgrademsg::NoRoom).arg(QFileInfo(path).absolutePath(), path);
        return result;
    }

    log(QStringLiteral("%1 upgrade of %2 from version %3 to version %4")
            .arg(Now(), path)
            .arg(v)
            .arg(schema::CurrentDBVersion));
    udb::TUdbDataBase upgraded;
    RemoveWorkingFiles(work);
    // Partial copies of an original that an interrupted run was keeping.
    {
        const QFileInfo info(path);
        const QString prefix = info.completeBaseName() + QStringLiteral(".v");
        for (const QString& name : info.dir().entryList(QDir::Files))
            if (name.startsWith(prefix) && name.contains(QStringLiteral(".part")))
                QFile::remove(info.dir().filePath(name));
    }
    try {
        const auto countsBefore = TableRowCounts(original);
        for (const auto& [name, rows] : countsBefore)
            log(QStringLiteral("  before: %1 %2 rows").arg(Q(name)).arg(rows));
        udb::CopyDatabase(original, Local(work), true);
        original.ShareCredentials(upgraded);
        upgraded.SetExclusive(true);
        // The working copy is thrown away unless it is finished and verified,
        // so it needs no rollback journal.
        upgraded.SetJournaling(false);
        upgraded.SetDataBaseName(Local(work));
        upgraded.Open();
        UpgradeStructure(upgraded, v, log, options.Events);
        CompleteCurrentSchema(upgraded, log);
        ConvertUpgradedData(upgraded, v, locationsOpen ? &airports : nullptr, log, options.Events);
        CheckCancel(options.Events);
        const auto problems = VerifyUpgradedLog(upgraded, countsBefore);
        for (const auto& [name, rows] : TableRowCounts(upgraded))
            log(QStringLiteral("  after: %1 %2 rows").arg(Q(name)).arg(rows));
        if (!problems.empty()) {
            for (const QString& p : problems)
                log(QStringLiteral("  verification: %1").arg(p));
            throw std::runtime_error("the converted file did not pass its verification: " +
                                     problems.front().toStdString());
        }
        upgraded.Close();
        CheckCancel(options.Events);
        const QString kept = KeptOriginalPath(path, v);
        udb::CopyDatabase(original, Local(kept), false);
        original.Close();
        // The working copy must be durable before it takes the log's name.
        {
            udb::TOpenOptions flushOptions;
            flushOptions.Write = true;
            std::string error;
            std::unique_ptr<udb::TOsFile> file = fileSystem.Open(Local(work), flushOptions, error);
            if (!file || !file->Flush() || !fileSystem.SyncDirectoryOf(Local(work)))
                throw std::runtime_error("the converted file could not be written out");
        }
        fs::rename(Local(work), Local(path));
        fileSystem.SyncDirectoryOf(Local(path));
        RemoveWorkingFiles(work);
        result.KeptOriginal = kept;
        result.Outcome = TUpgradeResult::TOutcome::Upgraded;
        log(QStringLiteral("%1 done; the original is kept as %2").arg(Now(), kept));
    } catch (const ECancelled&) {
        result.Outcome = TUpgradeResult::TOutcome::Cancelled;
        result.Error = QString::fromUtf8(upgrademsg::Cancelled).arg(path);
        log(QStringLiteral("%1 cancelled; the log is unchanged").arg(Now()));
    } catch (const std::exception& e) {
        result.Outcome = TUpgradeResult::TOutcome::Failed;
        result.Error = QStringLiteral("%1 could not be converted: %2").arg(path, QString::fromLocal8Bit(e.what()));
        log(QStringLiteral("%1 failed: %2; the log is unchanged").arg(Now(), QString::fromLocal8Bit(e.what())));
    }
    if (!result.Ok()) {
        try {
            if (upgraded.Connected())
                upgraded.Close();
        } catch (const std::exception&) {
        }
        RemoveWorkingFiles(work);
    }
    try {
        if (original.Connected())
            original.Close();
    } catch (const std::exception&) {
    }
    return result;
}

} // namespace skylore
