/*
 * Runs SQL text against a UDB database and presents the rows of the last SELECT as a dataset.
 * TUdbQuery::Run parses the text one statement at a time and passes each statement to a
 * TUdbQueryProvider. The provider keeps tables open between statements, runs INSERT, UPDATE and
 * DELETE inside a transaction, and carries out schema statements through TTableRestructure,
 * reopening the database exclusively while they run. Parameters are resolved first from the
 * query's own values and then from the current record of a master data source, if one is linked.
 * When that master moves, the stored text of the last SELECT is run again. Each run can record a
 * result per statement and the position of the statement that failed.
 */
#include "udbQuery.h"

#include "DbField.h"
#include "udbDatabase.h"
#include "udbErrors.h"
#include "udbExprEvaluator.h"
#include "udbMaintenance.h"
#include "udbRowConstructor.h"
#include "udbSqlResultSet.h"
#include "udbSqlSelect.h"
#include "udbUdbTable.h"

#include <optional>
#include <strings.h>

namespace udb {

namespace {

// Caller name given to RaiseUdbError by the query; kContext is also the context reported by
// ExecSQL.
constexpr const char* kCaller = "TUdbQuery";
constexpr const char* kContext = "TUdbQuery.ExecSQL";

// A plain statement error without a position.
class ESqlStatementError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raises an error that carries no position; Run records the position of the current statement and
// reports the failure as an SqlError.
[[noreturn]] void StatementError(const std::string& message) {
    throw ESqlStatementError(message);
}

// Names of no table: the VALUES of an INSERT may use none.
class TNoFields : public TExprFieldResolver {
public:
    // Every lookup fails, so a column name in the VALUES list of an INSERT cannot be resolved.
    std::optional<TExprFieldInfo> FindField(std::string_view, std::string_view) const override { return {}; }
};

// The fields of an open dataset, by position.
class TDataSetFields : public TExprFieldResolver {
public:
    // Holds a reference to the dataset, so the resolver must not outlive the table it reads.
    TDataSetFields(const TDataSet& dataSet, std::string tableName, std::string alias)
        : FDataSet(dataSet), FTable(std::move(tableName)), FAlias(std::move(alias)) {}
    std::optional<TExprFieldInfo> FindField(std::string_view table, std::string_view name) const override {
        // An unqualified name is always looked up. A qualified one must match the table name or
        // the alias, ignoring case, or it is not found.
        if (!table.empty() && !SameName(std::string(table), FTable) && !SameName(std::string(table), FAlias))
            return {};
        TField* field = FDataSet.FindField(std::string(name));
        if (!field)
            return {};
        // The field index given here is the number that TDataSetRecord::FieldValue later reads
        // through Fields(fieldNo).
        return TExprFieldInfo{field->Index(), field->DataType(), field->Size()};
    }

private:
    const TDataSet& FDataSet;
    std::string FTable;
    std::string FAlias;
};

// The current record of a dataset and the query's parameters.
class TDataSetRecord : public TExprRecordAccess {
public:
    TDataSetRecord(const TDataSet* dataSet, const TSqlParamLookup& params)
        : FDataSet(dataSet), FParams(params) {}
    // Reads the field at its position in the dataset's current record, so callers must position
    // the dataset before evaluating.
    TValue FieldValue(int fieldNo) const override {
        // With no dataset, which is the VALUES case of INSERT, or with a position out of range,
        // the value is Null.
        if (!FDataSet || fieldNo < 0 || fieldNo >= FDataSet->FieldCount())
            return TValue::Null();
        TField& field = FDataSet->Fields(fieldNo);
        // Blob fields always read as Null in expressions.
        if (IsBlobFieldType(field.DataType()))
            return TValue::Null();
        return field.AsVariant();
    }
    TValue ParamValue(std::string_view name) const override { return FParams(name); }

private:
    const TDataSet* FDataSet;
    const TSqlParamLookup& FParams;
};

} // namespace

// Orders map keys without regard to case, so "Orders" and "ORDERS" share a single cached table.
bool TCaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// Carries out the statements of one ExecSQL on a database. Tables that
// consecutive row statements use stay open between them.
class TUdbQueryProvider {
public:
    // Keeps references to the database, the SQL text and the parameter lookup, so all of them must
    // outlive the provider.
    TUdbQueryProvider(TUdbDataBase& db, std::string_view source, const TSqlParamLookup& params)
        : FDb(db), FSource(source), FParams(params) {}
    ~TUdbQueryProvider() { CloseTables(); }

