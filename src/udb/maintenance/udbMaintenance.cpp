#include "udbMaintenance.h"

#include "DbConvert.h"
#include "DbErrors.h"
#include "DbField.h"
#include "udbDatabase.h"
#include "udbDisk.h"
#include "udbErrors.h"
#include "udbInternalFields.h"
#include "udbLogger.h"
#include "udbTableCursor.h"
#include "udbTableDefMgr.h"
#include "udbUdbTable.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace udb {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDbCaller = "TUdbDataBase";
constexpr const char* kCopyContext = "TUdbDataBase.CopyDatabase";

void LogLine(const std::string& name, const std::string& message) {
    TDBLogger::Instance().AddLine(name, message);
}

std::string LogPathOf(const TUdbDataBase& db) {
    return db.Directory() + kEngineLogFileName;
}

// The value of field i of a raw record as the dataset framework sees it.
TValue NativeValue(const TTableCursor& cursor, const std::vector<uint8_t>& record, int i) {
    TFieldData data;
    if (!cursor.GetField(record, i, data))
        return TValue::Null();
    auto read = [&](auto v) {
        std::memcpy(&v, data.data(), std::min(sizeof v, data.size()));
        return v;
    };
    switch (cursor.Fields()[static_cast<size_t>(i)].DataType) {
    case ftString:
        return TValue(std::string(data.begin(), data.end()));
    case ftWideString: {
        std::u16string units(data.size() / 2, u'\0');
        std::memcpy(units.data(), data.data(), units.size() * 2);
        auto text = Utf16ToUtf8(units);
        return text ? TValue(*text) : TValue::Null();
    }
    case ftSmallint:
        return TValue(read(int16_t{}));
    case ftWord:
        return TValue(read(uint16_t{}));
    case ftInteger:
    case ftAutoInc:
        return TValue(read(int32_t{}));
    case ftBoolean:
        return TValue(read(uint8_t{}) != 0);
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime:
        return TValue(read(double{}));
    default:
        return TValue(TBytes(data.begin(), data.end()));
    }
}

std::string ValueText(const TValue& v) {
    return v.IsNull() ? std::string() : v.ToString();
}

// Copies a file to a destination through a temporary file beside it.
bool CopyFileAtomically(const std::string& source, const std::string& destination, std::string& error) {
    const std::string temp = destination + ".part" + std::to_string(::getpid());
    std::error_code ec;
    fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::rename(temp, destination, ec);
    if (ec) {
        std::error_code ignore;
        fs::remove(temp, ignore);
        error = ec.message();
        return false;
    }
    return true;
}

} // namespace

std::string BackupCopyPath(const TUdbDataBase& dataBase) {
    fs::path path = dataBase.FilePath();
    path.replace_extension(".udx");
    return path.string();
}

void CopyDatabase(TUdbDataBase& db, const std::string& destination, bool overwrite) {
    const std::string source = db.FilePath();
    std::error_code ec;
    if (destination == source)
        RaiseUdbError(ec::FileCopyFailed, kDbCaller, kCopyContext, source);
    if (!fs::exists(source, ec))
        RaiseUdbError(ec::FileNotFound, kDbCaller, kCopyContext, source);
    if (fs::exists(destination, ec) && !overwrite)
        RaiseUdbError(1, kDbCaller, kCopyContext, destination);
    if (db.Connected() && db.Exclusive() && db.DiskMgr()) {
        db.DiskMgr()->CopyFile(destination);
    } else {
        std::string error;
        if (!CopyFileAtomically(source, destination, error))
            RaiseUdbError(ec::FileCopyFailed, kDbCaller, kCopyContext,
                          source + "." + (error.empty() ? "The error type could not be determined" : error));
    }
    if (!fs::exists(destination, ec))
        RaiseUdbError(ec::FileCopyFailed, kDbCaller, kCopyContext, source);
}

// ---- row copy -----------------------------------------------------------------------

