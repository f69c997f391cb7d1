#include "udbJournal.h"

#include "Crc32.h"
#include "udbEndian.h"
#include "udbErrors.h"

#include <cstring>

namespace udb {

namespace {

constexpr const char* kCaller = "TRollbackJournal";
constexpr char kMagic[8] = {'U', 'D', 'B', 'J', 'R', 'N', 'L', '1'};

[[noreturn]] void Fail(const std::string& what) {
    RaiseUdbError(ec::DiskReadFailure, kCaller, "TRollbackJournal.Write",
                  "Unable to complete file write operation: " + what);
}

} // namespace

TRollbackJournal::TRollbackJournal(TFileSystem& fileSystem, std::string databasePath)
    : FFileSystem(fileSystem), FPath(PathFor(databasePath)) {}

void TRollbackJournal::Write(uint32_t pageSize, uint64_t originalSize, const std::vector<TJournalPage>& pages) {
    TOpenOptions options;
    options.Write = true;
    options.Create = true;
    options.Truncate = true;
    std::string error;
    std::unique_ptr<TOsFile> file = FFileSystem.Open(FPath, options, error);
    if (!file)
        Fail("the journal could not be created (" + error + ")");
    // The creation of the journal must be durable before the database changes.
    if (!FFileSystem.SyncDirectoryOf(FPath))
        Fail("the journal's folder could not be synced");

    uint32_t crc = Crc32Init();
    std::vector<uint8_t> record(8 + pageSize);
    uint64_t offset = kHeaderSize;
    for (const TJournalPage& page : pages) {
        if (page.Bytes.size() != pageSize)
            Fail("a journal page has the wrong size");
        PutU64(record, 0, page.Address);
        std::memcpy(record.data() + 8, page.Bytes.data(), pageSize);
        crc = Crc32Update(crc, record);
        if (file->WriteAt(offset, record) != static_cast<int64_t>(record.size()))
            Fail(file->LastErrorText());
        offset += record.size();
    }

    // The header goes with the records in one flush: its checksums tell a
    // complete journal from one whose writing was cut short.
    std::vector<uint8_t> header(kHeaderSize, 0);
    std::memcpy(header.data(), kMagic, sizeof kMagic);
    PutU32(header, 8, pageSize);
    PutU32(header, 12, static_cast<uint32_t>(pages.size()));
    PutU64(header, 16, originalSize);
    PutU32(header, 24, Crc32Final(crc));
    PutU32(header, 28, Crc32Final(Crc32Update(Crc32Init(), std::span<const uint8_t>(header.data(), 28))));
    if (file->WriteAt(0, header) != static_cast<int64_t>(header.size()) || !file->Flush())
        Fail(file->LastErrorText());
}

void TRollbackJournal::WriteHeader(TOsFile& file, uint32_t pageSize, uint32_t count, uint64_t originalSize,
                                   uint32_t crc) {
    std::vector<uint8_t> header(kHeaderSize, 0);
    std::memcpy(header.data(), kMagic, sizeof kMagic);
    PutU32(header, 8, pageSize);
    PutU32(header, 12, count);
    PutU64(header, 16, originalSize);
    PutU32(header, 24, Crc32Final(crc));
    PutU32(header, 28, Crc32Final(Crc32Update(Crc32Init(), std::span<const uint8_t>(header.data(), 28))));
    if (file.WriteAt(0, header) != static_cast<int64_t>(header.size()) || !file.Flush())
        Fail(file.LastErrorText());
}

void TRollbackJournal::Begin(uint32_t pageSize, uint64_t originalSize) {
    TOpenOptions options;
    options.Write = true;
    options.Create = true;
    options.Truncate = true;
    std::string error;
    std::unique_ptr<TOsFile> file = FFileSystem.Open(FPath, options, error);
    if (!file)
        Fail("the journal could not be created (" + error + ")");
    if (!FFileSystem.SyncDirectoryOf(FPath))
        Fail("the journal's folder could not be synced");
    FGrowPageSize = pageSize;
    FGrowCount = 0;
    FGrowCrc = Crc32Init();
    FGrowOriginalSize = originalSize;
    WriteHeader(*file, pageSize, 0, originalSize, FGrowCrc);
}

void TRollbackJournal::Append(const std::vector<TJournalPage>& pages) {
    if (pages.empty())
        return;
    TOpenOptions options;
    options.Write = true;
    std::string error;
    std::unique_ptr<TOsFile> file = FFileSystem.Open(FPath, options, error);
    if (!file)
        Fail("the journal could not be opened (" + error + ")");
    const uint32_t pageSize = FGrowPageSize;
    std::vector<uint8_t> record(8 + pageSize);
    uint64_t offset = kHeaderSize + static_cast<uint64_t>(FGrowCount) * record.size();
    uint32_t crc = FGrowCrc;
    for (const TJournalPage& page : pages) {
        if (page.Bytes.size() != pageSize)
            Fail("a journal page has the wrong size");
        PutU64(record, 0, page.Address);
        std::memcpy(record.data() + 8, page.Bytes.data(), pageSize);
        crc = Crc32Update(crc, record);
        if (file->WriteAt(offset, record) != static_cast<int64_t>(record.size()))
            Fail(file->LastErrorText());
        offset += record.size();
    }
    // The records are durable before the header counts them: a journal
    // whose new header was never written still reads as it was.
    if (!file->Flush())
        Fail(file->LastErrorText());
    WriteHeader(*file, pageSize, FGrowCount + static_cast<uint32_t>(pages.size()), FGrowOriginalSize, crc);
    FGrowCount += static_cast<uint32_t>(pages.size());
    FGrowCrc = crc;
}

void TRollbackJournal::Remove() {
    if (!FFileSystem.Remove(FPath) && FFileSystem.Exists(FPath))
        RaiseUdbError(ec::DiskReadFailure, kCaller, "TRollbackJournal.Remove",
                      "Unable to complete file write operation: the journal could not be deleted");
    // Until the removal is durable a crash could bring the journal back and
    // undo a finished commit.
    FFileSystem.SyncDirectoryOf(FPath);
}

bool TRollbackJournal::Load(uint32_t pageSize, THeader& header, std::vector<TJournalPage>& pages) {
    TOpenOptions options;
    std::string error;
    std::unique_ptr<TOsFile> file = FFileSystem.Open(FPath, options, error);
    if (!file)
        return false;
    std::vector<uint8_t> head(kHeaderSize);
    if (file->ReadAt(0, head) != static_cast<int64_t>(kHeaderSize))
        return false;
    if (std::memcmp(head.data(), kMagic, sizeof kMagic) != 0)
        return false;
    const uint32_t headerCrc =
        Crc32Final(Crc32Update(Crc32Init(), std::span<const uint8_t>(head.data(), 28)));
    if (GetU32(head, 28) != headerCrc)
        return false;
    header.PageSize = GetU32(head, 8);
    header.Count = GetU32(head, 12);
    header.OriginalSize = GetU64(head, 16);
    header.RecordsCrc = GetU32(head, 24);
    if (header.PageSize != pageSize)
        return false;
    const int64_t size = file->Size();
    const uint64_t recordSize = 8ull + pageSize;
    if (size < 0 || static_cast<uint64_t>(size) < kHeaderSize + header.Count * recordSize)
        return false;

    uint32_t crc = Crc32Init();
    std::vector<uint8_t> record(recordSize);
    pages.clear();
    pages.reserve(header.Count);
    for (uint32_t i = 0; i < header.Count; ++i) {
        if (file->ReadAt(kHeaderSize + i * recordSize, record) != static_cast<int64_t>(recordSize))
            return false;
        crc = Crc32Update(crc, record);
        TJournalPage page;
        page.Address = GetU64(record, 0);
        page.Bytes.assign(record.begin() + 8, record.end());
        pages.push_back(std::move(page));
    }
    return Crc32Final(crc) == header.RecordsCrc;
}

TRollbackJournal::TState TRollbackJournal::Inspect(uint32_t pageSize) {
    if (!FFileSystem.Exists(FPath))
        return TState::None;
    THeader header;
    std::vector<TJournalPage> pages;
    return Load(pageSize, header, pages) ? TState::Hot : TState::Incomplete;
}

size_t TRollbackJournal::Recover(TOsFile& database, uint32_t pageSize) {
    THeader header;
    std::vector<TJournalPage> pages;
    if (!FFileSystem.Exists(FPath))
        return 0;
    if (!Load(pageSize, header, pages)) {
        // The commit never got as far as the database file.
        Remove();
        return 0;
    }
    for (const TJournalPage& page : pages) {
        if (database.WriteAt(page.Address, page.Bytes) != static_cast<int64_t>(page.Bytes.size()))
            RaiseUdbError(ec::DiskReadFailure, kCaller, "TRollbackJournal.Recover",
                          "Unable to complete file write operation: " + database.LastErrorText());
    }
    const int64_t size = database.Size();
    if (size >= 0 && static_cast<uint64_t>(size) > header.OriginalSize && !database.Truncate(header.OriginalSize))
        RaiseUdbError(ec::DiskReadFailure, kCaller, "TRollbackJournal.Recover",
                      "Unable to complete file write operation: " + database.LastErrorText());
    if (!database.Flush())
        RaiseUdbError(ec::DiskReadFailure, kCaller, "TRollbackJournal.Recover",
                      "Unable to complete file write operation: " + database.LastErrorText());
    Remove();
    return pages.size();
}

} // namespace udb
