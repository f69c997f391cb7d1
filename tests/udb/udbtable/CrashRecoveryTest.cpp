// A realistic workload on a flights table (creating the table, posts outside
// and inside a transaction, edits that move index keys, deletes, memo blobs
// over several blocks, index node splits, a restructure) cut short by a simulated power
// loss after every single write or flush in turn. Each time the reopened file
// must pass the integrity check and hold exactly the rows of the last change
// that completed, or of the one that was under way: nothing committed is lost
// and nothing is half done.
#include "CrashingFileSystem.h"
#include "DbFields.h"
#include "UdbCheck.h"
#include "UdbTestSupport.h"
#include "udbJournal.h"
#include "udbQuery.h"
#include "udbUdbTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace udb;
using udbtest::TCrashingFileSystem;
using udbtest::TTempDir;

namespace {

using TRows = std::vector<std::string>;

// The key is long so that a few dozen rows split the index's nodes.
std::string KeyFor(int n) { return std::string(150, 'K') + std::to_string(1000 + n); }

void CreateFlights(TUdbDataBase& db) {
    TUdbTable create;
    create.SetDataBase(&db);
    create.SetTableName("Flights");
    create.FieldDefs().Add("Flight_ID", ftAutoInc);
    create.FieldDefs().Add("Route", ftString, 200);
    create.FieldDefs().Add("Duration", ftFloat);
    create.FieldDefs().Add("Remarks", ftMemo);
    create.IndexDefs().Add("IndexOnFlightID", "Flight_ID", ixPrimary);
    create.IndexDefs().Add("IndexOnRoute", "Route", ixCaseInsensitive);
    create.CreateTable();
}

std::unique_ptr<TUdbTable> OpenFlights(TUdbDataBase& db) {
    auto table = std::make_unique<TUdbTable>();
    table->SetDataBase(&db);
    table->SetTableName("Flights");
    table->Open();
    return table;
}

void Append(TUdbTable& t, int n, size_t remarks) {
    t.Append();
    t.FieldByName("Route").SetAsString(KeyFor(n));
    t.FieldByName("Duration").SetAsFloat(n / 4.0);
    if (remarks)
        t.FieldByName("Remarks").SetAsString(std::string(remarks, static_cast<char>('a' + n % 26)));
    t.Post();
}

// The workload as a list of changes, each atomic for the engine.
std::vector<std::function<void(TUdbDataBase&)>> Workload() {
    std::vector<std::function<void(TUdbDataBase&)>> steps;
    steps.push_back([](TUdbDataBase& db) { CreateFlights(db); });
    for (int n = 0; n < 24; ++n)
        steps.push_back([n](TUdbDataBase& db) { Append(*OpenFlights(db), n, n % 5 == 0 ? 1500 : 0); });
    steps.push_back([](TUdbDataBase& db) {
        auto t = OpenFlights(db);
        db.StartTransaction();
        for (int n = 24; n < 36; ++n)
            Append(*t, n, n % 3 == 0 ? 6000 : 40);
        db.Commit();
    });
    for (int n = 0; n < 8; ++n)
        steps.push_back([n](TUdbDataBase& db) {
            auto t = OpenFlights(db);
            ASSERT_TRUE(t->Locate("Route", {TValue(KeyFor(n * 4))}, {}));
            t->Edit();
            t->FieldByName("Route").SetAsString(KeyFor(500 - n)); // moves the index entry
            t->FieldByName("Remarks").SetAsString(std::string(2500, 'e'));
            t->Post();
        });
    for (int n = 0; n < 6; ++n)
        steps.push_back([n](TUdbDataBase& db) {
            auto t = OpenFlights(db);
            ASSERT_TRUE(t->Locate("Route", {TValue(KeyFor(n * 4 + 1))}, {}));
            t->Delete();
        });
    // A restructure: every row is copied into the new layout.
    steps.push_back([](TUdbDataBase& db) {
        TUdbQuery query;
        query.SetDataBase(&db);
        query.SetSQL("ALTER TABLE Flights ADD Extra INTEGER");
        query.ExecSQL();
    });
    for (int n = 36; n < 40; ++n)
        steps.push_back([n](TUdbDataBase& db) { Append(*OpenFlights(db), n, 100); });
    return steps;
}

// Every row in key order, every field.
TRows ReadRows(TUdbDataBase& db) {
    TRows rows;
    if (!db.TableExists("Flights"))
        return rows;
    auto t = OpenFlights(db);
    for (t->First(); !t->Eof(); t->Next())
        rows.push_back(t->FieldByName("Flight_ID").AsString() + "|" + t->FieldByName("Route").AsString() + "|" +
                       t->FieldByName("Duration").AsString() + "|" + t->FieldByName("Remarks").AsString());
    return rows;
}

void Connect(TUdbDataBase& db, const std::string& path, TFileSystem* fs = nullptr) {
    db.SetDataBaseName(path);
    db.SetSleep([](uint32_t) {});
    if (fs)
        db.SetFileSystem(*fs);
    db.Open();
}

} // namespace

TEST(CrashRecovery, EveryInterruptionOfARealisticWorkloadIsRecoverable) {
    TTempDir dir;
    const std::string path = dir.File("log.udb");
    {
        TUdbDataBase db;
        db.SetDataBaseName(path);
        db.SetSleep([](uint32_t) {});
        db.CreateDatabase();
    }
    const std::vector<uint8_t> base = udbtest::ReadAll(path);
    const auto steps = Workload();

    // The rows after each completed change, from an undisturbed run.
    std::vector<TRows> states;
    int64_t totalOperations = 0;
    {
        TCrashingFileSystem counting(-1, false);
        TUdbDataBase db;
        Connect(db, path, &counting);
        states.push_back(ReadRows(db));
        for (const auto& step : steps) {
            step(db);
            states.push_back(ReadRows(db));
        }
        db.Close();
        totalOperations = counting.Operations();
    }
    ASSERT_GT(totalOperations, 100);

    for (int64_t crashAt = 0; crashAt <= totalOperations; ++crashAt) {
        SCOPED_TRACE("power lost after " + std::to_string(crashAt) + " of " + std::to_string(totalOperations) +
                     " changes to the files");
        udbtest::WriteAll(path, base);
        std::filesystem::remove(TRollbackJournal::PathFor(path));
        std::filesystem::remove(dir.File("log.lck"));
        size_t completed = 0;
        {
            TCrashingFileSystem crashing(crashAt, false);
            TUdbDataBase db;
            try {
                Connect(db, path, &crashing);
                for (const auto& step : steps) {
                    step(db);
                    ++completed;
                }
            } catch (const std::exception&) {
            }
        }
        TUdbDataBase db;
        ASSERT_NO_THROW(Connect(db, path));
        const TRows rows = ReadRows(db);
        const bool before = rows == states[completed];
        const bool after = completed + 1 < states.size() && rows == states[completed + 1];
        EXPECT_TRUE(before || after) << completed << " changes completed; the file holds " << rows.size() << " rows";
        const auto problems = udbtool::CheckTables(db);
        EXPECT_TRUE(problems.empty()) << problems.front();
        db.Close();
        const auto fileProblems = udbtool::CheckFileStructures(path);
        EXPECT_TRUE(fileProblems.empty()) << fileProblems.front();
        if (HasFailure())
            break; // one failing point says enough
    }
}
