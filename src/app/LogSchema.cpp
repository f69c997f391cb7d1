#include "LogSchema.h"

#include <strings.h>

namespace skylore::schema {

namespace {

using namespace udb;

constexpr TFieldType AUTOINC = ftAutoInc;
constexpr TFieldType INTEGER = ftInteger;
constexpr TFieldType FLOAT = ftFloat;
constexpr TFieldType BOOLEAN = ftBoolean;
constexpr TFieldType DATE = ftDate;
constexpr TFieldType TIME = ftTime;
constexpr TFieldType DATETIME = ftDateTime;
constexpr TFieldType MEMO = ftMemo;       // BLOB(1,1)
constexpr TFieldType BINARY = ftBlob;     // BLOB(1,2)
constexpr TFieldType GRAPHIC = ftGraphic; // BLOB(1,5)

TColumnSpec Char(const char* name, int size) {
    return {name, ftString, size};
}

constexpr TIndexOptions kPrimary = ixPrimary | ixUnique;
constexpr TIndexOptions kCaseIns = ixCaseInsensitive;

std::vector<TTableSpec> BuildFlightLogTables() {
    std::vector<TTableSpec> t;

    t.push_back({"Flights",
                 {{"Flight_ID", AUTOINC},
                  {"Aircraft_ID", INTEGER},
                  {"HOC_ID", INTEGER},
                  {"P1_ID", INTEGER},
                  {"P2_ID", INTEGER},
                  {"Flight_Category_ID", INTEGER},
                  {"Date_Of_Flight", DATE},
                  {"Off_Blocks", TIME},
                  {"On_Blocks", TIME},
                  Char("Departure", 15),
                  Char("Destination", 15),
                  {"Duration", FLOAT},
                  {"DuringDay", FLOAT},
                  {"DuringNight", FLOAT},
                  {"Remarks", MEMO},
                  {"App1_Count", INTEGER},
                  {"App2_Count", INTEGER},
                  {"DayTakeOffs", INTEGER},
                  {"DayLandings", INTEGER},
                  {"NightTakeOffs", INTEGER},
                  {"NightLandings", INTEGER},
                  {"INS", FLOAT},
                  {"User1", FLOAT},
                  {"User2", FLOAT},
                  {"User3", FLOAT},
                  {"User4", FLOAT},
                  {"DurationHM", DATETIME},
                  {"DuringDayHM", DATETIME},
                  {"DuringNightHM", DATETIME},
                  {"INSHM", DATETIME},
                  {"User1HM", DATETIME},
                  {"User2HM", DATETIME},
                  {"User3HM", DATETIME},
                  {"User4HM", DATETIME},
                  {"GC_Dist_NM", INTEGER},
                  Char("Departure_IATA", 3),
                  Char("Destination_IATA", 3),
                  {"AutoLand", BOOLEAN},
                  {"User1Bool", BOOLEAN},
                  {"User2Bool", BOOLEAN},
                  {"User3Bool", BOOLEAN},
                  {"User4Bool", BOOLEAN},
                  {"User1Double", FLOAT},
                  {"User2Double", FLOAT},
                  {"User3Double", FLOAT},
                  {"User4Double", FLOAT},
                  {"User1Int", INTEGER},
                  {"User2Int", INTEGER},
                  {"User3Int", INTEGER},
                  {"User4Int", INTEGER},
                  {"App1_Type_ID", INTEGER},
                  {"App2_Type_ID", INTEGER},
                  {"Status_Code", INTEGER}},
                 {{"IndexOnFlightID", "Flight_ID", kPrimary},
                  {"IndexOnAircraft_ID", "Aircraft_ID"},
                  {"IndexOnDateOffBlocks", "Date_Of_Flight;Off_Blocks"}},
                 "IndexOnFlightID"});

    t.push_back({"Aircraft",
                 {{"Aircraft_ID", AUTOINC},
                  {"Aircraft_Type_ID", INTEGER},
                  Char("Aircraft_Registration", 10),
                  {"Visible", BOOLEAN}},
                 {{"IndexOnTypeAircraft_ID", "Aircraft_ID", kPrimary},
                  {"IndexOnAircraft_Type_ID", "Aircraft_Type_ID"},
                  {"IndexOnRegistration", "Aircraft_Registration", kCaseIns}},
                 "IndexOnRegistration"});

    t.push_back({"Aircraft_Types",
                 {{"Aircraft_Type_ID", AUTOINC},
                  Char("Aircraft_ICAO_Type", 10),
                  Char("Aircraft_Type_Description", 100),
                  {"Aircraft_Category_ID", INTEGER},
                  {"MTOW", INTEGER},
                  {"Multicrew", BOOLEAN},
                  {"Complex", BOOLEAN},
                  {"Taildragger", BOOLEAN},
                  {"Retractable", BOOLEAN},
                  {"MultiEngine", BOOLEAN},
                  {"LogAsInstrumentTime", BOOLEAN},
                  Char("EngineType", 10),
                  {"DefaultHOC", INTEGER},
                  {"DefaultFlightCategory", INTEGER},
                  {"DefaultPrecisionApproach", BOOLEAN},
                  {"defaultApproachType", INTEGER},
                  {"CruiseSpeedKnots", INTEGER}},
                 {{"IndexOnAircraft_Type_ID", "Aircraft_Type_ID", kPrimary},
                  {"IndexOnAircraft_ICAO_TYPE", "Aircraft_ICAO_Type"}},
                 "IndexOnAircraft_ICAO_TYPE"});

    t.push_back({"Aircraft_Categories",
                 {{"Aircraft_Category_ID", AUTOINC},
                  Char("Aircraft_Category_Name", 10),
                  Char("Aircraft_Category_Description", 100)},
                 {{"IndexOnCategoryID", "Aircraft_Category_ID", kPrimary},
                  {"IndexOnCategoryDescription", "Aircraft_Category_Description", kCaseIns},
                  {"IndexOnCategoryName", "Aircraft_Category_Name"}},
                 "IndexOnCategoryName"});

    t.push_back({"HOC",
                 {{"HOC_ID", AUTOINC},
                  Char("HOC", 15),
                  {"LOGASPIC", BOOLEAN},
                  {"LOGASDUAL", BOOLEAN},
                  {"LOGASCOPILOT", BOOLEAN},
                  {"LOGASINSTRUCTOR", BOOLEAN},
                  {"minutesToSubtract", INTEGER},
                  {"timeFactor", FLOAT}},
                 {{"IndexOnHOC_ID", "HOC_ID"}},
                 "IndexOnHOC_ID"});

    t.push_back({"Pilots",
                 {{"PilotID", AUTOINC},
                  Char("Name", 25),
                  {"Visible", BOOLEAN},
                  {"Notes", MEMO},
                  {"P1", BOOLEAN},
                  {"P2", BOOLEAN},
                  Char("licenceNumber", 100),
                  {"TRITRE", BOOLEAN}},
                 {{"IndexOnPilotID", "PilotID", kPrimary}, {"IndexOnName", "Name"}},
                 "IndexOnName"});

    t.push_back({"FlightCategories",
                 {{"FLIGHT_CATEGORY_ID", AUTOINC}, Char("FLIGHT_CATEGORY_DESCRIPTION", 25)},
                 {{"TableFlightCategoriesIndex1", "FLIGHT_CATEGORY_ID", kPrimary}},
                 "TableFlightCategoriesIndex1"});

    t.push_back({"Approach_Types",
                 {{"Approach_Type_ID", INTEGER}, Char("Approach_Type_Name", 100)},
                 {{"ApproachTypeName", "Approach_Type_Name"}},
                 "ApproachTypeName"});

    // The route columns hold airport codes of up to 15 characters; the
    // program binds them as 20.
    t.push_back({"Routes",
                 {Char("From", 20), Char("To", 20), Char("PFrom", 20), Char("PTo", 20), {"N", INTEGER}},
                 {{"IndexOnN", "N"}},
                 "IndexOnN"});

    t.push_back({"System",
                 {Char("Key", 30),
                  Char("ValueAsString", 30),
                  {"ValueAsInt", INTEGER},
                  {"ValueAsFloat", FLOAT},
                  {"ValueAsDateTime", DATETIME},
                  {"ValueAsBoolean", BOOLEAN},
                  {"ValueAsBlob", MEMO}},
                 {}});

    t.push_back({"PersonalDetails",
                 {{"PilotID", AUTOINC},
                  Char("Name", 50),
                  {"DateOfBirth", DATE},
                  Char("EmployerName", 100),
                  Char("EmployerAddress1", 50),
                  Char("EmployerAddress2", 50),
                  Char("EmployerPostcode", 10),
                  Char("EmployerTelephone", 50),
                  Char("StaffNumber", 25),
                  {"DateOfJoining", DATE},
                  Char("LicenceNumber", 25)},
                 {}});

    t.push_back({"Reminders",
                 {{"Reminder_ID", AUTOINC},
                  {"ExpiryDate", DATE},
                  {"ReminderDate", DATE},
                  Char("Description", 100),
                  {"Notes", MEMO},
                  {"stopWarningAboutToExpire", BOOLEAN},
                  {"stopWarningHasExpired", BOOLEAN}},
                 {}});

    t.push_back({"Employment_History",
                 {{"Employment_ID", AUTOINC},
                  Char("Employer_Name", 100),
                  Char("Employer_Address_1", 100),
                  Char("Employer_Address_2", 100),
                  Char("Employer_Address_3", 100),
                  Char("Employer_PostCode", 10),
                  Char("Employer_Telephone", 20),
                  Char("Employer_Fax", 20),
                  {"Employer_StartDate", DATE},
                  {"Employer_EndDate", DATE},
                  Char("Employer_Staffnumber", 20),
                  {"Employer_Notes", MEMO},
                  Char("Employer_Referee_Name", 100),
                  Char("Employer_Referee_Jobtitle", 100),
                  Char("Employer_Referee_Address_1", 100),
                  Char("Employer_Referee_Address_2", 100),
                  Char("Employer_Referee_Address_3", 100),
                  Char("Employer_Referee_PostCode", 10),
                  Char("Employer_Referee_Telephone", 20),
                  Char("Employer_Referee_Fax", 20),
                  Char("Employer_Referee_Email", 100)},
                 {{"StartDate", "Employer_StartDate", ixDescending}},
                 "StartDate"});

    t.push_back({"Attachments",
                 {{"Attachment_ID", AUTOINC},
                  {"Flight_ID", INTEGER},
                  Char("Attachment_Filename", 255),
                  {"Attachment_Icon", GRAPHIC},
                  {"Attachment", BINARY}},
                 {}});

    t.push_back(
        {"Filters_flights", {{"Filter_ID", AUTOINC}, Char("Filter_Name", 50), {"Filter", BINARY}}, {}});

    t.push_back({"gridLayout", {Char("gridName", 100), {"layout", MEMO}}, {}});

    t.push_back({"timeFieldHandling",
                 {Char("associatedField", 100), {"copyTimeFrom", INTEGER}, {"applyHocCorrection", BOOLEAN}},
                 {{"associatedField", "associatedField"}},
                 "associatedField"});

    t.push_back({"Simulators",
                 {{"Simulator_ID", AUTOINC},
                  Char("Simulator_Code", 20),
                  {"Simulator_Aircraft_Type_ID", INTEGER},
                  {"Simulator_Visible", BOOLEAN},
                  Char("Location", 25)},
                 {}});

    t.push_back({"Sim_Sessions",
                 {{"Sim_Session_ID", AUTOINC},
                  {"Sim_Session_Simulator_ID", INTEGER},
                  {"Sim_Session_Date", DATE},
                  {"Sim_Session_Expires", BOOLEAN},
                  {"Sim_Session_ExpiryDate", DATE},
                  {"Sim_Session_Duration", FLOAT},
                  {"Sim_Session_Duration_HM", DATETIME},
                  Char("Sim_Session_Practice", 255),
                  Char("Sim_Session_Remarks", 255),
                  {"Session_Type", INTEGER},
                  {"stopWarningAboutToExpire", BOOLEAN},
                  {"stopWarningHasExpired", BOOLEAN},
                  {"Time_in", TIME},
                  {"Time_Out", TIME},
                  {"P1_ID", INTEGER},
                  {"P2_ID", INTEGER},
                  {"TRAINER_ID", INTEGER}},
                 {{"DateTime", "Sim_Session_Date;Time_in"}}});

    t.push_back({"Sim_Sessions_Trainer",
                 {{"ID", AUTOINC},
                  {"Date", DATE},
                  {"Simulator_ID", INTEGER},
                  {"P1_ID", INTEGER},
                  {"P2_ID", INTEGER},
                  {"P1_Session_Type", INTEGER},
                  {"P1_Licence_Signed", BOOLEAN},
                  {"P1_Pass", BOOLEAN},
                  {"P1_Notes", MEMO},
                  {"P2_Session_Type", INTEGER},
                  {"P2_Licence_Signed", BOOLEAN},
                  {"P2_Pass", BOOLEAN},
                  {"P2_Notes", MEMO},
                  Char("Location", 25)},
                 {{"Date", "Date"}},
                 "Date"});

    t.push_back({"Sim_Session_Types",
                 {{"ID", AUTOINC}, Char("Session_Type", 100)},
                 {{"SessionType", "Session_Type"}}});

    t.push_back(
        {"Duty",
         {{"duty_start", DATETIME}, {"duty_end", DATETIME}, {"duty_type", INTEGER}, {"durationHM", FLOAT}},
         // Unnamed, as the upgrade's PRIMARY KEY(duty_start) makes it.
         {{"", "duty_start", kPrimary}}});

    t.push_back({"Duty_Types",
                 {{"Duty_Type_ID", AUTOINC},
                  Char("Duty_Type_Name", 30),
                  Char("Duty_Type_Description", 128),
                  {"Duty_Type_Factor", FLOAT}},
                 {}});

    t.push_back({"Bucket_Content_Definitions",
                 {{"Content_ID", INTEGER},
                  Char("Content_Description", 30),
                  {"Content_DataSourceID", INTEGER},
                  {"Content_ColumnID", INTEGER},
                  {"Content_Operator", INTEGER}},
                 {}});

    t.push_back({"Bucket_Definitions",
                 {{"Bucket_ID", AUTOINC},
                  Char("Bucket_Name", 30),
                  {"Bucket_Contents", INTEGER},
                  {"Bucket_Start_Daytype", INTEGER},
                  {"Bucket_Start_Day", INTEGER},
                  {"Bucket_Length", INTEGER},
                  {"Bucket_MinValue", FLOAT},
                  {"Bucket_MaxValue", FLOAT},
                  {"Bucket_Filter_ID", INTEGER},
                  {"Bucket_End_Daytype", INTEGER},
                  {"Bucket_Active", BOOLEAN},
                  {"Bucket_RunOnProgramStart", BOOLEAN},
                  {"Bucket_SuppressIfEmpty", BOOLEAN},
                  {"Bucket_SuppressIfWithinLimits", BOOLEAN},
                  {"Bucket_History_Daysback", INTEGER}},
                 {}});

    t.push_back(
        {"Bucket_End_Types", {{"Bucket_End_daytype_ID", INTEGER}, Char("Bucket_End_Description", 30)}, {}});
    t.push_back({"Bucket_Start_Types",
                 {{"Bucket_Start_daytype_ID", INTEGER}, Char("Bucket_Start_Description", 30)},
                 {}});
    return t;
}

} // namespace

const std::vector<TTableSpec>& FlightLogTables() {
    static const std::vector<TTableSpec> tables = BuildFlightLogTables();
    return tables;
}

const TTableSpec& LocationsTable() {
    static const TTableSpec table{"Locations",
                                  {{"LOCATION_ID", ftAutoInc},
                                   Char("CTRY", 2),
                                   Char("NAME", 38),
                                   Char("ICAO", 4),
                                   Char("IATA", 3),
                                   {"WGS_DLAT", ftFloat},
                                   {"WGS_DLON", ftFloat}},
                                  {{"IndexOnIcaoName", "ICAO;NAME", kCaseIns},
                                   {"IndexOnName", "NAME", kCaseIns},
                                   {"IndexOnIATA", "IATA", kCaseIns},
                                   {"IndexOnICAO", "ICAO", kCaseIns}},
                                  "IndexOnIcaoName"};
    return table;
}

const TTableSpec* FindFlightLogTable(const std::string& name) {
    for (const TTableSpec& t : FlightLogTables())
        if (strcasecmp(t.Name, name.c_str()) == 0)
            return &t;
    return nullptr;
}

const std::vector<TApproachTypeRow>& DefaultApproachTypes() {
    static const std::vector<TApproachTypeRow> rows = {
        {1, "PA"},        {2, "NPA"},       {10, "NDB"},      {11, "NDB/D"},   {20, "VOR"},
        {21, "VOR/D"},    {30, "SRA"},      {31, "PAR"},      {40, "LLZ"},     {41, "LLZ/D"},
        {42, "LLZ BC"},   {50, "RNAV"},     {51, "PRNAV"},    {60, "GPS"},     {70, "Visual"},
        {120, "ILS 1"},   {121, "ILS/D1"},  {130, "ILS 2"},   {131, "ILS/D2"}, {140, "ILS 3A"},
        {141, "ILS/D3A"}, {150, "ILS 3B"},  {151, "ILS/D3B"}, {160, "ILS 3C"}, {161, "ILS/D3C"},
        {180, "MLS"},     {190, "Circling"}};
    return rows;
}

const std::vector<TTimeFieldHandlingRow>& DefaultTimeFieldHandling() {
    static const std::vector<TTimeFieldHandlingRow> rows = {
        {"Duration", 1, false}, {"DuringDay", 2, false}, {"DuringNight", 3, false}, {"IFR", 4, false},
        {"User1", 0, false},    {"User2", 0, false},     {"User3", 0, false},       {"User4", 0, false}};
    return rows;
}

const std::vector<TDutyTypeRow>& DefaultDutyTypes() {
    static const std::vector<TDutyTypeRow> rows = {{1, "Day Off", "Day Off", 0},
                                                   {2, "Flight Duty", "Normal flight duty", 1},
                                                   {3, "Sick Day", "Day Off Sick", 1},
                                                   {4, "Split Duty", "Split flight duty", 1},
                                                   {5, "Standby Duty", "Standby duty", 1}};
    return rows;
}

const std::vector<TBucketContentRow>& DefaultBucketContents() {
    // Column 24 of the flights grid is the total duration, 5 the date.
    static const std::vector<TBucketContentRow> rows = {{1, "Flying hours", 0, 24, 1},
                                                        {2, "Flights", 0, 5, 2}};
    return rows;
}

const std::vector<TIdTextRow>& DefaultBucketEndTypes() {
    static const std::vector<TIdTextRow> rows = {
        {1, "After a number of days"}, {2, "At the end of the month"}, {3, "At the end of the year"}};
    return rows;
}

const std::vector<TIdTextRow>& DefaultBucketStartTypes() {
    static const std::vector<TIdTextRow> rows = {{1, "Any day"},
                                                 {2, "A specific day of the week"},
                                                 {3, "A specific day of the month"},
                                                 {4, "A specific day of the year"}};
    return rows;
}

const std::vector<const char*>& DefaultSimSessionTypes() {
    static const std::vector<const char*> rows = {
        "Stand-in", "Training", "Practice", "LST", "LPC", "OPC", "Command Evaluation", "Command Check"};
    return rows;
}

const std::vector<THocRow>& DefaultHocs() {
    // Instruction given counts as instructor time and, as most licensing
    // rules have it, as pilot-in-command time; so does flying as PIC under
    // supervision (P1/S), which EASA lets a pilot log as PIC time.
    static const std::vector<THocRow> rows = {{"PIC", true, false, false, false},
                                              {"Co-pilot", false, false, true, false},
                                              {"Dual", false, true, false, false},
                                              {"Instructor", true, false, false, true},
                                              {"P1/S", true, false, false, false}};
    return rows;
}

const std::vector<const char*>& DefaultFlightCategories() {
    static const std::vector<const char*> rows = {"Commercial", "Training", "Private", "Test flight",
                                                  "Ferry"};
    return rows;
}

const std::vector<TAircraftCategoryRow>& DefaultAircraftCategories() {
    static const std::vector<TAircraftCategoryRow> rows = {{"SEP", "Single-engine piston aeroplane"},
                                                           {"MEP", "Multi-engine piston aeroplane"},
                                                           {"SET", "Single-engine turbine aeroplane"},
                                                           {"MET", "Multi-engine turbine aeroplane"},
                                                           {"Helicopter", "Helicopter"},
                                                           {"Glider", "Sailplane or powered sailplane"}};
    return rows;
}

} // namespace skylore::schema
