// The empty flight log a new user starts with: every table, column and index
// of the current schema, and the default rows.
#include "LogSchema.h"
#include "NewLog.h"
#include "udbDatabase.h"
#include "udbUdbTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace skylore;

namespace {

std::string Local(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

class NewLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = Local(dir.filePath(QStringLiteral("log.udb")));
        schema::CreateEmptyFlightLog(path);
        db.SetDataBaseName(path);
        db.Open();
    }

    // Opens a table of the new log in its stored order.
    std::unique_ptr<udb::TUdbTable> Open(const char* name) {
        auto t = std::make_unique<udb::TUdbTable>();
        t->SetDataBase(&db);
        t->SetTableName(name);
        t->Open();
        return t;
    }

    QTemporaryDir dir;
    std::string path;
    udb::TUdbDataBase db;
};

} // namespace

TEST_F(NewLogTest, HoldsEveryTableWithItsColumnsAndIndexes) {
    const auto& specs = schema::FlightLogTables();
    EXPECT_EQ(specs.size(), 27u);
    for (const schema::TTableSpec& spec : specs) {
        SCOPED_TRACE(spec.Name);
        ASSERT_TRUE(db.TableExists(spec.Name));
        auto t = Open(spec.Name);
        ASSERT_EQ(t->FieldDefs().Count(), static_cast<int>(spec.Columns.size()));
        for (size_t i = 0; i < spec.Columns.size(); ++i) {
            const udb::TFieldDef& def = t->FieldDefs()[static_cast<int>(i)];
            EXPECT_EQ(def.Name, spec.Columns[i].Name) << "stored order";
            EXPECT_EQ(def.DataType, spec.Columns[i].Type) << def.Name;
            if (spec.Columns[i].Type == udb::ftString) {
                EXPECT_EQ(def.Size, spec.Columns[i].Size) << def.Name;
            }
        }
        for (const schema::TIndexSpec& index : spec.Indexes) {
            SCOPED_TRACE(index.Name);
            const udb::TIndexDef* def = t->IndexDefs().Find(index.Name);
            ASSERT_NE(def, nullptr);
            EXPECT_EQ(def->Fields, index.Fields);
            EXPECT_EQ((def->Options & udb::ixPrimary) != 0, (index.Options & udb::ixPrimary) != 0);
            EXPECT_EQ((def->Options & udb::ixDescending) != 0, (index.Options & udb::ixDescending) != 0);
            EXPECT_EQ((def->Options & udb::ixCaseInsensitive) != 0,
                      (index.Options & udb::ixCaseInsensitive) != 0);
        }
        if (spec.ReadIndex[0] != '\0') {
            EXPECT_NO_THROW(t->SetIndexName(spec.ReadIndex));
        }
    }
}

TEST_F(NewLogTest, HoldsTheDefaultRows) {
    const std::map<std::string, int> counts = {{"System", 1},
                                               {"Approach_Types", 27},
                                               {"Duty_Types", 5},
                                               {"Bucket_Content_Definitions", 2},
                                               {"Bucket_End_Types", 3},
                                               {"Bucket_Start_Types", 4},
                                               {"Filters_flights", 1},
                                               {"timeFieldHandling", 8},
                                               {"Sim_Session_Types", 8},
                                               {"HOC", 5},
                                               {"Flights", 0},
                                               {"Aircraft", 0},
                                               {"Pilots", 0},
                                               {"Bucket_Definitions", 0},
                                               {"Duty", 0},
                                               {"PersonalDetails", 1}};
    for (const auto& [table, count] : counts)
        EXPECT_EQ(Open(table.c_str())->RecordCount(), count) << table;

    auto system = Open("System");
    EXPECT_EQ(system->FieldByName("Key").AsString(), "DBVersion");
    EXPECT_EQ(system->FieldByName("ValueAsInt").AsInteger(), schema::CurrentDBVersion);

    // Approach types keep their fixed identifiers.
    auto approaches = Open("Approach_Types");
    std::map<int, std::string> byId;
    for (approaches->First(); !approaches->Eof(); approaches->Next())
        byId[approaches->FieldByName("Approach_Type_ID").AsInteger()] =
            approaches->FieldByName("Approach_Type_Name").AsString();
    EXPECT_EQ(byId.at(1), "PA");
    EXPECT_EQ(byId.at(20), "VOR");
    EXPECT_EQ(byId.at(190), "Circling");
    EXPECT_EQ(byId.size(), 27u);

    auto duty = Open("Duty_Types");
    int expectedId = 1;
    for (duty->First(); !duty->Eof(); duty->Next())
        EXPECT_EQ(duty->FieldByName("Duty_Type_ID").AsInteger(), expectedId++);

    auto content = Open("Bucket_Content_Definitions");
    EXPECT_EQ(content->FieldByName("Content_ColumnID").AsInteger(), 24);
    content->Next();
    EXPECT_EQ(content->FieldByName("Content_ColumnID").AsInteger(), 5);

    auto filters = Open("Filters_flights");
    EXPECT_EQ(filters->FieldByName("Filter_Name").AsString(), "(Show all flights)");

    auto hoc = Open("HOC");
    EXPECT_EQ(hoc->FieldByName("HOC").AsString(), "PIC");
    EXPECT_TRUE(hoc->FieldByName("LOGASPIC").AsBoolean());
    EXPECT_EQ(hoc->FieldByName("timeFactor").AsFloat(), 1.0);
    hoc->Next();
    EXPECT_TRUE(hoc->FieldByName("LOGASCOPILOT").AsBoolean());
    EXPECT_FALSE(hoc->FieldByName("LOGASPIC").AsBoolean());
}

TEST_F(NewLogTest, RefusesAnExistingFileAndLeavesNothingBehind) {
    db.Close();
    QFile original(QString::fromStdString(path));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();
    EXPECT_THROW(schema::CreateEmptyFlightLog(path), schema::ENewFileError);
    QFile again(QString::fromStdString(path));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), before);
    // Only the log itself (and perhaps its lock file) is in the folder.
    const QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names)
        EXPECT_TRUE(name == QStringLiteral("log.udb") || name == QStringLiteral("log.lck"))
            << name.toStdString();
    EXPECT_THROW(schema::CreateEmptyFlightLog(Local(dir.filePath(QStringLiteral("no/such/log.udb")))),
                 schema::ENewFileError);
}

TEST_F(NewLogTest, IsWhatAnUpgradedLogIs) {
    // The header names the file itself, not the name it was built under.
    EXPECT_EQ(db.Header().DatabaseName, u"log.udb");
    // The upgrade's PRIMARY KEY(duty_start) makes Duty's primary index unnamed.
    auto duty = Open("Duty");
    int primaries = 0;
    for (int i = 0; i < duty->IndexDefs().Count(); ++i) {
        const udb::TIndexDef& index = duty->IndexDefs()[i];
        if (index.Options & udb::ixPrimary) {
            ++primaries;
            EXPECT_EQ(index.Name, "");
            EXPECT_EQ(index.Fields, "duty_start");
        }
    }
    EXPECT_EQ(primaries, 1);
}