int CopyRawTableData(TUdbDataBase& sourceDb, const std::string& sourceTable, TUdbTable& dest,
                     const TCopyRawOptions& options) {
    if (!dest.Active())
        throw std::logic_error("Dest table not assigned in CopyRawTableData");
    const std::string name = sourceTable;
    LogLine(name, "Copying record data - Starting");
    TUdbDataBase& destDb = *dest.DataBase();
    const bool ownTransaction = !destDb.IsMemory() && !destDb.InTransaction();
    if (ownTransaction)
        destDb.StartTransaction();

    TTableCursor source(sourceDb);
    int errors = 0;
    int stored = 0;
    int lastPercent = 0;
    auto finish = [&]() {
        if (ownTransaction && destDb.InTransaction())
            destDb.Commit();
        if (options.OnUpdateProgress) {
            bool cancel = false;
            options.OnUpdateProgress(100, cancel);
        }
        LogLine(name, "Copying record data - Done");
        TDBLogger::Instance().Save(LogPathOf(sourceDb));
    };
    try {
        source.Open(sourceTable);
        std::vector<uint32_t> blocks = source.RecordAddresses();
        LogLine(name, FormatMessage("Found %d records (including unallocated and deleted records)",
                                    static_cast<int>(blocks.size())));
        LogLine(name, "Importing data - field mapping...");
        // Destination field -> source field position (-1: none).
        struct TMap {
            TField* Dest;
            int Source;
        };
        std::vector<TMap> map;
        for (int f = 0; f < dest.FieldCount(); ++f) {
            TField& field = dest.Fields(f);
            std::string from = field.FieldName();
            if (options.SourceOf) {
                auto it = options.SourceOf->find(field.FieldName());
                from = it == options.SourceOf->end() ? std::string() : it->second;
            }
            int src = -1;
            for (size_t s = 0; s < source.Fields().size() && !from.empty(); ++s)
                if (!source.Fields()[s].Hidden && SameName(source.Fields()[s].Name, from))
                    src = static_cast<int>(s);
            LogLine(name, field.FieldName() + " -> " +
                              (src >= 0 ? source.Fields()[static_cast<size_t>(src)].Name : ""));
            map.push_back({&field, src});
        }
        std::vector<uint8_t> record;
        const size_t count = blocks.size();
        for (size_t i = 0; i < count; ++i) {
            if (ownTransaction && i > 0 && i % 100 == 0) {
                destDb.Commit();
                destDb.StartTransaction();
            }
            if (options.OnUpdateProgress && count > 0) {
                int percent = static_cast<int>(i * 100 / count);
                if (percent != lastPercent) {
                    lastPercent = percent;
                    bool cancel = false;
                    options.OnUpdateProgress(percent, cancel);
                    if (cancel)
                        break;
                }
            }
            // A block that is free, deleted or not a sound record of the
            // table is passed over.
            if (!source.TryRead(blocks[i], record))
                continue;
            dest.Append();
            for (const TMap& m : map) {
                if (m.Source < 0)
                    continue;
                const TCursorField& sf = source.Fields()[static_cast<size_t>(m.Source)];
                const bool srcBlob = IsBlobFieldType(sf.DataType);
                const bool dstBlob = IsBlobFieldType(m.Dest->DataType());
                if (srcBlob != dstBlob)
                    continue;
                if (m.Dest->DataType() == ftAutoInc && !options.KeepAutoIncValues)
                    continue;
                TValue value;
                try {
                    if (srcBlob) {
                        std::vector<uint8_t> blob = source.ReadBlob(record, m.Source);
                        if (!blob.empty())
                            m.Dest->SetAsBytes(blob);
                        continue;
                    }
                    value = NativeValue(source, record, m.Source);
                    m.Dest->SetAsVariant(value);
                } catch (const std::exception& e) {
                    ++errors;
                    if (options.Stats)
                        ++options.Stats->ValuesFailed;
                    try {
                        m.Dest->Clear();
                    } catch (...) {
                    }
                    LogLine(name,
                            FormatMessage("Record %d: Error converting %s (%s) to %s (%s)). Message: %s",
                                          static_cast<int>(i), sf.Name.c_str(), ValueText(value).c_str(),
                                          m.Dest->FieldName().c_str(),
                                          FieldTypeName(m.Dest->DataType()).c_str(), e.what()));
                }
            }
            try {
                dest.Post();
                ++stored;
            } catch (const std::exception& e) {
                ++errors;
                if (options.Stats)
                    ++options.Stats->RowsFailed;
                dest.Cancel();
                LogLine(name,
                        FormatMessage("Record %d: Data post exception - %s", static_cast<int>(i), e.what()));
            }
        }
        LogLine(name, "Records Copied " + std::to_string(stored));
        if (options.Stats)
            options.Stats->Stored = stored;
    } catch (...) {
        if (options.Stats)
            options.Stats->Stored = stored;
        if (dest.State() == dsInsert)
            dest.Cancel();
        source.Close();
        finish();
        throw;
    }
    source.Close();
    finish();
    return errors;
}

// ---- restructure --------------------------------------------------------------------

