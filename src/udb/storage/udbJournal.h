// The rollback journal that makes every commit atomic.
//
// Before the first page of a commit overwrites the database file, the
// original bytes of every page about to be overwritten, and the file's size,
// are written to "<database>-journal" and made durable; only then are the new
// pages written and flushed, and the journal deleted. A crash at any point
// leaves either a journal that is not yet complete (the database file was not
// touched: the journal is simply removed) or a complete one (the database may
// be half written: its pages are put back and the file cut to its old size).
// The database file's own format does not change.
//
// Journal layout (little-endian): a 512-byte header, then one record per page
// (u64 address, then the page's bytes as they were on disk).
//   0  "UDBJRNL1"
//   8  u32 page size
//  12  u32 number of records
//  16  u64 size of the database file before the commit
//  24  u32 CRC-32 of all records
//  28  u32 CRC-32 of bytes 0..27
// Records and header are made durable together; the checksums in the header
// cover the records, so a journal cut short anywhere reads as incomplete.
#pragma once

#include "udbOsFile.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace udb {

struct TJournalPage {
    uint64_t Address = 0;
    std::vector<uint8_t> Bytes; // the page as it is on disk before the commit
};

// What a reader that may not write is told when it finds a complete journal.
inline constexpr const char* kInterruptedChangeMessage =
    "an interrupted change awaits recovery; open the file with write access once to restore it";

class TRollbackJournal {
public:
    static constexpr uint32_t kHeaderSize = 512;
    // The byte range of the database file locked exclusively while a commit
    // writes the journal and the pages, and while a hot journal is rolled back.
    static constexpr uint64_t kLockOffset = 0x0FF20000;
    static constexpr uint64_t kLockLength = 1;

    static std::string PathFor(const std::string& databasePath) { return databasePath + "-journal"; }

    TRollbackJournal(TFileSystem& fileSystem, std::string databasePath);

    // Writes and syncs the journal of a commit. Throws EUdbDatabaseError when
    // it cannot; the database file is then untouched.
    void Write(uint32_t pageSize, uint64_t originalSize, const std::vector<TJournalPage>& pages);
    // A journal that grows with a transaction whose pages are written into
    // the database file before it commits (a large transaction spills them
    // so that memory stays bounded). Begin makes an empty, complete journal
    // durable; Append adds the original bytes of more pages, durable, and
    // then the header that counts them, durable: only after that may those
    // pages be overwritten. Rolling back, or recovering after a crash,
    // restores them all and cuts the file to its size at the start.
    void Begin(uint32_t pageSize, uint64_t originalSize);
    void Append(const std::vector<TJournalPage>& pages);

    // Deletes the journal once the commit's pages are durable: the commit is
    // complete from here on.
    void Remove();

    // What a journal found beside a database file means.
    enum class TState { None, Incomplete, Hot };
    TState Inspect(uint32_t pageSize);

    // Puts the journal's pages back into `database`, cuts it to its old size,
    // syncs it and deletes the journal. Returns the number of pages restored.
    // An incomplete journal is only deleted. The caller holds the journal
    // lock region of the database exclusively.
    size_t Recover(TOsFile& database, uint32_t pageSize);

    bool Exists() { return FFileSystem.Exists(FPath); }
    const std::string& Path() const { return FPath; }

private:
    struct THeader {
        uint32_t PageSize = 0;
        uint32_t Count = 0;
        uint64_t OriginalSize = 0;
        uint32_t RecordsCrc = 0;
    };
    // Reads and validates the whole journal; false when it is incomplete.
    bool Load(uint32_t pageSize, THeader& header, std::vector<TJournalPage>& pages);

    void WriteHeader(TOsFile& file, uint32_t pageSize, uint32_t count, uint64_t originalSize, uint32_t crc);

    TFileSystem& FFileSystem;
    std::string FPath;
    // The growing journal: its page size, record count, running checksum and
    // the database size at the start.
    uint32_t FGrowPageSize = 0;
    uint32_t FGrowCount = 0;
    uint32_t FGrowCrc = 0;
    uint64_t FGrowOriginalSize = 0;
};

} // namespace udb
