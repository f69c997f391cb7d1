// SELECT on a real file: a table of queries with the columns and rows each
// must give, the errors of queries the dialect refuses, the rules of Open and
// ExecSQL, the read-only result dataset, INSERT ... SELECT, and parameters
// taken from a master dataset.
#include "SqlTestSupport.h"

#include "DbDataSource.h"

#include <gtest/gtest.h>

using namespace udb;
using namespace sqltest;

namespace {

using TRows = std::vector<std::string>;

class SqlSelectTest : public ::testing::Test {
protected:
    void SetUp() override {
        Sql.Run("CREATE TABLE Flights (ID AUTOINC, Pilot CHAR(20), Hours FLOAT, Legs INTEGER, Flown DATE, "
                "Note BLOB(1,1), PRIMARY KEY (ID));"
                "INSERT INTO Flights VALUES (1, 'Ann', 1.5, 2, '2024-01-05', 'first');"
                "INSERT INTO Flights VALUES (2, 'Bob', 2.0, 1, '2024-01-06', NULL);"
                "INSERT INTO Flights VALUES (3, 'Ann', 3.25, NULL, '2024-02-01', NULL);"
                "INSERT INTO Flights VALUES (4, 'Cid', NULL, 3, NULL, NULL);"
                "INSERT INTO Flights VALUES (5, 'bob', 0.5, 2, '2024-02-03', NULL);"
                "CREATE TABLE Empty (A INTEGER, S CHAR(5))");
    }

    // Opens a query on the database with the given text.
    void Prepare(TUdbQuery& query, const std::string& sql) {
        query.SetDataBase(&Sql.Db);
        query.SetSQL(sql);
    }

