// The engine's maintenance services, all built on copying rows block by
// block: copying a table's raw rows into another table, restructuring a
// table, rebuilding (repairing) a whole database file and copying the file.
#pragma once

#include "udbRestructureDefs.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace udb {

class TUdbDataBase;
class TUdbTable;

// Progress of a long operation in whole percent; setting cancel stops the
// loop after the current row.
using TUpdateProgressProc = std::function<void(int percentDone, bool& cancel)>;

// The name of the engine log saved beside a database.
inline constexpr const char* kEngineLogFileName = "dblog.txt";

// The path of the full copy made before a restructure or rebuild: the
// database file with its extension changed to ".udx".
std::string BackupCopyPath(const TUdbDataBase& dataBase);

// Copies the database file to a destination (see the error rules in the
// implementation). The copy is written beside the destination and renamed
// over it only when complete.
void CopyDatabase(TUdbDataBase& dataBase, const std::string& destination, bool overwrite);

// Copies every row found in the record blocks of a source table (read
// straight from its blocks, without indexes) into an open destination table.
// sourceOf maps destination field names to source field names; without it
// fields copy by equal name. Values that cannot be converted and rows that
// cannot be added are logged and counted; the count is returned. When the
// destination's database has no transaction active, the copy runs its own and
// commits every 100 blocks. The engine log is saved to the source database's
// folder at the end.
// What one row copy did: rows stored, rows that could not be added, and
// values that could not be converted (their fields were left empty).
struct TCopyRawStats {
    int64_t Stored = 0;
    int64_t RowsFailed = 0;
    int64_t ValuesFailed = 0;
};
struct TCopyRawOptions {
    const std::map<std::string, std::string>* SourceOf = nullptr;
    TCopyRawStats* Stats = nullptr; // filled when given
    TUpdateProgressProc OnUpdateProgress;
    // Automatic-increment fields of the destination take the copied values as
    // they are (a restructure keeps the old numbers).
    bool KeepAutoIncValues = true;
};
int CopyRawTableData(TUdbDataBase& sourceDb, const std::string& sourceTable, TUdbTable& destination,
                     const TCopyRawOptions& options = {});

// Storage options a restructure can change besides fields and indexes; a
// flag that is set makes the restructure rebuild the table.
struct TRestructureOptions {
    bool SetAutoIncValue = false;
    int32_t AutoIncValue = 0; // the table's new automatic-increment counter
    bool SetBlobBlockSize = false;
    int32_t BlobBlockSize = 0; // 64 ... 65536 bytes
    bool SetSortOrder = false;
    int32_t SortOrder = 0;
    bool SetBlobCompression = false;
    bool BlobCompression = false;
};

// What InternalRestructureTable works from: the validated lists (with their
// change statuses) and the options.
struct TRestructureDetails {
    const TRestructureFieldDefs* NewFieldDefs = nullptr;
    const TRestructureIndexDefs* NewIndexDefs = nullptr;
    TRestructureOptions Options;
};

// Copies the rows of the table of that name in another database file (read
// straight from its record blocks) into this database's table: into
// `destination` when given (the only dataset allowed to have the table open),
// else into the table emptied first. Needs a connected, exclusive database.
// The second file is opened read-only with the database's credentials.
// Returns the number of values and rows that could not be copied.
int RebuildTable(TUdbDataBase& dataBase, const std::string& tableName, const std::string& sourcePath,
                 TUdbTable* destination = nullptr, const TUpdateProgressProc& progress = {});

// Changes the fields and indexes of an existing table and keeps its rows.
// The lists start as the table's current definitions; the caller edits them
// and calls Restructure, which takes the cheapest path that suffices.
class TTableRestructure {
public:
    TTableRestructure(TUdbDataBase& dataBase, std::string tableName);

    TRestructureFieldDefs& RestructureFieldDefs() { return FFieldDefs; }
    TRestructureIndexDefs& RestructureIndexDefs() { return FIndexDefs; }
    const TFieldDefs& PriorFieldDefs() const { return FPriorFields; }
    const TIndexDefs& PriorIndexDefs() const { return FPriorIndexes; }