TTableRestructure::TTableRestructure(TUdbDataBase& dataBase, std::string tableName)
    : FDataBase(dataBase), FTableName(std::move(tableName)) {
    // Memory tables cannot be restructured (RestructureTable says so); their lists stay empty.
    if (FDataBase.GetTableDef(FTableName).Memory)
        return;
    TUdbTable table;
    table.SetDataBase(&FDataBase);
    table.SetTableName(FTableName);
    table.Open();
    FTableName = table.TableName();
    for (const TFieldDef& f : table.FieldDefs())
        FPriorFields.Add(f.Name, f.DataType, f.Size, f.Required).Precision = f.Precision;
    for (const TIndexDef& i : table.IndexDefs()) {
        TIndexDef& added = FPriorIndexes.Add(i.Name, i.Fields, i.Options);
        added.CaseInsFields = i.CaseInsFields;
        added.DescFields = i.DescFields;
    }
    table.Close();
    FFieldDefs.Assign(FPriorFields);
    FIndexDefs.Assign(FPriorIndexes);
}

void TTableRestructure::CheckTable() {
    constexpr const char* kContext = "TUdbTable.RestructureTable";
    if (FDataBase.IsMemory())
        RaiseUdbError(ec::WrongTableType, "TUdbTable", kContext);
    if (FDataBase.InTransaction())
        RaiseUdbError(ec::TransactionIsActive, "TUdbTable", kContext);
    TTableDef def = FDataBase.GetTableDef(FTableName);
    if (def.Memory)
        RaiseUdbError(ec::WrongTableType, "TUdbTable", kContext);
    if (FDataBase.TableInUse(FTableName))
        RaiseUdbError(ec::TableIsOpen, "TUdbTable", kContext, FTableName);
}

int TTableRestructure::RestructureTable(const TRestructureOptions& options) {
    constexpr const char* kContext = "TUdbTable.RestructureTable";
    CheckTable();
    if (options.SetBlobCompression && options.BlobCompression && FDataBase.VersionNumbers().DiskFormat < 3)
        RaiseUdbError(ec::WrongTableType, "TUdbTable", kContext,
                      "This database version does not support this operation ");
    TRestructureFieldDefs fields = FFieldDefs;
    TRestructureIndexDefs indexes = FIndexDefs;
    fields.DetectChanges(FPriorFields);
    indexes.ValidateNewIndexDefs(fields);
    indexes.DetectChanges(FPriorIndexes, fields);
    if (options.SetBlobBlockSize && (options.BlobBlockSize < 64 || options.BlobBlockSize > 65536))
        RaiseUdbError(ec::InvalidBlobLength, "TUdbTable", kContext,
                      FormatMessage("%s is not a valid value (min. length %d, max. length %d)",
                                    std::to_string(options.BlobBlockSize).c_str(), 64, 65536) +
                          " bytes");
    if (options.SetAutoIncValue || options.SetBlobBlockSize || options.SetSortOrder || options.SetBlobCompression)
        fields.SetChangeStatus(std::max(fields.ChangeStatus(), csDataRequirements));
    // A field that only moved changes the order of the record's fields: the
    // rows are copied into the new order rather than the stored definition
    // patched.
    for (int pos = 0; pos < fields.Count(); ++pos) {
        const TRestructureFieldDef& f = fields[pos];
        if (f.ChangeStatus == csDefinitionOnly && FPriorFields.IndexOf(f.SourceName) != pos) {
            fields.SetChangeStatus(std::max(fields.ChangeStatus(), csDataRequirements));
            break;
        }
    }

    TRestructureDetails details;
    details.NewFieldDefs = &fields;
    details.NewIndexDefs = &indexes;
    details.Options = options;
    return InternalRestructureTable(details);
}

