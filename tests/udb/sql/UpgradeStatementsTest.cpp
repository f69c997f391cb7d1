// The statements the flight log's schema upgrade runs, exactly as it writes
// them (line breaks between column definitions, trailing commas, double
// quotes), run in order on a file of the oldest shape they expect, with rows
// in the tables they change.
#include "SqlTestSupport.h"

#include <gtest/gtest.h>

using namespace udb;
using namespace sqltest;

namespace {

// Joins the lines with CRLF and no trailing break, so column definitions below are separated by
// line breaks with or without commas. An empty list gives an empty text.
std::string Lines(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) {
        if (!text.empty())
            text += "\r\n";
        text += line;
    }
    return text;
}

// Each step's statements, each statement run by a query of its own.
std::vector<std::vector<std::string>> UpgradeSteps() {
    // Step k moves the file to version k + 1; the test counts 20 steps, ending at 21.
    std::vector<std::vector<std::string>> steps;
    // The lowercase name reaches the Pilots table, and the UPDATE sets Visible on both existing
    // pilots.
    steps.push_back({"ALTER TABLE pilots ADD Visible BOOLEAN", "UPDATE pilots SET Visible = True"});
    // Changes eight FLOAT columns of Flights to DATETIME in one statement. Each clause but the
    // last ends with a comma before the line break.
    steps.push_back({Lines(
        {"ALTER TABLE flights", "ALTER DurationHM TYPE DATETIME,", "ALTER DuringDayHM TYPE DATETIME,",
         "ALTER DuringNightHM TYPE DATETIME,", "ALTER INSHM TYPE DATETIME,", "ALTER User1HM TYPE DATETIME,",
         "ALTER User2HM TYPE DATETIME,", "ALTER User3HM TYPE DATETIME,", "ALTER User4HM TYPE DATETIME"})});
    steps.push_back({"ALTER TABLE pilots ADD Notes BLOB(1,1)",
                     "ALTER TABLE Aircraft_Types ADD DefaultFlightCategory INTEGER",
                     "ALTER TABLE Aircraft_Types ADD DefaultPrecisionApproach BOOLEAN"});
    // Separators mix commas and bare line breaks, and PRIMARY KEY( has no space before the
    // parenthesis.
    steps.push_back({Lines({"CREATE TABLE \"Duty\"", "(", "duty_start DATETIME,", "duty_end DATETIME,",
                            "duty_type INTEGER", "durationHM FLOAT", "PRIMARY KEY(duty_start)", ")"})});
    // Each CREATE ends its column list with a comma before ")". Inserts without a column list
    // supply every column, with strings in double quotes. The Filters_flights insert names only
    // Filter_Name, so Filter_ID comes from AUTOINC, which the test checks.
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
    // ADD clauses on separate lines with no commas between them.
    steps.push_back({Lines({"ALTER TABLE Flights ADD GC_Dist_NM INTEGER", "ADD Departure_IATA Char(3)",
                            "ADD Destination_IATA Char(3)", "ADD AutoLand BOOLEAN"})});
    // ColumnTitles is dropped here; BuildOldestLog made it without rows. HOC gains EXPRESSION,
    // which a later step drops again. "BLOB (1,5)" has a space before its parenthesis, and the
    // Duty_Types inserts give explicit IDs to the AUTOINC column.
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
    // Renames PrecisionApproaches and NonPrecisionApproaches, both filled in every flight, to
    // App1_Count and App2_Count. It then adds Status_Code as Flights' last column. Approach_Types
    // gets an AUTOINC key here and is replaced two steps later.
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
    // Drops the EXPRESSION column added two steps earlier. Expressions, created here, is dropped
    // again in a later step.
    steps.push_back({
        Lines({"ALTER TABLE HOC", "DROP EXPRESSION"}),
        Lines({"CREATE TABLE \"Expressions\"", "(", "ID AUTOINC", "Name CHAR(100)",
               "Target_Fieldname CHAR(100)", "HOC_ID INTEGER", "Expression CHAR(255)", ")"}),
        "CREATE INDEX HOC_ID ON \"Expressions\" (HOC_ID)",
    });
    // Drops and recreates Approach_Types in one step, the new ID column being INTEGER.
    steps.push_back({
        Lines({"ALTER TABLE \"Aircraft_Types\"", "ADD defaultApproachType INTEGER"}),
        "DROP TABLE \"Approach_Types\"",
        Lines({"CREATE TABLE \"Approach_Types\"", "(", "Approach_Type_ID INTEGER",
               "Approach_Type_Name CHAR(100)", ")"}),
        "CREATE ASC INDEX ApproachTypeName ON \"Approach_Types\" (Approach_Type_Name)",
    });
    steps.push_back(
        {Lines({"CREATE TABLE \"gridLayout\"", "(", "gridName CHAR(100)", "layout BLOB(1,1)", ")"})});
    // A column and an index are both named Date.
    steps.push_back({
        "ALTER TABLE Pilots ADD licenceNumber CHAR(100)",
        Lines({"CREATE TABLE \"Sim_Sessions_Trainer\"", "(", "ID AUTOINC", "Date DATE",
               "Simulator_ID INTEGER", "P1_ID INTEGER", "P2_ID INTEGER", "P1_Session_Type INTEGER",
               "P1_Licence_Signed BOOLEAN", "P1_Pass BOOLEAN", "P1_Notes BLOB(1,1)",
               "P2_Session_Type INTEGER", "P2_Licence_Signed BOOLEAN", "P2_Pass BOOLEAN",
               "P2_Notes BLOB(1,1)", ")"}),
        "CREATE INDEX Date ON \"Sim_Sessions_Trainer\" (Date)",
    });
    // Sim_Sessions is named unquoted here, though it was created with quotes.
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
    // Converts the TIME column to DATETIME with a comma after it, then adds columns on bare lines
    // in the same statement.
    steps.push_back({
        Lines({"ALTER TABLE Sim_Sessions", "ALTER Sim_Session_Duration_HM TYPE DATETIME,", "ADD Time_in Time",
               "ADD Time_Out Time", "ADD P1_ID INTEGER", "ADD P2_ID INTEGER", "ADD TRAINER_ID INTEGER"}),
        Lines({"ALTER TABLE Pilots", "ADD TRITRE Boolean"}),
    });
    steps.push_back({
        Lines({"ALTER TABLE Sim_Sessions_Trainer", "ADD Location CHAR(25)"}),
        Lines({"ALTER TABLE Simulators", "ADD Location CHAR(25)"}),
    });
    // An index on two columns; Indexes lists them with ';' between.
    steps.push_back({"CREATE INDEX DateTime ON \"Sim_Sessions\" (Sim_Session_Date,Time_in)"});
    steps.push_back({Lines({"ALTER TABLE Aircraft_Types", "ADD CruiseSpeedKnots INTEGER"})});
    return steps;
}

