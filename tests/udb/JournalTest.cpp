// Atomic commits through the rollback journal: a crash at any point of a
// commit leaves the file as it was before or after that commit.
#include "CrashingFileSystem.h"
#include "UdbTestSupport.h"
#include "udbDisk.h"
#include "udbJournal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace udb;
using udbtest::ReadAll;
using udbtest::TCrashingFileSystem;
using udbtest::TTempDir;

namespace {

constexpr uint32_t kTable = 1;
constexpr uint32_t kFlags = 1; // cached, no cipher

void OpenDisk(TDiskMgr& disk, const std::string& path) {
    disk.SetFileName(path);
    disk.SetSleep([](uint32_t) {});
    disk.Open();
    disk.SetStrongKeyFromPassword();
}

// A file with a few pages of table 1 to overwrite.
std::vector<uint8_t> MakeTemplate(const std::string& path, std::vector<uint64_t>& pages) {
    TDiskMgr disk;
    disk.SetFileName(path);
    disk.SetSleep([](uint32_t) {});
    disk.CreateNewFile(false);
    disk.Open();
    for (int i = 0; i < 4; ++i)
        pages.push_back(disk.AllocatePages(1, MakePageTag(kTable, usage::Records),
                                           std::vector<uint8_t>(4096, static_cast<uint8_t>(0x10 + i)), kFlags,
                                           kTable));
    disk.Close();
    return ReadAll(path);
}

// `transactions` commits, each overwriting existing pages across page
// boundaries and appending new pages (which changes the map too). Returns the
// number of commits that completed; stops at the first failure.
int RunWorkload(TDiskMgr& disk, const std::vector<uint64_t>& pages, int transactions,
                const std::function<void(int)>& afterCommit = {}) {
    int done = 0;
    try {
        for (int t = 0; t < transactions; ++t) {
            disk.StartTransaction();
            const auto fill = static_cast<uint8_t>(0x40 + t);
            disk.Write(pages[t % pages.size()] + 100, std::vector<uint8_t>(5000, fill), kFlags, kTable);
            disk.Write(pages[(t + 2) % pages.size()], std::vector<uint8_t>(64, fill), kFlags, kTable);
            disk.AllocatePages(1 + t % 2, MakePageTag(kTable, usage::Records),
                               std::vector<uint8_t>((1 + t % 2) * 4096u, fill), kFlags, kTable);
            disk.Commit();
            ++done;
            if (afterCommit)
                afterCommit(done);
        }
    } catch (const EUdbDatabaseError&) {
    }
    return done;
}

} // namespace

TEST(Journal, EveryInterruptionPointLeavesTheFileBeforeOrAfterTheCommit) {
    TTempDir dir;
    const std::string path = dir.File("log.udb");
    std::vector<uint64_t> pages;
    const std::vector<uint8_t> base = MakeTemplate(path, pages);
    constexpr int kTransactions = 4;

    // The file after each commit of an undisturbed run.
    std::vector<std::vector<uint8_t>> snapshots{base};
    int64_t totalOperations = 0;
    {
        TCrashingFileSystem counting(-1);
        TDiskMgr disk(counting);
        OpenDisk(disk, path);
        ASSERT_EQ(RunWorkload(disk, pages, kTransactions, [&](int) { snapshots.push_back(ReadAll(path)); }),
                  kTransactions);
        disk.Close();
        totalOperations = counting.Operations();
    }
    ASSERT_GT(totalOperations, 10);

    for (int64_t crashAt = 0; crashAt <= totalOperations; ++crashAt) {
        SCOPED_TRACE("crash after " + std::to_string(crashAt) + " of " + std::to_string(totalOperations) +
                     " changes");
        udbtest::WriteAll(path, base);
        std::filesystem::remove(TRollbackJournal::PathFor(path));
        std::filesystem::remove(path.substr(0, path.size() - 4) + ".lck");
        int committed = 0;
        {
            TCrashingFileSystem crashing(crashAt);
            TDiskMgr disk(crashing);
            try {
                OpenDisk(disk, path);
                committed = RunWorkload(disk, pages, kTransactions);
            } catch (const EUdbDatabaseError&) {
            }
        } // the "machine" is off; the process's handles close

        // Reopened by the next run of the program.
        {
            TDiskMgr disk;
            ASSERT_NO_THROW(OpenDisk(disk, path));
            disk.Close();
        }
        EXPECT_FALSE(std::filesystem::exists(TRollbackJournal::PathFor(path)));
        const std::vector<uint8_t> now = ReadAll(path);
        const bool before = now == snapshots[committed];
        const bool after = committed + 1 < static_cast<int>(snapshots.size()) && now == snapshots[committed + 1];
        EXPECT_TRUE(before || after) << "committed " << committed << ", file of " << now.size() << " bytes";
    }
}

