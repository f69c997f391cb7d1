// The udb tool's commands as a user runs them: create with a schema, import,
// dump and the dump/import round trip, check on clean and damaged files,
// password-protected files, and the one-line errors with their exit codes.
#include "UdbCommands.h"
#include "udbDatabase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace udbtool;

namespace {

const char* kSchema = R"({
  "tables": [
    {
      "name": "Flights",
      "fields": [
        {"name": "Flight_ID", "type": "autoinc"},
        {"name": "Date_Of_Flight", "type": "date", "required": true},
        {"name": "Off_Blocks", "type": "time"},
        {"name": "Logged", "type": "datetime"},
        {"name": "Remarks", "type": "string", "size": 40},
        {"name": "Duration", "type": "float"},
        {"name": "PIC", "type": "boolean"},
        {"name": "Landings", "type": "smallint"},
        {"name": "Notes", "type": "memo"},
        {"name": "Attachment", "type": "blob"}
      ],
      "indexes": [
        {"name": "", "fields": "Flight_ID", "options": ["primary"]},
        {"name": "ixDate", "fields": "Date_Of_Flight;Remarks", "options": ["descending"]}
      ]
    }
  ]
})";

// Rows with values that are easy to get wrong: quotes, commas and line
// breaks, accents, an empty text next to a null one, awkward doubles, dates
// before 1899 and at midnight.
const char* kRows =
    "Date_Of_Flight,Off_Blocks,Logged,Remarks,Duration,PIC,Landings,Notes,Attachment\r\n"
    "2024-01-10,23:30:00,2024-01-10 23:59:59,\"Heathrow, \"\"night\"\"\",0.1,true,1,\"two\r\nlines\",00ff\r\n"
    "1899-12-29,00:00:00,1850-06-01 06:00:00,Z\xC3\xBCrich,-1.5e-300,false,-2,,\r\n"
    "2024-01-10,,,\"\",1e+300,,,\"\",\r\n"
    "2000-02-29,12:00:01,,,0.30000000000000004,true,32767,memo,\r\n";

class UdbToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/udbtool-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        Dir = pattern;
        Write("schema.json", kSchema);
        Write("rows.csv", kRows);
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }

    std::string Path(const std::string& name) const { return (Dir / name).string(); }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(Path(name), std::ios::binary) << text;
    }

    int Run(std::vector<std::string> args, TPasswordSource ask = {}) {
        std::ostringstream out, err;
        const int code = RunUdb(args, out, err, ask);
        Out = out.str();
        Err = err.str();
        return code;
    }

    std::filesystem::path Dir;
    std::string Out, Err;
};

} // namespace

TEST_F(UdbToolTest, DumpThenImportIntoAnEmptyCopyGivesTheSameDump) {
    ASSERT_EQ(Run({"create", Path("log.udb"), "--schema", Path("schema.json")}), 0) << Err;
    ASSERT_EQ(Run({"import", Path("log.udb"), "Flights", Path("rows.csv")}), 0) << Err;
    ASSERT_EQ(Run({"dump", Path("log.udb"), "Flights"}), 0) << Err;
    const std::string first = Out;
    EXPECT_NE(first.find("\"Heathrow, \"\"night\"\"\""), std::string::npos) << first;
    EXPECT_NE(first.find("Z\xC3\xBCrich"), std::string::npos);
    EXPECT_NE(first.find(",0.1,"), std::string::npos);
    EXPECT_NE(first.find(",0.30000000000000004,"), std::string::npos);
    EXPECT_NE(first.find("1850-06-01 06:00:00"), std::string::npos);
    EXPECT_NE(first.find("1899-12-29,00:00:00"), std::string::npos);
    // An empty text stays empty; an empty memo is stored as no value at all.
    EXPECT_NE(first.find(",\"\",1e+300,,,,\r\n"), std::string::npos) << first;
    Write("dump.csv", first);

    ASSERT_EQ(Run({"create", Path("copy.udb"), "--schema", Path("schema.json")}), 0) << Err;
    ASSERT_EQ(Run({"import", Path("copy.udb"), "Flights", Path("dump.csv")}), 0) << Err;
    ASSERT_EQ(Run({"dump", Path("copy.udb"), "Flights"}), 0) << Err;
    EXPECT_EQ(Out, first);
    ASSERT_EQ(Run({"dump", Path("copy.udb"), "Flights", "--index", "ixDate"}), 0) << Err;
    // Descending dates, then descending remarks: the 2024 rows first, 1899 last.
    EXPECT_EQ(Out.substr(Out.find("\r\n") + 2, 2), "1,");
    EXPECT_NE(Out.rfind("\r\n2,1899-12-29"), std::string::npos);
}