    TSqlDatabase Sql;
};

TEST_F(SqlSelectTest, QueriesGiveTheirColumnsAndRows) {
    struct TCase {
        const char* Sql;
        TRows Fields;
        TRows Rows;
    };
    const std::vector<TCase> cases = {
        // * gives the table's fields with their types, blobs included.
        {"SELECT * FROM Flights WHERE ID = 1",
         {"ID:AutoInc", "Pilot:String", "Hours:Float", "Legs:Integer", "Flown:Date", "Note:Memo"},
         {"1|Ann|1.5|2|2024-01-05|first"}},
        // Named expressions, unnamed ones numbered in order, types from the expressions.
        {"SELECT Pilot, Hours * 2 AS Twice, Legs + 1, UPPER(Pilot), Hours > 1 Long "
         "FROM Flights WHERE ID <= 2",
         {"Pilot:String", "Twice:Float", "EXPR1:Integer", "EXPR2:String", "Long:Boolean"},
         {"Ann|3|3|ANN|True", "Bob|4|2|BOB|True"}},
        // A name used twice gets a suffix.
        {"SELECT Pilot, pilot, Legs AS EXPR1, Legs * 1 FROM Flights WHERE ID = 1",
         {"Pilot:String", "Pilot_1", "EXPR1:Integer", "EXPR1_1:Integer"},
         {"Ann|Ann|2|2"}},
        // Table alias, qualified and bracketed names, quoted table name.
        {"SELECT f.Pilot, [Legs], f.* FROM \"Flights\" AS f WHERE f.ID = 3",
         {"Pilot:String", "Legs:Integer", "ID:AutoInc", "Pilot_1:String", "Hours:Float", "Legs_1:Integer",
          "Flown:Date", "Note:Memo"},
         {"Ann|<null>|3|Ann|3.25|<null>|2024-02-01|<null>"}},
        {"select id from flights f where F.Hours < 1", {"ID:AutoInc"}, {"5"}},
        // Three-valued logic: a null comparison is neither true nor false.
        {"SELECT ID FROM Flights WHERE Legs <> 2", {"ID:AutoInc"}, {"2", "4"}},
        {"SELECT ID FROM Flights WHERE NOT (Legs = 2)", {"ID:AutoInc"}, {"2", "4"}},
        {"SELECT ID FROM Flights WHERE Legs IS NULL OR Hours IS NULL", {"ID:AutoInc"}, {"3", "4"}},
        {"SELECT ID FROM Flights WHERE Flown BETWEEN '2024-01-06' AND '2024-02-01'",
         {"ID:AutoInc"},
         {"2", "3"}},
        // ORDER BY: several keys, descending, nulls first ascending and last descending.
        {"SELECT Pilot, Hours FROM Flights ORDER BY Pilot DESC, Hours",
         {"Pilot:String", "Hours:Float"},
         {"Cid|<null>", "Bob|2", "bob|0.5", "Ann|1.5", "Ann|3.25"}},
        {"SELECT ID FROM Flights ORDER BY Hours", {"ID:AutoInc"}, {"4", "5", "1", "2", "3"}},
        {"SELECT ID, Legs FROM Flights ORDER BY 2 DESC, ID DESC",
         {"ID:AutoInc", "Legs:Integer"},
         {"4|3", "5|2", "1|2", "2|1", "3|<null>"}},
        // Keys that are no column: a field not selected, an expression.
        {"SELECT ID FROM Flights ORDER BY Flown DESC", {"ID:AutoInc"}, {"5", "3", "2", "1", "4"}},
        {"SELECT ID AS N FROM Flights WHERE Legs IS NOT NULL ORDER BY Legs * -1, N DESC",
         {"N:AutoInc"},
         {"4", "5", "1", "2"}},
        // DISTINCT keeps the first of equal rows (text compares with case).
        {"SELECT DISTINCT Legs FROM Flights", {"Legs:Integer"}, {"2", "1", "<null>", "3"}},
        {"SELECT DISTINCT Pilot FROM Flights ORDER BY Pilot", {"Pilot:String"}, {"Ann", "bob", "Bob", "Cid"}},
        {"SELECT DISTINCT UPPER(Pilot) AS P FROM Flights ORDER BY P DESC",
         {"P:String"},
         {"CID", "BOB", "ANN"}},
        // Aggregates over the whole table, null values left out.
        {"SELECT COUNT(*), COUNT(Legs), SUM(Legs), AVG(Hours), MIN(Flown), MAX(Pilot) FROM Flights",
         {"COUNT:Integer", "COUNT_1:Integer", "SUM:Integer", "AVG:Float", "MIN:Date", "MAX:String"},
         {"5|4|8|1.8125|2024-01-05|Cid"}},
        {"SELECT COUNT(DISTINCT Legs) AS Kinds, SUM(Hours) / COUNT(Hours) AS Mean, MAX(Legs) - MIN(Legs) "
         "FROM Flights",
         {"Kinds:Integer", "Mean:Float", "EXPR1:Integer"},
         {"3|1.8125|2"}},
        // On no rows: one row, COUNT 0 and the others null.
        {"SELECT COUNT(*), COUNT(Hours), SUM(Hours), AVG(Legs), MAX(Pilot) FROM Flights WHERE ID > 99",
         {"COUNT:Integer", "COUNT_1:Integer", "SUM:Float", "AVG:Float", "MAX:String"},
         {"0|0|<null>|<null>|<null>"}},
        // An empty table: no rows, or one row of aggregates.
        {"SELECT * FROM Empty", {"A:Integer", "S:String"}, {}},
        {"SELECT COUNT(*), COUNT(DISTINCT S), SUM(A), AVG(A), MIN(S) FROM Empty",
         {"COUNT:Integer", "COUNT_1:Integer", "SUM:Integer", "AVG:Float", "MIN:String"},
         {"0|0|<null>|<null>|<null>"}},
        {"SELECT A, COUNT(*) FROM Empty GROUP BY A", {"A:Integer", "COUNT:Integer"}, {}},
        // GROUP BY: groups in the order of their values (lower case first among
        // otherwise equal texts), HAVING on the groups.
        {"SELECT Pilot, COUNT(*) AS N, SUM(Hours) FROM Flights GROUP BY Pilot",
         {"Pilot:String", "N:Integer", "SUM:Float"},
         {"Ann|2|4.75", "bob|1|0.5", "Bob|1|2", "Cid|1|<null>"}},
        {"SELECT Legs, COUNT(*) FROM Flights GROUP BY Legs HAVING COUNT(*) > 1 OR Legs IS NULL "
         "ORDER BY 2 DESC",
         {"Legs:Integer", "COUNT:Integer"},
         {"2|2", "<null>|1"}},
        {"SELECT Pilot FROM Flights WHERE ID > 99 GROUP BY Pilot", {"Pilot:String"}, {}},
        {"SELECT UPPER(Pilot) AS P, MAX(Hours) FROM Flights GROUP BY Pilot ORDER BY MIN(ID) DESC",
         {"P:String", "MAX:Float"},
         {"BOB|0.5", "CID|<null>", "BOB|2", "ANN|3.25"}},
    };
    for (const TCase& c : cases) {
        TSelectOutcome o = Sql.Select(c.Sql);
        ASSERT_EQ(o.Code, 0) << c.Sql << "\n" << o.Message;
        TRows fields = o.Fields;
        for (size_t i = 0; i < fields.size() && i < c.Fields.size(); ++i)
            if (c.Fields[i].find(':') == std::string::npos) // name only
                fields[i] = fields[i].substr(0, fields[i].find(':'));
        EXPECT_EQ(fields, c.Fields) << c.Sql;
        EXPECT_EQ(o.Rows, c.Rows) << c.Sql;
    }
}

TEST_F(SqlSelectTest, RefusedQueriesTable) {
    struct TCase {
        const char* Sql;
        const char* Message; // part of the 9645 error's text
    };
    const TCase cases[] = {
        {"SELECT FROM Flights", "Select statement syntax is incorrect"},
        {"SELECT * Flights", "Missing FROM token"},
        {"SELECT * FROM Nope", "Table not found: Nope"},
        {"SELECT Nope FROM Flights", "Field not found"},
        {"SELECT x.Pilot FROM Flights f", "Table and/or field not found"},
        {"SELECT x.* FROM Flights f", "Table and/or field not found"},
        {"SELECT Pilot AS FROM Flights", "Select statement syntax is incorrect"},
        {"SELECT Pilot Hours Legs FROM Flights", "Select statement syntax is incorrect"},
        {"SELECT * FROM Flights a, Flights b", "Joins are not supported"},
        {"SELECT * FROM Flights a INNER JOIN Flights b ON a.ID = b.ID", "Joins are not supported"},
        {"SELECT * FROM Flights UNION SELECT * FROM Flights", "UNION is not supported"},
        {"SELECT * FROM (SELECT * FROM Flights)", "Subqueries are not supported"},
        {"SELECT * FROM Flights WHERE ID IN (SELECT ID FROM Flights)", "Subqueries are not supported"},
        {"SELECT * FROM Flights WHERE Hours", "Expression data types do not match"},
        {"SELECT * FROM Flights WHERE Hours > 1 LIMIT 3", "Select statement incorrectly terminated"},
        {"SELECT * FROM Flights GROUP Pilot", "Missing BY token"},
        {"SELECT * FROM Flights ORDER Pilot", "Missing BY token"},
        {"SELECT * FROM Flights GROUP BY Note", "Field type is not allowed in expression"},
        {"SELECT * FROM Flights ORDER BY 7", "ORDER BY column number is out of range"},
        {"SELECT * FROM Flights ORDER BY 0", "ORDER BY column number is out of range"},
        {"SELECT DISTINCT Pilot FROM Flights ORDER BY Hours",
         "ORDER BY item must be a column of the DISTINCT"},
        {"SELECT Pilot, COUNT(*) FROM Flights",
         "Field must be in GROUP BY or inside an aggregate function Line 1, Character 8"},
        {"SELECT *, COUNT(*) FROM Flights GROUP BY ID", "Field must be in GROUP BY"},
        {"SELECT Pilot FROM Flights GROUP BY Legs", "Field must be in GROUP BY"},
        {"SELECT Legs FROM Flights GROUP BY Legs HAVING Hours > 1", "Field must be in GROUP BY"},
        {"SELECT Legs FROM Flights GROUP BY Legs ORDER BY Pilot", "Field must be in GROUP BY"},
        {"SELECT SUM(Pilot) FROM Flights", "Expression data types do not match"},
        {"SELECT AVG(Flown) FROM Flights", "Expression data types do not match"},
        {"SELECT SUM(*) FROM Flights", "Invalid token"},
        {"SELECT COUNT() FROM Flights", "Expression is empty"},
        {"SELECT MAX(Note) FROM Flights", "Field type is not allowed in expression"},
        {"SELECT COUNT(SUM(Hours)) FROM Flights", "Aggregate functions cannot be nested"},
        {"SELECT MIN(Hours Legs) FROM Flights", "Missing Right Parenthesis"},
        {"SELECT * FROM Flights WHERE COUNT(*) > 1", "This function is not supported"},
        {"SELECT Pilot FROM Flights HAVING", "Expression is empty"},
        {"SELECT * FROM Flights WHERE Pilot = 'x", "Invalid token"},
    };
    for (const TCase& c : cases) {
        TSelectOutcome o = Sql.Select(c.Sql);
        EXPECT_EQ(o.Code, ec::SqlError) << c.Sql;
        EXPECT_NE(o.Message.find(c.Message), std::string::npos) << c.Sql << "\n  got: " << o.Message;
    }
}

TEST_F(SqlSelectTest, OpenAndExecSqlRules) {
    TUdbQuery query;
    Prepare(query, "INSERT INTO Flights (Pilot) VALUES ('Dan')");
    // Open is for SELECT only, and refuses before anything runs.
    try {
        query.Open();
        ADD_FAILURE() << "Open ran an INSERT";
    } catch (const EUdbDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), ec::SqlError);
        EXPECT_NE(std::string(e.what()).find("SQL statement cannot be opened (execute by ExecSQL)"),
                  std::string::npos)
            << e.what();
    }
    query.SetSQL("SELECT COUNT(*) FROM Flights;\nDELETE FROM Flights");
    EXPECT_THROW(query.Open(), EUdbDatabaseError);
    EXPECT_EQ(query.FailedLine(), 2);
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(Sql.Rows("Flights").size(), 5u);

    // ExecSQL runs every statement; the SELECT among them opens the query.
    query.SetSQL("INSERT INTO Flights (Pilot) VALUES ('Dan'); SELECT Pilot FROM Flights WHERE ID > 5");
    query.ExecSQL();
    ASSERT_TRUE(query.Active());
    EXPECT_EQ(DataSetRows(query.Result()), (TRows{"Dan"}));
    ASSERT_EQ(query.Results().size(), 2u);
    EXPECT_EQ(query.Results()[0].RowsAffected, 1);
    EXPECT_EQ(query.Results()[1].Kind, TSqlStatementKind::skSelect);
    EXPECT_EQ(query.RowsAffected(), 0);

    // Several SELECTs: the last one's rows.
    query.SetSQL("SELECT Pilot FROM Flights; SELECT COUNT(*) AS N FROM Flights");
    query.Open();
    EXPECT_EQ(DataSetRows(query.Result()), (TRows{"6"}));

    // A text without a SELECT leaves the query closed, also after an open one.
    query.SetSQL("DELETE FROM Flights WHERE Pilot = 'Dan'");
    query.ExecSQL();
    EXPECT_FALSE(query.Active());
    EXPECT_FALSE(query.Result().Active());
    EXPECT_EQ(query.RowsAffected(), 1);

    // A failing SELECT leaves it closed too.
    query.SetSQL("SELECT * FROM Flights");
    query.Open();
    query.SetSQL("SELECT * FROM Flights WHERE Nope = 1");
    EXPECT_THROW(query.ExecSQL(), EUdbDatabaseError);
    EXPECT_FALSE(query.Active());

    // A disconnected database is connected for the query and disconnected after it.
    Sql.Db.Close();
    query.SetSQL("SELECT MAX(ID) FROM Flights");
    query.Open();
    EXPECT_FALSE(Sql.Db.Connected());
    EXPECT_EQ(DataSetRows(query.Result()), (TRows{"5"}));
    query.Close();
    EXPECT_FALSE(query.Active());
}