TEST(Journal, AnIncompleteJournalIsRemovedWithoutTouchingTheFile) {
    TTempDir dir;
    const std::string path = dir.File("log.udb");
    std::vector<uint64_t> pages;
    const std::vector<uint8_t> base = MakeTemplate(path, pages);
    // A journal whose header never got written: records only.
    std::vector<uint8_t> junk(TRollbackJournal::kHeaderSize + 8 + 4096, 0);
    junk[TRollbackJournal::kHeaderSize] = 0x55;
    udbtest::WriteAll(TRollbackJournal::PathFor(path), junk);
    TDiskMgr disk;
    OpenDisk(disk, path);
    disk.Close();
    EXPECT_FALSE(std::filesystem::exists(TRollbackJournal::PathFor(path)));
    EXPECT_EQ(ReadAll(path), base);
}

TEST(Journal, AHotJournalIsRestoredAndADamagedOneIsNot) {
    TTempDir dir;
    const std::string path = dir.File("log.udb");
    std::vector<uint64_t> pages;
    const std::vector<uint8_t> base = MakeTemplate(path, pages);
    TFileSystem& fs = TFileSystem::Default();

    // Write a complete journal for the first page, then damage the file as an
    // interrupted commit would.
    TRollbackJournal journal(fs, path);
    journal.Write(4096, base.size(),
                  {TJournalPage{pages[0], std::vector<uint8_t>(base.begin() + static_cast<long>(pages[0]),
                                                               base.begin() + static_cast<long>(pages[0]) + 4096)}});
    const auto journalBytes = ReadAll(journal.Path());
    udbtest::Patch(path, pages[0] + 7, {1, 2, 3});
    std::vector<uint8_t> grown = ReadAll(path);
    grown.resize(grown.size() + 8192, 0xAB);
    udbtest::WriteAll(path, grown);
    EXPECT_EQ(journal.Inspect(4096), TRollbackJournal::TState::Hot);

    // One flipped bit in a record makes it incomplete: the file stays as it is.
    auto damaged = journalBytes;
    damaged[TRollbackJournal::kHeaderSize + 100] ^= 1;
    udbtest::WriteAll(journal.Path(), damaged);
    EXPECT_EQ(journal.Inspect(4096), TRollbackJournal::TState::Incomplete);

    udbtest::WriteAll(journal.Path(), journalBytes);
    {
        TDiskMgr disk;
        OpenDisk(disk, path);
        std::vector<uint8_t> out(3);
        disk.Read(pages[0] + 7, out, kFlags, kTable);
        EXPECT_EQ(out, (std::vector<uint8_t>{0x10, 0x10, 0x10}));
        disk.Close();
    }
    EXPECT_EQ(ReadAll(path), base);
}