    // The number of values and rows that could not be copied (0 when the
    // rows were not copied).
    int RestructureTable(const TRestructureOptions& options = {});
    // The part after validation: writes the ".udx" copy and takes the path
    // the lists' statuses call for (8576 when a list is missing).
    int InternalRestructureTable(const TRestructureDetails& details);

    TUpdateProgressProc OnUpdateProgress;

    enum class TPath { None, DefinitionOnly, IndexRebuild, FullRebuild };
    // The path the last RestructureTable took.
    TPath LastPath() const { return FLastPath; }

    // Records the last index rebuild left out of every index because their
    // key was already taken in a unique index (they stay in the table's
    // blocks and in the ".udx" copy).
    int LeftOutOfIndexes() const { return FLeftOut; }
    // Whether the last RestructureTable was cancelled from the progress
    // event; the table is then left as it was.
    bool Cancelled() const { return FCancelled; }

private:
    void CheckTable();
    void UpdateDefinitionOnly(const TRestructureFieldDefs& fields, const TRestructureIndexDefs& indexes);
    int FullRebuild(const TRestructureFieldDefs& fields, const TRestructureIndexDefs& indexes,
                    const TRestructureOptions& options);
    void IndexRebuild(const TRestructureIndexDefs& indexes, const TRestructureOptions& options);

    TUdbDataBase& FDataBase;
    std::string FTableName;
    TFieldDefs FPriorFields;
    TIndexDefs FPriorIndexes;
    TRestructureFieldDefs FFieldDefs;
    TRestructureIndexDefs FIndexDefs;
    TPath FLastPath = TPath::None;
    int FLeftOut = 0;
    bool FCancelled = false;
    // The progress event as the row copy and the re-index see it; notes a cancel.
    TUpdateProgressProc Progress();
};

// What a rebuild did to one table.
struct TRebuildTableReport {
    std::string Table;
    // The rows the old file's index held, -1 when it could not be read.
    int64_t RowsBefore = -1;
    int64_t RowsAfter = 0;
    int64_t RowsFailed = 0;   // rows found that could not be added
    int64_t ValuesFailed = 0; // values that could not be converted
    bool CopyFailed = false;  // the copy stopped with an error; the table was emptied
    bool DefinitionLost = false; // the definition could not be read: the table was left out
    std::string Error;        // that error
};
struct TRebuildReport {
    // The tables left out, then the filled tables in copy order.
    std::vector<TRebuildTableReport> Tables;
};

// Rebuilds a disconnected database's file: a ".udx" copy is made, a new
// empty file replaces the old one, every table is created again and its rows
// copied from the copy's record blocks. Each table's automatic-increment
// counter stays at least where the old file had it, so that no number is
// given twice. The password is the database's own (needed to open the copy
// of a protected file).
TRebuildReport RebuildDatabase(TUdbDataBase& dataBase, const std::string& password = {},
                     const TUpdateProgressProc& progress = {});

// The protection a copy of a database file gets.
struct TDatabaseProtection {
    // The engine password of the new file (its SHA-1 digest goes into the
    // security header); empty: none.
    std::string Password;
    // Every table of the new file at the strong cipher level (records,
    // indexes and blobs); needs a password.
    bool EncryptTables = false;
};

// Copies a connected database into a new file at `destination` (which must
// not exist) with the given protection: every table is created again at
// the chosen cipher level, its rows copied by the row copy, its
// automatic-increment counter kept at least where it was, and the
// generators carried over. The report gives each table's rows before and
// after and what could not be copied. On any failure the new file is
// removed and the error passed on; the source is never changed.
TRebuildReport CopyDatabaseProtected(TUdbDataBase& source, const std::string& destination,
                                     const TDatabaseProtection& protection,
                                     const TUpdateProgressProc& progress = {});

} // namespace udb
