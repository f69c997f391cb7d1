// The SQL statements on a real file: a table of statements with the error
// each one must give, the effects of INSERT, UPDATE and DELETE, ALTER TABLE on
// tables with rows, the transaction and exclusive-access rules, and texts
// that must fail cleanly instead of harming the engine.
#include "SqlTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace udb;
using namespace sqltest;

namespace {

// Two statements in one text. The column list uses both line breaks and commas as separators and
// ends with a comma before the closing parenthesis, and the index names the table in double
// quotes. Every test starts from the columns ID, Name, Hours and Born, a primary key on ID and the
// unique index ixName on Name.
const char* kPilots = "CREATE TABLE Pilots (\n"
                      "  ID AUTOINC\n"
                      "  Name CHAR(30)\n"
                      "  Hours FLOAT,\n"
                      "  Born DATE,\n"
                      "  PRIMARY KEY (ID),\n"
                      ");\n"
                      "CREATE UNIQUE INDEX ixName ON \"Pilots\" (Name)";

// Each test gets its own TSqlDatabase, so every test starts on a new file and shares no rows with
// the others.
class SqlStatementTest : public ::testing::Test {
protected:
    // Run records a fatal failure for the test if the schema text fails, and gtest then skips the
    // test body.
    void SetUp() override { Sql.Run(kPilots); }
    // Constructed before SetUp in the default non-exclusive mode, which
    // SchemaStatementsAndExclusiveAccess relies on.
    TSqlDatabase Sql;
};

// Each text must be refused with ec::SqlError and a message containing the listed words. Matching
// a substring lets the engine add position text around them. Cases that need an existing table,
// column or index use the fixture's Pilots.
TEST_F(SqlStatementTest, StatementErrorsTable) {
    struct TCase {
        const char* Sql;
        const char* Message; // part of the 9645 error's text
    };
    // Some entries are less obvious. A length of twenty nines is refused like CHAR(0). INSERT ...
    // SELECT with two selected columns for one insert column fails on the count, just as VALUES
    // does. Dropping Name is refused because ixName still uses it.
    const TCase cases[] = {
        {"", "SQL statment is empty"},
        {" ;  ; ", "SQL statment is empty"},
        {"FROB Pilots", "Unrecognised SQL statement type"},
        {"SELECT * FROM Pilots WHERE Nope = 1", "Field not found"},
        {"INSERT INTO Pilots (Name) SELECT Name, Hours FROM Pilots",
         "Number of insert columns does not match number of insert values"},
        {"CREATE TABLE Pilots (a INTEGER)", "Table already exists: Pilots"},
        {"CREATE TABLE t (a FOO)", "Unknown Datatype"},
        {"CREATE TABLE t (a CHAR())", "Data type length/precision not specified"},
        {"CREATE TABLE t (a CHAR(0))", "Data type is invalid"},
        {"CREATE TABLE t (a CHAR(99999999999999999999))", "Data type is invalid"},
        {"CREATE TABLE t (a FLOAT(5,x))", "Data type scale invalid"},
        {"CREATE TABLE t (a CHAR(5)", "Missing Right Parenthesis"},
        {"CREATE TABLE t a INTEGER)", "Missing Left Parenthesis"},
        {"CREATE TABLE t (a INTEGER) extra words",
         "Unrecognized tokens beyond end of statement: extra words"},
        {"CREATE TABLE t ()", "Column specification is missing"},
        {"CREATE t (a INTEGER)", "Create statment is invalid"},
        {"ALTER Pilots ADD x INTEGER", "Alter table statment is invalid"},
        {"ALTER TABLE Pilots", "Alter table statment is invalid"},
        {"ALTER TABLE Pilots ADD Name CHAR(3)", "Field already exists : Name"},
        {"ALTER TABLE Pilots DROP Nope", "Field not found : Nope"},
        {"ALTER TABLE Pilots ALTER Nope TYPE INTEGER", "Field not found : Nope"},
        {"ALTER TABLE Pilots ALTER Name TO Hours", "Field already exists : Hours"},
        {"ALTER TABLE Nope ADD x INTEGER", "Table not found: Nope"},
        {"ALTER TABLE Pilots DROP Name", "The field 'Name' in index 'ixName' was not found"},
        {"DROP Pilots", "Drop statment is invalid"},
        {"DROP TABLE Nope", "Table not found: Nope"},
        {"DROP TABLE Pilots now", "Update statement incorrectly terminated"},
        {"CREATE INDEX ix Pilots (Name)", "Missing ON token"},
        {"CREATE INDEX ix ON Pilots (Nope)", "Field not found : Nope"},
        {"CREATE INDEX ix ON Pilots ()", "No index columns specified"},
        {"CREATE INDEX ixName ON Pilots (Hours)", "Index already exists"},
        {"DROP INDEX Pilots nope", "Index not found"},
        {"INSERT Pilots VALUES (1)", "Insert statement syntax is incorrect"},
        {"INSERT INTO Pilots VALUES (1)", "Number of insert columns does not match number of insert values"},
        {"INSERT INTO Pilots () VALUES (1)", "No insert columns were specified"},
        {"INSERT INTO Pilots (Nope) VALUES (1)", "Field not found : Nope"},
        {"INSERT INTO Pilots (Born) VALUES (TRUE)", "Cannot convert type Boolean -> Date"},
        {"INSERT INTO Nope (a) VALUES (1)", "Table not found: Nope"},
        {"INSERT INTO Pilots (Name) VALUES ('a') x", "Insert statement incorrectly terminated"},
        {"INSERT INTO Pilots (Name) VALUES ('a'", "Missing Right Parenthesis"},
        {"INSERT INTO Pilots (Born) VALUES ('31.02.2005')",
         "Value 31.02.2005 was not of the expected format"},
        {"UPDATE Pilots Hours = 1", "Update statement syntax is incorrect"},
        {"UPDATE Pilots SET Nope = 1", "Table and/or field not found"},
        {"UPDATE Pilots SET Hours 1", "Missing assignment (=) token"},
        {"UPDATE Pilots SET = 1", "Update statement missing column reference"},
        {"DELETE Pilots", "Delete statement syntax is incorrect"},
        {"DELETE FROM Pilots WHERE Hours > 1 Name", "Delete statement incorrectly terminated"},
        {"DELETE FROM Pilots WHERE Nope = 1", "Field not found"},
        {"UPDATE Pilots SET Name = 'x' WHERE 'unterminated", "Invalid token"},
    };
    // EXPECT rather than ASSERT lets every failing case be reported in one run, and the statement
    // is streamed so each failure names it.
    for (const TCase& c : cases) {
        TSqlOutcome o = Sql.Exec(c.Sql);
        EXPECT_EQ(o.Code, ec::SqlError) << c.Sql;
        EXPECT_NE(o.Message.find(c.Message), std::string::npos) << c.Sql << "\n  got: " << o.Message;
    }
    // None of them changed the table.
    EXPECT_EQ(Sql.Fields("Pilots"),
              (std::vector<std::string>{"ID:AutoInc:0", "Name:String:30", "Hours:Float:0", "Born:Date:0"}));
    // With the field list checked above, an empty table shows that no refused statement wrote
    // anything, the INSERT forms included.
    EXPECT_TRUE(Sql.Rows("Pilots").empty());
}

TEST_F(SqlStatementTest, SemicolonsInQuotesAndCommentsDoNotEndStatements) {
    TSqlOutcome o =
        Sql.Exec("INSERT INTO Pilots (Name) VALUES ('a;b'); /* ; */ INSERT INTO Pilots (Name)\n"
                 "VALUES (\"c;\"\"d\") // ; comment\n; -- \n\n  INSERT INTO Pilots (Name) VALUES ('e')");
    EXPECT_EQ(o.Code, ec::SqlError);
    EXPECT_NE(o.Message.find("Line 3, Character 3"), std::string::npos) << o.Message;
    // Inside double quotes a doubled quote stands for one, so "c;""d" is stored as c;"d. IDs 1 and
    // 2 come from the AUTOINC column.
    EXPECT_EQ(Sql.Rows("Pilots"), (std::vector<std::string>{"1|a;b|<null>|<null>", "2|c;\"d|<null>|<null>"}));
    // An unterminated quote swallows the rest of the text, semicolons included.
    o = Sql.Exec(
        "DELETE FROM Pilots WHERE Name = 'a;b'; INSERT INTO Pilots (Name) VALUES ('x); DELETE FROM Pilots");
    EXPECT_EQ(o.Code, ec::SqlError);
    // Rows has one entry per statement that completed. The DELETE removed the 'a;b' row, and the
    // failing INSERT adds no entry.
    EXPECT_EQ(o.Rows, (std::vector<int>{1}));
    // Only the c;"d row is left, so the DELETE inside the open quote never ran.
    EXPECT_EQ(Sql.Rows("Pilots").size(), 1u);
}

TEST_F(SqlStatementTest, ParserErrorsCarryTheirPosition) {
    TSqlOutcome o = Sql.Exec("INSERT INTO Pilots (Name)\n  VALUES ('a' 'b')");
    EXPECT_EQ(o.Code, ec::SqlError);
    EXPECT_NE(o.Message.find("Line 2, Character 15"), std::string::npos) << o.Message;
}

// The cases run in order on one table, so each After list builds on the rows the previous case
// left.
TEST_F(SqlStatementTest, InsertUpdateDeleteEffects) {
    struct TCase {
        const char* Sql;
        int Rows;
        std::vector<std::string> After; // rows of Pilots in ID order
    };
    // Traced through the cases: the first INSERT sets ID 5 itself, so the next automatic ID is 6.
    // A doubled single quote stores one quote. Smith's Hours become 1.5 * 2 + 1 = 4. The
    // unconditional UPDATE counts both rows, and the last DELETE reports the one remaining row.
    // The final INSERT gets ID 7, so emptying the table does not restart the counter. UPPER('x')
    // || 'y' yields Xy, and lowercase keywords are accepted.
    const std::vector<TCase> cases = {
        {"INSERT INTO Pilots VALUES (5, \"Smith\", 1.5, '2001-02-03')", 1, {"5|Smith|1.5|2001-02-03"}},
        {"insert into Pilots (Name) values ('O''Brien')",
         1,
         {"5|Smith|1.5|2001-02-03", "6|O'Brien|<null>|<null>"}},
        {"UPDATE Pilots SET Hours = Hours * 2 + 1 WHERE Name = 'Smith'",
         1,
         {"5|Smith|4|2001-02-03", "6|O'Brien|<null>|<null>"}},
        // Three-valued nulls: Hours > 0 is unknown for O'Brien, so only Smith changes.
        {"UPDATE Pilots AS p SET Born = '1999-12-31', Hours = 0 WHERE Hours > 0",
         1,
         {"5|Smith|0|1999-12-31", "6|O'Brien|<null>|<null>"}},
        {"UPDATE Pilots SET Hours = 7", 2, {"5|Smith|7|1999-12-31", "6|O'Brien|7|<null>"}},
        {"DELETE FROM Pilots WHERE Born IS NULL", 1, {"5|Smith|7|1999-12-31"}},
        {"DELETE FROM Pilots", 1, {}},
        {"INSERT INTO Pilots (Name) VALUES (UPPER('x') || 'y')", 1, {"7|Xy|<null>|<null>"}},
    };
    for (const TCase& c : cases) {
        TSqlOutcome o = Sql.Exec(c.Sql);
        // ASSERT ends the loop at the first failing case, since every later After list depends on
        // it.
        ASSERT_EQ(o.Code, 0) << c.Sql << "\n" << o.Message;
        // Each single-statement text gives exactly one result, whose RowsAffected is compared
        // next.
        ASSERT_EQ(o.Rows.size(), 1u);
        EXPECT_EQ(o.Rows[0], c.Rows) << c.Sql;
        EXPECT_EQ(Sql.Rows("Pilots"), c.After) << c.Sql;
    }
}

TEST_F(SqlStatementTest, FailingStatementsLeaveNoPartialChange) {
    Sql.Run(
        "INSERT INTO Pilots (Name, Hours) VALUES ('A', 1); INSERT INTO Pilots (Name, Hours) VALUES ('B', 2);"
        "INSERT INTO Pilots (Name, Hours) VALUES ('C', 3)");
    const auto before = Sql.Rows("Pilots");
    // The second row's new name collides with the unique index after the first was changed.
    TSqlOutcome o = Sql.Exec("UPDATE Pilots SET Name = 'C', Hours = 9 WHERE Name <> 'C'");
    EXPECT_EQ(o.Code, ec::SqlError);
    // The UPDATE is all or nothing: no row keeps a new Name or Hours = 9 after the collision.
    EXPECT_EQ(Sql.Rows("Pilots"), before);
    // A text stops at its failing statement; the statements before it stay.
    udb::TUdbQuery query;
    query.SetDataBase(&Sql.Db);
    query.SetSQL("INSERT INTO Pilots (Name) VALUES ('D');\nINSERT INTO Pilots (Name) VALUES ('A');\n"
                 "INSERT INTO Pilots (Name) VALUES ('E')");
    EXPECT_THROW(query.ExecSQL(), EUdbDatabaseError);
    EXPECT_EQ(query.FailedStatement(), 1);
    EXPECT_EQ(query.FailedLine(), 2);
    // A, B and C plus D remain: the statement before the failing one stays, and E never runs.
    EXPECT_EQ(Sql.Rows("Pilots").size(), 4u);
    // Inside the caller's transaction the statements take part in it.
    Sql.Db.StartTransaction();
    Sql.Run("DELETE FROM Pilots");
    // The rollback also undoes the DELETE, so the text did not commit on its own inside the
    // caller's transaction.
    Sql.Db.Rollback();
    EXPECT_EQ(Sql.Rows("Pilots").size(), 4u);
}

TEST_F(SqlStatementTest, SchemaStatementsAndExclusiveAccess) {
    Sql.Run("CREATE TABLE \"Gone\" (a INTEGER); INSERT INTO Gone VALUES (1)");
    // Refused inside a transaction, with the engine's own code.
    Sql.Db.StartTransaction();
    // Schema statements in a transaction fail with ec::TransactionIsActive, not ec::SqlError, and
    // the rollback leaves Gone and its row in place.
    EXPECT_EQ(Sql.Exec("DROP TABLE Gone").Code, ec::TransactionIsActive);
    Sql.Db.Rollback();
    // Non-exclusive database: exclusive access is taken and given back.
    ASSERT_FALSE(Sql.Db.Exclusive());
    Sql.Run("DROP TABLE Gone");
    // After the drop the database is non-exclusive and connected again, but the table is gone.
    EXPECT_FALSE(Sql.Db.Exclusive());
    EXPECT_TRUE(Sql.Db.Connected());
    EXPECT_FALSE(Sql.Db.TableExists("Gone"));
    // A disconnected database is connected for the text and disconnected after it.
    Sql.Db.Close();
    // The expected list below shows how type names map. BLOB(1,1) becomes Memo, BLOB(9,5) Graphic
    // and BLOB(1,2) Blob. TIMESTAMP becomes DateTime, and CHARACTER without a length is a
    // one-character string. NOT NULL sets the required flag.
    Sql.Run(
        "CREATE TABLE T2 (x INTEGER NOT NULL, y BLOB(1,1), z BLOB(9,5), w BLOB(1,2), m MONEY, s SMALLINT, "
        "b BOOLEAN, t TIME, d DATETIME, ts TIMESTAMP, v VARCHAR(7), c CHARACTER)");
    EXPECT_FALSE(Sql.Db.Connected());
    // Fields opens a table through Db, so the database is reopened after the text left it closed.
    Sql.Db.Open();
    EXPECT_EQ(Sql.Fields("T2"),
              (std::vector<std::string>{"x:Integer:0:req", "y:Memo:0", "z:Graphic:0", "w:Blob:0",
                                        "m:Currency:0", "s:Smallint:0", "b:Boolean:0", "t:Time:0",
                                        "d:DateTime:0", "ts:DateTime:0", "v:String:7", "c:String:1"}));
    // DROP INDEX names the table before the index.
    Sql.Run("CREATE DESC INDEX ixX ON T2 (x); DROP INDEX T2 ixX");
    // Passes when T2 has no index left, or when its first index is not ixX.
    EXPECT_TRUE(Sql.Indexes("T2").empty() || Sql.Indexes("T2")[0].find("ixX") == std::string::npos);
    // "primary" names the index made by PRIMARY KEY (ID). Only ixName remains, with the options
    // number 2 it carries throughout these tests.
    Sql.Run("DROP INDEX Pilots primary");
    EXPECT_EQ(Sql.Indexes("Pilots"), (std::vector<std::string>{"ixName(Name)2"}));
}

// FLOAT, NUMERIC and DECIMAL keep their decimal places in the definition.
TEST_F(SqlStatementTest, NumberTypesKeepTheirDecimalPlaces) {
    // FLOAT(8,2) and DECIMAL(6,3) record their scale as Precision, shown as dec2 and dec3.
    // NUMERIC(10) and DECIMAL without a scale record none, and every size stays 0.
    Sql.Run("CREATE TABLE Fuel (Litres FLOAT(8,2), Price NUMERIC(10), Total DECIMAL)");
    Sql.Run("ALTER TABLE Fuel ADD Density DECIMAL(6,3)");
    EXPECT_EQ(Sql.Fields("Fuel"), (std::vector<std::string>{"Litres:Float:0:dec2", "Price:Float:0", "Total:Float:0",
                                                            "Density:Float:0:dec3"}));
    // A column that is rebuilt keeps them too.
    Sql.Run("ALTER TABLE Fuel ALTER Litres TYPE MONEY, ALTER Price TYPE FLOAT(10,4)");
    EXPECT_EQ(Sql.Fields("Fuel")[0], "Litres:Currency:0");
    EXPECT_EQ(Sql.Fields("Fuel")[1], "Price:Float:0:dec4");
}

TEST_F(SqlStatementTest, AlterTableWithRows) {
    // IDs 1 to 120 come from AUTOINC with Hours i.5, so row i reads "i|Pi|i.5".
    for (int i = 1; i <= 120; ++i)
        Sql.Run("INSERT INTO Pilots (Name, Hours) VALUES ('P" + std::to_string(i) + "', " +
                std::to_string(i) + ".5)");
    // Several ADD lines: appended in order, null in the existing rows.
    Sql.Run("ALTER TABLE Pilots\nADD Visible BOOLEAN\nADD Count INTEGER,\nADD Note CHAR(10)");
    EXPECT_EQ(Sql.Fields("Pilots"),
              (std::vector<std::string>{"ID:AutoInc:0", "Name:String:30", "Hours:Float:0", "Born:Date:0",
                                        "Visible:Boolean:0", "Count:Integer:0", "Note:String:10"}));
    auto rows = Sql.Rows("Pilots");
    ASSERT_EQ(rows.size(), 120u);
    EXPECT_EQ(rows[0], "1|P1|1.5|<null>|<null>|<null>|<null>");
    EXPECT_EQ(rows[119], "120|P120|120.5|<null>|<null>|<null>|<null>");
    // Fills the new columns so the conversions below have values: Visible becomes True and Count
    // equals ID.
    Sql.Run("UPDATE Pilots SET Visible = True, Count = ID");
    // Rename keeps the data and follows into the index; type changes convert.
    Sql.Run("ALTER TABLE Pilots ALTER Name TO Pilot_Name, ALTER Count TYPE FLOAT\nALTER Hours TYPE INTEGER");
    EXPECT_EQ(
        Sql.Fields("Pilots"),
        (std::vector<std::string>{"ID:AutoInc:0", "Pilot_Name:String:30", "Hours:Integer:0", "Born:Date:0",
                                  "Visible:Boolean:0", "Count:Float:0", "Note:String:10"}));
    // Index 0 is the primary key, and the unique index now lists the renamed column.
    EXPECT_EQ(Sql.Indexes("Pilots")[1], "ixName(Pilot_Name)2");
    rows = Sql.Rows("Pilots");
    ASSERT_EQ(rows.size(), 120u);
    // In row 7, Hours 7.5 converted to INTEGER reads 8, and Count 7 converted to FLOAT prints as
    // 7.
    EXPECT_EQ(rows[6], "7|P7|8|<null>|True|7|<null>");
    // A rename alone keeps every row.
    Sql.Run("ALTER TABLE Pilots ALTER Note TO Remark");
    // Compared with the rows read before the rename, so the field count and every value must
    // match.
    EXPECT_EQ(Sql.Rows("Pilots"), rows);
    // The automatic counter goes on after the highest kept value.
    Sql.Run("INSERT INTO Pilots (Pilot_Name) VALUES ('New')");
    // "121|New|" is the first 8 characters, and ID 121 follows the highest kept ID, 120.
    EXPECT_EQ(Sql.Rows("Pilots").back().substr(0, 8), "121|New|");
    // Dropping an unindexed field drops its data.
    Sql.Run("ALTER TABLE Pilots DROP Remark, DROP COLUMN Born");
    EXPECT_EQ(Sql.Rows("Pilots")[0], "1|P1|2|True|1");
}

TEST_F(SqlStatementTest, ParametersAndHostileTexts) {
    udb::TUdbQuery query;
    query.SetDataBase(&Sql.Db);
    // The keys differ in case from :name and :h. The stored 2.25 shows that "H" reached :h.
    query.Params()["name"] = TValue("Param");
    query.Params()["H"] = TValue(2.25);
    query.SetSQL("INSERT INTO Pilots (Name, Hours) VALUES (:name, :h)");
    query.ExecSQL();
    EXPECT_EQ(Sql.Rows("Pilots"), (std::vector<std::string>{"1|Param|2.25|<null>"}));
    // Texts from outside must fail cleanly, never crash or change the file.
    std::vector<std::string> hostile = {
        "INSERT INTO Pilots (Name) VALUES (" + std::string(5000, '(') + "'x'" + std::string(5000, ')') + ")",
        "UPDATE Pilots SET Name = 'x' WHERE " + std::string(3000, '(') + "1=1",
        "CREATE TABLE " + std::string(300, 'n') + " (a INTEGER)",
        "CREATE TABLE t (" + std::string(300, 'c') + " INTEGER)",
        "ALTER TABLE Pilots ADD",
        "ALTER TABLE Pilots ALTER",
        "CREATE INDEX",
        "INSERT INTO",
        "DELETE FROM Pilots WHERE",
        "INSERT INTO Pilots (Name) VALUES ('" + std::string(40, 'x') + "')",
        std::string("CREATE TABLE t (a INTEGER)\x01\x02"),
        "\"unterminated",
        "CREATE TABLE t (a CHAR(300))",
        "SELECT " + std::string(5000, '(') + "1" + std::string(5000, ')') + " FROM Pilots",
        "SELECT COUNT(" + std::string(3000, '(') + "Hours FROM Pilots",
        "SELECT " + std::string(3000, 'x') + "Name FROM Pilots",
        [] {
            // Name followed by 2000 more copies makes 2001 columns.
            std::string many = "SELECT Name";
            for (int i = 0; i < 2000; ++i)
                many += ", Name";
            return many + " FROM Pilots";
        }(),
        "SELECT * FROM Pilots ORDER BY " + std::string(3000, ','),
        "SELECT SUM(Hours FROM Pilots",
        "SELECT Name FROM Pilots GROUP BY",
        "SELECT Name, COUNT(*) FROM Pilots GROUP BY Name HAVING",
        std::string("SELECT \x01\x01") + " FROM Pilots",
        "INSERT INTO Pilots SELECT * FROM Pilots WHERE",
        "INSERT INTO Pilots (Name) SELECT",
    };
    for (const std::string& text : hostile) {
        TSqlOutcome o = Sql.Exec(text);
        // Any non-zero code passes here, not only ec::SqlError. The text is cut to 80 characters
        // to keep failure output short.
        EXPECT_NE(o.Code, 0) << text.substr(0, 80);
    }
    // The parameter row is unchanged, so the 40-character value was refused rather than cut down.
    EXPECT_EQ(Sql.Rows("Pilots"), (std::vector<std::string>{"1|Param|2.25|<null>"}));
    EXPECT_FALSE(Sql.Db.TableExists("t"));
}

// Statements cut, doubled and sprinkled with stray characters: each one runs
// or fails with an engine error, and the file stays usable.
TEST_F(SqlStatementTest, MutatedStatementsFailCleanly) {
    // The seeds cover ALTER with ADD and TYPE, CREATE TABLE with line-break separators, INSERT
    // with VALUES and with SELECT, and UPDATE and DELETE with compound conditions. They also
    // include a two-column index and a SELECT with grouping and ordering. Texts that succeed
    // change the file, so later rounds run against the shape earlier rounds left.
    const std::vector<std::string> seeds = {
        "ALTER TABLE Pilots ADD Visible BOOLEAN, ALTER Hours TYPE DATETIME",
        "CREATE TABLE \"T\" (\n a AUTOINC\n b CHAR(10),\n c BLOB(1,5),\n PRIMARY KEY (a),\n)",
        "INSERT INTO Pilots (Name, Hours, Born) VALUES ('X', 1.5 * 2, '2001-02-03')",
        "UPDATE Pilots SET Hours = COALESCE(Hours, 0) + 1 WHERE Name LIKE 'X%' OR Born BETWEEN '2000-01-01' "
        "AND "
        "'2002-01-01'",
        "DELETE FROM Pilots WHERE Name IN ('a', 'b') AND NOT (Hours IS NULL)",
        "CREATE UNIQUE DESC INDEX ix2 ON Pilots (Born, Hours)",
        "ALTER TABLE Pilots ALTER Name TO Full_Name",
        "SELECT DISTINCT p.Name, Hours * 2 AS H, COUNT(*) FROM Pilots p WHERE Born IS NOT NULL "
        "GROUP BY Name, Hours HAVING SUM(Hours) > 1 ORDER BY 2 DESC, p.Name",
        "INSERT INTO Pilots (Name, Hours) SELECT Name || 'x', MAX(Hours) FROM Pilots GROUP BY Name"};
    const std::string stray = "();,'\"[]#`:=<>*/-+|.\n0123456789 ";
    // A fixed seed gives the same mt19937 sequence, and so the same mutated texts, on every run,
    // which makes a failure repeatable.
    std::mt19937 random(20261213);
    int ran = 0;
    for (int round = 0; round < 300; ++round) {
        std::string text = seeds[random() % seeds.size()];
        // One to three edits per text.
        const int edits = 1 + static_cast<int>(random() % 3);
        // The empty check keeps the modulo by text.size() below from dividing by zero after
        // erasures removed everything.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = random() % text.size();
            switch (random() % 4) {
            case 0:
                // Removes 1 to 8 characters; std::string::erase stops at the end of the text.
                text.erase(at, 1 + random() % 8);
                break;
            case 1:
                text.insert(at, 1, stray[random() % stray.size()]);
                break;
            case 2:
                // Copies 1 to 12 characters starting at at and inserts the copy in front of them;
                // substr stops at the end.
                text.insert(at, text.substr(at, 1 + random() % 12));
                break;
            default:
                // Overwrites one character with a stray one.
                text[at] = stray[random() % stray.size()];
            }
        }
        TSqlOutcome o = Sql.Exec(text);
        ran += o.Code == 0;
        // Unlike the hostile list, only success or ec::SqlError is accepted here.
        EXPECT_TRUE(o.Code == 0 || o.Code == ec::SqlError) << text << "\n" << o.Message;
        // A failing statement must leave no transaction open behind it.
        EXPECT_FALSE(Sql.Db.InTransaction()) << text;
    }
    // At least one mutated text must still run, so the rounds exercise more than refusals.
    EXPECT_GT(ran, 0);
    // Every table still opens and reads.
    for (const std::string& table : Sql.Db.TableNames())
        EXPECT_NO_THROW(Sql.Rows(table)) << table;
}

} // namespace