TEST(Journal, AJournalBeingWrittenByALiveWriterIsLeftAlone) {
    TTempDir dir;
    const std::string path = dir.File("log.udb");
    std::vector<uint64_t> pages;
    const std::vector<uint8_t> base = MakeTemplate(path, pages);
    TFileSystem& fs = TFileSystem::Default();
    TRollbackJournal(fs, path).Write(4096, base.size(), {});

    // Another handle holds the journal lock, as a committing writer does.
    std::string error;
    TOpenOptions options;
    options.Write = true;
    auto writer = fs.Open(path, options, error);
    ASSERT_TRUE(writer->TryLock(TRollbackJournal::kLockOffset, TRollbackJournal::kLockLength, TLockKind::Exclusive));
    TDiskMgr disk;
    disk.SetFileName(path);
    disk.SetSleep([](uint32_t) {});
    disk.SetLockRetryMaximum(1);
    disk.SetLockRetryInterval(1);
    EXPECT_UDB_ERROR(disk.Open(), 10249, "A lock could not be obtained on the database journal");
    EXPECT_TRUE(std::filesystem::exists(TRollbackJournal::PathFor(path)));
    writer->Unlock(TRollbackJournal::kLockOffset, TRollbackJournal::kLockLength);
    OpenDisk(disk, path);
    EXPECT_FALSE(std::filesystem::exists(TRollbackJournal::PathFor(path)));
}

TEST(Journal, ReadOnlyOpeningOfAHalfWrittenFileIsRefused) {
    TTempDir dir;
    const std::string path = dir.File("log.udb");
    std::vector<uint64_t> pages;
    const std::vector<uint8_t> base = MakeTemplate(path, pages);
    TRollbackJournal(TFileSystem::Default(), path).Write(4096, base.size(), {});
    TDiskMgr disk;
    disk.SetFileName(path);
    disk.SetSleep([](uint32_t) {});
    disk.SetOpenFlags(fm::OpenRead | fm::ShareDenyNone);
    EXPECT_UDB_ERROR(disk.Open(), 8449, "");
    EXPECT_TRUE(std::filesystem::exists(TRollbackJournal::PathFor(path)));
}

TEST(Journal, CreatingAFileDropsAStaleJournal) {
    TTempDir dir;
    const std::string path = dir.File("log.udb");
    TRollbackJournal(TFileSystem::Default(), path).Write(4096, 0, {});
    TDiskMgr disk;
    disk.SetFileName(path);
    disk.SetSleep([](uint32_t) {});
    disk.CreateNewFile(true);
    EXPECT_FALSE(std::filesystem::exists(TRollbackJournal::PathFor(path)));
}