TEST_F(UdbToolTest, InfoTablesSchemaAndCheck) {
    ASSERT_EQ(Run({"create", Path("log.udb"), "--schema", Path("schema.json")}), 0) << Err;
    ASSERT_EQ(Run({"import", Path("log.udb"), "Flights", Path("rows.csv")}), 0) << Err;
    ASSERT_EQ(Run({"info", Path("log.udb")}), 0) << Err;
    EXPECT_NE(Out.find("engine version: 1.50.03"), std::string::npos) << Out;
    EXPECT_NE(Out.find("  Flights: 4 rows"), std::string::npos) << Out;
    ASSERT_EQ(Run({"tables", Path("log.udb")}), 0);
    EXPECT_EQ(Out, "Flights\n");
    ASSERT_EQ(Run({"schema", Path("log.udb"), "flights"}), 0) << Err;
    EXPECT_NE(Out.find("  Remarks string size=40 required=false\n"), std::string::npos) << Out;
    EXPECT_NE(Out.find("  Date_Of_Flight date size=0 required=true\n"), std::string::npos) << Out;
    EXPECT_NE(Out.find("  ixDate fields=Date_Of_Flight;Remarks options=descending\n"), std::string::npos)
        << Out;
    ASSERT_EQ(Run({"check", Path("log.udb")}), 0) << Out;
    EXPECT_EQ(Out, "check: OK\n");
}

TEST_F(UdbToolTest, CheckReportsDamageAndRefusesWhatItCannotOpen) {
    ASSERT_EQ(Run({"create", Path("log.udb"), "--schema", Path("schema.json")}), 0) << Err;
    ASSERT_EQ(Run({"import", Path("log.udb"), "Flights", Path("rows.csv")}), 0) << Err;
    std::filesystem::copy_file(Path("log.udb"), Path("bad.udb"));
    {
        // A byte of the database header and the first map page's ordinal.
        std::fstream f(Path("bad.udb"), std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(10);
        f.put('X');
        f.seekp(20480);
        f.put(7);
    }
    EXPECT_EQ(Run({"check", Path("bad.udb")}), 1);
    EXPECT_NE(Out.find("database header: Corrupt Header (error 8961)\n"), std::string::npos) << Out;
    EXPECT_NE(Out.find("map page 0: holds ordinal 7\n"), std::string::npos) << Out;
    EXPECT_EQ(Out.substr(Out.rfind("check:")), "check: 3 problems\n");
    EXPECT_EQ(Run({"check", Path("missing.udb")}), 2);
    EXPECT_EQ(Err, "udb: cannot open " + Path("missing.udb") + "\n");
    Write("short.udb", "not a database");
    EXPECT_EQ(Run({"check", Path("short.udb")}), 1);
    EXPECT_NE(Out.find("shorter than the six fixed pages"), std::string::npos);
}

TEST_F(UdbToolTest, AFailedImportLandsNothingAndNamesLineAndColumn) {
    ASSERT_EQ(Run({"create", Path("log.udb"), "--schema", Path("schema.json")}), 0) << Err;
    struct Case {
        std::string Csv;
        std::string Error;
    };
    const std::vector<Case> cases = {
        {"Date_Of_Flight,Duration\r\n2024-01-01,1\r\n2024-01-02,x\r\n",
         "line 3, column 2 (Duration): 'x' is not a number"},
        {"Date_Of_Flight\r\n2024-02-30\r\n", "line 2, column 1 (Date_Of_Flight): '2024-02-30' is not a date"},
        {"Date_Of_Flight,Landings\r\n2024-01-01,40000\r\n",
         "line 2, column 2 (Landings): 40000 is out of range"},
        {"Date_Of_Flight,Remarks\r\n2024-01-01,\xE2\x82\xAC ok\r\n2024-01-01,\xE2\x98\x83\r\n",
         "line 3, column 2 (Remarks): the character"},
        {"Remarks\r\nno date\r\n", "line 2: Field 'Date_Of_Flight' must have a value"},
        {"Date_Of_Flight,Bogus\r\n2024-01-01,1\r\n", "line 1, column 2: the table has no field \"Bogus\""},
        {"Date_Of_Flight,Remarks\r\n2024-01-01\r\n", "line 2: 1 fields where the header has 2"},
        {"Flight_ID,Date_Of_Flight\r\n1,2024-01-01\r\n1,2024-01-02\r\n", "line 3: Key violation"},
    };
    for (const auto& c : cases) {
        Write("bad.csv", c.Csv);
        EXPECT_EQ(Run({"import", Path("log.udb"), "Flights", Path("bad.csv")}), 1) << c.Csv;
        EXPECT_NE(Err.find(c.Error), std::string::npos) << Err;
        EXPECT_EQ(std::count(Err.begin(), Err.end(), '\n'), 1) << Err;
        ASSERT_EQ(Run({"info", Path("log.udb")}), 0);
        EXPECT_NE(Out.find("  Flights: 0 rows"), std::string::npos) << c.Csv;
    }
}

TEST_F(UdbToolTest, PasswordProtectedFiles) {
    {
        udb::TUdbDataBase db;
        db.SetDataBaseName(Path("secret.udb"));
        db.SetPassword("hunter22");
        db.CreateDatabase();
    }
    EXPECT_EQ(Run({"tables", Path("secret.udb")}), 1);
    EXPECT_NE(Err.find("is password-protected"), std::string::npos) << Err;
    auto right = [](const std::string&) { return std::optional<std::string>("hunter22"); };
    auto wrong = [](const std::string&) { return std::optional<std::string>("nope!"); };
    EXPECT_EQ(Run({"check", Path("secret.udb")}, right), 0) << Out << Err;
    EXPECT_EQ(Run({"tables", Path("secret.udb")}, wrong), 1);
    EXPECT_NE(Err.find("The MasterKey is incorrect"), std::string::npos) << Err;
    Write("pw.txt", "hunter22\n");
    EXPECT_EQ(Run({"info", Path("secret.udb"), "--password-file", Path("pw.txt")}, wrong), 0) << Err;
    EXPECT_NE(Out.find("protection: password"), std::string::npos);
}

TEST_F(UdbToolTest, UsageAndSchemaErrors) {
    struct Case {
        std::vector<std::string> Args;
        int Code;
        std::string Error;
    };
    Write("bad.json", R"({"tables": [{"name": "T", "fields": [{"name": "A", "type": "string"}]}]})");
    Write("broken.json", R"({"tables": [)");
    const std::vector<Case> cases = {
        {{}, 2, "usage: udb"},
        {{"frob"}, 2, "udb: unknown command \"frob\""},
        {{"dump", Path("log.udb")}, 2, "udb: dump takes 2 arguments"},
        {{"tables", Path("x.udb"), "--password", "pw"}, 2, "udb: unknown option --password"},
        {{"create", Path("n.udb"), "--schema", Path("bad.json")},
         1,
         "udb: schema: table T, field A: \"size\""},
        {{"create", Path("n.udb"), "--schema", Path("broken.json")}, 1, "udb: schema: invalid JSON"},
        {{"tables", Path("none.udb")}, 1, "udb: cannot open"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.Args), c.Code) << c.Error;
        EXPECT_EQ(Err.rfind(c.Error, 0), 0u) << Err;
    }
    EXPECT_FALSE(std::filesystem::exists(Path("n.udb")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir), {}), 4); // nothing half-made is left
}