// The tables of a version-0 flight log that the steps change, with rows.
void BuildOldestLog(TSqlDatabase& sql) {
    // Besides the primary keys, Pilots and Flights get one index each. The columns that later
    // steps rename or convert are given data below.
    sql.Run("CREATE TABLE Pilots (PilotID AUTOINC, Name CHAR(50), PRIMARY KEY (PilotID));"
            "CREATE INDEX PilotName ON Pilots (Name);"
            "CREATE TABLE Aircraft_Types (Aircraft_Type_ID AUTOINC, Type_Name CHAR(30), PRIMARY KEY "
            "(Aircraft_Type_ID));"
            "CREATE TABLE ColumnTitles (ColumnID INTEGER, Title CHAR(50));"
            "CREATE TABLE HOC (HOC_ID AUTOINC, HOC_Name CHAR(50), PRIMARY KEY (HOC_ID));"
            "CREATE TABLE Reminders (ID AUTOINC, Text CHAR(100), Due DATE);"
            "CREATE TABLE Flights (Flight_ID AUTOINC, Date_Of_Flight DATE, P1_ID INTEGER, Departure CHAR(4),"
            " DurationHM FLOAT, DuringDayHM FLOAT, DuringNightHM FLOAT, INSHM FLOAT, User1HM FLOAT, User2HM "
            "FLOAT,"
            " User3HM FLOAT, User4HM FLOAT, PrecisionApproaches INTEGER, NonPrecisionApproaches INTEGER,"
            " Remarks BLOB(1,1), PRIMARY KEY (Flight_ID));"
            "CREATE INDEX FlightDate ON Flights (Date_Of_Flight)");
    // Self gets PilotID 1 and Jones 2.
    sql.Run("INSERT INTO Pilots (Name) VALUES ('Self'); INSERT INTO Pilots (Name) VALUES ('Jones');"
            "INSERT INTO Aircraft_Types (Type_Name) VALUES ('B737');"
            "INSERT INTO HOC (HOC_Name) VALUES ('P1'); INSERT INTO Reminders (Text, Due) VALUES ('Medical', "
            "'2006-05-01')");
    // Flight i gets DurationHM (i mod 10) + 0.25, PrecisionApproaches i mod 3,
    // NonPrecisionApproaches 2 and Remarks "Flight i". Flight 7 thus holds 7.25, 1 and 2.
    for (int i = 1; i <= 250; ++i)
        sql.Run("INSERT INTO Flights (Date_Of_Flight, P1_ID, Departure, DurationHM, PrecisionApproaches,"
                " NonPrecisionApproaches, Remarks) VALUES ('2005-01-01', 1, 'EGLL', " +
                std::to_string(i % 10) + ".25, " + std::to_string(i % 3) + ", 2, 'Flight " +
                std::to_string(i) + "')");
}