TEST(Journal, AWriterKilledAtRandomMomentsNeverDamagesTheFile) {
    TTempDir dir;
    const std::string path = dir.File("log.udb");
    std::vector<uint64_t> pages;
    const std::vector<uint8_t> base = MakeTemplate(path, pages);
    constexpr int kTransactions = 60;
    std::vector<std::vector<uint8_t>> snapshots{base};
    {
        TDiskMgr disk;
        OpenDisk(disk, path);
        RunWorkload(disk, pages, kTransactions, [&](int) { snapshots.push_back(ReadAll(path)); });
    }
    std::mt19937 rng(1213);
    std::uniform_int_distribution<int> delayUs(0, 40000);
    for (int round = 0; round < 6; ++round) {
        udbtest::WriteAll(path, base);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TDiskMgr disk;
            OpenDisk(disk, path);
            RunWorkload(disk, pages, kTransactions);
            _exit(0);
        }
        usleep(static_cast<useconds_t>(delayUs(rng)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        {
            TDiskMgr disk;
            OpenDisk(disk, path);
        }
        const std::vector<uint8_t> now = ReadAll(path);
        bool known = false;
        for (const auto& s : snapshots)
            known = known || now == s;
        EXPECT_TRUE(known) << "round " << round << ": the file matches no committed state";
    }
}

// A transaction larger than the cache bound writes its pages into the file
// early, journaling their originals first: memory stays bounded, and the
// transaction still commits whole, rolls back whole, or after a crash at any
// moment is undone by the next opener.
TEST(Journal, ALargeTransactionSpillsWithinItsBoundAndStaysAtomic) {
    TTempDir dir;
    const std::string path = dir.File("log.udb");
    std::vector<uint64_t> pages;
    const std::vector<uint8_t> base = MakeTemplate(path, pages);
    const int kNewPages = static_cast<int>(kSpillPages) * 2 + 300;
    auto workload = [&](TDiskMgr& disk, std::vector<uint64_t>* added) {
        disk.StartTransaction();
        for (uint64_t page : pages)
            disk.Write(page, std::vector<uint8_t>(4096, 0xEE), kFlags, kTable);
        for (int i = 0; i < kNewPages; ++i) {
            const uint64_t a = disk.AllocatePages(1, MakePageTag(kTable, usage::Records),
                                                  std::vector<uint8_t>(4096, static_cast<uint8_t>(i)), kFlags,
                                                  kTable);
            if (added)
                added->push_back(a);
            const TUdbFile& file = disk.File();
            ASSERT_LE(file.TableCache().DirtyCount() + file.HeaderCache().DirtyCount(), kSpillPages);
        }
    };
    {
        SCOPED_TRACE("rollback");
        TDiskMgr disk;
        OpenDisk(disk, path);
        workload(disk, nullptr);
        EXPECT_TRUE(std::filesystem::exists(TRollbackJournal::PathFor(path))); // it spilled
        EXPECT_GT(std::filesystem::file_size(path), base.size());
        EXPECT_LT(disk.File().TableCache().Capacity(), 3 * kSpillPages);
        disk.Rollback();
        EXPECT_FALSE(std::filesystem::exists(TRollbackJournal::PathFor(path)));
        std::vector<uint8_t> first(4096);
        disk.Read(pages[0], first, kFlags, kTable);
        EXPECT_EQ(first, std::vector<uint8_t>(4096, 0x10));
        disk.Close();
        EXPECT_EQ(ReadAll(path), base);
    }
    std::vector<uint8_t> committed;
    {
        SCOPED_TRACE("commit");
        TDiskMgr disk;
        OpenDisk(disk, path);
        std::vector<uint64_t> added;
        workload(disk, &added);
        disk.Commit();
        EXPECT_FALSE(std::filesystem::exists(TRollbackJournal::PathFor(path)));
        for (int i : {0, 1, kNewPages / 2, kNewPages - 1}) {
            std::vector<uint8_t> page(4096);
            disk.Read(added[static_cast<size_t>(i)], page, kFlags, kTable);
            EXPECT_EQ(page, std::vector<uint8_t>(4096, static_cast<uint8_t>(i))) << i;
        }
        disk.Close();
        committed = ReadAll(path);
    }
    // Power lost at moments spread over the whole transaction and its commit.
    int64_t total = 0;
    {
        udbtest::WriteAll(path, base);
        TCrashingFileSystem counting(-1, false);
        TDiskMgr disk(counting);
        OpenDisk(disk, path);
        workload(disk, nullptr);
        disk.Commit();
        disk.Close();
        total = counting.Operations();
    }
    for (int64_t crashAt = 1; crashAt < total; crashAt += total / 23) {
        SCOPED_TRACE("crash after " + std::to_string(crashAt) + " of " + std::to_string(total) + " changes");
        udbtest::WriteAll(path, base);
        std::filesystem::remove(TRollbackJournal::PathFor(path));
        {
            TCrashingFileSystem crashing(crashAt, false);
            TDiskMgr disk(crashing);
            try {
                OpenDisk(disk, path);
                workload(disk, nullptr);
                disk.Commit();
            } catch (const EUdbDatabaseError&) {
            }
        }
        {
            TDiskMgr disk;
            ASSERT_NO_THROW(OpenDisk(disk, path));
            disk.Close();
        }
        const std::vector<uint8_t> now = ReadAll(path);
        EXPECT_TRUE(now == base || now == committed) << "file of " << now.size() << " bytes";
    }
}