int TTableRestructure::InternalRestructureTable(const TRestructureDetails& details) {
    constexpr const char* kContext = "TUdbDataSet.InternalRestructureTable";
    FDataBase.CheckConnected(kContext);
    FDataBase.CheckExclusive();
    if (!details.NewFieldDefs || !details.NewIndexDefs)
        RaiseUdbError(ec::NotInitialized, "TUdbDataSet", kContext,
                      FormatMessage("%s has not been set or is out of range",
                                    details.NewFieldDefs ? "RestructureDetails.NewIndexDefs"
                                                         : "RestructureDetails.NewFieldDefs"));
    const TRestructureFieldDefs& fields = *details.NewFieldDefs;
    const TRestructureIndexDefs& indexes = *details.NewIndexDefs;
    const TRestructureOptions& options = details.Options;
    CopyDatabase(FDataBase, BackupCopyPath(FDataBase), true);
    FLeftOut = 0;
    FCancelled = false;
    const TChangeStatus fs = fields.ChangeStatus();
    const TChangeStatus is = indexes.ChangeStatus();
    if (fs >= csNewItem) {
        FLastPath = TPath::FullRebuild;
        return FullRebuild(fields, indexes, options);
    }
    if (is >= csNewItem) {
        FLastPath = TPath::IndexRebuild;
        IndexRebuild(indexes, options);
        return 0;
    }
    if (fs == csDefinitionOnly || is == csDefinitionOnly) {
        FLastPath = TPath::DefinitionOnly;
        UpdateDefinitionOnly(fields, indexes);
        return 0;
    }
    FLastPath = TPath::None;
    return 0;
}

void TTableRestructure::UpdateDefinitionOnly(const TRestructureFieldDefs& fields,
                                             const TRestructureIndexDefs& indexes) {
    TTableDef def = FDataBase.GetTableDef(FTableName);
    for (const TRestructureFieldDef& f : fields) {
        if (f.ChangeStatus != csDefinitionOnly)
            continue;
        for (int i = 0; i < def.InternalFields.Count(); ++i) {
            TInternalFieldItem& item = def.InternalFields.Item(i);
            if (!SameName(item.FieldName, f.SourceName))
                continue;
            if (item.FieldName != f.Name) {
                for (auto& index : def.InternalIndexDefs)
                    for (std::string* list : {&index.Fields, &index.CaseInsFields, &index.DescFields}) {
                        std::vector<std::string> names = SplitFieldNames(*list);
                        std::string joined;
                        for (auto& n : names) {
                            if (SameName(n, item.FieldName))
                                n = f.Name;
                            joined += (joined.empty() ? "" : ";") + n;
                        }
                        *list = joined;
                    }
                for (auto& key : def.KeyFields)
                    if (SameName(key.FieldName, item.FieldName))
                        key.FieldName = f.Name;
                item.FieldName = f.Name;
            }
            item.Required = f.Required;
        }
    }
    if (indexes.ChangeStatus() == csDefinitionOnly) {
        for (const TRestructureIndexDef& ix : indexes) {
            if (ix.ChangeStatus != csDefinitionOnly || !ix.SourceIndexDef)
                continue;
            for (auto& stored : def.InternalIndexDefs)
                if (SameName(stored.IndexName, ix.SourceIndexDef->Name) && stored.IndexName != ix.Name) {
                    for (auto& key : def.KeyFields)
                        if (key.IndexName == stored.IndexName)
                            key.IndexName = ix.Name;
                    stored.IndexName = ix.Name;
                }
        }
    }
    FDataBase.StartTransaction();
    try {
        FDataBase.UpdateTableDef(FTableName, def);
        FDataBase.Commit();
    } catch (...) {
        if (FDataBase.InTransaction())
            FDataBase.Rollback();
        throw;
    }
}

