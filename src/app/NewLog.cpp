#include "NewLog.h"

#include "udbDatabase.h"
#include "udbUdbTable.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <unistd.h>

namespace skylore::schema {

namespace fs = std::filesystem;

namespace {

// Appends rows to one table of a connected database.
class TTableAppender {
public:
    TTableAppender(udb::TUdbDataBase& dataBase, const char* tableName) {
        table_.SetDataBase(&dataBase);
        table_.SetTableName(tableName);
        table_.Open();
    }
    void Begin() { table_.Append(); }
    TTableAppender& Set(const char* column, const std::string& text) {
        table_.FieldByName(column).SetAsString(text);
        return *this;
    }
    TTableAppender& Set(const char* column, const char* text) { return Set(column, std::string(text)); }
    TTableAppender& Set(const char* column, int32_t value) {
        table_.FieldByName(column).SetAsInteger(value);
        return *this;
    }
    TTableAppender& Set(const char* column, double value) {
        table_.FieldByName(column).SetAsFloat(value);
        return *this;
    }
    TTableAppender& Set(const char* column, bool value) {
        table_.FieldByName(column).SetAsBoolean(value);
        return *this;
    }
    void Post() { table_.Post(); }

private:
    udb::TUdbTable table_;
};

std::string LockFileOf(const std::string& path) {
    const fs::path p(path);
    std::string stem = p.filename().string();
    const std::string ext = p.extension().string();
    if (strcasecmp(ext.c_str(), ".udb") == 0)
        stem = p.stem().string();
    else
        std::replace(stem.begin(), stem.end(), '.', '_');
    return (p.parent_path() / (stem + ".lck")).string();
}

void RemoveQuietly(const std::string& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

} // namespace

void CreateTableFromSpec(udb::TUdbDataBase& dataBase, const TTableSpec& spec) {
    udb::TUdbTable table;
    table.SetDataBase(&dataBase);
    table.SetTableName(spec.Name);
    for (const TColumnSpec& column : spec.Columns)
        table.FieldDefs().Add(column.Name, column.Type, column.Size);
    for (const TIndexSpec& index : spec.Indexes)
        table.IndexDefs().Add(index.Name, index.Fields, index.Options);
    table.CreateTable();
}

void WriteDefaultRows(udb::TUdbDataBase& dataBase, const std::function<bool(const char* table)>& only) {
    const auto wanted = [&](const char* table) { return !only || only(table); };
    if (wanted("System")) {
        TTableAppender system(dataBase, "System");
        system.Begin();
        system.Set("Key", "DBVersion").Set("ValueAsInt", int32_t{CurrentDBVersion}).Post();
    }
    if (wanted("Approach_Types")) {
        TTableAppender t(dataBase, "Approach_Types");
        for (const auto& row : DefaultApproachTypes()) {
            t.Begin();
            t.Set("Approach_Type_ID", row.Id).Set("Approach_Type_Name", row.Name).Post();
        }
    }
    if (wanted("Duty_Types")) {
        // Appended in identifier order, so the engine hands out 1 to 5.
        TTableAppender t(dataBase, "Duty_Types");
        for (const auto& row : DefaultDutyTypes()) {
            t.Begin();
            t.Set("Duty_Type_Name", row.Name)
                .Set("Duty_Type_Description", row.Description)
                .Set("Duty_Type_Factor", row.Factor)
                .Post();
        }
    }
    if (wanted("Bucket_Content_Definitions")) {
        TTableAppender t(dataBase, "Bucket_Content_Definitions");
        for (const auto& row : DefaultBucketContents()) {
            t.Begin();
            t.Set("Content_ID", row.Id)
                .Set("Content_Description", row.Description)
                .Set("Content_DataSourceID", row.DataSourceId)
                .Set("Content_ColumnID", row.ColumnId)
                .Set("Content_Operator", row.Operator)
                .Post();
        }
    }
    if (wanted("Bucket_End_Types")) {
        TTableAppender t(dataBase, "Bucket_End_Types");
        for (const auto& row : DefaultBucketEndTypes()) {
            t.Begin();
            t.Set("Bucket_End_daytype_ID", row.Id).Set("Bucket_End_Description", row.Text).Post();
        }
    }
    if (wanted("Bucket_Start_Types")) {
        TTableAppender t(dataBase, "Bucket_Start_Types");
        for (const auto& row : DefaultBucketStartTypes()) {
            t.Begin();
            t.Set("Bucket_Start_daytype_ID", row.Id).Set("Bucket_Start_Description", row.Text).Post();
        }
    }
    if (wanted("Filters_flights")) {
        TTableAppender t(dataBase, "Filters_flights");
        t.Begin();
        t.Set("Filter_Name", kShowAllFlightsFilterName).Post();
    }
    if (wanted("timeFieldHandling")) {
        TTableAppender t(dataBase, "timeFieldHandling");
        for (const auto& row : DefaultTimeFieldHandling()) {
            t.Begin();
            t.Set("associatedField", row.AssociatedField)
                .Set("copyTimeFrom", row.CopyTimeFrom)
                .Set("applyHocCorrection", row.ApplyHocCorrection)
                .Post();
        }
    }
    if (wanted("Sim_Session_Types")) {
        TTableAppender t(dataBase, "Sim_Session_Types");
        for (const char* name : DefaultSimSessionTypes()) {
            t.Begin();
            t.Set("Session_Type", name).Post();
        }
    }
    if (wanted("PersonalDetails")) {
        TTableAppender t(dataBase, "PersonalDetails");
        t.Begin();
        t.Post();
    }
    if (wanted("HOC")) {
        TTableAppender t(dataBase, "HOC");
        for (const auto& row : DefaultHocs()) {
            t.Begin();
            t.Set("HOC", row.Name)
                .Set("LOGASPIC", row.LogAsPic)
                .Set("LOGASDUAL", row.LogAsDual)
                .Set("LOGASCOPILOT", row.LogAsCopilot)
                .Set("LOGASINSTRUCTOR", row.LogAsInstructor)
                .Set("minutesToSubtract", int32_t{0})
                .Set("timeFactor", 1.0)
                .Post();
        }
    }
    if (wanted("FlightCategories")) {
        TTableAppender t(dataBase, "FlightCategories");
        for (const char* name : DefaultFlightCategories()) {
            t.Begin();
            t.Set("FLIGHT_CATEGORY_DESCRIPTION", name).Post();
        }
    }
    if (wanted("Aircraft_Categories")) {
        TTableAppender t(dataBase, "Aircraft_Categories");
        for (const auto& row : DefaultAircraftCategories()) {
            t.Begin();
            t.Set("Aircraft_Category_Name", row.Name)
                .Set("Aircraft_Category_Description", row.Description)
                .Post();
        }
    }
}

void BuildDatabaseFile(const std::string& path, const std::function<void(udb::TUdbDataBase&)>& fill) {
    const fs::path target = fs::absolute(fs::path(path));
    std::error_code ec;
    if (fs::exists(target, ec))
        throw ENewFileError("The file " + target.string() + " exists already.");
    if (!fs::is_directory(target.parent_path(), ec))
        throw ENewFileError("The folder " + target.parent_path().string() + " does not exist.");
    // The temporary name keeps the extension, so the engine's lock file has a
    // name of its own too.
    const std::string temp = (target.parent_path() / (".~new-" + target.filename().string())).string();
    const auto cleanUp = [&] {
        RemoveQuietly(temp);
        RemoveQuietly(temp + "-journal");
        RemoveQuietly(LockFileOf(temp));
    };
    cleanUp();
    try {
        udb::TUdbDataBase dataBase;
        dataBase.SetDataBaseName(temp);
        dataBase.SetHeaderName(target.filename().string());
        dataBase.CreateDatabase();
        dataBase.Open();
        fill(dataBase);
        dataBase.Close();
    } catch (...) {
        cleanUp();
        throw;
    }
    RemoveQuietly(LockFileOf(temp));
    // link() refuses an existing name, so a file that appeared meanwhile is
    // never replaced.
    if (::link(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        cleanUp();
        throw ENewFileError("The file " + target.string() + " cannot be written: " + std::strerror(error));
    }
    RemoveQuietly(temp);
}

void CreateEmptyFlightLog(const std::string& path) {
    BuildDatabaseFile(path, [](udb::TUdbDataBase& dataBase) {
        for (const TTableSpec& spec : FlightLogTables())
            CreateTableFromSpec(dataBase, spec);
        dataBase.StartTransaction();
        try {
            WriteDefaultRows(dataBase);
            dataBase.Commit();
        } catch (...) {
            if (dataBase.InTransaction())
                dataBase.Rollback();
            throw;
        }
    });
}

} // namespace skylore::schema