TEST_F(SqlSelectTest, ResultIsAReadOnlyDataSet) {
    TUdbQuery query;
    Prepare(query, "SELECT ID, Pilot, Hours FROM Flights ORDER BY ID DESC");
    query.Open();
    TDataSet& r = query.Result();
    EXPECT_EQ(r.RecordCount(), 5);
    EXPECT_FALSE(r.CanModify());
    EXPECT_EQ(r.FieldByName("pilot").AsString(), "bob");
    EXPECT_EQ(r.RecNo(), 1);
    r.Next();
    r.Next();
    EXPECT_EQ(r.FieldByName("ID").AsInteger(), 3);
    EXPECT_DOUBLE_EQ(r.FieldByName("Hours").AsFloat(), 3.25);
    const TBookmark mark = r.GetBookmark();
    r.Last();
    EXPECT_EQ(r.FieldByName("ID").AsInteger(), 1);
    r.Next();
    EXPECT_TRUE(r.Eof());
    r.Prior();
    EXPECT_EQ(r.FieldByName("ID").AsInteger(), 2);
    r.GotoBookmark(mark);
    EXPECT_EQ(r.RecNo(), 3);
    r.SetRecNo(4);
    EXPECT_EQ(r.FieldByName("ID").AsInteger(), 2);
    EXPECT_TRUE(r.Locate("Pilot", {TValue("cid")}, loCaseInsensitive));
    EXPECT_EQ(r.FieldByName("ID").AsInteger(), 4);
    EXPECT_TRUE(r.FieldByName("Hours").IsNull());
    EXPECT_THROW(r.FieldByName("Nope"), EDatabaseError);
    // Changes are refused and leave the rows as they were.
    EXPECT_THROW(r.Edit(), EDatabaseError);
    EXPECT_THROW(r.Append(), EDatabaseError);
    EXPECT_THROW(r.Delete(), EDatabaseError);
    EXPECT_EQ(r.State(), dsBrowse);
    EXPECT_EQ(r.RecordCount(), 5);
    EXPECT_EQ(Sql.Rows("Flights").size(), 5u);
    // OnFilterRecord still chooses records.
    r.SetOnFilterRecord([](TDataSet& d, bool& accept) { accept = d.FieldByName("Hours").AsFloat() > 1; });
    r.SetFiltered(true);
    EXPECT_EQ(DataSetRows(r), (TRows{"3|Ann|3.25", "2|Bob|2", "1|Ann|1.5"}));
    EXPECT_EQ(r.RecordCount(), 3);
    // So does a Filter text on the columns, with the filter's own rules.
    r.SetOnFilterRecord(nullptr);
    r.SetFilterOptions(foCaseInsensitive);
    r.SetFilter("pilot = 'ANN' OR Hours IS NULL");
    EXPECT_EQ(DataSetRows(r), (TRows{"4|Cid|<null>", "3|Ann|3.25", "1|Ann|1.5"}));
    EXPECT_EQ(r.RecordCount(), 3);
    try {
        r.SetFilter("Nope > 1");
        ADD_FAILURE() << "a filter on no column was taken";
    } catch (const EUdbDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), ec::InvalidFilter);
    }
    EXPECT_EQ(r.Filter(), "pilot = 'ANN' OR Hours IS NULL");
    r.SetFiltered(false);
    EXPECT_EQ(r.RecordCount(), 5);
    // An empty result is an open, empty dataset.
    query.SetSQL("SELECT Pilot FROM Flights WHERE ID < 0");
    query.Open();
    EXPECT_TRUE(query.Result().IsEmpty());
    EXPECT_TRUE(query.Result().Eof());
    EXPECT_EQ(query.Result().RecordCount(), 0);
}