namespace {

// The stored index definitions a restructure's index list asks for. An entry
// that derives from an existing index keeps that index's storage settings.
TInternalIndexDefs BuildIndexDefs(const TRestructureIndexDefs& indexes, const TTableDef& old) {
    TInternalIndexDefs result;
    for (const TRestructureIndexDef& index : indexes) {
        TInternalIndexDef item;
        if (index.SourceIndexDef)
            for (const TInternalIndexDef& stored : old.InternalIndexDefs)
                if (SameName(stored.IndexName, index.SourceIndexDef->Name))
                    item.IndexPageSize = stored.IndexPageSize;
        // An option that covers every column is stored as the option, not as a column list.
        const bool allDesc = index.DescFields.empty() || SameName(index.DescFields, index.Fields);
        const bool allCaseIns = index.CaseInsFields.empty() || SameName(index.CaseInsFields, index.Fields);
        item.IndexName = index.Name;
        item.Fields = index.Fields;
        item.Primary = (index.Options & ixPrimary) != 0;
        item.Unique = (index.Options & (ixUnique | ixPrimary)) != 0;
        item.Descending = (index.Options & ixDescending) != 0 && allDesc;
        item.DescFields = item.Descending ? std::string() : index.DescFields;
        item.CaseInsensitive = (index.Options & ixCaseInsensitive) != 0 && allCaseIns;
        item.CaseInsFields = item.CaseInsensitive ? std::string() : index.CaseInsFields;
        result.push_back(item);
    }
    return result;
}

int RebuildTableFrom(TUdbDataBase& db, const std::string& tableName, const std::string& sourcePath,
                     TUdbTable* destination, const TUpdateProgressProc& progress,
                     const std::map<std::string, std::string>* sourceOf) {
    constexpr const char* kContext = "TUdbDataBase.RebuildTable";
    db.CheckConnected(kContext);
    db.CheckExclusive();
    // Without a destination no dataset may have the table open; with one,
    // only that one.
    if (db.TableInUse(tableName, destination))
        RaiseUdbError(ec::TableIsOpen, kDbCaller, kContext,
                      FormatMessage("The table %s is in use", tableName.c_str()));
    TUdbDataBase source;
    source.SetDataBaseName(sourcePath);
    source.SetExclusive(true);
    source.SetReadOnly(true);
    db.ShareCredentials(source);
    source.Open();
    TUdbTable own;
    TUdbTable* target = destination;
    if (!target) {
        own.SetDataBase(&db);
        own.SetTableName(tableName);
        own.Open();
        own.EmptyTable();
        target = &own;
    }
    TCopyRawOptions copy;
    copy.SourceOf = sourceOf;
    copy.OnUpdateProgress = progress;
    copy.KeepAutoIncValues = true;
    const int errors = CopyRawTableData(source, tableName, *target, copy);
    own.Close();
    return errors;
}

// A definition for creating the table again in a new file: the stored
// fields and indexes without the engine's hidden ones, and the storage
// settings of the old one.
TTableDef FreshTableDef(const TTableDef& def) {
    TTableDef fresh;
    fresh.TableName = def.TableName;
    fresh.Version = kUdbVersionText;
    fresh.CreatedBy = def.CreatedBy;
    fresh.CreationDate = def.CreationDate;
    fresh.Memory = def.Memory;
    fresh.EncryptionLevel = def.EncryptionLevel;
    fresh.Encrypted = def.Encrypted;
    fresh.DefaultBlobSize = def.DefaultBlobSize;
    fresh.BlobCompression = def.BlobCompression;
    fresh.SortOrder = def.SortOrder;
    for (int i = 0; i < def.InternalFields.Count(); ++i) {
        const TInternalFieldItem& f = def.InternalFields.Item(i);
        if (f.Hidden)
            continue;
        uint32_t declared = 0;
        if (f.DataType == ftString)
            declared = f.FieldSize > 0 ? f.FieldSize - 1 : 0;
        else if (f.DataType == ftWideString)
            declared = f.FieldSize >= 2 ? (f.FieldSize - 2) / 2 : 0;
        else if (f.DataType == ftBytes)
            declared = f.FieldSize;
        TInternalFieldItem& added =
            fresh.InternalFields.AddField(f.FieldName, f.DataType, declared, f.Required);
        added.FieldGeneratorID = f.FieldGeneratorID;
        added.NumDecimalPlaces = f.NumDecimalPlaces;
    }
    for (const TInternalIndexDef& index : def.InternalIndexDefs) {
        if (index.Hidden)
            continue;
        TInternalIndexDef item;
        item.IndexName = index.IndexName;
        item.Fields = index.Fields;
        item.CaseInsFields = index.CaseInsFields;
        item.DescFields = index.DescFields;
        item.CaseInsensitive = index.CaseInsensitive;
        item.Descending = index.Descending;
        item.Unique = index.Unique;
        item.Primary = index.Primary;
        fresh.InternalIndexDefs.push_back(item);
    }
    return fresh;
}

} // namespace

int RebuildTable(TUdbDataBase& db, const std::string& tableName, const std::string& sourcePath,
                 TUdbTable* destination, const TUpdateProgressProc& progress) {
    return RebuildTableFrom(db, tableName, sourcePath, destination, progress, nullptr);
}

