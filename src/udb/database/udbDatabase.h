// TUdbDataBase: one database as the application uses it. It names the file,
// connects and disconnects, creates new databases, keeps the catalogue of
// table definitions inside the file, creates, changes and deletes tables,
// runs transactions and hands out generator values.
#pragma once

#include "udbCollation.h"
#include "udbHeaders.h"
#include "udbOsFile.h"
#include "udbTableDef.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace udb {

class TDiskMgr;
class TDiskIOInterface;
class TBaseTableDefMgr;
class TSystemTable;
struct TOpenTableDef;
struct TStorageReset;

// What the database asks of the datasets connected to it.
class TUdbDataSetLink {
public:
    virtual ~TUdbDataSetLink() = default;
    // The database disconnects: close.
    virtual void DataBaseDisconnecting() = 0;
    // A rollback happened: forget cached state, cancel pending inserts and
    // edits and read the data again.
    virtual void DataBaseRolledBack() = 0;
    // A change that failed inside its own implicit transaction was undone:
    // forget what was read meanwhile, but keep pending inserts and edits.
    virtual void DataBaseChangeUndone() {}
    // Whether the dataset has this table open.
    virtual bool UsesTable(const std::string& tableName) const = 0;
    // The database object is being destroyed: forget it.
    virtual void DataBaseDestroyed() = 0;
};

class TUdbDataBase {
public:
    using TNotifyEvent = std::function<void(TUdbDataBase&)>;
    // Asked for the user name and password; false cancels.
    using TLoginEvent = std::function<bool(TUdbDataBase&, std::string& userName, std::string& password)>;

    TUdbDataBase();
    ~TUdbDataBase();
    TUdbDataBase(const TUdbDataBase&) = delete;
    TUdbDataBase& operator=(const TUdbDataBase&) = delete;

