/*
 * Manages one database connection: settings made while closed, opening either an in-memory
 * catalogue or a disk file with its header, password and cipher keys, and tearing all of that down
 * again. Table definitions are stored as text rows in two catalogue tables, one for internal names
 * and one for user names, reached through TSystemTable wrappers. Storage goes to one of three
 * table-definition managers chosen by ManagerFor. Schema changes run through RunAtomically, which
 * wraps them in a disk transaction when none is active and undoes them on failure. CreateDatabase
 * builds a file and disconnects again, so Open must follow it. Generators are named counters kept
 * in a system table; they also hand out object ids for new user tables.
 */
#include "udbDatabase.h"

#include "udbCrypt.h"
#include "udbDisk.h"
#include "udbErrors.h"
#include "udbIOInterface.h"
#include "udbMapPage.h"
#include "udbSystemInfo.h"
#include "udbSystemTables.h"
#include "udbTableDefMgr.h"
#include "udbTableDefText.h"
#include "TextCodec.h"

#include <algorithm>
#include <filesystem>
#include <strings.h>

namespace udb {

namespace {

// Caller name attached to every error raised through Raise.
constexpr const char* kCaller = "TUdbDataBase";
// Inclusive length bounds, in bytes, for a non-empty password; an empty password means the file is
// not protected.
constexpr size_t kMinPasswordLength = 4;
constexpr size_t kMaxPasswordLength = 100;

// Compares the two strings ignoring case, as strcasecmp does, so "Orders" and "ORDERS" name the
// same table everywhere in this class.
bool SameText(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Copies the span into an owned vector, so the key members do not refer to the storage behind the
// built-in keys.
std::vector<uint8_t> Bytes(std::span<const uint8_t> s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

} // namespace

// Starts with the built-in weak key and default strong key, so a database opened without
// SetWeakCipherKey or SetStrongCipherDefaultKey still hands non-empty keys to the disk manager.
TUdbDataBase::TUdbDataBase()
    : FWeakKey(Bytes(BuiltInWeakKey())), FStrongDefaultKey(Bytes(DefaultStrongKey())) {}

// Errors from Close are swallowed because a destructor must not throw.
TUdbDataBase::~TUdbDataBase() {
    try {
        Close();
    } catch (...) {
    }
    // Datasets that outlive their database must not reach back into it.
    std::vector<TUdbDataSetLink*> dataSets = FDataSets;
    // The list is cleared before the callbacks run. A dataset that calls UnregisterDataSet from
    // DataBaseDestroyed then edits an empty list, while the loop walks the copy.
    FDataSets.clear();
    for (TUdbDataSetLink* dataSet : dataSets)
        dataSet->DataBaseDestroyed();
}

// Every error of this class goes through here, so each one carries kCaller together with the given
// context and message.
void TUdbDataBase::Raise(int code, const char* context, const std::string& message) const {
    RaiseUdbError(code, kCaller, context, message);
}

// ---- properties ---------------------------------------------------------------

void TUdbDataBase::SetExclusive(bool value) {
    // Like most setters here this only works while disconnected; OpenDiskConnection reads the
    // value at the next connect.
    CheckNotConnected();
    FExclusive = value;
}

void TUdbDataBase::SetReadOnly(bool value) {
    CheckNotConnected();
    FReadOnly = value;
}

void TUdbDataBase::SetDirectory(const std::string& value) {
    CheckNotConnected();
    // A trailing slash is added so FilePath can simply concatenate: "data" plus "shop.udb" gives
    // "data/shop.udb". An empty directory stays empty, so FilePath is then just the name.
    FDirectory = value;
    if (!FDirectory.empty() && FDirectory.back() != '/')
        FDirectory += '/';
}

void TUdbDataBase::SetDataBaseName(const std::string& value) {
    CheckNotConnected();
    // "MEMORY" in any case is stored in upper case, because DoConnect and CreateDatabase compare
    // it exactly.
    if (SameText(value, "MEMORY")) {
        FDataBaseName = "MEMORY";
        return;
    }
    // A name with a slash is split at the last one: "/var/db/shop.udb" sets the directory to
    // "/var/db/" and the name to "shop.udb". A name without a slash leaves the directory as it
    // was.
    const size_t slash = value.rfind('/');
    if (slash == std::string::npos) {
        FDataBaseName = value;
        return;
    }
    SetDirectory(value.substr(0, slash + 1));
    FDataBaseName = value.substr(slash + 1);
}

void TUdbDataBase::SetDefaultSortOrder(TSortOrder value) {
    CheckNotConnected();
    FDefaultSortOrder = value;
}

void TUdbDataBase::SetLockRetryMaximum(uint32_t value) {
    // Unlike the other settings, the lock retry values may change while connected. They are passed
    // on to the live disk manager if there is one and applied again at every connect.
    FLockRetryMaximum = value;
    if (FDisk)
        FDisk->SetLockRetryMaximum(value);
}

void TUdbDataBase::SetLockRetryInterval(uint32_t value) {
    FLockRetryInterval = value;
    if (FDisk)
        FDisk->SetLockRetryInterval(value);
}

void TUdbDataBase::SetPassword(const std::string& password) {
    CheckNotConnected();
    // Only a non-empty password is length-checked: "abc" (3 bytes) is rejected, while "" is
    // accepted and means no protection.
    if (!password.empty() && (password.size() < kMinPasswordLength || password.size() > kMaxPasswordLength))
        Raise(ec::KeySizeTooLarge, "TUdbDataBase.SetMasterKey",
              FormatMessage("%s is not a valid value (min. length %d, max. length %d)", "Password",
                            static_cast<int>(kMinPasswordLength), static_cast<int>(kMaxPasswordLength)));
    FPassword = password;
}

void TUdbDataBase::ForgetPassword() {
    CheckNotConnected();
    // The bytes are overwritten with zeros before the string is emptied, so the old characters do
    // not stay in its buffer.
    std::fill(FPassword.begin(), FPassword.end(), '\0');
    FPassword.clear();
}

void TUdbDataBase::SetUserName(const std::string& userName) {
    CheckNotConnected();
    FUserName = userName;
}

void TUdbDataBase::SetWeakCipherKey(std::vector<uint8_t> key) {
    CheckNotConnected();
    // An empty weak key is refused here rather than when the disk manager receives it at connect.
    if (key.empty())
        Raise(ec::InternalError, "TUdbDataBase.SetWeakCipherKey", "Crypt key not set before opening");
    FWeakKey = std::move(key);
}

void TUdbDataBase::SetStrongCipherDefaultKey(std::vector<uint8_t> key) {
    CheckNotConnected();
    // The key must be between 1 and TStrongCipher::kMaxKeyBytes bytes long.
    if (key.empty() || key.size() > TStrongCipher::kMaxKeyBytes)
        Raise(ec::InternalError, "TUdbDataBase.SetStrongCipherDefaultKey",
              "Invalid strong cipher key length");
    FStrongDefaultKey = std::move(key);
}

void TUdbDataBase::SetSleep(std::function<void(uint32_t)> sleep) {
    // The sleep function is used only by the next OpenDiskConnection, and only if it is non-empty;
    // otherwise the disk manager keeps its own.
    FSleep = std::move(sleep);
}

std::string TUdbDataBase::FilePath() const {
    return FDirectory + FDataBaseName;
}

// ---- checks ---------------------------------------------------------------------

void TUdbDataBase::CheckConnected(const char* context) const {
    if (!FConnected)
        Raise(ec::DatabaseNotConnected, context);
}

void TUdbDataBase::CheckNotConnected(const char* context) const {
    if (FConnected)
        Raise(ec::DatabaseConnected, context);
}

void TUdbDataBase::CheckExclusive() const {
    // A memory database always passes, because no other connection can share it.
    if (!FMemory && !FExclusive)
        Raise(ec::ExclusiveRequired, "TUdbDataBase.CheckExclusive");
}

void TUdbDataBase::CheckMinorVersion(int minor) const {
    // Compares against the minor version read from the file header. For example, a file with minor
    // 1 asked for 2 raises. A memory database always passes.
    if (!FMemory && FVersion.Minor < minor)
        Raise(ec::HigherLevelRequired, "TUdbDataBase.CheckMinorVersion",
              "This database version does not support this operation " + std::to_string(minor));
}

// ---- connecting -----------------------------------------------------------------

void TUdbDataBase::Open() {
    // Open is a no-op when already connected. If DoConnect throws, AfterConnect is not called.
    if (FConnected)
        return;
    if (BeforeConnect)
        BeforeConnect(*this);
    DoConnect();
    if (AfterConnect)
        AfterConnect(*this);
}

void TUdbDataBase::Close() {
    // Close is a no-op when disconnected. An error from DoDisconnect skips AfterDisconnect.
    if (!FConnected)
        return;
    if (BeforeDisconnect)
        BeforeDisconnect(*this);
    DoDisconnect();
    if (AfterDisconnect)
        AfterDisconnect(*this);
}

void TUdbDataBase::ApplyCipherKeys() {
    // Pushes the password to the disk manager and then derives the strong key from it. This runs
    // again after a login prompt supplies a password.
    FDisk->SetPassword(std::vector<uint8_t>(FPassword.begin(), FPassword.end()));
    FDisk->SetStrongKeyFromPassword();
}

void TUdbDataBase::OpenDiskConnection() {
    // Every setting must reach the disk manager before FDisk->Open. The strong key can only be
    // derived once the file is open, so ApplyCipherKeys comes after it.
    FDisk = std::make_unique<TDiskMgr>(*FFileSystem);
    FDisk->File().SetJournaling(FJournaling);
    FDisk->SetFileName(FilePath());
    FDisk->SetPageSize(layout::kDefaultPageSize);
    // For example, ReadOnly without Exclusive gives OpenRead | ShareDenyNone, and the defaults of
    // neither give OpenReadWrite | ShareDenyNone.
    uint32_t flags = FReadOnly ? fm::OpenRead : fm::OpenReadWrite;
    flags |= FExclusive ? fm::ShareExclusive : fm::ShareDenyNone;
    FDisk->SetOpenFlags(flags);
    FDisk->SetLockRetryMaximum(FLockRetryMaximum);
    FDisk->SetLockRetryInterval(FLockRetryInterval);
    if (FSleep)
        FDisk->SetSleep(FSleep);
    FDisk->SetPassword(std::vector<uint8_t>(FPassword.begin(), FPassword.end()));
    FDisk->SetWeakKey(FWeakKey);
    FDisk->SetDefaultStrongKey(FStrongDefaultKey);
    FDisk->Open();
    ApplyCipherKeys();

    // Builds a system-usage I/O interface on table id 0. The system-header and user-header stores
    // differ only in their global free-run item.
    auto headerStore = [&](uint32_t globalItem) {
        auto store = std::make_unique<TDiskIOInterface>();
        store->SetDiskMgr(FDisk.get());
        store->SetBlockSize(th::BlockSize);
        store->SetTableId(0);
        store->SetUsage(usage::System);
        store->SetFlags(0);
        store->SetGlobalFreeRunItem(globalItem);
        store->Open();
        return store;
    };
    FSystemHdrDiskInterface = headerStore(gh::SystemHeaderFreeRun);
    FTableHdrDiskInterface = headerStore(gh::UserHeaderFreeRun);
    // The internal manager reads its table map from the system offset and the user manager from
    // the user offset. Their third arguments differ: the internal manager gets kMasterTableUserId
    // and the user manager gets 1.
    FInternalTables = std::make_unique<TDiskTableDefMgr>(*FDisk);
    FInternalTables->Open(FSystemHdrDiskInterface.get(), layout::kSystemTableMapOffset, kMasterTableUserId);
    FUserTables = std::make_unique<TDiskTableDefMgr>(*FDisk);
    FUserTables->Open(FTableHdrDiskInterface.get(), layout::kUserTableMapOffset, 1);
}

void TUdbDataBase::OpenSystemTable(std::unique_ptr<TSystemTable>& slot, const std::string& name) {
    // If the wrapper cannot be built, the definition connection opened just before is closed
    // again, so it is not left open without an owner.
    TOpenTableDef& open = OpenTableDefConnection(name);
    try {
        slot = std::make_unique<TSystemTable>(open, FDefaultSortOrder);
    } catch (...) {
        FInternalTables->CloseTableDefConnection(open.Def.TableID);
        throw;
    }
}

void TUdbDataBase::OpenInternalTables() {
    // The two catalogue tables are opened from definitions built in code, because reading any
    // stored definition needs the catalogue itself. They must therefore be open before the
    // object-id and generator tables, which go through OpenTableDefConnection and the catalogue.
    const bool encrypted = FHeader.ProtectionLevel > 0;
    auto openMaster = [&](std::unique_ptr<TSystemTable>& slot, const char* name, int32_t id) {
        TTableDef def = MasterTableDef(name, id, encrypted);
        TOpenTableDef& open = FInternalTables->OpenTableDefConnection(name, def);
        slot = std::make_unique<TSystemTable>(open, FDefaultSortOrder);
    };
    openMaster(FMasterUser, kMasterTableUser, kMasterTableUserId);
    openMaster(FMasterSystem, kMasterTableSystem, kMasterTableSystemId);
    OpenSystemTable(FObjectIds, kObjectIdTable);
    OpenSystemTable(FGenerators, kGeneratorTable);
}

void TUdbDataBase::DoConnect() {
    // An empty name raises with the file path as the message.
    if (FDataBaseName.empty())
        Raise(ec::InvalidDatabaseName, "TUdbDataBase.DoConnect", FilePath());
    // A memory database touches no file: it gets a fresh manager, an empty catalogue and a default
    // header.
    if (FDataBaseName == "MEMORY") {
        FMemory = true;
        FMemoryTables = std::make_unique<TMemoryTableDefMgr>();
        FMemoryCatalogue.clear();
        FHeader = TDatabaseHeader();
        FVersion = SplitVersion(FHeader.Version);
        FConnected = true;
        return;
    }
    FMemory = false;
    std::error_code error;
    // Uses the error_code overload, so a filesystem failure becomes FileNotFound rather than a
    // std::filesystem exception.
    if (!std::filesystem::is_regular_file(FilePath(), error))
        Raise(ec::FileNotFound, "TUdbDataBase.InternalOpenDiskConnections", FilePath());
    try {
        OpenDiskConnection();
        // The check that the file is complete is skipped while salvaging, so a damaged file can
        // still be opened.
        if (!FSalvaging)
            FDisk->CheckNotCutShort();
        FHeader = FDisk->ReadDatabaseHeader();
        FVersion = SplitVersion(FHeader.Version);
        // A stored sort order of 1 means ASCII; any other value means ANSI.
        FDefaultSortOrder = FHeader.SortOrder == 1 ? TSortOrder::soASCII : TSortOrder::soANSI;
        const bool passwordSet = FHeader.ProtectionLevel > 0;
        // A protected file opened without a password asks BeforeLogin. The handler gets copies, so
        // any change it makes to the user name is dropped. Login fails if there is no handler, it
        // returns false, or it leaves the password empty.
        if (passwordSet && FPassword.empty()) {
            std::string user = FUserName;
            std::string password;
            if (!BeforeLogin || !BeforeLogin(*this, user, password) || password.empty())
                Raise(ec::InvalidPasswordUser, "TUdbDataBase.DoConnect");
            FPassword = password;
            FDisk->SetPassword(std::vector<uint8_t>(FPassword.begin(), FPassword.end()));
            ApplyCipherKeys();
        }
        if (passwordSet) {
            try {
                // If the security header cannot be read, the password is cleared, so the next Open
                // prompts through BeforeLogin instead of reusing it.
                FDisk->ReadSecurityHeader();
            } catch (...) {
                FPassword.clear();
                throw;
            }
        }
        FMemoryTables = std::make_unique<TMemoryTableDefMgr>();
        // FConnected is set before OpenInternalTables because that path reaches
        // OpenTableDefConnection, which calls CheckConnected.
        FConnected = true;
        OpenInternalTables();
    } catch (...) {
        // On any failure the partial state is torn down. Cleanup errors are dropped so that the
        // original error is the one rethrown.
        FConnected = false;
        try {
            DoDisconnect();
        } catch (...) {
        }
        throw;
    }
}

void TUdbDataBase::CloseSystemTables() {
    std::exception_ptr failure;
    // Closes in the reverse order of opening. The table id is read before the wrapper is
    // destroyed, and the wrapper goes before its connection closes, because it refers to the open
    // definition. Every slot is emptied even when one fails, and the first error is rethrown at
    // the end.
    for (auto* slot : {&FGenerators, &FObjectIds, &FMasterSystem, &FMasterUser}) {
        if (!*slot)
            continue;
        try {
            int32_t id = (*slot)->Open().Def.TableID;
            slot->reset();
            FInternalTables->CloseTableDefConnection(id);
        } catch (...) {
            slot->reset();
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void TUdbDataBase::DoDisconnect() {
    std::exception_ptr failure;
    // Each step is guarded so later steps still run after a failure. Only the first error is kept
    // and rethrown, after FConnected is already false.
    auto guard = [&](auto&& step) {
        try {
            step();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    };
    // Iterates a copy because a dataset may unregister itself from its DataBaseDisconnecting
    // callback.
    std::vector<TUdbDataSetLink*> dataSets = FDataSets;
    for (TUdbDataSetLink* dataSet : dataSets)
        guard([&] { dataSet->DataBaseDisconnecting(); });
    guard([&] { CloseSystemTables(); });
    for (auto* mgr : {&FUserTables, &FInternalTables, &FMemoryTables})
        if (*mgr) {
            guard([&] { (*mgr)->CloseAll(); });
            mgr->reset();
        }
    // The header interfaces hold a raw pointer to the disk manager, so they are released before
    // it.
    FSystemHdrDiskInterface.reset();
    FTableHdrDiskInterface.reset();
    if (FDisk) {
        guard([&] { FDisk->Close(); });
        FDisk.reset();
    }
    FMemoryCatalogue.clear();
    FConnected = false;
    if (failure)
        std::rethrow_exception(failure);
}

// ---- creating a database ---------------------------------------------------------

void TUdbDataBase::CreateMasterTables() {
    // Each catalogue table must receive its expected id, because OpenInternalTables later rebuilds
    // both definitions with those fixed ids. The object-id and generator tables are then created
    // through InternalCreateTable as internal tables. That writes their rows into the system
    // catalogue, so both catalogue tables must be open first.
    const bool encrypted = FHeader.ProtectionLevel > 0;
    for (auto [name, id] : {std::pair{kMasterTableUser, kMasterTableUserId},
                            std::pair{kMasterTableSystem, kMasterTableSystemId}}) {
        TTableDef def = MasterTableDef(name, id, encrypted);
        FInternalTables->CreateTableDef(name, def);
        if (def.TableID != id)
            Raise(ec::InternalError, "TUdbDataBase.CreateMasterTables",
                  "The catalogue table " + std::string(name) + " did not get its table id");
    }
    auto openMaster = [&](std::unique_ptr<TSystemTable>& slot, const char* name, int32_t id) {
        TTableDef def = MasterTableDef(name, id, encrypted);
        TOpenTableDef& open = FInternalTables->OpenTableDefConnection(name, def);
        slot = std::make_unique<TSystemTable>(open, FDefaultSortOrder);
    };
    openMaster(FMasterUser, kMasterTableUser, kMasterTableUserId);
    openMaster(FMasterSystem, kMasterTableSystem, kMasterTableSystemId);
    // CreateSystemTables
    TTableDef objectIds = ObjectIdTableDef(encrypted);
    InternalCreateTable(objectIds, true);
    TTableDef generators = GeneratorTableDef(encrypted);
    InternalCreateTable(generators, true);
}

void TUdbDataBase::CreateDatabase() {
    // For "MEMORY" there is nothing to create, and the call returns without connecting. Only the
    // minimum length is checked here, since SetPassword already enforces the maximum.
    CheckNotConnected();
    if (FDataBaseName.empty())
        Raise(ec::InvalidDatabaseName, "TUdbTable.CreateDatabase", FilePath());
    if (!FPassword.empty() && FPassword.size() < kMinPasswordLength)
        Raise(ec::InvalidPasswordUser, "TUdbTable.CreateDatabase",
              FormatMessage("%s is not a valid value (min. length %d, max. length %d)", "Password",
                            static_cast<int>(kMinPasswordLength), static_cast<int>(kMaxPasswordLength)));
    if (FDataBaseName == "MEMORY")
        return;
    {
        // The creator lives in its own scope, so its handle on the new file is gone before
        // OpenDiskConnection opens it again.
        TDiskMgr creator(*FFileSystem);
        creator.SetFileName(FilePath());
        creator.SetPageSize(layout::kDefaultPageSize);
        creator.CreateNewFile(true);
    }
    FMemory = false;
    try {
        OpenDiskConnection();
        FHeader = TDatabaseHeader();
        FHeader.Marker = 1;
        // FHeaderName, when set, replaces the file name as the name stored in the header.
        FHeader.DatabaseName = skylore::Utf8ToUtf16Lossy(FHeaderName.empty() ? FDataBaseName : FHeaderName);
        FHeader.OsDescription = skylore::Utf8ToUtf16Lossy(OperatingSystemDescription());
        FHeader.CreationDate = NowAsDateTime();
        FHeader.UserName = skylore::Utf8ToUtf16Lossy(LoginUserName());
        FHeader.Reserved = 0;
        FHeader.SortOrder = static_cast<int32_t>(FDefaultSortOrder);
        FHeader.Version = kEngineVersion;
        // Any password gives protection level 1; OpenInternalTables and GetTableDef read a level
        // above 0 as encrypted catalogue tables.
        FHeader.ProtectionLevel = FPassword.empty() ? 0 : 1;
        FVersion = SplitVersion(FHeader.Version);
        FMemoryTables = std::make_unique<TMemoryTableDefMgr>();
        FConnected = true;
        // The header write lock covers the header, the security header and the whole catalogue
        // build, and is released before the tables are closed.
        THeaderLock lock(*FDisk, TLockMode::Write);
        FDisk->WriteDatabaseHeader(FHeader);
        if (!FPassword.empty())
            FDisk->WriteSecurityHeader();
        CreateMasterTables();
        lock.Release();
        // A successful create ends disconnected, so the caller must Open the database afterwards.
        CloseSystemTables();
        DoDisconnect();
    } catch (...) {
        try {
            DoDisconnect();
        } catch (...) {
        }
        throw;
    }
}

// ---- the catalogue ---------------------------------------------------------------

TBaseTableDefMgr& TUdbDataBase::ManagerFor(const std::string& name, bool memory) {
    // A memory table or a memory database always uses the memory manager; otherwise the name alone
    // chooses between the internal and user managers.
    if (memory || FMemory)
        return *FMemoryTables;
    return IsInternalTableName(name) ? *FInternalTables : *FUserTables;
}

TSystemTable& TUdbDataBase::CatalogueFor(const std::string& name) {
    // Internal names are catalogued in the system table and all other names in the user table. The
    // catalogue is never opened for a memory database, so this raises there.
    TSystemTable* table = IsInternalTableName(name) ? FMasterSystem.get() : FMasterUser.get();
    if (!table)
        Raise(ec::NotInitialized, "TUdbDataBase.CatalogueFor", "The catalogue is not open");
    return *table;
}

bool TUdbDataBase::FindCatalogueRow(const std::string& name, uint64_t& address,
                                    std::vector<uint8_t>& record) {
    // Searches index 0 on the Name column. When a row is found, its address and record are
    // returned through the out parameters.
    return CatalogueFor(name).FindString(0, "Name", name, address, record);
}

// The definition is stored as text in the TableDef blob. With a record, the row at the address is
// updated and its Name rewritten, which is how a rename reaches the catalogue. Without one, a new
// row is added.
void TUdbDataBase::WriteCatalogueRow(TTableDef& def, uint64_t address, std::vector<uint8_t>* record) {
    TSystemTable& catalogue = CatalogueFor(def.TableName);
    const std::string text = WriteTableDefText(def);
    TBlobMgr blobs;
    blobs.SetValue(catalogue.Field("TableDef").FieldNo, std::vector<uint8_t>(text.begin(), text.end()));
    if (record) {
        catalogue.SetString(*record, "Name", def.TableName);
        catalogue.Update(address, *record, &blobs);
        return;
    }
    std::vector<uint8_t> row = catalogue.NewRecord();
    catalogue.SetString(row, "Name", def.TableName);
    catalogue.Add(row, &blobs);
}

// Returns the stored definition text exactly as it is, without parsing it.
std::string TUdbDataBase::StoredTableDefText(const std::string& name) {
    CheckConnected("TUdbDataBase.StoredTableDefText");
    uint64_t address = 0;
    std::vector<uint8_t> row;
    if (!FindCatalogueRow(name, address, row))
        Raise(ec::NoSuchTable, "TUdbDataBase.StoredTableDefText", name);
    std::vector<uint8_t> text = CatalogueFor(name).ReadBlob(row, "TableDef");
    return std::string(text.begin(), text.end());
}

// Replaces only the TableDef blob under a write lock. The Name column and the table's storage are
// not touched, and the text is not checked here.
void TUdbDataBase::StoreTableDefText(const std::string& name, const std::string& text) {
    CheckConnected("TUdbDataBase.StoreTableDefText");
    RunAtomically([&] {
        THeaderLock lock(*FDisk, TLockMode::Write);
        uint64_t address = 0;
        std::vector<uint8_t> row;
        if (!FindCatalogueRow(name, address, row))
            Raise(ec::NoSuchTable, "TUdbDataBase.StoreTableDefText", name);
        TSystemTable& catalogue = CatalogueFor(name);
        TBlobMgr blobs;
        blobs.SetValue(catalogue.Field("TableDef").FieldNo, std::vector<uint8_t>(text.begin(), text.end()));
        catalogue.Update(address, row, &blobs);
    });
}

TTableDef TUdbDataBase::ReadCatalogueDef(std::vector<uint8_t>& record, const std::string& name) {
    // Any std::exception from reading, parsing or Prepare is turned into a data-corruption error
    // naming the table. Other exception types pass through unchanged.
    try {
        std::vector<uint8_t> text = CatalogueFor(name).ReadBlob(record, "TableDef");
        TTableDef def =
            ParseTableDefText(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
        def.Prepare();
        return def;
    } catch (const std::exception& e) {
        // The stored text is damaged (or names what no reading allows).
        RaiseDataCorruption("TUdbDataBase", "TUdbDataBase.InternalGetTableDef",
                            "the table definition could not be read: " + name + " (" + e.what() + ")");
    }
}

void TUdbDataBase::CreateTable(TTableDef& def) {
    CheckConnected("TUdbDataBase.CreateTable");
    // Whether the table is internal is decided from its name alone.
    RunAtomically([&] { InternalCreateTable(def, IsInternalTableName(def.TableName)); });
}

void TUdbDataBase::InternalCreateTable(TTableDef& def, bool internal) {
    const std::string& name = def.TableName;
    // The name must be 1 to kMaxNameLength characters long. Defaults are then filled in: version
    // text, creation and change dates set to the same moment, creator, and AltName equal to the
    // name.
    if (name.empty() || name.size() > static_cast<size_t>(kMaxNameLength))
        Raise(ec::InvalidTableName, "TUdbDataBase.InternalCreateTable",
              FormatMessage("%s is not a valid value (min. %d, max. %d)", name.c_str(), 1, kMaxNameLength));
    CheckObjectName(name, true);
    if (def.Version.empty())
        def.Version = kUdbVersionText;
    const double now = NowAsDateTime();
    def.CreationDate = now;
    def.LastModDate = now;
    if (def.CreatedBy.empty())
        def.CreatedBy = LoginUserName();
    if (def.AltName.empty())
        def.AltName = name;
    def.InternalTable = internal;
    // A memory table is checked for duplicates only against the memory catalogue, ignoring case.
    // It takes no lock and gets no catalogue row.
    if (FMemory || def.Memory) {
        def.Memory = true;
        for (const auto& existing : FMemoryCatalogue)
            if (SameText(existing.TableName, name))
                Raise(ec::TableAlreadyExists, "TUdbDataBase.InternalCreateTable", name);
        FMemoryTables->CreateTableDef(name, def);
        FMemoryCatalogue.push_back(def);
        return;
    }
    if (FReadOnly)
        Raise(ec::InvalidOperation, "TUdbDataBase.InternalCreateTable", "The database is read-only");
    THeaderLock lock(*FDisk, TLockMode::Write);
    uint64_t address = 0;
    std::vector<uint8_t> row;
    // The duplicate check runs under the write lock, so another connection cannot add the same
    // name between the check and the write.
    if (FindCatalogueRow(name, address, row))
        Raise(ec::TableAlreadyExists, "TUdbDataBase.InternalCreateTable", name);
    ManagerFor(name, false).CreateTableDef(name, def);
    // Only user tables on files with minor version above 1 get an object id, and only once both
    // system tables are open. While CreateMasterTables builds the system tables, FGenerators is
    // still null.
    if (!internal && FVersion.Minor > 1 && FGenerators && FObjectIds) {
        int32_t objectId = GetGeneratorValue(kObjectIdGenerator, true);
        std::vector<uint8_t> ref = FObjectIds->NewRecord();
        FObjectIds->SetInt(ref, "ObjectID", objectId);
        FObjectIds->SetString(ref, "ObjectName", name);
        FObjectIds->Add(ref);
    }
    // The catalogue row is written after the storage is created, so a failure in CreateTableDef
    // leaves no row naming a table that does not exist.
    WriteCatalogueRow(def, 0, nullptr);
    lock.Release();
}

TTableDef TUdbDataBase::GetTableDef(const std::string& name) {
    CheckConnected("TUdbDataBase.GetTableDef");
    // The memory catalogue is searched first for non-internal names, and is the only source in a
    // memory database. Next come the fixed definitions of the two catalogue tables, which have no
    // catalogue rows. Last is the disk catalogue.
    if (FMemory || IsInternalTableName(name) == false) {
        for (const auto& def : FMemoryCatalogue)
            if (SameText(def.TableName, name))
                return def;
        if (FMemory)
            Raise(ec::NoSuchTable, "TUdbDataBase.InternalGetTableDef", name);
    }
    if (SameText(name, kMasterTableUser) || SameText(name, kMasterTableSystem))
        return MasterTableDef(SameText(name, kMasterTableUser) ? kMasterTableUser : kMasterTableSystem,
                              SameText(name, kMasterTableUser) ? kMasterTableUserId : kMasterTableSystemId,
                              FHeader.ProtectionLevel > 0);
    uint64_t address = 0;
    std::vector<uint8_t> row;
    if (!FindCatalogueRow(name, address, row))
        Raise(ec::NoSuchTable, "TUdbDataBase.InternalGetTableDef", name);
    return ReadCatalogueDef(row, name);
}

bool TUdbDataBase::TableExists(const std::string& name) {
    CheckConnected("TUdbDataBase.TableExists");
    // Memory tables count in either kind of database; a disk catalogue is searched only when the
    // database is not in memory.
    for (const auto& def : FMemoryCatalogue)
        if (SameText(def.TableName, name))
            return true;
    if (FMemory)
        return false;
    uint64_t address = 0;
    std::vector<uint8_t> row;
    return FindCatalogueRow(name, address, row);
}

std::vector<std::string> TUdbDataBase::TableNames(bool includeInternal) {
    CheckConnected("TUdbDataBase.TableNames");
    std::vector<std::string> names;
    for (const auto& def : FMemoryCatalogue)
        names.push_back(def.TableName);
    if (!FMemory) {
        // The null entry stands for the system catalogue when internal names are not wanted, and
        // is skipped.
        for (auto* table : {FMasterUser.get(), includeInternal ? FMasterSystem.get() : nullptr}) {
            if (!table)
                continue;
            for (auto& [address, record] : table->All())
                names.push_back(table->GetString(record, "Name"));
        }
    }
    // Names are sorted ignoring case, so "b" comes before "C".
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    return names;
}

std::vector<std::string> TUdbDataBase::IndexesInAnotherOrder() {
    std::vector<std::string> found;
    if (FMemory)
        return found;
    // Opens each table in turn and lists "table.index" for every index with a string or
    // wide-string key column whose tree does not report InOurOrder. The connection is closed
    // whether or not the scan throws.
    for (const std::string& name : TableNames(false)) {
        TOpenTableDef& open = OpenTableDefConnection(name);
        try {
            TSystemTable table(open, SortOrder());
            TIndexManager& indexes = table.Data().Indexes();
            for (int i = 0; i < indexes.Count(); ++i) {
                TIndexItem& index = indexes.Item(i);
                const auto& columns = index.Layout().Columns();
                const bool text = std::any_of(columns.begin(), columns.end(), [](const TKeyFieldItem& c) {
                    return c.DataType == TFieldType::ftString || c.DataType == TFieldType::ftWideString;
                });
                if (text && !index.Tree().InOurOrder())
                    found.push_back(name + "." + index.Name());
            }
        } catch (...) {
            CloseTableDefConnection(open);
            throw;
        }
        CloseTableDefConnection(open);
    }
    return found;
}

void TUdbDataBase::UpdateTableDef(const std::string& oldName, TTableDef def) {
    CheckConnected("TUdbDataBase.UpdateTableDef");
    // The definition is taken by value, so the date set and Prepare done during the update do not
    // change the caller's copy.
    RunAtomically([&] { InternalUpdateTableDef(oldName, def); });
}

void TUdbDataBase::InternalUpdateTableDef(const std::string& oldName, TTableDef& def) {
    const std::string& name = def.TableName;
    CheckObjectName(name, true);
    if (FMemory || def.Memory)
        Raise(ec::WrongTableType, "TUdbDataBase.InternalUpdateTableDef", name);
    THeaderLock lock(*FDisk, TLockMode::Write);
    uint64_t address = 0;
    std::vector<uint8_t> row;
    // The name clash check runs only when the names differ ignoring case, so a rename that changes
    // only the case is allowed.
    if (!SameText(oldName, name) && FindCatalogueRow(name, address, row))
        Raise(ec::TableAlreadyExists, "TUdbDataBase.InternalUpdateTableDef", name);
    if (!FindCatalogueRow(oldName, address, row))
        Raise(ec::NoSuchTable, "TUdbDataBase.InternalUpdateTableDef", oldName);
    def.LastModDate = NowAsDateTime();
    def.Prepare();
    WriteCatalogueRow(def, address, &row);
    // This comparison is case-sensitive, so a case-only rename also updates the object-id row,
    // searched by index 1 on ObjectName.
    if (oldName != name && FObjectIds) {
        uint64_t refAddress = 0;
        std::vector<uint8_t> ref;
        if (FObjectIds->FindString(1, "ObjectName", oldName, refAddress, ref)) {
            FObjectIds->SetString(ref, "ObjectName", name);
            FObjectIds->Update(refAddress, ref);
        }
    }
    lock.Release();
}

void TUdbDataBase::ShareCredentials(TUdbDataBase& other) const {
    // The other database must be disconnected. It receives this one's password, keys, login
    // handler, file system and sleep function, so it can open the same file without prompting.
    other.CheckNotConnected("TUdbDataBase.ShareCredentials");
    other.FPassword = FPassword;
    other.FUserName = FUserName;
    other.FWeakKey = FWeakKey;
    other.FStrongDefaultKey = FStrongDefaultKey;
    other.BeforeLogin = BeforeLogin;
    other.FFileSystem = FFileSystem;
    other.FSleep = FSleep;
}

bool TUdbDataBase::TableInUse(const std::string& name, const TUdbDataSetLink* except) const {
    // A dataset named as except is ignored, which lets a dataset ask whether anyone besides itself
    // uses the table.
    return std::any_of(FDataSets.begin(), FDataSets.end(), [&](const TUdbDataSetLink* dataSet) {
        return dataSet != except && dataSet->UsesTable(name);
    });
}

void TUdbDataBase::RestructureTableDef(const std::string& name, TTableDef changed, const TStorageReset& reset) {
    CheckConnected("TUdbDataBase.RestructureTableDef");
    // Fails early if any registered dataset uses the table, before a transaction starts.
    if (TableInUse(name))
        Raise(ec::TableIsOpen, "TUdbDataBase.RestructureTableDef", name);
    RunAtomically([&] {
        CheckExclusive();
        TTableDef def = GetTableDef(name);
        if (FMemory || def.Memory)
            Raise(ec::WrongTableType, "TUdbDataBase.RestructureTableDef", name);
        // The name, memory flag, internal flag and creation details always come from the stored
        // definition. AltName and Version are kept from it when the change leaves them empty. The
        // manager first reshapes the storage, then InternalUpdateTableDef rewrites the catalogue
        // row under the same name.
        changed.TableName = def.TableName;
        changed.Memory = false;
        changed.InternalTable = def.InternalTable;
        changed.CreationDate = def.CreationDate;
        changed.CreatedBy = def.CreatedBy;
        if (changed.AltName.empty())
            changed.AltName = def.AltName;
        if (changed.Version.empty())
            changed.Version = def.Version;
        THeaderLock lock(*FDisk, TLockMode::Write);
        ManagerFor(name, false).RestructureTableDef(def, changed, reset);
        InternalUpdateTableDef(name, changed);
        lock.Release();
    });
}

void TUdbDataBase::DeleteTable(const std::string& name) {
    CheckConnected("TUdbDataBase.DeleteTable");
    RunAtomically([&] { InternalDeleteTable(name); });
}

void TUdbDataBase::InternalDeleteTable(const std::string& name) {
    // Any dataset using the table blocks the delete, including the one asking.
    for (TUdbDataSetLink* dataSet : FDataSets)
        if (dataSet->UsesTable(name))
            Raise(ec::InvalidTableDelete, "TUdbDataBase.DeleteTable",
                  FormatMessage("The table %s is in use", name.c_str()));
    // A table found in the memory catalogue, or any table of a memory database, is removed from
    // memory only. In a memory database an unknown name raises NoSuchTable.
    if (FMemory || std::any_of(FMemoryCatalogue.begin(), FMemoryCatalogue.end(),
                               [&](const TTableDef& d) { return SameText(d.TableName, name); })) {
        auto it = std::find_if(FMemoryCatalogue.begin(), FMemoryCatalogue.end(),
                               [&](const TTableDef& d) { return SameText(d.TableName, name); });
        if (it == FMemoryCatalogue.end())
            Raise(ec::NoSuchTable, "TUdbDataBase.DeleteTable", name);
        FMemoryTables->DeleteTableDef(name, *it);
        FMemoryCatalogue.erase(it);
        return;
    }
    // A disk delete needs exclusive access. Storage is dropped first, then the table's pages are
    // released, then the catalogue row is removed and the object-id row if there is one, all under
    // one write lock.
    CheckExclusive();
    TTableDef def = GetTableDef(name);
    TBaseTableDefMgr& mgr = ManagerFor(name, false);
    THeaderLock lock(*FDisk, TLockMode::Write);
    mgr.DeleteTableDef(name, def);
    FDisk->ReleaseTablePages(static_cast<uint32_t>(def.TableID), -1);
    uint64_t address = 0;
    std::vector<uint8_t> row;
    if (!FindCatalogueRow(name, address, row))
        Raise(ec::InternalError, "TUdbDataBase.DeleteTable",
              "Unable to delete internal table definition: " + name);
    CatalogueFor(name).Delete(address);
    if (FObjectIds && !IsInternalTableName(name)) {
        uint64_t refAddress = 0;
        std::vector<uint8_t> ref;
        if (FObjectIds->FindString(1, "ObjectName", name, refAddress, ref))
            FObjectIds->Delete(refAddress);
    }
    lock.Release();
}

// ---- datasets -----------------------------------------------------------------------

TOpenTableDef& TUdbDataBase::OpenTableDefConnection(const std::string& tableName) {
    CheckConnected("TUdbDataBase.OpenTableDefConnection");
    // The stored definition decides whether the memory manager or a disk manager opens the table.
    TTableDef def = GetTableDef(tableName);
    return ManagerFor(def.TableName, def.Memory).OpenTableDefConnection(def.TableName, def);
}

void TUdbDataBase::CloseTableDefConnection(const TOpenTableDef& open) {
    // When disconnected the managers are already gone, so there is nothing to close.
    if (!FConnected)
        return;
    ManagerFor(open.Def.TableName, open.Def.Memory).CloseTableDefConnection(open.Def.TableID);
}

void TUdbDataBase::RegisterDataSet(TUdbDataSetLink* dataSet) {
    // Registering the same dataset twice keeps a single entry.
    if (std::find(FDataSets.begin(), FDataSets.end(), dataSet) == FDataSets.end())
        FDataSets.push_back(dataSet);
}

void TUdbDataBase::UnregisterDataSet(TUdbDataSetLink* dataSet) {
    FDataSets.erase(std::remove(FDataSets.begin(), FDataSets.end(), dataSet), FDataSets.end());
}

// ---- transactions and generators --------------------------------------------------

void TUdbDataBase::StartTransaction() {
    // Transactions do not nest, and a memory database has none.
    CheckConnected("TUdbDataBase.StartTransaction");
    if (FMemory)
        Raise(ec::InMemoryDatabase, "TUdbDataBase.StartTransaction");
    if (FDisk->InTransaction())
        Raise(ec::TransactionAlreadyActive, "TUdbDataBase.StartTransaction");
    FDisk->StartTransaction();
}

void TUdbDataBase::Commit() {
    CheckConnected("TUdbDataBase.Commit");
    if (FMemory || !FDisk->InTransaction())
        Raise(ec::NoActiveTransaction, "TUdbDataBase.Commit");
    FDisk->Commit();
}

void TUdbDataBase::Rollback() {
    CheckConnected("TUdbDataBase.Rollback");
    if (FMemory || !FDisk->InTransaction())
        Raise(ec::NoActiveTransaction, "TUdbDataBase.Rollback");
    // After the disk rollback, both disk managers are reset, and datasets are notified through a
    // copy of the list, so one can unregister during its callback.
    FDisk->Rollback();
    for (auto* mgr : {FInternalTables.get(), FUserTables.get()})
        if (mgr)
            mgr->Reset();
    std::vector<TUdbDataSetLink*> dataSets = FDataSets;
    for (TUdbDataSetLink* dataSet : dataSets)
        dataSet->DataBaseRolledBack();
}

bool TUdbDataBase::InTransaction() const {
    // False while disconnected, because there is then no disk manager.
    return FDisk && FDisk->InTransaction();
}

void TUdbDataBase::RunAtomically(const std::function<void()>& change) {
    // Runs the change directly for memory, read-only or disconnected databases, or when a
    // transaction is already active. In that last case the caller's transaction decides whether it
    // is committed.
    if (FMemory || !FDisk || FReadOnly || !FConnected || FDisk->InTransaction()) {
        change();
        return;
    }
    FDisk->StartTransaction();
    try {
        change();
        FDisk->Commit();
    } catch (...) {
        // The rollback is attempted only if the transaction is still active. Errors from it are
        // dropped so the change's own error is rethrown.
        if (FDisk->InTransaction()) {
            try {
                FDisk->Rollback();
                for (auto* mgr : {FInternalTables.get(), FUserTables.get()})
                    if (mgr)
                        mgr->Reset();
                for (TUdbDataSetLink* dataSet : FDataSets)
                    dataSet->DataBaseChangeUndone();
            } catch (...) {
                // The change's own error is the one to report.
            }
        }
        throw;
    }
}

// Returns the current value and stores value plus step: a row holding 5 with step 3 returns 5 and
// stores 8. A missing row, when creation is allowed, is added holding 2 with step 1 and returns 1,
// matching what a stored 1 would have given. It starts no transaction of its own.
int32_t TUdbDataBase::GetGeneratorValue(const std::string& name, bool createIfMissing) {
    CheckConnected("TUdbDataBase.GetGeneratorValue");
    CheckMinorVersion(2);
    if (name.empty() || name.size() > static_cast<size_t>(kMaxNameLength))
        Raise(ec::InvalidGeneratorName, "TUdbDataBase.InternalGetGenerator", name);
    if (!FGenerators)
        Raise(ec::InMemoryDatabase, "TUdbDataBase.InternalGetGenerator", name);
    uint64_t address = 0;
    std::vector<uint8_t> row;
    if (!FGenerators->FindString(0, "GeneratorName", name, address, row)) {
        if (!createIfMissing)
            Raise(ec::ObjectNotFound, "TUdbDataBase.InternalGetGenerator", name);
        row = FGenerators->NewRecord();
        FGenerators->SetString(row, "GeneratorName", name);
        FGenerators->SetInt(row, "GeneratorValue", 2);
        FGenerators->SetInt(row, "GeneratorStep", 1);
        FGenerators->SetInt(row, "GeneratorResetValue", 1);
        FGenerators->Add(row);
        return 1;
    }
    const int32_t value = FGenerators->GetInt(row, "GeneratorValue");
    FGenerators->SetInt(row, "GeneratorValue", value + FGenerators->GetInt(row, "GeneratorStep"));
    FGenerators->Update(address, row);
    return value;
}

std::vector<TUdbDataBase::TGeneratorState> TUdbDataBase::Generators() {
    CheckConnected("TUdbDataBase.Generators");
    std::vector<TGeneratorState> result;
    // A memory database has no generator table, so the list is empty.
    if (!FGenerators)
        return result;
    for (auto& [address, row] : FGenerators->All()) {
        TGeneratorState state;
        state.Name = FGenerators->GetString(row, "GeneratorName");
        state.Value = FGenerators->GetInt(row, "GeneratorValue");
        state.Step = FGenerators->GetInt(row, "GeneratorStep");
        state.ResetValue = FGenerators->GetInt(row, "GeneratorResetValue");
        result.push_back(state);
    }
    return result;
}

void TUdbDataBase::RestoreGenerator(const TGeneratorState& state) {
    CheckConnected("TUdbDataBase.RestoreGenerator");
    CheckMinorVersion(2);
    // The name is validated as in GetGeneratorValue.
    if (state.Name.empty() || state.Name.size() > static_cast<size_t>(kMaxNameLength))
        Raise(ec::InvalidGeneratorName, "TUdbDataBase.RestoreGenerator", state.Name);
    if (!FGenerators)
        Raise(ec::InMemoryDatabase, "TUdbDataBase.RestoreGenerator", state.Name);
    RunAtomically([&] {
        uint64_t address = 0;
        std::vector<uint8_t> row;
        // An existing value is never lowered: restoring 10 over a stored 14 keeps 14. Step and
        // reset value are always overwritten. A missing generator is added with all the given
        // values.
        if (FGenerators->FindString(0, "GeneratorName", state.Name, address, row)) {
            FGenerators->SetInt(row, "GeneratorValue",
                                std::max(state.Value, FGenerators->GetInt(row, "GeneratorValue")));
            FGenerators->SetInt(row, "GeneratorStep", state.Step);
            FGenerators->SetInt(row, "GeneratorResetValue", state.ResetValue);
            FGenerators->Update(address, row);
            return;
        }
        row = FGenerators->NewRecord();
        FGenerators->SetString(row, "GeneratorName", state.Name);
        FGenerators->SetInt(row, "GeneratorValue", state.Value);
        FGenerators->SetInt(row, "GeneratorStep", state.Step);
        FGenerators->SetInt(row, "GeneratorResetValue", state.ResetValue);
        FGenerators->Add(row);
    });
}

// Reads only the fixed-size header at offset 0, without connecting. A missing file or short read
// raises CannotOpenFile, with the file system's error text appended when there is any.
bool DatabaseFileNeedsPassword(const std::string& path, TFileSystem& fileSystem) {
    std::string error;
    TOpenOptions options;
    std::unique_ptr<TOsFile> file = fileSystem.Open(path, options, error);
    std::array<uint8_t, TDatabaseHeader::kSize> bytes{};
    if (!file || file->ReadAt(0, bytes) != static_cast<int64_t>(bytes.size()))
        RaiseUdbError(ec::CannotOpenFile, "TUdbDataBase", "DatabaseFileNeedsPassword",
                      path + (error.empty() ? std::string() : ": " + error));
    return TDatabaseHeader::DecodeChecked(bytes, "DatabaseFileNeedsPassword").ProtectionLevel > 0;
}

} // namespace udb