int TTableRestructure::FullRebuild(const TRestructureFieldDefs& fields, const TRestructureIndexDefs& indexes,
                                   const TRestructureOptions& options) {
    const TTableDef old = FDataBase.GetTableDef(FTableName);
    TTableDef def;
    def.TableName = FTableName;
    def.AltName = old.AltName;
    def.EncryptionLevel = old.EncryptionLevel;
    def.Encrypted = old.Encrypted;
    def.Password = old.Password;
    def.SecurityLevel = old.SecurityLevel;
    def.DefaultBlobSize =
        options.SetBlobBlockSize ? static_cast<uint32_t>(options.BlobBlockSize) : old.DefaultBlobSize;
    def.BlobCompression = options.SetBlobCompression ? options.BlobCompression : old.BlobCompression;
    def.SortOrder = options.SetSortOrder ? options.SortOrder : old.SortOrder;
    std::map<std::string, std::string> sourceOf;
    for (const TRestructureFieldDef& f : fields) {
        TInternalFieldItem& item = def.InternalFields.AddField(
            f.Name, f.DataType, static_cast<uint32_t>(std::max(f.Size, 0)), f.Required);
        item.NumDecimalPlaces = f.Precision;
        // A field keeps the generator id of the field it came from.
        if (const TInternalFieldItem* prior =
                old.InternalFields.Find(f.SourceName.empty() ? f.Name : f.SourceName))
            item.FieldGeneratorID = prior->FieldGeneratorID;
        if (!f.SourceName.empty())
            sourceOf[f.Name] = f.SourceName;
    }
    def.InternalIndexDefs = BuildIndexDefs(indexes, old);

    // The table's storage is emptied and the rows come back from the ".udx"
    // copy, all in one transaction: a failure anywhere (a row that cannot be
    // stored is only counted) leaves the table as it was.
    TStorageReset reset;
    reset.Kind = TStorageReset::AllStorage;
    reset.SetAutoIncValue = options.SetAutoIncValue;
    reset.AutoIncValue = options.AutoIncValue;
    int errors = 0;
    FDataBase.StartTransaction();
    try {
        FDataBase.RestructureTableDef(FTableName, def, reset);
        TUdbTable target;
        target.SetDataBase(&FDataBase);
        target.SetTableName(FTableName);
        target.Open();
        errors = RebuildTableFrom(FDataBase, FTableName, BackupCopyPath(FDataBase), &target, Progress(), &sourceOf);
        target.Close();
        // A cancelled copy would leave only some of the rows: the table stays as it was.
        if (FCancelled) {
            FDataBase.Rollback();
            FLastPath = TPath::None;
            return 0;
        }
        FDataBase.Commit();
    } catch (...) {
        if (FDataBase.InTransaction())
            FDataBase.Rollback();
        throw;
    }
    return errors;
}

TUpdateProgressProc TTableRestructure::Progress() {
    if (!OnUpdateProgress)
        return {};
    return [this](int percent, bool& cancel) {
        OnUpdateProgress(percent, cancel);
        if (cancel)
            FCancelled = true;
    };
}

void TTableRestructure::IndexRebuild(const TRestructureIndexDefs& indexes, const TRestructureOptions& options) {
    // The stored field layout stays; only the indexes are new, and their
    // keys are built again from the rows in place.
    TTableDef def = FDataBase.GetTableDef(FTableName);
    def.InternalIndexDefs = BuildIndexDefs(indexes, def);
    TStorageReset reset;
    reset.Kind = TStorageReset::IndexesOnly;
    reset.SetAutoIncValue = options.SetAutoIncValue;
    reset.AutoIncValue = options.AutoIncValue;
    FDataBase.StartTransaction();
    try {
        FDataBase.RestructureTableDef(FTableName, def, reset);
        TTableCursor cursor(FDataBase);
        cursor.Open(FTableName);
        const TUpdateProgressProc progress = Progress();
        FLeftOut = cursor.ReIndex([&](int percent) {
            bool cancel = false;
            if (progress)
                progress(percent, cancel);
            return !cancel;
        });
        cursor.Close();
        // Records not yet indexed would be out of reach: the table stays as it was.
        if (FCancelled) {
            FDataBase.Rollback();
            FLastPath = TPath::None;
            FLeftOut = 0;
            return;
        }
        if (FLeftOut > 0)
            LogLine(FTableName, FormatMessage("%d records left out of the indexes (their key is already taken)",
                                              FLeftOut));
        FDataBase.Commit();
    } catch (...) {
        if (FDataBase.InTransaction())
            FDataBase.Rollback();
        throw;
    }
    if (OnUpdateProgress) {
        bool cancel = false;
        OnUpdateProgress(100, cancel);
    }
}

// ---- rebuild ------------------------------------------------------------------------

