// udb exec, repair and copy as a user runs them: rows affected per statement,
// the first failing statement with its position and exit code 1, all or
// nothing with --transaction, statements from standard input, repair keeping
// the old file and writing the log, copy with and without --overwrite.
#include "UdbCommands.h"
#include "UdbSqlCommands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

using namespace udbtool;

namespace {

namespace fs = std::filesystem;

class UdbSqlToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "udbsqltool-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Dir = pattern;
        File = (Dir / "log.udb").string();
        ASSERT_EQ(Run({"create", File}), 0) << Err;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(Dir, ec);
    }
    int Run(const std::vector<std::string>& args) {
        std::ostringstream out, err;
        int code = RunUdb(args, out, err, {});
        Out = out.str();
        Err = err.str();
        return code;
    }

    fs::path Dir;
    std::string File;
    std::string Out, Err;
};

TEST_F(UdbSqlToolTest, ExecReportsRowsAndStopsAtTheFirstError) {
    ASSERT_EQ(Run({"exec", File,
                   "CREATE TABLE Crew (ID AUTOINC, Name CHAR(20), PRIMARY KEY (ID));"
                   "INSERT INTO Crew (Name) VALUES ('Smith'); INSERT INTO Crew (Name) VALUES ('Jones');"
                   "UPDATE Crew SET Name = 'X' WHERE ID > 0"}),
              0)
        << Err;
    EXPECT_EQ(Out, "INSERT 1 row\nINSERT 1 row\nUPDATE 2 rows\n");
    EXPECT_EQ(Run({"exec", File,
                   "DELETE FROM Crew WHERE ID = 1;\nINSERT INTO Crew (Nope) VALUES (1);\nDELETE FROM Crew"}),
              1);
    EXPECT_EQ(Out, "DELETE 1 row\n");
    EXPECT_NE(Err.find("statement 2 (line 2, character 1)"), std::string::npos) << Err;
    EXPECT_NE(Err.find("Field not found : Nope"), std::string::npos) << Err;
    // All or nothing: the failing third statement undoes the first two.
    EXPECT_EQ(Run({"exec", File, "--transaction",
                   "INSERT INTO Crew (Name) VALUES ('A'); DELETE FROM Crew; INSERT INTO Crew VALUES (1)"}),
              1);
    EXPECT_NE(Err.find("nothing was changed"), std::string::npos) << Err;
    ASSERT_EQ(Run({"dump", File, "Crew"}), 0) << Err;
    EXPECT_NE(Out.find("2,X"), std::string::npos) << Out;
    // Statements from standard input.
    std::istringstream in("INSERT INTO Crew (Name) VALUES ('Std');\nDELETE FROM Crew WHERE Name = 'Std'\n");
    std::ostringstream out, err;
    EXPECT_EQ(RunExec({File, "--transaction"}, in, out, err, {}), 0) << err.str();
    EXPECT_EQ(out.str(), "INSERT 1 row\nDELETE 1 row\n");
    EXPECT_EQ(Run({"exec", File, "--bogus", "x"}), 2);
    EXPECT_EQ(Run({"exec", (Dir / "none.udb").string(), "DELETE FROM Crew"}), 1);
}

TEST_F(UdbSqlToolTest, RepairAndCopy) {
    ASSERT_EQ(Run({"exec", File,
                   "CREATE TABLE Crew (ID AUTOINC, Name CHAR(20), PRIMARY KEY (ID));"
                   "INSERT INTO Crew (Name) VALUES ('Smith'); INSERT INTO Crew (Name) VALUES ('Jones')"}),
              0)
        << Err;
    ASSERT_EQ(Run({"repair", File}), 0) << Err;
    EXPECT_NE(Out.find("1 table rebuilt"), std::string::npos) << Out;
    EXPECT_TRUE(fs::exists(Dir / "log.udx"));
    EXPECT_TRUE(fs::exists(Dir / "dblog.txt"));
    ASSERT_EQ(Run({"dump", File, "Crew"}), 0) << Err;
    EXPECT_NE(Out.find("2,Jones"), std::string::npos) << Out;

    const std::string copy = (Dir / "copy.udb").string();
    EXPECT_EQ(Run({"copy", File, copy}), 0) << Err;
    EXPECT_EQ(Run({"copy", File, copy}), 1);
    EXPECT_NE(Err.find("Error code unknown"), std::string::npos) << Err;
    EXPECT_EQ(Run({"copy", File, copy, "--overwrite"}), 0) << Err;
    EXPECT_EQ(Run({"copy", File, File}), 1);
    ASSERT_EQ(Run({"dump", copy, "Crew"}), 0) << Err;
    EXPECT_NE(Out.find("1,Smith"), std::string::npos) << Out;
}

} // namespace
