#include "udbTableDefMgr.h"

#include "udbBTree.h"
#include "udbDisk.h"
#include "udbErrors.h"
#include "udbHeaders.h"
#include "udbIOInterface.h"
#include "udbMapPage.h"
#include "udbMemoryStore.h"

namespace udb {

namespace {
constexpr const char* kCaller = "TBaseTableDefMgr";
}

TBaseTableDefMgr::~TBaseTableDefMgr() {
    try {
        CloseAll();
    } catch (...) {
    }
}

void TBaseTableDefMgr::Open(TBaseIOInterface* headerStore, uint64_t mapAddress, int32_t idBase) {
    FHeaders.Open(headerStore, mapAddress, idBase);
    FHeadersOpen = true;
}

TOpenTableDef* TBaseTableDefMgr::FindOpen(int32_t tableId) {
    auto it = FOpen.find(tableId);
    return it == FOpen.end() ? nullptr : it->second.get();
}

int TBaseTableDefMgr::UseCount(int32_t tableId) {
    TOpenTableDef* open = FindOpen(tableId);
    return open ? open->UseCount : 0;
}

void TBaseTableDefMgr::SetupStores(TOpenTableDef& open) {
    const TTableDef& def = open.Def;
    const uint32_t flags = def.StoreFlags();
    auto setup = [&](TBaseIOInterface& store, uint32_t blockSize, uint16_t usageCode, uint32_t globalItem) {
        store.SetDiskMgr(FDisk);
        store.SetBlockSize(blockSize);
        store.SetTableId(static_cast<uint32_t>(def.TableID));
        store.SetUsage(usageCode);
        store.SetFlags(flags);
        store.SetGlobalFreeRunItem(globalItem);
        store.Open();
    };
    open.Indexes = NewStore();
    open.Records = NewStore();
    open.Blobs = NewStore();
    uint32_t nodeSize = def.InternalIndexDefs.empty() || def.InternalIndexDefs.front().IndexPageSize == 0
                            ? kDefaultIndexPageSize
                            : def.InternalIndexDefs.front().IndexPageSize;
    setup(*open.Indexes, nodeSize, usage::IndexNodes, gh::IndexFreeRun);
    setup(*open.Blobs, def.DefaultBlobSize ? def.DefaultBlobSize : kDefaultBlobBlockSize, usage::BlobBlocks,
          0);
    setup(*open.Records, def.RecordSize, usage::Records, 0);
    if (open.Header) {
        open.Records->SetFirstEmpty(static_cast<uint32_t>(open.Header->GetItem(th::RecordFreeRun)));
        open.Blobs->SetFirstEmpty(static_cast<uint32_t>(open.Header->GetItem(th::BlobFreeRun)));
    } else {
        open.Records->SetFirstEmpty(0);
        open.Blobs->SetFirstEmpty(0);
    }
}

void TBaseTableDefMgr::InitTableDef(TOpenTableDef& open) {
    const auto& defs = open.Def.InternalIndexDefs;
    if (open.Header->IndexCount() != static_cast<int>(defs.size()))
        open.Header->Resize(static_cast<int>(defs.size()), true);
    for (size_t i = 0; i < defs.size(); ++i) {
        uint32_t nodeSize = defs[i].IndexPageSize ? defs[i].IndexPageSize : kDefaultIndexPageSize;
        open.Header->SetIndexRoot(static_cast<int>(i),
                                  static_cast<uint32_t>(TBTree::CreateEmpty(*open.Indexes, nodeSize)));
        open.Header->SetIndexDepth(static_cast<int>(i), 1);
    }
    open.Header->WriteHeader();
}

void TBaseTableDefMgr::CreateTableDef(const std::string& /*name*/, TTableDef& def) {
    if (!FHeadersOpen)
        RaiseUdbError(ec::NotInitialized, kCaller, "TBaseTableDefMgr.CreateTableDef");
    def.Prepare();
    const int32_t id = FHeaders.AddTable(static_cast<int>(def.InternalIndexDefs.size()));
    def.TableID = id;
    def.OwnerFlag = id << 4;
    TOpenTableDef open;
    open.Def = def;
    // AddTable left the header open once: that use is the one ended below.
    open.Header = &FHeaders.OpenTable(id);
    FHeaders.CloseTable(open.Header);
    try {
        SetupStores(open);
        InitTableDef(open);
        open.Header->SetItem(th::RecordFreeRun, static_cast<int32_t>(open.Records->FirstEmpty()));
        open.Header->SetItem(th::BlobFreeRun, static_cast<int32_t>(open.Blobs->FirstEmpty()));
        if (open.Header->Dirty())
            open.Header->WriteHeader();
    } catch (...) {
        try {
            FHeaders.CloseTable(open.Header);
        } catch (...) {
        }
        throw;
    }
    open.Indexes->Close();
    open.Records->Close();
    open.Blobs->Close();
    FHeaders.CloseTable(open.Header);
}

TOpenTableDef& TBaseTableDefMgr::OpenTableDefConnection(const std::string& /*name*/, const TTableDef& def) {
    if (TOpenTableDef* open = FindOpen(def.TableID)) {
        ++open->UseCount;
        return *open;
    }
    auto open = std::make_unique<TOpenTableDef>();
    open->Def = def;
    open->Def.Prepare();
    open->Header = &FHeaders.OpenTable(def.TableID);
    try {
        if (open->Header->IndexCount() != static_cast<int>(open->Def.InternalIndexDefs.size()))
            RaiseDataCorruption(kCaller, "TBaseTableDefMgr.OpenTableDefConnection",
                          "The table header of " + def.TableName + " does not match its definition");
        SetupStores(*open);
    } catch (...) {
        try {
            FHeaders.CloseTable(open->Header);
        } catch (...) {
        }
        throw;
    }
    open->UseCount = 1;
    TOpenTableDef& ref = *open;
    FOpen[def.TableID] = std::move(open);
    return ref;
}

void TBaseTableDefMgr::CloseOne(int32_t tableId) {
    auto it = FOpen.find(tableId);
    if (it == FOpen.end())
        return;
    std::unique_ptr<TOpenTableDef> open = std::move(it->second);
    FOpen.erase(it);
    std::exception_ptr failure;
    try {
        if (open->Records && open->Records->IsOpen())
            open->Header->SetItem(th::RecordFreeRun, static_cast<int32_t>(open->Records->FirstEmpty()));
        if (open->Blobs && open->Blobs->IsOpen())
            open->Header->SetItem(th::BlobFreeRun, static_cast<int32_t>(open->Blobs->FirstEmpty()));
    } catch (...) {
        failure = std::current_exception();
    }
    for (auto* store : {open->Records.get(), open->Blobs.get(), open->Indexes.get()})
        if (store && store->IsOpen())
            store->Close();
    try {
        FHeaders.CloseTable(open->Header);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void TBaseTableDefMgr::CloseTableDefConnection(int32_t tableId) {
    TOpenTableDef* open = FindOpen(tableId);
    if (!open)
        return;
    if (--open->UseCount > 0)
        return;
    CloseOne(tableId);
}

void TBaseTableDefMgr::DeleteTableDef(const std::string& name, const TTableDef& def) {
    if (UseCount(def.TableID) > 0)
        RaiseUdbError(ec::ObjectInUse, kCaller, "TBaseTableDefMgr.DeleteTableDef", name);
    FHeaders.DeleteTable(def.TableID);
}

void TBaseTableDefMgr::RestructureTableDef(const TTableDef& def, TTableDef& changed,
                                           const TStorageReset& reset) {
    if (!FHeadersOpen)
        RaiseUdbError(ec::NotInitialized, kCaller, "TBaseTableDefMgr.RestructureTableDef");
    // Memory tables are never restructured in place.
    if (!FDisk)
        RaiseUdbError(ec::WrongTableType, kCaller, "TBaseTableDefMgr.RestructureTableDef", def.TableName);
    if (UseCount(def.TableID) > 0)
        RaiseUdbError(ec::ObjectInUse, kCaller, "TBaseTableDefMgr.RestructureTableDef", def.TableName);
    changed.TableID = def.TableID;
    changed.OwnerFlag = def.TableID << 4;
    changed.Prepare();
    const int indexCount = static_cast<int>(changed.InternalIndexDefs.size());
    TTableHeader& header = FHeaders.OpenTable(def.TableID);
    TOpenTableDef open;
    open.Def = changed;
    open.Header = &header;
    try {
        if (reset.Kind == TStorageReset::AllStorage) {
            const int32_t counter = header.GetItem(th::ChangeCounter);
            const int32_t autoInc = reset.SetAutoIncValue ? reset.AutoIncValue : header.GetItem(th::LastAutoInc);
            const int32_t item28 = header.GetItem(th::Restructure1);
            const int32_t item32 = header.GetItem(th::Restructure2);
            header.Resize(indexCount, false);
            header.SetItem(th::TableId, def.TableID);
            // The change counter goes on from where it was, so that other
            // readers of the file notice the change.
            header.SetItem(th::ChangeCounter, counter);
            header.SetItem(th::LastAutoInc, autoInc);
            header.SetItem(th::Restructure1, item28);
            header.SetItem(th::Restructure2, item32);
            FDisk->ReleaseTablePages(static_cast<uint32_t>(def.TableID), -1);
        } else {
            if (reset.SetAutoIncValue)
                header.SetItem(th::LastAutoInc, reset.AutoIncValue);
            FDisk->ReleaseTablePages(static_cast<uint32_t>(def.TableID), usage::IndexNodes);
        }
        SetupStores(open);
        if (reset.Kind == TStorageReset::AllStorage) {
            open.Records->SetFirstEmpty(0);
            open.Blobs->SetFirstEmpty(0);
        }
        InitTableDef(open);
        header.SetItem(th::RecordFreeRun, static_cast<int32_t>(open.Records->FirstEmpty()));
        header.SetItem(th::BlobFreeRun, static_cast<int32_t>(open.Blobs->FirstEmpty()));
        header.WriteHeader();
    } catch (...) {
        for (auto* store : {open.Records.get(), open.Blobs.get(), open.Indexes.get()})
            if (store && store->IsOpen())
                store->Close();
        try {
            FHeaders.CloseTable(&header);
        } catch (...) {
        }
        throw;
    }
    open.Indexes->Close();
    open.Records->Close();
    open.Blobs->Close();
    FHeaders.CloseTable(&header);
}

void TBaseTableDefMgr::Reset() {
    // Headers that are open without an open table are read again too.
    FHeaders.ReReadOpen();
    for (auto& [id, open] : FOpen) {
        try {
            open->Header->ReadHeader();
            open->Records->SetFirstEmpty(static_cast<uint32_t>(open->Header->GetItem(th::RecordFreeRun)));
            open->Blobs->SetFirstEmpty(static_cast<uint32_t>(open->Header->GetItem(th::BlobFreeRun)));
            ++open->ChangeSerial;
        } catch (...) {
        }
    }
}

void TBaseTableDefMgr::CloseAll() {
    std::exception_ptr failure;
    while (!FOpen.empty()) {
        try {
            CloseOne(FOpen.begin()->first);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (FHeadersOpen) {
        FHeadersOpen = false;
        try {
            FHeaders.Close();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

std::unique_ptr<TBaseIOInterface> TDiskTableDefMgr::NewStore() {
    return std::make_unique<TDiskIOInterface>();
}

TMemoryTableDefMgr::TMemoryTableDefMgr() : FHeaderStore(std::make_unique<TMemoryBlockStore>()) {
    FHeaderStore->SetBlockSize(th::BlockSize);
    FHeaderStore->Open();
    Open(FHeaderStore.get(), 0, 1);
}

TMemoryTableDefMgr::~TMemoryTableDefMgr() {
    try {
        CloseAll();
    } catch (...) {
    }
}

std::unique_ptr<TBaseIOInterface> TMemoryTableDefMgr::NewStore() {
    return std::make_unique<TMemoryBlockStore>();
}

} // namespace udb