TRebuildReport RebuildDatabase(TUdbDataBase& db, const std::string& password, const TUpdateProgressProc& progress) {
    db.CheckNotConnected("TUdbDataBase.RebuildDatabase");
    TRebuildReport report;
    if (db.Directory().empty())
        return report;
    TDBLogger& log = TDBLogger::Instance();
    const std::string dbName = db.DataBaseName();
    LogLine(dbName, "Rebuild database start");
    const std::string copyPath = BackupCopyPath(db);
    CopyDatabase(db, copyPath, true);
    LogLine(dbName, "Backup database created -" + copyPath);
    const int maxLines = log.MaxLines();
    log.SetMaxLines(0);
    const bool wasExclusive = db.Exclusive();
    db.SetExclusive(true);
    TUdbDataBase source;
    auto cleanUp = [&]() {
        try {
            source.Close();
        } catch (...) {
        }
        try {
            db.Close();
        } catch (...) {
        }
        db.SetExclusive(wasExclusive);
        LogLine(dbName, "Rebuild database complete");
        log.Save(LogPathOf(db));
        log.SetMaxLines(maxLines);
    };
    try {
        // The old file must at least connect before it is replaced. A
        // password typed at its login is kept by the database object, so the
        // new file is protected by it as the old one was.
        if (!password.empty() && !db.HasPassword())
            db.SetPassword(password);
        // The damaged file and its copy are read for what they still hold.
        const bool wasSalvaging = db.Salvaging();
        db.SetSalvaging(true);
        try {
            db.Open();
        } catch (...) {
            db.SetSalvaging(wasSalvaging);
            throw;
        }
        db.Close();
        db.SetSalvaging(wasSalvaging);
        db.CreateDatabase();
        db.Open();

        source.SetDataBaseName(copyPath);
        source.SetExclusive(true);
        source.SetReadOnly(true);
        source.SetSalvaging(true);
        // The old file's password (given, or typed at its login above) opens the copy.
        db.ShareCredentials(source);
        if (!password.empty())
            source.SetPassword(password);
        LogLine(dbName, "Opening Backup dir " + source.Directory());
        LogLine(dbName, "Opening Backup file " + source.DataBaseName());
        LogLine(dbName, "Opening Source database");
        try {
            source.Open();
        } catch (...) {
            LogLine(dbName, "Could not open source database");
            throw;
        }
        const std::vector<std::string> tables = source.TableNames(false);
        LogLine(dbName, "Creating tables...");
        std::vector<std::string> filled;
        for (const std::string& name : tables) {
            // A table whose definition cannot be read any more is left out
            // (and reported); the others are rebuilt.
            TTableDef def;
            try {
                def = source.GetTableDef(name);
            } catch (const std::exception& e) {
                LogLine(dbName, "Could not read the definition of table " + name + ": " + e.what());
                TRebuildTableReport& lost = report.Tables.emplace_back();
                lost.Table = name;
                lost.DefinitionLost = true;
                lost.CopyFailed = true;
                lost.Error = e.what();
                continue;
            }
            TTableDef fresh = FreshTableDef(def);
            LogLine(dbName, "Creating table " + name);
            db.CreateTable(fresh);
            if (!def.Memory)
                filled.push_back(name);
        }
        for (const std::string& name : filled) {
            TRebuildTableReport& entry = report.Tables.emplace_back();
            entry.Table = name;
            // What the old file says about the table, where it can be read:
            // its row count and its automatic-increment counter.
            int32_t lastAutoInc = 0;
            try {
                TTableCursor old(source);
                old.Open(name);
                lastAutoInc = old.NextAutoIncValue() - 1;
                try {
                    entry.RowsBefore = old.Count();
                } catch (const std::exception&) {
                }
                old.Close();
            } catch (const std::exception&) {
            }
            TUdbTable target;
            target.SetDataBase(&db);
            target.SetTableName(name);
            try {
                target.Open();
            } catch (const std::exception& e) {
                LogLine(dbName, std::string("Now closing tables causing exception of ") + e.what());
                throw;
            }
            LogLine(dbName, "Copying data from source table " + name);
            try {
                TCopyRawOptions copy;
                copy.OnUpdateProgress = progress;
                TCopyRawStats stats;
                copy.Stats = &stats;
                try {
                    CopyRawTableData(source, name, target, copy);
                } catch (...) {
                    entry.RowsFailed = stats.RowsFailed;
                    entry.ValuesFailed = stats.ValuesFailed;
                    throw;
                }
                entry.RowsFailed = stats.RowsFailed;
                entry.ValuesFailed = stats.ValuesFailed;
            } catch (const std::exception& e) {
                entry.CopyFailed = true;
                entry.Error = e.what();
                LogLine(dbName, "Exception while copying data from source table " + name);
                LogLine(dbName, std::string("Exception was ") + e.what());
                LogLine(dbName, "Attempting to empty this table");
                try {
                    if (db.InTransaction())
                        db.Rollback();
                    target.EmptyTable();
                } catch (const std::exception& e2) {
                    LogLine(dbName, std::string("Exception attempting to empty this table ") + e2.what());
                }
            }
            try {
                if (lastAutoInc > 0)
                    target.KeepAutoIncAtLeast(lastAutoInc);
            } catch (const std::exception& e) {
                LogLine(dbName, std::string("Exception while keeping the automatic-increment counter: ") + e.what());
            }
            try {
                entry.RowsAfter = static_cast<int64_t>(target.RecordCount());
            } catch (const std::exception&) {
            }
            target.Close();
        }
        // The engine's internal tables of the new file were made for the
        // tables created above; what they cannot know is where the copy's
        // generators had got to, so those are carried over.
        LogLine(dbName, "Copying generators");
        try {
            for (const TUdbDataBase::TGeneratorState& state : source.Generators())
                db.RestoreGenerator(state);
        } catch (const std::exception& e) {
            LogLine(dbName, std::string("Exception while copying generators: ") + e.what());
        }
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();
    return report;
}

// ---- copy with other protection ---------------------------------------------------

TRebuildReport CopyDatabaseProtected(TUdbDataBase& source, const std::string& destination,
                                     const TDatabaseProtection& protection, const TUpdateProgressProc& progress) {
    constexpr const char* kContext = "TUdbDataBase.CopyDatabaseProtected";
    source.CheckConnected(kContext);
    if (source.IsMemory())
        RaiseUdbError(ec::FileCopyFailed, kDbCaller, kContext, source.DataBaseName());
    // The strong cipher without a password would use the engine's built-in
    // key: no protection at all.
    if (protection.EncryptTables && protection.Password.empty())
        throw std::invalid_argument("Encrypting the tables needs a database password");
    std::error_code error;
    if (destination == source.FilePath())
        RaiseUdbError(ec::FileCopyFailed, kDbCaller, kContext, destination);
    if (fs::exists(destination, error))
        RaiseUdbError(1, kDbCaller, kContext, destination);

    TRebuildReport report;
    TUdbDataBase target;
    source.ShareCredentials(target);
    target.BeforeLogin = nullptr;
    target.SetPassword(protection.Password);
    target.SetDataBaseName(destination);
    target.SetHeaderName(skylore::Utf16ToUtf8Lossy(std::u16string_view(source.Header().DatabaseName)));
    target.SetDefaultSortOrder(source.DefaultSortOrder());
    target.SetExclusive(true);
    auto removeTarget = [&] {
        try {
            target.Close();
        } catch (...) {
        }
        target.ForgetPassword();
        fs::remove(destination, error);
    };
    try {
        target.CreateDatabase();
        target.Open();
        const TEncryptionLevel level =
            protection.EncryptTables ? TEncryptionLevel::encStrong : TEncryptionLevel::encNone;
        std::vector<std::string> filled;
        for (const std::string& name : source.TableNames(false)) {
            TTableDef fresh = FreshTableDef(source.GetTableDef(name));
            fresh.EncryptionLevel = level;
            fresh.Encrypted = level != TEncryptionLevel::encNone;
            target.CreateTable(fresh);
            if (!fresh.Memory)
                filled.push_back(name);
        }
        for (const std::string& name : filled) {
            TRebuildTableReport& entry = report.Tables.emplace_back();
            entry.Table = name;
            int32_t lastAutoInc = 0;
            {
                TTableCursor old(source);
                old.Open(name);
                lastAutoInc = old.NextAutoIncValue() - 1;
                entry.RowsBefore = old.Count();
                old.Close();
            }
            TUdbTable table;
            table.SetDataBase(&target);
            table.SetTableName(name);
            table.Open();
            TCopyRawOptions copy;
            copy.OnUpdateProgress = progress;
            TCopyRawStats stats;
            copy.Stats = &stats;
            CopyRawTableData(source, name, table, copy);
            entry.RowsFailed = stats.RowsFailed;
            entry.ValuesFailed = stats.ValuesFailed;
            if (lastAutoInc > 0)
                table.KeepAutoIncAtLeast(lastAutoInc);
            entry.RowsAfter = static_cast<int64_t>(table.RecordCount());
            table.Close();
        }
        for (const TUdbDataBase::TGeneratorState& state : source.Generators())
            target.RestoreGenerator(state);
        target.Close();
        target.ForgetPassword();
    } catch (...) {
        removeTarget();
        throw;
    }
    return report;
}

} // namespace udb