TEST(UpgradeStatementsTest, EveryStepRunsInOrderOnTheOldestLog) {
    TSqlDatabase sql;
    BuildOldestLog(sql);
    int version = 1;
    // Each statement runs through Exec, so in a query of its own. The first failure stops the test
    // and names the version it was reaching.
    for (const auto& step : UpgradeSteps()) {
        ++version;
        for (const std::string& statement : step) {
            TSqlOutcome o = sql.Exec(statement);
            ASSERT_EQ(o.Code, 0) << "step to version " << version << ":\n" << statement << "\n" << o.Message;
        }
    }
    EXPECT_EQ(version, 21);
    EXPECT_FALSE(sql.Db.TableExists("Expressions"));
    EXPECT_FALSE(sql.Db.TableExists("ColumnTitles"));
    // Every schema statement gave exclusive access back.
    EXPECT_FALSE(sql.Db.Exclusive());

    // Flights kept every row, converted and renamed columns included.
    auto fields = sql.Fields("Flights");
    // Position 4 follows Flight_ID, Date_Of_Flight, P1_ID and Departure, so the type change kept
    // the column order.
    EXPECT_EQ(fields[4], "DurationHM:DateTime:0");
    EXPECT_NE(std::find(fields.begin(), fields.end(), "App1_Count:Integer:0"), fields.end());
    // Status_Code was the last column added to Flights, so no later step appended after it.
    EXPECT_EQ(fields.back(), "Status_Code:Integer:0");
    udb::TUdbTable flights;
    flights.SetDataBase(&sql.Db);
    flights.SetTableName("Flights");
    flights.Open();
    EXPECT_EQ(flights.RecordCount(), 250);
    flights.Locate("Flight_ID", {TValue(7)});
    // The conversion to DATETIME keeps 7.25 (7 mod 10 = 7) readable as a float.
    EXPECT_DOUBLE_EQ(flights.FieldByName("DurationHM").AsFloat(), 7.25);
    // 7 mod 3 = 1 survived the rename to App1_Count.
    EXPECT_EQ(flights.FieldByName("App1_Count").AsInteger(), 1);
    EXPECT_EQ(flights.FieldByName("App2_Count").AsInteger(), 2);
    EXPECT_EQ(flights.FieldByName("Remarks").AsString(), "Flight 7");
    // GC_Dist_NM was added after the rows existed, so it is null.
    EXPECT_TRUE(flights.FieldByName("GC_Dist_NM").IsNull());
    flights.Close();

    // Jones, PilotID 2: Visible was set True in the first step, while Notes, P1, P2, licenceNumber
    // and TRITRE are null.
    EXPECT_EQ(sql.Rows("Pilots")[1], "2|Jones|True|<null>|<null>|<null>|<null>|<null>");
    // EXPRESSION, added and later dropped, leaves no trace; only the two columns of the later HOC
    // step remain.
    EXPECT_EQ(sql.Fields("HOC"),
              (std::vector<std::string>{"HOC_ID:AutoInc:0", "HOC_Name:String:50",
                                        "minutesToSubtract:Integer:0", "timeFactor:Float:0"}));
    EXPECT_EQ(sql.Rows("Filters_flights"), (std::vector<std::string>{"1|(Show all flights)|<null>"}));
    EXPECT_EQ(sql.Rows("Bucket_Content_Definitions")[0], "1|Flying hours|0|24|1");
    EXPECT_EQ(sql.Rows("Duty_Types").size(), 5u);
    // The fifth row keeps its explicit ID 5 in the AUTOINC column.
    EXPECT_EQ(sql.Rows("Duty_Types")[4], "5|Standby Duty|Standby duty|1");
    EXPECT_EQ(sql.Fields("Aircraft_Types").back(), "CruiseSpeedKnots:Integer:0");
    // Sim_Sessions was created without a primary key, so its only index is the two-column DateTime
    // with options 0.
    EXPECT_EQ(sql.Indexes("Sim_Sessions"), (std::vector<std::string>{"DateTime(Sim_Session_Date;Time_in)0"}));
    // The DESC index carries options 4.
    EXPECT_EQ(sql.Indexes("Employment_History"),
              (std::vector<std::string>{"StartDate(Employer_StartDate)4"}));
    // The column named Date, which also names an index, stays a Date field.
    EXPECT_EQ(sql.Fields("Sim_Sessions_Trainer")[1], "Date:Date:0");
}

} // namespace