    int Run(const TSqlStatement& statement);
    // Destroying the tables closes them; schema changes and the end of each run depend on this.
    void CloseTables() { FTables.clear(); }
    // The rows of the last SELECT run.
    TSqlRows TakeRows() { return std::move(FRows); }

private:
    TUdbTable& Table(const std::string& name);
    // Reads the rows of the SELECT starting at that token completely.
    TSqlRows Select(const TSqlStatement& statement, size_t start);
    int Insert(const TSqlStatement& statement);
    int Update(const TSqlStatement& statement);
    int Delete(const TSqlStatement& statement);
    void Schema(const TSqlStatement& statement);
    void AlterTable(const TAlterTableStatement& s);
    void CreateIndex(const TCreateIndexStatement& s);
    void DropIndex(const TDropIndexStatement& s);
    void CreateTable(const TCreateTableStatement& s);
    void RequireTable(const std::string& name);
    // Runs a row statement in a transaction of its own unless one is active.
    int InTransaction(const std::function<int()>& body);

    TUdbDataBase& FDb;
    std::string_view FSource;
    const TSqlParamLookup& FParams;
    // Tables opened by earlier statements in the same run, keyed by the name the statement used.
    std::map<std::string, std::unique_ptr<TUdbTable>, TCaseInsensitiveLess> FTables;
    TSqlRows FRows;
};

// Returns a cached table if it is still active; otherwise it opens a fresh one.
TUdbTable& TUdbQueryProvider::Table(const std::string& name) {
    auto it = FTables.find(name);
    if (it != FTables.end() && it->second->Active())
        return *it->second;
    auto table = std::make_unique<TUdbTable>();
    table->SetDataBase(&FDb);
    table->SetTableName(name);
    // Turns the database error for a missing table into a statement error; every other open error
    // passes through unchanged.
    try {
        table->Open();
    } catch (const EUdbDatabaseError& e) {
        if (e.ErrorCode() == ec::NoSuchTable)
            StatementError(std::string(sql_msg::TableNotFound) + ": " + name);
        throw;
    }
    TUdbTable& ref = *table;
    // Replaces any inactive cached entry, and the unique_ptr destroys the old table.
    FTables[name] = std::move(table);
    return ref;
}

int TUdbQueryProvider::InTransaction(const std::function<int()>& body) {
    // Memory databases never use a transaction. If a transaction is already active, the statement
    // joins it, and the owner of that transaction commits or rolls it back.
    const bool own = !FDb.IsMemory() && !FDb.InTransaction();
    if (own)
        FDb.StartTransaction();
    try {
        int rows = body();
        if (own)
            FDb.Commit();
        return rows;
    } catch (...) {
        // Cancels any half-written record on every cached table before rolling back, so a failed
        // Post does not leave a table in insert or edit state.
        for (auto& [name, table] : FTables)
            if (table->Active() && (table->State() == dsInsert || table->State() == dsEdit))
                table->Cancel();
        // Rolls back only its own transaction, and only if the failure did not already end it.
        if (own && FDb.InTransaction())
            FDb.Rollback();
        throw;
    }
}

int TUdbQueryProvider::Run(const TSqlStatement& statement) {
    switch (statement.Kind) {
    case TSqlStatementKind::skSelect:
        // SELECT reports 0 rows affected; its rows wait in FRows until TakeRows takes them.
        FRows = Select(statement, 0);
        return 0;
    case TSqlStatementKind::skInsert:
        return Insert(statement);
    case TSqlStatementKind::skUpdate:
        return Update(statement);
    case TSqlStatementKind::skDelete:
        return Delete(statement);
    default:
        Schema(statement);
        return 0;
    }
}

// Also used by INSERT ... SELECT, in which case start is the token where the SELECT begins.
TSqlRows TUdbQueryProvider::Select(const TSqlStatement& statement, size_t start) {
    TUdbSelectParser parser(statement, FSource, start);
    const std::string name = parser.ParseTarget();
    TUdbTable& table = Table(name);
    TDataSetFields fields(table, name, parser.Alias);
    std::vector<std::string> names;
    for (int i = 0; i < table.FieldCount(); ++i)
        names.push_back(table.Fields(i).FieldName());
    // Column names are passed in field order so that the parser can expand the full column list.
    parser.ParseRest(fields, names, SqlExprOptions(FDb.SortOrder()));
    return RunSelect(parser, table, FParams, FDb.SortOrder());
}

int TUdbQueryProvider::Insert(const TSqlStatement& statement) {
    // The target and values are parsed before the table is opened, so a syntax error never opens a
    // table.
    TUdbInsertParser parser(statement, FSource);
    const std::string name = parser.ParseTarget();
    const TExprOptions options = SqlExprOptions(FDb.SortOrder());
    TNoFields noFields;
    // VALUES are parsed against TNoFields, so they may use constants and parameters but no
    // columns.
    parser.ParseRest(noFields, options);
    TUdbTable& table = Table(name);
    std::vector<TField*> fields;
    // With a column list, values go to the named fields in that order; without one, to every field
    // in table order.
    if (parser.HasColumnList) {
        for (const std::string& column : parser.Columns) {
            TField* field = table.FindField(column);
            if (!field)
                StatementError(std::string(sql_msg::FieldNotFound) + " : " + column);
            fields.push_back(field);
        }
    } else {
        for (int i = 0; i < table.FieldCount(); ++i)
            fields.push_back(&table.Fields(i));
    }
    if (fields.empty())
        StatementError(sql_msg::NoInsertColumns);
    // The source rows are fully read and type-checked before the transaction starts.
    if (parser.HasSelect) {
        // Every source row is read before the first insert, so a table can
        // be filled from itself.
        const TSqlRows source = Select(statement, parser.SelectStart);
        // For example, INSERT INTO T (A, B) SELECT X FROM U fails here: there are 2 targets but 1
        // source column.
        if (fields.size() != source.Columns.size())
            StatementError(sql_msg::InsertCountMismatch);
        // Checks are made on declared types, so a type mismatch fails before any row is written.
        for (size_t i = 0; i < fields.size(); ++i) {
            const TFieldType from = source.Columns[i].DeclaredType;
            if (!TUdbRowConstructor::CanAssign(from, fields[i]->DataType()))
                StatementError(TUdbRowConstructor::CannotConvertMessage(from, fields[i]->DataType()));
        }
        // All rows are inserted in one transaction, and a failure on any row undoes every row
        // already inserted.
        return InTransaction([&]() {
            for (const auto& row : source.Rows) {
                table.Append();
                for (size_t i = 0; i < fields.size(); ++i)
                    TUdbRowConstructor::Assign(*fields[i], row[i], options.Format);
                table.Post();
            }
            return static_cast<int>(source.Rows.size());
        });
    }
    // Each value is matched to a target field by position.
    if (fields.size() != parser.Values.size())
        StatementError(sql_msg::InsertCountMismatch);
    for (size_t i = 0; i < fields.size(); ++i) {
        TFieldType from = parser.Values[i]->Root().DataType;
        if (!TUdbRowConstructor::CanAssign(from, fields[i]->DataType()))
            StatementError(TUdbRowConstructor::CannotConvertMessage(from, fields[i]->DataType()));
    }
    // Values are evaluated once, before the transaction, against no record, so only parameters
    // have values.
    TDataSetRecord record(nullptr, FParams);
    std::vector<TValue> values;
    for (const auto& expr : parser.Values)
        values.push_back(TExprEvaluator(*expr).Evaluate(record));
    // A single-row insert always reports 1 affected row.
    return InTransaction([&]() {
        table.Append();
        for (size_t i = 0; i < fields.size(); ++i)
            TUdbRowConstructor::Assign(*fields[i], values[i], options.Format);
        table.Post();
        return 1;
    });
}

// Types are checked against the declared type of each expression before any record is touched.
int TUdbQueryProvider::Update(const TSqlStatement& statement) {
    TUdbUpdateParser parser(statement, FSource);
    const std::string name = parser.ParseTarget();
    TUdbTable& table = Table(name);
    const TExprOptions options = SqlExprOptions(FDb.SortOrder());
    // The alias is read by ParseRest; the resolver accepts the table's own name too.
    TDataSetFields fields(table, name, "");
    // ParseRest resolves the WHERE and SET expressions against the table's fields.
    parser.ParseRest(fields, options);
    std::vector<TField*> targets;
    // Targets are pushed in the same order as Assignments, so targets[i] matches Assignments[i] in
    // the loop below.
    for (const auto& [column, expr] : parser.Assignments) {
        TField* field = table.FindField(column);
        if (!field)
            StatementError(sql_msg::TableOrFieldNotFound);
        if (!TUdbRowConstructor::CanAssign(expr->Root().DataType, field->DataType()))
            StatementError(
                TUdbRowConstructor::CannotConvertMessage(expr->Root().DataType, field->DataType()));
        targets.push_back(field);
    }
    // Runs in two passes. The first collects bookmarks for every matching record; the second edits
    // them. Editing during the scan could move a record within the table's order and change which
    // records the scan reaches.
    return InTransaction([&]() {
        TDataSetRecord record(&table, FParams);
        std::vector<TBookmark> marks;
        // A missing WHERE matches every record.
        for (table.First(); !table.Eof(); table.Next())
            if (!parser.Where || TExprEvaluator(*parser.Where).Passes(record))
                marks.push_back(table.GetBookmark());
        std::vector<TValue> values(targets.size());
        // All values are evaluated against the record before Edit, so each SET expression sees the
        // record as it was before any of them was applied.
        for (const TBookmark& mark : marks) {
            table.GotoBookmark(mark);
            for (size_t i = 0; i < targets.size(); ++i)
                values[i] = TExprEvaluator(*parser.Assignments[i].second).Evaluate(record);
            table.Edit();
            for (size_t i = 0; i < targets.size(); ++i)
                TUdbRowConstructor::Assign(*targets[i], values[i], options.Format);
            table.Post();
        }
        return static_cast<int>(marks.size());
    });
}

// Uses the same two-pass pattern as Update, so deletions never disturb the scan that selects the
// records.
int TUdbQueryProvider::Delete(const TSqlStatement& statement) {
    TUdbDeleteParser parser(statement, FSource);
    const std::string name = parser.ParseTarget();
    TUdbTable& table = Table(name);
    const TExprOptions options = SqlExprOptions(FDb.SortOrder());
    TDataSetFields fields(table, name, "");
    parser.ParseRest(fields, options);
    // The number returned is the count of matching records.
    return InTransaction([&]() {
        TDataSetRecord record(&table, FParams);
        std::vector<TBookmark> marks;
        for (table.First(); !table.Eof(); table.Next())
            if (!parser.Where || TExprEvaluator(*parser.Where).Passes(record))
                marks.push_back(table.GetBookmark());
        for (const TBookmark& mark : marks) {
            table.GotoBookmark(mark);
            table.Delete();
        }
        return static_cast<int>(marks.size());
    });
}

// ---- schema statements --------------------------------------------------------------

void TUdbQueryProvider::RequireTable(const std::string& name) {
    // Checks the database catalogue, not the cache of open tables.
    if (!FDb.TableExists(name))
        StatementError(std::string(sql_msg::TableNotFound) + ": " + name);
}

// Schema statements cannot run inside an active transaction.
void TUdbQueryProvider::Schema(const TSqlStatement& statement) {
    if (FDb.InTransaction())
        RaiseUdbError(ec::TransactionIsActive, kCaller, kContext);
    // The whole statement is parsed before anything changes, so a syntax error leaves the database
    // and its exclusive mode as they were.
    TUdbSchemaManipulationParser parser(statement, FSource);
    // Parse completely before anything changes.
    std::optional<TCreateTableStatement> create;
    std::optional<TAlterTableStatement> alter;
    std::optional<TDropTableStatement> drop;
    std::optional<TCreateIndexStatement> createIndex;
    std::optional<TDropIndexStatement> dropIndex;
    // A temporary table needs no exclusive access to the file.
    bool temporary = false;
    switch (statement.Kind) {
    case TSqlStatementKind::skCreateTable:
        create = parser.ParseCreateTable();
        break;
    case TSqlStatementKind::skAlterTable:
        alter = parser.ParseAlterTable();
        temporary = alter->Temporary;
        break;
    case TSqlStatementKind::skDropTable:
        drop = parser.ParseDropTable();
        temporary = drop->Temporary;
        break;
    case TSqlStatementKind::skCreateIndex:
        createIndex = parser.ParseCreateIndex();
        temporary = createIndex->Temporary;
        break;
    default:
        dropIndex = parser.ParseDropIndex();
        temporary = dropIndex->Temporary;
        break;
    }
    // Tables this query keeps open would block the change.
    CloseTables();
    // CREATE TABLE never switches to exclusive mode.
    if (create) {
        CreateTable(*create);
        return;
    }
    // Everything else needs the file to itself for the duration.
    const bool wasConnected = FDb.Connected();
    // The switch happens only for a file database that is not already exclusive.
    const bool switchExclusive = !temporary && !FDb.IsMemory() && !FDb.Exclusive();
    if (switchExclusive) {
        FDb.Close();
        FDb.SetExclusive(true);
        FDb.Open();
    }
    // Puts back the shared mode, and reconnects only if the database was connected before.
    auto restore = [&]() {
        if (!switchExclusive)
            return;
        FDb.Close();
        FDb.SetExclusive(false);
        if (wasConnected)
            FDb.Open();
    };
    // Drop, alter, create index and drop index all run while the database is exclusive.
    try {
        if (drop) {
            RequireTable(drop->TableName);
            InTransaction([&]() {
                FDb.DeleteTable(drop->TableName);
                return 0;
            });
        } else if (alter) {
            AlterTable(*alter);
        } else if (createIndex) {
            CreateIndex(*createIndex);
        } else {
            DropIndex(*dropIndex);
        }
    } catch (...) {
        // An error raised while restoring is swallowed so that the statement's own error is the
        // one reported.
        try {
            restore();
        } catch (...) {
        }
        throw;
    }
    restore();
}

// The table is built in memory and the file is created only once every check has passed.
void TUdbQueryProvider::CreateTable(const TCreateTableStatement& s) {
    if (FDb.TableExists(s.TableName))
        StatementError(std::string(sql_msg::TableExists) + ": " + s.TableName);
    TUdbTable table;
    table.SetDataBase(&FDb);
    table.SetTableName(s.TableName);
    table.SetMemory(s.Temporary);
    for (const TSqlColumnDef& column : s.Columns) {
        // A duplicate column name, compared without regard to case, fails before anything is
        // created.
        if (table.FieldDefs().IndexOf(column.Name) >= 0)
            StatementError(std::string(sql_msg::FieldExists) + " : " + column.Name);
        table.FieldDefs().Add(column.Name, column.Type.DataType, column.Type.Size, column.Type.Required).Precision =
            column.Type.Decimals;
    }
    // Builds the primary key list with ';' between names, for example PRIMARY KEY (ID, LINE) gives
    // "ID;LINE". The key becomes an unnamed index with ixPrimary.
    if (!s.PrimaryKey.empty()) {
        std::string fields;
        for (const std::string& column : s.PrimaryKey) {
            if (table.FieldDefs().IndexOf(column) < 0)
                StatementError(std::string(sql_msg::FieldNotFound) + " : " + column);
            fields += (fields.empty() ? "" : ";") + column;
        }
        table.IndexDefs().Add("", fields, ixPrimary);
    }
    // A temporary table, or a table in a memory database, is created outside any transaction.
    if (s.Temporary || FDb.IsMemory()) {
        table.CreateTable();
        return;
    }
    InTransaction([&]() {
        table.CreateTable();
        return 0;
    });
}

// Actions are applied in order to the restructure lists, and only RestructureTable changes the
// table itself. A failing action raises an error, so nothing is changed.
void TUdbQueryProvider::AlterTable(const TAlterTableStatement& s) {
    RequireTable(s.TableName);
    TTableRestructure restructure(FDb, s.TableName);
    TRestructureFieldDefs& fields = restructure.RestructureFieldDefs();
    TRestructureIndexDefs& indexes = restructure.RestructureIndexDefs();
    // Later actions see the results of earlier ones, so a column added in this statement can be
    // renamed in the same statement.
    for (const TAlterAction& action : s.Actions) {
        switch (action.Kind) {
        case TAlterActionKind::Add:
            if (fields.Find(action.Column))
                StatementError(std::string(sql_msg::FieldExists) + " : " + action.Column);
            // An added field has no source, so the restructure treats it as a new field.
            fields.Add(action.Column, action.Type.DataType, action.Type.Size, action.Type.Required).Precision =
                action.Type.Decimals;
            break;
        case TAlterActionKind::Drop: {
            // Deleting the entry leaves its prior field unclaimed, and change detection then
            // reports that field as deleted.
            int i = fields.IndexOf(action.Column);
            if (i < 0)
                StatementError(std::string(sql_msg::FieldNotFound) + " : " + action.Column);
            fields.Delete(i);
            break;
        }
        // SourceName is kept, so the new type and size are compared with the field's old
        // definition.
        case TAlterActionKind::ChangeType: {
            TRestructureFieldDef* f = fields.Find(action.Column);
            if (!f)
                StatementError(std::string(sql_msg::FieldNotFound) + " : " + action.Column);
            f->DataType = action.Type.DataType;
            f->Size = action.Type.Size;
            f->Precision = action.Type.Decimals;
            f->Required = action.Type.Required;
            break;
        }
        // Renaming to the same name with different case is allowed; any other clash with an
        // existing field fails.
        case TAlterActionKind::Rename: {
            TRestructureFieldDef* f = fields.Find(action.Column);
            if (!f)
                StatementError(std::string(sql_msg::FieldNotFound) + " : " + action.Column);
            if (!SameName(action.Column, action.NewName) && fields.Find(action.NewName))
                StatementError(std::string(sql_msg::FieldExists) + " : " + action.NewName);
            // Index field lists are updated first, because RenameField matches entries by the
            // field's current name.
            indexes.RenameField(f->Name, action.NewName);
            f->Name = action.NewName;
            break;
        }
        }
    }
    restructure.RestructureTable();
}

// The new index is added to the table's existing indexes and applied in one restructure.
void TUdbQueryProvider::CreateIndex(const TCreateIndexStatement& s) {
    RequireTable(s.TableName);
    TTableRestructure restructure(FDb, s.TableName);
    // Fails when the statement lists no columns.
    if (s.Columns.empty())
        StatementError(sql_msg::NoIndexColumns);
    std::string fields;
    for (const std::string& column : s.Columns) {
        if (!restructure.RestructureFieldDefs().Find(column))
            StatementError(std::string(sql_msg::FieldNotFound) + " : " + column);
        fields += (fields.empty() ? "" : ";") + column;
    }
    if (restructure.RestructureIndexDefs().Find(s.IndexName))
        StatementError(sql_msg::IndexExists);
    // UNIQUE and DESC become ixUnique and ixDescending. With ixDescending, Add copies every column
    // into DescFields.
    restructure.RestructureIndexDefs().Add(s.IndexName, fields,
                                           (s.Unique ? ixUnique : 0u) | (s.Descending ? ixDescending : 0u));
    restructure.RestructureTable();
}

// The name "primary" matches the entry with ixPrimary whatever its own name, which is the only way
// to drop an unnamed primary index.
void TUdbQueryProvider::DropIndex(const TDropIndexStatement& s) {
    RequireTable(s.TableName);
    TTableRestructure restructure(FDb, s.TableName);
    TRestructureIndexDefs& indexes = restructure.RestructureIndexDefs();
    int found = -1;
    for (int i = 0; i < indexes.Count(); ++i) {
        // The first match wins, searching in list order.
        const bool primary = SameName(s.IndexName, "primary") && (indexes[i].Options & ixPrimary);
        if (primary || (!indexes[i].Name.empty() && SameName(indexes[i].Name, s.IndexName))) {
            found = i;
            break;
        }
    }
    if (found < 0)
        StatementError(sql_msg::IndexNotFound);
    // Deleting an entry moves the indexes after it, so the restructure treats those later indexes
    // as changed too.
    indexes.Delete(found);
    restructure.RestructureTable();
}

// ---- the query ----------------------------------------------------------------------

// Follows the master dataset: a move of it runs the open query again.
class TUdbQuery::TMasterLink : public TDataLink {
public:
    // Keeps a reference to the query, so the query must outlive the link; the query's destructor
    // resets the link first.
    explicit TMasterLink(TUdbQuery& query) : FQuery(query) {}

protected:
    // Activation, data changes and scrolling of the master all lead to the same possible rerun.
    void ActiveChanged() override { FQuery.MasterChanged(); }
    void DataSetChanged() override { FQuery.MasterChanged(); }
    void DataSetScrolled(int) override { FQuery.MasterChanged(); }

private:
    TUdbQuery& FQuery;
};

// The result set receives a pointer to this query.
TUdbQuery::TUdbQuery() : FResult(std::make_unique<TSqlResultSet>(this)) {}

// The master link is detached before the result set is destroyed.
TUdbQuery::~TUdbQuery() {
    FMasterLink.reset();
    FResult.reset();
}

TDataSet& TUdbQuery::Result() const {
    return *FResult;
}

bool TUdbQuery::Active() const {
    return FResult->Active();
}

// Clearing FSelectText stops MasterChanged from rerunning a closed query.
void TUdbQuery::Close() {
    FResult->Close();
    FResult->ClearRows();
    FSelectText.clear();
}

TDataSource* TUdbQuery::DataSource() const {
    return FMasterLink ? FMasterLink->DataSource() : nullptr;
}

// A null source removes the link, so parameters can no longer come from a master.
void TUdbQuery::SetDataSource(TDataSource* source) {
    // The parameters come through this query's result set's links.
    CheckNoCircularDataLink(*FResult, source);
    if (!source) {
        FMasterLink.reset();
        return;
    }
    if (!FMasterLink)
        FMasterLink = std::make_unique<TMasterLink>(*this);
    FMasterLink->SetDataSource(source);
}

// Explicit parameters take precedence. Otherwise the value comes from the master's current record
// field of the same name, so :CustNo reads the master's CustNo field. If neither exists, the value
// is Null.
TValue TUdbQuery::ParamValue(std::string_view name) const {
    auto it = FParams.find(std::string(name));
    if (it != FParams.end())
        return it->second;
    TDataSource* source = DataSource();
    TDataSet* master = source ? source->DataSet() : nullptr;
    // An inactive or empty master supplies no values.
    if (master && master->Active() && !master->IsEmpty())
        if (TField* field = master->FindField(std::string(name)))
            return field->AsVariant();
    return TValue::Null();
}

// Reruns the last SELECT after the master moves, so that its parameters pick up the new master
// record.
void TUdbQuery::MasterChanged() {
    // FRerunning blocks reentry when the rerun itself causes link notifications; without stored
    // SELECT text there is nothing to rerun.
    if (FRerunning || !Active() || FSelectText.empty() || !FDataBase)
        return;
    TDataSet* master = DataSource() ? DataSource()->DataSet() : nullptr;
    // A master in edit, insert or set-key state is ignored until it posts or cancels.
    if (master && (master->State() == dsEdit || master->State() == dsInsert || master->State() == dsSetKey))
        return; // a record being edited is no new master record yet
    FRerunning = true;
    // Takes a copy, because Run calls Close, which clears FSelectText.
    const std::string text = FSelectText;
    try {
        // record is false, so FResults and the failure position from the caller's own run are
        // kept.
        Execute(text, "TUdbQuery.Open", false);
    } catch (...) {
        FRerunning = false;
        throw;
    }
    FRerunning = false;
}

// Open accepts only text whose statements are all SELECT, and checks this by splitting the text
// before running anything.
void TUdbQuery::Open() {
    if (!FDataBase)
        RaiseUdbError(ec::NoEngineConnection, kCaller, "TUdbQuery.Open");
    Close();
    std::vector<TSqlStatement> statements;
    try {
        statements = TUdbParserEngine::Split(FSQL);
    } catch (const std::exception& e) {
        FResults.clear();
        FFailed = 0;
        FFailedLine = FFailedColumn = 1;
        RaiseUdbError(ec::SqlError, kCaller, "TUdbQuery.Open", e.what());
    }
    // The first statement that is not a SELECT fails the whole Open, and its position is recorded.
    for (size_t i = 0; i < statements.size(); ++i)
        if (statements[i].Kind != TSqlStatementKind::skSelect) {
            FResults.clear();
            FFailed = static_cast<int>(i);
            FFailedLine = statements[i].Line;
            FFailedColumn = statements[i].Column;
            RaiseUdbError(ec::SqlError, kCaller, "TUdbQuery.Open", sql_msg::NotByOpen);
        }
    // Only the rows of the last SELECT end up in the result.
    Execute(FSQL, "TUdbQuery.Open", true);
}

void TUdbQuery::ExecSQL() {
    Execute(FSQL, kContext, true);
}

// Every DisableControls is matched by an EnableControls, on success and on failure alike.
void TUdbQuery::Execute(const std::string& text, const char* context, bool record) {
    // Views of the result hear of the run once, when it is over: a rerun
    // that opens the query again is one change of data, not a close and an open.
    FResult->DisableControls();
    try {
        Run(text, context, record);
    } catch (...) {
        try {
            FResult->EnableControls();
        } catch (...) {
            // the statement's failure is the one to report
        }
        throw;
    }
    FResult->EnableControls();
}

// record controls whether FResults and the failure fields are reset and filled; reruns from
// MasterChanged leave them alone.
void TUdbQuery::Run(const std::string& text, const char* context, bool record) {
    // Any previous result is closed first, so a failed run leaves the query inactive.
    Close();
    if (record) {
        FResults.clear();
        FFailed = -1;
        FFailedLine = FFailedColumn = 0;
    }
    if (!FDataBase)
        RaiseUdbError(ec::NoEngineConnection, kCaller, context);
    std::optional<TUdbParserEngine> engine;
    try {
        engine.emplace(text);
    } catch (const std::exception& e) {
        if (record) {
            FFailed = 0;
            FFailedLine = FFailedColumn = 1;
        }
        RaiseUdbError(ec::SqlError, kCaller, context, e.what());
    }
    // Connects only for the duration of the run if the database was not already connected.
    const bool wasConnected = FDataBase->Connected();
    if (!wasConnected)
        FDataBase->Open();
    // The lookup reads FParams and the master when each expression is evaluated, not once at the
    // start.
    const TSqlParamLookup params = [this](std::string_view name) { return ParamValue(name); };
    TUdbQueryProvider provider(*FDataBase, text, params);
    // Statements are read and run one at a time; the position of the one
    // being read or run is what a failure reports.
    int index = 0;
    int line = 1, column = 1;
    // Must be called only inside a catch handler, because the bare throw rethrows the exception
    // being handled. Errors that are not passed on are wrapped as SqlError with their message.
    auto fail = [&](const std::exception& e, bool passOn) {
        if (record) {
            FFailed = index;
            FFailedLine = line;
            FFailedColumn = column;
        }
        provider.CloseTables();
        if (!wasConnected && FDataBase->Connected())
            FDataBase->Close();
        // Transaction-active and no-connection errors keep their own codes instead of becoming
        // SqlError.
        if (passOn)
            throw;
        RaiseUdbError(ec::SqlError, kCaller, context, e.what());
    };
    std::optional<TSqlRows> rows;
    std::string selectText;
    try {
        TSqlStatement s;
        // index counts the statements read so far and is the number recorded as FFailed.
        for (;; ++index) {
            try {
                // Parsing is lazy: a syntax error in a later statement appears only after the
                // earlier statements have run.
                if (!engine->Next(s))
                    break;
            } catch (const EUdbExprError& e) {
                // An expression error points at its own position, not at the start of the
                // statement.
                line = e.Line();
                column = e.Character();
                throw;
            }
            line = s.Line;
            column = s.Column;
            TSqlStatementResult result;
            result.Kind = s.Kind;
            result.Line = s.Line;
            result.Column = s.Column;
            // Returns 0 for SELECT and schema statements, and the affected row count for INSERT,
            // UPDATE and DELETE.
            result.RowsAffected = provider.Run(s);
            // A later SELECT replaces both the rows and the text of an earlier one.
            if (s.Kind == TSqlStatementKind::skSelect) {
                rows = provider.TakeRows();
                // The statement's own text, to run it again when the master moves.
                const size_t from = static_cast<size_t>(std::max(s.Tokens.front().Position - 1, 0));
                const size_t to = static_cast<size_t>(std::max(s.Tokens.back().Position - 1, 0));
                selectText =
                    text.substr(std::min(from, text.size()), to > from ? to - from : std::string::npos);
            }
            // Only statements that ran without error are recorded.
            if (record)
                FResults.push_back(result);
        }
        if (index == 0)
            throw EUdbExprError(sql_msg::StatementEmpty, 1, 1, "", TPositionStyle::psStatement);
    } catch (const EUdbDatabaseError& e) {
        fail(e, e.ErrorCode() == ec::TransactionIsActive || e.ErrorCode() == ec::NoEngineConnection);
    } catch (const std::exception& e) {
        fail(e, false);
    }
    // Releases the tables and any connection made for this run before the result is opened.
    provider.CloseTables();
    if (!wasConnected && FDataBase->Connected())
        FDataBase->Close();
    // The result opens only when at least one SELECT ran; otherwise the query stays closed after
    // Close.
    if (rows) {
        FResult->SetRows(std::move(*rows));
        FResult->Open();
        FSelectText = std::move(selectText);
    }
}

} // namespace udb