TEST_F(SqlSelectTest, InsertSelect) {
    Sql.Run("CREATE TABLE Totals (Who CHAR(20), Total FLOAT, N INTEGER);"
            "CREATE UNIQUE INDEX ixWho ON Totals (Who);"
            "CREATE TABLE Archive (ID AUTOINC, Pilot CHAR(20), PRIMARY KEY (ID))");
    // All target columns, rows from groups.
    TSqlOutcome o = Sql.Exec("INSERT INTO Totals SELECT Pilot, SUM(Hours), COUNT(*) FROM Flights "
                             "WHERE Pilot <> 'bob' GROUP BY Pilot");
    ASSERT_EQ(o.Code, 0) << o.Message;
    EXPECT_EQ(o.Rows, (std::vector<int>{3}));
    const TRows totals = {"Ann|4.75|2", "Bob|2|1", "Cid|<null>|1"};
    EXPECT_EQ(Sql.Rows("Totals"), totals);

    // Refusals before any row is written, and failures on a row, leave no change.
    struct TCase {
        const char* Sql;
        const char* Message;
    };
    const TCase refused[] = {
        {"INSERT INTO Totals (Who, Total) SELECT Pilot FROM Flights",
         "Number of insert columns does not match number of insert values"},
        {"INSERT INTO Totals SELECT * FROM Flights",
         "Number of insert columns does not match number of insert values"},
        {"INSERT INTO Totals (Total) SELECT Hours > 1 FROM Flights", "Cannot convert type Boolean -> Float"},
        {"INSERT INTO Totals (Who) SELECT Nope FROM Flights", "Field not found"},
        // The third row's name repeats the first's: the two before it are undone.
        {"INSERT INTO Totals (Who, N) SELECT Pilot || '2', ID FROM Flights ORDER BY ID", "Key violation"},
        {"INSERT INTO Totals (Who) SELECT Pilot FROM Flights WHERE ID = 4", "Key violation"},
    };
    for (const TCase& c : refused) {
        TSqlOutcome failed = Sql.Exec(c.Sql);
        EXPECT_EQ(failed.Code, ec::SqlError) << c.Sql;
        EXPECT_NE(failed.Message.find(c.Message), std::string::npos)
            << c.Sql << "\n  got: " << failed.Message;
        EXPECT_EQ(Sql.Rows("Totals"), totals) << c.Sql;
    }

    // Listed columns, given automatic-increment values kept, the counter going on after them.
    o = Sql.Exec(
        "INSERT INTO Archive (ID, Pilot) SELECT ID * 10, UPPER(Pilot) FROM Flights WHERE ID IN (2, 4)");
    ASSERT_EQ(o.Code, 0) << o.Message;
    Sql.Run(
        "INSERT INTO Archive (Pilot) VALUES ('New'); INSERT INTO Archive SELECT NULL, 'Auto' FROM Flights "
        "WHERE ID = 1");
    EXPECT_EQ(Sql.Rows("Archive"), (TRows{"20|BOB", "40|CID", "41|New", "42|Auto"}));
    o = Sql.Exec("INSERT INTO Archive (Pilot) SELECT Pilot FROM Flights WHERE ID > 99");
    EXPECT_EQ(o.Rows, (std::vector<int>{0}));

    // From a table into itself: the rows there at the start, once.
    o = Sql.Exec(
        "INSERT INTO Flights (Pilot, Hours, Legs, Flown) SELECT Pilot, Hours, Legs, Flown FROM Flights");
    ASSERT_EQ(o.Code, 0) << o.Message;
    EXPECT_EQ(o.Rows, (std::vector<int>{5}));
    const TRows flights = Sql.Rows("Flights");
    ASSERT_EQ(flights.size(), 10u);
    EXPECT_EQ(flights[5], "6|Ann|1.5|2|2024-01-05|<null>");
    EXPECT_EQ(flights[9], "10|bob|0.5|2|2024-02-03|<null>");
}