    // ---- properties (most may only be set while disconnected) ----
    bool Exclusive() const { return FExclusive; }
    void SetExclusive(bool value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    const std::string& Directory() const { return FDirectory; }
    void SetDirectory(const std::string& value);
    const std::string& DataBaseName() const { return FDataBaseName; }
    // A full path stores the folder in Directory; "memory" (any case) is a
    // database held in memory.
    void SetDataBaseName(const std::string& value);
    TSortOrder DefaultSortOrder() const { return FDefaultSortOrder; }
    void SetDefaultSortOrder(TSortOrder value);
    static std::string Version() { return kUdbVersionText; }
    uint32_t LockRetryMaximum() const { return FLockRetryMaximum; }
    void SetLockRetryMaximum(uint32_t value);
    uint32_t LockRetryInterval() const { return FLockRetryInterval; }
    void SetLockRetryInterval(uint32_t value);
    // The database password (4 to 100 characters; empty: none).
    void SetPassword(const std::string& password);
    bool HasPassword() const { return !FPassword.empty(); }
    // Overwrites the password held in memory and forgets it (disconnected).
    void ForgetPassword();
    void SetUserName(const std::string& userName);
    // The page ciphers' keys. The defaults are the engine's built-in keys;
    // an application may supply its own (files then need the same keys).
    void SetWeakCipherKey(std::vector<uint8_t> key);
    const std::vector<uint8_t>& WeakCipherKey() const { return FWeakKey; }
    void SetStrongCipherDefaultKey(std::vector<uint8_t> key);
    const std::vector<uint8_t>& StrongCipherDefaultKey() const { return FStrongDefaultKey; }
    // Replaces every wait between lock attempts (tests).
    void SetSleep(std::function<void(uint32_t)> sleep);
    // The file system the database's files are reached through (tests put
    // one in that fails on purpose); the host's own unless set. Set it while
    // disconnected; it must outlive the connection.
    void SetFileSystem(TFileSystem& fileSystem) { FFileSystem = &fileSystem; }
    // Gives another (disconnected) database object what this one opens its
    // file with: password, user name, cipher keys, login handler and file
    // system, so that it can open a copy of the same file.
    void ShareCredentials(TUdbDataBase& other) const;
    // Commits go through the rollback journal unless this is switched off
    // before connecting. Only for measuring its cost: without the journal an
    // interrupted commit damages the file.
    void SetJournaling(bool on) { FJournaling = on; }
    // Opening for a repair: a file cut short is connected all the same, so
    // that what it still holds can be read.
    void SetSalvaging(bool on) { FSalvaging = on; }
    bool Salvaging() const { return FSalvaging; }

    TNotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;
    TLoginEvent BeforeLogin;

    // ---- connection ----
    bool Connected() const { return FConnected; }
    void SetConnected(bool value) { value ? Open() : Close(); }
    void Open();
    void Close();
    bool IsMemory() const { return FMemory; }
    // The full path of the file.
    std::string FilePath() const;

    // Makes a new file at Directory + DataBaseName (overwriting one that
    // exists) and leaves the database disconnected.
    void CreateDatabase();
    // The name CreateDatabase writes into the new file's header; DataBaseName
    // unless set (a file built under a temporary name and then moved to its
    // own keeps its own name).
    void SetHeaderName(const std::string& name) { FHeaderName = name; }

    // ---- tables ----
    void CreateTable(TTableDef& def);
    TTableDef GetTableDef(const std::string& name);
    bool TableExists(const std::string& name);
    void UpdateTableDef(const std::string& oldName, TTableDef def);
    void DeleteTable(const std::string& name);
    // Writes a changed definition of a closed disk table and resets its
    // storage as asked (TStorageReset); the table keeps its id and name.
    // Needs exclusive access; runs atomically.
    void RestructureTableDef(const std::string& name, TTableDef changed, const TStorageReset& reset);
    // Whether any dataset of this database object (other than `except`) has
    // the table open.
    bool TableInUse(const std::string& name, const TUdbDataSetLink* except = nullptr) const;
    // The stored text of a table's definition as it is in the catalogue, and
    // replacing it with a text as another writer of the format left it (for
    // tools and tests that must see or set exactly the stored form).
    std::string StoredTableDefText(const std::string& name);
    void StoreTableDefText(const std::string& name, const std::string& text);
    // Names of the user tables (internal ones too when asked), in name order.
    std::vector<std::string> TableNames(bool includeInternal = false);
    // The indexes of the user tables that another writer of the format kept
    // in a text order other than this engine's, as "Table.Index". Reads
    // follow such an index by its links, but a change to its table is refused
    // until the indexes are rebuilt (repair), since nothing may be written
    // into a tree whose order the engine cannot keep. Reads every index with
    // a text column once.
    std::vector<std::string> IndexesInAnotherOrder();

    // ---- transactions and generators ----
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;
    // Runs one change atomically: inside the caller's transaction when one is
    // active, otherwise in a transaction of its own that commits when the
    // change succeeds and is undone when it fails, so that a post, delete or
    // table change never reaches the file half done. Undoing keeps datasets
    // in their edit or insert state (a failed post can be corrected and
    // posted again).
    void RunAtomically(const std::function<void()>& change);
    // The generator's value (the next call gets value + step). A missing
    // generator is created when asked (the call answers 1), else 8579.
    int32_t GetGeneratorValue(const std::string& name, bool createIfMissing = false);
    // Every generator with the value its next call answers (a repair carries
    // them into the new file).
    struct TGeneratorState {
        std::string Name;
        int32_t Value = 0;
        int32_t Step = 1;
        int32_t ResetValue = 1;
    };
    std::vector<TGeneratorState> Generators();
    // Makes a generator answer at least state.Value next, with its step and
    // reset value; a missing generator is created.
    void RestoreGenerator(const TGeneratorState& state);

    // ---- checks ----
    void CheckConnected(const char* context = "TUdbDataBase.CheckConnected") const;
    void CheckNotConnected(const char* context = "TUdbDataBase.CheckNotConnected") const;
    void CheckExclusive() const;
    void CheckMinorVersion(int minor) const;

    // ---- for the datasets ----
    TOpenTableDef& OpenTableDefConnection(const std::string& tableName);
    void CloseTableDefConnection(const TOpenTableDef& open);
    void RegisterDataSet(TUdbDataSetLink* dataSet);
    void UnregisterDataSet(TUdbDataSetLink* dataSet);
    TDiskMgr* DiskMgr() { return FDisk.get(); }
    TSortOrder SortOrder() const { return FDefaultSortOrder; }
    const TDatabaseHeader& Header() const { return FHeader; }
    const TVersionNumbers& VersionNumbers() const { return FVersion; }
    bool PasswordProtected() const { return FHeader.ProtectionLevel > 0; }
    // Whether changes are allowed (not read-only).
    bool Writable() const { return !FReadOnly; }

private:
    void DoConnect();
    void DoDisconnect();
    void OpenDiskConnection();
    void OpenInternalTables();
    void CreateMasterTables();
    void ApplyCipherKeys();
    void InternalCreateTable(TTableDef& def, bool internal);
    void InternalUpdateTableDef(const std::string& oldName, TTableDef& def);
    void InternalDeleteTable(const std::string& name);
    TBaseTableDefMgr& ManagerFor(const std::string& name, bool memory);
    TSystemTable& CatalogueFor(const std::string& name);
    bool FindCatalogueRow(const std::string& name, uint64_t& address, std::vector<uint8_t>& record);
    void WriteCatalogueRow(TTableDef& def, uint64_t address, std::vector<uint8_t>* record);
    TTableDef ReadCatalogueDef(std::vector<uint8_t>& record, const std::string& name);
    void OpenSystemTable(std::unique_ptr<TSystemTable>& slot, const std::string& name);
    void CloseSystemTables();
    [[noreturn]] void Raise(int code, const char* context, const std::string& message = {}) const;

    bool FExclusive = false;
    bool FReadOnly = false;
    std::string FDirectory;
    std::string FDataBaseName;
    std::string FHeaderName;
    TSortOrder FDefaultSortOrder = TSortOrder::soANSI;
    uint32_t FLockRetryMaximum = 10;
    uint32_t FLockRetryInterval = 200;
    std::string FPassword;
    std::string FUserName;
    std::vector<uint8_t> FWeakKey;
    std::vector<uint8_t> FStrongDefaultKey;
    std::function<void(uint32_t)> FSleep;

    bool FConnected = false;
    bool FMemory = false;
    TDatabaseHeader FHeader;
    TVersionNumbers FVersion;
    TFileSystem* FFileSystem = &TFileSystem::Default();
    bool FJournaling = true;
    bool FSalvaging = false;
    std::unique_ptr<TDiskMgr> FDisk;
    std::unique_ptr<TDiskIOInterface> FSystemHdrDiskInterface;
    std::unique_ptr<TDiskIOInterface> FTableHdrDiskInterface;
    std::unique_ptr<TBaseTableDefMgr> FMemoryTables;
    std::unique_ptr<TBaseTableDefMgr> FInternalTables;
    std::unique_ptr<TBaseTableDefMgr> FUserTables;
    std::unique_ptr<TSystemTable> FMasterUser;
    std::unique_ptr<TSystemTable> FMasterSystem;
    std::unique_ptr<TSystemTable> FObjectIds;
    std::unique_ptr<TSystemTable> FGenerators;
    std::vector<TTableDef> FMemoryCatalogue; // tables of a memory database
    std::vector<TUdbDataSetLink*> FDataSets;
};

// Whether the database file at `path` is protected by an engine password
// (read from its header without connecting). A header that is not sound is
// the engine's corrupt-header error; a file that cannot be read, 8449.
bool DatabaseFileNeedsPassword(const std::string& path, TFileSystem& fileSystem = TFileSystem::Default());

} // namespace udb