TEST_F(UdbToolTest, DumpWithAFilterWritesOnlyThePassingRows) {
    ASSERT_EQ(Run({"create", Path("log.udb"), "--schema", Path("schema.json")}), 0) << Err;
    ASSERT_EQ(Run({"import", Path("log.udb"), "Flights", Path("rows.csv")}), 0) << Err;
    auto rows = [&](const std::string& filter) {
        EXPECT_EQ(Run({"dump", Path("log.udb"), "Flights", "--filter", filter}), 0) << Err;
        std::vector<std::string> ids; // the first column (Flight_ID) of each row after the header
        std::istringstream in(Out);
        std::string lineText;
        std::getline(in, lineText);
        while (std::getline(in, lineText))
            if (lineText.size() > 2 && lineText[0] >= '0' && lineText[0] <= '9')
                ids.push_back(lineText.substr(0, lineText.find(',')));
        return ids;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(rows("Date_Of_Flight = '2024-01-10' and Duration < 1"), (V{"1"}));
    EXPECT_EQ(rows("Remarks = 'Z\xC3\xBCrich'"), (V{"2"})); // UTF-8 on the command line
    EXPECT_EQ(rows("Remarks like 'z%'"), V{});
    EXPECT_EQ(rows("Remarks is null or Landings > 30000"), (V{"4"}));
    EXPECT_EQ(Run({"dump", Path("log.udb"), "Flights", "--filter", "Nobody = 1"}), 1);
    EXPECT_EQ(Err, "udb: Invalid filter/filter expression: Field not found Character 1. Token 'Nobody' "
                   "(error 10051)\n");
}