TEST_F(SqlSelectTest, ParametersFromTheDataSource) {
    Sql.Run("CREATE TABLE Crew (Name CHAR(20), MinHours FLOAT, PRIMARY KEY (Name));"
            "INSERT INTO Crew VALUES ('Ann', 1); INSERT INTO Crew VALUES ('Bob', 0);"
            "CREATE TABLE Log (Who CHAR(20), Note CHAR(20))");
    TUdbTable crew;
    crew.SetDataBase(&Sql.Db);
    crew.SetTableName("Crew");
    crew.Open();
    TDataSource crewSource;
    crewSource.SetDataSet(&crew);

    TUdbQuery query;
    Prepare(query,
            "SELECT ID, :Other AS Other FROM Flights WHERE Pilot = :NAME AND Hours >= :minhours ORDER BY ID");
    query.SetDataSource(&crewSource);
    EXPECT_EQ(query.DataSource(), &crewSource);
    query.Open();
    // Names without case; a parameter in neither place is null.
    EXPECT_EQ(DataSetRows(query.Result()), (TRows{"1|<null>", "3|<null>"}));
    // A move of the master runs the open query again.
    crew.Next();
    EXPECT_EQ(DataSetRows(query.Result()), (TRows{"2|<null>"}));
    // Params win over the master's fields.
    query.Params()["MinHours"] = TValue(0.25);
    query.Params()["other"] = TValue("x");
    query.Open();
    EXPECT_EQ(DataSetRows(query.Result()), (TRows{"2|x"}));
    query.Close();
    crew.First(); // a closed query stays closed
    EXPECT_FALSE(query.Active());

    // Statements that change rows take the master's values too.
    TUdbQuery insert;
    Prepare(insert, "INSERT INTO Log VALUES (:Name, :Note)");
    insert.SetDataSource(&crewSource);
    insert.ExecSQL();
    EXPECT_EQ(Sql.Rows("Log"), (TRows{"Ann|<null>"}));

    // A query's result as the master of another query.
    TUdbQuery pilots;
    Prepare(pilots, "SELECT Pilot AS Name FROM Flights GROUP BY Pilot");
    pilots.Open();
    TDataSource pilotSource;
    pilotSource.SetDataSet(&pilots.Result());
    TUdbQuery counts;
    Prepare(counts, "SELECT COUNT(*) AS N FROM Flights WHERE Pilot = :Name");
    counts.SetDataSource(&pilotSource);
    counts.Open();
    // Views of the detail see each rerun as one change of data.
    TDataSource countsView;
    countsView.SetDataSet(&counts.Result());
    int stateChanges = 0, dataChanges = 0;
    countsView.OnStateChange = [&](TDataSource&) { ++stateChanges; };
    countsView.OnDataChange = [&](TDataSource&, TField*) { ++dataChanges; };
    TRows seen;
    for (pilots.Result().First(); !pilots.Result().Eof(); pilots.Result().Next())
        seen.push_back(pilots.Result().FieldByName("Name").AsString() + "=" +
                       counts.Result().Fields(0).AsString());
    EXPECT_EQ(seen, (TRows{"Ann=2", "bob=1", "Bob=1", "Cid=1"}));
    EXPECT_EQ(stateChanges, 0);
    EXPECT_EQ(dataChanges, 4);
    counts.SetDataSource(nullptr);
    EXPECT_EQ(counts.DataSource(), nullptr);
}

