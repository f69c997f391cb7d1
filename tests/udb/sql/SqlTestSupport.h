// A database file for statement tests, with helpers that run SQL and read
// tables back as text.
#pragma once

#include "DbDataSet.h"
#include "DbField.h"
#include "UdbTestSupport.h"
#include "udbDatabase.h"
#include "udbQuery.h"
#include "udbUdbTable.h"

#include <string>
#include <vector>

namespace sqltest {

// Exec's record of one text: the engine's error code and message if it threw, and the completed
// statements' results either way.
struct TSqlOutcome {
    int Code = 0;        // 0 when the text ran
    std::string Message; // the error's text
    // RowsAffected of each statement result, in order. After a failure it holds only those of the
    // statements that completed before it.
    std::vector<int> Rows;
};

// "a|b|c" for each record of an open dataset from its first record on (null as "<null>").
inline std::vector<std::string> DataSetRows(udb::TDataSet& data) {
    std::vector<std::string> rows;
    // The loop rewinds with First, so the earlier position does not matter, and it leaves the
    // dataset at Eof.
    for (data.First(); !data.Eof(); data.Next()) {
        std::string row;
        for (int i = 0; i < data.FieldCount(); ++i) {
            udb::TField& f = data.Fields(i);
            if (i)
                row += "|";
            // AsString gives the engine's text form, so the expectations read a float 4 as "4" and
            // a boolean as "True".
            row += f.IsNull() ? "<null>" : f.AsString();
        }
        rows.push_back(row);
    }
    return rows;
}

// "Name:Type" of each field of a dataset.
inline std::vector<std::string> DataSetFields(const udb::TDataSet& data) {
    std::vector<std::string> out;
    for (int i = 0; i < data.FieldCount(); ++i)
        out.push_back(data.Fields(i).FieldName() + ":" + udb::FieldTypeName(data.Fields(i).DataType()));
    return out;
}

// Fields and Rows stay empty when Code is set, because Select returns before reading.
struct TSelectOutcome {
    int Code = 0;
    std::string Message;
    std::vector<std::string> Fields;
    std::vector<std::string> Rows;
};

class TSqlDatabase {
public:
    // Creates log.udb inside the temporary directory, then sets the exclusive mode before Open so
    // the connection is made in that mode.
    explicit TSqlDatabase(bool exclusive = false) {
        Db.SetDataBaseName(Dir.File("log.udb"));
        // Any pause the engine asks for through this hook returns at once.
        Db.SetSleep([](uint32_t) {});
        Db.CreateDatabase();
        Db.SetExclusive(exclusive);
        Db.Open();
    }

    TSqlOutcome Exec(const std::string& sql) {
        udb::TUdbQuery query;
        query.SetDataBase(&Db);
        query.SetSQL(sql);
        TSqlOutcome outcome;
        // Only EUdbDatabaseError is caught, so any other exception leaves Exec. Results are read
        // after a failure too.
        try {
            query.ExecSQL();
        } catch (const udb::EUdbDatabaseError& e) {
            outcome.Code = e.ErrorCode();
            outcome.Message = e.what();
        }
        for (const auto& r : query.Results())
            outcome.Rows.push_back(r.RowsAffected);
        return outcome;
    }

    // Opens a query and reads its result.
    TSelectOutcome Select(const std::string& sql) {
        udb::TUdbQuery query;
        query.SetDataBase(&Db);
        query.SetSQL(sql);
        TSelectOutcome outcome;
        try {
            query.Open();
        } catch (const udb::EUdbDatabaseError& e) {
            outcome.Code = e.ErrorCode();
            outcome.Message = e.what();
            return outcome;
        }
        // The result is read only after Open succeeded.
        outcome.Fields = DataSetFields(query.Result());
        outcome.Rows = DataSetRows(query.Result());
        return outcome;
    }

    // Runs and fails the test on an error.
    void Run(const std::string& sql) {
        TSqlOutcome o = Exec(sql);
        // An ASSERT in a void helper returns from Run only. The calling test body keeps running
        // unless it checks for a fatal failure.
        ASSERT_EQ(o.Code, 0) << sql << "\n" << o.Message;
    }

    // Every row in the table's first index order as "a|b|c" (null as "<null>").
    std::vector<std::string> Rows(const std::string& table) {
        udb::TUdbTable t;
        t.SetDataBase(&Db);
        t.SetTableName(table);
        t.Open();
        std::vector<std::string> rows;
        for (t.First(); !t.Eof(); t.Next()) {
            std::string row;
            for (int i = 0; i < t.FieldCount(); ++i) {
                udb::TField& f = t.Fields(i);
                if (i)
                    row += "|";
                row += f.IsNull() ? "<null>" : f.AsString();
            }
            rows.push_back(row);
        }
        return rows;
    }

    // "Name:Type:Size" of every field.
    std::vector<std::string> Fields(const std::string& table) {
        udb::TUdbTable t;
        t.SetDataBase(&Db);
        t.SetTableName(table);
        t.Open();
        std::vector<std::string> out;
        for (const auto& d : t.FieldDefs())
            out.push_back(d.Name + ":" + udb::FieldTypeName(d.DataType) + ":" + std::to_string(d.Size) +
                          (d.Required ? ":req" : "") +
                          (d.Precision ? ":dec" + std::to_string(d.Precision) : std::string()));
        return out;
    }

    std::vector<std::string> Indexes(const std::string& table) {
        udb::TUdbTable t;
        t.SetDataBase(&Db);
        t.SetTableName(table);
        t.Open();
        std::vector<std::string> out;
        for (const auto& d : t.IndexDefs())
            out.push_back(d.Name + "(" + d.Fields + ")" + std::to_string(d.Options));
        return out;
    }

    // Declared before Db, so the directory is created first and removed only after the database
    // object is destroyed.
    udbtest::TTempDir Dir;
    udb::TUdbDataBase Db;
};

} // namespace sqltest