TEST_F(SqlSelectTest, CircularDataLinksAreRefused) {
    TUdbQuery a, b;
    Prepare(a, "SELECT * FROM Flights");
    Prepare(b, "SELECT * FROM Flights");
    TDataSource ofA, ofB;
    ofA.SetDataSet(&a.Result());
    ofB.SetDataSet(&b.Result());
    auto refused = [](TUdbQuery& query, TDataSource* source) {
        try {
            query.SetDataSource(source);
        } catch (const EDatabaseError& e) {
            return std::string(e.what()) == "Circular datalinks are not allowed";
        }
        return false;
    };
    // Its own result.
    EXPECT_TRUE(refused(a, &ofA));
    EXPECT_EQ(a.DataSource(), nullptr);
    // A chain of queries back to itself.
    b.SetDataSource(&ofA);
    EXPECT_TRUE(refused(a, &ofB));
    // Through a table whose master is this query.
    TUdbTable table;
    table.SetDataBase(&Sql.Db);
    table.SetTableName("Flights");
    table.SetMasterSource(&ofA);
    TDataSource ofTable;
    ofTable.SetDataSet(&table);
    EXPECT_TRUE(refused(a, &ofTable));
    EXPECT_EQ(a.DataSource(), nullptr);
    // Other sources are fine.
    EXPECT_FALSE(refused(b, &ofTable));
    EXPECT_EQ(b.DataSource(), &ofTable);
    // Closing the circle from the table's end: its master would be a query
    // whose parameters come from the table.
    TUdbTable detail;
    detail.SetDataBase(&Sql.Db);
    detail.SetTableName("Flights");
    TDataSource ofDetail;
    ofDetail.SetDataSet(&detail);
    TUdbQuery c;
    Prepare(c, "SELECT * FROM Flights");
    c.SetDataSource(&ofDetail);
    TDataSource ofC;
    ofC.SetDataSet(&c.Result());
    try {
        detail.SetMasterSource(&ofC);
        ADD_FAILURE() << "a circle through a query was accepted";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Circular datalinks are not allowed");
    }
    EXPECT_EQ(detail.MasterSource(), nullptr);
}

} // namespace
